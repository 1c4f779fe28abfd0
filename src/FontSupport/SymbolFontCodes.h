#pragma once
// Symbol fonts (Symbol, Wingdings, Wingdings 2, Wingdings 3, Webdings) have
// no Unicode meaning for their byte codes. Their text travels in a
// private-use block of each font's own, block base plus byte code; these
// functions bring byte codes and private-use codes into a font's block and
// turn block codes back into the Unicode characters the glyphs depict.
//
// The code tables are constant data; the five lookup tables are built
// together, once per process, on first use (a thread-safe static) and only
// read afterwards. Malformed UTF-8 given to RemapTextToSymbolPUA throws
// kzr::Uni::UnicodeException; nothing else throws but allocation failures.
#include <string>
#include <utility>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::FT {

// 0xEE00 Wingdings, 0xEF00 Wingdings 2, 0xE100 Wingdings 3 (any one
// character between the name and the digit), 0xED00 Symbol, 0xE200
// Webdings, compared without case; 0 for any other name.
UInt32 GetSymbolFontPUABase(StringRef name);

// The code table of one symbol encoding: its (byte code, Unicode) pairs
// sorted by Unicode value, and the Unicode value of each byte code (0 for
// none; where a byte has several, the first of the encoding).
class SymbolCodeTable {
public:
    struct Pair {
        UInt32 code;
        UInt32 unicode;
    };

    // Builds the table of an encoding index (1, 2, 13, 14 or 15; any other
    // gives a table without pairs).
    explicit SymbolCodeTable(Int32 encoding);

    // The byte code of a Unicode value; false when no pair has exactly it.
    bool FindCode(UInt32 unicode, UInt8& code) const;
    UInt32 GetUnicode(UInt8 code) const noexcept { return m_byte_to_unicode[code]; }
    const UInt32* GetByteToUnicode() const noexcept { return m_byte_to_unicode; }
    const std::vector<Pair>& GetPairs() const noexcept { return m_pairs; }
    Int32 GetEncoding() const noexcept { return m_encoding; }

private:
    std::vector<Pair> m_pairs;
    // Pairs not yet merged into m_pairs; empty once the table is built.
    std::vector<Pair> m_pending;
    UInt32 m_byte_to_unicode[256] = {};
    Int32 m_encoding = 0;
};

// The process-wide table of an encoding index: Wingdings 3 (1), Webdings
// (2), Symbol (13), Wingdings (14), Wingdings 2 (15); null for any other.
const SymbolCodeTable* GetSymbolCodeTable(UInt32 encoding);

// A code into the block of base: 0xF8FF when a table is given and has no
// glyph for the code's low byte; else a code in [0xE001, 0xF8FF] or at most
// 0xFF becomes base | low byte; any other code is returned unchanged.
UInt32 MapToSymbolPUA(UInt32 code, UInt32 base, const SymbolCodeTable* table);

// Maps every code point of a UTF-8 text in place: those in [33, 255] and
// [0xE001, 0xF8FF] become base | low byte (0xF8FF when a table is given
// and lacks the byte); the space, controls and all others stay. scratch
// receives the decoded code points. A sequence cut off by the end of the
// text is kept as it is.
void RemapTextToSymbolPUA(std::string& text, UInt32 base, FlexVector<UInt32>& scratch,
                          const SymbolCodeTable* table);
void RemapTextToSymbolPUA(FlexVector<char, 16>& text, UInt32 base, FlexVector<UInt32>& scratch,
                          const SymbolCodeTable* table);

// A block code back to the Unicode character its glyph depicts: bits 8-11
// choose the encoding (1, 2, 13, 14, 15; others: unchanged), codes outside
// [0xE001, 0xF8FF] stay, and a byte without a character gives 0xF000.
UInt32 MapSymbolPUAToUnicode(UInt32 code);

}  // namespace kzr::FT

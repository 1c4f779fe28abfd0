#pragma once
// Writers of the CMap programs that rebuilt composite fonts carry: the
// ToUnicode CMap (code -> Unicode text) and the code -> CID CMap that
// becomes a font's Encoding when its codes are 3 or 4 bytes long. Both are
// PostScript CMap resources, stored Flate-encoded as new indirect streams.
//
// The text builders are separate from the stream writers so that what is
// written can be checked without a document.
//
// Contract: the codes are the caller's (the font regeneration step); a code
// that cannot be written so that a reader cuts and maps it back the same way
// is refused with kzr::Common::Exception before anything is stored: a length
// outside 1 to 4, a value that does not fit its length, a 4-byte code that
// is no supplementary code point (they are written as UTF-16 surrogate
// pairs), a code that is the leading bytes of a longer one, and for the CID
// CMap a surrogate code or more codes than 16-bit CIDs can number. Unicode
// text that cannot be kept whole (a lone surrogate, more units than a CMap
// destination holds) leaves its code without an entry, with a warning.
#include <map>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/UnicodeFwd.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {
class Font;
}

namespace kzr::PDF::Fnt {

// The codes used with a font, in ascending order, with their lengths in
// bytes (1 to 4). A 4-byte code is a Unicode code point above U+FFFF.
using CodeLengthMap = std::map<UInt32, UInt8>;

// The code -> CID list of a font whose longest codes have 3 or 4 bytes: the
// value 0, then every code in ascending order; a code's CID is its position.
struct CodeToCIDList {
    std::vector<UInt32> codes;
    // Position of the first code above 0xFFFF, -1 when none. The writer
    // finds the change of code kind from the codes themselves.
    Int32 first_above_bmp = -1;
};

// What the ToUnicode writer asks for the text of each code.
class iUnicodeSource {
public:
    virtual ~iUnicodeSource() = default;
    // As Font::MapToUnicode: writes up to cap units, count receives the full
    // number (which may exceed cap); true when the code has a mapping.
    virtual bool MapToUnicode(UInt32 code, Unicode* out, Int32 cap, Int32* count) = 0;
};

// The ToUnicode CMap program for the codes, their text from the source.
// long_codes is set when the map is not empty and its last codes have 3 or
// 4 bytes; it is left as it was otherwise.
std::string BuildToUnicodeCMapText(const CodeLengthMap& codes, iUnicodeSource& source, bool& long_codes);

// The code -> CID CMap program of the list (UTF-16 code space).
std::string BuildCIDCMapText(const CodeToCIDList& list);

// The same programs stored as new Flate-encoded indirect streams of doc;
// the text of the ToUnicode CMap comes from old_font (an empty handle
// fails with "Bad font" once a code asks it).
SDF::Obj* WriteToUnicodeCMap(SDF::SDFDoc& doc, const CodeLengthMap& codes, const Font& old_font, bool& long_codes);
SDF::Obj* WriteCIDCMap(const CodeToCIDList& list, SDF::SDFDoc& doc);

// A name for a CMap program: bytes other than the regular characters of
// PDF syntax (delimiters, white space, '#', control and 8-bit bytes) as #XX,
// so that no value ends the name or adds an operator. The leading '/' is
// not included.
std::string EscapeCMapName(StringRef name);

// Appends the units in upper-case hexadecimal, four digits each.
void AppendHexUnits(std::string& out, const Unicode* units, std::size_t count);

}  // namespace kzr::PDF::Fnt

#pragma once
// Glyph names of simple fonts and the Unicode values they stand for: the
// look-ups of the glyph lists, the base encodings and the fold of the
// corporate-use characters back to plain ones, and the table of 256 Unicode
// values that a font's glyph names give.
//
// Two look-ups use name maps built on first use: the MacRomanEncoding code
// of a name and the standard name of a Unicode value. One mutex of their own
// guards both (no other lock is taken while it is held); the toolkit's
// terminate releases them (ReleaseGlyphNameMaps) and the next look-up builds
// them again.
#include <string>
#include <vector>

#include "Common/Types.h"

namespace kzr::PDF::Fnt {

// Base encoding kinds of a simple font.
enum : Int32 {
    kEncodingNone = 0,
    kEncodingStandard = 1,
    kEncodingWinAnsi = 2,
    kEncodingMacRoman = 3,
    kEncodingMacExpert = 4,
};

// Marks a glyph name made of several components in a Unicode table.
constexpr UInt16 kComposite = 0xFF00;

// The value of a glyph name in the Adobe Glyph List (true) or the Zapf
// Dingbats list; false when the list lacks the name.
bool FindGlyphListValue(const char* name, UInt16& value) noexcept;
bool FindZapfDingbatsValue(const char* name, UInt16& value) noexcept;
// The standard glyph list read backwards: the name of a Unicode value, the
// first the Adobe Glyph List gives for it; null for a value it lacks. The
// name is constant data: it stays valid after ReleaseGlyphNameMaps.
const char* GetStandardGlyphName(UInt16 value);
// The lowest MacRomanEncoding code of a glyph name; false for a name the
// encoding lacks, and for null.
bool FindMacRomanCode(const char* name, UInt32& code);
// Empties both name maps and marks them not built (the toolkit's terminate).
void ReleaseGlyphNameMaps() noexcept;
// Whether each name map is built now.
struct GlyphNameMapState {
    bool m_mac_roman = false;
    bool m_unicode = false;
};
GlyphNameMapState GetGlyphNameMapState();
// The 256 glyph names of a base encoding kind; null for a kind without a
// table here (none, MacExpertEncoding).
const char* const* GetBaseEncodingNames(Int32 kind) noexcept;
// The plain character an Adobe corporate-use character stands for (small
// capitals, old-style figures ...); the value itself otherwise.
UInt16 FoldCorporateUse(UInt16 value) noexcept;

// What the Unicode table of a font is built from.
struct GlyphNameSource {
    const char* const* m_names = nullptr;  // 256 glyph names, null entries allowed
    const char* const* m_differences = nullptr;  // every /Differences name
    UInt32 m_difference_count = 0;
    Int32 m_base_encoding = kEncodingNone;
    Int32 m_standard_font = 14;  // 13 is ZapfDingbats
    bool m_true_type = false;
    bool m_symbolic = false;
    bool m_has_to_unicode = false;
};

// The characters a glyph name spells in hexadecimal: "uni" followed by
// groups of four upper-case digits (a UTF-16 pair among them is one
// character), or "u" followed by four to six (at most U+10FFFF). False,
// with code_points empty, for any other name.
bool ReadHexGlyphName(const std::string& name, std::vector<UInt32>& code_points);

// Fills `table` with the Unicode code point of each code's glyph name: 0
// when the name says nothing, kComposite for a name of several characters.
void BuildGlyphUnicodeTable(const GlyphNameSource& source, UInt32 table[256]);

}  // namespace kzr::PDF::Fnt

#pragma once
// The engine's font services on top of VqnFont: the kind of a font
// dictionary, font names and families, the document's fonts and the
// fallback, glyph availability with U+E501 for what a font cannot show,
// code and Unicode mapping both ways, and widths with their cache.
// Every operation takes null; none throws.

#include <cstddef>
#include <cstdint>

namespace kzr::SDF {
class Obj;
}
namespace kzr::PDF {
class Font;
struct VqnFont;
}  // namespace kzr::PDF

namespace kzr::PageModel {

struct ZQCharArray;
struct ZQDoc;
struct ZQDocFontEntry;

// A character its font cannot show; reads as a space.
constexpr std::uint16_t kZQNoGlyph = 0xE501;
// Status of a missing glyph.
constexpr int kZQGlyphMissing = 73;
constexpr std::uint32_t kZQMaxExtraCodes = 256;

// Kinds of zqFontGetType.
enum ZQFontKind : int {
    kZQFontOther = 0,
    kZQFontType1 = 2,
    kZQFontType1C = 3,
    kZQFontType3 = 4,
    kZQFontTrueType = 5,
    kZQFontCIDType0 = 8,
    kZQFontCIDTrueType = 16,
};

// --- Kinds and names -------------------------------------------------------
// The kind read from the font's dictionary (0 for an empty handle).
int zqFontGetType(const PDF::Font& font);
int zqDictGetType(SDF::Obj* fontDict);
int zqFontGetTypeOr0(const PDF::VqnFont* font);
int zqFontGetTypeOr2(const PDF::VqnFont* font);
// BaseFont, else Name, as stored and cut to the size; empty without either.
void zqFontGetBaseName(const PDF::VqnFont* font, char* buffer, std::size_t size);
void zqDictGetBaseName(SDF::Obj* fontDict, char* buffer, std::size_t size);
// The family of a name: style words cut as whole words of the name, a
// trailing subset suffix, punctuation and an "MT"/"PSMT" end removed.
// buffer holds at least 512 bytes. With a font that has a name, its name.
void zqFontGetFamilyName(PDF::VqnFont* font, char* buffer, const char* name);
// out and familyOut hold at least 512 bytes.
void zqFontNormaliseName(PDF::VqnFont* font, char* out, const char* raw, char* familyOut, int strip,
                         const char* familyIn);
void zqFontNormaliseName2(PDF::VqnFont* font, char* out, const char* raw, char* familyOut, int strip);
int zqFontNamesEqual(const char* a, const char* b);

// --- Document fonts --------------------------------------------------------
PDF::VqnFont* zqDocFontChain(ZQDoc* doc);
void zqDocAddFont(ZQDoc* doc, PDF::VqnFont* font);
void zqDocFreeFontChain(ZQDoc* doc, PDF::VqnFont* first);
PDF::VqnFont* zqDocFindFont(ZQDoc* doc, const char* name, int engineOnly);
PDF::VqnFont* zqDocFindFontExact(ZQDoc* doc, const char* name);
PDF::VqnFont* zqDocFontForChar(ZQDoc* doc, PDF::VqnFont* font, std::uint16_t unicode);
PDF::VqnFont* zqDocGetFallbackFont(ZQDoc* doc);
void zqDocFreeFontList(ZQDocFontEntry* list, std::int32_t count);

// --- Availability ----------------------------------------------------------
std::uint32_t zqFontSetAvail(PDF::VqnFont* font, std::uint32_t code, int available);
int zqFontGlyphExists(PDF::VqnFont* font, std::uint32_t code);
int zqFontCheckChar(PDF::VqnFont* font, std::uint32_t value, int isUnicode);
int zqFontCanShow(PDF::VqnFont* font, std::uint32_t code);
void zqFontMarkUnavailable(PDF::VqnFont* font, ZQCharArray* chars, int skip);
ZQCharArray* zqFontMarkUnavailableCopy(PDF::VqnFont* font, const ZQCharArray* chars);
int zqFontEnsureChar(PDF::VqnFont* font, std::uint16_t unicode);

// --- Code and Unicode ------------------------------------------------------
std::uint16_t zqFontCodeToUnicode(PDF::VqnFont* font, std::uint32_t code);
// A new terminated text (free with free); null only when memory runs out.
std::uint16_t* zqFontCodeToUnicodeStr(PDF::VqnFont* font, std::uint32_t code, int skip);
ZQCharArray* zqFontCharsToUnicode(PDF::VqnFont* font, const ZQCharArray* chars);
std::int32_t zqFontUnicodeToCode(PDF::VqnFont* font, std::uint16_t unicode, int mode);
ZQCharArray* zqFontMapViaInputMap(PDF::VqnFont* font, const ZQCharArray* chars);

// --- Glyph names -----------------------------------------------------------
// Name index of the built-in glyph-name table (the glyph-list names, the Zapf
// Dingbats names and a few single characters, in byte order; ".notdef" is 11,
// "A" 29); null outside the table.
const char* zqGlyphName(std::int32_t index);
// The number of names in the table.
std::int32_t zqGlyphNameCount();

// --- Widths ----------------------------------------------------------------
float zqFontGetWidth(PDF::VqnFont* font, std::uint32_t code, std::uint16_t unicode, int* missing, int* synthetic);
float zqFontGetAdvance(PDF::VqnFont* font, std::int32_t code, int* missing);

}  // namespace kzr::PageModel

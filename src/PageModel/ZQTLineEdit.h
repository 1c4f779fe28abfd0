#pragma once
// Typing into the text lines of a galley: one character at a time, with
// its font and colours taken from its neighbours and its paragraph,
// straight quotes turned typographic, fonts reused from the story or found
// for a character the chosen font lacks, a plain replacement text for a
// ligature or symbol no font has, and the new character placed in its line
// and in the page's visual chain. Also the decoration records (underline
// and strike-out settings) that new characters copy from their neighbours.
// Every operation takes null and returns an engine status (0 success)
// unless said; nothing here throws.

#include <cstddef>
#include <cstdint>

#include "PageModel/ZQColour.h"

namespace kzr::PDF {
struct VqnFont;
}

namespace kzr::PageModel {

struct VqnChainBlock;
struct ZQDict;
struct ZQDoc;
struct ZQPage;
struct ZQTLine;
struct ZQText;

// --- Decoration records ------------------------------------------------------
// One decoration (an underline, a strike-out): the values are used where
// the matching automatic byte is 0.
struct ZQDecorSetting {
    std::uint8_t enabled;
    std::uint8_t autoValue[2];
    float value[2];
    std::uint8_t hasColour;
    ZQColour colour;
};

constexpr std::size_t kZQDecorationSize = 848;

// Copied whole, as a block of kZQDecorationSize bytes.
struct ZQDecoration {
    ZQDecorSetting settings[2];
    std::uint8_t reserved[kZQDecorationSize - 2 * sizeof(ZQDecorSetting)];
};

static_assert(sizeof(ZQDecoration) == kZQDecorationSize, "decoration record");

// A copy from the pool; null for null or when the pool is exhausted.
ZQDecoration* zqDecorationCopy(VqnChainBlock* pool, const ZQDecoration* decoration);
// 1 when the two draw the same: the same record, or per setting the same
// enabled byte and, when enabled, the same automatic bytes, values within
// 5e-4 where not automatic and the same colour where one is present.
int zqDecorationsEqual(const ZQDecoration* a, const ZQDecoration* b);

// --- Character helpers -------------------------------------------------------
// Sets (on) or clears the character's Unicode flag and its "TextIsUnicode"
// attribute; the attribute dictionary is the character's own copy
// afterwards, dropped when it becomes empty.
int zqTextSetUnicodeAttr(ZQDoc* doc, ZQText* text, int on);
// The value mapped through the font's encoding (-1 when the font has no
// code for it) for a font with a dictionary, else the value itself.
std::int32_t zqFontCodeOfUnicode(PDF::VqnFont* font, std::uint16_t value);

// A break character for a default paragraph, in the page's pool: size and
// second size, scaling 100, a matrix scaling by the size, turned by the
// page's rotation and moved to (x, y), laid out from it. Codes of 31 and
// below are in the document's control font; 1 and 10 carry a derived copy
// of the style. Null with the status on failure.
ZQText* zqTLCreateBreakChar(ZQPage* page, std::int32_t code, ZQDict* style, PDF::VqnFont* font, float size, float x,
                            float y);

// What zqTLCreateFromTemplate's special code asks for.
constexpr std::int32_t kZQSpecialNone = 0;  // an ordinary code
constexpr std::int32_t kZQSpecialCopy = -1;  // the template's own code

// A new character of the line's page made from the template: its record
// copied, the given font (or the paragraph's), the code decided (and
// mapped through the font) as described in ZQTLineEdit.cpp, the colours
// passed in or the template's. A special code other than kZQSpecialNone
// and kZQSpecialCopy (1, 10, 13, 0xE501, 8206, 8207) makes a control
// character. Null with the status: 19 "Char not available in font" when
// the font has no code for the character.
ZQText* zqTLCreateFromTemplate(ZQTLine* line, ZQText* templ, std::int32_t special, PDF::VqnFont* font,
                               const ZQColour* fill, const ZQColour* stroke, std::int32_t code, int unicode);

// Puts the character into the line at index (0 to count), positions it and
// the characters after it, links it into the page's visual chain and lays
// the line out again.
int zqTLPutChar(ZQTLine* line, std::int32_t index, ZQText* text);

// Inserts one typed character at (line, pos): pos beyond the end appends, a
// negative pos does nothing. font, fill and stroke may be null (taken from
// the neighbours or the paragraph); a size above 0 resizes the character.
// A story with no character at all first gets its default paragraph. With
// no font at all for a character (none chosen, none found, no fallback):
// status 26 and nothing inserted.
int zqTLInsertChar(ZQTLine* line, std::int32_t pos, std::uint16_t code, PDF::VqnFont* font, const ZQColour* fill,
                   const ZQColour* stroke, float size);

// Appends a character to the line, ahead of a trailing break. Appending a
// paragraph break (1 or 10) to a line that ends with a break turns that
// break into the new code instead.
int zqTLAppendChar(ZQTLine* line, std::uint16_t code);

}  // namespace kzr::PageModel

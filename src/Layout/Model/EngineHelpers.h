#pragma once
// Small helpers of the layout engine: a character class of line breaking,
// the contrast colour of text on a background, record and list utilities,
// the special characters line building looks for, and the scores and checks
// used when fonts are substituted.
#include <utility>

#include "Common/StringRef.h"
#include "Common/Types.h"

struct _FcPattern;

namespace kzr {
class iStringStream;
}

namespace kzr::Layout {

// Arrows, technical and box-drawing symbols, dingbats, supplemental arrows
// and symbols, and the emoji and pictograph blocks.
bool IsSymbolOrPictograph(UInt32 code_point) noexcept;

// The colour of text drawn on a colour: with the switch off, the fixed
// colour; otherwise white on a dark colour (luma of the colour over white
// below 60), black on any other, black on a transparent one.
struct ContrastColorSetting {
    bool m_automatic = true;
    UInt32 m_fixed_color = 0xFF000000u;
};
UInt32 ContrastTextColor(const ContrastColorSetting& setting, UInt32 argb) noexcept;

// A record of four 32-bit values (a rectangle, a span with its extents).
struct Record4 {
    Int32 m_value[4];
};
// Reverses [first, last) in place.
void ReverseRecords(Record4* first, Record4* last) noexcept;

// Removes every pair whose first value is the key, keeping the order of the
// others; returns the new count.
UInt32 RemoveAllWithKey(std::pair<Int32, Int32>* pairs, UInt32 count, Int32 key) noexcept;

// a orders before b: bytes compared unsigned over the common length, then
// the shorter first.
bool CompareNames(StringRef a, StringRef b) noexcept;

// From the element, along the next links while the next one is a working
// element; the last one reached (null for null).
template <class Element>
Element* FollowMutableChain(Element* element) {
    if (!element) return nullptr;
    for (;;) {
        auto* next = element->Next();
        if (!next || !next->TryMutable()) return element;
        element = next->TryMutable();
    }
}

// Appends the word and, for separator kinds 2 to 5, one space.
void AppendWordAndSeparator(iStringStream& out, StringRef word, Int32 separator_kind);

// The special characters line building looks for, as UTF-8: soft hyphen,
// line feed, paragraph separator, no-break space, form feed, carriage
// return, zero-width no-break space, hair space, full stop, hyphen-minus,
// low line, middle dot.
constexpr UInt32 kSpecialCharacterCount = 12;
const StringRef* SpecialCharacters() noexcept;

// How well an installed family name serves a requested one (larger is
// better); "Helvetica" also scores against "Arial He" and Arial names but
// the Unicode ones against "Arimo a". The font matcher's own measure.
Int32 FontNameScore(StringRef candidate, StringRef requested);

// |font weight - requested| / 8 in fontconfig weights; with a requested 80
// (regular) the alternative counts when it is nearer. 0 for a pattern
// without a weight.
Int32 FontWeightDistance(const _FcPattern* font, Int32 requested, Int32 alternative) noexcept;

// What a font says about its glyphs' extremes, to catch broken metrics.
struct GlyphExtremes {
    // (x, y) pairs; may be null with count 0 for a font without the table.
    const Int32* m_points = nullptr;
    UInt32 m_count = 0;
    bool m_scaled = false;
    UInt32 m_units_per_em = 0;
    Int32 m_extent_low = 0;
    Int32 m_extent_high = 0;
    // The face's bounding box.
    double m_x_min = 0, m_y_min = 0, m_x_max = 0, m_y_max = 0;
};
// True without a table, and when at most a tenth of the extremes lie
// outside the face's box.
bool GlyphBoundsPlausible(const GlyphExtremes& font) noexcept;

}  // namespace kzr::Layout

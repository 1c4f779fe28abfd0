#pragma once
// kzr::SDF::GlyphBboxCache: the glyph boxes of a document's fonts that were
// computed once, kept so that text extraction, selection and annotations do
// not walk a glyph outline again. Two tables, each keyed by the font's
// dictionary object (by identity, so every handle of one dictionary shares
// its entries) and then by character code: boxes computed from the glyph
// outline ("tight") and any other box. Users look the tight table up first,
// then the other, and compute and store a box only when both miss.
//
// Text extraction stores through StoreGlyph and StoreGlyphWithoutBox, which
// keep the first box of a code (two threads may measure the same glyph; the
// boxes agree), and keeps beside the tables, per font, a box covering its
// glyphs' selection boxes and the units per em its boxes were measured in.
//
// One mutex guards every table; every operation holds it for its whole run
// and calls nothing outside while holding it. Keys are not owned: the
// document empties the cache (Clear) before its objects go.
#include <map>
#include <mutex>

#include "Common/Types.h"
#include "SDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

// A glyph box and the value stored with it; a lookup copies all five.
struct GlyphBox {
    Rect m_rect;
    double m_extra = 0;
};

class GlyphBboxCache {
public:
    // True and box filled when the tight table holds the font's code; false
    // with box untouched otherwise. A null font is a key like any other.
    bool FindGlyph(GlyphBox& box, const Obj* font, UInt32 char_code) const;
    // The same on the table of other boxes.
    bool FindText(GlyphBox& box, const Obj* font, UInt32 char_code) const;

    // Store a box in the tight table or in the other one; a later store of
    // the same code replaces the box.
    void InsertGlyph(const Obj* font, UInt32 char_code, const GlyphBox& box);
    void InsertText(const Obj* font, UInt32 char_code, const GlyphBox& box);

    // Store a box in the tight table or in the other one unless the code is
    // there already: the first box of a code stays.
    void StoreGlyph(const Obj* font, UInt32 char_code, const GlyphBox& box);
    void StoreGlyphWithoutBox(const Obj* font, UInt32 char_code, const GlyphBox& box);

    // Records the units per em of a font's boxes. When a different, known
    // value was recorded before, the font's tight boxes are dropped and the
    // vertical extent of its font box is scaled to the new units.
    void SetUnitsPerEm(const Obj* font, Int32 units_per_em);

    // The font box of a font: true and box filled when it has one.
    bool FindFontBox(Rect& box, const Obj* font) const;
    // Grows the font box to include rect; a new font box starts as
    // (0, 0, 0, 0), so it always holds the origin.
    void Extend(const Obj* font, const Rect& rect);
    // Unites rect into the font box (a zero box when there is none) and
    // keeps the union only when its height is at most max_growth times the
    // height of the box before; true when it was kept.
    bool UniteFontBoxWithin(const Obj* font, const Rect& rect, double max_growth);

    // Drops every entry of every table.
    void Clear();

private:
    using Table = std::map<const Obj*, std::map<UInt32, GlyphBox>>;

    void Store(Table& table, const Obj* font, UInt32 char_code, const GlyphBox& box);

    bool Find(const Table& table, GlyphBox& box, const Obj* font, UInt32 char_code) const;
    void Insert(Table& table, const Obj* font, UInt32 char_code, const GlyphBox& box);

    mutable std::mutex m_mutex;
    Table m_tight;
    Table m_other;
    // Per font: the box and a field kept with it (0 when the entry is made).
    struct FontBox {
        Rect m_rect;
        Int32 m_field = 0;
    };
    std::map<const Obj*, FontBox> m_font_boxes;
    std::map<const Obj*, Int32> m_units_per_em;
};

}  // namespace kzr::SDF

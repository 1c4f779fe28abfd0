#pragma once
// kzr::SDF::GlyphBboxCache: the glyph boxes of a document's fonts that were
// computed once, kept so that text extraction, selection and annotations do
// not walk a glyph outline again. Two tables, each keyed by the font's
// dictionary object (by identity, so every handle of one dictionary shares
// its entries) and then by character code: boxes computed from the glyph
// outline ("tight") and any other box. Users look the tight table up first,
// then the other, and compute and store a box only when both miss.
//
// One mutex guards both tables; every operation holds it for its whole run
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

    // Drops every entry of both tables.
    void Clear();

private:
    using Table = std::map<const Obj*, std::map<UInt32, GlyphBox>>;

    bool Find(const Table& table, GlyphBox& box, const Obj* font, UInt32 char_code) const;
    void Insert(Table& table, const Obj* font, UInt32 char_code, const GlyphBox& box);

    mutable std::mutex m_mutex;
    Table m_tight;
    Table m_other;
};

}  // namespace kzr::SDF

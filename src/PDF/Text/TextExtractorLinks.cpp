// Where the extractor meets the layout builder, the glyph boxes, the glyph
// intake, the character classes, the page's image regions and the page text
// store.

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Page.h"
#include "PDF/Text/GlyphBox.h"
#include "PDF/Text/GlyphBoxPlacement.h"
#include "PDF/Text/LayoutBuilder.h"
#include "PDF/Text/TextChars.h"
#include "PDF/Text/TextExtractorImpl.h"
#include "SDF/GlyphBboxCache.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

bool DocumentSelectionBoxes::Find(const SDF::Obj* font, Rect& box) const {
    return mp_cache && mp_cache->FindFontBox(box, font);
}

// Layout builder.
void TextExtractorImpl::ResetBuilder(const Page& page, UInt32 flags) {
    const bool valid = page.IsValid();
    m_builder.ResetPage(flags, m_right_to_left, valid ? &page : nullptr, valid ? page.GetRotation() : 0);
}
void TextExtractorImpl::HandRunToBuilder(BlockPtr& run) {
    m_builder.AddBlock(run, m_run_state, m_right_to_left, m_in_actual_text);
}
void TextExtractorImpl::ClearJoinTarget() { m_builder.m_join_target = nullptr; }
void TextExtractorImpl::FlushBuilder() { m_builder.CloseOpenParagraph(); }

// Glyph boxes.
SDF::GlyphBboxCache* TextExtractorImpl::FindGlyphBoxes(const Page& page) {
    SDF::Obj* page_obj = page.GetSDFObj();
    SDF::SDFDoc* doc = page_obj ? page_obj->GetDoc() : nullptr;
    return doc ? &GlyphBboxCache::OfDocument(*doc) : nullptr;
}
bool TextExtractorImpl::GlyphBox(const CharIterator& character, IElementReader&, Rect& box, bool visible,
                                 bool* no_outline) {
    VisitedForms visited;
    if (mp_glyph_boxes) {
        return GlyphBboxCache::GetCharBBox(*mp_glyph_boxes, m_run_state.m_font, character.GetCharCode(), box,
                                           visited, visible, no_outline) == 1;
    }
    // A page outside any document measures without keeping the boxes.
    SDF::GlyphBboxCache own;
    return GlyphBboxCache::GetCharBBox(own, m_run_state.m_font, character.GetCharCode(), box, visited, visible,
                                       no_outline) == 1;
}
void TextExtractorImpl::MetricBox(const CharIterator& character, IElementReader& reader, Rect& box) {
    ComputeCharBox(character, m_run_state, reader, box);
}
void TextExtractorImpl::SetUnitsPerEm(const Font& font, Int32 units_per_em) {
    if (mp_glyph_boxes) GlyphBboxCache::SetUnitsPerEm(*mp_glyph_boxes, font, units_per_em);
}
void TextExtractorImpl::UpdateSelectionBox(const Font& font) {
    if (mp_glyph_boxes) GlyphBboxCache::GetSelectionBBox(*mp_glyph_boxes, font);
}
void TextExtractorImpl::SetRunGeometry(BlockPtr& run, bool axis_aligned, bool is_identity,
                                       const Common::Matrix2D& tm, const Rect& element_box) {
    SetRunQuad(run, axis_aligned, is_identity, tm, element_box);
}
Block* TextExtractorImpl::FindZone(const Rect& reading_box) {
    // Only recognised tables receive glyphs while the page is read; other
    // zones take their text after the pass.
    if (m_tables.empty()) {
        if (!m_zone_index.m_areas.empty()) m_zone_index.Clear();
        return nullptr;
    }
    if (m_zone_index.m_areas.empty()) m_zone_index.Build(m_tables);
    if (m_zone_index.m_exhausted) return nullptr;
    UInt64 steps = 0;
    const ZoneChoice choice = AssignBoxToZone(m_zone_index.m_areas, m_run_state.m_orientation, reading_box, &steps);
    if (steps < m_zone_index.m_steps_left) {
        m_zone_index.m_steps_left -= steps;
    } else {
        m_zone_index.m_steps_left = 0;
        m_zone_index.m_exhausted = true;
        KZR_WARN("steps <= kMaxZoneLookupSteps",
                 "Looking up table cells stopped after %llu steps; the rest of the page stays outside the tables",
                 static_cast<unsigned long long>(m_zone_index.m_step_limit));
    }
    // A glyph of a table that falls in none of its cells stays in the page's
    // text (the table itself takes no runs).
    return choice.mp_cell ? choice.mp_cell->mp_block : nullptr;
}

// Image regions.
void TextExtractorImpl::RecordFigure(const Rect& bounds, UInt64 element_count, bool transparent) {
    auto figure = std::make_shared<Figure>();
    figure->m_id = static_cast<Int64>(element_count);
    figure->m_rect.m_rect = bounds;
    figure->m_rect.m_rect.mp_rect = nullptr;
    figure->m_skip = transparent;
    m_glyph_context.m_figures.push_back(std::move(figure));
}

}  // namespace kzr::PDF

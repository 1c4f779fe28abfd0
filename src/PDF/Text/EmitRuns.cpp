// Writing runs, lines, paragraphs and flow chains into the page's text
// store: where words break between runs, the selection quad of each glyph,
// and the glyphs that an image drawn later hides.
#include "PDF/Text/GlyphContext.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Common/FloatCompare.h"
#include "PDF/Text/AccentComposition.h"
#include "PDF/Text/Block.h"
#include "PDF/Text/ExtractedText.h"
#include "PDF/Text/TextChars.h"

namespace kzr::PDF {

namespace {

bool EmitCancelled(const UInt8* cancel) noexcept { return cancel && *cancel; }

// The bounds of a quad, normalised, with tag.
RectRecord EmitQuadBounds(const Quad& quad, UInt64 tag = 0) noexcept {
    RectRecord box{quad.BoundingRect(), tag};
    box.m_rect.Normalize();
    return box;
}

bool EmitRectWithin(const Rect& inner, const Rect& outer) noexcept {
    return outer.x1 <= inner.x1 && inner.x2 <= outer.x2 && outer.y1 <= inner.y1 && inner.y2 <= outer.y2;
}

// A line whose quad is its rectangle is written without quads.
bool EmitLineQuadIsRect(const TLine& line) noexcept {
    constexpr double kTolerance = 0.001;
    for (int i = 0; i < 3; ++i) {
        const double dx = line.m_quad[i + 1].x - line.m_quad[i].x;
        const double dy = line.m_quad[i + 1].y - line.m_quad[i].y;
        if (!(std::fabs(dx) <= kTolerance || std::fabs(dy) <= kTolerance)) return false;
    }
    const Rect bounds = line.m_quad.BoundingRect();
    return std::fabs(line.m_rect.x1 - bounds.x1) <= kTolerance && std::fabs(line.m_rect.x2 - bounds.x2) <= kTolerance &&
           std::fabs(line.m_rect.y1 - bounds.y1) <= kTolerance && std::fabs(line.m_rect.y2 - bounds.y2) <= kTolerance;
}

// Writes block as a line of its own.
void EmitAsLine(Block& block, bool rect_only, ExtractedText& out, GlyphContext& context, bool right_to_left,
                const UInt8* cancel) {
    out.BeginLine(EmitQuadBounds(block.m_quad), block.m_quad, rect_only);
    block.Emit(out, context, right_to_left, cancel);
    // A cancelled line stays open.
    if (EmitCancelled(cancel)) return;
    out.EndLine();
}

// A gap between runs wider than this share of the size breaks the word.
constexpr double kWordGapOfSize = 0.15;

// The mean glyph width used for gaps between runs: at least 0.3 of the size.
double EmitMeanGlyphWidth(const TRun& run) noexcept {
    const double floor = 0.3 * run.m_size;
    if (run.m_glyph_count <= 0) return floor;
    return std::max(floor, (run.m_rect.x2 - run.m_rect.x1) / run.m_glyph_count);
}

bool EmitLastCharIsWhitespace(const TRun& run) noexcept {
    if (run.m_frags.empty() || run.m_frags.back().m_glyphs.empty()) return false;
    return IsWhitespace(run.m_frags.back().m_glyphs.back().m_char);
}

bool EmitFirstCharIsWhitespace(const TRun& run) noexcept {
    if (run.m_frags.empty() || run.m_frags.front().m_glyphs.empty()) return false;
    return IsWhitespace(run.m_frags.front().m_glyphs.front().m_char);
}

// Whether current begins a new word after previous; reference is the run
// whose right edge the gap is measured from.
bool EmitBreaksBefore(const TRun& previous, const TRun& current, const TRun& reference, bool right_to_left) noexcept {
    if (current.m_prev_run == &previous && !previous.m_frags.empty() &&
        (previous.m_frags.back().m_flags & WordFrag::e_break_after))
        return true;
    if (current.m_frags.front().m_flags & WordFrag::e_break_before) return true;
    if (right_to_left && (EmitLastCharIsWhitespace(previous) || EmitFirstCharIsWhitespace(current))) return true;
    const double gap = current.m_rect.x1 - reference.m_rect.x2;
    const double factor = right_to_left ? 0.75 : 0.3;
    const double mean_width = (EmitMeanGlyphWidth(current) + EmitMeanGlyphWidth(reference)) / 2.0;
    double limit = factor * mean_width;
    // Wide glyphs (CJK, capitals) would put the limit above a narrow word
    // space: a Hangul space is a quarter em, less than 0.3 of a 1-em glyph.
    // Left to right, a gap of more than 0.15 em is a word break whatever the
    // glyph widths, as other readers take it.
    if (!right_to_left) limit = std::min(limit, kWordGapOfSize * current.m_size);
    return gap > 0.03 * current.m_size && gap > limit;
}

}  // namespace

void TRun::Emit(ExtractedText& out, GlyphContext& context, bool right_to_left, const UInt8* cancel) {
    if (m_frags.empty()) return;
    if (!right_to_left) ComposeSpacingAccents(*this);
    const UInt8 first_flags = m_frags.front().m_flags;
    if (first_flags & WordFrag::e_break_before_emitted) out.CloseWord();
    if (first_flags & WordFrag::e_run_writes_nothing) return;

    const Figure* hider = (out.m_flags & ExtractedText::e_no_hidden_text_test)
                              ? nullptr
                              : FindHidingFigure(context, m_element_index, EmitQuadBounds(m_quad).m_rect);
    Rect selection;
    if (!context.m_selection_boxes || !context.m_selection_boxes->Find(m_font_obj, selection)) selection = Rect();
    const bool own_quads = ApproximatelyEqual(std::fabs(selection.y2 - selection.y1), 0.0);

    const auto last = std::prev(m_frags.end());
    for (auto frag = m_frags.begin(); frag != m_frags.end(); ++frag) {
        for (GlyphRecord& glyph : frag->m_glyphs) {
            if (EmitCancelled(cancel)) return;
            RectRecord box = EmitQuadBounds(glyph.m_quad, glyph.m_rect_tag);
            if (hider && EmitRectWithin(box.m_rect, hider->m_rect.m_rect)) continue;
            const Quad* quad = &glyph.m_quad;
            if (!own_quads) {
                // The selection box gives the glyph's top and bottom, the
                // intake its left and right.
                Rect mapped = selection;
                Quad k;
                ToQuad(mapped, glyph.m_glyph_matrix, k);
                for (int i = 0; i < 4; ++i) glyph.m_sel_quad[i].y = k[m_negative_size ? (i + 2) % 4 : i].y;
                glyph.m_sel_quad.Transform(glyph.m_page_matrix);
                quad = &glyph.m_sel_quad;
                box = EmitQuadBounds(glyph.m_sel_quad, glyph.m_rect_tag);
            }
            out.AddChar(glyph.m_char, glyph.m_offset, box, *quad, m_font_obj, m_size, m_color, glyph.m_glyph_index);
        }
        // Each fragment is a word; the line decides about the last one.
        if (frag != last) out.CloseWord();
    }
}

void TLine::Emit(ExtractedText& out, GlyphContext& context, bool right_to_left, const UInt8* cancel) {
    if (m_runs.empty()) return;
    // Accents drawn by runs of their own join letters of the next run.
    if (!right_to_left) ComposeSpacingAccents(m_runs);
    auto it = m_runs.begin();
    TRun* previous = *it;
    const TRun* reference = previous;
    for (++it; it != m_runs.end(); ++it) {
        if (EmitCancelled(cancel)) return;
        TRun* current = *it;
        if (!current->m_frags.empty() && EmitBreaksBefore(*previous, *current, *reference, right_to_left))
            current->m_frags.front().m_flags |= WordFrag::e_break_before_emitted;
        previous->Emit(out, context, right_to_left, cancel);
        // A run that ends further right keeps measuring the gaps.
        if (!(previous->m_rect.x2 > current->m_rect.x2)) reference = current;
        previous = current;
    }
    if (EmitCancelled(cancel)) return;
    previous->Emit(out, context, right_to_left, cancel);
}

void TPara::Emit(ExtractedText& out, GlyphContext& context, bool right_to_left, const UInt8* cancel) {
    out.BeginParagraph();
    for (TLine* line : m_lines) {
        // A cancelled paragraph keeps its state.
        if (EmitCancelled(cancel)) return;
        if (line->m_runs.empty()) continue;
        EmitAsLine(*line, line->m_axis_aligned, out, context, right_to_left, cancel);
    }
    out.m_in_para = false;
}

void EmitFlows(TextFlow* first, ExtractedText& out, GlyphContext& context, bool right_to_left, const UInt8* cancel) {
    if (!first) return;
    // Every run of the page looks for the figure that hides it.
    if (!context.m_figure_index.IsBuiltFor(context.m_figures)) context.m_figure_index.Build(context.m_figures);
    // Chains of zone layouts (a cell's) keep the current flow number.
    const bool keep_flow_number = first->m_for_zone;
    for (TextFlow* flow = first; flow; flow = flow->m_next) {
        if (EmitCancelled(cancel)) return;
        if (!keep_flow_number) ++out.m_flow_count;
        for (Block* block : flow->m_blocks) {
            if (EmitCancelled(cancel)) return;
            if (auto* zone = dynamic_cast<ZonedBlock*>(block)) {
                if (zone->m_use_layouts)
                    zone->Emit(out, context, right_to_left, cancel);
                else
                    EmitAsLine(*zone, zone->m_axis_aligned, out, context, right_to_left, cancel);
            } else if (auto* run = dynamic_cast<TRun*>(block)) {
                EmitAsLine(*run, run->m_axis_aligned, out, context, right_to_left, cancel);
            } else if (auto* line = dynamic_cast<TLine*>(block)) {
                if (!line->m_runs.empty())
                    EmitAsLine(*line, EmitLineQuadIsRect(*line), out, context, right_to_left, cancel);
            } else if (auto* table = dynamic_cast<Table*>(block)) {
                if (!table->m_cells.empty()) table->Emit(out, context, right_to_left, cancel);
            } else if (auto* cell = dynamic_cast<TCell*>(block)) {
                if (!cell->m_layouts.m_list.empty()) cell->Emit(out, context, right_to_left, cancel);
            } else if (block) {
                block->Emit(out, context, right_to_left, cancel);
            }
        }
    }
}

}  // namespace kzr::PDF

/*
 * Turns per-glyph decisions into runs, working only on state the caller passes in. Glyphs gather
 * in one word, which FlushWord copies into a run and empties for reuse; the run is created when
 * the first non-empty word arrives. When an ActualText span ends, ApplyActualText rewrites the
 * characters of a run filled this way, so its last word must be flushed before that. Fragment
 * lists, glyph counts and bounds are kept in step across these calls.
 */
#include "PDF/Text/GlyphIntake.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>

#include "Common/Exception.h"
#include "Common/icu/BIDIwrap.h"
#include "PDF/Text/BlockGeometry.h"
#include "PDF/Text/TextChars.h"
#include "SDF/SharedResource.h"

namespace kzr::PDF {

namespace {

void IntakeGrowRect(Rect& rect, const Rect& by) noexcept {
    rect.x1 = std::min(rect.x1, by.x1);
    rect.y1 = std::min(rect.y1, by.y1);
    rect.x2 = std::max(rect.x2, by.x2);
    rect.y2 = std::max(rect.y2, by.y2);
}

SDF::Obj* IntakeFontObject(const Font& font) noexcept {
    const SDF::SharedResource* impl = font.GetHandle().Get();
    return impl ? impl->GetSDFObj() : nullptr;
}

}  // namespace

void WordFrag::AddGlyph(WordFrag& word, const RectRecord& box, const Quad& quad, const Quad& sel_quad,
                        UInt16 unit, Int32 offset, Int32 glyph_index, double baseline, bool append) {
    // A flushed word keeps its old rectangle and quad, so the first glyph must overwrite them;
    // uniting here would stretch the new word back over the previous one.
    if (word.m_glyphs.empty()) {
        word.m_rect = box.m_rect;
        word.m_rect_tag = box.m_tag;
        word.m_quad = quad;
    } else {
        IntakeGrowRect(word.m_rect, box.m_rect);
        UniteQuads(word.m_quad, &quad, 1, false, 0.0);
    }
    // Every record takes its own copy of both matrices, so they must be set on the word before its
    // first glyph.
    if (word.m_glyph_matrix.IsZero() || word.m_page_matrix.IsZero()) {
        KZR_FAIL("Glyph mtx uninitialized. Quad/bbox computation is impossible");
    }
    word.m_baseline = baseline;

    GlyphRecord glyph;
    glyph.m_rect = box.m_rect;
    glyph.m_rect_tag = box.m_tag;
    glyph.m_glyph_matrix = word.m_glyph_matrix;
    glyph.m_page_matrix = word.m_page_matrix;
    glyph.m_quad = quad;
    glyph.m_sel_quad = sel_quad;
    glyph.m_char = unit;
    glyph.m_offset = offset;
    glyph.m_glyph_index = glyph_index;
    // Glyphs added in front keep the deque in visual order when text is mirrored.
    if (append) word.m_glyphs.push_back(glyph);
    else word.m_glyphs.push_front(glyph);
}

void WordFrag::Resize(WordFrag& word, std::size_t count) {
    // A deque emptied by resize keeps one storage block, so the next word
    // reuses it instead of allocating.
    word.m_glyphs.resize(count);
}

void FlushWord(WordFrag& word, BlockPtr& holder, const TRunState& state, UInt64& next_run_id,
               UInt64 element_count) {
    if (word.m_glyphs.empty()) return;
    // Size, font, colour, visibility and orientation come from the state at the run's first word;
    // later words in the same holder do not change them. A number is used up only when a run is
    // made, so empty words leave no gaps.
    if (!holder) {
        std::unique_ptr<TRun, BlockDeleter> run(new TRun(next_run_id));
        ++next_run_id;
        run->m_size = state.m_page_font_size;
        run->m_axis_aligned = true;
        run->m_font_obj = IntakeFontObject(state.m_font);
        run->m_element_index = element_count;
        std::copy(std::begin(state.m_color), std::end(state.m_color), run->m_color);
        run->m_baseline = word.m_baseline;
        run->m_negative_size = state.m_font_size < 0.0;
        run->m_visible = state.m_visible;
        run->m_orientation = state.m_orientation;
        holder = std::move(run);
    }
    TRun* filled = dynamic_cast<TRun*>(holder.get());
    if (!filled) KZR_FAIL("The run holder holds no run");
    TRun& run = *filled;
    // Must be read before the push, after which the list is never empty.
    const bool first = run.m_frags.empty();
    run.m_frags.push_back(word);
    if (first) {
        run.m_rect = word.m_rect;
        run.m_rect_tag = word.m_rect_tag;
        run.m_quad = word.m_quad;
    } else {
        IntakeGrowRect(run.m_rect, word.m_rect);
        UniteQuads(run.m_quad, &word.m_quad, 1, false, 0.0);
    }
    run.m_baseline = word.m_baseline;
    run.m_glyph_count += static_cast<Int32>(word.m_glyphs.size());

    // Only flags and glyphs are cleared; the matrices stay set for the next word.
    word.m_flags = 0;
    WordFrag::Resize(word, 0);
}

ActualTextGrowth ApplyActualText(const ActualTextState& span, Int64 budget) {
    ActualTextGrowth growth;
    TRun* target = span.m_join_target;
    if (span.m_use_actual_text && span.m_in_actual_text && target && !target->m_frags.empty()) {
        WordFrag& first = target->m_frags.front();
        // One fragment for the whole span; the run's count, rectangle and
        // quad already cover every glyph.
        for (auto it = std::next(target->m_frags.begin()); it != target->m_frags.end();) {
            first.m_glyphs.insert(first.m_glyphs.end(), it->m_glyphs.begin(), it->m_glyphs.end());
            it = target->m_frags.erase(it);
        }

        // Reordering comes before the units are assigned, because glyphs are matched to them by
        // index in visual order.
        span.m_actual_text = LogicalToVisual(span.m_actual_text, span.m_right_to_left ? 1 : 0, false);
        const UString& text = span.m_actual_text;
        const std::size_t n = static_cast<std::size_t>(text.GetLength());
        const std::size_t k = first.m_glyphs.size();
        for (std::size_t i = 0; i < std::min(n, k); ++i) {
            first.m_glyphs[i].m_char = text.GetAt(static_cast<int>(i));
        }

        // An empty replacement would pass the loop as all white, hence the test on n.
        if (!span.m_right_to_left && n > 0) {
            bool all_white = true;
            for (int i = 0; i < text.GetLength() && all_white; ++i) all_white = IsWhitespace(text.GetAt(i));
            if (all_white) first.m_flags |= kWhitespaceActualTextFlags;
        }

        // With 3 glyphs, 5 units and a budget of 1, the first 3 units overwrite, the fourth goes
        // on a copy of the last glyph, and 1 is dropped. Without any glyph there is nothing to
        // copy, so nothing is added or counted as dropped.
        if (n > k && k > 0) {
            const Int64 surplus = static_cast<Int64>(n - k);
            growth.m_added = std::min(surplus, std::max<Int64>(budget, 0));
            growth.m_dropped = surplus - growth.m_added;
            for (std::size_t i = k; i < k + static_cast<std::size_t>(growth.m_added); ++i) {
                GlyphRecord copy = first.m_glyphs.back();
                copy.m_char = text.GetAt(static_cast<int>(i));
                first.m_glyphs.push_back(copy);
                ++target->m_glyph_count;
            }
        } else if (n < k) {
            // With 3 glyphs and 2 units, one glyph goes and the count falls by 1; the run's
            // rectangle still covers it.
            const std::size_t removed = k - n;
            first.m_glyphs.resize(n);
            target->m_glyph_count -= static_cast<Int32>(removed);
        }
    }
    // The span is const but these members are references, so the caller's own variables are reset.
    span.m_in_actual_text = false;
    span.m_actual_text = UString();
    span.m_join_target = nullptr;
    return growth;
}

void RecordCharUse(CodesSeen& seen, CharCollector* collector, UInt32 font_object_number, UInt16 code) {
    if (!collector) return;
    // Codes 65, 66, 65 of one font are reported as 65, 66; the set rejects the repeat while the
    // vector keeps the order.
    if (!seen[font_object_number].insert(code).second) return;
    (*collector)[font_object_number].push_back(code);
}

}  // namespace kzr::PDF

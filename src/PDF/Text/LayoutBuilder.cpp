/*
 * Sorts the runs of a page, one at a time, into lines, paragraphs and finally layouts. AddBlock
 * compares a run with the growing end of the open deque: IsSameLine merges it into that block,
 * ContinuesParagraph adds it as a further line, and otherwise StartParagraph flushes the deque
 * through FlushParagraph and PlaceFlushed and opens a new one. The averages of size and line
 * distance describe the open paragraph and start afresh with it. PlaceFlushed takes the
 * orientation from m_previous_run_state, so that state must still describe the flushed paragraph
 * while a flush runs.
 */
#include "PDF/Text/LayoutBuilder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Common/FloatCompare.h"
#include "PDF/Text/AccentComposition.h"
#include "PDF/Text/BlockGeometry.h"
#include "PDF/Text/RunJoin.h"

namespace kzr::PDF {

namespace {

// The absolute value keeps width and height positive when the corners of the rectangle are stored
// in reverse order.
double BuilderWidth(const Block& b) noexcept { return std::fabs(b.m_rect.x2 - b.m_rect.x1); }
double BuilderHeight(const Block& b) noexcept { return std::fabs(b.m_rect.y2 - b.m_rect.y1); }

// The average glyph width of a run, at least 0.3 of its size. A run
// without glyphs has only the floor.
double BuilderGlyphWidth(const TRun& run) noexcept {
    const double floor = 0.3 * run.m_size;
    if (run.m_glyph_count <= 0) return floor;
    // At size 10 the floor is 3: a run 40 wide with 8 glyphs gives 5, one 10 wide with 5 glyphs
    // gives 3 instead of 2.
    return std::max(floor, BuilderWidth(run) / static_cast<double>(run.m_glyph_count));
}

// An orientation code outside 0 to 39 (never made by the page pass) is
// filed as upright rather than indexing past the table.
int BuilderOrientationSlot(Int8 code) noexcept { return code >= 0 && code < kOrientationCount ? code : 0; }

}  // namespace

// The holder is empty on return in all cases. A null holder or a block that is no run leaves the
// line unchanged; AddBlock stores the returned size as the paragraph's average.
double TLine::TakeRun(TLine& line, BlockPtr& run) {
    if (!run) return line.m_size;
    if (!dynamic_cast<TRun*>(run.get())) {
        run.reset();
        return line.m_size;
    }
    const double size = line.InsertRun(nullptr, run);
    run.reset();  // nothing is left unless the line refused it
    return size;
}

LayoutBuilder::LayoutBuilder() = default;

LayoutBuilder::~LayoutBuilder() = default;

void LayoutBuilder::ResetPage(UInt32 flags, bool right_to_left, const Page* page, Int32 page_rotation) {
    m_open_blocks.clear();
    m_layouts.clear();
    // These are plain pointers into the layouts just released, so they have to be cleared together
    // with m_layouts.
    std::fill(std::begin(m_layout_by_orientation), std::end(m_layout_by_orientation), nullptr);
    m_last_block = nullptr;
    m_front_block = nullptr;
    m_current_cell = nullptr;
    m_current_zone = nullptr;
    m_join_target = nullptr;
    m_zone_steps = 0;
    m_table_trim_steps = 0;
    m_split_last = false;
    m_average_size = 0.0;
    m_average_line_distance = 0.0;
    m_duplicates.Reset();
    // The keys are addresses of lines that are gone; a later line may be allocated at the same
    // address and would find a stale index.
    m_line_index.clear();
    // Drops the last page's font reference; nothing reads the state before
    // the next run sets it.
    m_previous_run_state = TRunState();
    m_flags = flags;
    m_right_to_left = right_to_left;
    m_page = page;
    m_page_rotation = page_rotation;
}

// AddBlock calls this for a run before placing it, so layouts are created in the order in which
// orientations first appear, not in the order of the flushes. The layout carries the slot, not the
// raw code: a code of 57 gives a layout of orientation 0.
TextLayout& LayoutBuilder::PageLayout(Int8 code) {
    const int slot = BuilderOrientationSlot(code);
    if (!m_layout_by_orientation[slot]) {
        auto layout = std::make_shared<TextLayout>(m_flags, static_cast<Int8>(slot), false);
        m_layouts.push_back(layout);
        m_layout_by_orientation[slot] = layout.get();
    }
    return *m_layout_by_orientation[slot];
}

// Every fragment of run goes to the end of the join target; the target
// grows to cover it.
void LayoutBuilder::JoinActualText(TRun& run) {
    // The caller has checked that a join target exists. A run without fragments changes nothing
    // here, the baseline included.
    TRun& target = *m_join_target;
    for (const WordFrag& frag : run.m_frags) {
        const bool first = target.m_frags.empty();
        target.m_frags.push_back(frag);
        if (first) {
            target.m_rect = frag.m_rect;
            target.m_rect_tag = frag.m_rect_tag;
            target.m_quad = run.m_quad;
        } else {
            target.m_rect.Union(frag.m_rect);
            UniteQuads(target.m_quad, &run.m_quad, 1, false, 0.0);
        }
        target.m_glyph_count += static_cast<Int32>(frag.m_glyphs.size());
        // The target ends with the baseline of the last run joined, which later baseline tests
        // then compare against.
        target.m_baseline = run.m_baseline;
    }
}

void LayoutBuilder::AddBlock(BlockPtr& holder, const TRunState& state, bool right_to_left, bool in_actual_text) {
    auto* run = dynamic_cast<TRun*>(holder.get());
    if (!run) return;

    // Runs of a recognised cell or zone wait there until it is laid out.
    if (!m_current_cell && !m_current_zone && state.m_zone) {
        // This branch is skipped while a cell or zone is being laid out, so a run whose state
        // names a zone then goes into the open paragraph instead of being parked again.
        if (auto* cell = dynamic_cast<TCell*>(state.m_zone)) {
            TCell::ParkRun(*cell, holder, state, right_to_left, in_actual_text);
        } else if (auto* zone = dynamic_cast<ZonedBlock*>(state.m_zone)) {
            // The entry is made with an empty block and filled afterwards, so the run is still in
            // holder if growing the list throws.
            zone->m_parked.emplace_back(BlockPtr(), state, right_to_left, in_actual_text);
            zone->m_parked.back().m_block = std::move(holder);
        }
        return;
    }

    (void)PageLayout(run->m_orientation);
    if (auto* previous = dynamic_cast<TRun*>(m_last_block); previous && !right_to_left && !in_actual_text)
        ComposeAcrossRuns(*previous, *run);
    run->m_prev_run = m_last_block;

    if (in_actual_text && m_join_target) {
        JoinActualText(*run);
        // The run is destroyed once its fragments are copied. m_last_block therefore stays at the
        // block placed before; only the state moves on.
        holder.reset();
        m_previous_run_state = state;
        return;
    }
    // The first run of a span becomes the join target once it is placed, so
    // a failure on the way leaves no target behind.
    const bool starts_span = in_actual_text;

    if (!m_last_block) {
        m_open_blocks.push_back(std::move(holder));
        m_split_last = false;
        m_average_line_distance = 0.0;
        m_average_size = run->m_size;
    } else {
        // The growing end is the front while the paragraph grows upwards, otherwise the back.
        // After FlushOpenBlocks the deque is empty although m_last_block is still set; open is
        // then null and the run starts a paragraph.
        Block* open = m_front_block;
        if (!open && !m_open_blocks.empty()) open = m_open_blocks.back().get();
        bool placed = false;
        if (open && run->m_orientation == m_previous_run_state.m_orientation) {
            // Returning here leaves m_last_block and m_previous_run_state at the run before, which
            // matters because the repeat is about to be destroyed.
            if (!in_actual_text && (m_flags & e_remove_duplicates) && RepeatsOpenBlock(*open, *run))
                return;  // the caller destroys the repeat

            const double adjustment = state.m_position_adjustment;
            auto* open_run = dynamic_cast<TRun*>(open);
            auto* open_line = open_run ? nullptr : dynamic_cast<TLine*>(open);
            if (open_run && IsSameLine(*open_run, *run, adjustment)) {
                // The open run and the new one become a line in its place.
                BlockPtr& slot = m_front_block ? m_open_blocks.front() : m_open_blocks.back();
                auto line = std::make_unique<TLine>();
                TLine::AddRun(*line, open_run);
                (void)slot.release();
                // The slot had to be released first: reset on a full slot would destroy the run
                // that the line now holds.
                slot.reset(line.release());
                auto& new_line = static_cast<TLine&>(*slot);
                // The pointer still names the single run; it must follow to the line, which is the
                // block the next run is compared with.
                if (m_front_block) m_front_block = &new_line;
                m_average_size = TLine::TakeRun(new_line, holder);
                placed = true;
            } else if (open_line && !open_line->m_runs.empty()) {
                // The start of the new run picks the end to test. With a line starting at 100, a
                // run at 180 is compared with the last run of the line, a run at 60 with the
                // first.
                const bool right = run->m_rect.x1 > open_line->m_rect.x1;
                auto& runs = open_line->m_runs;
                const TRun& end = right ? *runs.back() : *runs.front();
                bool joins = IsSameLine(end, *run, adjustment);
                if (!joins && runs.size() >= 2) {
                    if (right) {
                        joins = IsSameLineAcrossSuperscript(**std::prev(runs.end(), 2), *runs.back(), *run,
                                                            adjustment);
                    } else {
                        joins = IsSameLineAcrossSuperscript(**std::next(runs.begin()), *runs.front(), *run,
                                                            adjustment);
                    }
                }
                if (joins) {
                    m_average_size = TLine::TakeRun(*open_line, holder);
                    // Called after the insertion, because NoteRunInLine compares the size of the
                    // index with the new number of runs in the line.
                    NoteRunInLine(*open_line, run);
                    placed = true;
                }
            }

            // A true answer has already changed the averages. If neither end takes the run below,
            // StartParagraph sets them anew.
            if (!placed && (open_run || open_line) && ContinuesParagraph(*open, *run)) {
                const bool above = run->m_rect.y1 > open->m_rect.y1 && run->m_rect.y2 > open->m_rect.y2;
                // A single open block is both front and back, so the second block may go to either
                // end. Later a run on the far side of the growing end is not placed here and
                // starts a new paragraph.
                const bool open_is_front = m_open_blocks.front().get() == open;
                const bool open_is_back = m_open_blocks.back().get() == open;
                if (above && open_is_front) {
                    const double overlap =
                        std::max(0.0, std::min(run->m_rect.y2, open->m_rect.y2) -
                                          std::max(run->m_rect.y1, open->m_rect.y1));
                    // An upward step needs nearly separate lines. With the open block at 100 to
                    // 112 and the run at 111 to 121 the overlap is 1, under the limit of 0.25 * 10
                    // = 2.5, so the run goes to the front.
                    if (0.25 * std::min(BuilderHeight(*run), BuilderHeight(*open)) > overlap &&
                        !TRun::HasRightToLeftText(*run, m_flags, false)) {
                        m_open_blocks.push_front(std::move(holder));
                        m_front_block = run;
                    } else {
                        m_open_blocks.push_back(std::move(holder));
                        m_front_block = nullptr;
                    }
                    placed = true;
                } else if (!above && open_is_back) {
                    m_open_blocks.push_back(std::move(holder));
                    m_front_block = nullptr;
                    placed = true;
                }
            }
        }
        if (!placed) StartParagraph(holder);
    }

    m_last_block = run;
    // Set after StartParagraph has run, since the flush in there files the old paragraph under the
    // orientation of the previous state.
    m_previous_run_state = state;
    if (starts_span) m_join_target = run;
}

// Below this many runs an open line is scanned; above, it is indexed.
constexpr std::size_t kScannedLineRuns = 8;

bool LayoutBuilder::RepeatsOpenBlock(Block& open, TRun& run) {
    auto* line = dynamic_cast<TLine*>(&open);
    // A line of 8 runs is still scanned, one of 9 uses the index.
    if (!line || line->m_runs.size() <= kScannedLineRuns) return m_duplicates.FindDuplicates(open, run);
    RunRepeatIndex& index = m_line_index[line];
    // A newly made index counts 0 and is filled here, so the first lookup and a lookup after a
    // mismatch take the same path.
    if (index.Count() != line->m_runs.size()) {
        index.Clear();
        for (TRun* r : line->m_runs) index.Add(r);
    }
    index.Candidates(run, m_repeat_candidates);
    return m_duplicates.FindRunRepeats(open, m_repeat_candidates, run);
}

void LayoutBuilder::NoteRunInLine(const TLine& line, TRun* run) {
    const auto found = m_line_index.find(&line);
    // A line that was not looked up yet has no index; RepeatsOpenBlock builds it from all runs
    // when needed.
    if (found == m_line_index.end()) return;
    // Exactly one run short means that this run is the missing one, as with 9 indexed and 10 in
    // the line. With any other difference the index cannot be patched by a single Add.
    if (found->second.Count() + 1 == line.m_runs.size()) {
        found->second.Add(run);
    } else {
        m_line_index.erase(found);  // rebuilt when next needed
    }
}

void LayoutBuilder::StartParagraph(BlockPtr& holder) {
    BlockPtr kept;
    // The block at the back is taken out before the flush, so it opens the next paragraph together
    // with the new run. With lines A and B open and C close to B, A is flushed alone and B and C
    // remain.
    if (m_split_last && !m_open_blocks.empty()) {
        kept = std::move(m_open_blocks.back());
        m_open_blocks.pop_back();
    }
    FlushParagraph();
    if (kept) {
        m_open_blocks.push_back(std::move(kept));
        m_split_last = false;
    }
    // Read before the move, which leaves holder null.
    const double size = holder->m_size;
    m_open_blocks.push_back(std::move(holder));
    m_average_size = size;
    // Unknown again even when a block was kept, so the next line that continues the paragraph sets
    // the spacing.
    m_average_line_distance = 0.0;
}

bool LayoutBuilder::IsSameLine(const TRun& a, const TRun& b, double adjustment) const {
    // Without the flag the gap limit below uses its neutral factor of 3.
    if (!(m_flags & e_adjust_word_gap)) adjustment = 0.0;
    if (!(m_flags & e_ignore_content_order) && !Block::AreConsecutive(a, b)) return false;

    const double sa = a.m_size;
    const double sb = b.m_size;
    const double dy = IntervalGap(a.m_rect.y1, a.m_rect.y2, b.m_rect.y1, b.m_rect.y2);
    const double db = a.m_baseline - b.m_baseline;
    // Sizes 10 and 12 allow baselines to differ by up to 6.6.
    if (std::fabs(db) > 0.55 * std::max(sa, sb)) return false;

    if (std::fabs(sa - sb) > 0.6 * sa) {
        // A size change is taken only inside a line that already mixes
        // sizes around this one.
        const TLine* back = m_open_blocks.empty() ? nullptr : dynamic_cast<const TLine*>(m_open_blocks.back().get());
        if (!back) return false;
        const double f = back->m_size;
        // With a of size 10 and b of size 17 the difference of 7 exceeds 6. An open line of size
        // 12 still admits b: 12 lies between 10 and 20, and |12 - 17| = 5 is below 7.2.
        if (!(sa < f && f < 2.0 * sa && 0.6 * f > std::fabs(f - sb))) return false;
    }

    const double dx = IntervalGap(a.m_rect.x1, a.m_rect.x2, b.m_rect.x1, b.m_rect.x2);
    if (dx < 0.03 * sa) {
        // Drawn back over the previous run (overprinting): only a single
        // glyph, such as an accent, joins that way.
        if (!m_right_to_left && dx < 0.0 && -dx > 0.3 * sa &&
            (a.CenterX() > b.CenterX() || a.CenterX() >= b.m_rect.x1))
            return a.m_glyph_count <= 1 || b.m_glyph_count <= 1;
        return true;
    }

    const double wa = BuilderGlyphWidth(a);
    const double wb = BuilderGlyphWidth(b);
    double limit;
    if (m_right_to_left) {
        limit = 0.75 * std::min(wa, wb);
    } else {
        // Glyph widths of 5 and 6 give a limit of 18 without adjustment, 30 with a negative one
        // and 9 with a positive one. The right-to-left limit above would be 3.75.
        const double factor = adjustment == 0.0 ? 3.0 : (adjustment < 0.0 ? 5.0 : 1.5);
        limit = std::max(wa, wb) * factor;
    }
    if (dx > limit) return false;

    if (ApproximatelyEqual(db, 0.0)) return true;
    const double span = std::max(a.m_rect.y2, b.m_rect.y2) - std::min(a.m_rect.y1, b.m_rect.y1);
    // On different baselines the runs are refused when they share under a fifth of their combined
    // height and also stand more than one glyph width apart. An overlap of 1 in a combined height
    // of 17 is about 0.06, so there the gap decides.
    return !(-dy / span < 0.2 && dx > std::max(wa, wb));
}

bool LayoutBuilder::IsSameLineAcrossSuperscript(const TRun& p, TRun& m, const TRun& b, double adjustment) const {
    if (!(m_flags & e_ignore_content_order)) {
        // Consecutive indexes from p over m to b pass at once. Otherwise the runs are refused if b
        // directly precedes m or m directly precedes p, that is, if they were drawn in the
        // opposite order.
        const bool chain = p.m_last_index + 1 == m.m_first_index && m.m_last_index + 1 == b.m_first_index;
        if (!chain && (b.m_last_index + 1 == m.m_first_index || m.m_last_index + 1 == p.m_first_index)) return false;
    }
    if (m.m_glyph_count != 1) return false;
    if (!(p.m_size > m.m_size && m.m_size < b.m_size)) return false;
    if (!(p.m_rect.x1 < m.m_rect.x1 && m.m_rect.x1 < b.m_rect.x1)) return false;
    // Raised means that the lower edge lies more than a fifth of the neighbour's size above the
    // neighbour's own: beside p at 100 with size 10 the mark must start above 102.
    if (!(m.m_rect.y1 > p.m_rect.y1 + 0.2 * p.m_size && m.m_rect.y1 > b.m_rect.y1 + 0.2 * b.m_size)) return false;

    // Test b against the mark as if it sat on p's line.
    const double y1 = m.m_rect.y1;
    const double y2 = m.m_rect.y2;
    const double baseline = m.m_baseline;
    const double size = m.m_size;
    // The x range stays the mark's own, so the gap is measured from the mark to b, while height,
    // baseline and size are compared as p's.
    m.m_rect.y1 = p.m_rect.y1;
    m.m_rect.y2 = p.m_rect.y2;
    m.m_baseline = p.m_baseline;
    m.m_size = p.m_size;
    const bool joins = IsSameLine(m, b, adjustment);
    // The mark is still part of the open line, so its real values must be back before anything
    // else reads them.
    m.m_rect.y1 = y1;
    m.m_rect.y2 = y2;
    m.m_baseline = baseline;
    m.m_size = size;
    return joins;
}

bool LayoutBuilder::ContinuesParagraph(const Block& o, const Block& n) {
    if (!(m_flags & e_ignore_content_order) && !Block::AreConsecutive(o, n)) return false;
    if (std::fabs(m_average_size - n.m_size) > 0.6 * o.m_size) return false;

    const double dx = IntervalGap(o.m_rect.x1, o.m_rect.x2, n.m_rect.x1, n.m_rect.x2);
    if (dx >= 0.0 || 0.7 * BuilderWidth(n) > -dx) return false;

    const double d = o.m_rect.y1 - n.m_rect.y1;
    // Positive d means that n lies lower. At size 10 the step has to be between 5 and 40.
    if (std::fabs(d) > 4.0 * o.m_size || std::fabs(d) < 0.5 * o.m_size) return false;

    const double f = m_average_line_distance;
    if (f != 0.0) {
        // A paragraph keeps the direction of its first step; a run on the other side is refused.
        if ((d < 0.0 && f > 0.0) || (d > 0.0 && f < 0.0)) return false;
        if (std::fabs(d) < 0.7 * std::fabs(f)) {
            // Closer than the paragraph's spacing: the last line starts
            // the next paragraph with this one.
            m_split_last = true;
            return false;
        }
        // With an average of 12, a step below 8.4 splits off the last line above, and one over
        // 17.4 ends the paragraph without a split.
        if (std::fabs(d) > 1.45 * std::fabs(f)) return false;
    }

    const double k = static_cast<double>(m_open_blocks.size());
    if (m_average_size != n.m_size) m_average_size = (m_average_size * k + n.m_size) / (k + 1.0);
    m_average_line_distance = f != 0.0 ? (f * k + d) / (k + 1.0) : d;
    return true;
}

void LayoutBuilder::FlushOpenBlocks() {
    FlushParagraph();
    m_join_target = nullptr;
}

void LayoutBuilder::CloseOpenParagraph() {
    FlushOpenBlocks();
    m_open_blocks.clear();
    // The next run then takes the first-run branch of AddBlock and gets no link to an earlier
    // block.
    m_last_block = nullptr;
    m_front_block = nullptr;
}

void LayoutBuilder::FlushParagraph() {
    // The open lines leave (or may be freed); so do their indexes.
    m_line_index.clear();
    const std::size_t n = m_open_blocks.size();
    if (n == 0) return;
    BlockPtr placed;
    // Outside a cell a lone run or line is placed as it is; inside a cell even a single block is
    // wrapped in a paragraph.
    if (n > 1 || m_current_cell) {
        auto para = std::make_unique<TPara>();
        while (!m_open_blocks.empty()) {
            BlockPtr block = std::move(m_open_blocks.front());
            m_open_blocks.pop_front();
            std::unique_ptr<TLine, BlockDeleter> line;
            if (dynamic_cast<TRun*>(block.get())) {
                line.reset(new TLine());
                TLine::TakeRun(*line, block);
            } else if (dynamic_cast<TLine*>(block.get())) {
                line.reset(static_cast<TLine*>(block.release()));
            } else {
                continue;  // only runs and lines are ever open
            }
            para->TakeLine(line);
        }
        placed.reset(para.release());
    } else {
        placed = std::move(m_open_blocks.back());
        m_open_blocks.pop_back();
    }
    PlaceFlushed(std::move(placed));
    // The block it named has left the deque; a leftover pointer would make AddBlock extend a block
    // that is already placed.
    m_front_block = nullptr;
}

void LayoutBuilder::PlaceFlushed(BlockPtr block) {
    // The open blocks share this orientation, since AddBlock extends a paragraph only with runs of
    // the previous run's orientation.
    const Int8 code = m_previous_run_state.m_orientation;
    if (m_current_cell) {
        TextLayout* layout = m_current_cell->m_layouts.Find(code);
        if (!layout) {
            auto made = std::make_unique<TextLayout>(m_current_cell->m_flags, code, true);
            // The list receives the pointer while made still owns the layout, so a throw from
            // push_back frees it; release comes after that.
            m_current_cell->m_layouts.m_list.push_back(made.get());
            layout = made.release();
            m_current_cell->m_layouts.Insert(code, layout);
        }
        // The block is likewise released after push_back has succeeded, here and in the page
        // branch below.
        layout->m_blocks.push_back(block.get());
        (void)block.release();
    } else if (m_current_zone) {
        ZonedBlock::AddToLayout(*m_current_zone, block, code);
    } else {
        TextLayout& layout = PageLayout(code);
        layout.m_blocks.push_back(block.get());
        (void)block.release();
    }
}

}  // namespace kzr::PDF

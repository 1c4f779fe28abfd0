/*
 * Repairs upright text whose runs and lines overlap in a finished layout. RepairUprightOverlaps
 * first rules out layouts it must not touch, among them text drawn twice, then moves glyphs
 * between neighbouring runs of a line, and last puts stray runs into the gaps of lines they
 * overlap. The stages share one RepairBudget, so the total work is bounded and a stage that runs
 * out ends the repair. Runs deleted on the way are first taken out of the builder's previous-run
 * chain.
 */
#include "PDF/Text/OverlapRepair.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <unordered_map>

#include "Common/Exception.h"
#include "PDF/Text/FlowHelpers.h"
#include "PDF/Text/LayoutBuilder.h"
#include "PDF/Text/TextLimits.h"

namespace kzr::PDF {

namespace {

double RepairHeight(const Rect& r) noexcept { return r.y2 - r.y1; }

// Corners 0 and 3 are the left side, 1 and 2 the right; the y values stay as they are.
void SetQuadXs(Quad& quad, double x1, double x2) noexcept {
    quad[0].x = x1;
    quad[3].x = x1;
    quad[1].x = x2;
    quad[2].x = x2;
}

// The steps left; once out, every stage stops.
struct RepairBudget {
    UInt64 left;
    bool out = false;
    // Spending the last step does not set out; only asking for one more does. With left = 2, two
    // calls succeed and the third fails and sets out.
    bool Take() noexcept {
        if (left == 0) {
            out = true;
            return false;
        }
        --left;
        return true;
    }
};

// The previous-run chain from the builder's last block, walked once: which
// run has a given run as its previous one.
class PrevRunChain {
public:
    explicit PrevRunChain(LayoutBuilder& builder) : m_builder(builder) {}

    // Takes run out of the chain: whoever pointed at it points at its
    // previous run.
    void Unlink(TRun& run) {
        // The map is built at the first removal, so a layout that loses no run never pays for the
        // walk.
        if (!m_built) Build();
        Block* before = run.m_prev_run;
        if (m_builder.m_last_block == &run) m_builder.m_last_block = before;
        // With A before B before C, the map holds A to B and B to C. Unlinking B makes A the
        // previous run of C, sets A to C and drops B's entry.
        const auto found = m_next_of.find(&run);
        if (found != m_next_of.end()) {
            TRun* next = found->second;
            next->m_prev_run = before;
            if (before) m_next_of[before] = next;
            m_next_of.erase(found);
        } else if (before) {
            // No run follows this one, so only the entry that leads to it has to go; left in
            // place, a later Unlink of the run before would write to a deleted run. The comparison
            // protects an entry that leads to some other run.
            const auto link = m_next_of.find(before);
            if (link != m_next_of.end() && link->second == &run) m_next_of.erase(link);
        }
    }

private:
    void Build() {
        m_built = true;
        // Each run appears once in the chain; the walk stops after as many
        // steps as there are links, even if a link were to loop.
        auto* run = dynamic_cast<TRun*>(m_builder.m_last_block);
        while (run && run->m_prev_run && !m_next_of.count(run->m_prev_run)) {
            m_next_of[run->m_prev_run] = run;
            run = dynamic_cast<TRun*>(run->m_prev_run);
        }
    }

    LayoutBuilder& m_builder;
    bool m_built = false;
    std::unordered_map<const Block*, TRun*> m_next_of;
};

// Every run of the layout that is an entry or sits in a line entry.
template <class Visit>
bool AnyRepairRun(const TextLayout& layout, const Visit& visit) {
    // Stops at the first run for which visit returns true; entries that are neither lines nor runs
    // are passed over.
    for (const Block* block : layout.m_blocks) {
        if (const auto* line = dynamic_cast<const TLine*>(block)) {
            for (const TRun* run : line->m_runs) {
                if (run && visit(*run)) return true;
            }
        } else if (const auto* run = dynamic_cast<const TRun*>(block)) {
            if (visit(*run)) return true;
        }
    }
    return false;
}

bool BothTests(const Rect& a, const Rect& b) noexcept {
    return overlap_repair::VerticalOverlapMajor(a, b) && overlap_repair::HorizontalOverlapByHeight(a, b);
}

// Two overlapping runs sharing an overlapping glyph of the same value.
bool RunsRepeat(const TRun& a, const TRun& b, RepairBudget& budget) {
    for (const WordFrag& fa : a.m_frags) {
        for (const GlyphRecord& ga : fa.m_glyphs) {
            for (const WordFrag& fb : b.m_frags) {
                for (const GlyphRecord& gb : fb.m_glyphs) {
                    // Each glyph pair costs a step, since the four loops multiply. A false result
                    // can therefore also mean that the budget ran out, which the caller has to
                    // check.
                    if (!budget.Take()) return false;
                    if (ga.m_char == gb.m_char && BothTests(ga.m_rect, gb.m_rect)) return true;
                }
            }
        }
    }
    return false;
}

// Consecutive overlapping lines holding the same glyph at the same place.
bool DrawnTwice(const TextLayout& layout, RepairBudget& budget) {
    // Only direct neighbours in the block list are compared, so a copy separated from its original
    // by another entry is not noticed.
    for (auto it = layout.m_blocks.begin(); it != layout.m_blocks.end(); ++it) {
        const auto next = std::next(it);
        if (next == layout.m_blocks.end()) break;
        const auto* a = dynamic_cast<const TLine*>(*it);
        const auto* b = dynamic_cast<const TLine*>(*next);
        if (!a || !b || !BothTests(a->m_rect, b->m_rect)) continue;
        for (const TRun* ra : a->m_runs) {
            for (const TRun* rb : b->m_runs) {
                if (!budget.Take()) return false;
                if (BothTests(ra->m_rect, rb->m_rect) && RunsRepeat(*ra, *rb, budget)) return true;
                // Tells a RunsRepeat that ran out of steps from one that found no repeat.
                if (budget.out) return false;
            }
        }
    }
    return false;
}

// x1 and x2 of the fragment from its glyphs.
void FitFragToGlyphs(WordFrag& frag) noexcept {
    // The fragment must have at least one glyph; RepairJunctions checks this before the call.
    double x1 = frag.m_glyphs.front().m_rect.x1;
    double x2 = frag.m_glyphs.front().m_rect.x2;
    for (const GlyphRecord& g : frag.m_glyphs) {
        x1 = std::min(x1, g.m_rect.x1);
        x2 = std::max(x2, g.m_rect.x2);
    }
    frag.m_rect.x1 = x1;
    frag.m_rect.x2 = x2;
    SetQuadXs(frag.m_quad, x1, x2);
}

// Glyphs of each run's first fragment that belong between the glyphs of
// the run before it move there.
void RepairJunctions(TextLayout& layout, PrevRunChain& chain, RepairBudget& budget) {
    // Walks each line with j as the run before c. TransferJunctionGlyphs moves glyphs from c's
    // first fragment into j's last one and returns how many; the rest of the loop brings c's
    // counts, extents and links in line with what it has left.
    for (Block* block : layout.m_blocks) {
        auto* line = dynamic_cast<TLine*>(block);
        if (!line) continue;
        TRun* j = nullptr;
        for (auto it = line->m_runs.begin(); it != line->m_runs.end();) {
            // The budget is asked between two junctions, so running out never leaves a transfer
            // with its counts or extents half updated.
            if (!budget.Take()) return;
            TRun* c = *it;
            if (j && c && BothTests(j->m_rect, c->m_rect) && !j->m_frags.empty() && !c->m_frags.empty()) {
                WordFrag& first = c->m_frags.front();
                const std::size_t moved = TransferJunctionGlyphs(j->m_frags.back(), first);
                if (moved > 0) {
                    const auto n = static_cast<Int32>(moved);
                    // The sum of both counts stays the same: with 3 glyphs moved, counts of 10 and
                    // 5 become 13 and 2.
                    j->m_glyph_count += n;
                    c->m_glyph_count -= n;
                    if (!first.m_glyphs.empty()) {
                        FitFragToGlyphs(first);
                        double x1 = c->m_frags.front().m_rect.x1;
                        double x2 = c->m_frags.front().m_rect.x2;
                        // All fragments are measured, not just the changed one, because another
                        // may reach further to either side.
                        for (const WordFrag& f : c->m_frags) {
                            x1 = std::min(x1, f.m_rect.x1);
                            x2 = std::max(x2, f.m_rect.x2);
                        }
                        c->m_rect.x1 = x1;
                        c->m_rect.x2 = x2;
                        SetQuadXs(c->m_quad, x1, x2);
                    } else {
                        // After this the reference first is dangling, so the code below goes
                        // through c->m_frags again.
                        c->m_frags.pop_front();
                        if (c->m_frags.empty()) {
                            // Has to come before DeleteBlock: Unlink reads the run's previous link
                            // and redirects the pointers that still lead to it.
                            chain.Unlink(*c);
                            it = line->m_runs.erase(it);
                            DeleteBlock(c);
                            continue;  // J stays
                        }
                        // Only the left edge is fitted again when the whole first fragment is
                        // gone; x2 keeps its value.
                        double x1 = c->m_frags.front().m_rect.x1;
                        for (const WordFrag& f : c->m_frags) x1 = std::min(x1, f.m_rect.x1);
                        c->m_rect.x1 = x1;
                        c->m_quad[0].x = x1;
                        c->m_quad[3].x = x1;
                    }
                }
            }
            j = c;
            ++it;
        }
    }
}

// q's x extent from its runs.
void FitLineToRuns(TLine& line) noexcept {
    // The line must have at least one run; MergeIntoLines deletes an emptied line instead of
    // calling this.
    double x1 = line.m_runs.front()->m_rect.x1;
    double x2 = line.m_runs.front()->m_rect.x2;
    for (const TRun* run : line.m_runs) {
        x1 = std::min(x1, run->m_rect.x1);
        x2 = std::max(x2, run->m_rect.x2);
    }
    line.m_rect.x1 = x1;
    line.m_rect.x2 = x2;
    SetQuadXs(line.m_quad, x1, x2);
}

// Runs and lines that overlap a line go into it where they fit.
void MergeIntoLines(TextLayout& layout, RepairBudget& budget) {
    std::list<Block*>& entries = layout.m_blocks;
    // Compares each entry p with all entries q after it. A lone run goes into the line it
    // overlaps, whichever of the two comes first, and of two lines the earlier one takes the runs
    // that fit from the later one. Moving a run only changes which list holds it, so the
    // previous-run chain needs no update here.
    for (auto p = entries.begin(); p != entries.end();) {
        if (!overlap_repair::IsRunOrLine(*p)) {
            ++p;
            continue;
        }
        bool p_moved = false;
        for (auto q = std::next(p); q != entries.end();) {
            if (!budget.Take()) return;
            if (!overlap_repair::IsRunOrLine(*q) || !BothTests((*p)->m_rect, (*q)->m_rect)) {
                ++q;
                continue;
            }
            auto* p_line = dynamic_cast<TLine*>(*p);
            auto* q_line = dynamic_cast<TLine*>(*q);
            if (!p_line && q_line) {
                // The cast holds because IsRunOrLine accepted the entry and it is not a line.
                if (overlap_repair::InsertRunIntoLine(static_cast<TRun*>(*p), *q_line)) {
                    p_moved = true;
                    // The run now belongs to q's line, so p must not be compared further; its
                    // entry is erased after the inner loop, which also yields the next p.
                    break;
                }
                ++q;
            } else if (p_line && !q_line) {
                if (overlap_repair::InsertRunIntoLine(static_cast<TRun*>(*q), *p_line)) {
                    // Only the list entry goes; the run itself lives on in p's line and must not
                    // be deleted.
                    q = entries.erase(q);
                } else {
                    ++q;
                }
            } else if (p_line && q_line) {
                for (auto r = q_line->m_runs.begin(); r != q_line->m_runs.end();) {
                    if (!budget.Take()) return;
                    if (overlap_repair::InsertRunIntoLine(*r, *p_line)) {
                        r = q_line->m_runs.erase(r);  // p's line owns it now
                    } else {
                        ++r;
                    }
                }
                // Runs that found no gap in p's line stay in q's line, whose extent is then fitted
                // to them. An emptied line leaves the list before it is deleted, so no entry
                // points to a deleted block.
                if (q_line->m_runs.empty()) {
                    q = entries.erase(q);
                    DeleteBlock(q_line);
                } else {
                    FitLineToRuns(*q_line);
                    ++q;
                }
            } else {
                ++q;  // two runs: nothing to do
            }
        }
        p = p_moved ? entries.erase(p) : std::next(p);
    }
}

}  // namespace

namespace overlap_repair {

bool IsRunOrLine(const Block* entry) noexcept {
    return dynamic_cast<const TRun*>(entry) != nullptr || dynamic_cast<const TLine*>(entry) != nullptr;
}

// The shared height must exceed 70 percent of the smaller height. For heights 10 and 20 that is
// more than 7: y ranges 0 to 10 and 2 to 22 share 8 and pass, 0 to 10 and 4 to 24 share 6 and
// fail. A rectangle of height zero never passes.
bool VerticalOverlapMajor(const Rect& a, const Rect& b) noexcept {
    const double overlap = std::min(a.y2, b.y2) - std::max(a.y1, b.y1);
    return overlap > 0.7 * std::min(RepairHeight(a), RepairHeight(b));
}

// The shared width is measured against the larger height, not against the widths. For heights 10
// and 12 it must exceed 2.4, so a glyph 2 wide and 12 high fails even against its own copy.
bool HorizontalOverlapByHeight(const Rect& a, const Rect& b) noexcept {
    const double overlap = std::min(a.x2, b.x2) - std::max(a.x1, b.x1);
    return overlap > 0.2 * std::max(RepairHeight(a), RepairHeight(b));
}

// Looks for a gap between two neighbouring runs, so a run is never put before the first or after
// the last one, and a line with a single run takes none. On true the line holds the run and the
// caller must drop its own entry; on false nothing has changed.
bool InsertRunIntoLine(TRun* run, TLine& line) {
    if (!run || line.m_runs.empty()) return false;
    const Rect& r = run->m_rect;
    const double h = RepairHeight(r);
    const Rect* p = &line.m_runs.front()->m_rect;
    for (auto it = std::next(line.m_runs.begin()); it != line.m_runs.end(); ++it) {
        const Rect& c = (*it)->m_rect;
        // Both neighbours must share the run's height, and the run may reach into each by less
        // than a tenth of its height. With h = 10 and neighbours ending at 50 and starting at 80,
        // a run from 49.5 to 80.5 fits, one starting at 49 does not.
        if (VerticalOverlapMajor(*p, r) && VerticalOverlapMajor(c, r) && r.x1 > p->x2 - 0.1 * h &&
            c.x1 + 0.1 * h > r.x2) {
            line.m_runs.insert(it, run);
            return true;
        }
        p = &c;
    }
    return false;
}

}  // namespace overlap_repair

bool TRun::NeedsComplexScript(const TRun& run, UInt32 flags) {
    // The scripts and marks that need shaping are those of the complex test.
    return HasRightToLeftText(run, flags, true);
}

void RepairUprightOverlaps(LayoutBuilder& builder, UInt64 max_steps) {
    TextLayout* layout = builder.m_layout_by_orientation[0];
    // An overlap takes at least two entries, and only orientation 0 of an unrotated page is
    // handled.
    if (!layout || layout->m_blocks.size() < 2 || builder.m_page_rotation != 0) return;
    const UInt32 flags = builder.m_flags;
    // A single run that needs complex script leaves the whole layout unrepaired, not just that
    // run.
    if (AnyRepairRun(*layout, [flags](const TRun& run) { return TRun::NeedsComplexScript(run, flags); })) return;

    RepairBudget budget{max_steps};
    // DrawnTwice also returns false when it runs out of steps, hence the second test: an
    // unfinished check must not count as text drawn once.
    if (!DrawnTwice(*layout, budget) && !budget.out) {
        PrevRunChain chain(builder);
        RepairJunctions(*layout, chain, budget);
        if (!budget.out) MergeIntoLines(*layout, budget);
    }
    // Running out undoes nothing: moves already made stay, and the block count in the message is
    // the one after them.
    if (budget.out) {
        KZR_WARN("steps <= kMaxOverlapRepairSteps", "Overlap repair of %zu text blocks stopped after %llu steps",
                 layout->m_blocks.size(), static_cast<unsigned long long>(max_steps));
    }
}

void LayoutBuilder::RepairOverlaps() { RepairUprightOverlaps(*this, kMaxOverlapRepairSteps); }

}  // namespace kzr::PDF

// The regrouping of one layout: sort, drop text drawn twice, then let the
// blocks absorb each other into lines and the lines into paragraphs.
#include <iterator>
#include <list>
#include <set>

#include "Common/Exception.h"
#include "PDF/Text/Block.h"
#include "PDF/Text/DuplicateFinder.h"
#include "PDF/Text/ParaStack.h"
#include "PDF/Text/TextLimits.h"

namespace kzr::PDF {

namespace {

using RegroupEntry = std::list<Block*>::iterator;

// When to stop: the caller's cancel byte (set by another thread, only
// read here) or the step budget running out.
struct RegroupStop {
    const UInt8* cancel;
    UInt64 steps_left;
    bool out_of_steps = false;

    // Takes n steps; true when the work must stop.
    bool After(UInt64 n) noexcept {
        if (cancel && *static_cast<const volatile UInt8*>(cancel) != 0) return true;
        if (n > steps_left) {
            steps_left = 0;
            out_of_steps = true;
            return true;
        }
        steps_left -= n;
        return false;
    }
};

// Only runs (zoned blocks included) and lines ever take a block into their
// line; paragraphs, cells and tables answer null, so they need not wait in
// the active list of the line passes.
bool RegroupCanJoinLines(const Block* block) noexcept {
    return dynamic_cast<const TRun*>(block) || dynamic_cast<const TLine*>(block);
}

// Moves the runs of a line to the end of blocks, each as its own entry,
// except those in keep (left in the line, to go with it).
void RegroupDetachRuns(TLine& line, std::list<Block*>& blocks, const std::set<TRun*>* keep) {
    for (auto it = line.m_runs.begin(); it != line.m_runs.end();) {
        TRun* run = *it;
        if (keep && keep->count(run)) {
            ++it;
            continue;
        }
        blocks.push_back(run);
        it = line.m_runs.erase(it);
    }
}

// Breaks the block of entry up into its runs at the end of blocks and
// destroys what is left of it. With keep (the block that repeats), its
// runs in keep are destroyed with it, and a run on its own moves nothing.
void RegroupBreakUp(RegroupEntry entry, std::list<Block*>& blocks, const std::set<TRun*>* keep) {
    // Runs go to the end before the entry leaves, so a failed allocation
    // leaves every block listed once.
    Block* block = *entry;
    if (dynamic_cast<TRun*>(block)) {
        if (!keep) blocks.push_back(block);
        blocks.erase(entry);
        if (keep) DeleteBlock(block);
        return;
    }
    if (auto* line = dynamic_cast<TLine*>(block)) {
        RegroupDetachRuns(*line, blocks, keep);
    } else if (auto* para = dynamic_cast<TPara*>(block)) {
        for (TLine* para_line : para->m_lines) RegroupDetachRuns(*para_line, blocks, keep);
    }
    blocks.erase(entry);
    DeleteBlock(block);
}

// Passes until one finds nothing; false when cancelled. Each pass that
// changes something destroys at least one run, so the passes end.
bool RegroupRemoveDuplicates(std::list<Block*>& blocks, RegroupStop& stop) {
    DuplicateFinder finder;
    bool changed = true;
    while (changed) {
        changed = false;
        std::list<RegroupEntry> active;
        const std::size_t count = blocks.size();
        auto next = blocks.begin();
        for (std::size_t i = 0; i < count; ++i) {
            if (stop.After(1)) return false;
            const RegroupEntry current = next++;
            Block* r = *current;
            bool repeated = false;
            for (auto a = active.begin(); a != active.end();) {
                if (stop.After(1)) return false;
                Block* f = **a;
                if (f->m_rect.y1 > r->m_rect.y2) {
                    a = active.erase(a);
                    continue;
                }
                const bool repeats = finder.FindDuplicates(*f, *r);
                if (stop.After(finder.LastWork())) {
                    // Stopping here keeps both blocks whole; the offsets
                    // raised on f are those of its repeat.
                    return false;
                }
                if (repeats) {
                    const RegroupEntry f_entry = *a;
                    active.erase(a);
                    RegroupBreakUp(f_entry, blocks, nullptr);
                    RegroupBreakUp(current, blocks, &finder.Duplicates());
                    changed = true;
                    repeated = true;
                    break;
                }
                ++a;
            }
            if (!repeated) active.push_back(current);
        }
    }
    return true;
}

// Passes until the number of blocks stays the same; false when cancelled.
bool RegroupAbsorbLines(std::list<Block*>& blocks, UInt32 flags, RegroupStop& stop) {
    std::size_t count = blocks.size();
    for (;;) {
        std::list<RegroupEntry> active;
        for (auto it = blocks.begin(); it != blocks.end();) {
            if (stop.After(1)) return false;
            Block* e = *it;
            bool absorbed = false;
            for (auto a = active.begin(); a != active.end();) {
                Block* s = **a;
                // A line walks its runs for a run that falls within its
                // extent (to find the place between two of them).
                const auto* s_line = dynamic_cast<const TLine*>(s);
                const bool inside = s_line && dynamic_cast<const TRun*>(e) && e->m_rect.x1 >= s->m_rect.x1 &&
                                    e->m_rect.x2 <= s->m_rect.x2;
                if (stop.After(1 + (inside ? s_line->m_runs.size() : 0))) return false;
                if (e->m_rect.y2 < s->LineReach()) {
                    a = active.erase(a);
                    continue;
                }
                BlockPtr discard;
                Block* joined = s->JoinLine(e, discard, flags);
                discard.reset();
                if (joined) {
                    if (joined != s) **a = joined;
                    it = blocks.erase(it);
                    absorbed = true;
                    break;
                }
                ++a;
            }
            if (absorbed) continue;
            if (RegroupCanJoinLines(e)) active.push_back(it);
            ++it;
        }
        const std::size_t now = blocks.size();
        if (now == count) return true;
        count = now;
    }
}

// One pass; the active blocks are also the blocks that a new paragraph
// must not run into. False when stopped.
bool RegroupStackParagraphs(std::list<Block*>& blocks, UInt32 flags, RegroupStop& stop) {
    std::list<Block*> active;
    std::list<RegroupEntry> active_entries;  // beside active, one for one
    for (auto it = blocks.begin(); it != blocks.end();) {
        if (stop.After(1)) return false;
        Block* d = *it;
        const bool d_is_zone = dynamic_cast<ZonedBlock*>(d) != nullptr;
        bool absorbed = false;
        auto a = active.begin();
        auto ae = active_entries.begin();
        while (a != active.end()) {
            if (stop.After(1)) return false;
            Block* l = *a;
            double limit;
            if (dynamic_cast<ZonedBlock*>(l)) {
                if (d_is_zone) {
                    a = active.erase(a);
                    ae = active_entries.erase(ae);
                    continue;
                }
                limit = l->m_rect.y1 - 1.5 * d->m_size;
            } else {
                limit = l->ParaReach();
            }
            if (limit > d->m_rect.y2) {
                a = active.erase(a);
                ae = active_entries.erase(ae);
                continue;
            }
            // Blocks that pass the stacking test are checked against every
            // active block.
            if (CanStackBlocks(*l, *d, flags) && stop.After(active.size())) return false;
            Block* joined = l->JoinPara(d, active, flags);
            if (joined) {
                if (joined != l) {
                    *a = joined;
                    **ae = joined;
                }
                it = blocks.erase(it);
                absorbed = true;
                break;
            }
            ++a;
            ++ae;
        }
        if (absorbed) continue;
        active.push_back(d);
        active_entries.push_back(it);
        ++it;
    }
    return true;
}

}  // namespace

void TextLayout::SortByPosition(std::list<Block*>& blocks) {
    blocks.sort([](const Block* a, const Block* b) {
        if (a->m_rect.y2 != b->m_rect.y2) return a->m_rect.y2 > b->m_rect.y2;
        return a->m_rect.x1 < b->m_rect.x1;
    });
}

// Cost: the sort is n log n; each pass compares a block only with the
// active blocks that its position can still reach, so a pass is linear in
// the blocks times the blocks of one row band. A layout that piles its
// blocks into one band would make that quadratic: kMaxRegroupSteps ends
// the work there, as a cancel would.
bool RegroupLayout(TextLayout& layout, const UInt8* cancel, UInt64 max_steps) {
    if (layout.m_blocks.empty()) return true;
    TextLayout::SortByPosition(layout.m_blocks);
    RegroupStop stop{cancel, max_steps};
    const bool done = (!(layout.m_flags & 0x2) || RegroupRemoveDuplicates(layout.m_blocks, stop)) &&
                      RegroupAbsorbLines(layout.m_blocks, layout.m_flags, stop) &&
                      RegroupStackParagraphs(layout.m_blocks, layout.m_flags, stop);
    if (stop.out_of_steps) {
        KZR_WARN("steps <= kMaxRegroupSteps", "Text layout of %zu blocks left partly regrouped after %llu steps",
                 layout.m_blocks.size(), static_cast<unsigned long long>(max_steps));
    }
    return done;
}

void TextLayout::Regroup(const UInt8* cancel) { (void)RegroupLayout(*this, cancel, kMaxRegroupSteps); }

}  // namespace kzr::PDF

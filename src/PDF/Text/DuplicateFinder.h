#pragma once
// Text drawn twice at nearly the same place (a shadow, a fake bold, a layer
// repeated by the producer). The finder compares the runs of two blocks
// (a run, a line or a paragraph) that overlap and tells which runs of the
// second repeat a run of the first: same fragment count, same characters
// fragment by fragment, and a rectangle within a tenth of the first run's
// size horizontally and a fifth of it vertically.
//
// Nothing is owned: the blocks are borrowed for the call, and the set of
// duplicates names runs that still belong to the second block. The lists
// are reused from call to call and mean something only until the next one.
// Nothing throws except allocation failure.
#include <cstddef>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "PDF/Rect.h"
#include "PDF/Text/Block.h"

namespace kzr::PDF {

class DuplicateFinder {
public:
    DuplicateFinder() = default;
    DuplicateFinder(const DuplicateFinder&) = delete;
    DuplicateFinder& operator=(const DuplicateFinder&) = delete;

    // True when at least one run of second repeats a run of first; those
    // runs of second are then the duplicates. Each run of first that found
    // its repeat takes, glyph by glyph, the larger of the two content
    // offsets, so the kept copy points at the later drawing.
    bool FindDuplicates(Block& first, Block& second);

    // FindDuplicates(first, second) for a single run second, comparing it
    // only with candidates, which must hold every run of first that has the
    // text of second (RunRepeatIndex gives them).
    bool FindRunRepeats(Block& first, const std::vector<TRun*>& candidates, TRun& second);

    // Empties the lists, the search rectangle and the duplicates.
    void Reset() noexcept;

    // Runs and pairs walked by the last call, for callers that bound
    // their work.
    std::size_t LastWork() const noexcept { return m_work; }

    bool IsDuplicate(const TRun* run) const { return m_duplicates.count(const_cast<TRun*>(run)) != 0; }
    const std::set<TRun*>& Duplicates() const noexcept { return m_duplicates; }

private:
    // The search rectangle becomes the intersection of a and b, normalised,
    // and both lists are emptied; false, with nothing changed, when a and b
    // do not meet.
    bool SetSearchArea(const Rect& a, const Rect& b);
    // The matching of both lists, once they are collected.
    bool MatchLists();
    // The runs of block that touch the search rectangle (a run is taken
    // whole), lines in order.
    void CollectRuns(Block& block, std::vector<TRun*>& out) const;
    // The first run of the second list, in list order, that repeats t, or
    // null.
    TRun* FindRepeat(const TRun& t) const;

    std::vector<TRun*> m_first_runs;
    std::vector<TRun*> m_second_runs;
    Rect m_search;
    // The second list ordered by x1 (ties by list position), to look up
    // candidates of a long list without comparing every pair.
    std::vector<std::pair<double, std::size_t>> m_second_by_x;
    std::set<TRun*> m_duplicates;
    mutable std::size_t m_work = 0;
};

// The layout's regrouping (TextLayout::Regroup) stopping after max_steps
// steps as if cancelled; true when it ran to the end.
bool RegroupLayout(TextLayout& layout, const UInt8* cancel, UInt64 max_steps);

// The runs of one line filed by their text and left edge, so that the
// repeat of a new run is looked up rather than compared with every run of a
// long line (a pile of single glyphs drawn on one spot makes one line).
class RunRepeatIndex {
public:
    void Clear() noexcept;
    void Add(TRun* run);
    // The runs added so far.
    std::size_t Count() const noexcept { return m_count; }
    // Every added run that has the text of w and whose x1 could lie within
    // a tenth of its own size of w's (a superset of the repeats of w).
    void Candidates(const TRun& w, std::vector<TRun*>& out) const;

private:
    using Key = std::pair<UInt64, double>;  // text digest, x1
    std::multimap<Key, TRun*> m_runs;
    // Runs whose x1 or size is not finite: no ordering holds them.
    std::vector<TRun*> m_unordered;
    double m_max_size = 0.0;
    std::size_t m_count = 0;
};

}  // namespace kzr::PDF

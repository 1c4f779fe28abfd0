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
#include <set>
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

    // Empties the lists, the search rectangle and the duplicates.
    void Reset() noexcept;

    bool IsDuplicate(const TRun* run) const { return m_duplicates.count(const_cast<TRun*>(run)) != 0; }
    const std::set<TRun*>& Duplicates() const noexcept { return m_duplicates; }

private:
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
};

}  // namespace kzr::PDF

#pragma once
// kzr::Layout::PaginationState: the counters and lists every placement
// updates, snapshotted by placements that may be undone and cached per page.
// A snapshot is a value: it owns deep copies of its lists, so later
// placements cannot change it. kzr::Layout::SectionRestorePoint: three
// element chains of a section working copy and one such snapshot.
#include <vector>

#include "Common/Types.h"

namespace kzr::Layout {

class iConstElement;
class PaginationContextCore;

struct DirectionEntry {
    // Placement counter, then four working values.
    Int32 m_count = 0;
    Int32 m_values[4] = {0, 0, 0, 0};
    bool operator==(const DirectionEntry& o) const noexcept;
};

class PaginationState {
public:
    PaginationState();
    PaginationState(const PaginationState& other);
    PaginationState& operator=(const PaginationState& other) { return Assign(other); }
    // Counters, flags, skip target and values to zero; exactly four zero
    // direction entries. The integer lists are kept.
    void Init();
    PaginationState& Assign(const PaginationState& other);
    bool operator==(const PaginationState& o) const;

    // The counter of the upward entry.
    bool NothingPlacedYet() const { return m_directions.size() > eUpIndex && m_directions[eUpIndex].m_count == 0; }
    // An accepted body line counts in every entry's placement counter; the
    // upward entry's counts the lines of the current page and starts again
    // with each page.
    void CountPlacedLine();
    void StartPagePlacements();

    static constexpr size_t eUpIndex = 1;

    UInt32 m_counters[3] = {0, 0, 0};  // the third: widest line extent so far
    UInt8 m_skip_until_target = 0;
    UInt8 m_skip_all = 0;
    Int32 m_skip_target_position = 0;
    UInt64 m_skip_target = 0;
    std::vector<std::vector<Int32>> m_int_lists;
    Int32 m_value = 0;
    std::vector<DirectionEntry> m_directions;
    Int32 m_last_value = 0;
    // Written by the section start: the footnote counter, the current
    // section's index and the page value recorded for it.
    Int32 m_footnote_counter = 0;
    // Footnote references placed by the body being placed; kept here so that
    // a discarded line takes its references back.
    Int32 m_footnote_references = 0;
    Int32 m_section_index = 0;
    UInt32 m_section_page_value = 0;
    // Completed paragraphs by counting scope: document, page, section and
    // the page's body; the page scopes restart when m_paragraph_count_page
    // is not the page counter. Kept here so that whatever undoes a
    // placement (a retried page, a rebalanced section, a cached page taken
    // up again) undoes its counts too.
    UInt32 m_paragraph_counters[4] = {0, 0, 0, 0};
    UInt32 m_paragraph_count_page = 0;
    // Numbered lines by the same scopes; the page scopes start again when
    // m_line_number_page is not the page counter, the section scope when
    // m_line_number_section is not the section index.
    UInt32 m_line_number_counters[4] = {0, 0, 0, 0};
    UInt32 m_line_number_page = 0;
    Int32 m_line_number_section = 0;
};

class SectionRestorePoint {
public:
    SectionRestorePoint() = default;
    SectionRestorePoint(const SectionRestorePoint&) = delete;
    SectionRestorePoint& operator=(const SectionRestorePoint&) = delete;
    ~SectionRestorePoint();

    // Hands the chains to `chains` and the snapshot to the core; afterwards
    // this point holds no chains and an initialised snapshot.
    void Restore(iConstElement* chains[3], PaginationContextCore& core);

    iConstElement* m_chains[3] = {nullptr, nullptr, nullptr};
    PaginationState m_state;
};

}  // namespace kzr::Layout

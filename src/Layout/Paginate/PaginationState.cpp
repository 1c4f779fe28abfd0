/*
 * Copies, compares and resets the placement snapshot, counts placed lines in it, and hands a saved
 * section state back to the context. Assign and the equality operator list the fields by hand, so
 * a new field must be added to both, and to Init if it is to be reset. A line counts in every
 * direction entry, while a page start clears only the upward one.
 */
#include "Layout/Paginate/PaginationState.h"

#include <algorithm>
#include <limits>

#include "Layout/Model/MutableElement.h"
#include "Layout/Paginate/PaginationContext.h"

namespace kzr::Layout {

bool DirectionEntry::operator==(const DirectionEntry& o) const noexcept {
    return m_count == o.m_count && std::equal(m_values, m_values + 4, o.m_values);
}

// Reserves room but adds no entries, so NothingPlacedYet answers false until Init or
// CountPlacedLine has filled the list.
PaginationState::PaginationState() { m_directions.reserve(4); }

PaginationState::PaginationState(const PaginationState& other) { Assign(other); }

// Leaves the integer lists, the footnote counter, the section index and page value, and the
// paragraph counters as they were.
void PaginationState::Init() {
    std::fill(m_counters, m_counters + 3, 0u);
    m_skip_until_target = 0;
    m_skip_all = 0;
    m_skip_target_position = 0;
    m_skip_target = 0;
    m_value = 0;
    m_last_value = 0;
    m_footnote_references = 0;
    m_directions.assign(4, DirectionEntry{});
    std::fill(m_line_number_counters, m_line_number_counters + 4, 0u);
    m_line_number_page = 0;
    m_line_number_section = 0;
}

// Works before Init too, by growing the list to four entries. After three lines all entries hold
// 3; StartPagePlacements then zeroes index 1, and the next line gives 4, 1, 4, 4. A counter at the
// Int32 maximum stays there, since signed overflow is undefined.
void PaginationState::CountPlacedLine() {
    if (m_directions.size() < 4) m_directions.resize(4);
    for (DirectionEntry& entry : m_directions)
        if (entry.m_count < std::numeric_limits<Int32>::max()) ++entry.m_count;
}

void PaginationState::StartPagePlacements() {
    if (m_directions.size() > eUpIndex) m_directions[eUpIndex].m_count = 0;
}

PaginationState& PaginationState::Assign(const PaginationState& other) {
    // Without this test, self-assignment would empty the integer lists below before they could be
    // copied.
    if (this == &other) return *this;
    std::copy(other.m_counters, other.m_counters + 3, m_counters);
    m_skip_until_target = other.m_skip_until_target;
    m_skip_all = other.m_skip_all;
    m_skip_target_position = other.m_skip_target_position;
    m_skip_target = other.m_skip_target;
    while (!m_int_lists.empty()) m_int_lists.pop_back();
    m_int_lists.reserve(other.m_int_lists.size());
    for (const auto& list : other.m_int_lists) {
        std::vector<Int32> copy;
        // Each copy gets room for at least 32 values: a list of 5 reserves 32, a list of 40
        // reserves 40.
        copy.reserve(std::max<size_t>(32, list.size()));
        copy.assign(list.begin(), list.end());
        m_int_lists.push_back(std::move(copy));
    }
    m_value = other.m_value;
    m_directions = other.m_directions;
    m_last_value = other.m_last_value;
    m_footnote_counter = other.m_footnote_counter;
    m_footnote_references = other.m_footnote_references;
    m_section_index = other.m_section_index;
    m_section_page_value = other.m_section_page_value;
    std::copy(other.m_paragraph_counters, other.m_paragraph_counters + 4, m_paragraph_counters);
    m_paragraph_count_page = other.m_paragraph_count_page;
    std::copy(other.m_line_number_counters, other.m_line_number_counters + 4, m_line_number_counters);
    m_line_number_page = other.m_line_number_page;
    m_line_number_section = other.m_line_number_section;
    return *this;
}

// Lists compare by length and content, not by capacity, so a new state without direction entries
// differs from one that Init has filled.
bool PaginationState::operator==(const PaginationState& o) const {
    return std::equal(m_counters, m_counters + 3, o.m_counters) && m_skip_until_target == o.m_skip_until_target &&
           m_skip_all == o.m_skip_all && m_skip_target_position == o.m_skip_target_position &&
           m_skip_target == o.m_skip_target && m_int_lists == o.m_int_lists && m_value == o.m_value &&
           m_directions == o.m_directions && m_last_value == o.m_last_value &&
           m_footnote_counter == o.m_footnote_counter && m_footnote_references == o.m_footnote_references &&
           m_section_index == o.m_section_index &&
           m_section_page_value == o.m_section_page_value &&
           std::equal(m_paragraph_counters, m_paragraph_counters + 4, o.m_paragraph_counters) &&
           m_paragraph_count_page == o.m_paragraph_count_page &&
           std::equal(m_line_number_counters, m_line_number_counters + 4, o.m_line_number_counters) &&
           m_line_number_page == o.m_line_number_page && m_line_number_section == o.m_line_number_section;
}

SectionRestorePoint::~SectionRestorePoint() {
    for (iConstElement*& chain : m_chains) {
        DestroyChain(chain);
        chain = nullptr;
    }
}

// Ownership of the chains moves to the caller. Pointers already in `chains` are overwritten
// without being destroyed, so the caller must have dealt with them before.
void SectionRestorePoint::Restore(iConstElement* chains[3], PaginationContextCore& core) {
    for (int i = 0; i < 3; ++i) {
        chains[i] = m_chains[i];
        m_chains[i] = nullptr;
    }
    // The copy must come before Init, which zeroes much of what is being copied.
    core.m_pagination_state.Assign(m_state);
    m_state.Init();
}

}  // namespace kzr::Layout

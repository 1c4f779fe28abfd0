// The core's paragraph registries: headings, paragraph counters, reference
// page labels and the comments open in the text.
#include <algorithm>

#include "Layout/Paginate/PaginationContext.h"

namespace kzr::Layout {

void PaginationContextCore::CountParagraph() {
    PaginationState& state = m_pagination_state;
    if (state.m_paragraph_count_page != m_page_counter) {
        state.m_paragraph_count_page = m_page_counter;
        state.m_paragraph_counters[1] = 0;
        state.m_paragraph_counters[3] = 0;
    }
    for (UInt32& counter : state.m_paragraph_counters)
        if (counter != UINT32_MAX) ++counter;
}

PaginationContextCore::OpenCommentRecord* PaginationContextCore::FindOpenComment(Int32 id) {
    for (OpenCommentRecord& record : m_open_comments)
        if (record.m_id == id) return &record;
    return nullptr;
}

void PaginationContextCore::OpenComment(Int32 id, bool suppressed) {
    // A comment begun twice stays one record.
    if (FindOpenComment(id)) return;
    m_open_comments.push_back(OpenCommentRecord{id, false, suppressed});
}

void PaginationContextCore::CloseComment(Int32 id) {
    m_open_comments.erase(std::remove_if(m_open_comments.begin(), m_open_comments.end(),
                                         [id](const OpenCommentRecord& r) { return r.m_id == id; }),
                          m_open_comments.end());
}

void PaginationContextCore::ResetParagraphRegistries() {
    m_heading_slots.clear();
    m_current_heading_slot = nullptr;
    m_heading_level_slots.clear();
    m_heading_seen = false;
    std::fill(std::begin(m_pagination_state.m_paragraph_counters), std::end(m_pagination_state.m_paragraph_counters),
              0u);
    m_pagination_state.m_paragraph_count_page = 0;
    m_heading_pages.clear();
    m_reference_pages.clear();
    m_uses_chapter_numbers = false;
    m_open_comments.clear();
}

}  // namespace kzr::Layout

#include "Layout/Paginate/PaginationStateRecord.h"

#include "Common/Exception.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Paginate/PaginationContext.h"

namespace kzr::Layout {

namespace {
// Beyond this many pages the cache refuses to grow.
constexpr size_t kMaxCachedPages = 0x1FFFFE00u;
}  // namespace

size_t PageNumToCacheIndex(UInt32 page_num) {
    if (page_num == 0)
        Common::ReportText<Common::Exception>(KZR_SITE("page_num > 0", "PageNumToCacheIndex"),
                                              "Page numbers start from 1", 0);
    return size_t{page_num} - 1;
}

PaginationStateRecord::PaginationStateRecord(PaginationContext* context) : m_context(context) {}

PaginationStateRecord::~PaginationStateRecord() { Reset(); }

void PaginationStateRecord::Reset() {
    while (!m_records_per_page.empty()) m_records_per_page.pop_back();
    m_reached_end = false;
}

const PageStartState& PaginationStateRecord::Get(UInt32 page_num) const {
    size_t page_ndx = PageNumToCacheIndex(page_num);
    if (page_ndx >= m_records_per_page.size())
        Common::ReportText<Common::Exception>(KZR_SITE("page_ndx < m_records_per_page.size()", "Get"),
                                              "Requesting the page beyond cache limits", 0);
    if (!m_records_per_page[page_ndx])
        Common::ReportText<Common::Exception>(KZR_SITE("m_records_per_page[page_ndx]", "Get"),
                                              "Requesting empty page from cache", 0);
    return *m_records_per_page[page_ndx];
}

void PaginationStateRecord::StorePage(UInt32 page_num, iMutableElement* section, const PageFloatState* floats) {
    size_t index = PageNumToCacheIndex(page_num);
    if (section == nullptr) {
        while (m_records_per_page.size() > index) m_records_per_page.pop_back();
        m_reached_end = true;
        return;
    }
    if (index >= kMaxCachedPages)
        Common::ReportText<StorageCapacityException>(KZR_SITE("(size <= max_size)", "StorePage"),
                                                     "required buffer exceeds maximum size", 0);
    if (index >= m_records_per_page.size()) {
        m_records_per_page.resize(index + 1);
        m_reached_end = false;
    }
    auto record = std::make_unique<PageStartState>();
    if (m_context != nullptr) {
        record->m_section = CloneMutablePart(section, *m_context);
        record->m_pagination_state.Assign(m_context->Core().m_pagination_state);
        if (floats != nullptr && floats->m_pending != nullptr)
            record->m_float_element = CloneMutablePart(floats->m_pending, *m_context);
    }
    if (floats != nullptr) {
        record->m_float_first = floats->m_first;
        record->m_float_second = floats->m_second;
        record->m_float_items = floats->m_items;
    }
    m_records_per_page[index] = std::move(record);
}

void PaginationStateRecord::KeepRecordsAlive() {
    for (const auto& record : m_records_per_page) {
        if (!record) continue;
        MarkChainAlive(record->m_section);
        MarkChainAlive(record->m_float_element);
    }
}

void PaginationStateRecord::OnElementChanged(iConstElement*) {
    // Dropping and repairing records on content changes needs the source
    // links of the working section classes; until they exist a change
    // drops every record, which only costs a rewind its cached pages.
    for (auto& record : m_records_per_page) record.reset();
}

void PaginationStateRecord::NodeChanged(iContentNode*) { OnElementChanged(nullptr); }

}  // namespace kzr::Layout

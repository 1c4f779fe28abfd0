#pragma once
// kzr::Layout::PaginationStateRecord: the cache of the state at the start of
// each page seen (the section to go on with, the context's snapshot and the
// float state), kept valid as content nodes change, so that a rewind never
// continues from stale state. Page numbers are 1-based.
#include <memory>
#include <vector>

#include "Common/Types.h"
#include "Layout/Paginate/PaginationState.h"
#include "Layout/Paginate/iResourceProvider.h"

namespace kzr::Layout {

class iConstElement;
class iMutableElement;
class PaginationContext;

// The float manager's part of a page start, copied unchanged.
struct PageFloatState {
    UInt32 m_first = 0;
    UInt32 m_second = 0;
    std::vector<UInt64> m_items;
    iMutableElement* m_pending = nullptr;
};

struct PageStartState {
    // A clone of the working section, or none when the clone is not one.
    iMutableElement* m_section = nullptr;
    PaginationState m_pagination_state;
    UInt32 m_float_first = 0;
    UInt32 m_float_second = 0;
    std::vector<UInt64> m_float_items;
    iMutableElement* m_float_element = nullptr;
};

// Raises for page 0.
size_t PageNumToCacheIndex(UInt32 page_num);

class PaginationStateRecord : public iResourceChangeListener {
public:
    explicit PaginationStateRecord(PaginationContext* context);
    PaginationStateRecord(const PaginationStateRecord&) = delete;
    PaginationStateRecord& operator=(const PaginationStateRecord&) = delete;
    ~PaginationStateRecord() override;

    const PageStartState& Get(UInt32 page_num) const;
    // With a section: the record of the page starting now; without: the
    // pagination ended before this page. `floats` is the float manager's
    // state at the page start (none: zero).
    void StorePage(UInt32 page_num, iMutableElement* section, const PageFloatState* floats = nullptr);
    void KeepRecordsAlive();
    void OnElementChanged(iConstElement* element);
    // Drops every record, last first.
    void Reset();

    size_t PageCount() const noexcept { return m_records_per_page.size(); }
    bool HasPage(UInt32 page_num) const noexcept {
        return page_num > 0 && page_num <= m_records_per_page.size() && m_records_per_page[page_num - 1];
    }
    bool ReachedEnd() const noexcept { return m_reached_end; }

    void NodeDeleted(iContentNode*) override {}
    void PropertyChanged(iContentNode*, UInt32) override {}
    void NodeChanged(iContentNode* node) override;

private:
    std::vector<std::unique_ptr<PageStartState>> m_records_per_page;
    PaginationContext* m_context;
    bool m_reached_end = false;
};

}  // namespace kzr::Layout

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
    // A clone of the footnote content the page starts with (carried from
    // the page before), or none.
    iMutableElement* m_footnotes = nullptr;
};

// Raises for page 0.
size_t PageNumToCacheIndex(UInt32 page_num);

// The content node an element stands for: an immutable element itself, a
// working section or paragraph the node it was copied from, null for
// anything else.
const iConstElement* SourceNodeOf(const iConstElement* element);
// Walks the chain from `start`; at the first element whose next one is a
// copy of `changed`, links it to its own source's successor, so that the
// chain goes on with the current content. False when no copy was met.
bool UnlinkSourceFromChain(iMutableElement* start, const iConstElement* changed);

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
    // `footnotes`: the footnote content carried to that page, if any.
    void StorePage(UInt32 page_num, iMutableElement* section, const PageFloatState* floats = nullptr,
                   iMutableElement* footnotes = nullptr);
    void KeepRecordsAlive();
    // A changed paragraph or table drops the records whose section goes on
    // with it and unlinks its stale copies from the others; a changed
    // section does the same by section. Any other change drops every record
    // (a later Get of such a page raises "Requesting empty page from
    // cache").
    void OnElementChanged(iConstElement* element);
    // Drops every record, last first.
    void Reset();
    // Forgets the record of page `page_num` + 1; at or past the end only
    // the end mark is cleared. Page 0 raises.
    void DropPage(UInt32 page_num);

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

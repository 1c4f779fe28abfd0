#pragma once
// kzr::Layout::PageRecord: what a placement changes in a pagination context
// and its core, copied before the placement so that it can be placed again
// when the float layout asks for another attempt; RestorePageRecord writes
// it back. kzr::Layout::FloatRecordVector: the float records such a record
// carries.
#include <map>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Layout/Paginate/PaginationState.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/SectionDescription.h"

namespace kzr::Layout {

class iMutableElement;
class PaginationContext;
class PaginationContextCore;

struct FloatRecordEntry {
    const void* m_object = nullptr;
    Int32 m_box[4] = {0, 0, 0, 0};
    Int32 m_margins[4] = {0, 0, 0, 0};
    Int32 m_value = 0;
    UInt8 m_flag = 0;
    bool operator==(const FloatRecordEntry& o) const noexcept;
};

// Entries of one float record; at most kMaxEntries.
class FloatRecord {
public:
    static constexpr UInt64 kMaxEntries = 67108800;
    void Append(const FloatRecordEntry& entry);
    const std::vector<FloatRecordEntry>& Entries() const noexcept { return m_entries; }

private:
    std::vector<FloatRecordEntry> m_entries;
};

class FloatRecordVector {
public:
    // Destroys the records, last first.
    void Clear();
    // Emptied, then a copy of each record of `other` in order.
    void Assign(const FloatRecordVector& other);
    void Append(const FloatRecord& record) { m_records.push_back(record); }
    size_t Size() const noexcept { return m_records.size(); }
    const FloatRecord& At(size_t i) const { return m_records.at(i); }

private:
    std::vector<FloatRecord> m_records;
};

struct PageRecord {
    PageRecord() = default;
    PageRecord(const PageRecord&) = delete;
    PageRecord& operator=(const PageRecord&) = delete;
    ~PageRecord();

    // The context's placement values.
    BoxExtent m_available;
    Int32 m_x = 0;
    Int32 m_y = 0;
    // The core's column shortening and its two flags after the pagination
    // state.
    Int32 m_column_shortening = 0;
    bool m_state_flag = false;
    bool m_last_section = false;
    PaginationState m_state;
    // Copies of the core's pending working elements (its roots) as they were
    // taken, none for a root that was not a live working element. The
    // record keeps them through the core's collections and hands the core
    // fresh copies of them on each restore: a placement after the take may
    // destroy the core's roots, and the record can be restored again.
    std::vector<iMutableElement*> m_pending;
    FloatRecordVector m_floats;
    Int32 m_result_boxes = 0;
    // Resolved reference texts; exchanged with the core's on restore.
    std::map<Int32, std::string> m_texts;
    SimpleSectionDescription m_section_description;

    // Copies the values RestorePageRecord writes back.
    void Take(const PaginationContext& context);
    // Marks the copies (the core's collections call it).
    void KeepCopiesAlive() const;

private:
    friend void RestorePageRecord(PageRecord& record, PaginationContext& context);
    void Attach(PaginationContextCore& core);
    PaginationContextCore* m_core = nullptr;
};

// Writes the record back into the context and its core; the pagination
// state stays when the context is placing a header or footer. The core's
// pending elements are destroyed and replaced by copies of the record's.
void RestorePageRecord(PageRecord& record, PaginationContext& context);

}  // namespace kzr::Layout

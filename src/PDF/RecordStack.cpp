/*
 * Appends strings to a vector whose growth is decided here: when full, Push gets a size from
 * NextRecordCapacity and reserves it before adding the element.
 */
#include "PDF/RecordStack.h"

#include "Common/AlignedBufferStorage.h"
#include "Common/Exception.h"

namespace kzr::PDF {

UInt32 NextRecordCapacity(UInt32 capacity, UInt64 needed) {
    // Doubled in 64 bits, so it cannot overflow; growing from 0 gives 4, 8, 16.
    UInt64 next = UInt64{capacity} * 2;
    if (next < needed) next = needed;
    if (next < 4) next = 4;
    if (next > RecordStack::kMaxCapacity) {
        Common::ReportText<StorageCapacityException>(
            {"HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__, "PDF/RecordStack", "Push"},
            "required buffer exceeds maximum size");
    }
    return static_cast<UInt32>(next);
}

RecordStack::Record& RecordStack::Push(StringRef text) {
    const UInt64 needed = UInt64{GetCount()} + 1;
    if (needed > m_capacity) {
        const UInt32 next = NextRecordCapacity(m_capacity, needed);
        m_records.reserve(next);
        // Set after reserve, so a failed allocation leaves the old value.
        m_capacity = next;
    }
    Record record(text);
    m_records.push_back(std::move(record));
    // The reference is valid only until the array next grows.
    return m_records.back();
}

}  // namespace kzr::PDF

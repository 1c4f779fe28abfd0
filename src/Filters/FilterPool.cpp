/*
 * Lends out filters and takes them back for reuse. Register stores each filter in m_filters, where
 * its index never changes, and m_free lists the indices that Acquire may hand out again.
 */
#include "Filters/FilterPool.h"

#include "Common/Exception.h"

namespace kzr::Filters {

FilterPool::~FilterPool() {
    m_free.Clear();
    for (UInt32 i = m_filters.size(); i-- > 0;) {
        Filter* filter = m_filters[i];
        m_filters[i] = nullptr;
        delete filter;
    }
    m_filters.Clear();
}

const char* FilterPool::RefCountedClassName() const { return "FilterPool"; }

Filter* FilterPool::Register(FilterPtr filter) {
    KZR_VERIFY(filter != nullptr, "A null filter cannot be added to the pool");
    // Added in 64 bits so that a full 32-bit count cannot wrap to 0 and pass the check.
    const UInt64 count = UInt64{m_filters.size()} + 1;
    KZR_VERIFY(count <= 0xFFFFFFFFull, "The filter pool is full");
    // Every filter may be free at once; reserve now so Release cannot fail.
    m_free.Reserve(static_cast<UInt32>(count));
    // Stored before release(), so if PushBack throws, the FilterPtr still owns the filter and
    // destroys it.
    m_filters.PushBack(filter.get());
    return filter.release();
}

Filter* FilterPool::Acquire(Filter& prototype) {
    if (!m_free.empty()) {
        // A reused filter is not repositioned here and stands wherever its last user left it.
        const UInt32 index = m_free.back();
        m_free.PopBack();
        return m_filters[index];
    }
    return Register(prototype.CreateInputIterator());
}

void FilterPool::Release(Filter* filter) noexcept {
    if (!filter) return;
    UInt32 index = 0;
    const UInt32 count = m_filters.size();
    while (index < count && m_filters[index] != filter) ++index;
    if (index == count) return;
    for (UInt32 free_index : m_free) {
        if (free_index == index) return;
    }
    // Cannot grow: Register reserved a slot for every filter.
    m_free.PushBack(index);
}

}  // namespace kzr::Filters

#pragma once
// FilterPool: a counted store of filters over one source, shared by the
// thread-safe views of a document. The pool owns every filter put into it and
// destroys them, last first, when its last reference goes. A view takes a
// filter with Acquire, reads through it, and hands it back with Release; the
// filter then waits on the free list for the next view.
//
// No locking inside: the views serialise their calls with their own mutex.
// Release never allocates and never throws (it runs in destructors): room on
// the free list is reserved when a filter is added.
#include "Common/FlexVector.h"
#include "Common/RefCounted.h"
#include "Filters/Filter.h"

namespace kzr::Filters {

class FilterPool final : public RefCountedObject {
public:
    // The count starts at 0; the creator takes the first reference.
    FilterPool() = default;

    const char* RefCountedClassName() const override;

    // Release() without an argument drops a reference to the pool.
    using RefCountedObject::Release;

    // Adds the filter to the pool (which owns it from now on) and returns it.
    // The filter is in use, not free. Null is refused.
    Filter* Register(FilterPtr filter);

    // The filter freed last, or, when none is free, a new input iterator of
    // the prototype, added to the pool. The result is in use.
    Filter* Acquire(Filter& prototype);

    // Puts a filter of this pool on the free list. A filter that is not in the
    // pool, or already free, is left alone: handing one filter to two readers
    // would let them move each other's position.
    void Release(Filter* filter) noexcept;

    UInt32 GetFilterCount() const noexcept { return m_filters.size(); }
    UInt32 GetFreeCount() const noexcept { return m_free.size(); }

private:
    ~FilterPool() override;

    FlexVector<Filter*, 8> m_filters;  // owned
    FlexVector<UInt32, 8> m_free;      // indices into m_filters; last freed at the back
};

}  // namespace kzr::Filters

#pragma once
// Makes a working element in a slot of its type's pool: built unlinked, then
// given its next sibling and linked after its predecessor, so that a refused
// link gives the element back to its pool instead of leaving a slot half
// made. Null when the context has no pools (a measuring context).
#include <new>
#include <utility>

#include "Layout/Model/MutableElement.h"
#include "Layout/Paginate/ObjectPools.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PoolSet.h"

namespace kzr::Layout {

// T is constructed as T(pool, context, nullptr, args...); `fill` runs on it
// before the links are made.
template <class T, class Fill, class... Args>
T* MakeWorkingElement(PaginationContext& context, iMutableElement* prev, iConstElement* next, Fill&& fill,
                      Args&&... args) {
    PoolManagerSet* pools = context.Core().m_pools;
    if (!pools) return nullptr;
    MutableObjectPool& pool = pools->FindFreePool<T>();
    T* made = ::new (static_cast<void*>(pool.Allocate())) T(&pool, context, nullptr, std::forward<Args>(args)...);
    try {
        fill(*made);
        if (next) made->SetSibling(next);
        if (prev) prev->SetSibling(made);
    } catch (...) {
        made->DestroySelf();
        throw;
    }
    return made;
}

}  // namespace kzr::Layout

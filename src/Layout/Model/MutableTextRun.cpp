#include "Layout/Model/MutableTextRun.h"

#include <new>

#include "Common/Exception.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Paginate/ObjectPools.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PoolSet.h"

namespace kzr::Layout {

MutableTextRun::MutableTextRun(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                               SimpleTextRun* source)
    : COWElement<SimpleTextRun>(pool, context, prev, source), m_style(source ? source->GetTextStyle() : nullptr) {}

MutableTextRun* MutableTextRun::Make(PaginationContext& context, iMutableElement* prev, SimpleTextRun* source) {
    PoolManagerSet* pools = context.Core().m_pools;
    if (!pools) return nullptr;
    MutableObjectPool& pool = pools->FindFreePool<MutableTextRun>();
    // Built unlinked, then linked: a refused link gives the slot back.
    auto* made = ::new (static_cast<void*>(pool.Allocate())) MutableTextRun(&pool, context, nullptr, source);
    try {
        if (source) {
            if (iContentElement* next = source->Next()) made->SetSibling(next);
        }
        if (prev) prev->SetSibling(made);
    } catch (...) {
        made->DestroySelf();
        throw;
    }
    return made;
}

iMutableElement* MutableTextRun::Clone(PaginationContext& context, iMutableElement* prev) {
    MutableTextRun* copy = Make(context, prev, m_source);
    if (copy) copy->m_style = m_style;
    return copy;
}

ResultBox& MutableTextRun::PlaceContent(PaginationContext&, ResultBox&) {
    KZR_THROW(LayoutException, "line builder", "text is placed through its paragraph's line builder");
}

}  // namespace kzr::Layout

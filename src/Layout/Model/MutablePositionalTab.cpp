/*
 * Builds, copies and places a tab that carries a descriptor instead of text; placement only names
 * the tab as placed and hands control on to the element after it.
 */
#include "Layout/Model/MutablePositionalTab.h"

#include "Layout/Model/WorkingElementFactory.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/ResultBox.h"

namespace kzr::Layout {

MutablePositionalTab::MutablePositionalTab(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev)
    : iMutableElement(pool, context, prev) {}

MutablePositionalTab* MutablePositionalTab::Make(PaginationContext& context, iMutableElement* prev,
                                                 iConstElement* next, const PositionalTabDescriptor& descriptor) {
    return MakeWorkingElement<MutablePositionalTab>(context, prev, next,
                                                    [&](MutablePositionalTab& tab) { tab.m_descriptor = descriptor; });
}

iMutableElement* MutablePositionalTab::Clone(PaginationContext& context, iMutableElement* prev) {
    // Passes no follower, so the copy is linked behind prev alone; the descriptor is all it takes
    // over.
    return Make(context, prev, nullptr, m_descriptor);
}

ResultBox& MutablePositionalTab::PlaceContent(PaginationContext&, ResultBox& result) {
    // Leaves the result's content and extent as they came in.
    result.m_placed = this;
    result.m_next = NextElement();
    return result;
}

}  // namespace kzr::Layout

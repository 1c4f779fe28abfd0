#include "Layout/Model/MutableTextRun.h"

#include "Common/Exception.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/WorkingElementFactory.h"

namespace kzr::Layout {

MutableTextRun::MutableTextRun(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                               SimpleTextRun* source)
    : COWElement<SimpleTextRun>(pool, context, prev, source), m_style(source ? source->GetTextStyle() : nullptr) {}

MutableTextRun* MutableTextRun::Make(PaginationContext& context, iMutableElement* prev, SimpleTextRun* source) {
    return MakeWorkingElement<MutableTextRun>(context, prev, source ? source->Next() : nullptr,
                                              [](MutableTextRun&) {}, source);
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

/*
 * Supports working elements in three ways: a null element can take the place of a skipped one,
 * mutable wrappers write the properties of their source, and PlanFill works out how often an
 * advance fits into a length.
 */
#include "Layout/Model/WorkingElements.h"

#include "Layout/Model/IndirectContentStream.h"
#include "Layout/Model/Reference.h"
#include "Layout/Model/SimpleImage.h"
#include "Layout/Model/TreeSerializer.h"

namespace kzr::Layout {

iMutableElement* HiddenElementStandIn(const iContentElement& element, iMutableElement* previous,
                                      PaginationContext& context) {
    if (!element.IsSkipped(&context)) return nullptr;
    return NullElement::Make(context, previous, const_cast<iConstElement*>(element.Next()));
}

void NullElement::WriteDebugTree(iTreeSerializer& out) const {
    out.StartObject(StringRef());
    out.PutString("Type", "NullElement");
    out.EndObject();
}

// Without a source nothing is written; the caller's flags are ignored and the source always gets
// 0.
void MutableImage::WriteProperties(iTreeSerializer& out, UInt32) const {
    if (m_source) m_source->WriteProperties(out, 0);
}

void MutableReference::WriteProperties(iTreeSerializer& out, UInt32) const {
    if (m_source) m_source->WritePropertiesById(out, 0);
}

void MutableIndirectContentStream::WriteProperties(iTreeSerializer& out, UInt32) const {
    if (m_source) m_source->WritePropertiesById(out, 0);
}

FillPlan PlanFill(Int32 length, Int32 advance, Int32 minimum_count) {
    FillPlan plan;
    // Guards the division below; the plan keeps its default values.
    if (advance <= 0) return plan;
    const Int32 n = length / advance;
    plan.m_start_offset = length % advance;
    // Length 100 and advance 30 give n = 3 and offset 10. A minimum of 2 yields 3 copies, a
    // minimum of 3 yields 1.
    if (n > minimum_count)
        plan.m_copies = n;
    else
        plan.m_copies = minimum_count == 0 ? 0 : 1;
    return plan;
}

}  // namespace kzr::Layout

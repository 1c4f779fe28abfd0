/*
 * Carries a comment's start and end points from the stored content tree into pagination. The
 * stored marker reads and writes its comment id and end flag, and AsMutable turns it into a
 * working marker that holds the same two values and a pointer back to its source. When placed, the
 * working marker only flags its result as zero-sized and passes on to the next element.
 */
#include "Layout/Model/CommentMarker.h"

#include "Layout/Model/ContentNode.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Model/WorkingElementFactory.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"

namespace kzr::Layout {

// Any non-zero position makes an end marker. Other ids go to the base element, whose result tells
// the caller whether the property was known.
bool SimpleCommentMarker::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    switch (id) {
        case Prop::Comment: m_comment_id = value.AsInt32(); return true;
        case Prop::Position: m_end_marker = value.AsInt32() != 0; return true;
        default: return iContentElement::SetProperty(id, value, index);
    }
}

void SimpleCommentMarker::WriteProperties(iTreeSerializer& out, UInt32 flags) const {
    out.PutInt32AtIndex(Prop::Comment, m_comment_id);
    out.PutInt32AtIndex(Prop::Position, m_end_marker ? 1 : 0);
    WriteElementProperties(out, flags);
}

// The clone takes its id and end flag through the constructor; recorded changes and element flags
// have to be carried over separately. A refused position gives null.
iContentElement* SimpleCommentMarker::CloneInto(iContentNode& target, UInt32, const ChildPosition& at) {
    SimpleCommentMarker* clone = target.AddChild<SimpleCommentMarker>(at, m_comment_id, m_end_marker);
    CopyChangesToClone(*this, clone);
    if (clone) clone->m_flags = m_flags;
    return clone;
}

iMutableElement* SimpleCommentMarker::AsMutable(iMutableElement* previous, PaginationContext& context) {
    iConstElement* next = const_cast<iContentElement*>(NextElement());
    // A skipped marker still yields an element linked to both neighbours, so the working chain
    // does not break at it.
    if (IsSkipped(&context)) return NullElement::Make(context, previous, next);
    return MutableCommentMarker::Make(context, previous, next, this, m_comment_id, m_end_marker);
}

MutableCommentMarker::MutableCommentMarker(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                                           const SimpleCommentMarker* source, Int32 comment_id, bool end_marker)
    : iMutableElement(pool, context, prev), m_source(source), m_comment_id(comment_id), m_end_marker(end_marker) {}

MutableCommentMarker* MutableCommentMarker::Make(PaginationContext& context, iMutableElement* prev,
                                                 iConstElement* next, const SimpleCommentMarker* source,
                                                 Int32 comment_id, bool end_marker) {
    return MakeWorkingElement<MutableCommentMarker>(context, prev, next, [](MutableCommentMarker&) {}, source,
                                                    comment_id, end_marker);
}

// The copy starts without a following element, since the source's successor belongs to another
// chain.
iMutableElement* MutableCommentMarker::Clone(PaginationContext& context, iMutableElement* prev) {
    return MakeWorkingElement<MutableCommentMarker>(context, prev, nullptr, [](MutableCommentMarker&) {}, m_source,
                                                    m_comment_id, m_end_marker);
}

ResultBox& MutableCommentMarker::PlaceContent(PaginationContext&, ResultBox& result) {
    // Its paragraph's line builder opens and closes the comment: a trial
    // placement or a line's second, visual pass must not.
    result.m_flags |= ResultBox::ZeroSizeContent;
    // Recording this marker and its successor is what lets placement move on although nothing was
    // laid out.
    result.m_placed = this;
    result.m_next = NextElement();
    return result;
}

// The exact type id makes the static cast valid. A stored SimpleCommentMarker has a different id
// and gives null.
const MutableCommentMarker* AsCommentMarker(const iConstElement* element) noexcept {
    if (!element || element->GetTypeId() != MutableCommentMarker::kTypeId) return nullptr;
    return static_cast<const MutableCommentMarker*>(element);
}

SimpleCommentMarker* InsertCommentMarker(iContentNode& node, Int32 comment_id, bool end_marker,
                                         const ChildPosition& at) {
    return node.AddChild<SimpleCommentMarker>(at, comment_id, end_marker);
}

}  // namespace kzr::Layout

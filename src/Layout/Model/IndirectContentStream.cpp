/*
 * Links streams into a flat chain around one head, which hands out positions and lists its linked
 * streams. A linked stream shares the head's index, registers itself on construction and leaves
 * the list on destruction. InsertionTarget leads from a stream of the chain to the node that takes
 * new content.
 */
#include "Layout/Model/IndirectContentStream.h"

#include "Layout/Model/ContentNode.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Model/ElementIds.h"

namespace kzr::Layout {

IndirectContentStream::IndirectContentStream(iContentNodeBase& parent) : iContentNode(parent) {
    m_stream_index = NextElementId(parent);
}

IndirectContentStream::IndirectContentStream(iContentNodeBase& parent, IndirectContentStream& source)
    : iContentNode(parent) {
    // The source may itself be linked; going through its head keeps the links one level deep.
    IndirectContentStream* head = source.Head();
    m_head = head;
    m_stream_index = head->m_stream_index;
    // The first linked stream takes 1 and leaves the counter at 2.
    m_list_order = head->m_list_order++;
    head->m_linked.PushBack(this);
}

IndirectContentStream::~IndirectContentStream() {
    if (m_head) {
        FlexVector<IndirectContentStream*>& linked = m_head->m_linked;
        for (UInt32 i = 0; i < linked.size(); ++i) {
            if (linked[i] == this) {
                // The last entry fills the gap. The order of this list carries no meaning, since
                // positions are kept in m_list_order.
                linked[i] = linked.back();
                linked.PopBack();
                break;
            }
        }
        m_head = nullptr;
    }
    for (IndirectContentStream* stream : m_linked) {
        stream->m_head = nullptr;
        stream->m_orphaned = true;
        stream->m_orphan_list_size = m_list_order;
    }
    m_linked.Clear();
}

iContentNode* IndirectContentStream::InsertionTarget() {
    if (m_head) return m_head->InsertionTarget();
    iContentElement* first = FirstChild();
    if (first && first->IsKind(TypeId::kGroup)) return AsNode(first);
    return this;
}

void IndirectContentStream::WriteNodeProperties(iTreeSerializer& out, UInt32 flags) const {
    iContentNode::WriteNodeProperties(out, flags);
    out.PutUInt32("StreamIndex", m_stream_index);
    out.PutUInt32("ListOrder", GetListOrder());
    out.PutUInt32("ListSize", GetListSize());
    out.PutBool("HasHeadStream", HasHeadStream());
}

iContentNode* IndirectContentStream::CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) {
    IndirectContentStream* clone = target.AddChild<IndirectContentStream>(at, *Head());
    if (!clone) return nullptr;
    FinishClone(*clone, flags);
    return clone;
}

}  // namespace kzr::Layout

#include "Layout/Model/Reference.h"

#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Model/ElementIds.h"

namespace kzr::Layout {

SimpleReference::SimpleReference(iContentNodeBase& parent, Int32 form) : iReference(parent), m_form(form) {
    iResourceProvider& provider = *parent.GetResourceProvider();
    m_id = NextElementId(parent);
    // Outside the tree: the reference owns it.
    m_target = NewRootNode<SimpleGroup>(provider);
    m_target->SetVerticalPlacement(5);
}

SimpleReference::~SimpleReference() {
    SimpleGroup* target = m_target;
    m_target = nullptr;
    if (target) DestroyRootNode(target);
    // The children go with the node part, which destroys them without recursion.
    OnContentChanged();
}

void SimpleReference::WriteNodeProperties(iTreeSerializer& out, UInt32 flags) const {
    out.StartObject("Target");
    if (m_target) m_target->WriteProperties(out, 0);
    out.EndObject();
    iReference::WriteNodeProperties(out, flags);
}

bool SimpleReference::IsInline() const {
    const iContentElement* first = FirstChild();
    return first && first->IsInline();
}

iContentNode* SimpleReference::CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) {
    SimpleReference* clone = target.AddChild<SimpleReference>(at, m_form);
    if (!clone) return nullptr;
    FinishClone(*clone, flags);
    return clone;
}

}  // namespace kzr::Layout

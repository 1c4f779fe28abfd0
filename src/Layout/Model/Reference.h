#pragma once
// kzr::Layout::iReference / SimpleReference: content placed by reference.
// Form 1 shows the children of the reference's own target group (a group
// outside the tree, made with the reference); form 2 its own children.
#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/iContentNode.h"

namespace kzr::Layout {

class iMutableElement;
class PaginationContext;
class SimpleGroup;

class iReference : public iContentNode {
public:
    using iContentNode::iContentNode;
    virtual Int32 GetReferenceValue() const = 0;
    virtual SimpleGroup* GetTargetGroup() const = 0;
};

class SimpleReference : public iReference {
public:
    static constexpr ElementTypeId kTypeId = 0x2000000007;
    static constexpr Int32 kTargetContent = 1;
    static constexpr Int32 kOwnContent = 2;

    // Draws the id from the document and makes the target group.
    SimpleReference(iContentNodeBase& parent, Int32 form);
    SimpleReference(iContentNode* parent, Int32 form) : SimpleReference(static_cast<iContentNodeBase&>(*parent), form) {}
    ~SimpleReference() override;

    ElementTypeId GetNodeTypeId() const override { return kTypeId; }
    void WriteNodeProperties(iTreeSerializer& out, UInt32 flags) const override;
    iContentNode* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override;
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;
    // The first child's answer; false without children.
    bool IsInline() const override;
    bool IsTargetInline() const { return IsInline(); }

    Int32 GetReferenceValue() const override { return m_form; }
    SimpleGroup* GetTargetGroup() const override { return m_target; }
    UInt32 GetElementId() const noexcept { return m_id; }

private:
    Int32 m_form;
    UInt32 m_id = 0;
    SimpleGroup* m_target = nullptr;  // owned, from the document allocator
};

}  // namespace kzr::Layout

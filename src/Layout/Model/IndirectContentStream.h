#pragma once
// kzr::Layout::IndirectContentStream: a container whose content belongs to a
// chain of linked streams, so that one flow of content continues through
// several boxes. Every stream of a chain receives new content in its head.
#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/iContentNode.h"

namespace kzr::Layout {

class iMutableElement;
class PaginationContext;

class IndirectContentStream : public iContentNode {
public:
    static constexpr ElementTypeId kTypeId = 0x407;

    // A head: a new stream index from the document, positions from 1.
    explicit IndirectContentStream(iContentNodeBase& parent);
    explicit IndirectContentStream(iContentNode* parent) : IndirectContentStream(static_cast<iContentNodeBase&>(*parent)) {}
    // A linked stream of `source`'s chain, at the head's next position.
    IndirectContentStream(iContentNodeBase& parent, IndirectContentStream& source);
    IndirectContentStream(iContentNode* parent, IndirectContentStream& source)
        : IndirectContentStream(static_cast<iContentNodeBase&>(*parent), source) {}
    // A head that goes first leaves its linked streams standing on their own
    // (they keep their position and the chain's size), never pointing at it.
    ~IndirectContentStream() override;

    ElementTypeId GetNodeTypeId() const override { return kTypeId; }
    void WriteNodeProperties(iTreeSerializer& out, UInt32 flags) const override;
    iContentNode* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override;
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;
    // A linked stream answers its head's; a head its first child when that is
    // a SimpleGroup, else itself.
    iContentNode* InsertionTarget();
    iContentNode* ResolveContentNode() override { return InsertionTarget(); }

    bool IsHead() const noexcept { return m_head == nullptr; }
    IndirectContentStream* Head() noexcept { return m_head ? m_head : this; }
    UInt32 GetStreamIndex() const noexcept { return m_stream_index; }
    // Position in the chain (0 for the head).
    UInt32 GetListOrder() const noexcept { return m_head || m_orphaned ? m_list_order : 0; }
    // The head's next position to hand out.
    UInt32 GetListSize() const noexcept {
        return m_head ? m_head->m_list_order : m_orphaned ? m_orphan_list_size : m_list_order;
    }
    bool HasHeadStream() const noexcept { return m_head != nullptr || m_orphaned; }

private:
    IndirectContentStream* m_head = nullptr;
    UInt32 m_stream_index = 0;
    // The head's counter of positions, or a linked stream's position.
    UInt32 m_list_order = 1;
    // The head's linked streams, so that neither side outlives the other's link.
    FlexVector<IndirectContentStream*> m_linked;
    bool m_orphaned = false;
    UInt32 m_orphan_list_size = 0;
};

}  // namespace kzr::Layout

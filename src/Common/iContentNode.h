#pragma once
// The surface of the flow layout's content nodes that code below the layout
// reads: a node's kind bits, its text style's font size and its children.
// The flow document model implements these interfaces; annotations walk
// rich text through them without depending on the layout (which sits above
// them). Nodes and lists are borrowed: valid while their document lives.
#include "Common/Types.h"

namespace kzr::Layout {

// Kind bits of a text run: the base element kind 3 with the bit 0x40. Text
// runs carry 0x73, which includes them.
constexpr UInt32 kTextRunKindMask = 0x43;
constexpr UInt32 kTextRunKindBits = 0x73;

class iTextStyle {
public:
    virtual ~iTextStyle() = default;
    // The size as stored, in 1/40 point.
    virtual Int32 GetStoredFontSize() const noexcept = 0;
    double GetFontSizePoints() const noexcept { return GetStoredFontSize() * 0.025; }
};

class iContentNode;

// A node with its position among its siblings; empty when there is none.
class ContentNodeHandle {
public:
    ContentNodeHandle() noexcept = default;
    ContentNodeHandle(const iContentNode* node, UInt32 position) noexcept : mp_node(node), m_position(position) {}

    bool IsEmpty() const noexcept { return mp_node == nullptr; }
    const iContentNode* Get() const noexcept { return mp_node; }
    const iContentNode* operator->() const noexcept { return mp_node; }
    UInt32 GetPosition() const noexcept { return m_position; }

private:
    const iContentNode* mp_node = nullptr;
    UInt32 m_position = 0;
};

// The children of a node, walked Begin, then Next until AtEnd.
class iContentNodeList {
public:
    virtual ~iContentNodeList() = default;
    virtual bool HasContent() const noexcept = 0;
    virtual ContentNodeHandle Begin() const = 0;
    virtual bool AtEnd(const ContentNodeHandle& at) const = 0;
    virtual ContentNodeHandle Next(const ContentNodeHandle& at) const = 0;
};

class iContentNode {
public:
    virtual ~iContentNode() = default;
    virtual UInt32 GetKindBits() const noexcept = 0;
    // The node's text style; null for a node without one.
    virtual const iTextStyle* GetTextStyle() const = 0;
    // Null when the node has no children.
    virtual const iContentNodeList* GetChildren() const = 0;
};

}  // namespace kzr::Layout

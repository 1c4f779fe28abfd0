#pragma once
// What every working element with children shares when it places them: the
// result flags, the axis state bits of a pagination context, the per-node
// placement state and the generic steps (place one child, resize on an axis
// afterwards, position the children saved for later) that groups, boxes and
// table rows run over their own child lists.
//
// Nesting is bounded: a context deeper than Limits::kMaxNesting, or one
// marked aborted, makes a node report PaginationError without placing
// anything. The placement state lives on the heap, so each nesting level
// costs the stack only a few words.
#include <memory>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/Direction.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"

namespace kzr::Layout {

class ResultBox;
class PaginationContext;
class iConstElement;

// The flags a parent takes over from each placed child.
constexpr UInt32 kInheritedChildFlags =
    ResultBox::HasTrailingPageBreak | ResultBox::HasWrappedText | ResultBox::PlacedLine;

// Bits of a context's axis state words that the protocol reads or writes.
enum AxisStateBits : UInt32 {
    eForcePlacement = 0x1,      // placement is forced on this axis
    ePostPositioned = 0x10,     // the final position is decided afterwards
    eForceFirst = PaginationContext::eForceFirst,  // the first item goes in even if it does not fit
    eAxisStateCleared = 0x10000,  // cleared with ePostPositioned for a child context
    ePlacementAborted = 0x80000,  // horizontal word: stop placing
};

// AxisOf, Opposite and CollapsedMargin are the result boxes' (ResultBox.h).


// Whether children aligned this way may be moved on the axis once the size
// is known (every valid alignment but next-to); anything else is a broken
// invariant.
bool CanPostPositionAlignment(Int32 alignment);

// Mask test: all bits of `mask` are in the element's type id.
constexpr bool HasTypeBits(ElementTypeId element_mask, ElementTypeId mask) noexcept {
    return (element_mask & mask) == mask;
}

// Whether a node may place children in `context`: not when it is nested
// deeper than the limit or marked aborted (the node then reports exactly
// PaginationError).
bool NodeMayPlaceChildren(const PaginationContext& context) noexcept;

// Places `element` or, when the context skips it, reports it consumed with
// no size (flags exactly ZeroSizeContent, next = its Next()).
ResultBox& PlaceOrSkip(iMutableElement& element, PaginationContext& context, ResultBox& result);

struct NodePlacementState;

// What the generic steps need from the node that owns the children (groups,
// boxes, table rows).
class iPlacementNode {
public:
    virtual ~iPlacementNode() = default;

    virtual iMutableElement& NodeElement() = 0;
    // The alignment of children on an axis (a SeriesAlignment value).
    virtual Int32 NodeAlignment(UInt8 axis) const = 0;
    // Whether the node must force placement on an axis.
    virtual bool NodeForcesPlacement(UInt8 axis) const { return false; }
    // The directions along which columns and children follow each other.
    virtual UInt8 NodePrimaryDirection() const = 0;
    virtual UInt8 NodeSecondaryDirection() const = 0;

    // A child that did not fit: the child to go on with (null stops).
    virtual iConstElement* NodeHandleNonPlacement(NodePlacementState& state, ResultBox& child) = 0;
    // Moves the child on one axis inside the node (direction d, whose axis
    // was marked to be positioned at once or, afterwards, later).
    virtual void NodePositionChild(NodePlacementState& state, ResultBox& child, UInt8 direction) = 0;
    // Takes the child into the node's block extents.
    virtual void NodeMergeChildExtents(NodePlacementState& state, ResultBox& child) = 0;
    // Keeps the child box for the second pass under `index` (moves it).
    virtual void NodeSaveChildBox(ResultBox& child, UInt32 index) = 0;

    // Saved children for the second pass; null where an entry is empty.
    virtual UInt32 SavedChildCount() const = 0;
    virtual ResultBox* SavedChildBox(UInt32 index) = 0;
    // The extent accumulated on an axis, reset before a second pass.
    virtual void ResetAccumulatedExtent(UInt8 axis) = 0;
};

// Which axes (0 horizontal, 1 vertical) a node positions at once, later, or
// resizes later.
struct NodePlacementMarks {
    bool m_position_now[2] = {false, false};
    bool m_position_later[2] = {false, false};
    bool m_resize_later[2] = {false, false};
};

// The marks of a group: at once on a next-to axis, later on any other.
NodePlacementMarks GroupPlacementMarks(const iPlacementNode& node);

// One node's placement of its children, made by BeginNodePlacement and held
// on the heap, with the child context, so that a nesting level costs the
// stack only a few words.
struct NodePlacementState {
    iPlacementNode* m_node = nullptr;
    ResultBox* m_parent_box = nullptr;
    PaginationContext* m_parent_context = nullptr;
    // The context the children are placed in (depth + 1).
    std::unique_ptr<PaginationContext> m_child_context;
    iConstElement* m_next_child = nullptr;
    iMutableElement* m_last_placed = nullptr;
    // Children placed so far: the index of the next saved child.
    UInt32 m_child_index = 0;
    // Structure tag opened around each child; empty for none.
    std::string m_tag;
    NodePlacementMarks m_marks;
};

// The available size on each axis of `context` for a block with
// `block_margins`: both extents less, per side, the collapsed margin.
IntVec2 NodeAvailableSize(const PaginationContext& context, const Int32 block_margins[4]);

// Fills the state for placing `first_child` under `context` into `result`:
// the child context (depth + 1, the available size toward the node's two
// directions, no pending margins) and its axis words by the marks.
std::unique_ptr<NodePlacementState> BeginNodePlacement(iPlacementNode& node, PaginationContext& context,
                                                       ResultBox& result, iConstElement* first_child,
                                                       const NodePlacementMarks& marks, std::string tag = {});

// Places the next child; false when the node should stop.
bool PlaceContentForNodeChild(NodePlacementState& state);

// Runs PlaceContentForNodeChild until it stops or no child is left; returns
// the number of children placed.
// Whether the pagination was asked to stop: child loops place no further child.
bool PlacementCancelled(const PaginationContext& context);
UInt32 PlaceNodeChildren(NodePlacementState& state);

// The second pass on one axis (eDownDir or eRightDir) once the node's size
// there is known: the block's extent on that axis is cleared and the saved
// children are positioned inside the context's available size.
void PostResizeNodeChildren(iPlacementNode& node, UInt8 direction, PaginationContext& context, ResultBox& result);

// Positions the saved children on d's axis inside `inner_size` and hands
// each finished one to `result`.
void PostPositionSavedChildrenImpl(iPlacementNode& node, UInt8 direction, PaginationContext& context,
                                   ResultBox& result, IntVec2 inner_size);

}  // namespace kzr::Layout

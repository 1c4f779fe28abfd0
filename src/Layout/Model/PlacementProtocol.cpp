/*
 * Places a node's children in two stages and hands the finished boxes to the node's result box.
 * BeginNodePlacement builds a heap state with a derived child context. PlaceNodeChildren then
 * places one child after another through PlaceOrSkip, and the node's callbacks position, merge and
 * save them. Children whose final place depends on the node's size wait in the node's saved list
 * until PostResizeNodeChildren or PostPositionSavedChildrenImpl moves them. Errors travel upward
 * as result flags, while broken invariants go to the layout assertion. A per-thread count, shared
 * by nested placements, limits the work of one outermost attempt.
 */
#include "Layout/Model/PlacementProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <climits>

#include "Layout/LayoutLimits.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Paginate/PaginationMonitor.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Stream/ContentBlock.h"

namespace kzr::Layout {


// An unknown value ends in the assertion instead of counting as "later", so a new alignment has to
// be added to this switch before GroupPlacementMarks can handle it.
bool CanPostPositionAlignment(Int32 alignment) {
    switch (alignment) {
    case eSeriesPlacementStart:
    case eSeriesPlacementCentered:
    case eSeriesPlacementBaseline:
    case eSeriesPlacementEnd:
    case eSeriesPlacementNone: return true;
    case eSeriesPlacementNextTo: return false;
    default: KZR_LAYOUT_ASSERT_FAIL("m_align[d] == eSeriesPlacementNextTo");
    }
}

// A depth equal to kMaxNesting still passes; only the next level is refused. The abort bit is read
// from the horizontal word alone, and BeginNodePlacement leaves that bit in the context it copies,
// so an abort already marked there also reaches deeper nodes.
bool NodeMayPlaceChildren(const PaginationContext& context) noexcept {
    if (context.m_depth < 0 || UInt32(context.m_depth) > Limits::kMaxNesting) return false;
    return (context.m_flags[0] & ePlacementAborted) == 0;
}

namespace {

// Placements of the outermost one in progress on this thread (pagination
// runs on one thread): nested columns and retries that make no progress
// multiply each other, so one attempt gets a bounded number of them.
thread_local int t_placement_nesting = 0;
thread_local UInt64 t_placement_count = 0;

// Counts one placement for as long as it runs. The destructor lowers the nesting on an exception
// too, so the next outermost placement finds nesting 0 and starts a fresh count.
class PlacementAttemptScope {
public:
    PlacementAttemptScope() {
        // Only the outermost scope resets the count. With one element holding two children, the
        // scopes bring it to 1, 2 and 3, although the nesting is back at 1 between the two
        // children.
        if (t_placement_nesting++ == 0) t_placement_count = 0;
        ++t_placement_count;
    }
    ~PlacementAttemptScope() { --t_placement_nesting; }
    PlacementAttemptScope(const PlacementAttemptScope&) = delete;
    PlacementAttemptScope& operator=(const PlacementAttemptScope&) = delete;
    // The count already includes the current placement, so exactly kMaxPlacementsPerAttempt
    // placements run and the one after them gets the error.
    bool OverBudget() const noexcept { return t_placement_count > Limits::kMaxPlacementsPerAttempt; }
};

}  // namespace

// Skipped elements use up none of the budget, because the scope is opened only after the skip
// test. An element over the budget is not asked to place itself; its PaginationError makes
// PlaceContentForNodeChild stop and pass the error on to the parent box.
ResultBox& PlaceOrSkip(iMutableElement& element, PaginationContext& context, ResultBox& result) {
    if (!CanSkipInContext(element, context)) {
        const PlacementAttemptScope attempt;
        if (attempt.OverBudget()) {
            result.m_flags = ResultBox::PaginationError;
            return result;
        }
        return element.PlaceContent(context, result);
    }
    // A skipped element is reported as placed, so the caller records it as the last placed child
    // and goes on with its successor.
    result.m_placed = &element;
    result.m_next = element.NextElement();
    result.m_flags = ResultBox::ZeroSizeContent;
    return result;
}

NodePlacementMarks GroupPlacementMarks(const iPlacementNode& node) {
    NodePlacementMarks marks;
    for (UInt8 axis = 0; axis < 2; ++axis) {
        const Int32 align = node.NodeAlignment(axis);
        marks.m_position_now[axis] = align == eSeriesPlacementNextTo;
        marks.m_position_later[axis] = CanPostPositionAlignment(align);
    }
    return marks;
}

// Sides lo and hi = axis + 2 are the two ends of one axis. Extents of 100 and 400 with collapsed
// margins of 10 and 20 give 470. The sum is made in 64 bits and saturated at the end, since two
// large 32-bit extents could overflow on the way.
IntVec2 NodeAvailableSize(const PaginationContext& context, const Int32 block_margins[4]) {
    const BoxExtent& a = context.m_available;
    Int64 size[2];
    for (UInt8 axis = 0; axis < 2; ++axis) {
        const UInt8 lo = axis;
        const UInt8 hi = axis + 2;
        size[axis] = Int64{a.m_extent[lo]} + a.m_extent[hi] - CollapsedMargin(a.m_margin[lo], block_margins[lo]) -
                     CollapsedMargin(a.m_margin[hi], block_margins[hi]);
    }
    return IntVec2{SaturateToInt32(size[0]), SaturateToInt32(size[1])};
}

std::unique_ptr<NodePlacementState> BeginNodePlacement(iPlacementNode& node, PaginationContext& context,
                                                       ResultBox& result, iConstElement* first_child,
                                                       const NodePlacementMarks& marks, std::string tag) {
    auto state = std::make_unique<NodePlacementState>();
    state->m_node = &node;
    state->m_parent_box = &result;
    state->m_parent_context = &context;
    state->m_next_child = first_child;
    state->m_tag = std::move(tag);
    state->m_marks = marks;

    // The child context starts as a copy, so whatever is not overwritten below is inherited from
    // the parent's context.
    state->m_child_context = std::make_unique<PaginationContext>(context);
    PaginationContext& child = *state->m_child_context;
    // The depth stops at INT32_MAX because signed overflow is undefined; NodeMayPlaceChildren
    // compares this value with the nesting limit.
    child.m_depth = context.m_depth < INT32_MAX ? context.m_depth + 1 : INT32_MAX;
    // A result box without content has no block to ask for margins, so zero margins are used.
    const BoxExtent block = result.m_content.IsValid() ? result.BlockExtent() : BoxExtent{};
    const IntVec2 size = NodeAvailableSize(context, block.m_margin);
    // The whole size goes to the side the node's direction points to and the opposite side stays
    // 0. A nested NodeAvailableSize adds both sides, so it gets the same total back and does not
    // count space twice.
    child.m_available = BoxExtent{};
    for (UInt8 d : {node.NodePrimaryDirection(), node.NodeSecondaryDirection()})
        child.m_available.m_extent[d & 3] = size[AxisOf(d)];

    const UInt8 first_axis = AxisOf(context.m_flow_side);
    const UInt8 second_axis = AxisOf(context.m_cross_side);
    // Forced placement is not inherited as it stands: it is cleared on both axes, then taken over
    // from the parent on the cross axis only, while on the flow axis the node itself decides.
    for (UInt8 axis = 0; axis < 2; ++axis) child.m_flags[axis] &= ~UInt32(eForcePlacement | ePostPositioned | eAxisStateCleared);
    if ((context.m_flags[second_axis] & eForcePlacement) != 0) child.m_flags[second_axis] |= eForcePlacement;
    if (node.NodeForcesPlacement(first_axis)) child.m_flags[first_axis] |= eForcePlacement;
    for (UInt8 axis = 0; axis < 2; ++axis)
        if (marks.m_position_later[axis]) child.m_flags[axis] |= ePostPositioned;
    return state;
}

namespace {

// The node's direction that lies on `axis` (its primary one first).
UInt8 NodeDirectionOnAxis(const iPlacementNode& node, UInt8 axis) {
    const UInt8 primary = node.NodePrimaryDirection() & 3;
    return AxisOf(primary) == axis ? primary : (node.NodeSecondaryDirection() & 3);
}

}  // namespace

// Places the child at m_next_child and moves the state on to its successor. False means that the
// loop must end: no child was left, the child reported an error, or it did not fit. Only a child
// that was really taken in raises m_child_index.
bool PlaceContentForNodeChild(NodePlacementState& state) {
    iPlacementNode& node = *state.m_node;
    ResultBox& parent = *state.m_parent_box;
    PaginationContext& child_context = *state.m_child_context;
    if (state.m_next_child == nullptr) return false;

    // The child box lives on the heap, so that deep nesting costs the stack
    // only this frame's few words.
    auto child_box = std::make_unique<ResultBox>(parent);
    ResultBox& child = *child_box;
    iMutableElement* element = state.m_next_child->AsMutable(state.m_last_placed, child_context);
    if (element == nullptr) KZR_LAYOUT_ASSERT_FAIL("child != nullptr");

    // The tag is opened in the child's own block before placement, so that it encloses what the
    // child writes, and is closed only if that block still exists afterwards.
    if (!state.m_tag.empty()) child.Block().BeginTag(StringRef(state.m_tag));
    PlaceOrSkip(*element, child_context, child);
    if (!state.m_tag.empty() && child.m_content.IsValid()) child.Block().EndTag(StringRef(state.m_tag));

    // These maxima are taken before the failure tests, so a child that did not fit still
    // contributes to them.
    parent.m_aux_value = std::max(parent.m_aux_value, child.m_aux_value);
    parent.m_aux[eDownDir] = std::max(parent.m_aux[eDownDir], child.m_aux[eDownDir]);
    state.m_last_placed = child.m_placed != nullptr ? child.m_placed : element;

    if (child.Has(ResultBox::PaginationError)) {
        state.m_next_child = nullptr;
        // Assignment, not |=: the parent reports exactly PaginationError and drops flags gathered
        // from earlier children.
        parent.m_flags = ResultBox::PaginationError;
        return false;
    }
    if (child.Has(ResultBox::CouldNotPlace)) {
        // While first-item forcing is still set on both axes, a child has to go in even if it does
        // not fit, so a refusal here is a broken invariant.
        if ((child_context.m_flags[1] & eForceFirst) != 0 && (child_context.m_flags[0] & eForceFirst) != 0)
            KZR_LAYOUT_ASSERT_FAIL(
                "!pctx.m_child_ctx.CheckState(eDownDir, eForceFirst) || !pctx.m_child_ctx.CheckState(eRightDir, eForceFirst)");
        // The handler sees the child box before its content is discarded. Its choice stays in
        // m_next_child, although the false returned here ends the loop in PlaceNodeChildren.
        state.m_next_child = node.NodeHandleNonPlacement(state, child);
        child.DiscardContentBlock();
        return false;
    }

    if (child.HasOverstackNext())
        state.m_next_child = node.NodeElement().HandleOOBContent(*state.m_parent_context, parent, child, state.m_child_index);
    else
        state.m_next_child = child.m_next;

    // Once a child with some size stands on a next-to flow axis, later children are no longer
    // first and may be refused. A zero-size child leaves the bit set, so the next one still counts
    // as first.
    const UInt8 first_axis = AxisOf(state.m_parent_context->m_flow_side);
    if (!child.Has(ResultBox::ZeroSizeContent) && node.NodeAlignment(first_axis) == eSeriesPlacementNextTo)
        child_context.m_flags[first_axis] &= ~UInt32(eForceFirst);

    for (UInt8 axis = 0; axis < 2; ++axis)
        if (state.m_marks.m_position_now[axis]) node.NodePositionChild(state, child, NodeDirectionOnAxis(node, axis));

    parent.m_flags |= child.m_flags & ResultBox::HasWrappedText;
    node.NodeMergeChildExtents(state, child);

    // One axis marked for later is enough to hold back the whole box, even if its other axis was
    // positioned just above.
    const NodePlacementMarks& m = state.m_marks;
    if (m.m_position_later[0] || m.m_position_later[1] || m.m_resize_later[0] || m.m_resize_later[1]) {
        node.NodeSaveChildBox(child, state.m_child_index);
    } else {
        // Without a later pass nothing would carry out a pending resize, so such a child must not
        // reach the parent directly.
        if (child.NeedsPostResize(eRightDir) || child.NeedsPostResize(eDownDir))
            KZR_LAYOUT_ASSERT_FAIL("!child_box.NeedsPostResize(eRightDir) && !child_box.NeedsPostResize(eDownDir)");
        parent.AcceptChild(child);
    }
    parent.m_flags |= child.m_flags & (ResultBox::HasTrailingPageBreak | ResultBox::PlacedLine);
    ++state.m_child_index;
    return true;
}

bool PlacementCancelled(const PaginationContext& context) {
    const PaginationMonitor* monitor = context.Core().m_monitor;
    return monitor != nullptr && monitor->m_stop != 0;
}

// The stop request is tested before each child, so children already placed are kept and counted
// when pagination is cancelled.
UInt32 PlaceNodeChildren(NodePlacementState& state) {
    while (state.m_next_child != nullptr && !(state.m_parent_context && PlacementCancelled(*state.m_parent_context)) &&
           PlaceContentForNodeChild(state)) {
    }
    return state.m_child_index;
}

void PostResizeNodeChildren(iPlacementNode& node, UInt8 d, PaginationContext& context, ResultBox& result) {
    if (!(d == eDownDir || d == eRightDir)) KZR_LAYOUT_ASSERT_FAIL("d == eDownDir || d == eRightDir");
    ContentBlock& block = result.Block();
    // Padding on both sides of the axis is cleared even when no children were saved; the early
    // return comes only after this.
    block.m_padding[d] = block.m_padding[Opposite(d)] = 0;
    block.m_extra_padding[d] = block.m_extra_padding[Opposite(d)] = 0;
    if (node.SavedChildCount() == 0) return;
    // The first pass already added to this extent, so it is reset before the children are
    // positioned again.
    node.ResetAccumulatedExtent(AxisOf(d));
    const BoxExtent& a = context.m_available;
    const IntVec2 size{SaturateToInt32(Int64{a.m_extent[eLeftDir]} + a.m_extent[eRightDir]),
                       SaturateToInt32(Int64{a.m_extent[eUpDir]} + a.m_extent[eDownDir])};
    PostPositionSavedChildrenImpl(node, d, context, result, size);
}

void PostPositionSavedChildrenImpl(iPlacementNode& node, UInt8 d, PaginationContext& context, ResultBox& result,
                                   IntVec2 inner_size) {
    auto child_context = std::make_unique<PaginationContext>(context);
    child_context->m_depth = context.m_depth < INT32_MAX ? context.m_depth + 1 : INT32_MAX;
    child_context->m_available = BoxExtent{};
    for (UInt8 dir : {node.NodePrimaryDirection(), node.NodeSecondaryDirection()})
        child_context->m_available.m_extent[dir & 3] = inner_size[AxisOf(dir)];
    const UInt8 axis = AxisOf(d);
    // The node's own direction is used instead of d: for d = eRightDir and a node that runs to the
    // left, children are positioned toward eLeftDir.
    const UInt8 direction = NodeDirectionOnAxis(node, axis);
    auto state = std::make_unique<NodePlacementState>();
    state->m_node = &node;
    state->m_parent_box = &result;
    state->m_parent_context = &context;
    state->m_child_context = std::move(child_context);
    const UInt32 count = node.SavedChildCount();
    for (UInt32 i = 0; i < count; ++i) {
        ResultBox* saved = node.SavedChildBox(i);
        if (saved == nullptr || !saved->IsValid()) KZR_LAYOUT_ASSERT_FAIL("child_box.IsValid()");
        // Resizing comes before positioning, because an alignment such as centred or end depends
        // on the child's final size.
        if (saved->NeedsPostResize(d)) saved->DoPostResize(d, *state->m_child_context);
        const bool empty = saved->Has(ResultBox::CouldNotPlace | ResultBox::NoContent) && saved->m_drawable == nullptr;
        if (empty && saved->Block().m_parent.IsValid()) {
            // A child that is discarded below must not hand its offset to
            // the parent's stream when it learns it: the move would stay
            // there without the move back.
            ContentBlock& block = saved->Block();
            block.SetMaxTarget(ContentBlock::ePreBuffer);
            block.DetachFromParent();
            block.m_parent = ContentHandle();
        }
        node.NodePositionChild(*state, *saved, direction);
        // A box whose offset is still unknown stays in the node's list and is neither finalized
        // nor handed to the result in this pass.
        if (saved->PreMoveKnown()) {
            if (saved->Has(ResultBox::CouldNotPlace | ResultBox::NoContent) && saved->m_drawable == nullptr) {
                saved->DiscardContentBlock();
            } else {
                saved->FinalizeContent();
                result.AddChildContent(*saved);
                saved->ReleaseContent();
            }
        }
        result.m_aux_value = 0;
    }
}

}  // namespace kzr::Layout

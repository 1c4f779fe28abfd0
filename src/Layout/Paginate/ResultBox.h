#pragma once
// kzr::Layout::ResultBox: what one placement of a working element reports:
// the content block holding what it drew, the element to continue with, the
// shortfall when it did not fit, the result flags and the acceptors of the
// final size. kzr::Layout::BoxExtent: the extent of a box in four directions
// (left, up, right, down; y grows downward) with a margin per direction, and
// the arithmetic that merges, stacks and aligns such extents.
//
// A content block keeps its extent in m_padding and its margins in
// m_extra_padding.
#include "Common/Types.h"
#include "Layout/Model/Direction.h"
#include "Layout/Stream/ContentBufferSink.h"

namespace kzr::Layout {

class ContentBlock;
class PromiseStream;
class PaginationContext;
class iPostSizer;
class iMutableElement;
class iConstElement;
class iDrawableBox;
class iContentHandler;

constexpr UInt8 AxisOf(UInt8 direction) noexcept { return direction & 1; }
constexpr UInt8 Opposite(UInt8 direction) noexcept { return (direction + 2) & 3; }

struct IntVec2 {
    Int32 x = 0;
    Int32 y = 0;
    Int32& operator[](UInt8 axis) noexcept { return axis == 0 ? x : y; }
    Int32 operator[](UInt8 axis) const noexcept { return axis == 0 ? x : y; }
    bool operator==(const IntVec2& o) const noexcept { return x == o.x && y == o.y; }
};

// The larger of two non-negative margins; the sum when one is negative.
Int32 CollapsedMargin(Int32 a, Int32 b) noexcept;

struct BoxExtent {
    // Indexed by direction.
    Int32 m_extent[4] = {0, 0, 0, 0};
    Int32 m_margin[4] = {0, 0, 0, 0};

    Int32 Width() const noexcept { return m_extent[eLeftDir] + m_extent[eRightDir]; }
    Int32 Height() const noexcept { return m_extent[eUpDir] + m_extent[eDownDir]; }
    bool operator==(const BoxExtent& o) const noexcept;

    // Union with `other`, whose origin is displaced by `offset`, collapsing
    // margins.
    void Merge(const BoxExtent& other, IntVec2 offset);
    // Stacks `other` after this box in direction `d`.
    void MergeAxisExtent(UInt8 d, const BoxExtent& other);
    // Free space left in this container along the axis of `d` for `child`;
    // negative on overflow.
    Int32 AxisAlignOffset(UInt8 d, const BoxExtent& child) const;

    // Box element geometry: alignment codes (1 start, 2 centre, 6 signed
    // centre, else end) and scalability codes per axis, with the element's
    // own margins and fixed extents.
    struct ElementGeometry {
        UInt8 m_align[2] = {0, 0};
        UInt8 m_scale[2] = {0, 0};
        Int32 m_margin[4] = {0, 0, 0, 0};
        Int32 m_fixed[4] = {0, 0, 0, 0};
        bool m_ignore_child_margins = false;
    };
    // The extent of an element of `size` around its reference point, less
    // the element's margins; the result's margins are zero.
    static BoxExtent FromAlignedSize(const ElementGeometry& element, IntVec2 size);
    // The extent of a box element of `size`, inside the given margins.
    static BoxExtent ForBox(const ElementGeometry& element, IntVec2 size, const Int32 given_margin[4]);
};

class ResultBox {
public:
    enum Flags : UInt32 {
        NoContent = 0x1,
        CouldNotPlace = 0x2,
        ZeroSizeContent = 0x4,
        BreakSequence = 0x8,
        OverStack = 0x10,
        HasCharPosition = 0x20,
        AllowFloatOverlap = 0x40,
        PlacedOversize = 0x80,
        PaginationError = 0x100,
        IsAllWhiteSpace = 0x200,
        HasTrailingPageBreak = 0x400,
        PlacedPartialWord = 0x800,
        HasWrappedText = 0x1000,
        PlacedLine = 0x2000,
    };

    ResultBox() = default;
    explicit ResultBox(PromiseStream* stream) : m_stream(stream) {}
    // A child box: a fresh block attached to the parent's block, which must
    // not wait on another child.
    explicit ResultBox(ResultBox& parent);
    ResultBox(const ResultBox&) = delete;
    ResultBox& operator=(const ResultBox&) = delete;
    // Discards or releases what the box still holds.
    ~ResultBox();
    // Keeps this box's own overstack element unless the source has one.
    ResultBox& operator=(ResultBox&& source);

    // Requires a store and no block yet.
    void InitBase();
    bool IsValid() const;
    // Requires a block.
    ContentBlock& Block() const;
    BoxExtent BlockExtent() const;
    void SetBlockExtent(const BoxExtent& extent) const;

    // Every field but the shortfall.
    void Swap(ResultBox& other) noexcept;
    // The moving construction: starts from cleared shortfall, aux values and
    // overstack, then takes the source's block and overstack.
    void MoveFrom(ResultBox& source);
    void ClearBlockExtent();
    void MergeChildExtent(const ResultBox& child, IntVec2 offset);
    void GrowToChild(const ResultBox& child);
    // Nothing placed: exactly CouldNotPlace, block extent cleared.
    void SetCannotPlace(IntVec2 shortfall);
    void DoPostResize(UInt8 d, PaginationContext& context);

    bool Has(UInt32 flags) const noexcept { return (m_flags & flags) != 0; }
    bool NothingPlaced() const noexcept { return Has(NoContent | CouldNotPlace); }

    // Placement side ----------------------------------------------------------------
    // The child construction on an existing box (which must hold no block).
    void InitChildOf(ResultBox& parent);
    // A root box on `stream`, writing into `out` (the stream itself when
    // null) once it completes.
    void InitRoot(PromiseStream& stream, iContentHandler* out);
    // A fresh block under `parent`; the old block must be gone.
    void Reset(ResultBox* parent);
    // Both axes at once; a repeat must give the same offset.
    void SetPreMove(IntVec2 pos);
    void SetPreMove() { SetPreMove(IntVec2{}); }
    // One axis; stored with the sign of `d`.
    void SetPreMove(UInt8 d, Int32 pos);
    // Marks the post-move of d's axis known with `amount` (signed already).
    void SetPostMove(UInt8 d, Int32 amount);
    bool PreMoveKnown() const;
    bool NeedsPostResize(UInt8 d) const noexcept { return m_second_pass_acceptor[d & 1] != nullptr; }
    bool HasOverstackNext() const noexcept { return m_overstack != nullptr; }
    Int32 LeadWidth() const noexcept { return m_aux_value; }
    // Marks the area (unless AllowFloatOverlap), paints the decoration once
    // and completes the block; `decorate` false skips both.
    void FinalizeContent(bool decorate = true);
    // Takes a complete child's block; returns this box's block.
    ContentBlock& AddChildContent(ResultBox& child);
    // Takes a child still in progress: this block waits on it.
    void AttachChild(ResultBox& child);
    // Finalises and takes a child whose pre-move is known; a child that
    // placed nothing and draws nothing is discarded instead.
    void AcceptChild(ResultBox& child);
    void DiscardContentBlock();
    void ReleaseContent();
    // What the destructor runs: discard below complete, release at complete.
    void DiscardPendingContent();

    PromiseStream* m_stream = nullptr;
    ContentHandle m_content;
    iPostSizer* m_second_pass_acceptor[2] = {nullptr, nullptr};
    iMutableElement* m_placed = nullptr;
    iConstElement* m_next = nullptr;
    iMutableElement* m_overstack = nullptr;
    iDrawableBox* m_drawable = nullptr;
    IntVec2 m_shortfall;
    UInt32 m_flags = 0;
    Int32 m_aux[4] = {0, 0, 0, 0};
    Int32 m_aux_value = 0;

private:
    // The block, acceptors, element references and flags; the source keeps
    // no block.
    void TakeBlock(ResultBox& source);
    void TakeOverstack(ResultBox& source);
};

// Alignment codes of box elements: 1 start, 2 centre, 3 end, 4 inside (start
// on odd display pages), 5 outside, 6 none.
enum BoxAlignmentCode : UInt8 {
    eAlignBegin = 1,
    eAlignMiddle = 2,
    eAlignEnd = 3,
    eAlignInside = 4,
    eAlignOutside = 5,
    eAlignNone = 6,
};

// What positioning needs of the element that owns a box: its alignment and
// overflow alignment per axis (0 horizontal, 1 vertical) and the flow
// document's layout mode.
struct BoxPositioning {
    UInt8 m_align[2] = {eAlignBegin, eAlignBegin};
    UInt8 m_overflow[2] = {eAlignBegin, eAlignBegin};
    UInt32 m_layout_mode = 0;
};

// The shared centring rule: the offset along d of `child` (extents and
// margins) in `space`, by `mode` (begin, middle or end when it overflows).
Int32 AlignWithinForDirection(UInt8 d, UInt8 mode, const BoxExtent& space, const BoxExtent& child);
// Inside/outside by the display page; other codes outside 1..6 fail.
UInt8 ResolveAlignment(UInt8 code, Int32 display_page);
// Sets the pre-move and post-move of d's axis by the element's alignment.
void PositionBoxForDirection(const BoxPositioning& element, UInt8 d, PaginationContext& ctx, ResultBox& box);
// Copies the box's shape into `child_shape` (when given), then positions on
// the context's flow side and cross side where `should_adjust` is set for
// that side's axis.
void PositionBox(const BoxPositioning& element, const bool should_adjust[2], PaginationContext& ctx,
                 ResultBox& box, BoxExtent* child_shape);
// Start-aligned offsets a container keeps for its children: the low byte of
// `which` selects x, the high byte y.
void PositionChildAtStart(IntVec2 child_offset, UInt32 which, const PaginationContext& ctx, ResultBox& box);
// Closes a page-level box: the page frame's tag ends on `filter` (when both
// are given), the decoration paints, the block completes.
void FinalizePageBox(const char* frame_tag, iContentHandler* filter, ResultBox& box);

// A box element's child did not fit: pass the shortfall up when nothing
// precedes the element in that axis, else carry the element over.
// `scale_codes` are the element's horizontal and vertical scalability codes.
iMutableElement* HandleChildCannotPlace(iMutableElement& element, const UInt8 scale_codes[2],
                                        PaginationContext& context, ResultBox& box, const ResultBox& child);
// Fits the box to a child just placed, by the element's codes.
void FitResultToChild(const BoxExtent::ElementGeometry& element, ResultBox& box, const ResultBox& child);

}  // namespace kzr::Layout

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
    ResultBox(const ResultBox&) = delete;
    ResultBox& operator=(const ResultBox&) = delete;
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

// A box element's child did not fit: pass the shortfall up when nothing
// precedes the element in that axis, else carry the element over.
// `scale_codes` are the element's horizontal and vertical scalability codes.
iMutableElement* HandleChildCannotPlace(iMutableElement& element, const UInt8 scale_codes[2],
                                        PaginationContext& context, ResultBox& box, const ResultBox& child);
// Fits the box to a child just placed, by the element's codes.
void FitResultToChild(const BoxExtent::ElementGeometry& element, ResultBox& box, const ResultBox& child);

}  // namespace kzr::Layout

#include "Layout/Paginate/ResultBox.h"

#include <algorithm>
#include <cstdlib>

#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/iPostSizer.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/PromiseStream.h"

namespace kzr::Layout {

Int32 CollapsedMargin(Int32 a, Int32 b) noexcept { return std::min(std::max(a, b), a + b); }

bool BoxExtent::operator==(const BoxExtent& o) const noexcept {
    return std::equal(m_extent, m_extent + 4, o.m_extent) && std::equal(m_margin, m_margin + 4, o.m_margin);
}

namespace {

// Steps 2-4 of the merge for one direction, with the other's shifted extent.
void MergeDirection(BoxExtent& t, UInt8 d, Int32 shifted, Int32 other_margin) {
    Int32 outer = std::max(shifted + other_margin, t.m_extent[d] + t.m_margin[d]);
    if (other_margin < 0 || t.m_margin[d] < 0) {
        t.m_extent[d] = outer;
        t.m_margin[d] = std::min(t.m_margin[d], other_margin);
    } else {
        t.m_extent[d] = std::max(t.m_extent[d], shifted);
        t.m_margin[d] = outer - t.m_extent[d];
    }
}

// Places `size` around the reference point by an alignment code.
void Align(UInt8 code, Int32 size, Int32& before, Int32& after) {
    Int32 mag = std::abs(size);
    switch (code) {
        case 1: before = mag; after = 0; break;
        case 2: before = mag / 2; after = mag - mag / 2; break;
        case 6: before = size / 2; after = size - size / 2; break;
        default: before = 0; after = mag; break;
    }
}

}  // namespace

void BoxExtent::Merge(const BoxExtent& o, IntVec2 offset) {
    const Int32 shifted[4] = {o.m_extent[eLeftDir] - offset.x, o.m_extent[eUpDir] - offset.y,
                              o.m_extent[eRightDir] + offset.x, o.m_extent[eDownDir] + offset.y};
    for (UInt8 d : {eRightDir, eLeftDir, eUpDir, eDownDir}) MergeDirection(*this, d, shifted[d], o.m_margin[d]);
}

void BoxExtent::MergeAxisExtent(UInt8 d, const BoxExtent& o) {
    d &= 3;
    UInt8 across1 = d ^ 1;
    UInt8 across2 = (across1 + 2) & 3;
    MergeDirection(*this, across1, o.m_extent[across1], o.m_margin[across1]);
    MergeDirection(*this, across2, o.m_extent[across2], o.m_margin[across2]);
    UInt8 opp = Opposite(d);
    m_extent[d] = m_extent[d] + o.m_extent[opp] + o.m_extent[d] + std::max(m_margin[d], o.m_margin[opp]);
    m_margin[d] = o.m_margin[d];
}

Int32 BoxExtent::AxisAlignOffset(UInt8 d, const BoxExtent& child) const {
    d &= 3;
    UInt8 o = Opposite(d);
    Int32 child_size = AxisOf(d) == 0 ? std::abs(child.m_extent[0] + child.m_extent[2])
                                      : std::abs(child.m_extent[1] + child.m_extent[3]);
    return m_extent[d] + m_extent[o] - CollapsedMargin(child.m_margin[d], m_margin[d]) -
           CollapsedMargin(child.m_margin[o], m_margin[o]) - child_size;
}

BoxExtent BoxExtent::FromAlignedSize(const ElementGeometry& element, IntVec2 size) {
    BoxExtent out;
    Align(element.m_align[0], size.x, out.m_extent[eLeftDir], out.m_extent[eRightDir]);
    Align(element.m_align[1], size.y, out.m_extent[eUpDir], out.m_extent[eDownDir]);
    for (int d = 0; d < 4; ++d) out.m_extent[d] -= element.m_margin[d];
    return out;
}

BoxExtent BoxExtent::ForBox(const ElementGeometry& element, IntVec2 size, const Int32 given[4]) {
    BoxExtent out;
    const Int32* m = element.m_margin;
    Int32 inner_w = size.x - CollapsedMargin(m[eLeftDir], given[eLeftDir]) - CollapsedMargin(m[eRightDir], given[eRightDir]);
    Int32 inner_h = size.y - CollapsedMargin(m[eUpDir], given[eUpDir]) - CollapsedMargin(m[eDownDir], given[eDownDir]);
    const Int32 inner[2] = {inner_w, inner_h};
    for (UInt8 axis = 0; axis < 2; ++axis) {
        UInt8 code = element.m_scale[axis];
        UInt8 lo = axis;          // left or up
        UInt8 hi = axis + 2;      // right or down
        bool fixed = code == 1 || code == 3 || code == 4 || code == 5 || code == 2 || code >= 8;
        if (fixed) {
            out.m_extent[lo] = element.m_fixed[lo];
            out.m_extent[hi] = element.m_fixed[hi];
        } else {
            Align(element.m_align[axis], inner[axis], out.m_extent[lo], out.m_extent[hi]);
        }
    }
    std::copy(m, m + 4, out.m_margin);
    return out;
}

ResultBox& ResultBox::operator=(ResultBox&& source) {
    if (this == &source) return *this;
    TakeBlock(source);
    std::copy(source.m_aux, source.m_aux + 4, m_aux);
    m_aux_value = source.m_aux_value;
    if (source.m_overstack != nullptr) TakeOverstack(source);
    return *this;
}

void ResultBox::TakeBlock(ResultBox& source) {
    m_stream = source.m_stream;
    m_content = source.m_content;
    m_second_pass_acceptor[0] = source.m_second_pass_acceptor[0];
    m_second_pass_acceptor[1] = source.m_second_pass_acceptor[1];
    m_placed = source.m_placed;
    m_next = source.m_next;
    m_drawable = source.m_drawable;
    m_flags = source.m_flags;
    source.m_content = ContentHandle();
}

void ResultBox::TakeOverstack(ResultBox& source) {
    m_overstack = source.m_overstack;
    source.m_overstack = nullptr;
    MarkChainAlive(m_overstack);
    m_flags |= OverStack;
}

void ResultBox::InitBase() {
    if (m_content.IsValid()) KZR_LAYOUT_ASSERT_FAIL("!m_content.IsValid()");
    if (m_stream == nullptr) KZR_LAYOUT_ASSERT_FAIL("m_stream");
    m_second_pass_acceptor[0] = m_second_pass_acceptor[1] = nullptr;
    m_placed = nullptr;
    m_next = nullptr;
    m_overstack = nullptr;
    m_drawable = nullptr;
    m_flags = 0;
    std::fill(m_aux, m_aux + 4, 0);
    m_aux_value = 0;
}

bool ResultBox::IsValid() const {
    if (m_stream == nullptr || !m_content.IsValid() || m_content.m_val >= m_stream->GetBlockCount()) return false;
    return m_stream->GetBlock(m_content).m_state != ContentBlock::eVacant;
}

ContentBlock& ResultBox::Block() const {
    if (!m_content.IsValid()) KZR_LAYOUT_ASSERT_FAIL("m_content.IsValid()");
    if (m_stream == nullptr) KZR_LAYOUT_ASSERT_FAIL("m_stream");
    return m_stream->GetBlock(m_content);
}

BoxExtent ResultBox::BlockExtent() const {
    const ContentBlock& block = Block();
    BoxExtent out;
    for (UInt8 d = 0; d < 4; ++d) {
        out.m_extent[d] = block.m_padding[d];
        out.m_margin[d] = block.m_extra_padding[d];
    }
    return out;
}

void ResultBox::SetBlockExtent(const BoxExtent& extent) const {
    ContentBlock& block = Block();
    for (UInt8 d = 0; d < 4; ++d) {
        block.m_padding[d] = extent.m_extent[d];
        block.m_extra_padding[d] = extent.m_margin[d];
    }
}

void ResultBox::Swap(ResultBox& o) noexcept {
    std::swap(m_stream, o.m_stream);
    std::swap(m_content, o.m_content);
    std::swap(m_second_pass_acceptor, o.m_second_pass_acceptor);
    std::swap(m_placed, o.m_placed);
    std::swap(m_next, o.m_next);
    std::swap(m_overstack, o.m_overstack);
    std::swap(m_drawable, o.m_drawable);
    std::swap(m_flags, o.m_flags);
    std::swap(m_aux, o.m_aux);
    std::swap(m_aux_value, o.m_aux_value);
}

void ResultBox::MoveFrom(ResultBox& source) {
    TakeBlock(source);
    m_shortfall = IntVec2{};
    std::fill(m_aux, m_aux + 4, 0);
    m_aux_value = 0;
    m_overstack = nullptr;
    if (source.m_overstack != nullptr) TakeOverstack(source);
}

void ResultBox::ClearBlockExtent() { SetBlockExtent(BoxExtent{}); }

void ResultBox::MergeChildExtent(const ResultBox& child, IntVec2 offset) {
    BoxExtent mine = BlockExtent();
    mine.Merge(child.BlockExtent(), offset);
    SetBlockExtent(mine);
}

void ResultBox::GrowToChild(const ResultBox& child) {
    BoxExtent mine = BlockExtent();
    BoxExtent c = child.BlockExtent();
    Int64 w = Int64{c.m_extent[0]} + c.m_extent[2] + c.m_margin[0] + c.m_margin[2];
    Int64 h = Int64{c.m_extent[1]} + c.m_extent[3] + c.m_margin[1] + c.m_margin[3];
    mine.m_extent[eRightDir] = static_cast<Int32>(std::max<Int64>(mine.m_extent[eRightDir], w));
    mine.m_extent[eDownDir] = static_cast<Int32>(std::max<Int64>(mine.m_extent[eDownDir], h));
    SetBlockExtent(mine);
}

void ResultBox::SetCannotPlace(IntVec2 shortfall) {
    if (!(shortfall.x > 0 || shortfall.y > 0))
        KZR_LAYOUT_ASSERT_FAIL("(shortfall[eRightDir] > 0 || shortfall[eDownDir] > 0)");
    m_flags = CouldNotPlace;
    if (m_content.IsValid() && m_stream != nullptr) ClearBlockExtent();
    m_shortfall = shortfall;
}

void ResultBox::DoPostResize(UInt8 d, PaginationContext& context) {
    if (!(IsValid() && m_content.IsValid())) KZR_LAYOUT_ASSERT_FAIL("IsValid() && m_content.IsValid()");
    iPostSizer* acceptor = m_second_pass_acceptor[d & 1];
    if (acceptor == nullptr) KZR_LAYOUT_ASSERT_FAIL("m_second_pass_acceptor[d] != 0");
    acceptor->PostResizeNode(d, context, *this);
}

iMutableElement* HandleChildCannotPlace(iMutableElement& element, const UInt8 scale_codes[2],
                                        PaginationContext& context, ResultBox& box, const ResultBox& child) {
    if (scale_codes[0] == 2 || scale_codes[1] == 2) return nullptr;
    const LayoutRect& content = context.Core().RefPosition(static_cast<UInt8>(InternalRefPos::Content));
    bool at_top = child.m_shortfall.y > 0 && context.m_y == content.y;
    bool at_left = child.m_shortfall.x > 0 && context.m_x == content.x;
    if (at_top || at_left) {
        box.SetCannotPlace(child.m_shortfall);
    } else {
        box.m_overstack = &element;
        MarkChainAlive(&element);
        box.m_flags |= ResultBox::OverStack;
    }
    return nullptr;
}

void FitResultToChild(const BoxExtent::ElementGeometry& element, ResultBox& box, const ResultBox& child) {
    box.m_flags = (box.m_flags | child.m_flags) & ~UInt32(ResultBox::ZeroSizeContent);
    BoxExtent c = child.BlockExtent();
    BoxExtent b = box.BlockExtent();
    Int64 target[4];
    for (int d = 0; d < 4; ++d)
        target[d] = Int64{c.m_extent[d]} + element.m_margin[d] + (element.m_ignore_child_margins ? 0 : c.m_margin[d]);
    for (UInt8 axis = 0; axis < 2; ++axis) {
        UInt8 lo = axis;
        UInt8 hi = axis + 2;
        UInt8 scale = element.m_scale[axis];
        UInt8 align = element.m_align[axis];
        Int64 target_size = std::llabs(target[lo] + target[hi]);
        Int64 box_size = std::llabs(Int64{b.m_extent[lo]} + b.m_extent[hi]);
        Int64 add_lo = 0;
        Int64 add_hi = 0;
        if (scale > 6) {
            Int64 free = std::max<Int64>(0, target_size - box_size);
            if (align == 1) add_lo = free;
            else if (align == 2) { add_lo = free / 2; add_hi = free - free / 2; }
            else if (align == 6) { add_lo = target[lo]; add_hi = target[hi]; }
            else add_hi = free;
        } else if (scale == 5 && !(axis == 0 && child.Has(ResultBox::HasWrappedText))) {
            Int64 excess = std::max<Int64>(0, box_size - target_size);
            if (align == 1) add_lo = -excess;
            else if (align == 2) { add_lo = -(excess / 2); add_hi = -(excess - excess / 2); }
            else add_hi = -excess;
        }
        auto clamp = [](Int64 v) {
            return static_cast<Int32>(std::min<Int64>(std::max<Int64>(v, INT32_MIN), INT32_MAX));
        };
        b.m_extent[lo] = clamp(b.m_extent[lo] + add_lo);
        b.m_extent[hi] = clamp(b.m_extent[hi] + add_hi);
    }
    box.SetBlockExtent(b);
}

}  // namespace kzr::Layout

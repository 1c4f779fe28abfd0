#include "Layout/Paginate/ResultBox.h"

#include <algorithm>
#include <cstdlib>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/iPostSizer.h"
#include "Layout/Style/iDrawableBox.h"
#include "Common/Exception.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/PromiseStream.h"

namespace kzr::Layout {

Int32 CollapsedMargin(Int32 a, Int32 b) noexcept {
    return SaturateToInt32(std::min<Int64>(std::max(a, b), Int64{a} + b));
}

bool BoxExtent::operator==(const BoxExtent& o) const noexcept {
    return std::equal(m_extent, m_extent + 4, o.m_extent) && std::equal(m_margin, m_margin + 4, o.m_margin);
}

namespace {

// Steps 2-4 of the merge for one direction, with the other's shifted extent.
// Extents grow from input sizes: sums are taken in 64 bits and saturate.
void MergeDirection(BoxExtent& t, UInt8 d, Int64 shifted, Int32 other_margin) {
    Int64 outer = std::max(shifted + other_margin, Int64{t.m_extent[d]} + t.m_margin[d]);
    if (other_margin < 0 || t.m_margin[d] < 0) {
        t.m_extent[d] = SaturateToInt32(outer);
        t.m_margin[d] = std::min(t.m_margin[d], other_margin);
    } else {
        t.m_extent[d] = SaturateToInt32(std::max<Int64>(t.m_extent[d], shifted));
        t.m_margin[d] = SaturateToInt32(outer - t.m_extent[d]);
    }
}

// Places `size` around the reference point by an alignment code.
void Align(UInt8 code, Int32 size, Int32& before, Int32& after) {
    const Int64 mag = std::llabs(Int64{size});
    switch (code) {
        case 1: before = SaturateToInt32(mag); after = 0; break;
        case 2: before = SaturateToInt32(mag / 2); after = SaturateToInt32(mag - mag / 2); break;
        case 6: before = size / 2; after = size - size / 2; break;
        default: before = 0; after = SaturateToInt32(mag); break;
    }
}

}  // namespace

void BoxExtent::Merge(const BoxExtent& o, IntVec2 offset) {
    const Int64 shifted[4] = {Int64{o.m_extent[eLeftDir]} - offset.x, Int64{o.m_extent[eUpDir]} - offset.y,
                              Int64{o.m_extent[eRightDir]} + offset.x, Int64{o.m_extent[eDownDir]} + offset.y};
    for (UInt8 d : {eRightDir, eLeftDir, eUpDir, eDownDir}) MergeDirection(*this, d, shifted[d], o.m_margin[d]);
}

void BoxExtent::MergeAxisExtent(UInt8 d, const BoxExtent& o) {
    d &= 3;
    UInt8 across1 = d ^ 1;
    UInt8 across2 = (across1 + 2) & 3;
    MergeDirection(*this, across1, o.m_extent[across1], o.m_margin[across1]);
    MergeDirection(*this, across2, o.m_extent[across2], o.m_margin[across2]);
    UInt8 opp = Opposite(d);
    m_extent[d] = SaturateToInt32(Int64{m_extent[d]} + o.m_extent[opp] + o.m_extent[d] +
                                  std::max(m_margin[d], o.m_margin[opp]));
    m_margin[d] = o.m_margin[d];
}

Int32 BoxExtent::AxisAlignOffset(UInt8 d, const BoxExtent& child) const {
    d &= 3;
    UInt8 o = Opposite(d);
    Int64 child_size = AxisOf(d) == 0 ? std::llabs(Int64{child.m_extent[0]} + child.m_extent[2])
                                      : std::llabs(Int64{child.m_extent[1]} + child.m_extent[3]);
    return SaturateToInt32(Int64{m_extent[d]} + m_extent[o] - CollapsedMargin(child.m_margin[d], m_margin[d]) -
                           CollapsedMargin(child.m_margin[o], m_margin[o]) - child_size);
}

BoxExtent BoxExtent::FromAlignedSize(const ElementGeometry& element, IntVec2 size) {
    BoxExtent out;
    Align(element.m_align[0], size.x, out.m_extent[eLeftDir], out.m_extent[eRightDir]);
    Align(element.m_align[1], size.y, out.m_extent[eUpDir], out.m_extent[eDownDir]);
    for (int d = 0; d < 4; ++d) out.m_extent[d] = SaturateToInt32(Int64{out.m_extent[d]} - element.m_margin[d]);
    return out;
}

BoxExtent BoxExtent::ForBox(const ElementGeometry& element, IntVec2 size, const Int32 given[4]) {
    BoxExtent out;
    const Int32* m = element.m_margin;
    Int32 inner_w = SaturateToInt32(Int64{size.x} - CollapsedMargin(m[eLeftDir], given[eLeftDir]) -
                                    CollapsedMargin(m[eRightDir], given[eRightDir]));
    Int32 inner_h = SaturateToInt32(Int64{size.y} - CollapsedMargin(m[eUpDir], given[eUpDir]) -
                                    CollapsedMargin(m[eDownDir], given[eDownDir]));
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

// Placement side ----------------------------------------------------------------------

ResultBox::ResultBox(ResultBox& parent) { InitChildOf(parent); }

ResultBox::~ResultBox() {
    // A destructor must not throw: a block the stream can no longer hand
    // back is left to the stream's own teardown.
    try {
        DiscardPendingContent();
    } catch (const Common::Exception&) {
    }
}

namespace {

// A numbered block in its initial state, owned by `stream`.
ContentHandle NewResultBlock(PromiseStream& stream) { return stream.NewBlock(); }

}  // namespace

void ResultBox::InitChildOf(ResultBox& parent) {
    m_stream = parent.m_stream;
    const bool parent_has_block = parent.m_content.IsValid();
    if (parent_has_block && parent.Block().m_child.IsValid()) KZR_LAYOUT_ASSERT_FAIL("!parent.Block().m_child.IsValid()");
    InitBase();
    m_shortfall = IntVec2{};
    m_content = NewResultBlock(*m_stream);
    if (parent_has_block) {
        // The parent waits on the new block until it completes, is cut
        // loose or is discarded.
        parent.Block().AttachDependent(m_content);
    } else {
        Block().SetMaxTarget(ContentBlock::eBaseStream);
    }
    // The block writes where the parent writes its own base target; a pool
    // buffer is kept by handle, since the pool moves when it grows.
    ContentBlock& block = Block();
    block.m_base_stream = m_stream;
    if (parent_has_block) {
        const ContentBlock& parent_block = parent.Block();
        if (parent_block.m_base_stream != nullptr) block.m_base_stream = parent_block.m_base_stream;
        block.m_base_buffer = parent_block.m_base_buffer;
    }
}

void ResultBox::InitRoot(PromiseStream& stream, iContentHandler* out) {
    m_stream = &stream;
    InitBase();
    m_shortfall = IntVec2{};
    m_content = NewResultBlock(stream);
    ContentBlock& block = Block();
    block.SetMaxTarget(ContentBlock::eBaseStream);
    block.m_base_stream = out != nullptr ? out : &stream;
}

void ResultBox::Reset(ResultBox* parent) {
    if (!(IsValid() || (parent != nullptr && parent->IsValid())))
        KZR_LAYOUT_ASSERT_FAIL("IsValid() || (parent && parent->IsValid())");
    if (parent != nullptr) m_stream = parent->m_stream;
    InitBase();
    m_shortfall = IntVec2{};
    m_content = NewResultBlock(*m_stream);
    if (parent != nullptr) parent->Block().AttachDependent(m_content);
}

bool ResultBox::PreMoveKnown() const { return Block().m_pre_move.IsKnown(); }

void ResultBox::SetPreMove(IntVec2 pos) {
    ContentBlock& block = Block();
    if (!block.m_pre_move.IsKnown()) {
        block.m_pre_move.m_x = pos.x;
        block.m_pre_move.m_y = pos.y;
        block.m_pre_move.m_has_x = block.m_pre_move.m_has_y = true;
        block.CheckPreMove();
        return;
    }
    if (!(pos.x == block.m_pre_move.m_x && pos.y == block.m_pre_move.m_y))
        KZR_LAYOUT_ASSERT_FAIL("(pos == IntVec2(block.m_pre_move.m_value.XY())).All()");
}

void ResultBox::SetPreMove(UInt8 d, Int32 pos) {
    ContentBlock& block = Block();
    BlockMove& move = block.m_pre_move;
    const bool horizontal = AxisOf(d) == 0;
    bool& has = horizontal ? move.m_has_x : move.m_has_y;
    Int32& value = horizontal ? move.m_x : move.m_y;
    // The stored value carries the sign of the direction; a repeat is
    // compared with the same sign applied.
    const Int32 signed_pos = (d & 2) != 0 ? pos : SaturateToInt32(-Int64{pos});
    if (has) {
        if (signed_pos != value) KZR_LAYOUT_ASSERT_FAIL("pos == block.m_pre_move.m_value[d]");
        return;
    }
    value = signed_pos;
    has = true;
    block.CheckPreMove();
}

void ResultBox::SetPostMove(UInt8 d, Int32 amount) {
    BlockMove& move = Block().m_post_move;
    if (AxisOf(d) == 0) {
        move.m_x = amount;
        move.m_has_x = true;
    } else {
        move.m_y = amount;
        move.m_has_y = true;
    }
}

void ResultBox::FinalizeContent(bool decorate) {
    ContentBlock& block = Block();
    if (decorate && !Has(AllowFloatOverlap)) {
        const PaddingX4& e = block.m_padding;
        block.OnBoundingBox(SaturateToInt32(-Int64{e.m_left}), SaturateToInt32(-Int64{e.m_up}),
                            SaturateToInt32(std::llabs(Int64{e.m_left} + e.m_right)),
                            SaturateToInt32(std::llabs(Int64{e.m_up} + e.m_down)), 0);
    }
    if (decorate && m_drawable != nullptr) {
        iDrawableBox* drawable = m_drawable;
        m_drawable = nullptr;
        const PaddingX4 area = Block().m_padding;
        // What lies under the content goes before it while the block still
        // holds its header; afterwards both go to the block's current target.
        ContentBlock& now = Block();
        iContentHandler& over = now;
        iContentHandler* under = &now;
        if (now.m_block_header.IsValid() && !now.m_pre_buffer_collection.empty() &&
            now.m_pre_buffer_collection.front() == now.m_block_header) {
            under = m_stream->GetBuffer(now.m_block_header);
        }
        drawable->Draw(area, over, *under);
    }
    ContentBlock& done = Block();
    done.FinalizeContent();
    if (done.m_state != ContentBlock::eComplete) KZR_LAYOUT_ASSERT_FAIL("block.m_state == eComplete");
}

ContentBlock& ResultBox::AddChildContent(ResultBox& child) {
    if (!m_content.IsValid()) KZR_LAYOUT_ASSERT_FAIL("m_content.IsValid()");
    if (!child.IsValid()) KZR_LAYOUT_ASSERT_FAIL("child.IsValid()");
    if (Block().m_child.IsValid()) KZR_LAYOUT_ASSERT_FAIL("!Block().m_child.IsValid()");
    if (child.Block().m_state != ContentBlock::eComplete) KZR_LAYOUT_ASSERT_FAIL("child.Block().m_state == eComplete");
    // A child made under this box flushed into it when it completed; a
    // block never attached anywhere still holds its content and hands it
    // over now.
    const ContentBlock& child_block = child.Block();
    if (!child_block.m_parent.IsValid() && child_block.m_max_base_target == ContentBlock::ePreBuffer)
        Block().AttachDependent(child.m_content);
    if (Block().m_state == ContentBlock::eWaitingOnChild) KZR_LAYOUT_ASSERT_FAIL("Block().m_state != eWaitingOnChild");
    return Block();
}

void ResultBox::AttachChild(ResultBox& child) {
    if (!m_content.IsValid()) KZR_LAYOUT_ASSERT_FAIL("m_content.IsValid()");
    if (!child.IsValid()) KZR_LAYOUT_ASSERT_FAIL("child.IsValid()");
    if (Block().m_child.IsValid()) KZR_LAYOUT_ASSERT_FAIL("!Block().m_child.IsValid()");
    Block().AttachDependent(child.m_content);
}

void ResultBox::AcceptChild(ResultBox& child) {
    if (!child.m_content.IsValid() || !child.PreMoveKnown()) return;
    if (child.Has(NoContent | CouldNotPlace) && child.m_drawable == nullptr) {
        child.DiscardContentBlock();
        return;
    }
    child.FinalizeContent();
    AddChildContent(child);
    if (child.m_content.IsValid()) child.ReleaseContent();
}

void ResultBox::DiscardContentBlock() {
    if (!m_content.IsValid() || m_stream == nullptr) return;
    ContentBlock& block = Block();
    block.Discard();
    if (Block().m_state != ContentBlock::eVacant) KZR_LAYOUT_ASSERT_FAIL("Block().m_state == eVacant");
    m_content = ContentHandle();
}

void ResultBox::ReleaseContent() {
    if (!m_content.IsValid() || m_stream == nullptr) return;
    ContentBlock& block = Block();
    block.FinalizeContent();
    if (Block().m_state < ContentBlock::eComplete) KZR_LAYOUT_ASSERT_FAIL("m_state >= eComplete");
    if (Block().m_state == ContentBlock::eComplete) Block().TransitionState(ContentBlock::eRelease);
    if (Block().m_state != ContentBlock::eVacant) KZR_LAYOUT_ASSERT_FAIL("m_state == eVacant");
    m_content = ContentHandle();
}

void ResultBox::DiscardPendingContent() {
    if (!m_content.IsValid() || m_stream == nullptr) return;
    if (m_content.m_val >= m_stream->GetBlockCount()) {
        m_content = ContentHandle();
        return;
    }
    const Int32 state = Block().m_state;
    if (state == ContentBlock::eVacant) {
        m_content = ContentHandle();
    } else if (state < ContentBlock::eComplete) {
        DiscardContentBlock();
    } else {
        ReleaseContent();
    }
}

UInt8 ResolveAlignment(UInt8 code, Int32 display_page) {
    const bool odd = (display_page & 1) != 0;
    switch (code) {
        case eAlignBegin:
        case eAlignMiddle:
        case eAlignEnd:
        case eAlignNone: return code;
        case eAlignInside: return odd ? eAlignBegin : eAlignEnd;
        case eAlignOutside: return odd ? eAlignEnd : eAlignBegin;
        default: KZR_LAYOUT_ASSERT_FAIL("!\"unhandled case\"");
    }
}

namespace {

// The centring rule shared by boxes and groups: where a child of extents X
// and margins N sits in a space of extents E and margins M along d.
Int64 ResultBoxAlignWithin(UInt8 d, UInt8 mode, const Int32 E[4], const Int32 M[4], const Int32 X[4],
                           const Int32 N[4]) {
    const UInt8 o = Opposite(d);
    const Int64 free = Int64{E[o]} + E[d] - X[o] - X[d];
    const Int64 base = Int64{X[o]} - E[o];
    Int64 centred = base + (free >= 0 ? free / 2 : -((-free + 1) / 2));
    if (free < 0) {
        if (mode == eAlignBegin) centred = base;
        else if (mode == eAlignEnd) centred = base + free;
    }
    const Int64 k = CollapsedMargin(N[o], M[o]);
    const Int64 p = base + k;
    if (Int64{E[d]} - M[d] < Int64{X[d]} + p) return centred;
    if (p >= centred) return p;
    // The child is centred with its margins (a paragraph reports its width
    // as its far margin, and would start at the middle).
    const Int64 room = free + k - std::max(N[d], M[d]);
    return std::max(p, base + (room >= 0 ? room / 2 : -((-room + 1) / 2)));
}

}  // namespace

Int32 AlignWithinForDirection(UInt8 d, UInt8 mode, const BoxExtent& space, const BoxExtent& child) {
    return SaturateToInt32(ResultBoxAlignWithin(d & 3, mode, space.m_extent, space.m_margin, child.m_extent,
                                                child.m_margin));
}

void PositionBoxForDirection(const BoxPositioning& element, UInt8 d, PaginationContext& ctx, ResultBox& box) {
    d &= 3;
    const UInt8 axis = AxisOf(d);
    const UInt8 o = Opposite(d);
    UInt8 align = ResolveAlignment(element.m_align[axis], ctx.Core().m_display_page_number);
    const BoxExtent shape = box.BlockExtent();
    const BoxExtent& space = ctx.m_available;
    if (axis == 1 && (align == eAlignBegin || align == eAlignEnd)) {
        const Int64 room = Int64{space.m_extent[d]} + space.m_extent[o];
        const Int64 need = Int64{shape.m_extent[d]} + shape.m_extent[o] + shape.m_margin[d] + shape.m_margin[o];
        if (room < need) align = ResolveAlignment(element.m_overflow[axis], ctx.Core().m_display_page_number);
    }
    const Int64 s = (d & 2) != 0 ? 1 : -1;
    Int64 p = 0;
    Int64 q = 0;
    switch (align) {
        case eAlignBegin:
            p = Int64{CollapsedMargin(shape.m_margin[o], space.m_margin[o])} + shape.m_extent[o] - space.m_extent[o];
            q = -s * p;
            break;
        case eAlignEnd: {
            const Int64 r = (axis == 0 ? Int64{box.LeadWidth()} : 0) + shape.m_extent[d] +
                            CollapsedMargin(space.m_margin[d], shape.m_margin[d]) - space.m_extent[d];
            p = -r;
            q = s * r;
            break;
        }
        case eAlignMiddle: {
            BoxExtent copy = space;
            if (axis == 0) copy.m_extent[d] = SaturateToInt32(Int64{copy.m_extent[d]} - box.LeadWidth());
            BoxExtent child = shape;
            if (axis == 1 && element.m_layout_mode == 1) {
                for (UInt8 k = 0; k < 4; ++k) {
                    child.m_extent[k] = SaturateToInt32(Int64{shape.m_extent[k]} + shape.m_margin[k]);
                    child.m_margin[k] = 0;
                }
            }
            const UInt8 mode = ResolveAlignment(element.m_overflow[axis], ctx.Core().m_display_page_number);
            p = AlignWithinForDirection(d, mode, copy, child);
            q = -s * p;
            break;
        }
        case eAlignNone: break;
        default: KZR_LAYOUT_ASSERT_FAIL("!\"unhandled case\"");
    }
    box.SetPreMove(d, SaturateToInt32(p));
    box.SetPostMove(d, SaturateToInt32(q));
}

void PositionBox(const BoxPositioning& element, const bool should_adjust[2], PaginationContext& ctx,
                 ResultBox& box, BoxExtent* child_shape) {
    if (child_shape != nullptr) *child_shape = box.BlockExtent();
    if (should_adjust[AxisOf(ctx.m_flow_side)]) PositionBoxForDirection(element, ctx.m_flow_side, ctx, box);
    if (should_adjust[AxisOf(ctx.m_cross_side)]) PositionBoxForDirection(element, ctx.m_cross_side, ctx, box);
}

void PositionChildAtStart(IntVec2 child_offset, UInt32 which, const PaginationContext& ctx, ResultBox& box) {
    if ((which & 0xFF) != 0) {
        box.SetPreMove(eRightDir, child_offset.x);
        box.SetPostMove(eRightDir, SaturateToInt32(-Int64{child_offset.x}));
    }
    if ((which & 0xFF00) != 0) {
        const BoxExtent shape = box.BlockExtent();
        const Int64 amount = Int64{child_offset.y} + CollapsedMargin(ctx.m_available.m_margin[eUpDir], shape.m_margin[eUpDir]) +
                             shape.m_extent[eUpDir] - ctx.m_available.m_extent[eUpDir];
        box.SetPreMove(eDownDir, SaturateToInt32(amount));
        box.SetPostMove(eDownDir, SaturateToInt32(-amount));
    }
}

void FinalizePageBox(const char* frame_tag, iContentHandler* filter, ResultBox& box) {
    if (frame_tag != nullptr && *frame_tag != '\0' && filter != nullptr) filter->EndTag(StringRef(frame_tag));
    if (box.m_drawable != nullptr) {
        ContentBlock& block = box.Block();
        const PaddingX4 area = block.m_padding;
        box.m_drawable->Draw(area, block, block);
    }
    ContentBlock& block = box.Block();
    block.FinalizeContent();
    if (block.m_state != ContentBlock::eComplete) KZR_LAYOUT_ASSERT_FAIL("block.m_state == eComplete");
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

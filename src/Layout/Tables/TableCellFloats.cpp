// A table cell whose content holds floats: the content is laid out with a
// float manager of the cell's own, swapped in for the page's while the cell
// is placed, so that the cell's floats wrap the cell's text and leave the
// page's floats alone. The float manager outlives one area: what did not
// fit is placed first in the next one.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Model/MutableFloatingBox.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/FloatPlacementFrame.h"
#include "Layout/Paginate/ObjectPools.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationStateRecord.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Tables/MutableTableCellWithFloats.h"

namespace kzr::Layout {

namespace {

// Both axis words carry it while a table measures its cells.
constexpr UInt32 kMeasuringPass = 0x400000;

Int32 Clamp(Int64 value) noexcept { return SaturateToInt32(value); }

IntVec2 AvailableSizeOf(const PaginationContext& context) noexcept {
    const BoxExtent& a = context.m_available;
    return IntVec2{Clamp(Int64{a.m_extent[eLeftDir]} + a.m_extent[eRightDir] - a.m_margin[eLeftDir] -
                         a.m_margin[eRightDir]),
                   Clamp(Int64{a.m_extent[eUpDir]} + a.m_extent[eDownDir] - a.m_margin[eUpDir] -
                         a.m_margin[eDownDir])};
}

// The float manager of the cell for an area of `size`: no floats, no flags,
// tracking on so that the cell's floats obstruct the cell's text.
void ResetForArea(FloatManager& floats, IntVec2 size) {
    floats.SetTracking(true);
    floats.StartPage(&size);
    floats.ClearFlags(~UInt32(0));
}

// Makes the cell's float manager the current one for as long as the cell is
// placed, with the cell's size as the area; swaps back however the
// placement ends.
class CellFloatScope {
public:
    CellFloatScope(PaginationContextCore& core, std::unique_ptr<FloatManager>& own)
        : m_core(core), m_own(own), m_width(core.m_page_width), m_height(core.m_page_height) {
        std::swap(m_core.m_float_manager, m_own);
    }
    ~CellFloatScope() {
        m_core.m_page_width = m_width;
        m_core.m_page_height = m_height;
        std::swap(m_core.m_float_manager, m_own);
    }
    CellFloatScope(const CellFloatScope&) = delete;
    CellFloatScope& operator=(const CellFloatScope&) = delete;

private:
    PaginationContextCore& m_core;
    std::unique_ptr<FloatManager>& m_own;
    Int32 m_width;
    Int32 m_height;
};

// A group around `element` so that the cell always holds a group.
MutableElementGroup* AsGroup(PaginationContext& context, iConstElement* element) {
    if (element == nullptr) return nullptr;
    if (iMutableElement* working = element->TryMutable())
        if (auto* group = dynamic_cast<MutableElementGroup*>(working)) return group;
    return MutableElementGroup::MakeBlank(context, nullptr, element);
}

}  // namespace

MutableTableCellWithFloats::MutableTableCellWithFloats(MutableObjectPool* pool, PaginationContext& context,
                                                       MutableElementGroup* content, const PaddingX4& padding)
    : iMutableElement(pool, context),
      m_content(content),
      m_padding(padding),
      m_floats(std::make_unique<FloatManager>(context.Core(), true)) {}

MutableTableCellWithFloats::MutableTableCellWithFloats(MutableObjectPool* pool, PaginationContext& context,
                                                       MutableElementGroup* content, const PaddingX4& padding,
                                                       iMutableElement* previous, const FloatManager& source)
    : iMutableElement(pool, context, previous),
      m_content(content),
      m_padding(padding),
      m_floats(std::make_unique<FloatManager>(context.Core(), true)) {
    if (iMutableElement* pending = source.PendingFloat()) {
        iMutableElement* copy = CloneMutablePart(pending, context);
        DetachFromPrev(copy);
        m_floats->RestoreState(PageFloatState{}, copy);
    }
}

MutableTableCellWithFloats::~MutableTableCellWithFloats() = default;

MutableTableCellWithFloats* MutableTableCellWithFloats::Make(PaginationContext& context, MutableElementGroup* content,
                                                             const PaddingX4& padding) {
    PoolManagerSet* pools = context.Core().m_pools;
    if (pools == nullptr) KZR_LAYOUT_ASSERT_FAIL("context.Core().m_pools != nullptr");
    MutableObjectPool& pool = pools->FindFreePool<MutableTableCellWithFloats>();
    return ::new (static_cast<void*>(pool.Allocate())) MutableTableCellWithFloats(&pool, context, content, padding);
}

iConstElement* MutableTableCellWithFloats::FirstChild() { return m_content; }

iMutableElement* MutableTableCellWithFloats::Clone(PaginationContext& context, iMutableElement* prev) {
    MutableElementGroup* content = nullptr;
    if (m_content != nullptr) content = AsGroup(context, m_content->Clone(context, nullptr));
    PoolManagerSet* pools = context.Core().m_pools;
    if (pools == nullptr) KZR_LAYOUT_ASSERT_FAIL("context.Core().m_pools != nullptr");
    MutableObjectPool& pool = pools->FindFreePool<MutableTableCellWithFloats>();
    auto* copy = ::new (static_cast<void*>(pool.Allocate()))
        MutableTableCellWithFloats(&pool, context, content, m_padding, prev, *m_floats);
    copy->m_content_wrapped = m_content_wrapped;
    return copy;
}

void MutableTableCellWithFloats::KeepChildrenAlive() {
    MarkChainAlive(m_content);
    if (iMutableElement* pending = m_floats->PendingFloat()) MarkChainAlive(pending);
}

ResultBox& MutableTableCellWithFloats::PlaceContent(PaginationContext& context, ResultBox& result) {
    PaginationContextCore& core = context.Core();
    const IntVec2 size = AvailableSizeOf(context);
    // The most a later area can give the cell: the page's content height
    // (the outer cell's, for a cell inside a cell). A measuring pass has no
    // later area: its floats are measured where they are.
    Int32 later_height = 0;
    const bool measuring = ((context.m_flags[0] | context.m_flags[1]) & kMeasuringPass) != 0;
    if (const FloatManager* outer = core.m_float_manager.get(); outer != nullptr && !measuring)
        later_height = outer->IsCellContext() ? outer->CellLaterHeight() : outer->ContentAreaSize().y;
    CellFloatScope scope(core, m_floats);
    FloatManager& floats = core.Floats();
    ResetForArea(floats, size);
    floats.SetCellLaterHeight(later_height);

    FloatPlacementFrame frame(floats);
    core.m_page_width = size.x;
    core.m_page_height = size.y;

    const UInt8 sd = context.m_flow_side & 3;
    const UInt8 fd = context.m_cross_side & 3;
    auto inner = std::make_unique<PaginationContext>(context);
    inner->m_depth = context.m_depth < INT32_MAX ? context.m_depth + 1 : INT32_MAX;
    inner->m_available = BoxExtent{};
    const IntVec2 cell{Clamp(Int64{size.x} - std::llabs(Int64{m_padding.m_left} + m_padding.m_right)),
                       Clamp(Int64{size.y} - std::llabs(Int64{m_padding.m_up} + m_padding.m_down))};
    inner->m_available.m_extent[fd] = cell[AxisOf(fd)];
    inner->m_available.m_extent[sd] = cell[AxisOf(sd)];
    inner->m_flags[0] &= ~UInt32(0x20 | 0x1000);
    inner->m_flags[1] &= ~UInt32(0x20 | 0x1000);
    // The cell is the page of its float manager: positions are taken from
    // the cell's corner, where its content starts after the padding.
    inner->m_x = m_padding.m_left;
    inner->m_y = m_padding.m_up;
    // What a retry of the cell's content starts again from.
    frame.PageStart().Capture(*inner);
    frame.AttemptStart().Capture(*inner);

    if (!m_content_wrapped && m_content != nullptr) {
        m_content = MutableElementGroup::MakeBlank(*inner, nullptr, m_content);
        m_content_wrapped = 1;
    }

    const IntVec2 offset{m_padding.m_left, m_padding.m_up};
    bool floats_pending = false;
    bool pending_before_content = false;
    if (iMutableElement* pending = floats.PendingFloat()) {
        floats.DropPendingFloat();
        MutableElementGroup* group = MutableElementGroup::MakeBlank(*inner, nullptr, pending);
        PlaceCellContent(frame, group, *inner, result, cell, offset);
        floats_pending = floats.PendingFloat() != nullptr;
        pending_before_content = floats_pending;
    }
    if (m_content != nullptr && !floats_pending) {
        m_content = AsGroup(*inner, PlaceCellContent(frame, m_content, *inner, result, cell, offset));
        floats_pending = false;
    }

    // The cell's floats and the content recorded around them, in layer order.
    ContentBlock& block = result.Block();
    floats.WriteLayers(block);

    BoxExtent extent = result.BlockExtent();
    for (UInt8 d = 0; d < 4; ++d) {
        extent.m_extent[d] = Clamp(Int64{extent.m_extent[d]} + extent.m_margin[d]);
        extent.m_margin[d] = 0;
    }
    for (const PlacedFloatRecord& f : floats.StoredFloats()) {
        if ((f.m_flags & PlacedFloatRecord::eActive) == 0) continue;
        BBoxFindingStream measure;
        measure.AddElements(floats.FloatElements(f));
        const LayoutRect bounds = measure.BoundingBox();
        const Int64 left = Int64{f.m_x} + bounds.x;
        const Int64 top = Int64{f.m_y} + bounds.y;
        BoxExtent area;
        area.m_extent[eLeftDir] = Clamp(-left);
        area.m_extent[eUpDir] = Clamp(-top);
        area.m_extent[eRightDir] = Clamp(left + std::max(0, bounds.width));
        area.m_extent[eDownDir] = Clamp(top + std::max(0, bounds.height));
        extent.Merge(area, IntVec2{});
    }
    // Floats reaching below the cell push what follows down without making
    // the cell taller.
    Int64 overhang = 0;
    for (const PlacedFloatRecord& f : floats.StoredFloats()) {
        if ((f.m_flags & PlacedFloatRecord::eActive) == 0) continue;
        const LayoutRect& r = f.m_rect;
        if (r.y > size.y || Int64{r.x} + r.width < 0 || r.x > size.x) continue;
        overhang = std::max(overhang, Int64{r.y} + r.height - extent.m_extent[eDownDir]);
    }
    extent.m_margin[eDownDir] = Clamp(std::max<Int64>(0, overhang));
    result.SetBlockExtent(extent);

    if (result.m_overstack != nullptr) {
        m_content = AsGroup(*inner, result.m_overstack);
        result.m_overstack = this;
        MarkChainAlive(this);
        KeepChildrenAlive();
        result.m_flags |= ResultBox::OverStack;
    } else if (result.m_next != nullptr) {
        m_content = AsGroup(*inner, result.m_next);
        result.m_placed = this;
        result.m_next = nullptr;
        result.m_overstack = this;
        MarkChainAlive(this);
        result.m_flags |= ResultBox::OverStack;
    } else if (floats.PendingFloat() != nullptr) {
        if (!pending_before_content) m_content = nullptr;
        result.m_overstack = this;
        MarkChainAlive(this);
        result.m_flags |= ResultBox::OverStack;
    } else {
        result.m_placed = this;
        if (m_content != nullptr && result.m_next == nullptr) m_content = nullptr;
    }
    return result;
}

iConstElement* MutableTableCellWithFloats::PlaceCellContent(FloatPlacementFrame& frame, iMutableElement* element,
                                                            PaginationContext& context, ResultBox& result,
                                                            IntVec2 size, IntVec2 offset) {
    FloatManager& floats = frame.Floats();
    PaginationContextCore& core = context.Core();
    PromiseStream* promise = core.Promise();
    if (promise == nullptr) KZR_LAYOUT_ASSERT_FAIL("context.Core().Promise() != nullptr");

    auto box = std::make_unique<ResultBox>();
    iMutableElement* x = element;
    // NeedsPageRetry answers false once the float manager's own cap is
    // reached, so the retries end.
    for (;;) {
        iMutableElement* clone = CloneMutablePart(x, context);
        DetachFromPrev(clone);
        box->InitRoot(*promise, &floats.CreateFilterBuffer());
        box->SetPreMove(offset);
        box->SetPostMove(eRightDir, Clamp(-Int64{offset.x}));
        box->SetPostMove(eDownDir, Clamp(-Int64{offset.y}));

        PaginationContext::PageFrame page;
        page.m_margins[0] = m_padding.m_left;
        page.m_margins[1] = m_padding.m_up;
        page.m_margins[2] = m_padding.m_right;
        page.m_margins[3] = m_padding.m_down;
        page.m_offset = offset;
        page.m_size = size;
        page.m_column = LayoutRect{offset.x, offset.y, size.x, size.y};
        context.SetPageReferencePositions(&box->Block(), page, false);
        frame.BeginFrameTag();

        PlaceOrSkip(*x, context, *box);
        result.m_placed = box->m_placed;
        result.m_next = box->m_next;
        result.m_flags = box->m_flags;
        if (!floats.NeedsPageRetry()) {
            if (clone != nullptr) DestroyChain(clone);
            break;
        }
        x->DestroySelf();
        if (clone == nullptr) KZR_LAYOUT_ASSERT_FAIL("clone != 0");
        frame.CountRetry();
        box->DiscardContentBlock();
        box = std::make_unique<ResultBox>();
        frame.AttemptStart().Restore(context);
        floats.RetryPage(IntVec2{core.m_page_width, core.m_page_height});
        floats.ClearFlags(FloatManager::eFloatChanged);
        x = clone;
    }

    if (box->m_content.IsValid()) FinalizePageBox(frame.Tag().c_str(), &floats.CreateFilterBuffer(), *box);
    if (box->m_overstack != nullptr) {
        result.m_overstack = box->m_overstack;
        box->m_overstack = nullptr;
        MarkChainAlive(result.m_overstack);
        result.m_flags |= ResultBox::OverStack;
    } else {
        result.m_placed = box->m_placed;
        result.m_next = box->m_next;
    }
    if (result.m_overstack != nullptr && box->Has(ResultBox::PlacedLine)) result.m_flags |= ResultBox::PlacedLine;
    if (box->m_content.IsValid()) {
        result.MergeChildExtent(*box, IntVec2{});
        box->ReleaseContent();
    }
    return x;
}

}  // namespace kzr::Layout

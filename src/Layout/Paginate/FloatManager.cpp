#include "Layout/Paginate/FloatManager.h"

#include <algorithm>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationStateRecord.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Stream/iContentHandler.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"

namespace kzr::Layout {

namespace {

// Raster units of a layout length: fractions above about 1e-15 round up.
Int32 FloatRasterUnits(Int32 length) {
    return RoundHalfEvenSaturated(double(length) * FloatManager::kRasterScale + 0.499999999999999);
}

}  // namespace

FloatManager::FloatManager(PaginationContextCore& core, bool cell_context)
    : m_core(&core),
      m_cell_context(cell_context),
      m_coverage(std::make_unique<PDF::AggRasterizer>()) {
    // The page's buffer last: it binds to a complete manager.
    m_current = std::make_unique<FloatFilteringBuffer>(*this);
}

FloatManager::~FloatManager() {
    // The linked pool buffers die with the promise stream; only ours go here.
    m_closed.clear();
    m_stack.clear();
    m_current.reset();
}

void FloatManager::DropBuffers() {
    PromiseStream* promise = m_core->Promise();
    for (auto& buffer : m_closed) buffer->Reset(promise);
    m_closed.clear();
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) (*it)->Reset(promise);
    m_stack.clear();
    m_current->Reset(promise);
}

void FloatManager::StartPage(const IntVec2* size) {
    if (size != nullptr) m_page_size = *size;
    m_flags = 0;
    m_nesting_level = 0;
    m_retry_count = 0;
    m_placed = m_resolved = m_requested = m_reserved = m_positions_used = 0;
    DropBuffers();
    ResetPage(m_tracking ? &m_page_size : nullptr);
}

void FloatManager::ResetPage(const IntVec2* size) {
    if (size == nullptr) {
        m_raster_size = IntVec2{};
        return;
    }
    m_raster_size = IntVec2{std::max(0, FloatRasterUnits(size->x)), std::max(0, FloatRasterUnits(size->y))};
}

void FloatManager::RetryPage(IntVec2 size) {
    m_page_size = size;
    ResetPage(&size);
    m_flags &= ~eRelayout;
    ++m_retry_count;
    DropBuffers();
}

void FloatManager::RestartPage(const IntVec2* size, bool) {
    StartPage(size);
}

void FloatManager::CommitPage() {
    m_positions_used = 0;
    m_placed = m_resolved = m_requested = m_reserved = 0;
}

bool FloatManager::NeedsPageRetry() const {
    const bool settled =
        m_placed != 0 && m_placed == m_expected && m_resolved >= m_requested && m_positions_used == m_reserved;
    if ((m_flags & eRelayout) != 0 && m_retry_count <= 23) return !settled;
    if (m_requested == 0 || m_requested == m_resolved) return false;
    if (m_requested > m_resolved) return !settled;
    return m_placed < m_float_records ? !settled : false;
}

FloatFilteringBuffer& FloatManager::CreateFilterBuffer() {
    if (m_nesting_level <= 0) return *m_current;
    while (m_stack.size() < size_t(m_nesting_level)) m_stack.push_back(std::make_unique<FloatFilteringBuffer>(*this));
    return *m_stack[size_t(m_nesting_level) - 1];
}

void FloatManager::CloseFilterLevel() {
    m_closed.push_back(std::move(m_current));
    for (auto& buffer : m_stack) m_closed.push_back(std::move(buffer));
    m_stack.clear();
    m_current = std::make_unique<FloatFilteringBuffer>(*this);
}

void FloatManager::WriteLayers(iContentHandler& out) {
    PromiseStream* promise = m_core->Promise();
    // Without floats all content lies at depth 0: recording order is the
    // order by depth.
    for (const auto& buffer : m_closed) buffer->ReplayInto(out, promise);
    for (const auto& buffer : m_stack) buffer->ReplayInto(out, promise);
    m_current->ReplayInto(out, promise);
    DropBuffers();
}

UInt32 FloatManager::PageDrawingRecords() const {
    UInt64 total = 0;
    for (const auto& buffer : m_closed) total += buffer->DrawingRecordCount();
    for (const auto& buffer : m_stack) total += buffer->DrawingRecordCount();
    total += m_current->DrawingRecordCount();
    return UInt32(std::min<UInt64>(total, 0xFFFFFFFFu));
}

void FloatManager::RecordReferencePosition(Int32 kind, const LayoutRect& rect) {
    if (kind < 0 || kind >= 19) return;
    m_reference_rects[kind] = rect;
}

LayoutRect FloatManager::PageAreaRect(Int32 horizontal_area, Int32 vertical_area) const {
    const UInt32 h = ReferenceIndexOfHorizontalRange(horizontal_area);
    const UInt32 v = ReferenceIndexOfVerticalRange(vertical_area);
    const LayoutRect& hr = m_reference_rects[h < 19 ? h : 0];
    const LayoutRect& vr = m_reference_rects[v < 19 ? v : 0];
    return LayoutRect{hr.x, vr.y, hr.width, vr.height};
}

bool FloatManager::HasFloatRasterIntersection(const LayoutRect&) const { return false; }

std::vector<LayoutRect> FloatManager::FreeIntervals(const LayoutRect& area) const {
    if (area.width <= 0) return {};
    return {LayoutRect{area.x, area.y, area.width, area.height}};
}

void FloatManager::SaveState(PageFloatState& out) const {
    out.m_first = 0;
    out.m_second = 0;
    out.m_items.clear();
    out.m_pending = m_pending_float;
}

void FloatManager::RestoreState(const PageFloatState&, iMutableElement* pending_clone) {
    m_pending_float = pending_clone;
}

void FloatManager::SetTracking(bool on) {
    if (on && !m_tracking) {
        m_tracking = true;
        ResetPage(&m_page_size);
        m_flags |= eRelayout;
        return;
    }
    if (!on) m_tracking = false;
}

void FloatManager::AddBoundingBox(const LayoutRect& rect) {
    m_boxes.push_back(rect);
    const Int64 x0 = std::min<Int64>(m_box_union.x, rect.x);
    const Int64 y0 = std::min<Int64>(m_box_union.y, rect.y);
    const Int64 x1 = std::max<Int64>(Int64(m_box_union.x) + m_box_union.width, Int64(rect.x) + rect.width);
    const Int64 y1 = std::max<Int64>(Int64(m_box_union.y) + m_box_union.height, Int64(rect.y) + rect.height);
    m_box_union = LayoutRect{SaturateToInt32(x0), SaturateToInt32(y0), SaturateToInt32(x1 - x0), SaturateToInt32(y1 - y0)};
    ++m_pending_boxes;
}

bool FloatManager::OverlapsFloatArea(const LayoutRect& rect) {
    if ((m_flags & eRasterStale) != 0) RebuildFloatArea();
    return m_trees[1].Overlaps(rect);
}

void FloatManager::RebuildFloatArea() { m_flags &= ~eRasterStale; }

}  // namespace kzr::Layout

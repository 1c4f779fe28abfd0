#pragma once
// kzr::Layout::FloatManager: the float context of one page or of one table
// cell that holds floats: the buffers the page's content is recorded into,
// the reference rectangles that content reported, the float-tracking switch,
// the per-page counters that decide whether a page must be placed again,
// and the output of the finished page.
//
// Built for pages without floats: no float is ever registered, so a page
// never needs another attempt and the area queries find nothing in the way.
// Registering, rasterising and retrying floats come with the float
// placement.
#include <memory>
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Paginate/FloatFilteringBuffer.h"
#include "Layout/Paginate/ResultBox.h"

namespace kzr::Layout {

class iContentHandler;
class iMutableElement;
class PaginationContextCore;
struct PageFloatState;

class FloatManager {
public:
    // Bits of the flag word.
    static constexpr UInt32 eRelayout = 0x8;
    static constexpr UInt32 eShapesPresent = 0x10;
    static constexpr UInt32 eRasterStale = 0x400;

    // Rasters start at 1024 x 1024 raster units of 10 layout units.
    static constexpr double kRasterScale = 0.1;
    static constexpr Int32 kInitialRasterSize = 1024;

    FloatManager(PaginationContextCore& core, bool cell_context = false);
    FloatManager(const FloatManager&) = delete;
    FloatManager& operator=(const FloatManager&) = delete;
    ~FloatManager();

    // Page cycle ---------------------------------------------------------------------
    // A page with no floats: records the size when given, clears the flag
    // word, the counters and the page's buffers.
    void StartPage(const IntVec2* size = nullptr);
    // Empties the outline rasteriser for a page of `size` (none: empty).
    void ResetPage(const IntVec2* size);
    // Prepares the next attempt at the same page.
    void RetryPage(IntVec2 size);
    // StartPage that keeps the stored float shapes (none without floats).
    void RestartPage();
    // The page was accepted: commits its floats and clears the per-page
    // counters.
    void CommitPage();
    // Whether the page's body must be placed again.
    bool NeedsPageRetry() const;

    // Buffers ------------------------------------------------------------------------
    // The buffer of the current nesting level (the page's at level 0).
    FloatFilteringBuffer& CreateFilterBuffer();
    // The page box is complete: its buffers join the closed ones that the
    // page's output writes.
    void CloseFilterLevel();
    // Writes the page's recorded content (the closed buffers, then the
    // current one) into `out` and empties the buffers.
    void WriteLayers(iContentHandler& out);
    // Drawing records of the page so far (what a no-progress check reads).
    UInt32 PageDrawingRecords() const;

    // Reference rectangles reported by the page's content, by kind 0..18;
    // kinds outside that range are not recorded.
    void RecordReferencePosition(Int32 kind, const LayoutRect& rect);
    // {x of the horizontal area's reference, y of the vertical one's, width
    // of the horizontal one, height of the vertical one}; page-area codes
    // above 13 read kind 0.
    LayoutRect PageAreaRect(Int32 horizontal_area, Int32 vertical_area) const;

    // Floats -------------------------------------------------------------------------
    // No float occupies any part of the rectangle.
    bool HasFloatRasterIntersection(const LayoutRect& rect) const;
    // The free horizontal intervals {x, width} of an area: the whole area.
    std::vector<LayoutRect> FreeIntervals(const LayoutRect& area) const;
    // The float state a page cache keeps for a page start, and its restore.
    void SaveState(PageFloatState& out) const;
    void RestoreState(const PageFloatState& state, iMutableElement* pending_clone);
    void DropPendingFloat() { m_pending_float = nullptr; }
    iMutableElement* PendingFloat() const { return m_pending_float; }

    // Tracking and sizes -----------------------------------------------------------------
    bool IsTracking() const noexcept { return m_tracking; }
    // On from off resets the outline rasteriser to the saved page size and
    // asks for the page to be laid out again; off clears tracking only.
    void SetTracking(bool on);
    UInt32 Flags() const noexcept { return m_flags; }
    void SetFlags(UInt32 bits) noexcept { m_flags |= bits; }
    void ClearFlags(UInt32 bits) noexcept { m_flags &= ~bits; }
    IntVec2 PageSize() const noexcept { return m_page_size; }
    IntVec2 RasterSize() const noexcept { return m_raster_size; }
    void SetContentAreaSize(Int32 width, Int32 height) noexcept { m_content_area = IntVec2{width, height}; }
    IntVec2 ContentAreaSize() const noexcept { return m_content_area; }
    bool IsCellContext() const noexcept { return m_cell_context; }
    Int32 NestingLevel() const noexcept { return m_nesting_level; }
    void SetNestingLevel(Int32 level) noexcept { m_nesting_level = level; }
    UInt32 RetryCount() const noexcept { return m_retry_count; }
    PaginationContextCore& Core() const noexcept { return *m_core; }

private:
    void DropBuffers();

    PaginationContextCore* m_core;
    bool m_cell_context;
    bool m_tracking = false;
    UInt32 m_flags = 0;
    IntVec2 m_page_size;
    IntVec2 m_raster_size{kInitialRasterSize, kInitialRasterSize};
    IntVec2 m_content_area;
    Int32 m_nesting_level = 0;
    UInt32 m_retry_count = 0;
    // Counters NeedsPageRetry reads; all stay 0 without floats.
    UInt32 m_placed = 0;
    UInt32 m_expected = 0;
    UInt32 m_resolved = 0;
    UInt32 m_requested = 0;
    UInt32 m_reserved = 0;
    UInt32 m_positions_used = 0;
    UInt32 m_float_records = 0;
    std::unique_ptr<FloatFilteringBuffer> m_current;
    std::vector<std::unique_ptr<FloatFilteringBuffer>> m_stack;
    std::vector<std::unique_ptr<FloatFilteringBuffer>> m_closed;
    LayoutRect m_reference_rects[19];
    iMutableElement* m_pending_float = nullptr;
};

}  // namespace kzr::Layout

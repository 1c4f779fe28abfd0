#pragma once
// kzr::Layout::FloatManager: the float context of one page or of one table
// cell that holds floats: the buffers the page's content is recorded into,
// the reference rectangles that content reported, the float-tracking switch,
// the per-page counters that decide whether a page must be placed again,
// and the output of the finished page.
//
// Floats registered during an attempt at a page are kept as placed-float
// records; their area lives in three forms: the float raster (bi-level rows
// at a tenth of the layout resolution, which line ranges read as free runs),
// six occupancy trees (placed content and five float classes) and the
// vertical extents of the class 1 and 2 floats. Content that meets a float
// placed or moved in the same attempt makes the page be laid out again; the
// attempts at one page are capped.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Paginate/FloatFilteringBuffer.h"
#include "Layout/Paginate/OpenHashTable.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Stream/BinaryShapeStorage.h"
#include "Layout/Stream/FloatOccupancyTree.h"
#include "Layout/Stream/StreamContent.h"

namespace kzr::PDF {
class AggRasterizer;
}

namespace kzr::Layout {

class iContentHandler;
class iMutableElement;
class PaginationContextCore;
struct PageFloatState;

// Distances kept free around a float's body.
struct FloatMargins {
    Int32 left = 0;
    Int32 top = 0;
    Int32 right = 0;
    Int32 bottom = 0;
};

// A box given by its four extents around the origin: x from -left to right,
// y from -up to down.
struct FloatBand {
    Int32 left = 0;
    Int32 up = 0;
    Int32 right = 0;
    Int32 down = 0;
};

// A horizontal run {x, length}.
struct FloatRun {
    Int32 x = 0;
    Int32 length = 0;
};

// One float of the page, in registration order (the stored floats).
struct PlacedFloatRecord {
    // Flag bits.
    static constexpr UInt32 eActive = 0x1;         // part of the float area
    static constexpr UInt32 eRegistered = 0x2;     // registered since the last retry or commit
    static constexpr UInt32 eNegativeOffset = 0x4;
    static constexpr UInt32 eSelected = 0x8;       // selected for placement on this page
    static constexpr UInt32 eCommitted = 0x10;     // on an accepted page, never selected again
    static constexpr UInt32 eObstructionA = 0x20;
    static constexpr UInt32 eDeferred = 0x40;      // selected for an accepted page, not placed on it
    static constexpr UInt32 eAlone = 0x80;         // page spanning: a retry re-places it alone
    static constexpr UInt32 eWrapFill = 0x100;
    static constexpr UInt32 ePlacedAlone = 0x200;
    static constexpr UInt32 eFirstAlone = 0x400;
    static constexpr UInt32 eMayMove = 0x800;      // new float that may move vertically
    static constexpr UInt32 eClass4 = 0x1000;
    static constexpr UInt32 eClass5 = 0x2000;
    // The float flags a registration keeps from the floating box.
    static constexpr UInt32 kBoxFlagMask = 0x31A4;

    Int32 m_x = 0;
    Int32 m_y = 0;
    FloatMargins m_margins;
    // Its upper 32 bits are the group key that retries compare.
    UInt64 m_placement_key = 0;
    // The float's shape elements in the float content store.
    UInt32 m_first_element = 0;
    UInt32 m_element_count = 0;
    // The float's outline in the point pool (relative to m_x, m_y).
    UInt32 m_first_point = 0;
    UInt32 m_point_count = 0;
    UInt32 m_id = OpenHashTable::kEmptyKey;
    UInt32 m_index = 0;
    // What rasterising the float found (wrap margins included), and its
    // height again.
    LayoutRect m_rect;
    Int32 m_rect_height = 0;
    // Its upper 32 bits are cleared by a retry.
    UInt64 m_registration_value = 0;
    UInt32 m_flags = 0;
    // Set when rasterising moved the float down.
    Int32 m_moved = 0;
    // The size the floating box was placed with.
    IntVec2 m_placed_size;
    bool m_follow_horizontal = false;
    bool m_follow_vertical = false;

    UInt32 GroupKey() const noexcept { return UInt32(m_placement_key >> 32); }
};

// What a floating box hands to FloatManager::RegisterFloat.
struct FloatRegistration {
    UInt32 id = OpenHashTable::kEmptyKey;
    // Outline points relative to the position; none: the placed size's rectangle.
    std::vector<IntVec2> outline;
    // The float's shape elements (copied into the float content store).
    ElementSpan elements;
    IntVec2 position;
    UInt64 registration_value = 0;
    FloatMargins margins;
    bool follow_horizontal = false;
    bool follow_vertical = false;
    UInt64 placement_key = 0;
    // Float flags from the box (masked by PlacedFloatRecord::kBoxFlagMask).
    UInt32 flags = 0;
    IntVec2 placed_size;
    // The box's rotation in degrees (0 = none), turning its outline about its centre.
    double rotation = 0.0;
    // A box without outline asks to be reported by its rectangle.
    bool report_box = false;
};

// The float area of a page as rectangles, by class 1..5 (index 0..4), and
// its rows: what CollectFloatShapes hands on to a restart or a header area.
struct FloatShapeRecord {
    BinaryShapeStorage m_area;
    std::array<std::vector<LayoutRect>, 5> m_class_rects;
};

// A float that does not push text away; its rectangle is still asked about
// (page coordinates, layout units).
struct NonObstructingFloat {
    UInt32 id = OpenHashTable::kEmptyKey;
    LayoutRect rect;
};

// The registry entry of a page-spanning float: an attempt at the page
// lays the float out again at the size an earlier attempt gave it. It
// belongs to its page: the next page gives the next piece its whole area.
struct PageSpanningEntry {
    UInt32 id = OpenHashTable::kEmptyKey;
    // The size and vertical position of its last registration.
    IntVec2 size;
    Int32 y = 0;
    bool active = false;
};

// What positioning floats inside another float saves and restores: the
// origin registrations and reference rectangles are taken against, and the
// reference rectangles reported so far.
struct FloatPositionTracking {
    IntVec2 origin;
    std::array<LayoutRect, 19> reference_rects{};
};

class FloatManager {
public:
    // Bits of the flag word.
    static constexpr UInt32 eHasFloats = 0x1;  // a float registered for the current area
    static constexpr UInt32 eRelayout = 0x8;
    static constexpr UInt32 eShapesPresent = 0x10;
    static constexpr UInt32 eExtentsUnsorted = 0x20;
    static constexpr UInt32 eRasteriseStored = 0x100;
    static constexpr UInt32 eRetryCleared = 0x200;
    static constexpr UInt32 eRasterStale = 0x400;
    static constexpr UInt32 eFloatChanged = eRelayout | eRasterStale;
    static constexpr UInt32 eBottomMarginRef = 0x800;
    static constexpr UInt32 eContentRef = 0x1000;

    // Attempts at one page stop after this many retries, settled or not.
    static constexpr UInt32 kMaxPageRetries = 23;
    // Occupancy trees: 0 placed content, 1 every float's full rectangle,
    // 2 the rectangles less their wrap margins, 3 page-spanning floats,
    // 4 and 5 the two wrap kinds that block whole areas.
    static constexpr UInt32 kTreeCount = 6;

    // Rasters start at 1024 x 1024 raster units of 10 layout units.
    static constexpr double kRasterScale = 0.1;
    static constexpr Int32 kInitialRasterSize = 1024;

    FloatManager(PaginationContextCore& core, bool cell_context = false);
    FloatManager(const FloatManager&) = delete;
    FloatManager& operator=(const FloatManager&) = delete;
    ~FloatManager();

    // Page cycle ---------------------------------------------------------------------
    // Begins a page without floats: records the size when given (held to
    // the layout's page limit); clears the flag word, the counters, the
    // stored floats, the float area, the trees, the extent lists, the
    // content boxes and the page's buffers. The placed-float table and the
    // pending placed ids stay.
    void StartPage(const IntVec2* size = nullptr);
    // Empties the outline rasteriser and clips it to the raster size of a
    // page of `size` (none: an empty clip, which rasterises nothing).
    void ResetPage(const IntVec2* size);
    // Prepares the next attempt at the same page: selects the floats it
    // places, drops the others from the float area and rebuilds it.
    void RetryPage(IntVec2 size);
    // StartPage that keeps the stored shape lists; with `keep` and stored
    // class 1 rectangles they are rasterised again at once. Without `keep`
    // (a header or footer is done) the ids it placed are dropped: those
    // floats come back on every page.
    void RestartPage(const IntVec2* size = nullptr, bool keep = false);
    // RestartPage keeping the float shapes; the placed-float table becomes
    // `placed_ids` and the closed buffers are dropped.
    void RestartPageKeepingFloats(const std::vector<UInt32>& placed_ids);
    // A page restarted for its header or footer keeps the floats placed on
    // it: the float area is stored and the placed-float table kept.
    void CarryOverPlacedFloats();
    // The page was accepted: registered floats become committed, selected
    // but unplaced ones deferred; the per-page counters are cleared.
    // The deferred mark lasts until the next page start, which drops every
    // stored float: a float that does not fit reaches a later page as the
    // overstack of its own placement, never through a kept set of ids.
    void CommitPage();
    // Whether the page's body must be placed again (never after
    // kMaxPageRetries retries).
    bool NeedsPageRetry() const;
    // The same question under its other name.
    bool NeedsRetry() const { return NeedsPageRetry(); }
    // Whether a retry of the page places the float of `id` again.
    bool IsRetryFloat(UInt32 id) const { return m_retry_table.Contains(id); }

    // Float registration and the float area --------------------------------------------
    // A floating box placed at reg.position asks to obstruct text. Returns
    // the position the float keeps (an earlier one when it may not follow
    // its anchor). Counts a change and asks for another attempt when a
    // known float moved; a new float is stored and rasterised.
    IntVec2 RegisterFloat(const FloatRegistration& reg);
    // The stored float of an id, or nullptr.
    PlacedFloatRecord* FindStoredFloat(UInt32 id);
    const std::vector<PlacedFloatRecord>& StoredFloats() const noexcept { return m_placed_floats; }
    // Floats placed on the page (what a float already placed is checked
    // against) and the ids placed since the last flush.
    void SetPlacedFloats(const std::vector<UInt32>& ids);
    void AddPendingPlaced(UInt32 id) { m_pending_placed.push_back(id); }
    void FlushPlacedFloats();
    bool IsPlacedOnPage(UInt32 id) const noexcept { return m_placed_table.Contains(id); }
    std::vector<UInt32> PlacedFloatIds() const { return m_placed_table.Keys(); }

    // Keeps the page's float area for the next attempt after a restart.
    void StoreFloatShapes();
    // Copies the float area's rows and the class rectangles into `out`.
    void CollectFloatShapes(FloatShapeRecord& out) const;
    // Rasterises the stored shape lists into the class trees and unites the
    // stored area with the float area.
    void RebuildStoredShapes();
    // The float shapes of the page's header and footer (either may be
    // none) join the stored shapes; the stored area becomes their union.
    // True when anything was added: RebuildStoredShapes then brings them
    // into the float area.
    bool AddHeaderFooterAreas(const FloatShapeRecord* header, const FloatShapeRecord* footer);
    // Rectangles kept for class 1..5 (index 0..4) across a restart.
    size_t StoredRectCount(UInt32 index) const noexcept { return index < 5 ? m_stored_rects[index].size() : 0; }
    // Rebuilds every class tree, the extent lists and the float area from
    // the active stored floats (and the stored shapes when marked).
    void RebuildFloatArea();

    // The free runs {x, length} of `shape` inside `band` across every row
    // the band spans, converted by `factor`. No row: one run over the whole
    // band. Otherwise a first run {-band.left, 0} and then each free span.
    void FreeRunsInBand(const BinaryShapeStorage& shape, const FloatBand& band, double factor,
                        std::vector<FloatRun>& out) const;
    // The free runs {x, length} of a rectangle in layout units of the page,
    // left to right, in layout units: FreeRunsInBand of the float area over
    // every raster row the rectangle touches, without the leading marker
    // run. No float (or tracking off): one run over the whole rectangle.
    // The area is rebuilt first when stale.
    void FreeRunsOfRect(const LayoutRect& rect, std::vector<FloatRun>& out);
    // Whether a class 4 float meets `rect` (layout units of the page).
    bool HitsStoredFloats(const LayoutRect& rect);
    // The current float area (raster units: layout units x kRasterScale).
    const BinaryShapeStorage& FloatArea() const noexcept { return m_raster[m_raster_current]; }
    // The page rectangle floats are kept inside: (0, 0, page size).
    LayoutRect PageRect() const noexcept { return LayoutRect{0, 0, m_page_size.x, m_page_size.y}; }
    // Floats registered in this attempt, and the attempt counter.
    UInt32 RegistrationCount() const noexcept { return m_registrations; }
    UInt32 AttemptCount() const noexcept { return m_retry_count; }

    // Buffers ------------------------------------------------------------------------
    // The buffer of the current nesting level (the page's at level 0).
    FloatFilteringBuffer& CreateFilterBuffer();
    // The page box is complete: its buffers join the closed ones that the
    // page's output writes.
    void CloseFilterLevel();
    // Writes the page's recorded content into `out`: every layer piece of
    // the closed buffers, then the stack's and the current one, sorted
    // stably by depth and layer index, inside the page clip and transform
    // when set and shifted by the vertical alignment; then empties the
    // buffers. The alignment measures without consuming replacements.
    void WriteLayers(iContentHandler& out);
    // 2: centre the content in the content area's height, 3: bottom, other
    // values: no shift.
    void SetVerticalAlignment(UInt8 alignment) noexcept { m_vertical_alignment = alignment; }
    UInt8 VerticalAlignment() const noexcept { return m_vertical_alignment; }
    void SetPageClip(const std::optional<LayoutRect>& clip) { m_page_clip = clip; }
    void SetPageTransform(const std::optional<Common::Matrix2D>& matrix) { m_page_transform = matrix; }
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
    // Whether a float occupies part of the rectangle (never while tracking
    // is off). Reads the float area as it is: callers rebuild a stale area
    // first (RebuildRaster), the float placement asks while it builds one.
    bool HasFloatRasterIntersection(const LayoutRect& rect) const;
    // The free horizontal intervals {x, y, width, height} of an area, left
    // to right (FreeRunsOfRect); none for an area without width.
    std::vector<LayoutRect> FreeIntervals(const LayoutRect& area);
    // The float state a page cache keeps for a page start, and its restore.
    void SaveState(PageFloatState& out) const;
    void RestoreState(const PageFloatState& state, iMutableElement* pending_clone);
    void DropPendingFloat() { m_pending_float = nullptr; }
    // A float placed inside a line records its insertion with itself as the
    // inserter, and the line's block reaches the page's buffers only after
    // the line has ended: the line hands such a float here instead of
    // destroying it. It is kept alive through the core's collections and
    // destroyed when the page's buffers are dropped (a page start, a retry,
    // the page's output), once nothing can replay its insertion.
    void KeepInserterUntilWritten(iMutableElement* element);
    size_t KeptInserterCount() const noexcept { return m_kept_inserters.size(); }
    iMutableElement* PendingFloat() const { return m_pending_float; }

    // Tracking and sizes -----------------------------------------------------------------
    bool IsTracking() const noexcept { return m_tracking; }
    // On from off resets the outline rasteriser to the saved page size and
    // asks for the page to be laid out again; off clears tracking only.
    void SetTracking(bool on);
    UInt32 Flags() const noexcept { return m_flags; }
    // Whether a float was registered since the area began: what content
    // asks before it checks itself against floats.
    bool HasFloats() const noexcept { return (m_flags & eHasFloats) != 0; }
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

    // ---- float filtering buffer (added by the buffer's owner) -------------------------
    // Until the float placement exists, no float is placed: no raster to
    // rebuild, nothing to keep boxes for and no area a box could overlap.
    // The first buffer of the page, whose tracked boxes region clips read.
    const FloatFilteringBuffer& MainFilterBuffer() const noexcept { return *m_current; }
    // Ids of the floats inserted through the buffers since the last flush:
    // the same stack the placed-float table is filled from.
    std::vector<UInt32>& InsertedFloats() noexcept { return m_pending_placed; }
    // Floats placed or moved during the current attempt at the page.
    UInt32 FloatChangeCount() const noexcept { return m_float_changes; }
    // The float area again from the placed floats (RebuildFloatArea).
    void RebuildRaster() { RebuildFloatArea(); }
    // Content placed while floats are handled: kept for the conflict test.
    void AddBoundingBox(const LayoutRect& rect);
    // Whether `rect` meets a float's full rectangle (tree 1); the area is
    // rebuilt first when stale.
    bool OverlapsFloatArea(const LayoutRect& rect);
    const std::vector<LayoutRect>& BoundingBoxes() const noexcept { return m_boxes; }
    const LayoutRect& BoundingBoxUnion() const noexcept { return m_box_union; }
    // ---- end of the float filtering buffer's section ----------------------------------

    // ---- float placement (defined in FloatPlacement.cpp) ----
    // The members that write the placed-float records, the float raster and
    // the trees from a float's shape elements read the data marked
    // "float placement data" below.
    //
    // Appends a placed-float record (flags | eActive), copies the float's
    // shape elements into the float content store, points the id at the new
    // record, rasterises it (RasterizeFloat) and sorts the extent lists when
    // marked unsorted. Returns the record (valid until the next append).
    PlacedFloatRecord& AddPlacedFloat(UInt32 id, ElementSpan elements, IntVec2 position, UInt64 placement_key,
                                      const FloatMargins& margins, UInt32 flags, UInt64 registration_value);
    // Draws the record's shape elements at its position into the float
    // raster (widened by its side margins, or as whole rows when both side
    // margins exceed the row width), pushes it below occupied space when it
    // may move, sets eRelayout when content already placed meets it, and
    // marks its rectangle into the class trees and extent lists. Returns the
    // rectangle (layout units, wrap margins included, inside the page).
    LayoutRect RasterizeFloat(PlacedFloatRecord& record);
    // Moves rect.y down to the next vertical extent (of list 1 with
    // eObstructionA in float_flags, else list 2) while rect still meets the
    // matching tree (3 or 2).
    void PushBelowOccupied(LayoutRect& rect, UInt32 float_flags) const;
    // Marks the boxes not yet in tree 0 into it.
    void FlushPendingBoxes();
    // Whether a reported content box meets the float raster.
    bool AnyBoxHitsFloatRaster() const;
    // The shape elements of a stored float in the float content store.
    ElementSpan FloatElements(const PlacedFloatRecord& record) const noexcept;
    // Floats whose both side margins exceed this (layout units) block whole
    // rows of the float raster; 0 (the default): the page width.
    void SetRowWidth(Int32 width) noexcept { m_row_width = width; }
    Int32 RowWidth() const noexcept { return m_row_width; }
    // The float raster's trees and extent lists, read by the queries.
    const FloatOccupancyTree& Tree(UInt32 index) const noexcept { return m_trees[index < kTreeCount ? index : 0]; }
    const std::vector<Int32>& ExtentList(UInt32 list) const noexcept { return m_extents[list == 1 ? 0 : 1]; }
    // Float id -> index of its newest placed-float record.
    const OpenHashTable& FloatIds() const noexcept { return m_float_ids; }
    // ---- end of the float placement section --------------------------------------------

    // ---- floating boxes (b3-floatmgr) ------------------------------------------------------
    // Floats that do not obstruct text, in insertion order; emptied by a
    // page start and by a retry (the attempt inserts them again).
    void AddNonObstructingRect(UInt32 id, const LayoutRect& rect);
    const std::vector<NonObstructingFloat>& NonObstructingRects() const noexcept { return m_non_obstructing; }
    // Whether `rect` meets a non-obstructing float's rectangle.
    bool HitsNonObstructingRect(const LayoutRect& rect) const noexcept;

    // Floats positioned inside a float: save the state, reset it to the
    // float's position, insert the nested floats, restore. Reset forgets
    // the reference rectangles reported outside the float; while an origin
    // is set, RegisterFloat takes positions relative to it and answers in
    // the same frame (stored floats stay in page coordinates).
    FloatPositionTracking SavePositionTracking() const;
    void ResetPositionTracking(IntVec2 origin);
    void RestorePositionTracking(const FloatPositionTracking& saved);
    IntVec2 PositionOrigin() const noexcept { return m_position_origin; }

    // Page-spanning floats (flag eAlone) registered with an id: the entry is
    // made or refreshed by RegisterFloat, kept over retries and restarts of
    // the page and dropped by a page start; EndPageSpanningFloat ends it
    // before. At most kMaxPageSpanningFloats entries are kept (the oldest
    // inactive one, else the oldest, makes room).
    static constexpr size_t kMaxPageSpanningFloats = 256;
    const PageSpanningEntry* FindPageSpanningFloat(UInt32 id) const noexcept;
    void EndPageSpanningFloat(UInt32 id) noexcept;
    const std::vector<PageSpanningEntry>& PageSpanningFloats() const noexcept { return m_spanning; }

    // The first page-spanning float whose content goes on past the page.
    // Set only while none is set; a retry or restart of the page forgets
    // it (the attempt sets it again), a page start does not: the next page
    // takes it (TakeFirstContinuingFloat).
    bool SetFirstContinuingFloat(iMutableElement* element) noexcept;
    iMutableElement* FirstContinuingFloat() const noexcept { return m_first_continuing; }
    iMutableElement* TakeFirstContinuingFloat() noexcept;
    // Positions (x, y) kept for the page's floats; entries past the used
    // count are free ((-1, 0) after a reset). A retry and a commit of the
    // page reset the list (ResetPositions). Answers the entry's index.
    UInt32 AddPosition(IntVec2 position);
    const std::vector<IntVec2>& Positions() const noexcept { return m_positions; }
    UInt32 PositionsUsed() const noexcept { return m_positions_used; }
    // ---- end of the floating boxes section ---------------------------------------------------

    // ---- cells with floats of their own -----------------------------------------------------
    // The most height a later area can give a cell's content (the page's
    // content height), set by the cell for each area: a float of the cell
    // too tall for the rest of the cell's area waits for the next one only
    // when that can be taller. 0: nothing to wait for.
    void SetCellLaterHeight(Int32 height) noexcept { m_cell_later_height = height; }
    Int32 CellLaterHeight() const noexcept { return m_cell_later_height; }
    // ---- end of the cells section ----

private:
    static IntVec2 ClampPageSize(IntVec2 size) noexcept;
    // RegisterFloat in page coordinates; the stored-float rules alone.
    IntVec2 RegisterPageFloat(const FloatRegistration& reg);
    IntVec2 RegisterStoredFloat(const FloatRegistration& reg);
    void NotePageSpanningFloat(UInt32 id, IntVec2 size, Int32 y);
    void DropBuffers();
    void ClearFloatState();
    void ResetTrees();
    void ClearFloatArea();
    void SortExtentLists();
    // The stored lists changed: the stored trees are built again on use.
    void InvalidateStoredTrees() noexcept {
        m_stored_trees_valid = false;
        DropStoredFromTrees();
    }
    // The class trees no longer hold the stored trees.
    void DropStoredFromTrees() noexcept {
        m_trees_hold_stored = false;
        for (auto& list : m_pending_stored) list.clear();
    }
    void BuildStoredTrees();
    // Replays one layer piece; replacement markers are resolved when
    // `consume` (the output) and measured in place otherwise.
    void ReplayLayerPiece(const FloatLayerPiece& piece, iContentHandler& out, bool consume);

    PaginationContextCore* m_core;
    bool m_cell_context;
    // Cells with floats (see SetCellLaterHeight).
    Int32 m_cell_later_height = 0;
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
    // ---- float filtering buffer (added by the buffer's owner) ----
    // Changes to the floats in this attempt (m_num_changes).
    UInt32 m_float_changes = 0;
    // ---- end of the float filtering buffer's section ----

    // ---- float placement data (read and written by the float placement) ----
    // Placed-float records (the stored floats) and their id table.
    std::vector<PlacedFloatRecord> m_placed_floats;
    OpenHashTable m_float_ids{1024};
    // Every float's shape elements, one after another.
    std::vector<uStreamContent> m_float_content;
    // Outline points of the stored floats.
    std::vector<IntVec2> m_points;
    // Trees 0..5 (see kTreeCount), in layout units.
    FloatOccupancyTree m_trees[kTreeCount];
    // Vertical extents of the class 1 and class 2 rectangles (lists 1, 2).
    std::vector<Int32> m_extents[2];
    // Reported content boxes, their union (never reset) and how many at the
    // end are not yet in tree 0.
    std::vector<LayoutRect> m_boxes;
    LayoutRect m_box_union;
    UInt32 m_pending_boxes = 0;
    // The float raster: current and spare; the index names the current one.
    BinaryShapeStorage m_raster[2];
    UInt32 m_raster_current = 0;
    // The coverage rasteriser the float shapes are swept from.
    std::unique_ptr<PDF::AggRasterizer> m_coverage;
    // Working rows of the area combinations and queries.
    mutable BinaryScanline m_work_rows[3];
    // Floats wider than this many layout units on both sides block rows.
    Int32 m_row_width = 0;
    // ---- end of the float placement data ----

    // Float manager state across attempts.
    OpenHashTable m_placed_table{16};
    OpenHashTable m_retry_table{16};
    std::vector<UInt32> m_pending_placed;
    // The first stored float RetryPage has not considered, and its value at
    // the previous retry.
    UInt32 m_cursor = 0;
    UInt32 m_saved_cursor = 0;
    UInt32 m_registrations = 0;
    UInt32 m_saved_registrations = 0;
    UInt32 m_saved_stored = 0;
    UInt32 m_saved_retry_size = 0;
    UInt32 m_second_counter = 0;
    // Kept across a restart: the area rows and class rectangles 1..5.
    BinaryShapeStorage m_stored_area;
    std::array<std::vector<LayoutRect>, 5> m_stored_rects;
    // Their sizes when they were last merged (see AddHeaderFooterAreas).
    std::array<size_t, 5> m_stored_merged{};
    // The stored rectangles marked into trees of their own once, and the
    // sorted extents of lists 1 and 2: a rebuild unites these with the
    // class trees instead of marking every stored rectangle again, which
    // made each rebuild cost as much as all the shapes a page ever kept.
    FloatOccupancyTree m_stored_trees[5];
    std::array<std::vector<Int32>, 2> m_stored_extents;
    bool m_stored_trees_valid = false;
    // The class trees hold the stored trees (until they are cleared or
    // the stored lists change), but for the pieces header and footer
    // shapes added to the stored trees since, which the next rebuild marks.
    bool m_trees_hold_stored = false;
    std::array<std::vector<LayoutRect>, 5> m_pending_stored;
    // Page output.
    UInt8 m_vertical_alignment = 1;
    std::optional<LayoutRect> m_page_clip;
    std::optional<Common::Matrix2D> m_page_transform;
    // Floating boxes (b3-floatmgr).
    std::vector<NonObstructingFloat> m_non_obstructing;
    IntVec2 m_position_origin;
    std::vector<PageSpanningEntry> m_spanning;
    iMutableElement* m_first_continuing = nullptr;
    std::vector<IntVec2> m_positions;
    // See KeepInserterUntilWritten. The serial tells a kept float from a
    // later element in its slot, should a sweep of other pools (a document's
    // measurement) have freed it first.
    struct KeptInserter {
        iMutableElement* element;
        UInt32 serial;
    };
    std::vector<KeptInserter> m_kept_inserters;
    static constexpr size_t kKeptPruneMinimum = 32;
    size_t m_kept_prune_at = kKeptPruneMinimum;
    // Drops the kept floats something else has freed; with `all`, releases
    // the others too.
    void ReleaseKeptInserters(bool all = true);
};

}  // namespace kzr::Layout

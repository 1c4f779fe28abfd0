// Float placement: a placed float's shape into the float content store, the
// float raster, the occupancy trees and the vertical extents.
#include "Layout/Paginate/FloatPlacement.h"

#include <algorithm>
#include <cmath>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Stream/BasicContentBufferImpl.h"
#include "Layout/Stream/BinaryShapeStorage.h"
#include "Layout/Stream/BoundingPolyFinder.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"

namespace kzr::Layout {

namespace {

// Every point on the line through the first two (always so for fewer than
// three): such an outline has no area and is stroked as well.
bool PlacementOutlineIsCollinear(PolygonPointView pts) {
    if (pts.count < 3) return true;
    const PolygonPoint p0 = pts.points[0];
    const PolygonPoint p1 = pts.points[1];
    for (UInt32 i = 2; i < pts.count; ++i) {
        const PolygonPoint p = pts.points[i];
        // Compares the two products of the cross product instead of dividing, so a vertical line
        // needs no special case. With (0,0), (10,0) and (5,3) they are 0 and 30, so the outline
        // has area. A coordinate difference can need 33 bits, and a product of two would overflow
        // Int64.
        const __int128 lhs = static_cast<__int128>(Int64{p.x} - p0.x) * (Int64{p1.y} - p0.y);
        const __int128 rhs = static_cast<__int128>(Int64{p.y} - p0.y) * (Int64{p1.x} - p0.x);
        if (lhs != rhs) return false;
    }
    return true;
}

// Clips [start, start + size) to [0, limit); negative sizes become 0.
void PlacementClipAxis(Int64 start, Int64 end, Int64 limit, Int32& out_start, Int32& out_size) {
    // Takes the end, not a size. For a limit of 100, -50..200 becomes start 0, size 100, while
    // 300..400 keeps start 300 and gets size 0.
    const Int64 s = std::max<Int64>(start, 0);
    const Int64 e = std::min<Int64>(end, limit);
    out_start = SaturateToInt32(s);
    out_size = SaturateToInt32(std::max<Int64>(e - s, 0));
}

// Edges are half open: spans 0..10 and 10..20 only touch and do not overlap. An empty rectangle
// overlaps nothing, and the sums are taken in 64 bits so that x + width cannot wrap.
bool PlacementOverlaps(const LayoutRect& a, const LayoutRect& b) {
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return false;
    return Int64{a.x} < Int64{b.x} + b.width && Int64{b.x} < Int64{a.x} + a.width &&
           Int64{a.y} < Int64{b.y} + b.height && Int64{b.y} < Int64{a.y} + a.height;
}

}  // namespace

// Without points the result is either the caller's default span or, when the box is to be
// reported, its rectangle recorded as a bounding box. With points the outline is built as a filled
// path, rotated if asked, and replayed into the recorder, whose saved stream is returned.
ElementSpan FloatingBoxShape(const FloatShapeOutline& box, ElementSpan default_span, const LayoutRect& rect,
                             ContentBufferSink& recorder) {
    const PolygonPointView pts = box.points;
    if (pts.points == nullptr || pts.count == 0) {
        if (!box.report_box) return default_span;
        recorder.OnBoundingBox(rect.x, rect.y, rect.width, rect.height, 1);
        return static_cast<const ContentBufferSink&>(recorder).SavedStream(false);
    }
    BasicContentBufferImpl shape;
    shape.SetFillColor(0xFF000000u);
    if (PlacementOutlineIsCollinear(pts)) {
        // A one-unit stroke gives a line or a point pixels to cover.
        shape.SetStrokeColor(0xFF000000u);
        shape.SetLineWidth(1);
    }
    shape.MoveTo(pts.points[0].x, pts.points[0].y);
    // LineTo takes steps relative to the previous point. The sums add up the steps as clamped, not
    // the original points, so the closing line undoes what was really drawn. For (0,0), (10,0),
    // (10,5) the steps are (10,0) and (0,5), and the closing step is (-10,-5). An outline that
    // already ends at its start gets no closing line.
    Int64 sum_x = 0;
    Int64 sum_y = 0;
    for (UInt32 i = 1; i < pts.count; ++i) {
        const Int32 dx = SaturateToInt32(Int64{pts.points[i].x} - pts.points[i - 1].x);
        const Int32 dy = SaturateToInt32(Int64{pts.points[i].y} - pts.points[i - 1].y);
        shape.LineTo(dx, dy);
        sum_x += dx;
        sum_y += dy;
    }
    if (sum_x != 0 || sum_y != 0) shape.LineTo(SaturateToInt32(-sum_x), SaturateToInt32(-sum_y));
    shape.ClosePath();
    if (box.rotation != 0.0 && std::isfinite(box.rotation)) {
        // The centre comes from the bounds of the unrotated path, so it must be read before
        // RotateAround changes them.
        const LayoutRect bounds = shape.GetBoundingBox();
        const Int32 cx = RoundHalfEvenSaturated(bounds.x + 0.5 * bounds.width);
        const Int32 cy = RoundHalfEvenSaturated(bounds.y + 0.5 * bounds.height);
        // Drops whole turns before converting to radians: 450 degrees becomes 0.25 turn and 270
        // degrees becomes -0.25 turn, which is the same rotation.
        const double turns = std::fmod(box.rotation / 360.0 + 0.5, 1.0) - 0.5;
        shape.RotateAround(cx, cy, turns * 2.0 * M_PI);
    }
    shape.SendTo(recorder);
    return static_cast<const ContentBufferSink&>(recorder).SavedStream(false);
}

// The vector keeps its length; its entries are overwritten in place and only the used count drops
// to zero.
void ResetPositions(std::vector<IntVec2>& positions, UInt32& used) noexcept {
    for (IntVec2& p : positions) p = IntVec2{-1, 0};
    used = 0;
}

// The span is cut to what the store holds: first element 90 with count 20 in a store of 100 gives
// 10 elements. It points into m_float_content, so it is valid only until that vector grows.
ElementSpan FloatManager::FloatElements(const PlacedFloatRecord& record) const noexcept {
    const UInt64 first = record.m_first_element;
    if (first >= m_float_content.size()) return ElementSpan{};
    const UInt64 count = std::min<UInt64>(record.m_element_count, m_float_content.size() - first);
    return ElementSpan{m_float_content.data() + first, static_cast<UInt32>(count)};
}

// The returned reference points into m_placed_floats and may dangle after the next float is added.
// The elements passed in must not lie in m_float_content itself, since they are inserted into that
// vector.
PlacedFloatRecord& FloatManager::AddPlacedFloat(UInt32 id, ElementSpan elements, IntVec2 position,
                                                UInt64 placement_key, const FloatMargins& margins, UInt32 flags,
                                                UInt64 registration_value) {
    if (m_placed_floats.size() >= Limits::kMaxPlacedFloats ||
        m_float_content.size() + UInt64{elements.size()} > Limits::kMaxElements)
        Common::ReportText<StorageCapacityException>(KZR_SITE("(floats < max_floats)", "AddPlacedFloat"),
                                                     "required buffer exceeds maximum size", 0);
    PlacedFloatRecord record;
    record.m_x = position.x;
    record.m_y = position.y;
    record.m_margins = margins;
    record.m_placement_key = placement_key;
    // Read before the elements are appended, so the store's present size is where they will begin.
    // The index below relies on the same order with respect to push_back.
    record.m_first_element = static_cast<UInt32>(m_float_content.size());
    record.m_element_count = elements.size();
    record.m_id = id;
    record.m_index = static_cast<UInt32>(m_placed_floats.size());
    record.m_registration_value = registration_value;
    record.m_flags = flags | PlacedFloatRecord::eActive;
    record.m_moved = 0;
    if (elements.m_data != nullptr)
        m_float_content.insert(m_float_content.end(), elements.begin(), elements.end());
    m_placed_floats.push_back(record);
    PlacedFloatRecord& placed = m_placed_floats.back();
    // The newest record of an id wins.
    m_float_ids.Insert(id, placed.m_index);
    // Works on the stored record, not the local one, because rasterising may change its y position
    // and its moved mark.
    const LayoutRect rect = RasterizeFloat(placed);
    placed.m_rect = rect;
    placed.m_rect_height = rect.height;
    // PushBelowOccupied walks the extents in ascending order, so the edges just appended are
    // sorted in before another float is added.
    if ((m_flags & eExtentsUnsorted) != 0) SortExtentLists();
    return placed;
}

// Draws the float, merges it with its margins into the area raster, moves its rectangle below
// occupied space if needed, checks it against boxes already placed, and only then enters it in the
// trees and extents. RebuildFloatArea runs this again for each active record. The result is the
// rectangle including margins, after any move.
LayoutRect FloatManager::RasterizeFloat(PlacedFloatRecord& record) {
    PDF::AggRasterizer& ras = *m_coverage;
    const double scale = kRasterScale;
    const FloatMargins& m = record.m_margins;
    // Only the page's pixels: a float's outline may reach anywhere in 32
    // bits, and its cells must stay as many as the page has.
    ras.ClipBox(0, 0, std::ceil(std::max(0, m_page_size.x) * scale), std::ceil(std::max(0, m_page_size.y) * scale));
    LayoutRect r;
    {
        BoundingPolyFinder finder(FloatElements(record));
        r = finder.RenderShapesToRaster(ras, record.m_x, record.m_y, scale, scale);
    }
    BinaryShapeStorage& current = m_raster[m_raster_current];
    BinaryShapeStorage& spare = m_raster[m_raster_current ^ 1];
    spare.RemoveAll();

    const Int64 page_w = m_page_size.x;
    const Int64 page_h = m_page_size.y;
    if (m.top != 0 || m.bottom != 0 || (record.m_flags & PlacedFloatRecord::eWrapFill) != 0) {
        // Vertical margins: the float blocks its whole extended box.
        LayoutRect box;
        PlacementClipAxis(r.x, Int64{r.x} + r.width, page_w, box.x, box.width);
        // With y 100, height 50, top margin 10 and bottom margin 20, the blocked box runs from 90
        // to 170, cut to the page.
        PlacementClipAxis(Int64{r.y} - m.top, Int64{r.y} + r.height + m.bottom, page_h, box.y, box.height);
        r = box;
        // The outline's cells are discarded first, so that just the filled box drawn below reaches
        // the area.
        ras.Reset();
        BoundingPolyFinder filled;
        filled.SetFillColor(0xFFFFFFFFu);
        filled.LineTo(box.width, 0);
        filled.LineTo(0, box.height);
        filled.LineTo(-box.width, 0);
        filled.LineTo(0, -box.height);
        filled.RenderShapesToRaster(ras, box.x, box.y, scale, scale);
    }
    {
        LayoutRect sides;
        // This widens the rectangle alone; the raster gets its side margins from the scanline
        // below. On a page 600 wide, x 20, width 100 and margins 30 and 10 give 0..130.
        PlacementClipAxis(Int64{r.x} - m.left, Int64{r.x} + r.width + m.right, page_w, sides.x, sides.width);
        PlacementClipAxis(r.y, Int64{r.y} + r.height, page_h, sides.y, sides.height);
        r = sides;
    }

    // Without a row width of its own, a row is the page's width.
    const Int64 row_width = m_row_width > 0 ? m_row_width : page_w;
    const bool side_margin = m.left != 0 || m.right != 0;
    // With both margins wider than the row, any covered pixel would block the full row, so the row
    // width is given instead of two widenings. One such margin alone still takes the widening
    // branch.
    if (side_margin && m.left > row_width && m.right > row_width) {
        RowScanline rows;
        rows.SetRowWidth(static_cast<Int32>(std::min(std::ceil(double(row_width) * scale), 2147483647.0)));
        CombineShapesByRow(0, ras, current, rows, spare.ScanlineB(), spare.ScanlineC(), spare);
    } else if (side_margin) {
        BinaryScanline& swept = spare.ScanlineA();
        const auto pixels = [scale](Int32 margin) {
            // Negative margins widen by nothing. The cap comes before the cast because converting
            // a double beyond the Int32 range is undefined.
            return margin > 0 ? static_cast<Int32>(std::min(std::floor(margin * scale), 2147483647.0)) : 0;
        };
        swept.SetWidening(pixels(m.left), pixels(m.right));
        CombineShapes(0, ras, current, swept, spare.ScanlineB(), spare.ScanlineC(), spare);
        // The scanline belongs to the raster and is used again by later floats; leftover widening
        // would give margins to a float that has none.
        swept.SetWidening(0, 0);
    } else {
        CombineShapes(0, ras, current, spare.ScanlineA(), spare.ScanlineB(), spare.ScanlineC(), spare);
    }
    // The merged result was written to the spare raster, since the current one was being read.
    // Flipping the index makes it the input for the next float.
    m_raster_current ^= 1;
    ras.Reset();

    if (!m_extents[1].empty()) {
        const Int32 before = r.y;
        // Must run before the float enters the trees, or it would collide with itself.
        PushBelowOccupied(r, record.m_flags);
        // A float with eObstructionA but not eAlone has just its occupancy rectangle moved; its
        // record keeps its position. Otherwise a push from 100 to 140 also takes a record at y 90
        // to 130.
        const UInt32 kind = record.m_flags & (PlacedFloatRecord::eObstructionA | PlacedFloatRecord::eAlone);
        if (r.y != before && kind != PlacedFloatRecord::eObstructionA) {
            record.m_moved = 1;
            record.m_y = SaturateToInt32(Int64{record.m_y} + r.y - before);
            // The area still holds it where it was drawn: the next query redraws it where it went.
            m_flags |= eRasterStale;
        }
    }

    if ((m_flags & eRelayout) == 0 && PlacementOverlaps(r, m_box_union)) {
        // Content already placed in this attempt may sit where the float is.
        FlushPendingBoxes();
        // Overlapping rectangles are not enough, as a shaped float can leave a box clear. The tree
        // rules out most of the work before each box is tested against the raster.
        if (m_trees[0].Overlaps(r) && AnyBoxHitsFloatRaster()) m_flags |= eRelayout;
    }

    const UInt32 f = record.m_flags;
    // Tree 1 takes the rectangle with margins and answers OverlapsFloatArea; tree 4 answers
    // HitsStoredFloats. Trees 2 and 3 are the ones PushBelowOccupied searches.
    if ((f & PlacedFloatRecord::eClass4) != 0) m_trees[4].Insert(r);
    if ((f & PlacedFloatRecord::eAlone) != 0 && (f & PlacedFloatRecord::eObstructionA) == 0) m_trees[3].Insert(r);
    m_trees[1].Insert(r);
    m_extents[0].push_back(r.y);
    m_extents[0].push_back(SaturateToInt32(Int64{r.y} + r.height));

    LayoutRect inner = r;
    const bool no_margins = m.left == 0 && m.top == 0 && m.right == 0 && m.bottom == 0;
    // Tree 2 holds the float without its margins, so later floats are pushed clear of the float
    // itself; an eClass5 float keeps its margins there. An uncut x of 70, width 140 and margins 30
    // and 10 give x 100, width 100.
    if ((f & PlacedFloatRecord::eClass5) == 0 && !no_margins) {
        inner.x = SaturateToInt32(Int64{r.x} + m.left);
        inner.y = SaturateToInt32(Int64{r.y} + m.top);
        inner.width = SaturateToInt32(Int64{r.width} - m.left - m.right);
        inner.height = SaturateToInt32(Int64{r.height} - m.top - m.bottom);
    }
    m_trees[2].Insert(inner);
    m_extents[1].push_back(inner.y);
    m_extents[1].push_back(SaturateToInt32(Int64{inner.y} + inner.height));
    if ((f & PlacedFloatRecord::eClass5) != 0) m_trees[5].Insert(r);

    m_flags |= eShapesPresent | eExtentsUnsorted;
    return r;
}

void FloatManager::PushBelowOccupied(LayoutRect& rect, UInt32 float_flags) const {
    const bool obstruction = (float_flags & PlacedFloatRecord::eObstructionA) != 0;
    const FloatOccupancyTree& tree = m_trees[obstruction ? 3 : 2];
    const std::vector<Int32>& extents = m_extents[obstruction ? 0 : 1];
    if (!tree.Overlaps(rect)) return;
    for (const Int32 v : extents) {
        // Skips edges at or above the present top, so the rectangle never moves up and a repeated
        // edge is not tried twice.
        if (rect.y >= v) continue;
        rect.y = v;
        LayoutRect k;
        // Nothing of the rectangle is left inside the tree's area, so nothing can block it and
        // this position stands.
        if (!tree.ClipToArea(rect, k)) return;
        if (tree.Query(k, 0, 0, tree.RootWidth(), tree.RootHeight(), FloatOccupancyTree::kRoot)) continue;
        if (!tree.IsCovered(k, 0, 0, tree.RootWidth(), tree.RootHeight(), FloatOccupancyTree::kRoot)) return;
    }
}

void FloatManager::FlushPendingBoxes() {
    // The pending boxes are the last ones in m_boxes: with 10 boxes and 3 pending, indices 7 to 9
    // are inserted. Zeroing the count afterwards keeps them from being inserted again.
    const size_t n = std::min<size_t>(m_pending_boxes, m_boxes.size());
    for (size_t i = m_boxes.size() - n; i < m_boxes.size(); ++i) m_trees[0].Insert(m_boxes[i]);
    m_pending_boxes = 0;
}

bool FloatManager::AnyBoxHitsFloatRaster() const {
    // Reads the raster as it stands, without rebuilding a stale one: a rebuild would enter
    // RasterizeFloat again, which is the caller.
    for (const LayoutRect& box : m_boxes)
        if (HasFloatRasterIntersection(box)) return true;
    return false;
}

}  // namespace kzr::Layout

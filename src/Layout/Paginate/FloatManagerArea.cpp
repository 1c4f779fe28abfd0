// The float area of the float manager: rebuilding it from the stored
// floats and the shapes kept across a restart, and the queries lines and
// boxes ask of it.
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Stream/BinaryScanline.h"
#include "Layout/Stream/BinaryShapeStorage.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"

namespace kzr::Layout {

namespace {

Int32 FloatAreaRound(double value) { return RoundHalfEvenSaturated(value); }

// Every raster row and column a layout rectangle touches, as a band.
FloatBand FloatAreaBandOf(const LayoutRect& rect, double scale) {
    const double x0 = std::floor(double(rect.x) * scale);
    const double y0 = std::floor(double(rect.y) * scale);
    const double x1 = std::ceil((double(rect.x) + double(rect.width)) * scale);
    const double y1 = std::ceil((double(rect.y) + double(rect.height)) * scale);
    return FloatBand{FloatAreaRound(-x0), FloatAreaRound(-y0), FloatAreaRound(x1), FloatAreaRound(y1)};
}

void FloatAreaSortUnique(std::vector<Int32>& list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

void FloatAreaCopyRows(const BinaryShapeStorage& from, BinaryShapeStorage& to, BinaryScanline& row) {
    row.SetReadCursor(0);
    while (from.SweepRow(row)) to.AddRow(row);
}

// A stored list that has doubled since it was last merged (and holds more
// than a few) is merged through a tree of its own, which drops repeats and
// covered rectangles: restarts that hand the same shapes on again never grow
// the lists without bound.
constexpr size_t kFloatAreaCompactAt = 256;

void FloatAreaCompact(std::vector<LayoutRect>& list, size_t& merged_size, IntVec2 page) {
    if (list.size() <= std::max(kFloatAreaCompactAt, 2 * merged_size)) return;
    FloatOccupancyTree tree;
    tree.Resize(page.x, page.y);
    for (const LayoutRect& rect : list) tree.Insert(rect);
    list.clear();
    tree.CollectRects(list);
    merged_size = list.size();
}

// The area of `from` joins `into`. The pieces of the tree with fewer nodes
// are marked into (a copy of) the other: marking a few float pieces into
// the stored shapes is cheap, marking thousands of stored pieces again into
// the floats' tree is not.
void FloatAreaUniteTrees(FloatOccupancyTree& into, const FloatOccupancyTree& from) {
    std::vector<LayoutRect> pieces;
    if (from.Nodes().size() <= into.Nodes().size()) {
        from.CollectRects(pieces);
        for (const LayoutRect& rect : pieces) into.Insert(rect);
        return;
    }
    into.CollectRects(pieces);
    FloatOccupancyTree united = from;
    for (const LayoutRect& rect : pieces) united.Insert(rect);
    into = std::move(united);
}

// The top and bottom edges of `rects`, sorted and without repeats.
void FloatAreaEdgesOf(const std::vector<LayoutRect>& rects, std::vector<Int32>& edges) {
    edges.clear();
    edges.reserve(2 * rects.size());
    for (const LayoutRect& rect : rects) {
        edges.push_back(rect.y);
        edges.push_back(SaturateToInt32(Int64{rect.y} + rect.height));
    }
    FloatAreaSortUnique(edges);
}

// `list` sorted and without repeats, united with the sorted unique `more`.
void FloatAreaMergeSorted(std::vector<Int32>& list, const std::vector<Int32>& more) {
    FloatAreaSortUnique(list);
    if (more.empty()) return;
    std::vector<Int32> merged;
    merged.reserve(list.size() + more.size());
    std::set_union(list.begin(), list.end(), more.begin(), more.end(), std::back_inserter(merged));
    list.swap(merged);
}

}  // namespace

void FloatManager::ClearFloatArea() {
    m_raster[0].RemoveAll();
    m_raster[1].RemoveAll();
    m_raster_current = 0;
}

void FloatManager::SortExtentLists() {
    FloatAreaSortUnique(m_extents[0]);
    FloatAreaSortUnique(m_extents[1]);
    m_flags &= ~eExtentsUnsorted;
}

void FloatManager::RebuildFloatArea() {
    // Cleared first: rasterising a float asks the area again.
    m_flags &= ~eRasterStale;
    for (UInt32 t = 1; t < kTreeCount; ++t) m_trees[t].Clear();
    DropStoredFromTrees();
    for (auto& list : m_extents) list.clear();
    ClearFloatArea();
    for (PlacedFloatRecord& record : m_placed_floats) {
        if ((record.m_flags & PlacedFloatRecord::eActive) == 0) continue;
        record.m_rect = RasterizeFloat(record);
        record.m_rect_height = record.m_rect.height;
    }
    if ((m_flags & eRasteriseStored) != 0) RebuildStoredShapes();
    m_flags &= ~eRasterStale;
}

void FloatManager::BuildStoredTrees() {
    const Int32 w = m_trees[1].AreaWidth(), h = m_trees[1].AreaHeight();
    for (UInt32 c = 0; c < 5; ++c) {
        FloatOccupancyTree& tree = m_stored_trees[c];
        tree.Resize(w, h);
        for (const LayoutRect& rect : m_stored_rects[c]) tree.Insert(rect);
        if (c < 2) FloatAreaEdgesOf(m_stored_rects[c], m_stored_extents[c]);
    }
    m_stored_trees_valid = true;
}

void FloatManager::RebuildStoredShapes() {
    m_coverage->Reset();
    BinaryShapeStorage& current = m_raster[m_raster_current];
    BinaryShapeStorage& spare = m_raster[1 - m_raster_current];
    if (!m_stored_area.Empty()) {
        CombineStoredShapes(Int32(CoverageOp::Union), current, m_stored_area, m_work_rows[0], m_work_rows[1],
                            m_work_rows[2], spare);
        m_raster_current = 1 - m_raster_current;
    }
    if (m_trees_hold_stored) {
        for (UInt32 c = 0; c < 5; ++c) {
            for (const LayoutRect& rect : m_pending_stored[c]) m_trees[c + 1].Insert(rect);
            m_pending_stored[c].clear();
        }
    } else {
        if (!m_stored_trees_valid || m_stored_trees[0].AreaWidth() != m_trees[1].AreaWidth() ||
            m_stored_trees[0].AreaHeight() != m_trees[1].AreaHeight())
            BuildStoredTrees();
        for (UInt32 c = 0; c < 5; ++c) FloatAreaUniteTrees(m_trees[c + 1], m_stored_trees[c]);
        DropStoredFromTrees();
        m_trees_hold_stored = true;
    }
    // Classes 1 and 2 keep their vertical extents for pushing floats down.
    for (UInt32 c = 0; c < 2; ++c) FloatAreaMergeSorted(m_extents[c], m_stored_extents[c]);
    if (!m_stored_rects[0].empty()) m_flags |= eShapesPresent;
    m_flags &= ~eExtentsUnsorted;
}

void FloatManager::CollectFloatShapes(FloatShapeRecord& out) const {
    out.m_area.RemoveAll();
    const BinaryShapeStorage& area = FloatArea();
    if (!area.Empty()) FloatAreaCopyRows(area, out.m_area, m_work_rows[0]);
    for (UInt32 c = 0; c < 5; ++c) m_trees[c + 1].CollectRects(out.m_class_rects[c]);
}

void FloatManager::StoreFloatShapes() {
    if ((m_flags & eRasteriseStored) != 0) RebuildStoredShapes();
    FloatShapeRecord record;
    CollectFloatShapes(record);
    // The class trees are what the stored lists describe: kept as they are,
    // they need not be marked again from the lists.
    std::array<FloatOccupancyTree, 5> kept;
    for (UInt32 c = 0; c < 5; ++c) kept[c] = std::move(m_trees[c + 1]);
    // The same page again: its page-spanning floats keep their sizes.
    std::vector<PageSpanningEntry> spanning = std::move(m_spanning);
    StartPage(nullptr);
    m_spanning = std::move(spanning);
    m_flags |= eRasteriseStored;
    for (UInt32 c = 0; c < 5; ++c) {
        auto& list = m_stored_rects[c];
        // Collected from the trees: already without repeats.
        list.insert(list.end(), record.m_class_rects[c].begin(), record.m_class_rects[c].end());
        m_stored_merged[c] = list.size();
    }
    if (kept[0].AreaWidth() == m_trees[1].AreaWidth() && kept[0].AreaHeight() == m_trees[1].AreaHeight()) {
        for (UInt32 c = 0; c < 5; ++c) m_stored_trees[c] = std::move(kept[c]);
        for (UInt32 c = 0; c < 2; ++c) FloatAreaEdgesOf(m_stored_rects[c], m_stored_extents[c]);
        m_stored_trees_valid = true;
    }
    m_stored_area.RemoveAll();
    if (!record.m_area.Empty()) FloatAreaCopyRows(record.m_area, m_stored_area, m_work_rows[0]);
    RebuildStoredShapes();
}

bool FloatManager::AddHeaderFooterAreas(const FloatShapeRecord* header, const FloatShapeRecord* footer) {
    for (const FloatShapeRecord* area : {header, footer}) {
        if (area == nullptr) continue;
        m_flags |= eRasteriseStored;
        // A few header shapes join stored trees that are still good, and
        // join the class trees at the next rebuild.
        const bool keep = m_stored_trees_valid && m_stored_trees[0].AreaWidth() == m_trees[1].AreaWidth() &&
                          m_stored_trees[0].AreaHeight() == m_trees[1].AreaHeight();
        if (!keep) InvalidateStoredTrees();
        for (UInt32 c = 0; c < 5; ++c) {
            auto& list = m_stored_rects[c];
            list.insert(list.end(), area->m_class_rects[c].begin(), area->m_class_rects[c].end());
            FloatAreaCompact(list, m_stored_merged[c], m_page_size);
            if (!keep) continue;
            for (const LayoutRect& rect : area->m_class_rects[c]) m_stored_trees[c].Insert(rect);
            if (m_trees_hold_stored)
                m_pending_stored[c].insert(m_pending_stored[c].end(), area->m_class_rects[c].begin(),
                                           area->m_class_rects[c].end());
            if (c < 2) {
                std::vector<Int32> edges;
                FloatAreaEdgesOf(area->m_class_rects[c], edges);
                FloatAreaMergeSorted(m_stored_extents[c], edges);
            }
        }
    }
    if (header != nullptr && footer != nullptr) {
        CombineStoredShapes(Int32(CoverageOp::Union), header->m_area, footer->m_area, m_work_rows[0], m_work_rows[1],
                            m_work_rows[2], m_stored_area);
    } else if (header != nullptr || footer != nullptr) {
        const FloatShapeRecord& area = header != nullptr ? *header : *footer;
        m_stored_area.RemoveAll();
        if (!area.m_area.Empty()) FloatAreaCopyRows(area.m_area, m_stored_area, m_work_rows[0]);
    }
    return header != nullptr || footer != nullptr;
}

void FloatManager::FreeRunsInBand(const BinaryShapeStorage& shape, const FloatBand& band, double factor,
                                  std::vector<FloatRun>& out) const {
    out.clear();
    const Int64 left = -Int64{band.left};
    const Int64 right = band.right;
    const Int64 top = -Int64{band.up};
    const Int64 bottom = band.down;
    const auto scaled = [factor](Int64 v) { return FloatAreaRound(double(v) * factor); };
    // The first row at or below the band's top.
    UInt32 lo = 0, hi = shape.NumRows();
    while (lo < hi) {
        const UInt32 mid = lo + (hi - lo) / 2;
        if (Int64{shape.GetRow(mid).y} < top) lo = mid + 1; else hi = mid;
    }
    if (lo == shape.NumRows()) {
        out.push_back(FloatRun{scaled(left), scaled(std::llabs(Int64{band.left} + Int64{band.right}))});
        return;
    }
    // Rows share span data when they repeat the row above: such a row is
    // united once. The band is half open: rows top .. bottom - 1.
    BinaryScanline* united = &m_work_rows[0];
    BinaryScanline* next = &m_work_rows[1];
    united->Reset();
    const BinaryShapeStorage::Row* previous = nullptr;
    for (UInt32 r = lo; r < shape.NumRows(); ++r) {
        const BinaryShapeStorage::Row& row = shape.GetRow(r);
        if (Int64{row.y} >= bottom) break;
        if (previous != nullptr && previous->first_span == row.first_span && previous->span_count == row.span_count)
            continue;
        UniteSpans(shape, r, *united, *next);
        std::swap(united, next);
        previous = &row;
    }
    BinaryScanline& whole = m_work_rows[2];
    whole.Reset();
    if (right > left) whole.AddRun(Int32(std::max<Int64>(left, -0x3FFFFFFF)), UInt32(std::min<Int64>(right - left, 0x7FFFFFFF)));
    SubtractSpans(whole, *united, *next);
    out.push_back(FloatRun{SaturateToInt32(left), 0});
    for (const CoverageSpan& span : *next) out.push_back(FloatRun{scaled(span.x), scaled(span.Count())});
}

void FloatManager::FreeRunsOfRect(const LayoutRect& rect, std::vector<FloatRun>& out) {
    out.clear();
    if (rect.width <= 0) return;
    if ((m_flags & eRasterStale) != 0) RebuildFloatArea();
    if (!m_tracking || FloatArea().Empty()) {
        out.push_back(FloatRun{rect.x, rect.width});
        return;
    }
    FreeRunsInBand(FloatArea(), FloatAreaBandOf(rect, kRasterScale), 1.0 / kRasterScale, out);
    // More than one run: the first only marks the band's left edge.
    if (out.size() > 1) out.erase(out.begin());
    // Runs in raster units cover whole cells: keep them inside the rectangle.
    const Int64 x0 = rect.x, x1 = Int64{rect.x} + rect.width;
    std::vector<FloatRun> clipped;
    for (const FloatRun& run : out) {
        const Int64 s = std::max<Int64>(run.x, x0);
        const Int64 e = std::min<Int64>(Int64{run.x} + run.length, x1);
        if (e > s) clipped.push_back(FloatRun{Int32(s), Int32(e - s)});
    }
    out.swap(clipped);
}

bool FloatManager::HasFloatRasterIntersection(const LayoutRect& rect) const {
    if (!m_tracking) return false;
    KZR_LAYOUT_ASSERT(rect.width >= 0);
    if (rect.height <= 0 || rect.width == 0 || FloatArea().Empty()) return false;
    const FloatBand band = FloatAreaBandOf(rect, kRasterScale);
    std::vector<FloatRun> runs;
    FreeRunsInBand(FloatArea(), band, 1.0, runs);
    const Int64 width = Int64{band.left} + band.right;
    // One run: the whole band (no float row in it), or only the marker of
    // its left edge (no free span at all).
    if (runs.size() == 1) return runs[0].length == 0;
    // Free when one run spans the whole band (both in raster units).
    return !(runs.size() == 2 && Int64{runs[1].length} >= width);
}

bool FloatManager::HitsStoredFloats(const LayoutRect& rect) {
    if ((m_flags & eRasterStale) != 0) RebuildFloatArea();
    if ((m_flags & eShapesPresent) == 0) return false;
    return m_trees[4].Overlaps(rect);
}

bool FloatManager::OverlapsFloatArea(const LayoutRect& rect) {
    if ((m_flags & eRasterStale) != 0) RebuildFloatArea();
    return m_trees[1].Overlaps(rect);
}

}  // namespace kzr::Layout

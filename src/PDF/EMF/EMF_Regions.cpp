// Clip regions: sets from rectangles and paths, the region modes, the region
// records and the clip paths written for the combined region.
#include "PDF/EMF/EMF_Regions.h"

#include <cmath>

#include "Common/CurveSubdivision.h"
#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/EMF/EmfLimits.h"
#include "PDF/EMF/EmfRecord.h"

namespace kzr::PDF::EMF {
namespace {

// All four corners are mapped, not just two opposite ones, so a mapping that rotates or shears
// gives the right quadrilateral. They follow the outline, which keeps it from crossing itself.
void AddQuad(PolygonSet& set, const RectL& r, const MapPointFn& map) {
    const PolygonVertex corners[4] = {map(r.left, r.top), map(r.right, r.top), map(r.right, r.bottom),
                                      map(r.left, r.bottom)};
    AddContour(set, corners, 4);
}

// Four 32-bit values, 16 bytes in all. Reading stops at the first failure, so after false the
// rectangle may be partly filled.
bool ReadRect(const EmfRecord& record, UInt64 offset, RectL& out) {
    return record.ReadI32(offset, out.left) && record.ReadI32(offset + 4, out.top) &&
           record.ReadI32(offset + 8, out.right) && record.ReadI32(offset + 12, out.bottom);
}

// The region data of a record: its byte count at `count_at`, the data at
// `data_at`.
bool ReadRegionAt(const EmfRecord& record, UInt64 count_at, UInt64 data_at, RegionData& out) {
    // The count may lie apart from the data, with other fields between them; DecodeRegionData then
    // checks that many bytes from data_at against the record.
    UInt32 size = 0;
    if (!record.ReadU32(count_at, size)) {
        KZR_WARN("EMF region", "EMF region record %u dropped: too short", record.Type());
        return false;
    }
    return DecodeRegionData(record, data_at, size, out);
}

constexpr UInt64 kRegionHeaderSize = 32;
constexpr UInt32 kRegionOfRectangles = 1;

}  // namespace

PolygonSet RectToPolygons(const RectL& rect, const MapPointFn& map) {
    PolygonSet set;
    AddQuad(set, rect, map);
    return set;
}

PolygonSet RegionToPolygons(const RectL* rects, std::size_t count, const MapPointFn& map, const PolygonGrid& grid) {
    PolygonSet quads;
    quads.contours.reserve(count);
    for (std::size_t i = 0; i < count; ++i) AddQuad(quads, rects[i], map);
    PolygonSet result;
    // Overlapping rectangles have to be merged: the raw quads, read later by the even-odd rule,
    // would lose the area where two of them overlap. No rectangles give an empty set.
    PolygonUnionOfContours(quads, result, grid);
    return result;
}

// Adds one figure to a set and empties the point list for the next one. Alternate mode combines
// the figure at once by exclusive-or, while the other mode just appends its contour for a later
// operation. Fewer than three points add nothing.
void AddFigure(std::vector<PolygonVertex>& points, PolygonSet& set, int fill_mode, const PolygonGrid& grid) {
    if (points.size() >= 3) {
        PolygonSet figure;
        AddContour(figure, points.data(), points.size());
        if (fill_mode == kFillAlternate) {
            PolygonClip(PolygonOp::Xor, set, figure, set, grid);
        } else {
            set.contours.push_back(std::move(figure.contours.front()));
        }
    }
    points.clear();
}

// Flattens the path's operators into closed figures and then reads all of them by the fill rule in
// one operation. Coordinates are consumed in step with the operators, and the walk stops at an
// operator that lacks its doubles or at the vertex cap, keeping the figures gathered until then.
PolygonSet PathToPolygons(const EmfPathData& path, int fill_mode, const PolygonGrid& grid) {
    // The figures are gathered first: by the even-odd rule the exclusive-or
    // of the figures one by one is the set of all of them read at once, so
    // alternate mode needs one operation, not one per figure.
    PolygonSet figures;
    std::vector<PolygonVertex> pending;
    UInt64 vertices = 0;
    bool capped = false;
    const auto add_figure = [&] {
        if (pending.size() >= 3) {
            vertices += pending.size();
            // The total covers the figures so far. A figure that would pass the cap is dropped
            // whole, since part of an outline would enclose a different area.
            if (vertices > Limits::kMaxClipPathVertices) {
                capped = true;
            } else {
                AddContour(figures, pending.data(), pending.size());
            }
        }
        pending.clear();
    };
    const std::vector<double>& c = path.coords;
    std::size_t at = 0;
    const auto take = [&](std::size_t n) {
        // The subtraction cannot wrap, because at grows only after this test and so stays within
        // the size.
        if (c.size() - at < n) return false;
        at += n;
        return true;
    };
    Common::AggCurve4Div curve;
    curve.SetApproximationScale(4);
    for (std::size_t i = 0; i < path.ops.size() && !capped; ++i) {
        const std::size_t from = at;
        // In this switch, continue means that the operator was handled and break means that the
        // walk ends, through the break after the switch.
        switch (path.ops[i]) {
            case Element::e_moveto:
                if (!take(2)) break;
                // A move-to closes the figure before it; one with fewer than three points
                // disappears.
                if (!pending.empty()) add_figure();
                pending.push_back({c[from], c[from + 1]});
                continue;
            case Element::e_lineto:
                if (!take(2)) break;
                pending.push_back({c[from], c[from + 1]});
                continue;
            case Element::e_cubicto: {
                if (!take(6)) break;
                // A curve without a current point starts at its first control point.
                const PolygonVertex start = pending.empty() ? PolygonVertex{c[from], c[from + 1]} : pending.back();
                curve.Init(start.x, start.y, c[from], c[from + 1], c[from + 2], c[from + 3], c[from + 4], c[from + 5]);
                // The cap is tested before the points are copied, so a figure made of many curves
                // cannot grow far beyond it while still open.
                if (pending.size() + curve.Points().size() > Limits::kMaxClipPathVertices) {
                    capped = true;
                    break;
                }
                for (const Common::CurvePoint& p : curve.Points()) pending.push_back({p.x, p.y});
                continue;
            }
            case Element::e_rect: {
                if (!take(4)) break;
                const double x = c[from], y = c[from + 1], w = c[from + 2], h = c[from + 3];
                pending.clear();
                pending.push_back({x, y});
                pending.push_back({x + w, y});
                pending.push_back({x + w, y + h});
                pending.push_back({x, y + h});
                add_figure();
                continue;
            }
            case Element::e_closepath:
                add_figure();
                continue;
            case Element::e_conicto:
                if (!take(4)) break;
                continue;
            default:
                continue;
        }
        // Only a path short of doubles or over the cap gets here.
        break;
    }
    // A figure left open at the end is closed, as for every figure a
    // move-to ends: GDI closes the open figures of a path it turns into a
    // region.
    if (!capped) add_figure();
    // Tested after the last figure was added, because that figure can itself cross the cap.
    if (capped) KZR_WARN("EMF clip path", "EMF clip path has more than %llu vertices: the rest is dropped",
                         static_cast<unsigned long long>(Limits::kMaxClipPathVertices));
    // Winding figures are read once by their own rule: the operations that
    // combine the set later read it by the even-odd rule, which would lose
    // the overlaps of figures.
    PolygonSet result;
    if (fill_mode == kFillAlternate) {
        PolygonEvenOdd(figures, result, grid);
    } else {
        PolygonNonZero(figures, result, grid);
    }
    return result;
}

// The frame becomes the meta region, the outer bound of what can show, and no clip is selected
// yet.
RegionState InitialRegionState(double x1, double y1, double x2, double y2) {
    RegionState state;
    const PolygonVertex frame[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    AddContour(state.meta, frame, 4);
    return state;
}

// The grid is fitted to the meta region, so clip vertices far outside it are clamped. An empty
// meta region gives the identity grid.
PolygonGrid GridForRegionState(const RegionState& state) { return PolygonGrid::ForSet(state.meta); }

// Combines a set with the current clip and records mode and source. An unknown mode returns false
// before the state is touched. The set is taken by value so that it can be moved into the clip
// when no operation is needed.
bool CombineClip(RegionState& state, PolygonSet set, int mode, int source, const PolygonGrid& grid) {
    PolygonOp op = PolygonOp::Intersection;
    switch (mode) {
        case kRgnAnd: op = PolygonOp::Intersection; break;
        case kRgnOr: op = PolygonOp::Union; break;
        case kRgnXor: op = PolygonOp::Xor; break;
        case kRgnDiff: op = PolygonOp::Difference; break;
        case kRgnCopy: break;
        default: return false;
    }
    state.mode = mode;
    state.source = source;
    // With no clip selected, the whole surface intersected with the set is the set itself, so it
    // is taken as it is. The other modes need the surface as an operand: a square of 100 by 100
    // less one of 20 by 20 inside it leaves an area of 9600.
    if (mode == kRgnCopy || (!state.clipped && mode == kRgnAnd)) {
        state.clip = std::move(set);
    } else if (state.clipped) {
        PolygonClip(op, state.clip, set, state.clip, grid);
    } else if (!state.meta.IsEmpty()) {
        // No clip yet stands for the whole surface: the meta region.
        PolygonClip(op, state.meta, set, state.clip, grid);
    } else {
        state.clip = mode == kRgnDiff ? PolygonSet() : std::move(set);
    }
    // Set even when the clip came out empty: an empty clip hides everything, while no clip hides
    // nothing, and this flag tells the two apart.
    state.clipped = true;
    return true;
}

void ResetClip(RegionState& state) noexcept {
    // The meta region, mode and source stay as they are.
    state.clip.Clear();
    state.clipped = false;
}

// Moves the clip into the meta region and then drops it. False means that there was no clip and
// nothing changed.
bool NarrowMetaRegion(RegionState& state, const PolygonGrid& grid) {
    if (!state.clipped) return false;
    PolygonSet narrowed;
    if (state.meta.IsEmpty()) {
        narrowed = state.clip;
    } else {
        // The intersection goes into a local set, so an exception from the operation leaves the
        // state as it was.
        PolygonClip(PolygonOp::Intersection, state.meta, state.clip, narrowed, grid);
    }
    // An empty meta region would read as "no bound": the empty clip stays.
    if (narrowed.IsEmpty()) {
        // The state stays clipped with an empty clip, for which ClipPathsOf writes a path without
        // area.
        state.clip.Clear();
        return true;
    }
    state.meta = std::move(narrowed);
    // The clip's effect is now part of the meta region; keeping it as well would only clip twice.
    ResetClip(state);
    return true;
}

RegionState SavedRegionState(const RegionState& previous, int level) {
    // Both regions and the clipped flag carry over from the outer level; only the fields set below
    // start anew.
    RegionState state = previous;
    state.level = level;
    state.mode = kRgnCopy;
    state.clip_open = false;
    return state;
}

ClipPath MakeClipPath(const PolygonSet& set) {
    ClipPath path;
    // Two doubles per vertex: a triangle gives 6 doubles and 4 operators, a move-to, two line-tos
    // and a close.
    path.points.reserve(set.VertexCount() * 2);
    for (const PolygonContour& contour : set.contours) {
        // Without a vertex there is no move-to, and a close alone would be a broken path.
        if (contour.vertices.empty()) continue;
        for (std::size_t i = 0; i < contour.vertices.size(); ++i) {
            path.types.push_back(i == 0 ? Element::e_moveto : Element::e_lineto);
            path.points.push_back(contour.vertices[i].x);
            path.points.push_back(contour.vertices[i].y);
        }
        path.types.push_back(Element::e_closepath);
    }
    return path;
}

// Meta region and clip come back as separate paths because PDF intersects successive clip paths,
// so no polygon operation is needed here. With neither present the list is empty and nothing is
// clipped.
std::vector<ClipPath> ClipPathsOf(const RegionState& state) {
    std::vector<ClipPath> paths;
    if (!state.meta.IsEmpty()) paths.push_back(MakeClipPath(state.meta));
    if (!state.clipped) return paths;
    if (!state.clip.IsEmpty()) {
        paths.push_back(MakeClipPath(state.clip));
        return paths;
    }
    // Nothing shows: a path of one point has no area to paint through.
    double x = 0, y = 0, x2 = 0, y2 = 0;
    // The point is a corner of the meta region's box, or (0, 0) when that region is empty, since
    // Bounds then leaves the values alone.
    state.meta.Bounds(x, y, x2, y2);
    ClipPath none;
    none.points = {x, y};
    none.types = {Element::e_moveto, Element::e_closepath};
    paths.push_back(std::move(none));
    return paths;
}

Element& CreateClipElement(ElementBuilder& builder, const ClipPath& path, bool winding) {
    // The first count is of doubles, two for each point, not of points.
    Element& element = builder.CreatePath(path.points.data(), static_cast<Int32>(path.points.size()),
                                          path.types.data(), static_cast<Int32>(path.types.size()));
    element.SetPathClip(true);
    // Stroke and fill are switched off so that the path clips without leaving a mark of its own.
    element.SetPathStroke(false);
    element.SetPathFill(false);
    element.SetClipWindingFill(winding);
    return element;
}

bool DecodeRegionData(const EmfRecord& record, UInt64 offset, UInt64 size, RegionData& out) {
    // Starting from an empty result means that no rectangles of an earlier record remain after a
    // failure; the bounds may already be filled in by then.
    out = RegionData();
    UInt32 header_size = 0, type = 0, count = 0;
    // The size is tested first: the subtraction of the header size further down relies on it not
    // to wrap.
    if (size < kRegionHeaderSize || !record.Has(offset, size) || !record.ReadU32(offset, header_size) ||
        !record.ReadU32(offset + 4, type) || !record.ReadU32(offset + 8, count) ||
        !ReadRect(record, offset + 16, out.bounds)) {
        KZR_WARN("EMF region", "EMF region record %u dropped: region data outside the record", record.Type());
        return false;
    }
    if (type != kRegionOfRectangles || header_size != kRegionHeaderSize) {
        KZR_WARN("EMF region", "EMF region record %u dropped: region of type %u, header of %u bytes",
                 record.Type(), type, header_size);
        return false;
    }
    // 64 bits: a count near 2^32 times 16 must not wrap below the size.
    if (static_cast<UInt64>(count) * 16 > size - kRegionHeaderSize) {
        KZR_WARN("EMF region", "EMF region record %u dropped: %u rectangles in %llu bytes", record.Type(), count,
                 static_cast<unsigned long long>(size - kRegionHeaderSize));
        return false;
    }
    // Checked before the resize, so that a large count does not lead to a large allocation.
    if (count > Limits::kMaxRegionRects) {
        KZR_WARN("EMF region", "EMF region record %u dropped: %u rectangles, more than %u", record.Type(), count,
                 Limits::kMaxRegionRects);
        return false;
    }
    out.rects.resize(count);
    // The results can be ignored: the whole region data was found to lie inside the record, and
    // the count to fit the data.
    for (UInt32 i = 0; i < count; ++i) ReadRect(record, offset + kRegionHeaderSize + UInt64(i) * 16, out.rects[i]);
    return true;
}

bool DecodeExtSelectClipRgn(const EmfRecord& record, ExtSelectClipRgnRecord& out) {
    out = ExtSelectClipRgnRecord();
    UInt32 size = 0;
    // The 8 bytes before this are the type and size that open an EMF record.
    if (!record.ReadU32(8, size) || !record.ReadI32(12, out.mode)) {
        KZR_WARN("EMF region", "EMF region record %u dropped: too short", record.Type());
        return false;
    }
    // RGN_COPY without region data restores the default clip; with data it
    // selects the region, as any other mode combines it.
    if (out.mode == kRgnCopy && size == 0) return true;
    return DecodeRegionData(record, 16, size, out.region);
}

bool DecodeFillRgn(const EmfRecord& record, FillRgnRecord& out) {
    out = FillRgnRecord();
    // Bounds take bytes 8 to 23, the size of the region data follows at 24 and the brush index at
    // 28, so the data begins at 32.
    if (!ReadRect(record, 8, out.bounds) || !record.ReadU32(28, out.brush)) {
        KZR_WARN("EMF region", "EMF region record %u dropped: too short", record.Type());
        return false;
    }
    return ReadRegionAt(record, 24, 32, out.region);
}

bool DecodeFrameRgn(const EmfRecord& record, FrameRgnRecord& out) {
    out = FrameRgnRecord();
    if (!ReadRect(record, 8, out.bounds) || !record.ReadU32(28, out.brush) || !record.ReadI32(32, out.width) ||
        !record.ReadI32(36, out.height)) {
        KZR_WARN("EMF region", "EMF region record %u dropped: too short", record.Type());
        return false;
    }
    // Width and height lie between the brush and the region data, which moves the data to 40.
    return ReadRegionAt(record, 24, 40, out.region);
}

bool DecodePaintRgn(const EmfRecord& record, PaintRgnRecord& out) {
    out = PaintRgnRecord();
    if (!ReadRect(record, 8, out.bounds)) {
        KZR_WARN("EMF region", "EMF region record %u dropped: too short", record.Type());
        return false;
    }
    // There is no brush field in this record, so the data follows its byte count directly.
    return ReadRegionAt(record, 24, 28, out.region);
}

std::pair<const RectL&, bool> ExcludedClipRectSet::Insert(const RectL& rect) {
    // For a duplicate, the rectangle already stored is returned with false. The reference points
    // into the set, not to the argument, so it stays usable after the argument is gone.
    const auto [it, inserted] = m_rects.insert(rect);
    return {*it, inserted};
}

std::size_t ExcludedClipRectSet::Hash::operator()(const RectL& r) const noexcept {
    UInt64 h = 1469598103934665603ull;
    for (const Int32 v : {r.left, r.top, r.right, r.bottom}) {
        // The cast to 32 unsigned bits keeps a negative edge from being sign-extended over the
        // upper half: -1 enters as 0xFFFFFFFF. Multiplying after each step makes the order of the
        // edges count, and unsigned overflow simply wraps.
        h ^= static_cast<UInt32>(v);
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}

}  // namespace kzr::PDF::EMF

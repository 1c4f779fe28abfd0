#pragma once
// The clip regions of an EMF picture as polygon sets in output coordinates:
// sets made from rectangles, region records and paths, their combination
// into the clip of a device context's region state by the GDI region
// modes, the decoding of the region records, and the clip paths that make
// the combined region the clip of the PDF content.
//
// A region state tells "no clip yet" (the whole picture shows) from "a clip
// that is empty" (nothing shows): the empty set alone cannot, and a clip
// combined into the first case must use the picture's whole surface, the
// meta region.
#include <cstddef>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Common/Types.h"
#include "PDF/EMF/EMF_PolygonSet.h"

namespace kzr::PDF {
class Element;
class ElementBuilder;
}  // namespace kzr::PDF

namespace kzr::PDF::EMF {

class EmfRecord;

// Region modes of the clip records.
constexpr int kRgnAnd = 1;
constexpr int kRgnOr = 2;
constexpr int kRgnXor = 3;
constexpr int kRgnDiff = 4;
constexpr int kRgnCopy = 5;

// Polygon fill modes of the device context.
constexpr int kFillAlternate = 1;
constexpr int kFillWinding = 2;

// What the last change of a clip came from.
constexpr int kClipSourceShape = 1;   // a rectangle or a path
constexpr int kClipSourceRegion = 2;  // region data

// A rectangle as the records hold it: four 32-bit values in this order.
struct RectL {
    Int32 left = 0;
    Int32 top = 0;
    Int32 right = 0;
    Int32 bottom = 0;
    bool operator==(const RectL& o) const noexcept {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// Logical or device coordinates to output coordinates.
using MapPointFn = std::function<PolygonVertex(double x, double y)>;

// The union of the rectangles, each corner mapped, in one operation. No
// rectangles, or only empty ones, give an empty set.
PolygonSet RegionToPolygons(const RectL* rects, std::size_t count, const MapPointFn& map, const PolygonGrid& grid);
// The four corners of one rectangle, mapped, as a one-contour set.
PolygonSet RectToPolygons(const RectL& rect, const MapPointFn& map);

// Adds the figure to the set by the fill mode: alternate combines it by
// exclusive-or, any other mode appends it as a further contour. The points
// are emptied.
void AddFigure(std::vector<PolygonVertex>& points, PolygonSet& set, int fill_mode, const PolygonGrid& grid);

// A path in the element path encoding (Element::PathOp codes; the doubles
// each takes in order), as the converter keeps the path of a bracket.
struct EmfPathData {
    std::vector<double> coords;
    std::vector<UInt8> ops;
};

// The figures of the path, each ended by a close, a rectangle, the next
// move-to or the end of the path (an open figure is closed). Curves are
// flattened. The figures are read by the fill mode (alternate: even-odd,
// else non-zero winding), so the set means the same to every operation
// that combines it. A path whose operators want more doubles than it holds
// ends there; figures past Limits::kMaxClipPathVertices are dropped with a
// warning.
PolygonSet PathToPolygons(const EmfPathData& path, int fill_mode, const PolygonGrid& grid);

// The region state of one save level of the device context (the device
// context holds it by EMF_RegionState).
struct EMF_RegionState {
    int level = 1;
    int mode = kRgnCopy;
    int source = kClipSourceShape;
    // False: no clip (the whole meta region shows); `clip` is empty then.
    bool clipped = false;
    PolygonSet clip;
    PolygonSet meta;
    // Set by the converter while the "q" written for this clip is open.
    bool clip_open = false;

    // False when a clip is in force and it is empty: nothing shows.
    bool IsVisible() const noexcept { return !(clipped && clip.IsEmpty()); }
};
using RegionState = EMF_RegionState;

// The first state: level 1, no clip, the meta region the picture's target
// rectangle (output coordinates).
RegionState InitialRegionState(double x1, double y1, double x2, double y2);
// The grid for the clip algebra of a picture: fitted to its meta region.
PolygonGrid GridForRegionState(const RegionState& state);

// Combines the set into the clip by the mode and records mode and source;
// false (nothing changed) for a mode that is none of the five. Into no
// clip: RGN_AND and RGN_COPY take the set, RGN_OR, RGN_XOR and RGN_DIFF
// combine it with the meta region. Afterwards a clip is in force.
bool CombineClip(RegionState& state, PolygonSet set, int mode, int source, const PolygonGrid& grid);
// No clip any more (a region clip selected with RGN_COPY).
void ResetClip(RegionState& state) noexcept;
// The meta region narrowed to the clip, which is then removed; false (no
// change) when no clip is in force. A clip that is empty stays in force,
// so that nothing shows still.
bool NarrowMetaRegion(RegionState& state, const PolygonGrid& grid);

// The state of a new save level: a copy of the previous one at the level,
// with the mode RGN_COPY and no "q" open.
RegionState SavedRegionState(const RegionState& previous, int level);

// A clip path ready for the element builder: move-to, line-tos and a close
// per contour.
struct ClipPath {
    std::vector<double> points;
    std::vector<UInt8> types;
};
ClipPath MakeClipPath(const PolygonSet& set);
// The clip paths that make the state's region the clip in force, in order:
// the meta region, then the clip when one is in force. A clip in force
// that is empty gives a path of no area, which clips everything away.
std::vector<ClipPath> ClipPathsOf(const RegionState& state);
// A clipping path element of the path, neither stroked nor filled, by the
// winding rule or else the even-odd rule; the caller writes it.
Element& CreateClipElement(ElementBuilder& builder, const ClipPath& path, bool winding);

// Region records ---------------------------------------------------------

struct RegionData {
    RectL bounds;
    std::vector<RectL> rects;
};

struct ExtSelectClipRgnRecord {
    Int32 mode = 0;
    // Empty for RGN_COPY without region data (the default clip).
    RegionData region;
};
struct FillRgnRecord {
    RectL bounds;
    UInt32 brush = 0;
    RegionData region;
};
struct FrameRgnRecord {
    RectL bounds;
    UInt32 brush = 0;
    Int32 width = 0;
    Int32 height = 0;
    RegionData region;
};
// EMR_PAINTRGN and EMR_INVERTRGN.
struct PaintRgnRecord {
    RectL bounds;
    RegionData region;
};

// Each is false, with a warning, for a record whose fields or region data
// do not fit in it (sizes and counts are taken in 64 bits), whose region is
// not of rectangles, or that holds more than Limits::kMaxRegionRects.
bool DecodeRegionData(const EmfRecord& record, UInt64 offset, UInt64 size, RegionData& out);
bool DecodeExtSelectClipRgn(const EmfRecord& record, ExtSelectClipRgnRecord& out);
bool DecodeFillRgn(const EmfRecord& record, FillRgnRecord& out);
bool DecodeFrameRgn(const EmfRecord& record, FrameRgnRecord& out);
bool DecodePaintRgn(const EmfRecord& record, PaintRgnRecord& out);

// The rectangles of the EMR_EXCLUDECLIPRECT records seen, so that one seen
// before is not excluded again.
class ExcludedClipRectSet {
public:
    // The stored rectangle, and true when it was not there before.
    std::pair<const RectL&, bool> Insert(const RectL& rect);
    std::size_t Size() const noexcept { return m_rects.size(); }

private:
    struct Hash {
        std::size_t operator()(const RectL& r) const noexcept;
    };
    std::unordered_set<RectL, Hash> m_rects;
};

}  // namespace kzr::PDF::EMF

/*
 * Moves path corners and edges onto whole pixel lines, working in integers of 1/512 pixel. For a
 * fill, clip or quad, m_work holds the points being moved and m_unsnapped the same points before
 * any move, so the two must stay index for index. SnapSubpath moves the points. PropagateSnaps
 * then looks up and extends per-axis maps from original to snapped page coordinates, so that a
 * coordinate shared by several paths lands on the same line. Clip paths and quads also narrow the
 * top clip boxes, which later snapping consults. Strokes bypass the integer points and the maps
 * here.
 */
#include "PDF/Render/PDFAGG/EnhancedPathHinter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "PDF/Content/Element.h"

namespace kzr { namespace PDF {

namespace enhanced_hinter_detail {

constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
// A path scoring this much is too intricate to be snapped.
constexpr double kComplexScore = 5.3;
// Shapes at most this big (15 pixels) keep their general edges.
constexpr int64_t kLargeShape = 7680;
// Rectangles thinner than two pixels may be pulled onto the clip edge.
constexpr int64_t kThinRect = 1023;
// The map of an axis hands over to its successor at this many entries.
constexpr uint32_t kSwapCount = 2047;
// Bounds the pairwise overlap test in IsDisjointRectangleSet: ten rectangles need at most 45
// comparisons.
constexpr uint32_t kMaxRectangles = 10;

// Saturates instead of wrapping. The unbounded clip box has its sides at the int32 limits, so
// adding a pixel to kMax32 must be done in 64 bits and stay kMax32.
int32_t Clamp32(int64_t v)
{
    return int32_t(std::min<int64_t>(std::max<int64_t>(v, kMin32), kMax32));
}

// A double in 1/512 pixel (already scaled) to a clamped integer; NaN to 0.
int32_t ClampFixed(double v)
{
    if (!(v == v)) return 0;
    // The range tests come before the cast, since converting an out-of-range double to an integer
    // is undefined in C++.
    if (v <= double(kMin32)) return kMin32;
    if (v >= double(kMax32)) return kMax32;
    return int32_t(v);
}

// Expects the corners in the order where the side from 0 to 1 is horizontal and the one from 1 to
// 2 vertical. The same rectangle listed from a vertical side gives false, which is why SnapSubpath
// reorders corners first. Zero width or height passes.
bool IsRectangle(const int64_t* x, const int64_t* y)
{
    return y[0] == y[1] && x[1] == x[2] && y[2] == y[3] && x[3] == x[0];
}

}  // namespace enhanced_hinter_detail

using namespace enhanced_hinter_detail;

// No slots are allocated until the first Insert. The capacity has to be a power of two, because
// probing masks with the slot count less one.
CoordSnapMap::CoordSnapMap(uint32_t capacity) : m_capacity(capacity) {}

// Open addressing with key -1 marking a free slot, so a coordinate of -1 cannot be stored or
// found.
bool CoordSnapMap::Find(int32_t key, int32_t& value) const
{
    if (key == -1 || m_slots.empty()) return false;
    const uint32_t mask = uint32_t(m_slots.size()) - 1;
    uint32_t k = uint32_t(key);
    for (uint32_t i = 0; i <= mask; ++i) {
        // Probes at offsets 0, 1, 3, 6 and so on from the key's home slot. With a power-of-two
        // table these triangular steps reach each slot once within mask + 1 tries.
        const Slot& s = m_slots[(k + i * (i + 1) / 2) & mask];
        if (s.key == key) {
            value = s.value;
            return true;
        }
        // A free slot ends the search. This holds because entries are never removed singly, only
        // all together by Clear, so no gap can open in the middle of a probe chain.
        if (s.key == -1) return false;
    }
    return false;
}

void CoordSnapMap::Insert(int32_t key, int32_t value)
{
    if (key == -1) return;
    if (m_slots.empty()) m_slots.assign(m_capacity, Slot{-1, 0});
    // Keeps about half the slots free so that probe chains stay short and end: a table of 16
    // doubles to 32 when an insert finds 7 entries.
    if (m_count >= m_slots.size() / 2 - 1 || m_slots.size() < 16) {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(std::max<size_t>(old.size() * 2, 16), Slot{-1, 0});
        // The count and the taken list describe the old table, so both are reset before the
        // entries are inserted again at their new positions.
        m_count = 0;
        m_taken.clear();
        for (const Slot& s : old)
            if (s.key != -1) Insert(s.key, s.value);
    }
    const uint32_t mask = uint32_t(m_slots.size()) - 1;
    const uint32_t k = uint32_t(key);
    for (uint32_t i = 0; i <= mask; ++i) {
        const uint32_t at = (k + i * (i + 1) / 2) & mask;
        Slot& s = m_slots[at];
        if (s.key == key) {
            // A key already present takes the new value and is not counted or listed again;
            // m_taken thus holds each used slot once.
            s.value = value;
            return;
        }
        if (s.key == -1) {
            s = Slot{key, value};
            m_taken.push_back(at);
            ++m_count;
            return;
        }
    }
}

// Costs one write per entry rather than per slot, and keeps the size the table has grown to.
void CoordSnapMap::Clear()
{
    // Every other slot is free already.
    for (const uint32_t at : m_taken) m_slots[at] = Slot{-1, 0};
    m_taken.clear();
    m_count = 0;
}

EnhancedPathHinter::EnhancedPathHinter()
{
    m_unresolved.reserve(128);
    m_offsets.reserve(16);
    // Gives both clip stacks their bottom box, which the code reading the top box relies on.
    ResetClipBoxes();
}

bool EnhancedPathHinter::ToFixed(double v, int32_t& out)
{
    // The negated comparison also rejects NaN. Accepted values round to the nearest unit: 10.3
    // becomes 5273.6 and is stored as 5274.
    const double s = v * 512.0;
    if (!(s > -kLimit && s < kLimit)) return false;
    out = int32_t(std::nearbyint(s));
    return true;
}

// Rounds to the nearest multiple of 512, halves away from zero, and symmetrically around it: 255
// gives 0, 256 gives 512 and -256 gives -512. The negative branch masks a positive number, since
// masking a negative one rounds towards minus infinity.
int64_t EnhancedPathHinter::Snap(int64_t v)
{
    return v >= 0 ? (v + 256) & ~int64_t(511) : -((256 - v) & ~int64_t(511));
}

// Rounds a width or height to whole pixels and never below one. It goes up only when the part
// beyond a whole pixel exceeds a quarter: 640 (1.25 pixels) gives 512, 641 gives 1024, and 0 gives
// 512.
int64_t EnhancedPathHinter::SnapSize(int64_t s)
{
    return s <= 256 ? 512 : (s + 383) & ~int64_t(511);
}

void EnhancedPathHinter::ResetClipBoxes()
{
    // The box's fields run ymin, ymax, xmin, xmax. Both stacks restart with one box without
    // limits, so nothing is clipped until a clip path or quad narrows it.
    m_pixel_clips.assign(1, IntBox{kMin32, kMax32, kMin32, kMax32});
    m_subpixel_clips.assign(1, m_pixel_clips[0]);
    UpdateBands();
}

// Keeps the top pixel clip grown and shrunk by one pixel on each side. It has to run after each
// change to the top box, or the bands describe a clip that is no longer in force.
void EnhancedPathHinter::UpdateBands()
{
    const IntBox& b = TopPixelClip();
    m_outer = {Clamp32(int64_t(b.ymin) - kOne), Clamp32(int64_t(b.ymax) + kOne), Clamp32(int64_t(b.xmin) - kOne),
               Clamp32(int64_t(b.xmax) + kOne)};
    m_inner = {Clamp32(int64_t(b.ymin) + kOne), Clamp32(int64_t(b.ymax) - kOne), Clamp32(int64_t(b.xmin) + kOne),
               Clamp32(int64_t(b.xmax) - kOne)};
}

// Both maps of each axis are emptied, so which one is marked active does not matter afterwards.
void EnhancedPathHinter::BeginPage()
{
    for (auto& axis : m_maps)
        for (CoordSnapMap& m : axis) m.Clear();
    ResetClipBoxes();
}

// The new level starts as a copy of its parent, so the bands remain right without an update.
void EnhancedPathHinter::PushClip()
{
    m_pixel_clips.push_back(m_pixel_clips.back());
    m_subpixel_clips.push_back(m_subpixel_clips.back());
}

void EnhancedPathHinter::PopClip()
{
    // The bottom box is never removed: a pop without a matching push is ignored, and the stacks
    // stay non-empty.
    if (m_pixel_clips.size() < 2) return;
    m_pixel_clips.pop_back();
    if (m_subpixel_clips.size() > 1) m_subpixel_clips.pop_back();
    UpdateBands();
}

// Takes whole pixels. The running sum turns a path's own coordinates into the page coordinates
// that key the snap maps, so a push left without its PopOffset would shift the keys of all later
// paths.
void EnhancedPathHinter::PushOffset(int32_t x, int32_t y)
{
    const FixPoint d{Clamp32(int64_t(x) * kOne), Clamp32(int64_t(y) * kOne)};
    m_offset_x = Clamp32(int64_t(m_offset_x) + d.x);
    m_offset_y = Clamp32(int64_t(m_offset_y) + d.y);
    m_offsets.push_back(d);
}

void EnhancedPathHinter::PopOffset()
{
    if (m_offsets.empty()) return;
    m_offset_x = Clamp32(int64_t(m_offset_x) - m_offsets.back().x);
    m_offset_y = Clamp32(int64_t(m_offset_y) - m_offsets.back().y);
    m_offsets.pop_back();
}

// Narrows two versions of the same clip: p from the hinted box rounded to whole pixels, s from the
// box before snapping at 1/512 precision. A clip starting at 10.3 and snapped to 10 gives xmin
// 5120 in p and 5274 in s. ShiftThinRectToClip needs both, one to measure what shows and the other
// to place it. Clips that do not meet leave a minimum above its maximum.
void EnhancedPathHinter::IntersectClipBoxes()
{
    IntBox& p = m_pixel_clips.back();
    const Rect& h = m_hinted_bbox;
    p.ymin = std::max(p.ymin, ClampFixed(std::floor(h.y1 + 0.5) * kOne));
    p.ymax = std::min(p.ymax, ClampFixed(std::floor(h.y2 + 0.5) * kOne));
    p.xmin = std::max(p.xmin, ClampFixed(std::floor(h.x1 + 0.5) * kOne));
    p.xmax = std::min(p.xmax, ClampFixed(std::floor(h.x2 + 0.5) * kOne));
    IntBox& s = m_subpixel_clips.back();
    const Rect& u = m_unsnapped_bbox;
    s.ymin = std::max(s.ymin, ClampFixed(std::nearbyint(u.y1 * kOne)));
    s.ymax = std::min(s.ymax, ClampFixed(std::nearbyint(u.y2 * kOne)));
    s.xmin = std::max(s.xmin, ClampFixed(std::nearbyint(u.x1 * kOne)));
    s.xmax = std::min(s.xmax, ClampFixed(std::nearbyint(u.x2 * kOne)));
    UpdateBands();
}

// Drops the results of the previous path and starts the hinted path as a copy of the one just
// read. Fails when a coordinate does not fit the fixed-point range, leaving m_work and m_unsnapped
// empty, which also makes hairline extraction yield nothing.
bool EnhancedPathHinter::PreparePath()
{
    m_hinted_bbox = m_path_bbox;
    m_unsnapped_bbox = m_path_bbox;
    m_work.clear();
    m_unsnapped.clear();
    m_hair_ops.clear();
    m_hair_coords.clear();
    m_hairlines_done = false;
    m_fill_matrix = Common::Matrix2D();
    m_hinted_coords = m_path_coords;
    m_hinted_ops = m_path_ops;
    // Strokes are snapped on the doubles, so they get no fixed-point copy and cannot fail here.
    if (m_mode == 1) return true;
    m_work.reserve(m_path_coords.size() / 2);
    for (size_t i = 0; i + 1 < m_path_coords.size(); i += 2) {
        FixPoint p;
        if (!ToFixed(m_path_coords[i], p.x) || !ToFixed(m_path_coords[i + 1], p.y)) {
            m_work.clear();
            return false;
        }
        m_work.push_back(p);
    }
    m_unsnapped = m_work;
    return true;
}

// Gives true when the hinted coordinates were rewritten from the snapped points. Mode 2 marks a
// clipping path, which is snapped whatever its size and narrows the clip boxes; mode 0 is an
// ordinary fill.
bool EnhancedPathHinter::HintFill(const Element& element, const Common::Matrix2D& mtx)
{
    m_rect_starts.clear();
    m_shape_kind = e_curved_kind;
    m_mode = element.IsClippingPath() ? 2 : 0;
    ReadPath(element, mtx, false);
    m_hinted = false;
    if (m_flags & kNoHinting) return false;
    if (!PreparePath() || m_work.empty()) return false;
    // Has to follow PreparePath, which resets this matrix. ExtractHairlines inverts it later.
    m_fill_matrix = mtx;
    if (m_score >= kComplexScore) {
        // A clip too intricate to snap still restricts what follows, so its box is applied
        // unsnapped; the pixel box is rounded in IntersectClipBoxes.
        if (m_mode == 2) IntersectClipBoxes();
        return false;
    }
    m_shape_kind = e_polygon_kind;
    const bool non_zero = m_mode == 2 ? element.IsClipWindingFill() : element.IsWindingFill();
    // Under the even-odd rule an overlap becomes a hole, so subpaths snapped independently could
    // gain or lose filled areas. Several subpaths are therefore snapped only under the non-zero
    // rule or as a few rectangles that do not overlap.
    if (m_subpaths <= 1 || non_zero || (!m_quadratic && IsDisjointRectangleSet()))
        m_hinted = SnapPath();
    else
        m_shape_kind = e_curved_kind;
    // Runs even when nothing was snapped, since points may share a coordinate that an earlier path
    // moved. m_hinted must be set before the call, because PropagateSnaps reads it to decide on
    // its second pass.
    if (PropagateSnaps()) m_hinted = true;
    if (m_hinted) WriteBackCoords();
    return m_hinted;
}

// Mode 1 leaves the fixed-point lists empty, so the snap maps are neither read nor extended here,
// and PreparePath's result needs no check. A stroke over the complexity limit keeps its
// coordinates as read.
bool EnhancedPathHinter::HintStroke(const Element& element, const Common::Matrix2D& mtx, double device_width)
{
    m_rect_starts.clear();
    m_mode = 1;
    ReadPath(element, mtx, true);
    m_stroke_width = device_width;
    m_hinted = false;
    if (m_flags & kNoHinting) return false;
    PreparePath();
    if (m_score >= kComplexScore) return false;
    m_hinted = SnapStroke(m_hinted_ops.data(), uint32_t(m_hinted_ops.size()), m_hinted_coords.data(),
                          uint32_t(m_hinted_coords.size()), m_stroke_width);
    return m_hinted;
}

// Snaps four corners, given as x and y in turn, in place as a clip quad; DrawForm passes a form's
// box through it. A coordinate out of range gives false with the corners and clip boxes untouched.
// Otherwise the top clip boxes are narrowed even when no corner moved, so the caller should have
// pushed a level of its own.
bool EnhancedPathHinter::HintQuad(double* c)
{
    m_rect_starts.clear();
    const double x1 = std::min({c[0], c[2], c[4], c[6]}), x2 = std::max({c[0], c[2], c[4], c[6]});
    const double y1 = std::min({c[1], c[3], c[5], c[7]}), y2 = std::max({c[1], c[3], c[5], c[7]});
    m_hinted_bbox = m_unsnapped_bbox = Rect(x1, y1, x2, y2);
    FixPoint q[4];
    for (int i = 0; i < 4; ++i)
        if (!ToFixed(c[2 * i], q[i].x) || !ToFixed(c[2 * i + 1], q[i].y)) return false;
    m_mode = 2;
    m_hinted_ops = {e_move, e_line, e_line, e_line, e_close};
    m_work.assign(q, q + 4);
    m_unsnapped = m_work;
    m_hair_ops.clear();
    m_hair_coords.clear();
    m_hairlines_done = true;
    Cursor cur;
    int32_t kind = e_rect_kind;
    bool moved = SnapSubpath(cur, kind, true, true);
    // PropagateSnaps reads m_hinted, so it carries this quad's result for the call and then gets
    // back the value belonging to the last path.
    const bool hinted_before = m_hinted;
    m_hinted = moved;
    if (PropagateSnaps()) moved = true;
    m_hinted = hinted_before;
    IntersectClipBoxes();
    // Corners come back rounded to 1/512 pixel even if nothing snapped. 10.0001 and 10.0003 both
    // become 5120 and return as exactly 10, which helps the exact comparisons in
    // DeviceQuadIsUpright.
    for (int i = 0; i < 4; ++i) {
        c[2 * i] = m_work[i].x * 0.001953125;
        c[2 * i + 1] = m_work[i].y * 0.001953125;
    }
    return moved;
}

// Accepts up to ten closed subpaths of four points and five operators each, all upright
// rectangles, with no two overlapping. The tests use the fixed-point corners, so sides less than a
// unit apart may count as aligned.
bool EnhancedPathHinter::IsDisjointRectangleSet() const
{
    const size_t np = m_work.size(), n = m_hinted_ops.size();
    if (np % 4 || np / 4 > kMaxRectangles || n != 5 * (np / 4)) return false;
    for (size_t r = 0; r < np / 4; ++r) {
        const uint8_t* o = m_hinted_ops.data() + 5 * r;
        if (o[0] != e_move || o[1] != e_line || o[2] != e_line || o[3] != e_line || o[4] != e_close) return false;
        const FixPoint* p = m_work.data() + 4 * r;
        // Upright in either corner order: a starts with a horizontal side, b with a vertical one.
        const bool a = p[0].x == p[3].x && p[1].x == p[2].x && p[0].y == p[1].y && p[2].y == p[3].y;
        const bool b = p[0].x == p[1].x && p[3].x == p[2].x && p[1].y == p[2].y && p[0].y == p[3].y;
        if (!a && !b) return false;
        auto box = [&](size_t k, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
            const FixPoint* q = m_work.data() + 4 * k;
            x1 = std::min({q[0].x, q[1].x, q[2].x, q[3].x});
            x2 = std::max({q[0].x, q[1].x, q[2].x, q[3].x});
            y1 = std::min({q[0].y, q[1].y, q[2].y, q[3].y});
            y2 = std::max({q[0].y, q[1].y, q[2].y, q[3].y});
        };
        int32_t ax1, ay1, ax2, ay2;
        box(r, ax1, ay1, ax2, ay2);
        for (size_t k = 0; k < r; ++k) {
            int32_t bx1, by1, bx2, by2;
            box(k, bx1, by1, bx2, by2);
            // Strict comparisons let rectangles share an edge: spans 0 to 512 and 512 to 1024 do
            // not overlap.
            if (ax1 < bx2 && bx1 < ax2 && ay1 < by2 && by1 < ay2) return false;
        }
    }
    return true;
}

// The flag passed on governs general edges. A fill needs both dimensions above 15 pixels for them
// to be snapped, while rectangles are judged by their own size in SnapSubpath whatever the flag
// says.
bool EnhancedPathHinter::SnapPath()
{
    bool on = m_mode == 2;
    if (!on) on = m_hinted_bbox.Width() * kOne > kLargeShape && m_hinted_bbox.Height() * kOne > kLargeShape;
    if (m_hinted_ops.empty()) {
        m_shape_kind = e_rect_kind;
        return false;
    }
    Cursor cur;
    int32_t kind = e_rect_kind;
    bool moved = false;
    while (cur.op < m_hinted_ops.size()) {
        const size_t before = cur.op;
        if (SnapSubpath(cur, kind, on, on)) moved = true;
        // Guarantees progress when a call consumes no operator; without it the loop would not end.
        if (cur.op == before) ++cur.op;
    }
    // One rectangle takes five operators, so six or more mean several subpaths, which no longer
    // count as a single rectangle.
    if (kind == e_rect_kind && m_hinted_ops.size() >= 6) kind = e_polygon_kind;
    m_shape_kind = kind;
    return moved;
}

// Keeps the visible part of a thin rectangle that crosses the clip edge. With pixel clip 5120 and
// exact clip 5018, a rectangle from 4992 to 5248 shows 230 units, so it moves to 5120 to 5350. One
// that lies wholly outside the exact clip, or does not cross the pixel clip, is left alone.
void EnhancedPathHinter::ShiftThinRectToClip(int64_t* x, int64_t* y, bool on_x, bool on_y) const
{
    const IntBox& p = TopPixelClip();
    const IntBox& s = TopSubpixelClip();
    auto axis = [](int64_t* u, int64_t pmin, int64_t pmax, int64_t smin, int64_t smax) {
        const int64_t lo = std::min({u[0], u[1], u[2], u[3]}), hi = std::max({u[0], u[1], u[2], u[3]});
        int64_t nlo, nhi;
        if (lo < pmin && hi > smin) {
            nlo = pmin;
            nhi = pmin + (hi - smin);
        } else if (hi > pmax && lo < smax) {
            nhi = pmax;
            nlo = pmax - (smax - lo);
        } else {
            return;
        }
        for (int i = 0; i < 4; ++i) u[i] = u[i] == lo ? nlo : (u[i] == hi ? nhi : u[i]);
    };
    if (on_x) axis(x, p.xmin, p.xmax, s.xmin, s.xmax);
    if (on_y) axis(y, p.ymin, p.ymax, s.ymin, s.ymax);
}

// Handles one subpath from the cursor and moves the cursor past it. Gives true when points were
// written back, and adds the shape's kind bits to kind. The flags snap_x and snap_y affect the
// general case, not rectangles.
bool EnhancedPathHinter::SnapSubpath(Cursor& cur, int32_t& kind, bool snap_x, bool snap_y)
{
    const uint8_t* ops = m_hinted_ops.data();
    const size_t n = m_hinted_ops.size(), np = m_work.size();
    // These are unsigned subtractions, so the check that cur.pt is within np is what rejects a
    // wrapped difference.
    if (n - cur.op >= 5 && ops[cur.op] == e_move && ops[cur.op + 1] == e_line && ops[cur.op + 2] == e_line &&
        ops[cur.op + 3] == e_line && ops[cur.op + 4] == e_close && np - cur.pt >= 4 && cur.pt <= np) {
        const size_t base = cur.pt;
        int64_t x[4], y[4];
        int perm[4] = {0, 1, 2, 3};
        for (int i = 0; i < 4; ++i) {
            x[i] = m_work[base + i].x;
            y[i] = m_work[base + i].y;
        }
        int64_t cr[4];
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) & 3, k = (i + 2) & 3;
            // The cross product of successive edges; no mix of signs means that the four corners
            // turn one way.
            cr[i] = (x[j] - x[i]) * (y[k] - y[j]) - (y[j] - y[i]) * (x[k] - x[j]);
        }
        const bool convex = (cr[0] >= 0 && cr[1] >= 0 && cr[2] >= 0 && cr[3] >= 0) ||
                            (cr[0] <= 0 && cr[1] <= 0 && cr[2] <= 0 && cr[3] <= 0);
        if (convex) {
            // Brings the corners to the order IsRectangle wants, starting at the smallest y and
            // then the smallest x. For (0,0), (0,5), (9,5), (9,0) the first cross product is -45,
            // so the order is reversed, and the last rotation gives (0,0), (9,0), (9,5), (0,5).
            // perm remembers which path point each corner came from.
            if (cr[0] < 0) std::reverse(perm, perm + 4);
            int top = 0;
            for (int i = 1; i < 4; ++i)
                if (y[perm[i]] < y[perm[top]]) top = i;
            std::rotate(perm, perm + top, perm + 4);
            if (x[perm[3]] < x[perm[0]]) std::rotate(perm, perm + 3, perm + 4);
        }
        int64_t rx[4], ry[4];
        for (int i = 0; i < 4; ++i) {
            rx[i] = x[perm[i]];
            ry[i] = y[perm[i]];
        }
        if (!IsRectangle(rx, ry)) {
            for (int i = 0; i < 4; ++i) perm[i] = i;
            std::copy(x, x + 4, rx);
            std::copy(y, y + 4, ry);
        }
        if (IsRectangle(rx, ry)) {
            cur.op += 5;
            cur.pt += 4;
            // Recorded whether or not the rectangle gets snapped, in ascending order, which the
            // single walk in PropagateSnaps depends on.
            m_rect_starts.push_back(uint32_t(base));
            const int64_t w = std::max({rx[0], rx[1], rx[2], rx[3]}) - std::min({rx[0], rx[1], rx[2], rx[3]});
            const int64_t h = std::max({ry[0], ry[1], ry[2], ry[3]}) - std::min({ry[0], ry[1], ry[2], ry[3]});
            int64_t fx[4], fy[4];
            std::copy(rx, rx + 4, fx);
            std::copy(ry, ry + 4, fy);
            bool fit = false;
            if (m_mode != 2) {
                ShiftThinRectToClip(fx, fy, w <= kThinRect, h <= kThinRect);
                // A fill rectangle at most 15 pixels in both directions keeps its size and place,
                // apart from the thin shift. A clip is snapped unless it is a single point.
                fit = w > kLargeShape || h > kLargeShape;
            } else {
                fit = w != 0 || h != 0;
            }
            if (fit) {
                // The size is rounded first and the position after it, so equal sizes give equal
                // pixel widths wherever they lie. Sides at 5274 and 6349 have width 1075, rounded
                // to 1024; the centre 5811 less 512 is 5299, which snaps to 5120, so the result
                // runs from pixel 10 to 12.
                const int64_t cx = (fx[0] + fx[1]) >> 1, W = SnapSize(w);
                const int64_t L = Snap(cx - W / 2);
                fx[0] = fx[3] = L;
                fx[1] = fx[2] = L + W;
                const int64_t cy = (fy[0] + fy[3]) >> 1, H = SnapSize(h);
                const int64_t T = Snap(cy - H / 2);
                fy[0] = fy[1] = T;
                fy[2] = fy[3] = T + H;
            }
            if (m_mode == 2) {
                // Sides in the pixel of the clip edge, or just outside it,
                // go onto the edge.
                const IntBox& c = TopPixelClip();
                // Tests the side before snapping. For an edge at 5120 it accepts 4608 to 5631, the
                // edge's own pixel and the one before it.
                auto on_edge = [](int64_t v, int64_t edge) {
                    const int64_t px = v & ~int64_t(511);
                    return px == edge || px == edge - kOne;
                };
                if (on_edge(rx[0], c.xmin)) fx[0] = fx[3] = c.xmin;
                if (on_edge(rx[1], c.xmax)) fx[1] = fx[2] = c.xmax;
                if (on_edge(ry[0], c.ymin)) fy[0] = fy[1] = c.ymin;
                if (on_edge(ry[3], c.ymax)) fy[3] = fy[2] = c.ymax;
                // A side put onto the clip's edge must not take the whole
                // quad with it: one as small as a pixel keeps a pixel
                // inside the clip (a 0.25-point image at the edge of its
                // form's box, tests/PDF/Render/ImageRenderPageTest.cpp).
                if (fit && fx[1] - fx[0] < kOne) {
                    if (fx[0] == c.xmin) {
                        fx[1] = fx[2] = fx[0] + kOne;
                    } else {
                        fx[0] = fx[3] = fx[1] - kOne;
                    }
                }
                if (fit && fy[3] - fy[0] < kOne) {
                    if (fy[0] == c.ymin) {
                        fy[3] = fy[2] = fy[0] + kOne;
                    } else {
                        fy[0] = fy[1] = fy[3] - kOne;
                    }
                }
            }
            // Writes through perm, so the points keep the path's order and still match the
            // operators. The result is true even if no value changed, as for a 4 by 4 pixel fill.
            for (int i = 0; i < 4; ++i) {
                m_work[base + perm[i]].x = Clamp32(fx[i]);
                m_work[base + perm[i]].y = Clamp32(fy[i]);
            }
            return true;
        }
        kind |= e_polygon_kind;
    }

    // The general case: horizontal and vertical edges onto pixel lines.
    bool written = false;
    // Of several moves in a row the last one starts the subpath, but each consumes its point.
    while (cur.op < n && ops[cur.op] == e_move) {
        ++cur.op;
        if (cur.pt < np) ++cur.pt;
    }
    if (cur.pt == 0) return false;
    const size_t first = cur.pt - 1;
    // The first edge may already have moved the start point. The closing edge is compared with the
    // original position, or a straight side could look slanted.
    const FixPoint first_orig = m_work[first];
    // Puts both ends of a horizontal or vertical edge on one pixel line; an edge of zero length is
    // snapped on both axes. A slanted edge stays and marks the shape as a polygon.
    auto segment = [&](size_t a, size_t b, FixPoint pa, FixPoint pb) {
        if (pa.y == pb.y) {
            if (snap_y) {
                const int32_t v = Clamp32(Snap((int64_t(pa.y) + pb.y) >> 1));
                m_work[a].y = m_work[b].y = v;
                written = true;
            }
            if (pa.x == pb.x && snap_x) {
                const int32_t v = Clamp32(Snap((int64_t(pa.x) + pb.x) >> 1));
                m_work[a].x = m_work[b].x = v;
                written = true;
            }
        } else if (pa.x == pb.x) {
            if (snap_x) {
                const int32_t v = Clamp32(Snap((int64_t(pa.x) + pb.x) >> 1));
                m_work[a].x = m_work[b].x = v;
                written = true;
            }
        } else {
            kind |= e_polygon_kind;
        }
    };
    size_t last = first;
    while (cur.op < n) {
        const uint8_t o = ops[cur.op];
        if (o == e_move) break;
        ++cur.op;
        if (o == e_line) {
            if (cur.pt >= np) break;
            segment(last, cur.pt, m_work[last], m_work[cur.pt]);
            last = cur.pt++;
        } else if (o == e_close) {
            segment(last, first, m_work[last], first_orig);
            break;
        } else if (o == e_cubic || o == e_quad) {
            kind |= e_curved_kind;
            // Curve points are stepped over unsnapped, three for a cubic and two for a quadratic,
            // and the curve's end becomes the start of the next edge.
            cur.pt = std::min(np, cur.pt + (o == e_cubic ? 3 : 2));
            last = cur.pt - 1;
        }
    }
    return written;
}

// An earlier snap of the same coordinate wins over the one just computed: if 5274 went to 5120
// before, c becomes 5120 now. A coordinate that is unknown and did not move is not recorded, so a
// later path can still decide it.
void EnhancedPathHinter::RecordAxis(int axis, int32_t o, int32_t& c, bool moved, bool& resolved)
{
    CoordSnapMap& active = m_maps[axis][m_active[axis]];
    CoordSnapMap& second = m_maps[axis][1 - m_active[axis]];
    int32_t v;
    resolved = false;
    if (active.Find(o, v)) {
        c = v;
        resolved = true;
        return;
    }
    if (!moved || o == -1) return;
    active.Insert(o, c);
    second.Insert(o, c);
    resolved = true;
    // New entries go into both maps, but lookups use the active one. When the second reaches 2047
    // entries the active map is emptied and they change roles, so old snaps are forgotten while
    // the latest 2047 stay available.
    if (second.Count() >= kSwapCount) {
        active.Clear();
        m_active[axis] = 1 - m_active[axis];
    }
}

void EnhancedPathHinter::RecordSnap(int32_t ox, int32_t oy, int32_t& cx, int32_t& cy, bool moved_x, bool moved_y,
                                    bool& rx, bool& ry)
{
    RecordAxis(0, ox, cx, moved_x, rx);
    RecordAxis(1, oy, cy, moved_y, ry);
}

// Keys and values are page coordinates, the path's plus the current offset, so content drawn under
// different offsets shares its snaps. Gives true when a coordinate was found or recorded, and
// rebuilds m_hinted_bbox from the points.
bool EnhancedPathHinter::PropagateSnaps()
{
    m_unresolved.clear();
    const size_t np = std::min(m_work.size(), m_unsnapped.size());
    const int64_t offx = m_offset_x, offy = m_offset_y;
    const IntBox clip = TopPixelClip();
    const bool clip_mode = m_mode == 2;
    bool result = false;
    int64_t ex1 = kMax32, ey1 = kMax32, ex2 = kMin32, ey2 = kMin32;
    auto track = [&](const FixPoint& p) {
        ex1 = std::min<int64_t>(ex1, p.x);
        ex2 = std::max<int64_t>(ex2, p.x);
        ey1 = std::min<int64_t>(ey1, p.y);
        ey2 = std::max<int64_t>(ey2, p.y);
    };
    // A page coordinate of this point that fits the maps' keys.
    auto page = [](int64_t v, int64_t off, int32_t& out) {
        const int64_t s = v + off;
        if (s < kMin32 || s > kMax32) return false;
        out = int32_t(s);
        return true;
    };
    // A clip side already on the current clip's edge stays there, so that an older snap cannot
    // pull it off.
    auto keep_x = [&](int32_t x) { return clip_mode && (x == clip.xmin || x == clip.xmax); };
    auto keep_y = [&](int32_t y) { return clip_mode && (y == clip.ymin || y == clip.ymax); };
    size_t ri = 0;
    for (size_t i = 0; i < np;) {
        while (ri < m_rect_starts.size() && m_rect_starts[ri] < i) ++ri;
        if (ri < m_rect_starts.size() && m_rect_starts[ri] == i && i + 4 <= np) {
            ++ri;
            FixPoint* w = m_work.data() + i;
            const FixPoint* u = m_unsnapped.data() + i;
            int a = 0, b = 0;
            for (int k = 1; k < 4; ++k) {
                // Picks two opposite corners, smallest and largest by x and then y. Looking up
                // just these and applying the results to whole sides keeps the shape a rectangle.
                if (w[k].x < w[a].x || (w[k].x == w[a].x && w[k].y < w[a].y)) a = k;
                if (w[k].x > w[b].x || (w[k].x == w[b].x && w[k].y > w[b].y)) b = k;
            }
            const FixPoint wa = w[a], wb = w[b];
            int32_t oax, oay, obx, oby, cax, cay, cbx, cby;
            if (page(u[a].x, offx, oax) && page(u[a].y, offy, oay) && page(u[b].x, offx, obx) &&
                page(u[b].y, offy, oby) && page(wa.x, offx, cax) && page(wa.y, offy, cay) &&
                page(wb.x, offx, cbx) && page(wb.y, offy, cby)) {
                bool rax, ray, rbx, rby;
                RecordSnap(oax, oay, cax, cay, cax != oax, cay != oay, rax, ray);
                RecordSnap(obx, oby, cbx, cby, cbx != obx, cby != oby, rbx, rby);
                result = result || rax || ray || rbx || rby;
                int32_t xl = rax && !keep_x(wa.x) ? Clamp32(int64_t(cax) - offx) : wa.x;
                int32_t xr = rbx && !keep_x(wb.x) ? Clamp32(int64_t(cbx) - offx) : wb.x;
                int32_t yt = ray && !keep_y(wa.y) ? Clamp32(int64_t(cay) - offy) : wa.y;
                int32_t yb = rby && !keep_y(wb.y) ? Clamp32(int64_t(cby) - offy) : wb.y;
                // The two sides may have been snapped by different earlier paths and could meet or
                // cross. In that case this axis goes back to the values SnapSubpath gave it.
                if (wa.x != wb.x && int64_t(xr) - xl < 1) {
                    xl = wa.x;
                    xr = wb.x;
                }
                if (wa.y != wb.y && int64_t(yb) - yt < 1) {
                    yt = wa.y;
                    yb = wb.y;
                }
                for (int k = 0; k < 4; ++k) {
                    if (wa.x != wb.x) w[k].x = w[k].x == wa.x ? xl : (w[k].x == wb.x ? xr : w[k].x);
                    if (wa.y != wb.y) w[k].y = w[k].y == wa.y ? yt : (w[k].y == wb.y ? yb : w[k].y);
                }
            }
            for (int k = 0; k < 4; ++k) track(w[k]);
            i += 4;
            continue;
        }
        FixPoint& w = m_work[i];
        const FixPoint& u = m_unsnapped[i];
        int32_t ox, oy, cx, cy;
        if (!page(u.x, offx, ox) || !page(u.y, offy, oy) || !page(w.x, offx, cx) || !page(w.y, offy, cy)) {
            track(w);
            ++i;
            continue;
        }
        bool rx, ry;
        RecordSnap(ox, oy, cx, cy, cx != ox, cy != oy, rx, ry);
        // Points with an axis still unknown wait for a second look, since a later point of this
        // same path may record that coordinate.
        if (!rx || !ry) m_unresolved.push_back(uint32_t(i));
        if (rx && !keep_x(w.x)) w.x = Clamp32(int64_t(cx) - offx);
        if (ry && !keep_y(w.y)) w.y = Clamp32(int64_t(cy) - offy);
        result = result || rx || ry;
        track(w);
        ++i;
    }
    if (m_hinted && !m_unresolved.empty()) {
        // Fetched after the first pass, because recording may have switched the active map. This
        // pass carries snapped edges over to curve points or slanted corners that share their
        // coordinate.
        const CoordSnapMap& mx = m_maps[0][m_active[0]];
        const CoordSnapMap& my = m_maps[1][m_active[1]];
        for (uint32_t i : m_unresolved) {
            FixPoint& w = m_work[i];
            const FixPoint& u = m_unsnapped[i];
            int32_t o, v;
            if (page(u.x, offx, o) && mx.Find(o, v)) w.x = Clamp32(int64_t(v) - offx);
            if (page(u.y, offy, o) && my.Find(o, v)) w.y = Clamp32(int64_t(v) - offy);
        }
    }
    if (np > 0)
        m_hinted_bbox = Rect(ex1 * 0.001953125, ey1 * 0.001953125, ex2 * 0.001953125, ey2 * 0.001953125);
    return result;
}

// In clip mode this also narrows the clip boxes, so it must follow PropagateSnaps, which sets the
// hinted box they are cut to.
void EnhancedPathHinter::WriteBackCoords()
{
    if (m_mode == 2) IntersectClipBoxes();
    const size_t n = std::min(m_work.size(), m_hinted_coords.size() / 2);
    for (size_t i = 0; i < n; ++i) {
        m_hinted_coords[2 * i] = m_work[i].x * 0.001953125;
        m_hinted_coords[2 * i + 1] = m_work[i].y * 0.001953125;
    }
}

PathHintView<uint8_t> EnhancedPathHinter::GetHairlineOps()
{
    ExtractHairlines();
    return View(m_hair_ops);
}

PathHintView<double> EnhancedPathHinter::GetHairlineCoords()
{
    ExtractHairlines();
    return View(m_hair_coords);
}

// Finds the parts of a fill outline that run out and back along the same points, enclosing no
// area, and lists them as lines. It works on the points before snapping, runs once per path at the
// first request from either getter, and maps the result back through the inverse of the fill
// matrix.
void EnhancedPathHinter::ExtractHairlines()
{
    if (m_hairlines_done) return;
    m_hairlines_done = true;
    m_hair_ops.clear();
    m_hair_coords.clear();
    if (m_unsnapped.empty()) return;
    const Common::Matrix2D inv = m_fill_matrix.Inverse();
    const uint8_t* ops = m_hinted_ops.data();
    const size_t n = m_hinted_ops.size(), np = m_unsnapped.size();
    std::vector<FixPoint> v;
    auto same = [](const FixPoint& a, const FixPoint& b) { return a.x == b.x && a.y == b.y; };
    auto emit = [&](const FixPoint& p, uint8_t op) {
        const double x = p.x * 0.001953125, y = p.y * 0.001953125;
        m_hair_ops.push_back(op);
        m_hair_coords.push_back(inv.a * x + inv.c * y + inv.h);
        m_hair_coords.push_back(inv.b * x + inv.d * y + inv.v);
    };
    auto examine = [&](bool closed) {
        const size_t cnt = v.size();
        // Two points closed, or an open A, B, A, are a single line there and back.
        if ((cnt == 2 && closed) || (cnt == 3 && !closed && same(v[2], v[0]))) {
            emit(v[0], e_move);
            emit(v[1], e_line);
            return;
        }
        const size_t m = closed ? cnt : cnt - 1;
        if (cnt == 0 || m <= 2) return;
        // A closed outline is walked almost twice so that a spike lying across its start point is
        // followed to its end. New tips are accepted only up to index cnt + 1, which keeps a tip
        // from being found twice.
        const size_t end = closed ? 2 * cnt - 1 : cnt - 1;
        const size_t half = m / 2;
        auto at = [&](int64_t i) -> const FixPoint& { return v[size_t(((i % int64_t(cnt)) + cnt) % cnt)]; };
        bool open = false;
        int64_t t = 0;
        size_t r = 0;
        auto flush = [&]() {
            for (size_t k = 0; k <= r; ++k) emit(at(t + int64_t(k)), k == 0 ? e_move : e_line);
        };
        for (size_t i = 2; i <= end; ++i) {
            if (!open) {
                // Equal points two apart mark the point between them as a tip. For a closed A, B,
                // C, B the tip is C; the next step finds A mirrored onto itself, r reaches half of
                // the four edges, and C, B, A is emitted as the whole outline.
                if (i <= cnt + 1 && same(at(int64_t(i)), at(int64_t(i) - 2))) {
                    open = true;
                    t = int64_t(i) - 1;
                    r = 1;
                    if (r >= half) {
                        flush();
                        return;
                    }
                }
                continue;
            }
            // Extends the spike while the point after the tip matches its mirror before the tip.
            // The first mismatch emits the r edges found so far.
            if (same(at(int64_t(i)), at(2 * t - int64_t(i)))) {
                if (++r >= half) {
                    flush();
                    return;
                }
            } else {
                flush();
                open = false;
            }
        }
        if (open) flush();
    };
    size_t op = 0, pt = 0;
    while (op < n) {
        v.clear();
        while (op < n && ops[op] == e_move) {
            ++op;
            if (pt < np) v.assign(1, m_unsnapped[pt++]);
        }
        bool closed = false, curves = false;
        while (op < n) {
            const uint8_t o = ops[op];
            if (o == e_move) {
                // A subpath ended by the next move counts as closed if it returned to its start.
                // The repeated point is dropped, as the cyclic indexing would otherwise see it
                // twice.
                if (v.size() > 1 && same(v.back(), v.front())) {
                    v.pop_back();
                    closed = true;
                }
                break;
            }
            ++op;
            if (o == e_line) {
                if (pt >= np) break;
                const FixPoint& p = m_unsnapped[pt++];
                // Repeated points are skipped, since an edge of zero length would upset the mirror
                // comparison.
                if (v.empty() || !same(p, v.back())) v.push_back(p);
            } else if (o == e_close) {
                closed = true;
                break;
            } else if (o == e_cubic || o == e_quad) {
                curves = true;
                pt = std::min(np, pt + (o == e_cubic ? 3 : 2));
            }
        }
        // A subpath with any curve is left out, because its points were not collected in full.
        if (!curves && !v.empty()) examine(closed);
    }
}

}}  // namespace kzr::PDF

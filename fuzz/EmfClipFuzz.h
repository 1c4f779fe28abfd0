#pragma once
// The body of the clip-algebra fuzz target, callable by the unit tests over
// the seed files. Input: a control byte, then operations of one byte each
// with their operands (16-bit little-endian coordinates):
//   control: bit 0 the fill mode (alternate or winding), bit 1 the meta
//   region as the unit square (else 0..4096 by 0..2048), bit 2 every
//   coordinate held inside the meta region;
//   op % 5 == 0: a rectangle (mode byte, four coordinates) combined;
//   op % 5 == 1: a region (count byte, up to 32 rectangles) combined;
//   op % 5 == 2: a path (count byte, up to 16 points, a close byte) combined;
//   op % 5 == 3: the meta region narrowed to the clip, or the clip reset;
//   op % 5 == 4: the rest of the input decoded as a region-clip record.
// Checks: every vertex of every result is finite; with bit 2 every result
// lies inside the meta region (two grid steps of slack); an intersection
// lies inside the bounds of both operands. Returns the first failed check,
// or null.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PDF/EMF/EMF_Regions.h"
#include "PDF/EMF/EmfRecord.h"

namespace kzr::fuzz {

inline const char* RunEmfClipFuzz(const std::uint8_t* data, std::size_t size) {
    using namespace kzr::PDF::EMF;
    if (size == 0) return nullptr;
    const std::uint8_t control = data[0];
    const int fill_mode = (control & 1) ? kFillWinding : kFillAlternate;
    const double width = (control & 2) ? 1.0 : 4096.0;
    const double height = (control & 2) ? 1.0 : 2048.0;
    const bool inside = (control & 4) != 0;
    RegionState state = InitialRegionState(0, 0, width, height);
    const PolygonGrid grid = GridForRegionState(state);
    const double slack = 2 * grid.Step();
    std::size_t at = 1;
    const auto byte = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    const auto coord = [&]() -> Int32 {
        const std::uint8_t lo = byte();
        const std::uint8_t hi = byte();
        return static_cast<Int16>(lo | (hi << 8));
    };
    // Region coordinates are in 1/8 units of the meta box's 4096 steps.
    const MapPointFn map = [&](double x, double y) {
        PolygonVertex v{x * width / 4096, y * height / 4096};
        if (inside) {
            v.x = std::fmin(std::fmax(v.x, 0.0), width);
            v.y = std::fmin(std::fmax(v.y, 0.0), height);
        }
        return v;
    };
    const auto check = [&](const PolygonSet& set) -> const char* {
        for (const PolygonContour& c : set.contours)
            for (const PolygonVertex& v : c.vertices) {
                if (!std::isfinite(v.x) || !std::isfinite(v.y)) return "vertex not finite";
                if (inside && (v.x < -slack || v.y < -slack || v.x > width + slack || v.y > height + slack))
                    return "vertex outside the meta region";
            }
        if (!std::isfinite(set.Area())) return "area not finite";
        return nullptr;
    };
    // Bounds as x1, y1, x2, y2; an empty set has none.
    const auto bounds = [](const PolygonSet& s, double (&b)[4]) { return s.Bounds(b[0], b[1], b[2], b[3]); };
    const auto combine = [&](PolygonSet set, int mode) -> const char* {
        if (const char* bad = check(set)) return bad;
        const bool was_clipped = state.clipped;
        double before[4], added[4], after[4];
        const bool had_clip = bounds(state.clip, before);
        const bool had_set = bounds(set, added);
        CombineClip(state, std::move(set), mode, kClipSourceShape, grid);
        if (const char* bad = check(state.clip)) return bad;
        // An intersection lies inside both operands' bounds.
        if (mode == kRgnAnd && was_clipped && bounds(state.clip, after)) {
            if (!had_clip || !had_set) return "intersection with an empty set is not empty";
            for (int i = 0; i < 2; ++i) {
                if (after[i] < std::fmax(before[i], added[i]) - slack) return "intersection outside an operand";
                if (after[i + 2] > std::fmin(before[i + 2], added[i + 2]) + slack)
                    return "intersection outside an operand";
            }
        }
        return nullptr;
    };
    for (int ops = 0; at < size && ops < 64; ++ops) {
        const std::uint8_t op = byte();
        const char* bad = nullptr;
        switch (op % 5) {
            case 0: {
                const int mode = 1 + byte() % 6;  // 6: an unknown mode
                RectL r;
                r.left = coord(), r.top = coord(), r.right = coord(), r.bottom = coord();
                bad = combine(RectToPolygons(r, map), mode);
                break;
            }
            case 1: {
                const int mode = 1 + byte() % 5;
                std::vector<RectL> rects(byte() % 33);
                for (RectL& r : rects) r.left = coord(), r.top = coord(), r.right = coord(), r.bottom = coord();
                bad = combine(RegionToPolygons(rects.data(), rects.size(), map, grid), mode);
                break;
            }
            case 2: {
                const int mode = 1 + byte() % 5;
                EmfPathData path;
                const int n = byte() % 17;
                for (int i = 0; i < n; ++i) {
                    const PolygonVertex v = map(coord(), coord());
                    path.coords.push_back(v.x);
                    path.coords.push_back(v.y);
                    path.ops.push_back(i % 5 == 0 ? 1 : 2);
                    if (i % 5 == 4) path.ops.push_back(6);
                }
                if (byte() & 1) path.ops.push_back(6);
                bad = combine(PathToPolygons(path, fill_mode, grid), mode);
                break;
            }
            case 3:
                if (byte() & 1) {
                    NarrowMetaRegion(state, grid);
                    bad = check(state.meta);
                } else {
                    ResetClip(state);
                }
                break;
            default: {
                const EmfRecord record(data + at, size - at);
                ExtSelectClipRgnRecord rgn;
                if (DecodeExtSelectClipRgn(record, rgn) && rgn.mode != kRgnCopy) {
                    if (rgn.region.rects.size() > 64) rgn.region.rects.resize(64);
                    bad = combine(RegionToPolygons(rgn.region.rects.data(), rgn.region.rects.size(), map, grid),
                                  rgn.mode);
                }
                at = size;
                break;
            }
        }
        if (bad) return bad;
        if (const char* path_bad = check(state.meta)) return path_bad;
        for (const ClipPath& p : ClipPathsOf(state))
            for (const double v : p.points)
                if (!std::isfinite(v)) return "clip path not finite";
    }
    return nullptr;
}

}  // namespace kzr::fuzz

// Fuzz target for the anti-aliased cell rasteriser: any path (move, line,
// close, curves, path-data operators, raw vertex commands) with any doubles
// (NaN, infinities, 1e300, denormals), any clip box or none, either fill
// rule, a gamma power, the bounds-only switch turned on and off, through
// the direct calls, the path-data feed, the curve feed and the stroke feed;
// the integer clipper with any 32-bit points; the quadrilateral start.
// Everything is swept and checked.
// Contract: returns normally for every input (no exception: nothing here
// reaches a size limit); no sanitizer report; time and memory bounded by
// the input (the harness keeps the boxes it pairs with unbounded
// coordinates small, see Budget).
// Asserted properties:
//  - covers are 1..255 (gamma entries 0..255);
//  - rows come in increasing y, inside the cells' extents, and, with
//    clipping on, inside the clip box; spans of a row increase in x, do not
//    overlap, have a non-zero length and lie inside the extents and the box;
//  - in bounds-only mode no cell is stored;
//  - a swept storage receives exactly the rows of a second sweep;
//  - the same for the integer clipper's cells and a quadrilateral.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "Common/Matrix2D.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggRenderState.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/CellRasterizer.h"

namespace {

using kzr::Common::Matrix2D;
using kzr::PDF::AggCurveSource;
using kzr::PDF::AggPathStorage;
using kzr::PDF::AggRasterizer;
using kzr::PDF::AggRasterizerClipInt;
using kzr::PDF::AggRenderState;
using kzr::PDF::AggScanlineP8;
using kzr::PDF::AggStrokeSource;
using kzr::PDF::AlphaBitmapScanlines;
using kzr::PDF::CellRasterizer;
using kzr::PDF::iAggVertexGenerator;
namespace AggCmd = kzr::PDF::AggCmd;

// A failed property names its line before aborting.
void CheckAt(bool ok, int line)
{
    if (ok) return;
    std::fprintf(stderr, "CellRasterizerFuzzer: property at line %d does not hold\n", line);
    std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}
    bool More() const { return m_p < m_end; }
    uint8_t Byte()
    {
        return m_p < m_end ? *m_p++ : 0;
    }
    int16_t I16()
    {
        const uint16_t v = uint16_t(Byte()) | uint16_t(Byte()) << 8;
        int16_t r;
        std::memcpy(&r, &v, 2);
        return r;
    }
    double RawDouble()
    {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= uint64_t(Byte()) << (8 * i);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
};

const double kSpecial[] = {
    std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(), 1e300, -1e300, std::numeric_limits<double>::max(),
    -std::numeric_limits<double>::max(), 4.9e-324, 5e15, -5e15, 1e154, 4194303.99, -4194304.5, 0.5 / 256,
    10 + 0.5 / 256, 0,
};

// How far coordinates may send the cell walk. With a clip box of at most
// 2048 pixels every segment's cells are bounded by the box, so any
// coordinate goes. Without such a box a segment can walk the store's whole
// range (8 million rows): unbounded coordinates are then let through only
// for one segment in bounds-only mode (a walk that stores nothing, asked
// for by one more flag, since such a walk takes a good part of a second), and
// otherwise folded into +-1024, with a mild matrix and fewer operators.
struct Budget
{
    bool small_box = false;
    bool hostile_ok = false;
    int curves = 8;
    int ops = 512;
};

// A coordinate: small numbers in steps of 1, 1/4, 1/16 or 1/256 pixel,
// a special value or a raw double.
double Coord(Reader& in, uint8_t kind, const Budget& budget)
{
    double v;
    switch (kind & 7) {
    case 0: v = in.I16() / 16.0; break;
    case 1: v = in.I16() / 4.0; break;
    case 2: v = in.I16() / 256.0; break;
    case 3: v = in.I16(); break;
    case 4: v = in.I16() / 64.0 + 0.5 / 256; break;  // on subpixel ties
    case 5: v = kSpecial[in.Byte() % (sizeof kSpecial / sizeof kSpecial[0])]; break;
    default: v = in.RawDouble(); break;
    }
    if (budget.small_box || budget.hostile_ok) return v;
    return std::isfinite(v) ? std::fmod(v, 1024.0) : 0.0;
}

// Checks one swept row against the rasteriser and the box.
struct RowChecker
{
    const AggRasterizer& ras;
    bool clip;
    int64_t bx1, by1, bx2, by2;  // pixel bounds of the box, inclusive
    int64_t last_y = INT64_MIN;
    uint64_t rows = 0;

    void Row(const AggScanlineP8& sl)
    {
        Check(sl.num_spans() > 0);
        Check(sl.y() > last_y);
        last_y = sl.y();
        Check(sl.y() >= ras.MinY() && sl.y() <= ras.MaxY());
        if (clip) Check(sl.y() >= by1 && sl.y() <= by2);
        int64_t end = INT64_MIN;  // last pixel of the previous span
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n; --n, ++span) {
            Check(span->len != 0);
            const int64_t len = span->len < 0 ? -int64_t(span->len) : span->len;
            const int64_t x1 = span->x, x2 = x1 + len - 1;
            Check(x1 > end);
            end = x2;
            Check(x1 >= ras.MinX() && x2 <= ras.MaxX());
            if (clip) Check(x1 >= bx1 && x2 <= bx2);
            const int64_t covers = span->len < 0 ? 1 : len;
            for (int64_t i = 0; i < covers; ++i) Check(span->covers[i] != 0);
        }
        ++rows;
    }
};

// Sweeps everything into a row list (for the storage comparison).
struct RowStorage
{
    int removes = 0;
    std::vector<int64_t> data;
    void RemoveAll()
    {
        ++removes;
        data.clear();
    }
    void Render(const AggScanlineP8& sl)
    {
        data.push_back(sl.y());
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n; --n, ++span) {
            data.push_back(span->x);
            data.push_back(span->len);
            const int count = span->len < 0 ? 1 : span->len;
            for (int i = 0; i < count; ++i) data.push_back(span->covers[i]);
        }
    }
};

// A stand-in for a stroke generator: each contour comes back as the
// polygon it was, then the same moved by a pixel, closed.
class ShiftGenerator : public iAggVertexGenerator
{
public:
    void RemoveAll() override { m_v.clear(); }
    void AddVertex(double x, double y, unsigned cmd) override
    {
        if (m_v.size() < 4096) m_v.push_back({x, y, cmd});
    }
    void Rewind(unsigned) override { m_at = 0; }
    unsigned Vertex(double* x, double* y) override
    {
        const size_t n = m_v.size();
        if (m_at >= 2 * n) return AggCmd::kStop;
        const size_t i = m_at++;
        const V& v = m_v[i % n];
        *x = v.x + (i >= n ? 1 : 0);
        *y = v.y;
        if (i == n) return AggCmd::kMoveTo;
        return v.cmd;
    }

private:
    struct V { double x, y; unsigned cmd; };
    std::vector<V> m_v;
    size_t m_at = 0;
};

// Pixel bounds of a box value: NaN as 0, and no further out than the cell
// store's clamped columns (and rows), -4194304 .. 4194303.
int64_t ClampPx(double v)
{
    const int64_t lo = -int64_t(CellRasterizer::kMaxCoord >> 8) - 1, hi = CellRasterizer::kMaxCoord >> 8;
    if (v != v) return 0;
    if (v < double(lo)) return lo;
    if (v > double(hi)) return hi;
    return int64_t(v);
}

int64_t FloorPx(double v) { return ClampPx(std::floor(v != v ? 0 : v)); }
int64_t LastPx(double v) { return ClampPx(std::ceil(v != v ? 0 : v) - 1); }

void SweepAndCheck(AggRasterizer& ras, bool clip, double bx1, double by1, double bx2, double by2, bool use_storage,
                   bool cells_possible)
{
    RowChecker check{ras, clip, 0, 0, 0, 0};
    if (clip) {
        // The clipper's own view of the box: NaN as 0, held to 1e300, ordered.
        auto sane = [](double v) { return v != v ? 0.0 : v; };
        bx1 = sane(bx1), by1 = sane(by1), bx2 = sane(bx2), by2 = sane(by2);
        if (bx1 > bx2) std::swap(bx1, bx2);
        if (by1 > by2) std::swap(by1, by2);
        check.bx1 = FloorPx(bx1);
        check.by1 = FloorPx(by1);
        check.bx2 = LastPx(bx2);
        check.by2 = LastPx(by2);
    }
    if (!cells_possible) Check(ras.Cells().TotalCells() == 0);
    if (!ras.RewindScanlines()) {
        AggScanlineP8 sl;
        Check(!ras.SweepScanline(sl));
        return;
    }
    Check(cells_possible);
    Check(ras.MinX() <= ras.MaxX() && ras.MinY() <= ras.MaxY());
    // A scanline that was never reset: the sweep widens it.
    AggScanlineP8 sl;
    RowStorage direct;
    direct.RemoveAll();
    while (ras.SweepScanline(sl)) {
        check.Row(sl);
        direct.Render(sl);
    }
    Check(!ras.SweepScanline(sl));
    if (use_storage) {
        RowStorage storage;
        ras.RenderToStorage(sl, storage);
        Check(storage.removes == 1);
        Check(storage.data == direct.data);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192) return 0;
    Reader in(data, size);
    const uint8_t flags = in.Byte();
    const uint8_t flags2 = in.Byte();
    const int box_kind = flags & 3;  // 0 none, 1 small, 2 hostile, 3 small
    int feed = (flags >> 2) & 3;
    const bool even_odd = flags & 0x10;
    const bool bounds_only = flags & 0x20;
    bool auto_close_off = flags & 0x40;
    const bool gamma = flags & 0x80;

    Budget budget;
    budget.small_box = box_kind == 1 || box_kind == 3;
    budget.hostile_ok = !budget.small_box && bounds_only && (flags2 & 1);
    if (budget.hostile_ok) {
        // A segment may walk 8 million rows: one of them (a move-to and a
        // line-to, not closed), through the direct calls.
        budget.ops = 2;
        budget.curves = 0;
        feed = 0;
        auto_close_off = true;
    } else if (!budget.small_box) {
        budget.ops = 128;
    }
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    if (budget.small_box) {
        bx1 = in.I16() / 32.0;
        by1 = in.I16() / 32.0;
        bx2 = in.I16() / 32.0;
        by2 = in.I16() / 32.0;
    } else if (box_kind == 2) {
        // Any box at all: what it clips is kept small unless measuring.
        Budget any = budget;
        any.hostile_ok = true;
        bx1 = Coord(in, 5 + (in.Byte() & 1), any);
        by1 = Coord(in, 5 + (in.Byte() & 1), any);
        bx2 = Coord(in, 5 + (in.Byte() & 1), any);
        by2 = Coord(in, 5 + (in.Byte() & 1), any);
    }

    AggRasterizer ras;
    if (box_kind) ras.ClipBox(bx1, by1, bx2, by2);
    ras.SetFillRule(even_odd ? AggRasterizer::kEvenOdd : AggRasterizer::kNonZero);
    ras.SetAutoClose(!auto_close_off);
    if (gamma) ras.SetGamma(in.Byte() / 32.0);
    ras.SetBoundsOnly(bounds_only);
    bool bounds = bounds_only;
    bool cells_possible = !bounds_only;

    // Vertices of the path: an operator byte each (low 3 bits the operator,
    // the high bits how its coordinates are written), at most 512 of them.
    AggPathStorage path;
    std::vector<uint8_t> ops;
    std::vector<double> pts;
    for (int n = 0; n < budget.ops && in.More(); ++n) {
        uint8_t op = in.Byte();
        if ((op & 7) >= 4 && (op & 7) <= 5 && budget.curves-- <= 0) op = uint8_t((op & ~7) | 1);
        const uint8_t kind = op >> 5;
        double x = 0, y = 0;
        switch (op & 7) {
        case 0:
            x = Coord(in, kind, budget);
            y = Coord(in, kind, budget);
            if (feed == 0) ras.MoveTo(x, y);
            path.MoveTo(x, y);
            ops.push_back(1);
            pts.insert(pts.end(), {x, y});
            break;
        case 1:
        case 2:
            x = Coord(in, kind, budget);
            y = Coord(in, kind, budget);
            if (feed == 0) ras.LineTo(x, y);
            path.LineTo(x, y);
            ops.push_back(2);
            pts.insert(pts.end(), {x, y});
            break;
        case 3:
            if (feed == 0) (kind & 1) ? ras.CloseSubpath() : ras.ClosePolygon();
            path.ClosePolygon();
            ops.push_back(6);
            break;
        case 4: {
            const double cx = Coord(in, kind, budget), cy = Coord(in, kind, budget);
            x = Coord(in, kind, budget);
            y = Coord(in, kind, budget);
            if (feed == 0) ras.LineTo(x, y);
            path.Curve3(cx, cy, x, y);
            ops.push_back(4);
            pts.insert(pts.end(), {cx, cy, x, y});
            break;
        }
        case 5: {
            const double c1x = Coord(in, kind, budget), c1y = Coord(in, kind, budget);
            const double c2x = Coord(in, kind, budget), c2y = Coord(in, kind, budget);
            x = Coord(in, kind, budget);
            y = Coord(in, kind, budget);
            if (feed == 0) ras.LineTo(x, y);
            path.Curve4(c1x, c1y, c2x, c2y, x, y);
            ops.push_back(3);
            pts.insert(pts.end(), {c1x, c1y, c2x, c2y, x, y});
            break;
        }
        case 6: {
            // Any command, or any operator byte of path data.
            const uint8_t cmd = in.Byte();
            x = Coord(in, kind, budget);
            y = Coord(in, kind, budget);
            if (feed == 0) ras.AddVertex(cmd, x, y);
            path.AddVertex(x, y, cmd);
            ops.push_back(cmd);
            if (cmd == 7) pts.insert(pts.end(), {x, y});
            break;
        }
        case 7:
            if (budget.hostile_ok) break;  // measuring only
            bounds = !bounds;
            ras.SetBoundsOnly(bounds);
            cells_possible |= !bounds;
            break;
        }
    }

    // Scales up to 2 without a small box, up to 32 with one.
    const double scale = budget.small_box ? 1.0 / 1024 : 1.0 / 16384;
    const Matrix2D mtx(in.I16() * scale, in.I16() * scale, in.I16() * scale, in.I16() * scale, in.I16() / 16.0,
                       in.I16() / 16.0);
    switch (feed) {
    case 1:
        // The point count may fall short of what the operators ask for.
        ras.AddPathData(ops.data(), uint32_t(ops.size()), pts.data(),
                        uint32_t(pts.size() - std::min<size_t>(pts.size(), flags2 & 3)));
        break;
    case 2: {
        AggCurveSource src(path, (flags2 & 4) ? mtx : Matrix2D());
        src.SetSubdivideQuadratic(flags2 & 8);
        src.SetSubdivideCubic(flags2 & 16);
        src.SetApproximationScale((flags2 >> 5) + 0.25);
        ras.AddCurvePath(src);
        break;
    }
    case 3: {
        ShiftGenerator gen;
        AggStrokeSource stroke(path, gen);
        ras.AddStrokePath(stroke, (flags2 & 4) ? mtx : Matrix2D());
        break;
    }
    default:
        break;
    }

    SweepAndCheck(ras, box_kind != 0, bx1, by1, bx2, by2, flags2 & 0x80, cells_possible);

    // The same rasteriser again: a move-to on sorted cells starts afresh,
    // keeping the box and the rule.
    if ((flags2 & 0x40) && !budget.hostile_ok) {
        ras.SetBoundsOnly(false);
        ras.MoveTo(Coord(in, 0, budget), Coord(in, 0, budget));
        Check(ras.Cells().TotalCells() == 0);
        ras.LineTo(Coord(in, 0, budget), Coord(in, 0, budget));
        ras.LineTo(Coord(in, 0, budget), Coord(in, 0, budget));
        SweepAndCheck(ras, box_kind != 0, bx1, by1, bx2, by2, true, true);
    }

    // The integer clipper on 32-bit subpixel points (any values) in a box
    // of at most 2048 pixels, and a quadrilateral through the double one.
    if (flags2 & 2) {
        const int32_t ix1 = in.I16() * 8, iy1 = in.I16() * 8, ix2 = in.I16() * 8, iy2 = in.I16() * 8;
        AggRasterizer ints;
        ints.SetFillRule(even_odd ? AggRasterizer::kEvenOdd : AggRasterizer::kNonZero);
        AggRasterizerClipInt clip;
        clip.ClipBox(ix1, iy1, ix2, iy2);
        auto i32 = [&] {
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i) v |= uint32_t(in.Byte()) << (8 * i);
            int32_t r;
            std::memcpy(&r, &v, 4);
            return r;
        };
        const int32_t sx = i32(), sy = i32();
        clip.MoveTo(sx, sy);
        const int n = in.Byte() % 12;
        for (int k = 0; k < n; ++k) clip.LineTo(ints.Cells(), i32(), i32());
        clip.LineTo(ints.Cells(), sx, sy);
        // The box in pixels: subpixel x1 >> 8 .. (x2 - 1) >> 8.
        SweepAndCheck(ints, true, std::min(ix1, ix2) / 256.0, std::min(iy1, iy2) / 256.0,
                      std::max(ix1, ix2) / 256.0, std::max(iy1, iy2) / 256.0, false, true);

        if (budget.small_box) {
            double q[8];
            for (double& v : q) v = Coord(in, in.Byte(), budget);
            ras.SetBoundsOnly(false);
            ras.SetQuad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
            Check(ras.GetStatus() == AggRasterizer::kClosed);
            SweepAndCheck(ras, true, bx1, by1, bx2, by2, false, true);
        }
    }

    // A slice render state over a small box, and the rows of a small
    // coverage bitmap.
    if (budget.small_box && (flags2 & 0x20)) {
        AggRenderState st;
        st.SetClipBox(bx1, by1, bx2, by2);
        Check(st.X1() <= st.X2() && st.Y1() <= st.Y2());
        st.Reset();
        const uint32_t w = in.Byte() % 17, h = in.Byte() % 9;
        std::vector<uint8_t> bits(size_t(w) * h);
        for (uint8_t& b : bits) b = in.Byte();
        AlphaBitmapScanlines rows(bits.data(), w, h, in.I16(), in.I16());
        AggScanlineP8 sl;
        uint32_t n = 0;
        while (rows.NextScanline(sl)) {
            Check(sl.num_spans() == (w ? 1u : 0u));
            ++n;
        }
        Check(n == h);
    }
    return 0;
}

// Fuzz target for the bi-level coverage shapes that floats of any drawn
// shape become: outlines (moves, lines, closes, raw vertex commands with
// any doubles, NaN and infinities included), rectangles, side margins of
// any 32-bit value and operation codes of any value, as a document can
// give them, rasterised inside a clip box of at most 2048 pixels (the
// float coverage always clips to its raster) and combined into a stored
// shape again and again, by rows and by whole rows, with and without the
// abort flag; stored rows are subtracted from and united with each other.
// Contract: returns normally for every input (no exception: inside the box
// no size limit is reached); no sanitizer report; time and memory bounded
// by the input (at most kCombines combinations).
// Asserted properties:
//  - stored rows come in increasing y, inside the shape's bounds; spans of a
//    row increase in x, do not overlap, have a positive length and lie
//    inside the bounds; without widening they also lie inside the box;
//  - an intersection is inside both sides' bounds, a union covers every
//    row of its stored side;
//  - span-list results are increasing, never touching, and their pixels
//    are the set difference or union of the inputs'.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "Layout/Stream/BinaryScanline.h"
#include "Layout/Stream/BinaryShapeStorage.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"

namespace {

using kzr::Layout::BinaryScanline;
using kzr::Layout::BinaryShapeStorage;
using kzr::Layout::CoverageSpan;
using kzr::Layout::RowScanline;
using kzr::PDF::AggRasterizer;

void CheckAt(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "RasterPathFuzzer: property at line %d does not hold\n", line);
    std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

constexpr int kCombines = 48;

class RasterPathReader {
public:
    RasterPathReader(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}
    bool More() const { return m_p < m_end; }
    uint8_t Byte() { return m_p < m_end ? *m_p++ : 0; }
    int16_t I16() {
        const uint16_t lo = Byte();  // two statements: the order of the reads is fixed
        const uint16_t v = uint16_t(lo | Byte() << 8);
        int16_t r;
        std::memcpy(&r, &v, 2);
        return r;
    }
    int32_t I32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        int32_t r;
        std::memcpy(&r, &v, 4);
        return r;
    }
    double RawDouble() {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= uint64_t(Byte()) << (8 * i);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    double Coord() {
        static const double kSpecial[] = {
            std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(), 1e300, -1e300, 4.9e-324, 5e15, -5e15, 0.5 / 256, 0};
        switch (Byte() & 3) {
        case 0: return I16() / 16.0;
        case 1: return I16();
        case 2: return kSpecial[Byte() % (sizeof kSpecial / sizeof kSpecial[0])];
        default: return RawDouble();
        }
    }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
};

struct RasterPathBox {
    int64_t x1, y1, x2, y2;  // inclusive pixel bounds
};

void CheckShape(const BinaryShapeStorage& s, const RasterPathBox* box) {
    int64_t last_y = std::numeric_limits<int64_t>::min();
    for (uint32_t i = 0; i < s.NumRows(); ++i) {
        const BinaryShapeStorage::Row& row = s.GetRow(i);
        Check(row.y > last_y);
        last_y = row.y;
        Check(row.y >= s.MinY() && row.y <= s.MaxY());
        Check(row.span_count > 0);
        Check(uint64_t{row.first_span} + row.span_count <= s.NumSpans());
        int64_t prev_end = std::numeric_limits<int64_t>::min();
        for (uint32_t k = 0; k < row.span_count; ++k) {
            const CoverageSpan& sp = s.GetSpan(uint64_t{row.first_span} + k);
            Check(sp.len > 0);
            Check(sp.x > prev_end);
            prev_end = sp.Last();
            Check(sp.x >= s.MinX() && sp.Last() <= s.MaxX());
            if (box) Check(sp.x >= box->x1 && sp.Last() <= box->x2 && row.y >= box->y1 && row.y <= box->y2);
        }
    }
}

void CheckCanonical(const BinaryScanline& sl) {
    int64_t prev_end = std::numeric_limits<int64_t>::min() / 2;
    for (const CoverageSpan& sp : sl) {
        Check(sp.len < 0);
        Check(int64_t{sp.x} > prev_end + 1);
        prev_end = sp.Last();
    }
}

// Pixel sets of small rows, for the span-list checks.
std::set<int64_t> RasterPathPixels(const BinaryScanline& sl, int64_t limit) {
    std::set<int64_t> px;
    for (const CoverageSpan& sp : sl)
        for (int64_t x = sp.x; x <= sp.Last() && int64_t(px.size()) < limit; ++x) px.insert(x);
    return px;
}

uint64_t RasterPathWidth(const BinaryScanline& sl) {
    uint64_t n = 0;
    for (const CoverageSpan& sp : sl) n += uint64_t(sp.Count());
    return n;
}

void CheckSpanLists(const BinaryShapeStorage& s, uint32_t ra, uint32_t rb) {
    BinaryScanline a, b;
    a.SetReadCursor(ra);
    b.SetReadCursor(rb);
    if (!s.SweepRow(a) || !s.SweepRow(b)) return;
    BinaryScanline diff, uni;
    kzr::Layout::SubtractSpans(a, b, diff);
    kzr::Layout::UniteSpans(s, rb, a, uni);
    CheckCanonical(diff);
    CheckCanonical(uni);
    if (RasterPathWidth(a) + RasterPathWidth(b) > 8192) return;
    const auto pa = RasterPathPixels(a, 8192), pb = RasterPathPixels(b, 8192);
    std::set<int64_t> want_diff, want_uni = pa;
    for (int64_t x : pa)
        if (!pb.count(x)) want_diff.insert(x);
    want_uni.insert(pb.begin(), pb.end());
    Check(RasterPathPixels(diff, 1 << 20) == want_diff);
    Check(RasterPathPixels(uni, 1 << 20) == want_uni);
}

void RunRasterPath(RasterPathReader& in) {
    // The clip box: origin anywhere in 16 bits, at most 2048 pixels each way.
    const int32_t bx = in.I16(), by = in.I16();
    const int32_t bw = 1 + (uint16_t(in.I16()) & 2047), bh = 1 + (uint16_t(in.I16()) & 2047);
    const RasterPathBox box{bx, by, int64_t{bx} + bw - 1, int64_t{by} + bh - 1};
    AggRasterizer ras;
    ras.ClipBox(bx, by, double(bx) + bw, double(by) + bh);
    BinaryShapeStorage stored, result;
    BinaryScanline sl1, sl2, sl;
    RowScanline row;
    uint8_t abort = 0;
    // Rows stay inside the box until widening or whole rows take them out.
    bool bounded = true;
    int combines = 0;
    while (in.More() && combines < kCombines) {
        const uint8_t op = in.Byte();
        switch (op % 12) {
        case 0: {
            const double x = in.Coord();
            kzr::Layout::RasterAddVertex(ras, 1, x, in.Coord());
            break;
        }
        case 1:
        case 2: {
            const double x = in.Coord();
            kzr::Layout::RasterAddVertex(ras, 2, x, in.Coord());
            break;
        }
        case 3:
            kzr::Layout::RasterAddVertex(ras, 0x4F | (in.Byte() & 0x30), 0, 0);
            break;
        case 4: {
            const uint32_t cmd = in.Byte();
            const double x = in.Coord();
            kzr::Layout::RasterAddVertex(ras, cmd, x, in.Coord());
            break;
        }
        case 5: {
            const double x = in.Coord(), y = in.Coord(), w = in.Coord(), h = in.Coord();
            kzr::Layout::RasterAddVertex(ras, 1, x, y);
            kzr::Layout::RasterAddVertex(ras, 2, x + w, y);
            kzr::Layout::RasterAddVertex(ras, 2, x + w, y + h);
            kzr::Layout::RasterAddVertex(ras, 2, x, y + h);
            kzr::Layout::RasterAddVertex(ras, 0x4F, 0, 0);
            break;
        }
        case 6: {
            const uint8_t which = in.Byte();
            const int32_t left = in.I32(), right = in.I32();
            BinaryScanline* target = which % 3 == 0 ? &sl1 : which % 3 == 1 ? &sl2 : &sl;
            target->SetWidening(left, right);
            if (target->LeftWidening() || target->RightWidening()) bounded = false;
            break;
        }
        case 7:
        case 8: {
            ++combines;
            const int32_t code = int8_t(in.Byte());
            const bool by_row = op % 12 == 8;
            if (by_row) {
                row.SetRowWidth(in.I16());
                bounded = false;
            }
            std::vector<int32_t> stored_rows;
            for (uint32_t i = 0; i < stored.NumRows(); ++i) stored_rows.push_back(stored.GetRow(i).y);
            const int32_t min_x = stored.MinX(), max_x = stored.MaxX();
            const int32_t min_y = stored.MinY(), max_y = stored.MaxY();
            // As the owner does: the result of an early return is then empty.
            result.RemoveAll();
            if (by_row)
                kzr::Layout::CombineShapesByRow(code, ras, stored, row, sl2, sl, result, abort ? &abort : nullptr);
            else
                kzr::Layout::CombineShapes(code, ras, stored, sl1, sl2, sl, result, abort ? &abort : nullptr);
            CheckShape(result, bounded ? &box : nullptr);
            if (code == 1 && bounded && !result.Empty()) {
                Check(result.MinY() >= min_y && result.MaxY() <= max_y);
                Check(result.MinX() >= min_x && result.MaxX() <= max_x);
            }
            if (code == 0 && !abort) {
                for (int32_t y : stored_rows) {
                    bool found = false;
                    for (uint32_t i = 0; i < result.NumRows() && !found; ++i) found = result.GetRow(i).y == y;
                    Check(found);
                }
            }
            std::swap(stored, result);
            break;
        }
        case 9: {
            ++combines;
            const int32_t code = int8_t(in.Byte());
            kzr::Layout::CombineStoredShapes(code, stored, result, sl1, sl2, sl, result, abort ? &abort : nullptr);
            CheckShape(result, nullptr);
            break;
        }
        case 10: {
            if (stored.Empty()) break;
            const uint32_t ra = in.Byte() % stored.NumRows(), rb = in.Byte() % stored.NumRows();
            CheckSpanLists(stored, ra, rb);
            break;
        }
        default: {
            const uint8_t what = in.Byte();
            if (what & 1) ras.SetFillRule(what & 2 ? AggRasterizer::kEvenOdd : AggRasterizer::kNonZero);
            if (what & 4) ras.SetGamma((what >> 4) / 4.0);
            if (what & 8) abort = uint8_t(abort ^ 1);
            break;
        }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RasterPathReader in(data, size);
    RunRasterPath(in);
    return 0;
}

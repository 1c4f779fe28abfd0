/*
 * Reduces an outline to data that a test can compare. A feeder sends the contours to a rasteriser,
 * a sweep function passes its rows through CollectRow into SpanRec values, and Pixels or
 * TotalCoverage boils those down further. Both rasterisers share CollectRow, so their results have
 * the same form. Dump skips the sweep and reads the stored cells of a CellRasterizer instead. The
 * feeders neither reset the rasteriser nor choose a fill rule; that is left to the caller.
 */
#pragma once
// Helpers of the cell-rasteriser tests: outlines as lists of contours, fed
// to our rasteriser or to AGG's, and the swept rows collected as plain
// records that compare and print.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <tuple>
#include <utility>
#include <vector>

#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/CellRasterizer.h"

namespace kzr_cells_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Pt
{
    double x, y;
};
using Contour = std::vector<Pt>;
using Shape = std::vector<Contour>;

// One swept span: row, x, length (negative: solid) and its covers.
struct SpanRec
{
    int y, x, len;
    std::vector<int> covers;
    // Compares the split into spans too: one solid span of length -3 differs from a span of length
    // 3 with equal covers, although Pixels gives the same map for both.
    bool operator==(const SpanRec& o) const { return y == o.y && x == o.x && len == o.len && covers == o.covers; }
};

inline std::ostream& operator<<(std::ostream& os, const SpanRec& s)
{
    os << "{y " << s.y << " x " << s.x << " len " << s.len << " covers";
    for (size_t i = 0; i < s.covers.size() && i < 8; ++i) os << ' ' << s.covers[i];
    if (s.covers.size() > 8) os << " ...";
    return os << '}';
}

template <class Sl>
void CollectRow(const Sl& sl, std::vector<SpanRec>& out)
{
    auto it = sl.begin();
    // The span count ends the walk, as the iterator is not compared with an end.
    for (unsigned n = sl.num_spans(); n; --n, ++it) {
        SpanRec s{sl.y(), int(it->x), int(it->len), {}};
        // A solid span carries a single cover for its whole run, so reading -len values would take
        // covers that are not its own. A len of -5 stores one value, a len of 5 stores five.
        const int count = it->len < 0 ? 1 : it->len;
        for (int i = 0; i < count; ++i) s.covers.push_back(it->covers[i]);
        out.push_back(std::move(s));
    }
}

// Every row of our rasteriser.
inline std::vector<SpanRec> SweepOurs(kzr::PDF::AggRasterizer& ras)
{
    std::vector<SpanRec> out;
    if (!ras.RewindScanlines()) return out;
    kzr::PDF::AggScanlineP8 sl;
    // The scanline must be given the x range before the first sweep, and that range is read only
    // after a successful rewind.
    sl.reset(ras.MinX(), ras.MaxX());
    while (ras.SweepScanline(sl)) CollectRow(sl, out);
    return out;
}

// Every row of an AGG rasteriser, through an AGG scanline.
template <class Ras, class Sl>
std::vector<SpanRec> SweepAgg(Ras& ras, Sl& sl)
{
    std::vector<SpanRec> out;
    if (!ras.rewind_scanlines()) return out;
    sl.reset(ras.min_x(), ras.max_x());
    while (ras.sweep_scanline(sl)) CollectRow(sl, out);
    return out;
}

// Pixel -> coverage, solid spans expanded; pixels of cover 0 left out.
using PixelMap = std::map<std::pair<int, int>, int>;

inline PixelMap Pixels(const std::vector<SpanRec>& spans)
{
    PixelMap m;
    for (const SpanRec& s : spans) {
        const int n = s.len < 0 ? -s.len : s.len;
        for (int i = 0; i < n; ++i) {
            const int c = s.len < 0 ? s.covers[0] : s.covers[size_t(i)];
            // Leaving out zeros makes a span with zero covers equal to having no span there.
            if (c) m[{s.y, s.x + i}] = c;
        }
    }
    return m;
}

inline int64_t TotalCoverage(const std::vector<SpanRec>& spans)
{
    int64_t sum = 0;
    for (const SpanRec& s : spans) {
        if (s.len < 0)
            sum += int64_t(-s.len) * s.covers[0];
        else
            for (int c : s.covers) sum += c;
    }
    return sum;
}

inline void FeedOurs(kzr::PDF::AggRasterizer& ras, const Shape& shape)
{
    for (const Contour& c : shape) {
        // The first point is read unconditionally below, so an empty contour has to be skipped.
        if (c.empty()) continue;
        ras.MoveTo(c[0].x, c[0].y);
        for (size_t i = 1; i < c.size(); ++i) ras.LineTo(c[i].x, c[i].y);
        ras.ClosePolygon();
    }
}

// Makes the same sequence of calls as FeedOurs, so that a difference in the result comes from the
// rasterisers and not from the input.
template <class Ras>
void FeedAgg(Ras& ras, const Shape& shape)
{
    for (const Contour& c : shape) {
        if (c.empty()) continue;
        ras.move_to_d(c[0].x, c[0].y);
        for (size_t i = 1; i < c.size(); ++i) ras.line_to_d(c[i].x, c[i].y);
        ras.close_polygon();
    }
}

// The stored cells of a cell store (sorting it), with its extents: equal
// dumps mean the same coverage.
struct CellDump
{
    std::vector<std::tuple<int, int, int, int>> cells;  // y, x, cover, area
    int min_x, min_y, max_x, max_y;
    bool operator==(const CellDump& o) const
    {
        return cells == o.cells && min_x == o.min_x && min_y == o.min_y && max_x == o.max_x && max_y == o.max_y;
    }
    bool operator!=(const CellDump& o) const { return !(*this == o); }
};

inline std::ostream& operator<<(std::ostream& os, const CellDump& d)
{
    os << "extents " << d.min_x << "," << d.min_y << " .. " << d.max_x << "," << d.max_y << ", " << d.cells.size()
       << " cells:";
    size_t n = 0;
    for (auto& c : d.cells) {
        // Twelve cells are printed; the thirteenth only adds the dots.
        if (++n > 12) {
            os << " ...";
            break;
        }
        // Printed as x,y although the tuple holds y first.
        os << " (" << std::get<1>(c) << "," << std::get<0>(c) << " c" << std::get<2>(c) << " a" << std::get<3>(c)
           << ")";
    }
    return os;
}

inline CellDump Dump(kzr::PDF::CellRasterizer& cells)
{
    // Sorting comes before the per-row reads below, and it changes the caller's object, hence the
    // non-const reference.
    cells.SortCells();
    CellDump d{{}, cells.MinX(), cells.MinY(), cells.MaxX(), cells.MaxY()};
    if (cells.TotalCells() == 0) return d;
    for (int y = cells.MinY(); y <= cells.MaxY(); ++y) {
        const uint32_t n = cells.RowCellCount(y);
        const kzr::PDF::AggCell* row = cells.RowCells(y);
        for (uint32_t i = 0; i < n; ++i) d.cells.emplace_back(row[i].y, row[i].x, row[i].cover, row[i].area);
    }
    // Orders by y, x, cover, then area, so the order in which cells of one pixel were stored does
    // not matter. Such cells are not merged: covers 100 and 156 in one pixel differ from a single
    // 256.
    std::sort(d.cells.begin(), d.cells.end());
    return d;
}

}  // namespace kzr_cells_test

#pragma once
// Shared by the scanline-storage and scanline-algebra tests: rows written as
// data, dumps of scanlines, storages and sources for comparison, and AGG's
// own rasteriser behind the source concept of the combine-shapes driver.

#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_p.h>
#include <agg_scanline_storage_aa.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"

namespace kzr { namespace PDF { namespace AggTest {

// One span as data: len < 0 is solid with covers[0] as its cover.
struct SpanData
{
    int x;
    int len;
    std::vector<int> covers;
    bool operator==(const SpanData& o) const { return x == o.x && len == o.len && covers == o.covers; }
};
struct RowData
{
    int y;
    std::vector<SpanData> spans;
    bool operator==(const RowData& o) const { return y == o.y && spans == o.spans; }
};
using Rows = std::vector<RowData>;

inline std::ostream& operator<<(std::ostream& os, const RowData& r)
{
    os << "y" << r.y << ":";
    for (const SpanData& s : r.spans) {
        os << " [" << s.x << " " << s.len << ":";
        for (size_t i = 0; i < s.covers.size() && i < 8; ++i) os << (i ? "," : "") << s.covers[i];
        if (s.covers.size() > 8) os << ",..";
        os << "]";
    }
    return os;
}

inline SpanData Solid(int x, int len, int cover) { return SpanData{x, -len, {cover}}; }
inline SpanData Cells(int x, std::vector<int> covers)
{
    const int n = static_cast<int>(covers.size());
    return SpanData{x, n, std::move(covers)};
}

// Any scanline of the AGG concept (ours, AGG's, a storage's embedded one).
template <class S>
RowData DumpRow(const S& sl)
{
    RowData r{sl.y(), {}};
    auto it = sl.begin();
    for (unsigned n = sl.num_spans(); n; --n, ++it) {
        SpanData s{it->x, it->len, {}};
        const int count = it->len < 0 ? 1 : it->len;
        for (int i = 0; i < count; ++i) s.covers.push_back(it->covers[i]);
        r.spans.push_back(std::move(s));
    }
    return r;
}

// Writes the row into sl (ours or AGG's packed scanline) through the
// building steps (adjacent spans of one kind merge as they would in a
// sweep). sl must have room.
template <class S>
void BuildRow(S& sl, const RowData& row)
{
    sl.reset_spans();
    for (const SpanData& s : row.spans) {
        if (s.len < 0) {
            sl.add_span(s.x, unsigned(-s.len), unsigned(s.covers.at(0)));
        } else {
            std::vector<uint8_t> c(s.covers.begin(), s.covers.end());
            sl.add_cells(s.x, unsigned(s.len), c.data());
        }
    }
    sl.finalize(row.y);
}

inline void Fill(AggScanlineStorage& st, const Rows& rows, int min_x = -64, int max_x = 20000)
{
    AggScanlineP8 sl;
    sl.reset(min_x, max_x);
    for (const RowData& r : rows) {
        BuildRow(sl, r);
        st.Render(sl);
    }
}

// Every row a source yields, swept into a scanline of type S.
template <class Source, class S>
Rows SweepAll(Source& src, S& sl)
{
    Rows out;
    if (!src.rewind_scanlines()) return out;
    sl.reset(src.min_x(), src.max_x());
    while (src.sweep_scanline(sl)) out.push_back(DumpRow(sl));
    return out;
}

inline Rows Dump(AggScanlineStorage& st)
{
    AggScanlineP8 sl;
    return SweepAll(st, sl);
}

inline Rows Dump(agg::scanline_storage_aa8& st)
{
    agg::scanline32_p8 sl;
    return SweepAll(st, sl);
}

// AGG's rasteriser as a coverage source of our driver.
struct AggRasSource
{
    agg::rasterizer_scanline_aa<> ras;

    bool RewindScanlines() { return ras.rewind_scanlines(); }
    int32_t MinX() const { return ras.min_x(); }
    int32_t MinY() const { return ras.min_y(); }
    int32_t MaxX() const { return ras.max_x(); }
    int32_t MaxY() const { return ras.max_y(); }
    bool SweepScanline(AggScanlineP8& sl) { return ras.sweep_scanline(sl); }
};

// A closed outline in pixels; several contours per shape.
struct Contour
{
    std::vector<std::pair<double, double>> points;
};
using Shape = std::vector<Contour>;

template <class Ras>
void AddShape(Ras& ras, const Shape& shape)
{
    for (const Contour& c : shape) {
        if (c.points.empty()) continue;
        ras.move_to_d(c.points[0].first, c.points[0].second);
        for (size_t i = 1; i < c.points.size(); ++i) ras.line_to_d(c.points[i].first, c.points[i].second);
        ras.close_polygon();
    }
}

// Outlines run so that their left edges go down: the rasteriser's running
// cover then never goes negative (AGG's sweep shifts it left, which for a
// negative value the sanitizer reports), and a reversed contour is a hole.
inline Contour Rect(double x1, double y1, double x2, double y2)
{
    return Contour{{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}}};
}

// A star-like polygon around (cx, cy) with radii in [r1, r2]; reversed, a hole.
inline Contour Star(std::mt19937& rng, double cx, double cy, double r1, double r2, int points, bool reverse = false)
{
    std::uniform_real_distribution<double> radius(r1, r2);
    Contour c;
    for (int i = 0; i < points; ++i) {
        const double a = (reverse ? 1 : -1) * 2 * M_PI * i / points;
        const double r = radius(rng);
        c.points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return c;
}

// Our storage filled from AGG's rasteriser with our packed scanline, and
// AGG's storage from the same rasteriser with its own.
inline void Store(const Shape& shape, AggScanlineStorage& ours)
{
    agg::rasterizer_scanline_aa<> ras;
    AddShape(ras, shape);
    AggScanlineP8 sl;
    agg::render_scanlines(ras, sl, ours);
}

inline void Store(const Shape& shape, agg::scanline_storage_aa8& ref)
{
    agg::rasterizer_scanline_aa<> ras;
    AddShape(ras, shape);
    agg::scanline32_p8 sl;
    agg::render_scanlines(ras, sl, ref);
}

}}}  // namespace kzr::PDF::AggTest

#pragma once
// The anti-aliased scanline rasteriser: outlines in device pixels (doubles)
// are clipped against a rectangular box (AggRasterizerClip), walked through
// the pixel grid by the cell store (CellRasterizer) and swept row by row
// into packed scanlines of coverage (AggScanlineP8), with the non-zero or
// even-odd rule and a gamma table. The feeds turn path data, curved paths
// and stroke outlines into move-to, line-to and close calls.
//
// Trust: coordinates may be anything, NaN, infinities and 1e300 included.
// NaN counts as 0, magnitudes are held to kMaxInput, the clipper's
// intersections cannot overflow, and every point reaching the cell store is
// clamped to its 24.8 range; with clipping on the cells stay inside the
// clip box. Path data is read within the counts given. Nothing is reported
// but allocation failure (kzr::Common::BadAllocException) and the size
// checks of the path storage and the bitmap rows.
//
// The layout and the algorithms follow AGG's rasterizer_scanline_aa with
// the double clipper; where this differs from the AGG templates (rounding
// ties to even, no cell-block limit, the bounds-only switch, 32-bit
// scanlines, lines split and not also drawn whole) the comments say so.

#include <cstdint>
#include <memory>
#include <vector>

#include "Common/Matrix2D.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/CellRasterizer.h"
#include "PDF/Render/PDFAGG/RasterMath.h"

namespace kzr { namespace PDF {

// Vertex commands of the vertex sources (AGG's numbering).
namespace AggCmd {
constexpr unsigned kStop = 0;
constexpr unsigned kMoveTo = 1;
constexpr unsigned kLineTo = 2;
constexpr unsigned kCurve3 = 3;  // quadratic control point, then its end point
constexpr unsigned kCurve4 = 4;  // two cubic control points, then the end point
constexpr unsigned kEndPoly = 0x0F;
constexpr unsigned kFlagCCW = 0x10;
constexpr unsigned kFlagCW = 0x20;
constexpr unsigned kFlagClose = 0x40;
inline bool IsVertex(unsigned c) { return c >= kMoveTo && c < kEndPoly; }
inline bool IsEndPoly(unsigned c) { return (c & 0x0F) == kEndPoly; }
inline bool IsClose(unsigned c) { return (c & ~(kFlagCW | kFlagCCW)) == (kEndPoly | kFlagClose); }
}  // namespace AggCmd

// A source of vertices: Rewind, then Vertex until it gives kStop.
class iAggVertexSource
{
public:
    virtual ~iAggVertexSource() = default;
    virtual void Rewind(unsigned path_id) = 0;
    virtual unsigned Vertex(double* x, double* y) = 0;
};

// A generator that takes a polyline and gives another (a stroke outline, a
// dash pattern): emptied, fed vertices, rewound, read until kStop.
class iAggVertexGenerator
{
public:
    virtual ~iAggVertexGenerator() = default;
    virtual void RemoveAll() = 0;
    virtual void AddVertex(double x, double y, unsigned cmd) = 0;
    virtual void Rewind(unsigned path_id) = 0;
    virtual unsigned Vertex(double* x, double* y) = 0;
};

class AggCurveSource;
class AggStrokeSource;
class PathDataIterator;

// The clipper: keeps the cell work inside the clip box without changing
// the winding inside it. Parts of an edge above or below the box are
// dropped, parts left or right of it become vertical runs on the box side.
class AggRasterizerClip
{
public:
    // Clip flags of a point: 1 x > x2, 2 y > y2, 4 x < x1, 8 y < y1.
    static constexpr uint32_t kFlagsY = 10;
    static constexpr uint32_t kFlagsX = 5;

    AggRasterizerClip();

    // Stores the box normalised (x1 <= x2, y1 <= y2) and turns clipping on.
    void ClipBox(double x1, double y1, double x2, double y2);
    void ResetClipping()
    {
        m_clipping = false;
        m_inside_scales = false;
    }
    bool Clipping() const { return m_clipping; }
    double X1() const { return m_x1; }
    double Y1() const { return m_y1; }
    double X2() const { return m_x2; }
    double Y2() const { return m_y2; }

    uint32_t Flags(double x, double y) const;
    void MoveTo(double x, double y);
    // The edge from the last point to (x2, y2), clipped, into the cells.
    void LineTo(CellRasterizer& cells, double x2, double y2);
    // LineTo with its commonest case inline: clipping on, both ends inside
    // the box, and a box whose points scale to 24.8 without the clamp. Such
    // an end needs neither the sanitising nor the clamps; the cells get the
    // same edge.
    void LineToInline(CellRasterizer& cells, double x2, double y2)
    {
        if (m_inside_scales && m_last_flags == 0 && x2 >= m_x1 && x2 <= m_x2 && y2 >= m_y1 && y2 <= m_y2) {
            const int32_t ix2 = Rast::IRound(x2 * Rast::kSubpixelScale);
            const int32_t iy2 = Rast::IRound(y2 * Rast::kSubpixelScale);
            // The last point came from Upscale, which clamps, or from here.
            cells.LineInRange(m_last_ix, m_last_iy, ix2, iy2);
            m_last_x = x2;
            m_last_y = y2;
            m_last_ix = ix2;
            m_last_iy = iy2;
            return;
        }
        LineTo(cells, x2, y2);
    }
    // The part of an edge inside the box's y range (only the y flags count).
    void LineClipY(CellRasterizer& cells, double x1, double y1, double x2, double y2, uint32_t f1,
                   uint32_t f2) const;

    double LastX() const { return m_last_x; }
    double LastY() const { return m_last_y; }
    uint32_t LastFlags() const { return m_last_flags; }

    // Device pixels to 24.8, ties to even, clamped to the cell store's range.
    static int32_t Upscale(double v);

private:
    double m_x1, m_y1, m_x2, m_y2;  // the box
    double m_last_x, m_last_y;
    int32_t m_last_ix, m_last_iy;  // Upscale of the last point
    uint32_t m_last_flags;
    bool m_clipping;
    // Clipping on, and every point of the box times 256 below the cell
    // store's clamp.
    bool m_inside_scales;
};

// The same clipper on integer subpixel coordinates: the box and the points
// in 24.8 units, intersections rounded to the nearest subpixel with ties to
// even (computed in doubles, so any 32-bit values are safe).
class AggRasterizerClipInt
{
public:
    AggRasterizerClipInt();

    // Stores the box normalised and turns clipping on.
    void ClipBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void ResetClipping() { m_clipping = false; }
    bool Clipping() const { return m_clipping; }

    uint32_t Flags(int32_t x, int32_t y) const;
    void MoveTo(int32_t x, int32_t y);
    void LineTo(CellRasterizer& cells, int32_t x2, int32_t y2);
    void LineClipY(CellRasterizer& cells, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t f1,
                   uint32_t f2) const;

    int32_t LastX() const { return m_last_x; }
    int32_t LastY() const { return m_last_y; }
    uint32_t LastFlags() const { return m_last_flags; }

private:
    int32_t m_x1, m_y1, m_x2, m_y2;
    int32_t m_last_x, m_last_y;
    uint32_t m_last_flags;
    bool m_clipping;
};

class AggRasterizer
{
public:
    enum FillRule : int32_t { kNonZero = 0, kEvenOdd = 1 };
    enum Status : int32_t { kInitial = 0, kMoveTo = 1, kLineTo = 2, kClosed = 3 };
    // Coordinates are held to this magnitude (NaN counts as 0): differences
    // of two stay finite, and intersections never overflow.
    static constexpr double kMaxInput = 1e300;

    // Empty cells, identity gamma, non-zero rule, auto-close on, no clipping.
    AggRasterizer();
    AggRasterizer(const AggRasterizer&) = delete;
    AggRasterizer& operator=(const AggRasterizer&) = delete;

    // Cells emptied, status 0; fill rule, gamma, auto-close, the
    // bounds-only switch and the clip box stay.
    void Reset();
    // Reset, then the box (normalised) with clipping on.
    void ClipBox(double x1, double y1, double x2, double y2);
    void ResetClipping();

    void SetFillRule(int32_t rule) { m_fill_rule = rule == kEvenOdd ? kEvenOdd : kNonZero; }
    int32_t GetFillRule() const { return m_fill_rule; }
    void SetAutoClose(bool on) { m_auto_close = on; }
    bool AutoClose() const { return m_auto_close; }
    // Entry i = 255 * (i / 255)^power rounded; powers below 1e-8 (and NaN)
    // count as 1e-8.
    void SetGamma(double power);
    // Entries are held to 0..255.
    void SetGammaTable(const int32_t (&table)[256]);
    const int32_t* GammaTable() const { return m_gamma; }
    void SetBoundsOnly(bool on) { m_cells.SetBoundsOnly(on); }
    bool BoundsOnly() const { return m_cells.BoundsOnly(); }

    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    // Line back to the start when the status is 2; status 3.
    void ClosePolygon();
    // Line back to the start, status 3, without a test.
    void CloseSubpath();
    // 1 move-to, 2..14 line-to, end-poly with the close flag closes (status
    // 2 only); anything else is ignored.
    void AddVertex(unsigned cmd, double x, double y);
    // Starts a new outline with one closed quadrilateral: reset, move-to
    // the first corner, line-to the others and back to the first (status 3).
    void SetQuad(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3);

    // Straight-segment path data: operator bytes 1 move-to, 2 line-to,
    // 6 close, 7 a retired point (consumed, not drawn); other bytes take no
    // point. points holds point_count doubles (x, y pairs); the walk stops
    // where the operators ask for more than that.
    void AddPathData(const uint8_t* ops, uint32_t op_count, const double* points, uint32_t point_count);
    // A curved path: the source takes the clip box as its visible box (none
    // without clipping), is rewound (and the rasteriser reset when it was
    // sorted), then every vertex goes through AddVertex; the source is left
    // without a visible box.
    void AddCurvePath(AggCurveSource& source);
    // A stroke outline: the same, every vertex (commands 1..14) mapped
    // through the matrix first.
    void AddStrokePath(AggStrokeSource& source, const Common::Matrix2D& mtx);

    // Closes an open contour (auto-close), sorts the cells; false when there
    // are none, else the scan row is MinY().
    bool RewindScanlines();
    // The next row with coverage into sl (which is made wide enough for the
    // cells' x range); false when no row is left. Needs sorted cells.
    bool SweepScanline(AggScanlineP8& sl);
    // f(sl) for every row SweepScanline would still give, in one call: the
    // checks of each call hold for all of them once they hold for the first.
    template <class F>
    void SweepScanlines(AggScanlineP8& sl, F&& f)
    {
        if (!PrepareSweep(sl)) return;
        if (m_cells.InGrid()) {
            while (NextGridRow(sl)) f(static_cast<const AggScanlineP8&>(sl));
            return;
        }
        while (SweepScanline(sl)) f(static_cast<const AggScanlineP8&>(sl));
    }
    int32_t ScanRow() const { return m_scan_y; }
    void SetScanRow(int32_t y) { m_scan_y = y; }

    // Sums the sorted cells of row y (MinY() .. MaxY()) left to right:
    // sink.Cell(x, alpha) for the pixel of cells with area, sink.Span(x,
    // len, alpha) for the run up to the next cell. Alphas can be 0. Every
    // sweep of the cells, anti-aliased or bi-level, walks its rows here.
    template <class Sink>
    void SweepRow(int32_t y, Sink& sink) const
    {
        if (m_cells.InGrid()) return SweepGridRow(y, sink);
        uint32_t n = m_cells.RowCellCount(y);
        const AggCell* row = m_cells.RowCells(y);
        // 64-bit sums: a hostile input can wind far past what 32 bits hold.
        // Cells of equal x are summed, so their order within the row is free.
        int64_t cover = 0;
        while (n) {
            const AggCell* cell = row;
            int32_t x = cell->x;
            int64_t area = cell->area;
            cover += cell->cover;
            while (--n) {
                cell = ++row;
                if (cell->x != x) break;
                area += cell->area;
                cover += cell->cover;
            }
            if (area) {
                sink.Cell(x, Alpha(cover * 512 - area));
                x++;
            }
            if (n && cell->x > x) sink.Span(x, static_cast<unsigned>(cell->x - x), Alpha(cover * 512));
        }
    }

    // SweepRow over the grid: each pixel with cells is one group of equal
    // x, its sums those of the group.
    template <class Sink>
    void SweepGridRow(int32_t y, Sink& sink) const
    {
        uint64_t mask = m_cells.GridRowMask(y);
        if (!mask) return;
        const CellRasterizer::PixelSums* sums = m_cells.GridRow(y);
        const uint32_t left = static_cast<uint32_t>(m_cells.MinX());
        // The rule and the table in locals: a sink's byte stores would
        // have them read again for every pixel.
        const bool even_odd = m_fill_rule == kEvenOdd;
        const int32_t* const gamma = m_gamma;
        int64_t cover = 0;
        for (;;) {
            const uint32_t col = static_cast<uint32_t>(__builtin_ctzll(mask));
            mask &= mask - 1;
            int32_t x = static_cast<int32_t>(left + col);
            const int64_t area = sums[col].area;
            cover += sums[col].cover;
            if (area) {
                sink.Cell(x, AlphaOf(cover * 512 - area, even_odd, gamma));
                x++;
            }
            if (!mask) return;
            const int32_t next = static_cast<int32_t>(left + static_cast<uint32_t>(__builtin_ctzll(mask)));
            if (next > x) sink.Span(x, static_cast<unsigned>(next - x), AlphaOf(cover * 512, even_odd, gamma));
        }
    }

    // Sweeps every row into a scanline storage, emptied first; nothing
    // happens (the storage untouched) when there are no cells.
    template <class Storage>
    void RenderToStorage(AggScanlineP8& sl, Storage& storage)
    {
        if (!RewindScanlines()) return;
        sl.Reset(MinX(), MaxX());
        storage.RemoveAll();
        while (SweepScanline(sl)) storage.Render(sl);
    }

    // Coverage of an accumulated area value (cover * 512 - area, or
    // cover * 512 for a run), through the fill rule and the gamma table.
    unsigned Alpha(int64_t area) const { return AlphaOf(area, m_fill_rule == kEvenOdd, m_gamma); }
    static unsigned AlphaOf(int64_t area, bool even_odd, const int32_t* gamma)
    {
        int64_t c = area >> 9;
        if (c < 0) c = -c;
        if (even_odd) {
            c &= 0x1FF;
            if (c > 256) c = 512 - c;
        }
        if (c > 255) c = 255;
        return static_cast<unsigned>(gamma[c]);
    }

    int32_t MinX() const { return m_cells.MinX(); }
    int32_t MinY() const { return m_cells.MinY(); }
    int32_t MaxX() const { return m_cells.MaxX(); }
    int32_t MaxY() const { return m_cells.MaxY(); }
    int32_t GetStatus() const { return m_status; }
    double StartX() const { return m_start_x; }
    double StartY() const { return m_start_y; }
    CellRasterizer& Cells() { return m_cells; }
    const CellRasterizer& Cells() const { return m_cells; }
    AggRasterizerClip& Clipper() { return m_clip; }
    const AggRasterizerClip& Clipper() const { return m_clip; }

private:
    // SweepScanline's checks and the scan row moved to MinY(); false when no
    // row is left.
    bool PrepareSweep(AggScanlineP8& sl);
    // SweepScanline's rows after PrepareSweep, in the grid: the calls of
    // SweepRow, on the row's write state in locals.
    bool NextGridRow(AggScanlineP8& sl)
    {
        struct Sink
        {
            AggScanlineP8::Writer w;
            void Cell(int32_t x, unsigned alpha) { if (alpha) w.add_cell(x, alpha); }
            void Span(int32_t x, unsigned len, unsigned alpha) { if (alpha) w.add_span(x, len, alpha); }
        };
        const int32_t max_y = m_cells.MaxY();
        for (;;) {
            if (m_scan_y > max_y) return false;
            sl.reset_spans();
            Sink sink{AggScanlineP8::Writer(sl)};
            SweepGridRow(m_scan_y, sink);
            sink.w.Commit(sl);
            if (sl.num_spans()) break;
            ++m_scan_y;
        }
        sl.finalize(m_scan_y);
        ++m_scan_y;
        return true;
    }

    CellRasterizer m_cells;
    AggRasterizerClip m_clip;
    int32_t m_gamma[256];
    int32_t m_fill_rule;
    bool m_auto_close;
    double m_start_x;
    double m_start_y;
    int32_t m_status;
    int32_t m_scan_y;
};

// The path storage behind vertex sources: vertices with their commands in
// blocks of 256, read back in order by Vertex.
class AggPathStorage : public iAggVertexSource
{
public:
    static constexpr uint32_t kBlockShift = 8;
    static constexpr uint32_t kBlockSize = 1u << kBlockShift;
    static constexpr uint32_t kBlockMask = kBlockSize - 1;
    // Vertex counts stay 32-bit numbers; adding beyond is the error report.
    static constexpr uint32_t kMaxVertices = 0xFFFFFF00u;

    AggPathStorage();
    ~AggPathStorage() override;
    AggPathStorage(const AggPathStorage&) = delete;
    AggPathStorage& operator=(const AggPathStorage&) = delete;

    void RemoveAll() { m_total = 0; m_iterator = 0; }
    void AddVertex(double x, double y, unsigned cmd);
    void MoveTo(double x, double y) { AddVertex(x, y, AggCmd::kMoveTo); }
    void LineTo(double x, double y) { AddVertex(x, y, AggCmd::kLineTo); }
    void Curve3(double cx, double cy, double x, double y);
    void Curve4(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void ClosePolygon() { AddVertex(0, 0, AggCmd::kEndPoly | AggCmd::kFlagClose); }
    uint32_t TotalVertices() const { return m_total; }

    // Iteration starts at vertex path_id.
    void Rewind(unsigned path_id) override { m_iterator = path_id; }
    // The next vertex; kStop once all were read (and on every later call).
    unsigned Vertex(double* x, double* y) override;

private:
    uint32_t m_total;
    uint32_t m_iterator;
    std::vector<std::unique_ptr<double[]>> m_coords;    // 2 * kBlockSize per block
    std::vector<std::unique_ptr<uint8_t[]>> m_commands;  // kBlockSize per block
};

// A vertex source over a path with curves, as the rasteriser's curve feed
// reads it: the path's vertices (commands 1..14) mapped through the
// matrix, quadratic and cubic curves flattened by the approximators of
// AggCurves.h, by incremental steps or by recursive subdivision (one switch
// each). Gives move-to, line-to and the path's end-poly commands. A curve
// an approximator drops (more steps than kCurveStepLimit, coordinates that
// are not finite) gives no vertex; the path goes on from the point before.
//
// With a visible box (the rasteriser's clip box) the work of a curve is
// bounded by what the box can show: a curve whose control polygon lies off
// the box is its chord (curve and chord enclose a loop inside the control
// polygon's hull, so no winding number inside the box changes, under
// either rule), and a curve far larger than the box is halved until its
// halves are box-sized, the halves off the box again as chords.
class AggCurveSource final : public iAggVertexSource
{
public:
    explicit AggCurveSource(iAggVertexSource& path, const Common::Matrix2D& mtx = Common::Matrix2D());
    ~AggCurveSource() override;
    AggCurveSource(const AggCurveSource&) = delete;
    AggCurveSource& operator=(const AggCurveSource&) = delete;

    void SetSubdivideQuadratic(bool on) { m_subdivide3 = on; }
    void SetSubdivideCubic(bool on) { m_subdivide4 = on; }
    void SetApproximationScale(double scale);
    void SetMatrix(const Common::Matrix2D& mtx) { m_mtx = mtx; }
    // Device coordinates, normalised; a box that is not finite is none.
    void SetVisibleBox(double x1, double y1, double x2, double y2);
    void ClearVisibleBox() { m_has_box = false; }

    void Rewind(unsigned path_id) override;
    unsigned Vertex(double* x, double* y) override;
    // After a line-to of a curve: the rest of that curve's points by the
    // incremental approximator, each to sink.LineTo(x, y), as the next
    // calls of Vertex would give them as line-tos. Nothing for a curve by
    // subdivision, or when no curve is under way. (For the rasteriser's
    // feed; defined beside it.)
    template <class Sink>
    void DrainCurve(Sink& sink);
    // Over path data with curves in incremental steps: the whole path at
    // once, each vertex to sink.MoveTo, sink.LineTo or sink.Close (a close
    // of the path) as Vertex and DrainCurve would give them, read straight
    // from the data without a call per vertex; the data's cursor is left
    // where Vertex would leave it. False (nothing read) for any other
    // source or approximator. Call after Rewind. (Defined beside the
    // rasteriser's feed.)
    template <class Sink>
    bool FeedPathData(Sink& sink);

private:
    struct Curves;
    struct Half
    {
        double p[8];  // a cubic's four points
        int32_t depth;
    };
    unsigned ReadPath(double* x, double* y);
    // The bounds of a curve's points, read once for both tests below.
    struct Bounds
    {
        bool finite;
        double x1, y1, x2, y2;
    };
    static Bounds PointBounds(const double* p, int n);
    // True when the points are finite and their bounds lie off the box.
    bool OffBox(const Bounds& b) const;
    // The larger side of the bounds of finite points; -1 when one is not.
    static double Extent(const Bounds& b);
    double LeafSide() const;
    // A curve (4 or 3 points, device) through the visible box: kStop when
    // it is left to the approximators as before, else its first vertex.
    unsigned BoundCurve(const double* p, int n, double* x, double* y);
    // True when BoundCurve would give kStop, found without its work.
    bool LeftToApproximator(const double* p, int n) const;
    // The next vertex of the pending halves; kStop when none is left.
    unsigned HalfVertex(double* x, double* y);
    unsigned Chord(double ex, double ey, double* x, double* y);
    void StartCubic(const double* p);
    // The next point of the curve being flattened, as a line-to; stop when
    // there is none.
    unsigned CurveVertex(double* x, double* y);

    iAggVertexSource* m_path;
    // m_path when it is path data, else null.
    PathDataIterator* m_data;
    Common::Matrix2D m_mtx;
    double m_last_x;
    double m_last_y;
    bool m_subdivide3;
    bool m_subdivide4;
    std::unique_ptr<Curves> m_curves;
    bool m_has_box = false;
    double m_bx1 = 0, m_by1 = 0, m_bx2 = 0, m_by2 = 0;
    // The box grown by kCurveOutsideMargin, and the sizes of the halving.
    double m_ox1 = 0, m_oy1 = 0, m_ox2 = 0, m_oy2 = 0;
    double m_leaf = 0, m_split = 0;
    std::vector<Half> m_halves;  // pending halves, the next at the back
    int32_t m_halving_budget = 0;
};

// A vertex source that runs a generator over another source, one contour at
// a time: initial (read the first vertex), accumulate (feed the generator up
// to the next move-to, end-poly or stop), generate (hand out the
// generator's vertices, then accumulate again).
class AggStrokeSource : public iAggVertexSource
{
public:
    AggStrokeSource(iAggVertexSource& source, iAggVertexGenerator& generator)
        : m_source(&source), m_generator(&generator), m_state(0), m_last_cmd(AggCmd::kStop), m_start_x(0),
          m_start_y(0)
    {
    }

    void Rewind(unsigned path_id) override;
    unsigned Vertex(double* x, double* y) override;

private:
    iAggVertexSource* m_source;
    iAggVertexGenerator* m_generator;
    int32_t m_state;  // 0 initial, 1 accumulate, 2 generate
    unsigned m_last_cmd;
    double m_start_x;
    double m_start_y;
};

// The row source of an 8-bit coverage bitmap: each call gives the next row
// as one span of its width bytes at the x origin, on row y origin + row.
class AlphaBitmapScanlines
{
public:
    // Row r holds width bytes at data + r * width. Sizes whose rows could
    // not be addressed in 32 bits are the error report.
    AlphaBitmapScanlines(const uint8_t* data, uint32_t width, uint32_t height, int32_t x, int32_t y);
    // Resets sl to x .. x + width and fills it; false once every row was given.
    bool NextScanline(AggScanlineP8& sl);
    uint32_t CurrentRow() const { return m_row; }
    uint32_t Height() const { return m_height; }

private:
    const uint8_t* m_data;
    uint32_t m_row;
    uint32_t m_width;
    uint32_t m_height;
    int32_t m_x;
    int32_t m_y;
};

}}  // namespace kzr::PDF

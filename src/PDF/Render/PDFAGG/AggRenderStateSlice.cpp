// The slice walk of the render state: loading the outline, the slice and
// its exclusion bands, and sweeping the slice's rows.
#include "PDF/Render/PDFAGG/AggRenderState.h"

#include <cmath>
#include <utility>

#include "PDF/Render/PDFAGG/AggCombineShapes.h"

namespace kzr { namespace PDF {

namespace {

// A slice of at most this area (square pixels) paints nothing.
constexpr double kMinSliceArea = 2.3283064365386963e-10;  // 2^-32
// Edges closer than this to an axis are snapped onto it.
constexpr double kSnapTolerance = 0.0000152587890625;  // 2^-16

void CloseAndSort(AggRasterizer& ras)
{
    if (ras.AutoClose() && ras.GetStatus() == 2) ras.ClosePolygon();
    if (!ras.Cells().Sorted()) ras.Cells().SortCells();
}

struct Corners
{
    double x[4], y[4];
    int32_t k[4];

    void Swap(int a, int b)
    {
        std::swap(x[a], x[b]);
        std::swap(y[a], y[b]);
    }
    // Corner i + by becomes corner i; kinds move with their edges.
    void Rotate(int by)
    {
        const Corners c = *this;
        for (int i = 0; i < 4; ++i) {
            x[i] = c.x[(i + by) & 3];
            y[i] = c.y[(i + by) & 3];
            k[i] = c.k[(i + by) & 3];
        }
    }
};

// The unit vector from (ax, ay) to (bx, by); false for a zero length.
bool Unit(double ax, double ay, double bx, double by, double& ux, double& uy)
{
    const double dx = bx - ax, dy = by - ay;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0) || !std::isfinite(len)) return false;
    ux = dx / len;
    uy = dy / len;
    return true;
}

}  // namespace

void AggRenderState::SetClipQuad(const Quad& q)
{
    double x[4], y[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = q.x[i];
        y[i] = q.y[i];
    }
    const double cross = (x[1] - x[0]) * (y[2] - y[1]) - (y[1] - y[0]) * (x[2] - x[1]);
    if (!(cross < 0)) {
        std::swap(x[0], x[1]);
        std::swap(y[0], y[1]);
        std::swap(x[2], x[3]);
        std::swap(y[2], y[3]);
    }
    // Traversed so that the cross product of its first two edges is not
    // negative.
    m_clip_quad.SetQuad(x[1], y[1], x[0], y[0], x[3], y[3], x[2], y[2]);
    if (!m_clip_quad.Cells().Sorted()) m_clip_quad.Cells().SortCells();
}

void AggRenderState::SetSliceQuad(const Quad& q, const int32_t kinds[4])
{
    m_slice.Reset();
    m_band.Reset();

    Corners c;
    for (int i = 0; i < 4; ++i) {
        c.x[i] = q.x[i];
        c.y[i] = q.y[i];
        c.k[i] = kinds[i];
    }
    const double a1 = (c.x[1] - c.x[0]) * (c.y[2] - c.y[1]) - (c.y[1] - c.y[0]) * (c.x[2] - c.x[1]);
    const double a2 = (c.x[3] - c.x[0]) * (c.y[2] - c.y[3]) - (c.y[3] - c.y[0]) * (c.x[2] - c.x[3]);
    if (!(0.5 * (std::fabs(a1) + std::fabs(a2)) > kMinSliceArea)) {
        Reset();
        return;
    }
    if (a1 < 0) {
        // Reversed order: edges 0 and 2 keep their kinds, 1 and 3 swap.
        c.Swap(0, 1);
        c.Swap(2, 3);
        std::swap(c.k[1], c.k[3]);
    }
    // Corner 0 on top; at most three turns (NaN stops at once).
    for (int turns = 0; turns < 3 && (c.y[0] > c.y[1] || c.y[0] > c.y[2] || c.y[0] > c.y[3]); ++turns)
        c.Rotate(1);

    if (std::fabs(c.y[0] - c.y[3]) < kSnapTolerance && c.x[0] > c.x[3]) {
        c.Rotate(3);  // the top edge becomes edge 0
        c.y[1] = c.y[0];
        c.y[2] = c.y[3];
    } else if (std::fabs(c.y[0] - c.y[1]) < kSnapTolerance) {
        c.y[0] = c.y[1];
        c.y[2] = c.y[3];
    }
    if (std::fabs(c.x[0] - c.x[3]) < kSnapTolerance) {
        c.x[0] = c.x[3];
        c.x[2] = c.x[1];
    } else if (std::fabs(c.x[0] - c.x[1]) < kSnapTolerance) {
        c.x[0] = c.x[1];
        c.x[2] = c.x[3];
    }

    if (c.x[0] == c.x[3] && c.x[1] == c.x[2] && c.y[0] == c.y[1] && c.y[2] == c.y[3]) {
        // Top, right, bottom, left: outline edges go onto the integer box.
        if (c.k[0] == kEdgeOutline) c.y[0] = c.y[1] = m_y1;
        if (c.k[1] == kEdgeOutline) c.x[1] = c.x[2] = m_x2;
        if (c.k[2] == kEdgeOutline) c.y[2] = c.y[3] = m_y2;
        if (c.k[3] == kEdgeOutline) c.x[0] = c.x[3] = m_x1;
    }

    m_slice.MoveTo(c.x[0], c.y[0]);
    m_slice.LineTo(c.x[1], c.y[1]);
    m_slice.LineTo(c.x[2], c.y[2]);
    m_slice.LineTo(c.x[3], c.y[3]);
    m_slice.ClosePolygon();

    for (int j = 0; j < 4; ++j) {
        if (c.k[j] != kEdgeExcluded) continue;
        const int prev = (j + 3) & 3, next = (j + 1) & 3, far = (j + 2) & 3;
        // The outward normal of the edge stands in for a neighbouring edge
        // of zero length; an edge of zero length has no band.
        double nx, ny;
        if (!Unit(c.x[j], c.y[j], c.x[next], c.y[next], nx, ny)) continue;
        // Outward for corners clockwise on the screen: (dy, -dx).
        const double ex = nx;
        nx = ny;
        ny = -ex;
        double u1x, u1y, u2x, u2y;
        if (!Unit(c.x[prev], c.y[prev], c.x[j], c.y[j], u1x, u1y)) {
            u1x = nx;
            u1y = ny;
        }
        if (!Unit(c.x[far], c.y[far], c.x[next], c.y[next], u2x, u2y)) {
            u2x = nx;
            u2y = ny;
        }
        m_band.MoveTo(c.x[next] + u2x, c.y[next] + u2y);
        m_band.LineTo(c.x[next], c.y[next]);
        m_band.LineTo(c.x[j], c.y[j]);
        m_band.LineTo(c.x[j] + u1x, c.y[j] + u1y);
        m_band.ClosePolygon();
    }
    CloseAndSort(m_band);
    CloseAndSort(m_slice);
}

bool AggRenderState::RewindAll()
{
    for (AggRasterizer* ras : {&m_band, &m_clip_quad, &m_slice}) {
        CloseAndSort(*ras);
        if (ras->Cells().TotalCells()) ras->SetScanRow(ras->MinY());
    }
    if (!m_slice.Cells().TotalCells()) return false;
    return m_clip_quad.Cells().TotalCells() != 0;
}

bool AggRenderState::SweepSlice(AggScanlineP8& row)
{
    row.reset_spans();
    for (;;) {
        if (!m_slice.SweepScanline(row)) return false;
        const int32_t y = row.y();

        CloseAndSort(m_clip_quad);
        if (!m_clip_quad.Cells().TotalCells() || y < m_clip_quad.MinY()) {
            row.reset_spans();
            continue;
        }
        if (y > m_clip_quad.MaxY()) return false;

        m_clip_quad.SetScanRow(y);
        m_footprint_row.reset_spans();
        {
            unsigned n = row.num_spans();
            for (auto span = row.begin(); n; --n, ++span)
                m_footprint_row.AddFullSpan(span->x, span->len < 0 ? unsigned(-int64_t(span->len))
                                                                   : unsigned(span->len));
        }
        m_footprint_row.finalize(y);

        if (!m_clip_quad.SweepScanline(m_clip_row)) return false;

        m_result_row.reset_spans();
        m_band_row.reset_spans();
        if (y >= m_band.MinY() && y <= m_band.MaxY()) {
            CloseAndSort(m_band);
            if (m_band.Cells().TotalCells() && y >= m_band.MinY() && y <= m_band.MaxY()) {
                int32_t r = y;
                while (r <= m_band.MaxY() && m_band.Cells().RowCellCount(r) == 0) ++r;
                m_band.SetScanRow(r);
                // The band's own covers do not count: a band pixel is out.
                if (r == y && m_band.SweepScanline(m_result_row) && m_result_row.y() == y) {
                    unsigned n = m_result_row.num_spans();
                    for (auto span = m_result_row.begin(); n; --n, ++span)
                        m_band_row.AddFullSpan(span->x, span->len < 0 ? unsigned(-int64_t(span->len))
                                                                      : unsigned(span->len));
                    m_band_row.finalize(y);
                } else {
                    m_band_row.reset_spans();
                }
            }
        }

        row.reset_spans();
        m_result_row.reset_spans();
        AggSubtractRows(m_footprint_row, m_band_row, m_result_row);
        AggMaskRow(m_result_row, m_clip_row, row);
        if (row.num_spans()) {
            row.finalize(m_clip_row.y());
            return true;
        }
    }
}

}}  // namespace kzr::PDF

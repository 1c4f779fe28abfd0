/*
 * Turns vector paths into the cells of a CellRasterizer and hands the sorted cells out as
 * scanlines. Vertices come straight from path data, through a curve source that flattens curves,
 * or through a stroke source that drives an outline generator. On that way they pass the clipper,
 * which scales them to subpixels and folds edges beside the box onto its sides. A status records
 * whether a contour is open and still needs its closing edge. Cells must be sorted by
 * RewindScanlines before rows are swept, and a move-to after a sort starts a new shape.
 */
#include "PDF/Render/PDFAGG/AggRasterizer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/AggCurves.h"
#include "PDF/Render/PDFAGG/AggPathSources.h"
#include "PDF/Render/PDFAGG/RasterMath.h"

namespace kzr { namespace PDF {

namespace {

// NaN counts as 0; magnitudes are held to kMaxInput, so that a difference
// of two coordinates is finite.
inline double SaneCoord(double v)
{
    // A NaN fails this comparison as well, so it reaches the next line together with the values
    // that are too small; only v != v tells the two apart.
    if (v >= -AggRasterizer::kMaxInput) return v <= AggRasterizer::kMaxInput ? v : AggRasterizer::kMaxInput;
    return v != v ? 0.0 : -AggRasterizer::kMaxInput;
}

// a * b / c, as AGG's double clipper computes it. The callers' a / c lies in
// [0, 1], so when a * b overflows (coordinates beyond about 1e154) the
// quotient first gives the same value without it.
inline double MulDiv(double a, double b, double c)
{
    const double r = a * b / c;
    // For a = 1e200, b = 1e200, c = 1e200 the product is infinite, while a / c * b gives 1e200.
    // The product form comes first so that ordinary coordinates keep its rounding.
    if (std::isfinite(r)) return r;
    return a / c * b;
}

}  // namespace

// ---------------------------------------------------------------- clipper

AggRasterizerClip::AggRasterizerClip()
    : m_x1(0), m_y1(0), m_x2(0), m_y2(0), m_last_x(0), m_last_y(0), m_last_ix(0), m_last_iy(0), m_last_flags(0),
      m_clipping(false), m_inside_scales(false)
{
}

// Sets the box with its corners in any order. The flags and the case numbers of LineTo rely on x1
// <= x2 and y1 <= y2, which the swaps establish.
void AggRasterizerClip::ClipBox(double x1, double y1, double x2, double y2)
{
    // NaN has to go before the swaps: it compares false with everything, so a box holding one
    // could not be put in order.
    x1 = SaneCoord(x1);
    y1 = SaneCoord(y1);
    x2 = SaneCoord(x2);
    y2 = SaneCoord(y2);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    m_clipping = true;
    const double reach = std::max(std::max(std::fabs(x1), std::fabs(x2)), std::max(std::fabs(y1), std::fabs(y2)));
    // True when even the box's farthest coordinate scales to less than kMaxCoord, so that Upscale
    // never has to clamp a point inside the box.
    m_inside_scales = reach * Rast::kSubpixelScale < CellRasterizer::kMaxCoord;
    // The last point's flags belong to the box: a line-to without a move-to
    // after a box change is clipped against the new box.
    m_last_flags = Flags(m_last_x, m_last_y);
}

// Outcode of a point: 1 right of the box, 2 beyond y2, 4 left of it, 8 before y1. Points on a side
// count as inside. In a box from 0 to 100 the point (120, -5) gives 1 | 8 = 9.
uint32_t AggRasterizerClip::Flags(double x, double y) const
{
    return uint32_t(x > m_x2) | (uint32_t(y > m_y2) << 1) | (uint32_t(x < m_x1) << 2) | (uint32_t(y < m_y1) << 3);
}

// Pixels to subpixel units. The limits are tested in double before rounding, because a value
// outside the range of int32_t must not reach the integer conversion.
int32_t AggRasterizerClip::Upscale(double v)
{
    const double t = v * Rast::kSubpixelScale;
    if (t >= CellRasterizer::kMaxCoord) return CellRasterizer::kMaxCoord;
    if (t <= -CellRasterizer::kMaxCoord) return -CellRasterizer::kMaxCoord;
    return Rast::IRound(t);  // NaN gives 0
}

// Stores the point twice: as doubles, which the clipping arithmetic needs, and scaled, which
// unclipped edges start from. No cell is made until a line-to follows.
void AggRasterizerClip::MoveTo(double x, double y)
{
    m_last_x = SaneCoord(x);
    m_last_y = SaneCoord(y);
    m_last_ix = Upscale(m_last_x);
    m_last_iy = Upscale(m_last_y);
    if (m_clipping) m_last_flags = Flags(m_last_x, m_last_y);
}

// Cuts a piece whose x already lies within the box to the box's rows and adds it. What lies above
// or below is dropped, since an edge affects only the rows it crosses. With y from 0 to 100, the
// edge (10, -50) to (30, 50) has f1 = 8, so its start becomes x = 10 + 50 * 20 / 100 = 20 at y =
// 0.
void AggRasterizerClip::LineClipY(CellRasterizer& cells, double x1, double y1, double x2, double y2, uint32_t f1,
                                  uint32_t f2) const
{
    f1 &= kFlagsY;
    f2 &= kFlagsY;
    if ((f1 | f2) == 0) {
        cells.Line(Upscale(x1), Upscale(y1), Upscale(x2), Upscale(y2));
        return;
    }
    if (f1 == f2) return;  // wholly above or below

    // Both cuts are worked out from the untouched ends x1..y2, not from an end already moved. An
    // edge crossing the whole box is thus cut twice along the same line, and the order of the four
    // tests does not matter.
    double tx1 = x1, ty1 = y1, tx2 = x2, ty2 = y2;
    if (f1 & 8) {
        tx1 = x1 + MulDiv(m_y1 - y1, x2 - x1, y2 - y1);
        ty1 = m_y1;
    }
    if (f1 & 2) {
        tx1 = x1 + MulDiv(m_y2 - y1, x2 - x1, y2 - y1);
        ty1 = m_y2;
    }
    if (f2 & 8) {
        tx2 = x1 + MulDiv(m_y1 - y1, x2 - x1, y2 - y1);
        ty2 = m_y1;
    }
    if (f2 & 2) {
        tx2 = x1 + MulDiv(m_y2 - y1, x2 - x1, y2 - y1);
        ty2 = m_y2;
    }
    cells.Line(Upscale(tx1), Upscale(ty1), Upscale(tx2), Upscale(ty2));
}

// Adds the edge from the last point, cut at the box. Parts left or right of the box are not
// dropped but laid along that side over the same rows, because the winding of pixels in a row
// depends on the edges beside them. Parts above or below vanish, here or in LineClipY.
void AggRasterizerClip::LineTo(CellRasterizer& cells, double x2, double y2)
{
    x2 = SaneCoord(x2);
    y2 = SaneCoord(y2);
    // Each point is scaled once, as the end of one edge; the next edge
    // starts from the stored values.
    const int32_t ix2 = Upscale(x2), iy2 = Upscale(y2);
    // Without a box the clamp in Upscale is the only bound on the edge.
    if (!m_clipping) {
        cells.Line(m_last_ix, m_last_iy, ix2, iy2);
        m_last_x = x2;
        m_last_y = y2;
        m_last_ix = ix2;
        m_last_iy = iy2;
        return;
    }

    const uint32_t f2 = Flags(x2, y2);
    const uint32_t f1 = m_last_flags;
    if ((f1 | f2) == 0) {
        // Both ends inside the box, the common case: the edge as it is.
        cells.Line(m_last_ix, m_last_iy, ix2, iy2);
        m_last_x = x2;
        m_last_y = y2;
        m_last_ix = ix2;
        m_last_iy = iy2;
        m_last_flags = 0;
        return;
    }
    // The pieces below are scaled from doubles in LineClipY, so the scaled last point can move on
    // already. m_last_x and m_last_y must wait until the old values have been read into x1 and y1.
    m_last_ix = ix2;
    m_last_iy = iy2;
    if ((f1 & kFlagsY) == (f2 & kFlagsY) && (f1 & kFlagsY) != 0) {
        // Wholly above or below the box.
        m_last_x = x2;
        m_last_y = y2;
        m_last_flags = f2;
        return;
    }

    // In the cases that call y_at, the ends lie on different sides of a vertical box side, so x2 -
    // x1 is not zero and the cut lies between the ends.
    const double x1 = m_last_x, y1 = m_last_y;
    auto y_at = [&](double x) { return y1 + MulDiv(x - x1, y2 - y1, x2 - x1); };
    auto flags_y = [&](double y) { return (uint32_t(y > m_y2) << 1) | (uint32_t(y < m_y1) << 3); };
    double y3, y4;
    uint32_t f3, f4;

    // The start's x flags are shifted by one so that they do not collide with the end's: 1 and 4
    // are the end right and left, 2 and 8 the start right and left. A start on the left (4 << 1)
    // with an end on the right (1) gives 9.
    switch (((f1 & kFlagsX) << 1) | (f2 & kFlagsX)) {
    case 0:  // inside in x
        LineClipY(cells, x1, y1, x2, y2, f1, f2);
        break;
    // With x from 0 to 100, the edge (50, 20) to (150, 60) meets the side at y3 = 20 + 50 * 40 /
    // 100 = 40. It becomes (50, 20) to (100, 40), then (100, 40) to (100, 60) down the side.
    case 1:  // end right of the box
        y3 = y_at(m_x2);
        f3 = flags_y(y3);
        LineClipY(cells, x1, y1, m_x2, y3, f1, f3);
        LineClipY(cells, m_x2, y3, m_x2, y2, f3, f2);
        break;
    case 2:  // start right of the box
        y3 = y_at(m_x2);
        f3 = flags_y(y3);
        LineClipY(cells, m_x2, y1, m_x2, y3, f1, f3);
        LineClipY(cells, m_x2, y3, x2, y2, f3, f2);
        break;
    case 3:  // both right
        LineClipY(cells, m_x2, y1, m_x2, y2, f1, f2);
        break;
    case 4:  // end left of the box
        y3 = y_at(m_x1);
        f3 = flags_y(y3);
        LineClipY(cells, x1, y1, m_x1, y3, f1, f3);
        LineClipY(cells, m_x1, y3, m_x1, y2, f3, f2);
        break;
    // The edge crosses the whole width: along the right side, through the box, along the left
    // side. The pieces follow the direction of the edge and each starts where the one before
    // ended, so the contour stays joined and its winding keeps its sign.
    case 6:  // start right, end left
        y3 = y_at(m_x2);
        y4 = y_at(m_x1);
        f3 = flags_y(y3);
        f4 = flags_y(y4);
        LineClipY(cells, m_x2, y1, m_x2, y3, f1, f3);
        LineClipY(cells, m_x2, y3, m_x1, y4, f3, f4);
        LineClipY(cells, m_x1, y4, m_x1, y2, f4, f2);
        break;
    case 8:  // start left
        y3 = y_at(m_x1);
        f3 = flags_y(y3);
        LineClipY(cells, m_x1, y1, m_x1, y3, f1, f3);
        LineClipY(cells, m_x1, y3, x2, y2, f3, f2);
        break;
    case 9:  // start left, end right
        y3 = y_at(m_x1);
        y4 = y_at(m_x2);
        f3 = flags_y(y3);
        f4 = flags_y(y4);
        LineClipY(cells, m_x1, y1, m_x1, y3, f1, f3);
        LineClipY(cells, m_x1, y3, m_x2, y4, f3, f4);
        LineClipY(cells, m_x2, y4, m_x2, y2, f4, f2);
        break;
    case 12:  // both left
        LineClipY(cells, m_x1, y1, m_x1, y2, f1, f2);
        break;
    default:  // 5, 7, 10, 11: impossible with a normalised box
        break;
    }
    // The last point is the true end, even outside the box, not the cut one. The next edge needs
    // it for its slope.
    m_last_flags = f2;
    m_last_x = x2;
    m_last_y = y2;
}

// ------------------------------------------------------- integer clipper

namespace {

// round(a * b / c), ties to even, for the integer clipper: a / c lies in
// [0, 1], so the result lies between 0 and b and fits 64 bits.
inline int64_t MulDivInt(int64_t a, int64_t b, int64_t c)
{
    // Each factor is a difference of two 32-bit values, so the product can exceed 64 bits; it is
    // formed in double instead. With a = 1, b = 5, c = 2 the quotient 2.5 rounds to 2, and with b
    // = 7 the quotient 3.5 rounds to 4.
    return static_cast<int64_t>(std::nearbyint(double(a) * double(b) / double(c)));
}

// Holds a value at the ends of the 32-bit range instead of letting it wrap round to the other
// sign.
inline int32_t Narrow(int64_t v)
{
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

}  // namespace

AggRasterizerClipInt::AggRasterizerClipInt()
    : m_x1(0), m_y1(0), m_x2(0), m_y2(0), m_last_x(0), m_last_y(0), m_last_flags(0), m_clipping(false)
{
}

// Here too the corners are put in order, and the flags of the last point are taken again so that a
// line-to right after the change is judged against the new box.
void AggRasterizerClipInt::ClipBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    m_clipping = true;
    m_last_flags = Flags(m_last_x, m_last_y);
}

// The bits are the same as in AggRasterizerClip::Flags, which is why this class can use that
// class's kFlagsX and kFlagsY masks and the same case numbers.
uint32_t AggRasterizerClipInt::Flags(int32_t x, int32_t y) const
{
    return uint32_t(x > m_x2) | (uint32_t(y > m_y2) << 1) | (uint32_t(x < m_x1) << 2) | (uint32_t(y < m_y1) << 3);
}

void AggRasterizerClipInt::MoveTo(int32_t x, int32_t y)
{
    m_last_x = x;
    m_last_y = y;
    if (m_clipping) m_last_flags = Flags(x, y);
}

// The integer twin of the double clipper's cut in y. Nothing is scaled here: the coordinates go to
// the cells as they are, so box and points must already be in the cells' units.
void AggRasterizerClipInt::LineClipY(CellRasterizer& cells, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                     uint32_t f1, uint32_t f2) const
{
    f1 &= AggRasterizerClip::kFlagsY;
    f2 &= AggRasterizerClip::kFlagsY;
    if ((f1 | f2) == 0) {
        cells.Line(x1, y1, x2, y2);
        return;
    }
    if (f1 == f2) return;

    // x at y of the edge, in 64 bits: the differences of two 32-bit values.
    auto x_at = [&](int32_t y) {
        return Narrow(int64_t(x1) + MulDivInt(int64_t(y) - y1, int64_t(x2) - x1, int64_t(y2) - y1));
    };
    int32_t tx1 = x1, ty1 = y1, tx2 = x2, ty2 = y2;
    // With m_y1 = 0, the edge (0, -10) to (40, 30) starts at x_at(0) = 0 + 10 * 40 / 40 = 10, so
    // the line added is (10, 0) to (40, 30).
    if (f1 & 8) {
        tx1 = x_at(m_y1);
        ty1 = m_y1;
    }
    if (f1 & 2) {
        tx1 = x_at(m_y2);
        ty1 = m_y2;
    }
    if (f2 & 8) {
        tx2 = x_at(m_y1);
        ty2 = m_y1;
    }
    if (f2 & 2) {
        tx2 = x_at(m_y2);
        ty2 = m_y2;
    }
    cells.Line(tx1, ty1, tx2, ty2);
}

// Folds edges onto the box's sides as the double clipper does. An edge wholly inside has no branch
// of its own: it takes case 0, and LineClipY passes it on unchanged.
void AggRasterizerClipInt::LineTo(CellRasterizer& cells, int32_t x2, int32_t y2)
{
    if (!m_clipping) {
        cells.Line(m_last_x, m_last_y, x2, y2);
        m_last_x = x2;
        m_last_y = y2;
        return;
    }
    const uint32_t f2 = Flags(x2, y2);
    const uint32_t f1 = m_last_flags;
    const uint32_t fy = AggRasterizerClip::kFlagsY, fx = AggRasterizerClip::kFlagsX;
    // Both ends are above the box, or both below, so no row of it is touched. The point is still
    // recorded, since the next edge starts there and may enter the box.
    if ((f1 & fy) == (f2 & fy) && (f1 & fy) != 0) {
        m_last_x = x2;
        m_last_y = y2;
        m_last_flags = f2;
        return;
    }
    const int32_t x1 = m_last_x, y1 = m_last_y;
    auto y_at = [&](int32_t x) {
        return Narrow(int64_t(y1) + MulDivInt(int64_t(x) - x1, int64_t(y2) - y1, int64_t(x2) - x1));
    };
    auto flags_y = [&](int32_t y) { return (uint32_t(y > m_y2) << 1) | (uint32_t(y < m_y1) << 3); };
    int32_t y3, y4;
    uint32_t f3, f4;
    // Case numbers as in AggRasterizerClip::LineTo: the start's side times two, joined with the
    // end's side.
    switch (((f1 & fx) << 1) | (f2 & fx)) {
    case 0:
        LineClipY(cells, x1, y1, x2, y2, f1, f2);
        break;
    case 1:
        y3 = y_at(m_x2);
        f3 = flags_y(y3);
        LineClipY(cells, x1, y1, m_x2, y3, f1, f3);
        LineClipY(cells, m_x2, y3, m_x2, y2, f3, f2);
        break;
    case 2:
        y3 = y_at(m_x2);
        f3 = flags_y(y3);
        LineClipY(cells, m_x2, y1, m_x2, y3, f1, f3);
        LineClipY(cells, m_x2, y3, x2, y2, f3, f2);
        break;
    case 3:
        LineClipY(cells, m_x2, y1, m_x2, y2, f1, f2);
        break;
    case 4:
        y3 = y_at(m_x1);
        f3 = flags_y(y3);
        LineClipY(cells, x1, y1, m_x1, y3, f1, f3);
        LineClipY(cells, m_x1, y3, m_x1, y2, f3, f2);
        break;
    case 6:
        y3 = y_at(m_x2);
        y4 = y_at(m_x1);
        f3 = flags_y(y3);
        f4 = flags_y(y4);
        LineClipY(cells, m_x2, y1, m_x2, y3, f1, f3);
        LineClipY(cells, m_x2, y3, m_x1, y4, f3, f4);
        LineClipY(cells, m_x1, y4, m_x1, y2, f4, f2);
        break;
    case 8:
        y3 = y_at(m_x1);
        f3 = flags_y(y3);
        LineClipY(cells, m_x1, y1, m_x1, y3, f1, f3);
        LineClipY(cells, m_x1, y3, x2, y2, f3, f2);
        break;
    case 9:
        y3 = y_at(m_x1);
        y4 = y_at(m_x2);
        f3 = flags_y(y3);
        f4 = flags_y(y4);
        LineClipY(cells, m_x1, y1, m_x1, y3, f1, f3);
        LineClipY(cells, m_x1, y3, m_x2, y4, f3, f4);
        LineClipY(cells, m_x2, y4, m_x2, y2, f4, f2);
        break;
    case 12:
        LineClipY(cells, m_x1, y1, m_x1, y2, f1, f2);
        break;
    default:
        break;
    }
    m_last_flags = f2;
    m_last_x = x2;
    m_last_y = y2;
}

// ------------------------------------------------------------- rasteriser

AggRasterizer::AggRasterizer()
    : m_fill_rule(kNonZero), m_auto_close(true), m_start_x(0), m_start_y(0), m_status(kInitial), m_scan_y(0)
{
    // Coverage passes unchanged until SetGamma or SetGammaTable replaces the table.
    for (int i = 0; i < 256; ++i) m_gamma[i] = i;
    // Small fills (glyphs) keep their cells' sums by pixel.
    m_cells.SetGrid(true);
}

// Drops the cells and forgets any open contour, which then gets no closing edge. The clip box and
// the gamma table stay.
void AggRasterizer::Reset()
{
    m_cells.Reset();
    m_status = kInitial;
}

// Cells gathered so far were cut at the old box and cannot be mixed with edges cut at the new one,
// so they are dropped first.
void AggRasterizer::ClipBox(double x1, double y1, double x2, double y2)
{
    Reset();
    m_clip.ClipBox(x1, y1, x2, y2);
}

void AggRasterizer::ResetClipping()
{
    Reset();
    m_clip.ResetClipping();
}

void AggRasterizer::SetGamma(double power)
{
    // Written as a negation so that NaN is caught along with zero and negative powers.
    if (!(power >= 1e-8)) power = 1e-8;
    for (int i = 0; i < 256; ++i) {
        // With power 2, entry 128 becomes 255 * (128 / 255)^2, about 64.25, stored as 64. Entries
        // 0 and 255 keep their values for ordinary positive powers, so empty and full pixels do
        // not change.
        int32_t v = Rast::IRound(255.0 * std::pow(i / 255.0, power));
        m_gamma[i] = v < 0 ? 0 : (v > 255 ? 255 : v);
    }
}

void AggRasterizer::SetGammaTable(const int32_t (&table)[256])
{
    for (int i = 0; i < 256; ++i) m_gamma[i] = table[i] < 0 ? 0 : (table[i] > 255 ? 255 : table[i]);
}

// Starts a contour. The order matters: a sorted raster is reset first, which also sets the status
// so that no closing edge goes into the new shape; an open contour is closed next, because its
// closing edge starts at the clipper's last point, which m_clip.MoveTo overwrites.
void AggRasterizer::MoveTo(double x, double y)
{
    if (m_cells.Sorted()) Reset();
    if (m_auto_close) ClosePolygon();
    m_clip.MoveTo(x, y);
    m_start_x = x;
    m_start_y = y;
    m_status = kMoveTo;
}

// Does not look at whether the cells are sorted. Feeding starts with a MoveTo, or with a reset as
// in AddCurvePath and AddStrokePath.
void AggRasterizer::LineTo(double x, double y)
{
    m_clip.LineTo(m_cells, x, y);
    m_status = kLineTo;
}

// Acts only when a line has been added since the last move or close, so a lone move-to or a second
// close adds no edge.
void AggRasterizer::ClosePolygon()
{
    if (m_status == kLineTo) CloseSubpath();
}

// Adds the closing edge without asking for the status; callers make sure there is a contour. The
// clipper's last point is then the start, so a line-to that follows continues from there and opens
// the contour again.
void AggRasterizer::CloseSubpath()
{
    m_clip.LineTo(m_cells, m_start_x, m_start_y);
    m_status = kClosed;
}

void AggRasterizer::AddVertex(unsigned cmd, double x, double y)
{
    if (cmd == AggCmd::kMoveTo) {
        MoveTo(x, y);
    } else if (AggCmd::IsVertex(cmd)) {
        // Every vertex command other than a move-to is drawn as a straight line, so curves must be
        // flattened before they come here.
        LineTo(x, y);
    } else if (AggCmd::IsClose(cmd)) {
        if (m_status == kLineTo) CloseSubpath();
    }
}

// Replaces whatever was held by one closed four-sided contour. It closes explicitly and so does
// not depend on m_auto_close.
void AggRasterizer::SetQuad(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3)
{
    Reset();
    MoveTo(x0, y0);
    LineTo(x1, y1);
    LineTo(x2, y2);
    LineTo(x3, y3);
    CloseSubpath();
}

// Feeds path data made of moves, lines, closes and retired points. Operators 3, 4 and 5 draw
// nothing and do not advance the point index, so data with curves or rectangles belongs in
// AddCurvePath.
void AggRasterizer::AddPathData(const uint8_t* ops, uint32_t op_count, const double* points, uint32_t point_count)
{
    if (!ops) op_count = 0;
    if (!points) point_count = 0;
    uint32_t at = 0;  // index of the next point's x
    for (uint32_t i = 0; i < op_count; ++i) {
        const uint8_t op = ops[i];
        if (op == 1 || op == 2 || op == 7) {
            // The subtraction cannot wrap: the index only moves by 2 after this test has passed,
            // so it never exceeds point_count.
            if (point_count - at < 2) break;  // the points ran short
        }
        switch (op) {
        case 1:
            // Closes the contour before a new one even when m_auto_close is off. When it is on,
            // MoveTo finds the contour closed and adds nothing.
            if (i > 0 && (ops[i - 1] == 7 || ops[i - 1] == 2)) ClosePolygon();
            MoveTo(points[at], points[at + 1]);
            at += 2;
            break;
        case 2:
            LineTo(points[at], points[at + 1]);
            at += 2;
            break;
        case 6:
            ClosePolygon();
            break;
        case 7:  // a retired point
            at += 2;
            break;
        default:  // curves and rectangles take the curve feed; nothing here
            break;
        }
    }
    // The last contour of a fill needs its closing edge too, with or without m_auto_close.
    if (op_count > 0 && ops[op_count - 1] != 6 && m_status == kLineTo) CloseSubpath();
}

// Feeds a fill with curves. The clip box goes to the source first, so curves far outside it become
// single lines and huge ones are flattened only where they matter. Path data is then fed in one
// walk if the source can do that, and vertex by vertex otherwise.
void AggRasterizer::AddCurvePath(AggCurveSource& source)
{
    if (m_clip.Clipping())
        source.SetVisibleBox(m_clip.X1(), m_clip.Y1(), m_clip.X2(), m_clip.Y2());
    else
        source.ClearVisibleBox();
    source.Rewind(0);
    // MoveTo would reset as well, but a path may begin with a line-to, which does not check.
    if (m_cells.Sorted()) Reset();
    struct Lines
    {
        AggRasterizer& ras;
        void MoveTo(double x, double y) { ras.MoveTo(x, y); }
        void LineTo(double x, double y)
        {
            // Goes straight to the clipper, so the status has to be set here as
            // AggRasterizer::LineTo would set it; without it the contour would never be closed.
            ras.m_clip.LineToInline(ras.m_cells, x, y);
            ras.m_status = kLineTo;
        }
        void Close()
        {
            if (ras.m_status == kLineTo) ras.CloseSubpath();
        }
    } lines{*this};
    // FeedPathData returns false before it has read or handed on anything, so the loop can start
    // at the beginning of the path.
    if (!source.FeedPathData(lines)) {
        double x = 0, y = 0;
        unsigned cmd;
        while ((cmd = source.Vertex(&x, &y)) != AggCmd::kStop) {
            AddVertex(cmd, x, y);
            // The points of a curve straight from its approximator: the
            // same line-tos, without a pass through Vertex for each.
            if (cmd == AggCmd::kLineTo) source.DrainCurve(lines);
        }
    }
    // The box holds for this fill only: a stroke fed from the same source
    // next must see the curves whole (its width reaches past the chords).
    source.ClearVisibleBox();
}

// The outline is made in path units and only then mapped. The matrix therefore acts on the pen as
// well: a scale of 2 across and 1 down makes upright lines twice as thick as level ones.
void AggRasterizer::AddStrokePath(AggStrokeSource& source, const Common::Matrix2D& mtx)
{
    source.Rewind(0);
    if (m_cells.Sorted()) Reset();
    double x = 0, y = 0;
    unsigned cmd;
    while ((cmd = source.Vertex(&x, &y)) != AggCmd::kStop) {
        if (AggCmd::IsVertex(cmd)) mtx.Mult(x, y);
        AddVertex(cmd, x, y);
    }
}

// Ends the feeding and starts the sweep at the first row with cells. The last contour is closed
// before the sort, since its closing edge adds cells of its own. False means there is nothing to
// draw.
bool AggRasterizer::RewindScanlines()
{
    if (m_auto_close) ClosePolygon();
    m_cells.SortCells();
    if (m_cells.TotalCells() == 0) return false;
    m_scan_y = m_cells.MinY();
    return true;
}

// Checks that a row can be read and makes the scanline wide enough. With cells from x = 10 to 20
// it asks for 13 places; a scanline that already has that many is not laid out again.
bool AggRasterizer::PrepareSweep(AggScanlineP8& sl)
{
    const CellRasterizer& cells = m_cells;
    if (!cells.Sorted() || cells.TotalCells() == 0) return false;
    if (m_scan_y < cells.MinY()) m_scan_y = cells.MinY();
    if (m_scan_y > cells.MaxY()) return false;
    // A row never needs more covers or spans than pixels of the x range.
    const int64_t width = int64_t(cells.MaxX()) - int64_t(cells.MinX()) + 3;
    if (static_cast<int64_t>(sl.Capacity()) < width) sl.reset(cells.MinX(), cells.MaxX());
    return true;
}

// Gives the next row that has something visible and leaves m_scan_y on the row after it. Rows
// without spans are skipped, so the rows handed out need not be consecutive.
bool AggRasterizer::SweepScanline(AggScanlineP8& sl)
{
    if (!PrepareSweep(sl)) return false;
    if (m_cells.InGrid()) return NextGridRow(sl);
    struct Sink
    {
        AggScanlineP8& sl;
        // An alpha of zero is left out, so a row whose coverage all comes to zero has no spans and
        // counts as empty.
        void Cell(int32_t x, unsigned alpha) { if (alpha) sl.add_cell(x, alpha); }
        void Span(int32_t x, unsigned len, unsigned alpha) { if (alpha) sl.add_span(x, len, alpha); }
    } sink{sl};
    const int32_t max_y = m_cells.MaxY();
    for (;;) {
        if (m_scan_y > max_y) return false;
        sl.reset_spans();
        SweepRow(m_scan_y, sink);
        if (sl.num_spans()) break;
        ++m_scan_y;
    }
    // The row number must be given to the scanline before m_scan_y moves on.
    sl.finalize(m_scan_y);
    ++m_scan_y;
    return true;
}

// ------------------------------------------------------------ path storage

AggPathStorage::AggPathStorage() : m_total(0), m_iterator(0) {}

AggPathStorage::~AggPathStorage() = default;

// Vertices live in blocks of fixed size: the high bits of the index choose the block, the low bits
// the place in it. Growing adds a block and never copies coordinates already stored.
void AggPathStorage::AddVertex(double x, double y, unsigned cmd)
{
    KZR_VERIFY(m_total < kMaxVertices, "path of more than %u vertices", kMaxVertices);
    const uint32_t block = m_total >> kBlockShift;
    if (block == m_coords.size()) {
        // Both arrays are allocated before either is stored, so when one allocation fails the
        // storage still holds what it held before.
        std::unique_ptr<double[]> coords(new (std::nothrow) double[2 * kBlockSize]);
        std::unique_ptr<uint8_t[]> commands(new (std::nothrow) uint8_t[kBlockSize]);
        if (!coords || !commands) KZR_THROW(Common::BadAllocException, "allocated_array == 0", "Bad Allocation");
        m_coords.push_back(std::move(coords));
        m_commands.push_back(std::move(commands));
    }
    const uint32_t i = m_total & kBlockMask;
    m_coords[block][2 * i] = x;
    m_coords[block][2 * i + 1] = y;
    m_commands[block][i] = static_cast<uint8_t>(cmd);
    ++m_total;
}

// Control and end point carry the same command; a reader tells them apart only by their order. The
// curve's start is not stored, as it is the vertex before.
void AggPathStorage::Curve3(double cx, double cy, double x, double y)
{
    AddVertex(cx, cy, AggCmd::kCurve3);
    AddVertex(x, y, AggCmd::kCurve3);
}

void AggPathStorage::Curve4(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    AddVertex(c1x, c1y, AggCmd::kCurve4);
    AddVertex(c2x, c2y, AggCmd::kCurve4);
    AddVertex(x, y, AggCmd::kCurve4);
}

// Hands out the stored vertices in order. At the end x and y are left untouched and stop is
// repeated on every further call.
unsigned AggPathStorage::Vertex(double* x, double* y)
{
    if (m_iterator >= m_total) return AggCmd::kStop;
    const uint32_t i = m_iterator++;
    const double* p = &m_coords[i >> kBlockShift][2 * (i & kBlockMask)];
    *x = p[0];
    *y = p[1];
    return m_commands[i >> kBlockShift][i & kBlockMask];
}

// ------------------------------------------------------------ curve source

struct AggCurveSource::Curves
{
    // Two approximators for each degree, one that steps along the curve and one that subdivides
    // it; m_subdivide3 and m_subdivide4 choose which of a pair is started.
    AggCurve3Inc inc3;
    AggCurve4Inc inc4;
    AggCurve3Div div3;
    AggCurve4Div div4;

    void Reset()
    {
        inc3.Reset();
        inc4.Reset();
        div3.Reset();
        div4.Reset();
    }
};

// The path is kept as a pointer and must outlive this source. The cast gives null for anything but
// a PathDataIterator, and FeedPathData then declines the fast walk.
AggCurveSource::AggCurveSource(iAggVertexSource& path, const Common::Matrix2D& mtx)
    : m_path(&path), m_data(dynamic_cast<PathDataIterator*>(&path)), m_mtx(mtx), m_last_x(0), m_last_y(0),
      m_subdivide3(false), m_subdivide4(false), m_curves(new Curves)
{
}

// Defined here because destroying the approximators needs the complete type Curves.
AggCurveSource::~AggCurveSource() = default;

void AggCurveSource::SetApproximationScale(double scale)
{
    // Zero, negative, infinite and NaN scales all become 1. All four approximators get the value,
    // so switching between stepping and subdividing keeps the same scale.
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    m_curves->inc3.SetApproximationScale(scale);
    m_curves->inc4.SetApproximationScale(scale);
    m_curves->div3.SetApproximationScale(scale);
    m_curves->div4.SetApproximationScale(scale);
}

// Keeps the box itself, a copy widened by kCurveOutsideMargin for the test whether a curve is off
// it, and the two sizes that steer halving: m_split starts it and m_leaf ends it. A side that is
// not finite switches the bounding off.
void AggCurveSource::SetVisibleBox(double x1, double y1, double x2, double y2)
{
    m_has_box = std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
    m_bx1 = std::min(x1, x2);
    m_by1 = std::min(y1, y2);
    m_bx2 = std::max(x1, x2);
    m_by2 = std::max(y1, y2);
    m_ox1 = m_bx1 - kCurveOutsideMargin;
    m_oy1 = m_by1 - kCurveOutsideMargin;
    m_ox2 = m_bx2 + kCurveOutsideMargin;
    m_oy2 = m_by2 + kCurveOutsideMargin;
    m_leaf = LeafSide();
    m_split = kCurveSplitFactor * m_leaf;
}

// Bounds of the control points, which also enclose the curve, since a Bezier curve stays within
// the hull of its controls. When finite is false the sides cover only the points read so far and
// must not be used.
AggCurveSource::Bounds AggCurveSource::PointBounds(const double* p, int n)
{
    Bounds b{true, p[0], p[1], p[0], p[1]};
    for (int i = 0; i < n; ++i) {
        const double x = p[2 * i], y = p[2 * i + 1];
        if (!std::isfinite(x) || !std::isfinite(y)) {
            b.finite = false;
            return b;
        }
        b.x1 = std::min(b.x1, x);
        b.x2 = std::max(b.x2, x);
        b.y1 = std::min(b.y1, y);
        b.y2 = std::max(b.y2, y);
    }
    return b;
}

// The -1 for points that are not finite lies below every split size, so such a curve is never
// halved but left to the approximator.
double AggCurveSource::Extent(const Bounds& b) { return b.finite ? std::max(b.x2 - b.x1, b.y2 - b.y1) : -1; }

// Every point left of the box is the rightmost one left of it, and so on.
bool AggCurveSource::OffBox(const Bounds& b) const
{
    // All points must be beyond the same side. A curve with some points to the left and others
    // above may still cut across a corner of the box.
    return b.finite && (b.x2 < m_ox1 || b.x1 > m_ox2 || b.y2 < m_oy1 || b.y1 > m_oy2);
}

// The floor keeps a tiny or empty box from calling for halves of almost no size.
double AggCurveSource::LeafSide() const { return std::max({m_bx2 - m_bx1, m_by2 - m_by1, kCurveSplitFloor}); }

// Replaces a curve by a line to its end. The last point moves there too, since the next curve
// starts from it.
unsigned AggCurveSource::Chord(double ex, double ey, double* x, double* y)
{
    *x = m_last_x = ex;
    *y = m_last_y = ey;
    return AggCmd::kLineTo;
}

// The first vertex of the approximator is the start of the curve, which has been handed out
// already, so it is taken and thrown away. Init has to be followed by this step before CurveVertex
// is used.
void AggCurveSource::StartCubic(const double* p)
{
    Curves& c = *m_curves;
    double sx, sy;
    if (m_subdivide4) {
        c.div4.Init(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        c.div4.Vertex(&sx, &sy);
    } else {
        c.inc4.Init(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        c.inc4.Vertex(&sx, &sy);
    }
}

// True exactly when BoundCurve would return stop, that is, when the curve is neither off the box
// nor large enough to halve. It lets FeedPathData skip BoundCurve for ordinary curves; the two
// must be changed together.
bool AggCurveSource::LeftToApproximator(const double* p, int n) const
{
    if (!m_has_box) return true;
#if defined(__SSE2__)
    // PointBounds, OffBox and Extent on (x, y) pairs. min_pd(q, lo) is
    // q < lo ? q : lo, as std::min(lo, q); max_pd likewise. A difference of
    // finite bounds is never NaN, so the larger side exceeds the split size
    // exactly when one of the two does.
    __m128d lo = _mm_loadu_pd(p), hi = lo;
    __m128d nan = _mm_sub_pd(lo, lo);  // 0 for a finite pair, else NaN in a lane
    for (int i = 1; i < n; ++i) {
        const __m128d q = _mm_loadu_pd(p + 2 * i);
        lo = _mm_min_pd(q, lo);
        hi = _mm_max_pd(q, hi);
        // q - q is 0 for finite values and NaN for infinities and NaN, and a NaN stays in the sum,
        // so one test after the loop covers all points.
        nan = _mm_add_pd(nan, _mm_sub_pd(q, q));
    }
    if (_mm_movemask_pd(_mm_cmpunord_pd(nan, nan)) != 0) return true;  // not finite
    // _mm_set_pd takes the high lane first, hence y before x: the low lane holds x, as in the
    // loaded pairs.
    const __m128d off =
        _mm_or_pd(_mm_cmplt_pd(hi, _mm_set_pd(m_oy1, m_ox1)), _mm_cmpgt_pd(lo, _mm_set_pd(m_oy2, m_ox2)));
    const __m128d big = _mm_cmpgt_pd(_mm_sub_pd(hi, lo), _mm_set1_pd(m_split));
    return _mm_movemask_pd(_mm_or_pd(off, big)) == 0;
#else
    const Bounds b = PointBounds(p, n);
    return !OffBox(b) && !(Extent(b) > m_split);
#endif
}

// Has three answers. Line-to: the first vertex is in x and y and more may be pending. Stop: the
// curve is untouched and goes to the approximator whole. Curve4: the curve is used up but gave no
// vertex, so the caller moves on to the next command.
unsigned AggCurveSource::BoundCurve(const double* p, int n, double* x, double* y)
{
    if (!m_has_box) return AggCmd::kStop;
    const Bounds b = PointBounds(p, n);
    if (OffBox(b)) return Chord(p[2 * n - 2], p[2 * n - 1], x, y);
    if (!(Extent(b) > m_split)) return AggCmd::kStop;
    Half half;
    if (n == 4) {
        std::copy(p, p + 8, half.p);
    } else {
        // The quadratic raised to the cubic of the same curve.
        half.p[0] = p[0];
        half.p[1] = p[1];
        // A start of 0, a control of 3 and an end of 6 give the cubic controls 0 + 3 * 2/3 = 2 and
        // 6 - 3 * 2/3 = 4. Everything after this handles cubics only.
        half.p[2] = p[0] + (p[2] - p[0]) * (2.0 / 3.0);
        half.p[3] = p[1] + (p[3] - p[1]) * (2.0 / 3.0);
        half.p[4] = p[4] + (p[2] - p[4]) * (2.0 / 3.0);
        half.p[5] = p[5] + (p[3] - p[5]) * (2.0 / 3.0);
        half.p[6] = p[4];
        half.p[7] = p[5];
    }
    half.depth = 0;
    m_halves.clear();
    m_halves.push_back(half);
    // The budget is shared by all halves of this one curve, whereas the depth limits each branch
    // by itself.
    m_halving_budget = kCurveHalvingLimit;
    const unsigned cmd = HalfVertex(x, y);
    // Every half dropped by its approximator: the curve gave nothing.
    return cmd == AggCmd::kStop ? AggCmd::kCurve4 : cmd;
}

// Works through the stack of halves, whose top is always the earliest part of the curve still due,
// until one gives a vertex. The other points of that half come from CurveVertex, which must be
// emptied before this is called again.
unsigned AggCurveSource::HalfVertex(double* x, double* y)
{
    while (!m_halves.empty()) {
        // A copy, because the element is popped at once and the pushes below may overwrite or move
        // its storage while p is still read.
        const Half half = m_halves.back();
        m_halves.pop_back();
        const double* p = half.p;
        const Bounds b = PointBounds(p, 4);
        if (OffBox(b)) return Chord(p[6], p[7], x, y);
        // A half stays whole once it fits m_leaf, or once the depth or the budget is used up; in
        // the latter case the approximator gets it at its present size.
        if (Extent(b) > m_leaf && half.depth < kCurveSplitDepth && m_halving_budget > 0) {
            --m_halving_budget;
            // Halved at t = 1/2; the second half waits under the first.
            const double x01 = (p[0] + p[2]) / 2, y01 = (p[1] + p[3]) / 2;
            const double x12 = (p[2] + p[4]) / 2, y12 = (p[3] + p[5]) / 2;
            const double x23 = (p[4] + p[6]) / 2, y23 = (p[5] + p[7]) / 2;
            const double xa = (x01 + x12) / 2, ya = (y01 + y12) / 2;
            const double xb = (x12 + x23) / 2, yb = (y12 + y23) / 2;
            const double xm = (xa + xb) / 2, ym = (ya + yb) / 2;
            m_halves.push_back({{xm, ym, xb, yb, x23, y23, p[6], p[7]}, half.depth + 1});
            m_halves.push_back({{p[0], p[1], x01, y01, xa, ya, xm, ym}, half.depth + 1});
            continue;
        }
        StartCubic(p);
        // A half that its approximator drops gives no vertex, and the loop goes on with the next
        // one.
        if (CurveVertex(x, y) != AggCmd::kStop) return AggCmd::kLineTo;
    }
    return AggCmd::kStop;
}

// Clears the pending halves and approximators so that no point of an earlier pass leaks into the
// new one. A curve with no vertex before it starts at (0, 0).
void AggCurveSource::Rewind(unsigned path_id)
{
    m_halves.clear();
    m_curves->Reset();
    m_last_x = m_last_y = 0;
    m_path->Rewind(path_id);
}

// Points are mapped before they are flattened, so box, halving and approximators all work in the
// units of the matrix's target. The coordinates of an end-poly are left as they are.
unsigned AggCurveSource::ReadPath(double* x, double* y)
{
    const unsigned cmd = m_path->Vertex(x, y);
    if (AggCmd::IsVertex(cmd)) m_mtx.Mult(*x, *y);
    return cmd;
}

unsigned AggCurveSource::CurveVertex(double* x, double* y)
{
    Curves& c = *m_curves;
    // An approximator that is done (or was never started) gives stop.
    unsigned cmd = m_subdivide3 ? c.div3.Vertex(x, y) : c.inc3.Vertex(x, y);
    // Only one approximator has points due at a time, so asking the quadratic one first does not
    // change the order of the vertices.
    if (cmd == AggCmd::kStop) cmd = m_subdivide4 ? c.div4.Vertex(x, y) : c.inc4.Vertex(x, y);
    if (cmd == AggCmd::kStop) return AggCmd::kStop;
    m_last_x = *x;
    m_last_y = *y;
    return AggCmd::kLineTo;
}

// Hands all points due from the stepping approximators to the sink in one go. With subdivision
// selected it leaves them alone, and they come out through CurveVertex instead.
template <class Sink>
void AggCurveSource::DrainCurve(Sink& sink)
{
    // The order of CurveVertex: the quadratic approximator, then the cubic.
    if (m_subdivide3) return;
    Curves& c = *m_curves;
    auto line_to = [&](double x, double y) {
        m_last_x = x;
        m_last_y = y;
        sink.LineTo(x, y);
    };
    c.inc3.DrainLinePoints(line_to);
    if (!m_subdivide4) c.inc4.DrainLinePoints(line_to);
}

// Walks the whole path data in one call and gives the sink the same moves, lines and closes that
// Vertex would give, without a call for each point. It continues from the data's cursor, so Rewind
// comes first. It declines when the source is not path data or when subdivision is selected.
template <class Sink>
bool AggCurveSource::FeedPathData(Sink& sink)
{
    if (!m_data || m_subdivide3 || m_subdivide4) return false;
    PathDataIterator& data = *m_data;
    const uint8_t* ops = data.Ops();
    const uint32_t op_count = data.OpCount();
    const double* p = data.Points();
    const uint32_t point_count = data.PointCount();
    // The walk uses a local copy of the cursor, which is written back once at the end.
    PathDataIterator::Cursor c = data.GetCursor();
    Curves& curves = *m_curves;
    double x = 0, y = 0;
    // After a line-to that may leave points due (a curve's first, a chord
    // of the halving): what AddCurvePath drains and what Vertex gives
    // before it reads the path again.
    auto rest = [&] {
        for (;;) {
            DrainCurve(sink);
            // HalfVertex is asked only when the approximators are empty. It may start another
            // half, whose remaining points the next round drains.
            if (CurveVertex(&x, &y) == AggCmd::kStop && HalfVertex(&x, &y) == AggCmd::kStop) return;
            sink.LineTo(x, y);
        }
    };
    // A curve of n points (the last point and the mapped controls and end)
    // as Vertex gives it: cut to its chord, or dropped, by the bound, else
    // from its approximator's first point on (start sets the approximator
    // up and takes its first point, the curve's start).
    auto curve = [&](const double* pt, int n, auto start) {
        const unsigned bound = BoundCurve(pt, n, &x, &y);
        if (bound == AggCmd::kLineTo) {
            sink.LineTo(x, y);
            rest();
            return;
        }
        // Only stop leaves the curve still to be done; the other answer at this point means that
        // it was used up without a vertex.
        if (bound != AggCmd::kStop) return;
        start();
        if (CurveVertex(&x, &y) != AggCmd::kStop) {
            sink.LineTo(x, y);
            rest();
        }
    };
    // A curve the bound leaves to its approximator goes in one walk: every
    // point after its start, as curve() and rest() would hand them on (no
    // other curve and no half is pending between operators), the end last.
    const auto line_to = [&](double lx, double ly) { sink.LineTo(lx, ly); };
    // A point mapped as ReadPath maps it, handed on as a move or a line.
    const auto put = [&](double px, double py, bool move) {
        m_mtx.Mult(px, py);
        m_last_x = px;
        m_last_y = py;
        if (move)
            sink.MoveTo(px, py);
        else
            sink.LineTo(px, py);
    };
    // The operators as the data's Vertex walks them.
    while (c.op < op_count && !c.done) {
        const uint8_t op = ops[c.op];
        const uint64_t need = PathOpCoordinates(op);
        // The sum is taken in 64 bits so that it cannot wrap, and ~0 is ruled out first for the
        // same reason. At point 4 of 8, operator 3 needs 4 + 6 = 10, so the walk ends there.
        if (need == ~uint64_t(0) || uint64_t(c.point) + need > point_count) break;
        ++c.op;
        const double* q = p + c.point;
        switch (op) {
        case 7:
            c.point += 2;
            break;
        case 6:
            sink.Close();
            break;
        case 1:
        case 2: {
            c.point += 2;
            if (op == 1) {
                c.start_x = q[0];
                c.start_y = q[1];
            }
            put(q[0], q[1], op == 1);
            break;
        }
        case 5: {
            c.pending_op = 5;
            c.point += 4;
            c.start_x = q[0];
            c.start_y = q[1];
            const double rx = q[0], ry = q[1], rw = q[2], rh = q[3];
            // The data (10, 20, 30, 40) gives the corners (10, 20), (40, 20), (40, 60), (10, 60).
            // Each is mapped separately, so a rotation or skew keeps its shape. Negative widths
            // and heights are used as they are.
            const double corners[8] = {rx, ry, rx + rw, ry, rx + rw, ry + rh, rx, ry + rh};
            for (int i = 0; i < 4; ++i) put(corners[2 * i], corners[2 * i + 1], i == 0);
            sink.Close();
            break;
        }
        case 3: {
            c.pending_op = 3;
            c.point += 6;
            double pt[8] = {m_last_x, m_last_y, q[0], q[1], q[2], q[3], q[4], q[5]};
            // The start in pt[0] and pt[1] is the last point, which is mapped already; mapping it
            // again would move the curve off the path.
            m_mtx.Mult(pt[2], pt[3]);
            m_mtx.Mult(pt[4], pt[5]);
            m_mtx.Mult(pt[6], pt[7]);
            if (LeftToApproximator(pt, 4)) {
                curves.inc4.InitLinePoints(pt[0], pt[1], pt[2], pt[3], pt[4], pt[5], pt[6], pt[7], line_to);
                // No steps means that the approximator dropped the curve. The last point then
                // stays, and the next curve starts there, as it does in Vertex.
                if (curves.inc4.StepCount() > 0) {
                    m_last_x = pt[6];
                    m_last_y = pt[7];
                }
                break;
            }
            curve(pt, 4, [&] {
                double sx, sy;
                curves.inc4.Init(pt[0], pt[1], pt[2], pt[3], pt[4], pt[5], pt[6], pt[7]);
                curves.inc4.Vertex(&sx, &sy);
            });
            break;
        }
        default: {  // 4
            c.pending_op = 4;
            c.point += 4;
            double pt[6] = {m_last_x, m_last_y, q[0], q[1], q[2], q[3]};
            m_mtx.Mult(pt[2], pt[3]);
            m_mtx.Mult(pt[4], pt[5]);
            // The same path as for the cubic, with three points and the quadratic approximator.
            if (LeftToApproximator(pt, 3)) {
                curves.inc3.InitLinePoints(pt[0], pt[1], pt[2], pt[3], pt[4], pt[5], line_to);
                if (curves.inc3.StepCount() > 0) {
                    m_last_x = pt[4];
                    m_last_y = pt[5];
                }
                break;
            }
            curve(pt, 3, [&] {
                double sx, sy;
                curves.inc3.Init(pt[0], pt[1], pt[2], pt[3], pt[4], pt[5]);
                curves.inc3.Vertex(&sx, &sy);
            });
            break;
        }
        }
    }
    c.pending = 0;
    // Set also when the walk broke off at an unknown or incomplete operator: the path counts as
    // read to its end.
    c.done = true;
    data.SetCursor(c);
    return true;
}

// Gives vertices in the order of the path: first what is left of the current approximator, then
// the pending halves, and only then the next command. Reading the path any earlier would put later
// points in front of a curve's remaining ones.
unsigned AggCurveSource::Vertex(double* x, double* y)
{
    Curves& c = *m_curves;
    // Points still due from the selected approximators.
    if (CurveVertex(x, y) != AggCmd::kStop) return AggCmd::kLineTo;
    if (HalfVertex(x, y) != AggCmd::kStop) return AggCmd::kLineTo;

    for (;;) {
        double px = 0, py = 0;
        const unsigned cmd = ReadPath(&px, &py);
        if (cmd == AggCmd::kStop) return AggCmd::kStop;
        if (cmd == AggCmd::kMoveTo || cmd == AggCmd::kLineTo) {
            *x = m_last_x = px;
            *y = m_last_y = py;
            return cmd;
        }
        if (cmd == AggCmd::kCurve3) {
            double ex = 0, ey = 0;
            // A path that ends in the middle of a curve ends the output; the incomplete curve is
            // not drawn.
            if (ReadPath(&ex, &ey) == AggCmd::kStop) return AggCmd::kStop;
            const double q[6] = {m_last_x, m_last_y, px, py, ex, ey};
            const unsigned bound = BoundCurve(q, 3, x, y);
            if (bound == AggCmd::kLineTo) return bound;
            // The curve was used up without a vertex, so the loop reads the next command.
            if (bound != AggCmd::kStop) continue;
            // The approximator's first point is the start point: skipped.
            // A curve it drops (steps beyond its limit, coordinates that
            // are not numbers) gives nothing, and the path goes on from the
            // last point.
            double sx, sy;
            if (m_subdivide3) {
                c.div3.Init(m_last_x, m_last_y, px, py, ex, ey);
                c.div3.Vertex(&sx, &sy);
            } else {
                c.inc3.Init(m_last_x, m_last_y, px, py, ex, ey);
                c.inc3.Vertex(&sx, &sy);
            }
            if (CurveVertex(x, y) != AggCmd::kStop) return AggCmd::kLineTo;
            continue;
        }
        if (cmd == AggCmd::kCurve4) {
            double c2x = 0, c2y = 0, ex = 0, ey = 0;
            if (ReadPath(&c2x, &c2y) == AggCmd::kStop) return AggCmd::kStop;
            if (ReadPath(&ex, &ey) == AggCmd::kStop) return AggCmd::kStop;
            const double q[8] = {m_last_x, m_last_y, px, py, c2x, c2y, ex, ey};
            const unsigned bound = BoundCurve(q, 4, x, y);
            if (bound == AggCmd::kLineTo) return bound;
            if (bound != AggCmd::kStop) continue;
            double sx, sy;
            if (m_subdivide4) {
                c.div4.Init(m_last_x, m_last_y, px, py, c2x, c2y, ex, ey);
                c.div4.Vertex(&sx, &sy);
            } else {
                c.inc4.Init(m_last_x, m_last_y, px, py, c2x, c2y, ex, ey);
                c.inc4.Vertex(&sx, &sy);
            }
            if (CurveVertex(x, y) != AggCmd::kStop) return AggCmd::kLineTo;
            continue;
        }
        if (AggCmd::IsEndPoly(cmd)) {
            *x = px;
            *y = py;
            return cmd;
        }
        // Other vertex commands carry nothing the rasteriser draws.
    }
}

// ----------------------------------------------------------- stroke source

void AggStrokeSource::Rewind(unsigned path_id)
{
    m_source->Rewind(path_id);
    // State 0 makes the next call of Vertex read the first vertex from the source anew.
    m_state = 0;
}

// Runs the generator one contour at a time. State 0 reads the very first vertex, state 1 collects
// a contour into the generator, and state 2 hands out what the generator makes of it and then
// returns to state 1.
unsigned AggStrokeSource::Vertex(double* x, double* y)
{
    for (;;) {
        if (m_state == 0) {
            m_last_cmd = m_source->Vertex(&m_start_x, &m_start_y);
            m_state = 1;
        }
        if (m_state == 1) {
            if (m_last_cmd == AggCmd::kStop) return AggCmd::kStop;
            m_generator->RemoveAll();
            // The first vertex opens the contour as a move-to whatever its own command was.
            m_generator->AddVertex(m_start_x, m_start_y, AggCmd::kMoveTo);
            for (;;) {
                double vx = 0, vy = 0;
                const unsigned cmd = m_source->Vertex(&vx, &vy);
                if (AggCmd::IsVertex(cmd)) {
                    m_last_cmd = cmd;
                    if (cmd == AggCmd::kMoveTo) {
                        // This move-to already belongs to the next contour. It is kept as the
                        // start point, and the next round of state 1 begins with it.
                        m_start_x = vx;
                        m_start_y = vy;
                        break;
                    }
                    m_generator->AddVertex(vx, vy, cmd);
                } else if (cmd == AggCmd::kStop) {
                    // Only noted here: the contour collected so far still has to be handed out,
                    // and the next round of state 1 then returns stop.
                    m_last_cmd = AggCmd::kStop;
                    break;
                } else if (AggCmd::IsEndPoly(cmd)) {
                    // The start point is not changed by an end-poly, so lines that follow a close
                    // without a move-to form a contour from that same point.
                    m_generator->AddVertex(vx, vy, cmd);
                    break;
                }
            }
            m_generator->Rewind(0);
            m_state = 2;
        }
        const unsigned cmd = m_generator->Vertex(x, y);
        if (cmd != AggCmd::kStop) return cmd;
        // The generator has given all of this contour; the loop collects the next one at once, so
        // the caller never sees a stop between contours.
        m_state = 1;
    }
}

// ------------------------------------------------------ coverage bitmap rows

AlphaBitmapScanlines::AlphaBitmapScanlines(const uint8_t* data, uint32_t width, uint32_t height, int32_t x,
                                           int32_t y)
    : m_data(data), m_row(0), m_width(width), m_height(height), m_x(x), m_y(y)
{
    // These checks make the narrowing casts in NextScanline exact: the right end and the last row
    // number both fit 32 bits.
    KZR_VERIFY(width <= AggScanlineP8::kMaxWidth - 3 && int64_t(x) + width <= INT32_MAX,
               "coverage bitmap of %u columns at %d", width, x);
    KZR_VERIFY(height == 0 || int64_t(y) + height - 1 <= INT32_MAX, "coverage bitmap of %u rows at %d", height, y);
    // A null pointer is accepted only for a bitmap without pixels, which never reads it.
    KZR_VERIFY(data || uint64_t(width) * height == 0, "coverage bitmap without data");
}

// Hands out one scanline for each bitmap row, blank rows included, and passes the bytes on as
// coverage without a gamma table. Rows follow each other without padding, so a row starts at m_row
// * m_width.
bool AlphaBitmapScanlines::NextScanline(AggScanlineP8& sl)
{
    if (m_row >= m_height) return false;
    sl.reset(m_x, static_cast<int>(int64_t(m_x) + m_width));
    // The offset is computed in size_t, as rows times columns can exceed 32 bits. With a width of
    // 0 the row is still finalized, only without cells.
    if (m_width) sl.add_cells(m_x, m_width, m_data + size_t(m_row) * m_width);
    sl.finalize(static_cast<int>(int64_t(m_y) + m_row));
    ++m_row;
    return true;
}

}}  // namespace kzr::PDF

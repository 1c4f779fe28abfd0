/*
 * Colours runs of pixels for axial and radial shadings by turning a pixel's position into an entry
 * number of a lazily filled colour ramp. A generator maps the pixel into gradient space with its
 * matrix, derives a number there, and picks its start, end or fallback colour when the number lies
 * off the ramp. Numbers on the ramp go to GetColor, which converts an entry the first time it is
 * needed. The caller sets the generator's fields first, the ramp pointer included. Reading the
 * ramp changes it and takes no lock, so threads must not share one at the same time.
 */
#include "PDF/Render/PDFAGG/ShadingSpanGen.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Common/PlatformInfo.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RasterHelpers.h"

namespace kzr { namespace PDF {

// The pixel format is held by reference and must outlive the ramp. No colour is converted here, so
// a failing shading function shows at the first GetColor, not at construction.
ShadingColorRamp::ShadingColorRamp(const Shading& shading, UInt32 steps, PixFmt& pixf, bool record_kind,
                                   Int32 paint_kind, double t0, double t_span)
    : m_shading(shading),
      m_pixf(pixf),
      m_record_kind(record_kind),
      m_paint_kind(paint_kind),
      m_cs(shading.GetColorSpace()),
      m_t_span(t_span),
      m_t0(t0),
      m_steps(steps)
{
    // Counted in 64 bits so that the largest steps value does not wrap to 0 entries. With 8-byte
    // pointers the table serves up to 131072 entries (steps = 131071); above that m_index stays
    // empty and Find uses the map.
    const UInt64 entries = UInt64{steps} + 1;
    if (entries * sizeof(const NColor*) <= kMaxRampIndexBytes) m_index.assign(std::size_t(entries), nullptr);
}

void ShadingColorRamp::Convert(UInt32 i)
{
    // With steps = 0 the division is skipped and the one entry takes the colour at t0. With t0 =
    // 0, t_span = 1 and 4 steps, entry 3 is evaluated at 0.75.
    const double t = m_steps ? m_t0 + double(i) * m_t_span / double(m_steps) : m_t0;
    m_shading.GetColor(t, m_colour);
    m_pixf.ConvertColor(m_cs, m_colour, m_scratch, m_converted.Data(), m_record_kind, 1.0, m_paint_kind, nullptr,
                        nullptr);
}

const NColor& ShadingColorRamp::Find(UInt32 i)
{
    if (i < m_index.size()) {
        const NColor*& slot = m_index[i];
        if (!slot) {
            Convert(i);
            // A deque's elements stay where they are as it grows.
            m_entries.push_back(m_converted);
            // Set after Convert has succeeded: if that throws, the slot stays null and the next
            // request for the entry tries again.
            slot = &m_entries.back();
        }
        mp_last = slot;
    } else {
        // lower_bound finds either the entry or the place to insert it, which saves a second
        // search. Map nodes do not move, so mp_last stays valid as the map grows.
        auto it = m_memo.lower_bound(i);
        if (it == m_memo.end() || it->first != i) {
            Convert(i);
            it = m_memo.emplace_hint(it, i, m_converted);
        }
        mp_last = &it->second;
    }
    // The index changes together with mp_last, after everything that can throw, so a failure
    // leaves the previous pair intact for GetColor's shortcut.
    m_last_index = i;
    return *mp_last;
}

namespace {

constexpr double kInt32Min = -2147483648.0;
constexpr double kInt32Max = 2147483647.0;

// False for a NaN, since both comparisons fail; Fill then ends at its outside colour.
bool InInt32(double v) { return v >= kInt32Min && v <= kInt32Max; }

// The whole-pixel DDA of the coarse path: from a to b over len pixels, as
// the span interpolator steps (remainder kept positive).
struct CoarseStepper
{
    Int64 count = 1, left = 0, remainder = 0, modulus = 0, value = 0;

    // From 0 to 10 over 4 pixels: left = 2, remainder = 2, modulus = -2, and the values run 0, 2,
    // 5, 7, the carry adding 1 whenever modulus rises above 0.
    CoarseStepper(Int64 a, Int64 b, Int64 len)
    {
        count = len > 0 ? len : 1;
        const Int64 d = b - a;
        left = d / count;
        remainder = d % count;
        // A zero remainder is raised to len too and left lowered by one; the carry in Next gives
        // that one back at each step. Negative distances work the same way: 0 to -3 over 4 pixels
        // gives 0, -1, -2, -3.
        if (remainder <= 0) {
            remainder += len;
            left -= 1;
        }
        modulus = remainder - len;
        value = a;
    }
    void Next()
    {
        modulus += remainder;
        value += left;
        if (modulus > 0) {
            modulus -= count;
            value += 1;
        }
    }
};

}  // namespace

void AxialShadingSpanGen::Generate(NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    Fill<true>(colours, x, y, len);
}

void AxialShadingSpanGen::GenerateEach(NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    Fill<false>(colours, x, y, len);
}

template <bool kReuse>
void AxialShadingSpanGen::Fill(NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    const Int32 n = last_step;
    const double span = double(std::max<Int64>(1, Int64(d2) - Int64(d1)));
    // With d1 = 0, d2 = 4096 and n = 256, position 100 gives 6.25 and so entry 6. Truncation is
    // towards zero, so -15 to -1 still take entry 0; the start colour begins at -16 and the end
    // colour at 4112.
    auto colour_of = [&](double sixteenths) -> const NColor& {
        const double i = std::trunc((sixteenths - double(d1)) * double(n) / span);
        if (i < 0) return start_colour;
        if (i > double(n)) return end_colour;
        return ramp->GetColor(UInt32(i));
    };

    // Both ends are sampled at pixel centres, the far one a pixel past the run, because the
    // steppers interpolate towards an end they do not paint.
    double gx0 = x + 0.5, gy0 = y + 0.5;
    double gx1 = double(x) + double(len) + 0.5, gy1 = y + 0.5;
    matrix.Transform(gx0, gy0);
    matrix.Transform(gx1, gy1);
    const bool deltas = InInt32(gx1 - gx0) && InInt32(gy1 - gy0);
    // The interpolator works in 1/256 units held in Int32, so the fine path needs both ends scaled
    // by 256 to fit, roughly 8.3 million gradient units either way.
    if (deltas && InInt32(256 * gx0) && InInt32(256 * gy0) && InInt32(256 * gx1) && InInt32(256 * gy1)) {
        AggSpanInterpolatorLinear it(matrix);
        it.Begin(x + 0.5, y + 0.5, Int32(len));
        // The colour is a function of the position alone: while the position
        // repeats (all along a row across the axis), so does the colour.
        const NColor* last = nullptr;
        Int32 last_position = 0;
        for (uint32_t k = 0; k < len; ++k) {
            Int32 gx, gy;
            it.Coordinates(gx, gy);
            // From 256ths to 16ths, the unit of d1 and d2.
            const Int32 position = gx >> 4;
            if (!kReuse || !last || position != last_position) {
                // A pointer is enough: it refers to a colour member or to a ramp entry, and
                // neither moves during the run.
                last = &colour_of(double(position));
                last_position = position;
            }
            colours[k] = *last;
            it.Next();
        }
        return;
    }
    // Too far out for 256ths but not for whole units: the run is stepped in whole gradient units,
    // with less precision. Only x is followed, since the colour does not depend on y.
    if (deltas && InInt32(gx0) && InInt32(gy0) && InInt32(gx1) && InInt32(gy1)) {
        CoarseStepper a(Int64(std::nearbyint(gx0)), Int64(std::nearbyint(gx1)), Int64(len));
        for (uint32_t k = 0; k < len; ++k) {
            double sixteenths;
            // Beyond these bounds 16 * value would leave the Int32 range, so the position is
            // pinned to the range's end: 134217727 still gives 2147483632.
            if (a.value > 134217727)
                sixteenths = kInt32Max;
            else if (a.value < -134217728)
                sixteenths = kInt32Min;
            else
                sixteenths = double(16 * a.value);
            colours[k] = colour_of(sixteenths);
            a.Next();
        }
        return;
    }
    // Reached when an end or the length of the run does not fit Int32, or is not a number.
    for (uint32_t k = 0; k < len; ++k) colours[k] = outside_colour;
}

// Finds s for which the circle moving from the first (s = 0) to the second (s = 1) passes through
// the point, by solving a s^2 + 2 f s + c = 0, and returns n * s rounded or one of the marker
// steps.
double RadialShadingSpanGen::Step(double gx, double gy) const
{
    const double w = gx * gx + gy * gy;
    const double nn = double(n);
    // No circle moves here, so the point is just inside (start colour) or outside (2n, end
    // colour).
    if (identical) return r0_sq >= w ? -nn : 2 * nn;
    // Any negative step other than -n means background to ColourOfStep; for n = 256 this is -1256.
    const double background_step = -nn - 1000;
    const double f = gx * dx + gy * dy + r0_dr;
    const double c = r0_sq - w;
    auto radius = [&](double s) { return r0 + s * dr; };
    auto rounded = [&](double s) { return std::nearbyint(nn * s); };
    if (a != 0) {
        const double disc = f * f - c * a;
        if (disc < 0) return background_step;
        const double root = std::sqrt(disc);
        return StepOfRoots(disc, (-f - root) / a, (root - f) / a);
    }
    if (f != 0) {
        // Without the square term one root is left, from 2 f s + c = 0. A root off the ramp counts
        // only if its end is extended and the circle there has no negative radius.
        const double s = -c / (2 * f);
        if (s >= 0 && s <= 1) return rounded(s);
        if (s > 1) return extend_end && radius(s) >= 0 ? rounded(s) : background_step;
        if (s < 0) return extend_start && radius(s) >= 0 ? -nn : background_step;
        return background_step;  // not a number
    }
    // With a and f both zero, s drops out: either all circles pass through the point or none does.
    return c == 0 ? -nn : background_step;
}

inline const NColor& RadialShadingSpanGen::ColourOfStep(double step)
{
    const double nn = double(n);
    // The comparison with -n is exact, so Step must return -nn itself for the start colour and not
    // a value computed another way.
    if (step < 0) return step == -nn ? start_colour : background;
    if (step > nn) return end_colour;
    if (step >= 0) return ramp->GetColor(UInt32(step));
    return background;  // not a number
}

inline double RadialShadingSpanGen::StepOfRoots(double disc, double s1, double s2) const
{
    const double nn = double(n);
    const double background_step = -nn - 1000;
    auto radius = [&](double s) { return r0 + s * dr; };
    auto rounded = [&](double s) { return std::nearbyint(nn * s); };
    if (disc < 0) return background_step;
    // The larger root is tried first because circles with larger s are painted over those with
    // smaller s.
    const double w1 = std::max(s1, s2);
    const double w2 = std::min(s1, s2);
    if (w1 >= 0 && w1 <= 1) return rounded(w1);
    if (w1 < 0) {
        if (extend_start && (radius(w1) >= 0 || radius(w2) >= 0)) return -nn;
        return background_step;
    }
    // w1 > 1
    if (extend_end) {
        // A negative radius is no circle, so the smaller root gets its turn. With r0 = 20, dr =
        // -10 and roots 3 and 0.5, radius(3) is -10, and for n = 256 the answer is step 128.
        if (radius(w1) >= 0) return 2 * nn;
        if (w2 >= 0 && w2 <= 1) return rounded(w2);
        if (w2 > 1 && radius(w2) >= 0) return 2 * nn;
        if (w2 < 0 && radius(w2) >= 0 && extend_start) return -nn;
        return background_step;
    }
    // Without the end extension a root above 1 paints nothing, which leaves the smaller root to
    // show.
    if (w2 >= 0 && w2 <= 1) return rounded(w2);
    if (w2 < 0 && radius(w2) >= 0 && extend_start) return -nn;
    return background_step;
}

namespace radial_span_detail {

#if defined(__SSE2__)
// Two pixels at a time, the terms of Step up to the two roots: the same
// operations in the same order, each exact in its lane. A negative
// discriminant gives roots that are never read.
void RootsVector(const RadialShadingSpanGen& g, int32_t x, uint32_t k0, double row_x, double row_y, uint32_t count,
                 double* disc, double* s1, double* s2)
{
    const __m128d sx = _mm_set1_pd(g.matrix.sx), shy = _mm_set1_pd(g.matrix.shy);
    const __m128d tx = _mm_set1_pd(g.matrix.tx), ty = _mm_set1_pd(g.matrix.ty);
    const __m128d rx = _mm_set1_pd(row_x), ry = _mm_set1_pd(row_y);
    const __m128d dx = _mm_set1_pd(g.dx), dy = _mm_set1_pd(g.dy);
    const __m128d r0_dr = _mm_set1_pd(g.r0_dr), r0_sq = _mm_set1_pd(g.r0_sq), a = _mm_set1_pd(g.a);
    // Flipping the sign bit negates f just as the scalar -f does, also for zero, where 0 - f would
    // give another sign.
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d start = _mm_set1_pd(double(x));
    // An odd count writes one element past it, so the arrays need room for count rounded up to
    // even: 63 pixels fill all 64.
    for (uint32_t j = 0; j < count; j += 2) {
        // _mm_set_pd takes the high lane first, so pixel k0 + j lands in the low lane and is
        // stored at index j.
        const __m128d t = _mm_add_pd(start, _mm_set_pd(double(k0 + j + 1), double(k0 + j)));
        const __m128d gx = _mm_add_pd(_mm_add_pd(_mm_mul_pd(t, sx), rx), tx);
        const __m128d gy = _mm_add_pd(_mm_add_pd(_mm_mul_pd(t, shy), ry), ty);
        const __m128d w = _mm_add_pd(_mm_mul_pd(gx, gx), _mm_mul_pd(gy, gy));
        const __m128d f = _mm_add_pd(_mm_add_pd(_mm_mul_pd(gx, dx), _mm_mul_pd(gy, dy)), r0_dr);
        const __m128d c = _mm_sub_pd(r0_sq, w);
        const __m128d d = _mm_sub_pd(_mm_mul_pd(f, f), _mm_mul_pd(c, a));
        const __m128d root = _mm_sqrt_pd(d);
        _mm_storeu_pd(disc + j, d);
        _mm_storeu_pd(s1 + j, _mm_div_pd(_mm_sub_pd(_mm_xor_pd(f, sign), root), a));
        _mm_storeu_pd(s2 + j, _mm_div_pd(_mm_sub_pd(root, f), a));
    }
}
#endif

}  // namespace radial_span_detail

void RadialShadingSpanGen::Generate(NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    // The steps of a block of pixels first, then their colours: the square
    // roots and divisions of neighbouring pixels overlap instead of waiting
    // behind the colour copies. The row's terms of the matrix are taken once
    // (the same products, added in the same order as Transform adds them).
    constexpr uint32_t kBlock = 64;
    const double gy = y;
    const double row_x = gy * matrix.shx;
    const double row_y = gy * matrix.sy;
    double steps[kBlock];
#if defined(__SSE2__)
    // Two roots: the vector form computes them for pairs of pixels (a block
    // of odd length computes one pixel more, which is not read).
    const bool vector = !identical && a != 0 && Common::GetSimdLevel() >= 1;
    double disc[kBlock], s1[kBlock], s2[kBlock];
#endif
    // A run of 150 pixels is done as 64, 64 and 22.
    for (uint32_t k0 = 0; k0 < len; k0 += kBlock) {
        const uint32_t count = std::min(kBlock, len - k0);
#if defined(__SSE2__)
        if (vector) {
            radial_span_detail::RootsVector(*this, x, k0, row_x, row_y, count, disc, s1, s2);
            for (uint32_t j = 0; j < count; ++j) steps[j] = StepOfRoots(disc[j], s1[j], s2[j]);
        } else
#endif
        {
            for (uint32_t j = 0; j < count; ++j) {
                // Keep this order of additions in line with RootsVector and Transform; another
                // order can round differently and shift a pixel to a neighbouring step.
                const double t = double(x) + double(k0 + j);
                steps[j] = Step(t * matrix.sx + row_x + matrix.tx, t * matrix.shy + row_y + matrix.ty);
            }
        }
        for (uint32_t j = 0; j < count; ++j) colours[k0 + j] = ColourOfStep(steps[j]);
    }
}

void RadialShadingSpanGen::GenerateEach(NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    for (uint32_t k = 0; k < len; ++k) {
        // No half pixel is added, unlike in the axial generator; Generate samples at the same
        // points.
        double gx = double(x) + double(k), gy = y;
        matrix.Transform(gx, gy);
        colours[k] = ColourOfStep(Step(gx, gy));
    }
}

}}  // namespace kzr::PDF

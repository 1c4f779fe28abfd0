#include "PDF/Render/PDFAGG/ShadingSpanGen.h"

#include <algorithm>
#include <cmath>

#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RasterHelpers.h"

namespace kzr { namespace PDF {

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
}

const NColor& ShadingColorRamp::GetColor(UInt32 i)
{
    // Neighbouring pixels mostly ask for the same entry; entries never
    // change or move once made.
    if (mp_last && i == m_last_index) return *mp_last;
    auto it = m_memo.lower_bound(i);
    if (it == m_memo.end() || it->first != i) {
        const double t = m_steps ? m_t0 + double(i) * m_t_span / double(m_steps) : m_t0;
        m_shading.GetColor(t, m_colour);
        m_pixf.ConvertColor(m_cs, m_colour, m_scratch, m_converted.Data(), m_record_kind, 1.0, m_paint_kind,
                            nullptr, nullptr);
        it = m_memo.emplace_hint(it, i, m_converted);
    }
    m_last_index = i;
    mp_last = &it->second;
    return *mp_last;
}

namespace {

constexpr double kInt32Min = -2147483648.0;
constexpr double kInt32Max = 2147483647.0;

bool InInt32(double v) { return v >= kInt32Min && v <= kInt32Max; }

// The whole-pixel DDA of the coarse path: from a to b over len pixels, as
// the span interpolator steps (remainder kept positive).
struct CoarseStepper
{
    Int64 count = 1, left = 0, remainder = 0, modulus = 0, value = 0;

    CoarseStepper(Int64 a, Int64 b, Int64 len)
    {
        count = len > 0 ? len : 1;
        const Int64 d = b - a;
        left = d / count;
        remainder = d % count;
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
    const Int32 n = last_step;
    const double span = double(std::max<Int64>(1, Int64(d2) - Int64(d1)));
    auto colour_of = [&](double sixteenths) -> const NColor& {
        const double i = std::trunc((sixteenths - double(d1)) * double(n) / span);
        if (i < 0) return start_colour;
        if (i > double(n)) return end_colour;
        return ramp->GetColor(UInt32(i));
    };

    double gx0 = x + 0.5, gy0 = y + 0.5;
    double gx1 = double(x) + double(len) + 0.5, gy1 = y + 0.5;
    matrix.Transform(gx0, gy0);
    matrix.Transform(gx1, gy1);
    const bool deltas = InInt32(gx1 - gx0) && InInt32(gy1 - gy0);
    if (deltas && InInt32(256 * gx0) && InInt32(256 * gy0) && InInt32(256 * gx1) && InInt32(256 * gy1)) {
        AggSpanInterpolatorLinear it(matrix);
        it.Begin(x + 0.5, y + 0.5, Int32(len));
        for (uint32_t k = 0; k < len; ++k) {
            Int32 gx, gy;
            it.Coordinates(gx, gy);
            colours[k] = colour_of(double(gx >> 4));
            it.Next();
        }
        return;
    }
    if (deltas && InInt32(gx0) && InInt32(gy0) && InInt32(gx1) && InInt32(gy1)) {
        CoarseStepper a(Int64(std::nearbyint(gx0)), Int64(std::nearbyint(gx1)), Int64(len));
        for (uint32_t k = 0; k < len; ++k) {
            double sixteenths;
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
    for (uint32_t k = 0; k < len; ++k) colours[k] = outside_colour;
}

double RadialShadingSpanGen::Step(double gx, double gy) const
{
    const double w = gx * gx + gy * gy;
    const double nn = double(n);
    if (identical) return r0_sq >= w ? -nn : 2 * nn;
    const double background_step = -nn - 1000;
    const double f = gx * dx + gy * dy + r0_dr;
    const double c = r0_sq - w;
    auto radius = [&](double s) { return r0 + s * dr; };
    auto rounded = [&](double s) { return std::nearbyint(nn * s); };
    if (a != 0) {
        const double disc = f * f - c * a;
        if (disc < 0) return background_step;
        const double root = std::sqrt(disc);
        const double s1 = (-f - root) / a;
        const double s2 = (root - f) / a;
        const double w1 = std::max(s1, s2);
        const double w2 = std::min(s1, s2);
        if (w1 >= 0 && w1 <= 1) return rounded(w1);
        if (w1 < 0) {
            if (extend_start && (radius(w1) >= 0 || radius(w2) >= 0)) return -nn;
            return background_step;
        }
        // w1 > 1
        if (extend_end) {
            if (radius(w1) >= 0) return 2 * nn;
            if (w2 >= 0 && w2 <= 1) return rounded(w2);
            if (w2 > 1 && radius(w2) >= 0) return 2 * nn;
            if (w2 < 0 && radius(w2) >= 0 && extend_start) return -nn;
            return background_step;
        }
        if (w2 >= 0 && w2 <= 1) return rounded(w2);
        if (w2 < 0 && radius(w2) >= 0 && extend_start) return -nn;
        return background_step;
    }
    if (f != 0) {
        const double s = -c / (2 * f);
        if (s >= 0 && s <= 1) return rounded(s);
        if (s > 1) return extend_end && radius(s) >= 0 ? rounded(s) : background_step;
        if (s < 0) return extend_start && radius(s) >= 0 ? -nn : background_step;
        return background_step;  // not a number
    }
    return c == 0 ? -nn : background_step;
}

void RadialShadingSpanGen::Generate(NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    const double nn = double(n);
    for (uint32_t k = 0; k < len; ++k) {
        double gx = double(x) + double(k), gy = y;
        matrix.Transform(gx, gy);
        const double step = Step(gx, gy);
        if (step < 0)
            colours[k] = step == -nn ? start_colour : background;
        else if (step > nn)
            colours[k] = end_colour;
        else if (step >= 0)
            colours[k] = ramp->GetColor(UInt32(step));
        else
            colours[k] = background;  // not a number
    }
}

}}  // namespace kzr::PDF

#include "PDF/Render/PDFAGG/FunctionShadingSpanGen.h"

#include <cstring>

#include "PDF/Render/PDFAGG/AggTransAffine.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Shading/ShadingImpl.h"

namespace kzr { namespace PDF {

namespace function_shading_detail {

// Pixels evaluated at once, and the most components they are taken for.
constexpr uint32_t kBlock = 64;
constexpr uint32_t kBlockComponents = 8;

// The same components to the bit (so -0 and 0 differ, and no NaN matches).
bool SameBits(const Common::ColorComponents& a, const Common::ColorComponents& b)
{
    if (a.IsHeap() != b.IsHeap()) return false;
    const int count = a.GetCount();
    if (count != b.GetCount()) return false;
    // Word by word in line: a colour has a few components, and a library
    // call per pixel cost more than the comparison.
    const double* x = a.GetData();
    const double* y = b.GetData();
    for (int i = 0; i < count; ++i) {
        UInt64 u, v;
        std::memcpy(&u, x + i, sizeof u);
        std::memcpy(&v, y + i, sizeof v);
        if (u != v) return false;
    }
    return true;
}

}  // namespace function_shading_detail

void FunctionShadingSpanGen::Generate(NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    using function_shading_detail::kBlock;
    using function_shading_detail::kBlockComponents;
    const double py = double(y) + 0.5;
    // A calculator program of numbers alone is evaluated for a block of
    // pixels at once; the colours are then converted pixel by pixel as
    // before, and any other shading is asked pixel by pixel.
    const auto* spans = dynamic_cast<const Shd::FunctionShading*>(mp_shading);
    const Int32 components = spans ? spans->GetColorCount() : 0;
    if (components < 1 || components > Int32(kBlockComponents)) spans = nullptr;
    // Neighbouring pixels often get the very same shading colour: its
    // conversion is kept for the run and reused while the colour repeats.
    bool converted = false;
    const auto take = [&](uint32_t i) {
        if (!converted || !function_shading_detail::SameBits(m_colour, m_last_colour)) {
            mp_pixf->ConvertColor(m_cs, m_colour, m_scratch, m_converted.Data(), m_record_kind, 1.0, m_paint_kind,
                                  nullptr, nullptr);
            m_last_colour = m_colour;
            converted = true;
        }
        colours[i] = m_converted;
    };
    double points[2 * kBlock];
    uint32_t inside[kBlock];
    double values[kBlock * kBlockComponents];
    for (uint32_t first = 0; first < len; first += kBlock) {
        const uint32_t end = len - first < kBlock ? len : first + kBlock;
        uint32_t count = 0;
        for (uint32_t i = first; i < end; ++i) {
            double sx = double(x) + double(i) + 0.5;
            double sy = py;
            mp_matrix->Transform(sx, sy);
            // Written as "not inside" so that a NaN position is outside too.
            if (!(sx >= m_x0 && sx <= m_x1 && sy >= m_y0 && sy <= m_y1)) {
                colours[i] = m_outside;
                continue;
            }
            points[2 * count] = sx;
            points[2 * count + 1] = sy;
            inside[count++] = i;
        }
        if (count == 0) continue;
        if (spans && spans->GetColors(count, points, values, UInt32(components))) {
            for (uint32_t k = 0; k < count; ++k) {
                // As GetColor leaves the value (a loop: a library call per
                // pixel for a few doubles cost more than the copy).
                m_colour.SetCount(components);
                double* to = m_colour.GetData();
                const double* from = values + size_t(k) * size_t(components);
                for (Int32 c = 0; c < components; ++c) to[c] = from[c];
                take(inside[k]);
            }
            continue;
        }
        for (uint32_t k = 0; k < count; ++k) {
            mp_shading->GetColor(points[2 * k], points[2 * k + 1], m_colour);
            take(inside[k]);
        }
    }
}

}}  // namespace kzr::PDF

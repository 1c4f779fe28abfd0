#include "PDF/Render/PDFAGG/FunctionShadingSpanGen.h"

#include <cstring>

#include "PDF/Render/PDFAGG/AggTransAffine.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Shading/ShadingImpl.h"

namespace kzr { namespace PDF {

namespace function_shading_detail {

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
    const double py = double(y) + 0.5;
    // Neighbouring pixels often get the very same shading colour: its
    // conversion is kept for the run and reused while the colour repeats.
    bool converted = false;
    for (uint32_t i = 0; i < len; ++i) {
        double sx = double(x) + double(i) + 0.5;
        double sy = py;
        mp_matrix->Transform(sx, sy);
        // Written as "not inside" so that a NaN position is outside too.
        if (!(sx >= m_x0 && sx <= m_x1 && sy >= m_y0 && sy <= m_y1)) {
            colours[i] = m_outside;
            continue;
        }
        mp_shading->GetColor(sx, sy, m_colour);
        if (!converted || !function_shading_detail::SameBits(m_colour, m_last_colour)) {
            mp_pixf->ConvertColor(m_cs, m_colour, m_scratch, m_converted.Data(), m_record_kind, 1.0, m_paint_kind,
                                  nullptr, nullptr);
            m_last_colour = m_colour;
            converted = true;
        }
        colours[i] = m_converted;
    }
}

}}  // namespace kzr::PDF

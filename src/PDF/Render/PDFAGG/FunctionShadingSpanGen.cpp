#include "PDF/Render/PDFAGG/FunctionShadingSpanGen.h"

#include "PDF/Render/PDFAGG/AggTransAffine.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Shading/ShadingImpl.h"

namespace kzr { namespace PDF {

void FunctionShadingSpanGen::Generate(NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    const double py = double(y) + 0.5;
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
        mp_pixf->ConvertColor(m_cs, m_colour, m_scratch, m_converted.Data(), m_record_kind, 1.0, m_paint_kind,
                              nullptr, nullptr);
        colours[i] = m_converted;
    }
}

}}  // namespace kzr::PDF

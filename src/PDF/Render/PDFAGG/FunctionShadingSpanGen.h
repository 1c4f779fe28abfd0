#pragma once
// The span generator of function-based shadings: every pixel centre of a run
// is mapped into the shading's space, and inside the domain (inclusive on
// all four sides) the shading's functions are evaluated and converted into
// a device colour; outside it, and where the mapping gives no number (a
// singular matrix), the pixel takes the outside colour. The inside pixels
// of a run are evaluated in blocks, all at once where the shading's
// functions allow it (FunctionShading::GetColors), else one by one, and
// their colours converted in order. Within one run a shading colour equal
// to the last one converted, bit for bit, takes that conversion again;
// nothing is kept from one run to the next.
//
// The shading renderer fills the fields for one fill; the colour values and
// the converted colour are working state, so one generator serves one
// painting at a time. A shading of another kind makes the first pixel inside
// the domain fail through the shading's own error report.

#include <cstdint>

#include "Common/ColorComponents.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Render/PDFAGG/NColor.h"

namespace kzr { namespace PDF {

struct AggTransAffine;
class PixFmt;

namespace Shd {
class ShadingImpl;
}

struct FunctionShadingSpanGen
{
    // Device pixel positions to shading space; borrowed.
    const AggTransAffine* mp_matrix = nullptr;
    // A function-based shading, asked through its two-input GetColor.
    const Shd::ShadingImpl* mp_shading = nullptr;
    // The shading colour of the pixel being evaluated.
    Common::ColorComponents m_colour;
    // Handed to the conversion.
    Common::ColorComponents m_scratch;
    // The shading colour last converted in the run.
    Common::ColorComponents m_last_colour;
    // The shading's colour space.
    ColorSpace m_cs;
    // The device colour of the last pixel evaluated.
    NColor m_converted{};
    // Pixels outside the domain; all zero (nothing painted) by default.
    NColor m_outside{};
    // The domain in shading space.
    double m_x0 = 0, m_x1 = 1, m_y0 = 0, m_y1 = 1;
    // The page's pixel format, which converts the colours.
    PixFmt* mp_pixf = nullptr;
    // Passed unchanged to every conversion.
    bool m_record_kind = false;
    Int32 m_paint_kind = 1;

    // The colours of pixels x .. x + len - 1 of row y.
    void Generate(NColor* colours, int32_t x, int32_t y, uint32_t len);
};

}}  // namespace kzr::PDF

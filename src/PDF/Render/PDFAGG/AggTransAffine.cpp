/*
 * Composes and inverts affine matrices in place, handing back *this so that calls can be chained.
 */
#include "PDF/Render/PDFAGG/AggTransAffine.h"

namespace kzr { namespace PDF {

AggTransAffine& AggTransAffine::Multiply(const AggTransAffine& m)
{
    // The three locals wait because the lines below still read the old sx, shx and tx.
    const double t0 = sx * m.sx + shy * m.shx;
    const double t2 = shx * m.sx + sy * m.shx;
    const double t4 = tx * m.sx + ty * m.shx + m.tx;
    shy = sx * m.shy + shy * m.sy;
    sy = shx * m.shy + sy * m.sy;
    ty = tx * m.shy + ty * m.sy + m.ty;
    sx = t0;
    shx = t2;
    tx = t4;
    return *this;
}

AggTransAffine& AggTransAffine::Invert()
{
    const double d = 1.0 / (sx * sy - shy * shx);
    const double t0 = sy * d;
    sy = sx * d;
    shy = -shy * d;
    shx = -shx * d;
    sx = t0;
    // The translation comes last: it needs the four inverted coefficients.
    const double t4 = -tx * sx - ty * shx;
    ty = -tx * shy - ty * sy;
    tx = t4;
    return *this;
}

}}  // namespace kzr::PDF

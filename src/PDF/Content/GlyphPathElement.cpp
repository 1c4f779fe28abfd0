/*
 * Stores the borrowed outline arrays and paint flags that the element's getters hand out.
 */
#include "PDF/Content/GlyphPathElement.h"

namespace kzr::PDF {

// A null array or a count of zero or less is stored as null with 0, so pointer and count agree.
void GlyphPathElement::SetPath(const UInt8* types, Int32 type_count, const double* points,
                               Int32 point_count) noexcept {
    const bool have_types = types && type_count > 0;
    const bool have_points = points && point_count > 0;
    mp_types = have_types ? types : nullptr;
    m_type_count = have_types ? type_count : 0;
    mp_points = have_points ? points : nullptr;
    m_point_count = have_points ? point_count : 0;
}

void GlyphPathElement::SetFlags(bool clip, bool stroke, bool fill) noexcept {
    m_clip = clip;
    m_stroke = stroke;
    m_fill = fill;
}

}  // namespace kzr::PDF

/*
 * Maps a colour space's type to the rasteriser's blend model code. The empty-handle test runs
 * before GetImpl() is dereferenced, so an empty space gets the caller's default.
 */
#include "PDF/Color/BlendColorModel.h"

#include "CMS/LittleCMS.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceImpl.h"

namespace kzr::PDF {

int GetBlendColorModel(const ColorSpace& cs, bool cmyk_default) {
    const int fallback = cmyk_default ? e_blend_cmyk : e_blend_rgb;
    if (!CMS::LittleCMS::GetInstance() || cs.IsEmpty() || cs.GetImpl()->GetSDFObj() == nullptr) return fallback;
    switch (cs.GetType()) {
        case ColorSpace::e_device_rgb: return e_blend_rgb;
        case ColorSpace::e_device_cmyk: return e_blend_cmyk;
        // A 1-component ICC space gives e_blend_cmyk here, even when cmyk_default is false.
        case ColorSpace::e_icc: return cs.GetComponentNum() == 3 ? e_blend_rgb : e_blend_cmyk;
        default: return fallback;
    }
}

}  // namespace kzr::PDF

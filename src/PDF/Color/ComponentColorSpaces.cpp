/*
 * Picks a device space by component count and carries a colour space into another document by
 * importing its object.
 */
#include "PDF/Color/ComponentColorSpaces.h"

#include "PDF/Color/ColorSpaceImpl.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

ColorSpace DeviceColorSpaceForComponents(int count) {
    switch (count) {
        case 1: return ColorSpace::CreateDeviceGray();
        case 3: return ColorSpace::CreateDeviceRGB();
        default: return ColorSpace::CreateDeviceCMYK();
    }
}

ColorSpace ImportColorSpace(const ColorSpace& cs, SDF::SDFDoc& target) {
    Color::ColorSpaceImpl* impl = cs.GetImpl();
    SDF::SDFDoc* owner = impl ? impl->GetDoc() : nullptr;
    SDF::Obj* obj = impl ? impl->GetSDFObj() : nullptr;
    // An empty handle leaves owner and obj null and so comes back here, before obj is imported.
    if (!owner || owner == &target || !obj) return cs;
    return ColorSpace(target.ImportObj(obj, true));
}

}  // namespace kzr::PDF

// Shadings drawn into RGBA image parts.
#include "Tesselink/RasterResources.h"
#include "Tesselink/TesselinkResources.h"

namespace kzr::tesselink {

void WriteShadingImagePart(const XPSShadingImage&, const std::string& name, iPartWriter& parts,
                           const xps::XPSContext&) {
    WriteRasterPlaceholder(parts, name, true, "Shading");
}

}  // namespace kzr::tesselink

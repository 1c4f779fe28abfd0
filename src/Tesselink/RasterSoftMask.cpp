// Luminosity soft masks drawn into gray-with-alpha image parts.
#include "Tesselink/RasterResources.h"
#include "Tesselink/TesselinkResources.h"

namespace kzr::tesselink {

void WriteSoftMaskPart(const XPSSoftMask&, const std::string& name, iPartWriter& parts, const xps::XPSContext&) {
    WriteRasterPlaceholder(parts, name, false, "Soft mask");
}

}  // namespace kzr::tesselink

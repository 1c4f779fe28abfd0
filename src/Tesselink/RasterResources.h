#pragma once
// The resource parts that are drawn by the rasteriser: luminosity soft
// masks and shadings that no gradient brush can show. Each writes its part
// under the resource's name, a transparent placeholder when it cannot be
// drawn, so no page refers to a missing part.
#include <string>

namespace kzr::xps {
class XPSContext;
}  // namespace kzr::xps

namespace kzr::tesselink {

class iPartWriter;
class XPSShadingImage;
class XPSSoftMask;

void WriteSoftMaskPart(const XPSSoftMask& mask, const std::string& name, iPartWriter& parts,
                       const xps::XPSContext& context);
void WriteShadingImagePart(const XPSShadingImage& shading, const std::string& name, iPartWriter& parts,
                           const xps::XPSContext& context);
// A 1 x 1 transparent image (gray with alpha, or RGBA) under the name.
void WriteRasterPlaceholder(iPartWriter& parts, const std::string& name, bool rgba, const char* what);

}  // namespace kzr::tesselink

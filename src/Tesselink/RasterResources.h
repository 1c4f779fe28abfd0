#pragma once
// The resource parts that are drawn by the rasteriser: luminosity soft
// masks and shadings that no gradient brush can show. Each writes its part
// under the resource's name, a transparent placeholder when it cannot be
// drawn, so no page refers to a missing part.
#include <string>

#include "Common/Types.h"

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
// Pixels of one shading image, four bytes each, at most: 64 MiB is a
// letter page at about 420 dpi, finer than a smooth shading needs, and
// keeps a huge box from asking for gigabytes (GetRasterSize alone allows
// 32768 x 32768).
constexpr UInt64 kMaxShadingImageBytes = UInt64(64) << 20;
// The pixel size of a shading image of an area of width x height points:
// the context's raster size, shrunk on both sides when it passes
// kMaxShadingImageBytes. The page markup and the part agree through it.
void ShadingImageSize(const xps::XPSContext& context, double width, double height, UInt32& pixel_width,
                      UInt32& pixel_height);
// Premultiplied blue, green, red, alpha to straight red, green, blue,
// alpha, in place over count pixels; a transparent pixel becomes all zero.
void UnpremultiplyBgraToRgba(UInt8* pixels, UInt64 count);
// A 1 x 1 transparent image (gray with alpha, or RGBA) under the name.
void WriteRasterPlaceholder(iPartWriter& parts, const std::string& name, bool rgba, const char* what);

}  // namespace kzr::tesselink

#pragma once
// The rasteriser's colour model for a transparency group's colour space.
namespace kzr::PDF {

class ColorSpace;

// Colour-model codes of the rasteriser.
enum BlendColorModel : int { e_blend_rgb = 4, e_blend_cmyk = 5 };

// With the colour-management engine and a space that has a COS object:
// 4 for DeviceRGB and 3-component ICCBased, 5 for DeviceCMYK and ICCBased
// of any other count. Otherwise (no engine, an empty handle, a space
// without object, any other kind) the default: 5 when cmyk_default is set,
// else 4.
int GetBlendColorModel(const ColorSpace& cs, bool cmyk_default);

}  // namespace kzr::PDF

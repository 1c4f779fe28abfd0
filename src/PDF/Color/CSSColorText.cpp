/*
 * Formats a colour as CSS text by converting it to RGB through a colour space and then turning the
 * components into whole numbers.
 */
#include "PDF/Color/CSSColorText.h"

#include <cstdio>

#include "PDF/Color/ColorSpace.h"

namespace kzr::PDF {

namespace {

// Truncates and does not round: 0.5 gives 127.5 and so 127. The negated comparison also catches
// NaN.
unsigned CSSColorByte(double component) noexcept {
    const double scaled = component * 255;
    // A document's colour may be anything; the cast below needs 0 to 255.
    if (!(scaled > 0)) return 0;
    if (scaled >= 255) return 255;
    return static_cast<unsigned>(scaled);
}

}  // namespace

std::string ColorToCSSString(const Common::ColorComponents& color, int num_components) {
    const ColorSpace space = num_components == 1   ? ColorSpace::CreateDeviceGray()
                             : num_components == 4 ? ColorSpace::CreateDeviceCMYK()
                                                   : ColorSpace::CreateDeviceRGB();
    Common::ColorComponents rgb;
    space.Convert2RGB(color, rgb);
    // The longest text, "rgb(255,255,255)", takes 17 bytes with its terminator.
    char text[32];
    std::snprintf(text, sizeof text, "rgb(%u,%u,%u)", CSSColorByte(rgb[0]), CSSColorByte(rgb[1]),
                  CSSColorByte(rgb[2]));
    return text;
}

std::string ColorToHexString(const Common::ColorComponents& color, const ColorSpace& space) {
    Common::ColorComponents rgb;
    space.Convert2RGB(color, rgb);
    char text[16];
    // Two digits per component make the length constant: 1, 0.5, 0 gives "#FF7F00".
    std::snprintf(text, sizeof text, "#%02X%02X%02X", CSSColorByte(rgb[0]), CSSColorByte(rgb[1]), CSSColorByte(rgb[2]));
    return text;
}

}  // namespace kzr::PDF

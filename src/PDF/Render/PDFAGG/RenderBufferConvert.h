#pragma once
// The conversion of a finished render buffer into the output the caller
// asked for: gray with alpha, BGRA or CMYK with alpha, optionally over a
// paper background (white, a solid colour or a checkerboard) and
// optionally unpremultiplied.
//
// CMYKA render pixels hold the complement of the ink premultiplied by the
// alpha (255 - v x 255 / a is the ink). With a pixel format given, its
// separation planes are merged into the converted pixels. The blend onto a
// raster output stream is not built yet.

#include "Common/Types.h"
#include "PDF/Render/PDFAGG/RenderTypes.h"

namespace kzr { namespace PDF {

class PixFmt;

enum RenderBackgroundKind : Int32 { kBackgroundWhite = 0, kBackgroundSolid = 1, kBackgroundChecker = 2 };

// Pixel formats of the conversion: 2 gray with alpha, 4 BGRA, 5 CMYK with
// alpha (as output) or CMYKA (as a render).
enum RenderBufferFormat : Int32 { kRenderGrayAlpha = 2, kRenderBGRA = 4, kRenderCMYKA = 5 };

struct RenderBufferOutput {
    UInt8* buffer = nullptr;
    Int32 width = 0, height = 0;
    Int64 stride = 0;  // negative: bottom-up, buffer being the lowest address
    Int32 format = kRenderBGRA;
};

struct RenderBufferSource {
    const UInt8* buffer = nullptr;
    Int32 width = 0, height = 0;
    Int64 stride = 0;
    Int32 format = kRenderBGRA;
};

struct RenderBufferOptions {
    Int32 background = kBackgroundWhite;
    UInt8 red = 255, green = 255, blue = 255, alpha = 255;  // the solid background
    bool paper = false;
    bool unpremultiply = false;
    Int32 checker_x = 0, checker_y = 0;  // origin of the checkerboard (CheckerboardGray)
    const CancelFlag* cancel1 = nullptr;
    const CancelFlag* cancel2 = nullptr;
    bool internal_form = false;  // BGRA to CMYK in the complemented form of CMYKA renders
    // The page's pixel format, whose separation planes (indexed by column +
    // row x width of the render) tint the converted pixels; none: no merge.
    PixFmt* separations = nullptr;
};

// False, converting nothing, when the output has no pixels or no buffer,
// is the render buffer, or differs from it in size, and when the render has
// no buffer or is neither BGRA nor CMYKA; else converts and returns true.
bool ConvertRenderBuffer(const RenderBufferOutput& out, const RenderBufferSource& src,
                         const RenderBufferOptions& options);

}}  // namespace kzr::PDF

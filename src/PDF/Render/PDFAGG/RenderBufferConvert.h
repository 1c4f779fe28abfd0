#pragma once
// The conversion of a finished render buffer into the output the caller
// asked for: gray with alpha, BGRA or CMYK with alpha, optionally over a
// paper background (white, a solid colour or a checkerboard) and
// optionally unpremultiplied.
//
// CMYKA render pixels hold the complement of the ink premultiplied by the
// alpha (255 - v x 255 / a is the ink). With a pixel format given, its
// separation planes are merged into the converted pixels. With a row
// stream given, the render is blended onto the stream's rows instead.

#include "Common/RGBAPixRowIterator.h"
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
    // Rows of a raster output the render is blended onto (then the output
    // needs no buffer, only the render's size).
    iRGBAPixRowIterator* stream = nullptr;
};

// False, converting nothing, when the output has no pixels or no buffer
// (and there is no stream), is the render buffer, or differs from it in
// size, and when the render has no buffer or, without a stream, is neither
// BGRA nor CMYKA; else converts and returns true (a stream takes BGRA and
// CMYKA renders only; others blend nothing).
bool ConvertRenderBuffer(const RenderBufferOutput& out, const RenderBufferSource& src,
                         const RenderBufferOptions& options);

// The checkerboard's gray at (x, y) for the origin (x0, y0): 204 where the
// column and the row from the origin, mod 14, are both below 7 or both not,
// else 253.
UInt8 CheckerGray(Int32 x, Int32 y, Int32 x0, Int32 y0);

// The rows a stream blend reads: stride 4 x width for BGRA, 5 x width
// padded to a multiple of 4 for CMYKA.
struct RenderBand {
    const UInt8* buffer = nullptr;
    Int32 width = 0, height = 0;
    Int64 stride = 0;
};

// The paper of a stream blend: the colour as blue, green, red, alpha
// (premultiplied), the checkerboard's origin, the kind.
struct StreamBackground {
    UInt8 bgra[4] = {255, 255, 255, 255};
    Int32 x = 0, y = 0;
    Int32 kind = kBackgroundWhite;
};

// Flags of the stream blends; only the unpremultiply flag is read.
enum StreamBlendFlags : UInt32 { kStreamPaper = 4, kStreamUnpremultiply = 8, kStreamInternalForm = 16 };

// The inks of the paper colour (DeviceRGB's CMYK of red, green, blue).
void BackgroundToCMYK(const StreamBackground& bg, UInt8* cmyk);

// Blend the band, from band row first_row, onto the stream's rows: an empty
// stream pixel takes the render pixel, another the render pixel over the
// paper; each finished row is stored, in the stream's byte order (CMYKA
// renders are converted to RGB and written in file order). A cancel flag
// stops before the row in progress is stored. A stream that cannot begin
// is the error report "Unable to initialize file for raster output".
void PutBGRAOnBGRABlendRow(iRGBAPixRowIterator& dest, const RenderBand& band, Int32 first_row,
                           const StreamBackground& bg, PixFmt* separations, UInt32 flags, const CancelFlag* cancel1,
                           const CancelFlag* cancel2);
void PutCMYKAOnBGRABlendRow(iRGBAPixRowIterator& dest, const RenderBand& band, Int32 first_row,
                            const StreamBackground& bg, PixFmt* separations, UInt32 flags, const CancelFlag* cancel1,
                            const CancelFlag* cancel2);

}}  // namespace kzr::PDF

#include "PDF/Render/PDFAGG/RenderBufferConvert.h"

#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/RasterHelpers.h"

namespace kzr { namespace PDF {

namespace {

inline UInt32 ConvMul255(UInt32 x, UInt32 y)
{
    const UInt32 t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

inline UInt32 ConvUnion(UInt32 a, UInt32 b) { return a + b - ConvMul255(a, b); }

// The checkerboard at column x of row y; the difference from the origin is
// taken in 64 bits (only its remainder by 14 matters).
inline UInt8 ConvChecker(Int32 x, Int32 y, const RenderBufferOptions& o)
{
    return CheckerboardGray(Int32((Int64(x) - o.checker_x) % 14), Int32((Int64(y) - o.checker_y) % 14));
}

inline UInt8 ConvClamp(UInt32 v) { return UInt8(v > 255 ? 255 : v); }

inline UInt8 ConvUnpremultiply(UInt32 v, UInt32 a) { return ConvClamp(v * 255 / a); }

bool ConvCancelled(const RenderBufferOptions& o)
{
    return (o.cancel1 && *o.cancel1) || (o.cancel2 && *o.cancel2);
}

struct ConvBackground {
    Int32 kind;
    UInt8 rgb[3];  // premultiplied by the background alpha
};

// The colour (blue, green, red at s) of a pixel of alpha sa over a painted
// paper pixel: the paper shows through 255 - sa.
void ConvComposite(const ConvBackground& bg, const RenderBufferOptions& o, Int32 x, Int32 y, const UInt8* s, UInt32 sa,
                   UInt8* bgr)
{
    const UInt32 inv = 255 - sa;
    for (int c = 0; c < 3; ++c) {
        UInt32 v;
        if (bg.kind == kBackgroundSolid)
            v = ConvMul255(bg.rgb[2 - c], inv) + s[c];
        else if (bg.kind == kBackgroundChecker)
            v = ConvMul255(ConvChecker(x, y, o), inv) + s[c];
        else
            v = s[c] + inv;
        bgr[c] = ConvClamp(v);
    }
}

inline UInt8 ConvPaperAlpha(UInt32 sa, UInt32 da)
{
    return da == 255 || sa == 255 ? UInt8(255) : UInt8(ConvUnion(sa, da));
}

void ConvertBGRAToBGRA(UInt8* const* rows, const RenderBufferSource& src, const ConvBackground& bg,
                       const RenderBufferOptions& o)
{
    for (Int32 y = 0; y < src.height; ++y) {
        const UInt8* s = src.buffer + Int64(y) * src.stride;
        UInt8* d = rows[y];
        if (!o.paper) {
            std::memcpy(d, s, size_t(src.width) * 4);
            continue;
        }
        for (Int32 x = 0; x < src.width; ++x, s += 4, d += 4) {
            const UInt32 sa = s[3], da = d[3];
            if (sa == 0) continue;
            UInt8 bgr[3] = {s[0], s[1], s[2]};
            if (da > 0) ConvComposite(bg, o, x, y, s, sa, bgr);
            const UInt8 a = ConvPaperAlpha(sa, da);
            for (int c = 0; c < 3; ++c) d[c] = o.unpremultiply && a > 0 && a < 255 ? ConvUnpremultiply(bgr[c], a) : bgr[c];
            d[3] = a;
        }
    }
}

void ConvertBGRAToGray(UInt8* const* rows, const RenderBufferSource& src, const ConvBackground& bg,
                       const RenderBufferOptions& o)
{
    if (!o.paper) return;
    for (Int32 y = 0; y < src.height; ++y) {
        if (ConvCancelled(o)) return;
        const UInt8* s = src.buffer + Int64(y) * src.stride;
        UInt8* d = rows[y];
        for (Int32 x = 0; x < src.width; ++x, s += 4, d += 2) {
            const UInt32 sa = s[3], da = d[1];
            if (sa == 0) continue;
            UInt8 bgr[3] = {s[0], s[1], s[2]};
            if (da > 0) ConvComposite(bg, o, x, y, s, sa, bgr);
            UInt32 gray = ConvMul255(bgr[2], 76) + ConvMul255(bgr[1], 150) + ConvMul255(bgr[0], 29);
            const UInt8 a = ConvPaperAlpha(sa, da);
            if (o.unpremultiply && a > 0 && a < 255) gray = gray * 255 / a;
            d[0] = ConvClamp(gray);
            d[1] = a;
        }
    }
}

[[noreturn]] void ConvNotImplemented(const char* function)
{
    Common::ReportText({"false", __LINE__, "PDF/Render/PDFAGG/RenderBufferConvert", function}, "Not Implemented");
}

}  // namespace

bool ConvertRenderBuffer(const RenderBufferOutput& out, const RenderBufferSource& src,
                         const RenderBufferOptions& options)
{
    if (!out.buffer || out.width <= 0 || out.height <= 0) return false;
    if (out.buffer == src.buffer) return false;
    if (out.width != src.width || out.height != src.height) return false;
    if (src.format != kRenderBGRA && src.format != kRenderCMYKA) return false;

    ConvBackground bg{options.background, {options.red, options.green, options.blue}};
    if (bg.kind == kBackgroundSolid && options.alpha < 255) {
        for (UInt8& c : bg.rgb) c = UInt8(ConvMul255(c, options.alpha));
    }

    // Row y of the output; a bottom-up buffer starts at its highest row.
    std::vector<UInt8*> rows(size_t(out.height));
    const Int64 stride = out.stride;
    UInt8* row0 = stride < 0 ? out.buffer + (1 - Int64(out.height)) * stride : out.buffer;
    for (Int32 y = 0; y < out.height; ++y) rows[size_t(y)] = row0 + Int64(y) * stride;

    if (src.format == kRenderBGRA && out.format == kRenderBGRA) {
        ConvertBGRAToBGRA(rows.data(), src, bg, options);
    } else if (src.format == kRenderBGRA && out.format == kRenderGrayAlpha) {
        ConvertBGRAToGray(rows.data(), src, bg, options);
    } else if (src.format == kRenderCMYKA || out.format == kRenderCMYKA) {
        ConvNotImplemented("ConvertRenderBuffer");
    }
    return true;
}

}}  // namespace kzr::PDF

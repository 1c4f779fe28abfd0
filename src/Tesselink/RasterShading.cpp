// Shadings drawn into RGBA image parts.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageCompress.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/ShadingRender.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Shading/Shading.h"
#include "Tesselink/PartWriter.h"
#include "Tesselink/RasterResources.h"
#include "Tesselink/TesselinkResources.h"
#include "XPS/XPSContext.h"

namespace kzr::tesselink {
namespace {

// Turns a shading into an RGBA PNG resource part by drawing it with the shared rasteriser.
// WriteShadingImagePart takes the pixel size from ShadingImageSize and has RenderShadingPixels
// fill the scratch buffer that the part writer lends. The pixels come out premultiplied in blue,
// green, red, alpha order, so UnpremultiplyBgraToRgba must run over them before WriteRgbaPng
// encodes them. Messages of the renderer are gathered in a string along the way and reported after
// the part is written.
constexpr double kShadingImageDpi = 96;

// What the shading renderer reports (a mesh it could draw only in part).
void CollectShadingMessage(const char* text, void* data) {
    // The data pointer must be the std::string given to ErrorProcScope. Two messages "a" and "b"
    // end up as "a; b"; a null text adds nothing after the separator.
    auto& messages = *static_cast<std::string*>(data);
    if (!messages.empty()) messages += "; ";
    messages += text ? text : "";
}

// The renderer's own error callback, put back however the render ends.
struct ErrorProcScope {
    PDF::PageRenderContext& ctx;
    PDF::RasterErrorReportProc proc;
    void* data;
    // The old callback is saved in the initialiser list, before the body overwrites it. The
    // messages string has to outlive this object, since the context holds a bare pointer to it
    // until the destructor runs.
    ErrorProcScope(PDF::PageRenderContext& c, std::string& messages)
        : ctx(c), proc(c.mp_error_proc), data(c.mp_error_data) {
        ctx.mp_error_proc = &CollectShadingMessage;
        ctx.mp_error_data = &messages;
    }
    ~ErrorProcScope() {
        ctx.mp_error_proc = proc;
        ctx.mp_error_data = data;
    }
};

// Draws the shading over a transparent width x height buffer, as
// premultiplied blue, green, red, alpha; returns what the renderer reported.
std::string RenderShadingPixels(PDF::PDFRasterizer& rasterizer, const XPSShadingImage& image, UInt32 width,
                                UInt32 height, std::vector<UInt8>& pixels) {
    PDF::BuiltInRasterizer& builtin = rasterizer.GetRasterizer();
    builtin.SetOverprintActive(false);
    PDF::PageRenderContext& ctx = builtin.GetContext();
    // The scratch buffer may hold an earlier image, so it is sized and zeroed here; whatever the
    // shading does not cover keeps alpha 0. Widening width first keeps the product out of 32-bit
    // arithmetic.
    pixels.assign(std::size_t(width) * height * 4, 0);
    const Int32 w = static_cast<Int32>(width), h = static_cast<Int32>(height);
    std::string messages;
    ErrorProcScope errors(ctx, messages);
    // A failed set-up is no exception: the caller gets the messages so far and goes on to encode
    // the buffer.
    if (!ctx.Initialize(pixels.data(), w, h, Int64{4} * w, 4, 4, 0, Common::Matrix2D(), PDF::Rect(0, 0, w, h),
                        nullptr, false))
        return messages;
    const PDF::Shading shading(image.m_key);
    PDF::NColor background{};
    // The background is converted to the context's pixel format only if the shading has one and
    // the image does not ignore it; otherwise the renderer is passed null.
    const bool paint_background = !image.m_ignore_background && shading.HasBackground();
    if (paint_background) {
        Common::ColorComponents scratch;
        ctx.m_pixf.ConvertColor(shading.GetColorSpace(), shading.GetBackground(), scratch, background.Data(), false,
                                1.0, 1, nullptr, nullptr);
    }
    PDF::RenderShading(ctx, shading, image.m_matrix, paint_background ? &background : nullptr, true, false, nullptr,
                       nullptr, nullptr);
    ctx.FinishRender(0, false);
    return messages;
}

void WriteRgbaPng(iPartWriter& parts, const std::string& name, const UInt8* rgba, UInt32 width, UInt32 height) {
    parts.PartBegin(name);
    Filters::ExtBufInputFilter source(rgba, UInt64(4) * width * height);
    Filters::FilterReader reader(&source);
    Filters::PNGCompress(parts.CurrentWriter(), reader, height, width, UInt64(4) * width, 3, kShadingImageDpi, 8,
                         nullptr, nullptr, 0, -1);
    parts.PartEnd();
}

}  // namespace

void ShadingImageSize(const xps::XPSContext& context, double width, double height, UInt32& pixel_width,
                      UInt32& pixel_height) {
    context.GetRasterSize(width, height, pixel_width, pixel_height);
    // Computed in double, as 32768 x 32768 pixels take 4294967296 bytes, one more than 32 bits
    // hold. In that case s is 1/8 and the result 4096 x 4096, exactly the limit.
    const double bytes = 4.0 * pixel_width * pixel_height;
    if (bytes <= double(kMaxShadingImageBytes)) return;
    // Both sides by the same factor, rounded down, so the product stays
    // within the limit.
    const double s = std::sqrt(double(kMaxShadingImageBytes) / bytes);
    pixel_width = std::max<UInt32>(1, static_cast<UInt32>(pixel_width * s));
    pixel_height = std::max<UInt32>(1, static_cast<UInt32>(pixel_height * s));
}

// Run this once per buffer: a second pass would swap red and blue back and divide by alpha again.
void UnpremultiplyBgraToRgba(UInt8* pixels, UInt64 count) {
    for (UInt64 i = 0; i < count; ++i, pixels += 4) {
        const unsigned a = pixels[3];
        if (a == 0) {
            pixels[0] = pixels[1] = pixels[2] = 0;
            continue;
        }
        // With alpha 128 a stored 64 becomes 64 * 255 / 128 = 127. The clamp matters when a colour
        // exceeds its alpha, where the quotient would pass 255 and wrap in the cast.
        const auto straight = [a](unsigned c) { return static_cast<UInt8>(std::min(255u, c * 255 / a)); };
        // Blue is saved first because red is about to overwrite its byte.
        const UInt8 blue = pixels[0];
        pixels[0] = straight(pixels[2]);
        pixels[1] = straight(pixels[1]);
        pixels[2] = straight(blue);
    }
}

void WriteShadingImagePart(const XPSShadingImage& image, const std::string& name, iPartWriter& parts,
                           const xps::XPSContext& context) {
    PDF::PDFRasterizer* rasterizer = parts.ResourceRasterizer();
    // With no rasteriser to draw with, the name still gets a part, so references to it resolve.
    if (!rasterizer) return WriteRasterPlaceholder(parts, name, true, "Shading");
    UInt32 width = 0, height = 0;
    ShadingImageSize(context, image.m_area.Width(), image.m_area.Height(), width, height);
    std::vector<UInt8>& pixels = parts.ScratchPixels();
    std::string messages;
    try {
        messages = RenderShadingPixels(*rasterizer, image, width, height, pixels);
    } catch (const Common::Exception& e) {
        // Resource failures go on to the caller instead of being handled as a problem of this one
        // shading.
        if (Common::IsResourceFailure(e)) throw;
        parts.PartBegin(name);
        const UInt8 zero[4] = {0, 0, 0, 0};
        Filters::ExtBufInputFilter source(zero, 4);
        Filters::FilterReader reader(&source);
        Filters::PNGCompress(parts.CurrentWriter(), reader, 1, 1, 4, 3, kShadingImageDpi, 8, nullptr, nullptr, 0, -1);
        parts.PartEnd();
        Common::Report(KZR_SITE("false", "WriteResourcePart"),
                       "Shading %s was not rendered: %s; a placeholder is written", name.c_str(), e.GetMessage());
    }
    UnpremultiplyBgraToRgba(pixels.data(), UInt64(width) * height);
    WriteRgbaPng(parts, name, pixels.data(), width, height);
    // Drawn in part: the part stands, the report says why it may lack pieces.
    if (!messages.empty())
        Common::Report(KZR_SITE("false", "WriteResourcePart"), "Shading %s: %s", name.c_str(), messages.c_str());
}

}  // namespace kzr::tesselink

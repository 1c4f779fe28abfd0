// Luminosity soft masks drawn into gray-with-alpha image parts: the mask
// group is rendered over its backdrop and each pixel's luminosity becomes
// the alpha of black.
#include "Tesselink/RasterResources.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageCompress.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Content/SoftMask.h"
#include "PDF/Function/Function.h"
#include "PDF/Render/PDFRasterizer.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "Tesselink/Helpers.h"
#include "Tesselink/MaskRows.h"
#include "Tesselink/PartWriter.h"
#include "Tesselink/TesselinkResources.h"

namespace kzr::tesselink {

namespace {

constexpr double kMaskDpi = 96;

// v x 255.1 truncated, held to a byte (1.0 gives 255, 0.5 gives 127).
UInt8 BackdropByte(double v) {
    const double t = v * 255.1;
    if (!(t > 0)) return 0;
    return t >= 255 ? UInt8(255) : static_cast<UInt8>(t);
}

// The backdrop as one opaque BGRA pixel: /BC in the group's colour space,
// else black. /BC is taken to RGB as the group's paints are, so a
// backdrop that equals a paint gives the same luminosity (a gray reading
// of CMYK would not).
void BackdropPixel(const PDF::SoftMask& mask, UInt8 (&px)[4]) {
    px[0] = px[1] = px[2] = 0;
    px[3] = 255;
    // The colour space is read only for a /BC array.
    SDF::Obj* entry = mask.GetSDFObj()->FindObj(SDF::Name("BC"));
    if (!entry || !entry->IsArray()) return;
    const PDF::ColorSpace cs = mask.GetColorSpace();
    Common::ColorComponents bc;
    if (cs.IsEmpty() || !mask.GetBackdropColor(bc) || bc.GetCount() == 0) return;
    Common::ColorComponents rgb;
    cs.Convert2RGB(bc, rgb);
    px[0] = BackdropByte(rgb[2]);
    px[1] = BackdropByte(rgb[1]);
    px[2] = BackdropByte(rgb[0]);
}

// The table of floor(255 f(v / 255) + 0.5) of the mask's /TR; false for
// none, /Identity or a function that is not of one value to one value.
bool TransferTable(const PDF::SoftMask& mask, UInt8 (&table)[256]) {
    SDF::Obj* tr = mask.GetTransferFunction();
    if (!tr || !(tr->IsDict() || tr->IsStream())) return false;
    PDF::Function f;
    try {
        f = PDF::Function(tr);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn(KZR_SITE("TR", "WriteSoftMaskPart"), "Invalid soft-mask transfer function.");
        return false;
    }
    if (f.GetInputCardinality() != 1 || f.GetOutputCardinality() != 1) {
        Common::Warn(KZR_SITE("TR", "WriteSoftMaskPart"), "Invalid soft-mask transfer function.");
        return false;
    }
    for (int v = 0; v < 256; ++v) {
        const double in = v / 255.0;
        double out = 0;
        f.Eval(&in, &out);
        const double t = std::floor(255 * out + 0.5);
        table[v] = t == t ? static_cast<UInt8>(std::clamp(t, 0.0, 255.0)) : 0;
    }
    return true;
}

// The group drawn over its backdrop into pixels: height rows of 4 x width
// bytes, blue, green, red, alpha; the first row is the bottom of the box.
void RenderGroup(const XPSSoftMask& resource, PDF::PDFRasterizer& rasterizer, std::vector<UInt8>& pixels) {
    const PDF::SoftMask mask(resource.m_key);
    if (!mask.IsValid()) KZR_FAIL("Invalid Soft Mask.");
    const UInt32 w = resource.m_width, h = resource.m_height;
    const UInt64 bytes = UInt64(w) * h * 4;
    if (w == 0 || h == 0 || bytes > kMaxMaskRenderBytes) KZR_FAIL("Soft mask too large");
    UInt8 backdrop[4];
    BackdropPixel(mask, backdrop);
    pixels.resize(static_cast<std::size_t>(bytes));
    for (UInt64 i = 0; i < bytes; i += 4) std::copy(backdrop, backdrop + 4, pixels.begin() + std::ptrdiff_t(i));

    PDF::Rect area;
    if (mask.GetBBox(area)) {
        area.Normalize();
    } else {
        // No box of its own: as much of the group as the pixels show.
        area = TransformRectBBox(resource.m_matrix.Inverse(), PDF::Rect(0, 0, w, h));
    }
    PDF::IPDFElementReader& reader = rasterizer.GetReader();
    // The group's own /Resources come first; names it lacks are looked up
    // in those of the content that set the mask.
    const PDF::ElementReaderGuard level = reader.ScopedBegin(mask.GetGroupForm(), resource.mp_resources, nullptr, true);
    rasterizer.GetRasterizer().RasterizeContent(pixels.data(), Int32(w), Int32(h), Int64(w) * 4, 4, 4, 0, false,
                                                reader, resource.m_matrix, area, nullptr);
}

void WritePng(iPartWriter& parts, const UInt8* rows, UInt32 width, UInt32 height) {
    Filters::ExtBufInputFilter source(rows, UInt64(2) * width * height);
    Filters::FilterReader reader(&source);
    Filters::PNGCompress(parts.CurrentWriter(), reader, height, width, UInt64(2) * width, 1, kMaskDpi, 8, nullptr,
                         nullptr, 0, -1);
}

// A mask that could not be drawn leaves what is under it shown: one opaque
// pixel, stretched over the mask's box. Content hidden by a failure would
// be lost without a trace on the page, and the mask box that is too large
// to draw is likewise left out.
void WriteShowAllPlaceholder(iPartWriter& parts, const std::string& name, const char* why) {
    parts.PartBegin(name);
    const UInt8 opaque[2] = {0, 255};
    WritePng(parts, opaque, 1, 1);
    parts.PartEnd();
    Common::Report(KZR_SITE("false", "WriteResourcePart"), "Soft mask %s %s; it is left out", name.c_str(), why);
}

}  // namespace

void WriteSoftMaskPart(const XPSSoftMask& mask, const std::string& name, iPartWriter& parts, const xps::XPSContext&) {
    PDF::PDFRasterizer* rasterizer = parts.ResourceRasterizer();
    if (!rasterizer) return WriteShowAllPlaceholder(parts, name, "was not rendered");
    std::vector<UInt8>& pixels = parts.ScratchPixels();
    const UInt32 w = mask.m_width, h = mask.m_height;
    std::string failure;
    try {
        RenderGroup(mask, *rasterizer, pixels);
        UInt8 table[256];
        const bool transfer = TransferTable(PDF::SoftMask(mask.m_key), table);
        LuminosityToAlpha2(pixels.data(), UInt64(4) * w, w, h, transfer ? table : nullptr, pixels.data());
        pixels.resize(static_cast<std::size_t>(UInt64(2) * w * h));
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        failure = std::string("could not be rendered: ") + e.GetMessage();
    }
    if (!failure.empty()) return WriteShowAllPlaceholder(parts, name, failure.c_str());

    parts.PartBegin(name);
    try {
        WritePng(parts, pixels.data(), w, h);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        // A part that cannot be begun again is closed as it is.
        if (!parts.PartDiscard()) {
            parts.PartEnd();
            throw;
        }
        failure = std::string("could not be encoded: ") + e.GetMessage();
    }
    if (!failure.empty()) return WriteShowAllPlaceholder(parts, name, failure.c_str());
    parts.PartEnd();
}

}  // namespace kzr::tesselink

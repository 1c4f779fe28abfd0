// Writing the queued resources as parts of their own: font programs, image
// files and pattern dictionaries. Every image part declares 96 dpi.
#include <algorithm>
#include <cstring>
#include <functional>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageCompress.h"
#include "Filters/MemoryFilter.h"
#include "Filters/OneBitBoxReduce.h"
#include "PDF/Font/TType/OpenTypeCreator.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageConverters.h"
#include "PDF/Image/ImageExport.h"
#include "PDF/Image/ImageSlicePlan.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "Tesselink/ConvertFont.h"
#include "Tesselink/OrderedParts.h"
#include "Tesselink/PartWriter.h"
#include "Tesselink/RasterResources.h"
#include "Tesselink/TesselinkResources.h"
#include "XPS/TextHelpers.h"
#include "XPS/XPSContext.h"

namespace kzr::tesselink {
namespace {

constexpr double kImageDpi = 96;

// One row per Process, made by a callback: lets the encoders read images
// row by row that are never held whole.
class RowFilter : public Filters::BufFilter {
public:
    using Fill = std::function<void(UInt32 row, UInt8* out)>;
    RowFilter(UInt64 row_bytes, UInt32 rows, Fill fill)
        : Filters::BufFilter(nullptr, std::max<UInt64>(row_bytes, 1)),
          m_row_bytes(row_bytes),
          m_rows(rows),
          m_fill(std::move(fill)) {}
    const char* GetName() const override { return "RowFilter"; }
    void Flush() override {}
    UInt64 Process() override {
        if (m_row >= m_rows || m_row_bytes == 0) return 0;
        std::memset(mp_buf_begin, 0, static_cast<std::size_t>(m_row_bytes));
        m_fill(m_row++, mp_buf_begin);
        return m_row_bytes;
    }

private:
    UInt64 m_row_bytes;
    UInt32 m_rows;
    UInt32 m_row = 0;
    Fill m_fill;
};

// Sequential row reading of a filter: rows asked in non-decreasing order.
class RowSource {
public:
    RowSource(Filters::FilterPtr filter, UInt64 row_bytes)
        : m_filter(std::move(filter)), m_reader(m_filter.get()), m_row(static_cast<std::size_t>(row_bytes)) {}
    const UInt8* Row(Int64 y) {
        while (m_at < y) {
            const UInt64 n = m_reader.Read(m_row.data(), m_row.size());
            if (n < m_row.size()) std::fill(m_row.begin() + static_cast<std::ptrdiff_t>(n), m_row.end(), 0);
            ++m_at;
        }
        return m_row.data();
    }

private:
    Filters::FilterPtr m_filter;
    Filters::FilterReader m_reader;
    std::vector<UInt8> m_row;
    Int64 m_at = -1;
};

void Png(Filters::FilterWriter& out, Filters::Filter& rows, UInt32 height, UInt32 width, UInt64 row_bytes, int kind,
         int bits, const UInt8* palette = nullptr, const UInt8* transparency = nullptr, int entries = 0) {
    Filters::FilterReader reader(&rows);
    Filters::PNGCompress(out, reader, height, width, row_bytes, kind, kImageDpi, bits, palette, transparency, entries,
                         -1);
}

bool OverBufferCap(int width, int height) {
    return static_cast<UInt64>(std::max(width, 0)) * static_cast<UInt64>(std::max(height, 0)) * 4 >
           kMaxBufferedImageBytes;
}

// The image with its soft mask (else its /Mask stream) as alpha, row by row,
// at the larger of the two sizes (nearest sample); a colour-key /Mask
// array gives its alpha through the RGBA converter. A JPEG 2000 image with
// neither but a soft mask in its data (/SMaskInData) takes its opacity
// channel, at the image's size.
void WriteMergedRgba(const PDF::ImageBase& image, Filters::FilterWriter& out) {
    const int wi = image.GetImageWidth(), hi = image.GetImageHeight();
    PDF::CheckedImageDataSize(wi, hi, 8, 4);
    SDF::Obj* mask = image.GetSoftMask();
    bool invert = mask == nullptr;
    const bool no_mask = mask == nullptr && image.GetMask() == nullptr;
    if (!mask) mask = image.GetMask();
    if (mask && !mask->IsStream()) mask = nullptr;
    int wm = 0, hm = 0;
    if (mask) {
        const PDF::Image m(mask);
        wm = m.GetImageWidth();
        hm = m.GetImageHeight();
        if (wm <= 0 || hm <= 0) mask = nullptr;
    }
    const int w = mask ? std::max(wi, wm) : wi;
    const int h = mask ? std::max(hi, hm) : hi;
    PDF::CheckedImageDataSize(w, h, 8, 4);
    RowSource colour(std::make_unique<PDF::Image2RGBA>(image), UInt64(4) * static_cast<UInt64>(wi));
    std::unique_ptr<RowSource> alpha;
    if (mask) {
        alpha = std::make_unique<RowSource>(std::make_unique<PDF::Image2Gray>(mask), static_cast<UInt64>(wm));
    } else if (no_mask && image.GetSDFObj()) {
        if (Filters::FilterPtr in_data = PDF::Image(image.GetSDFObj()).GetSoftMaskInData()) {
            alpha = std::make_unique<RowSource>(std::move(in_data), static_cast<UInt64>(wi));
            wm = wi;
            hm = hi;
            invert = false;
        }
    }
    RowFilter rows(UInt64(4) * static_cast<UInt64>(w), static_cast<UInt32>(h), [&](UInt32 y, UInt8* px) {
        const UInt8* c = colour.Row(Int64(y) * hi / h);
        const UInt8* a = alpha ? alpha->Row(Int64(y) * hm / h) : nullptr;
        for (Int64 x = 0; x < w; ++x, px += 4) {
            std::memcpy(px, c + 4 * (x * wi / w), 4);
            if (a) {
                const UInt8 v = a[x * wm / w];
                px[3] = invert ? static_cast<UInt8>(255 - v) : v;
            }
        }
    });
    Png(out, rows, static_cast<UInt32>(h), static_cast<UInt32>(w), UInt64(4) * static_cast<UInt64>(w), 3, 8);
}

// A soft mask's gray samples as the alpha of black, row by row.
void WriteGrayAsAlpha(SDF::Obj* smask, Filters::FilterWriter& out) {
    const PDF::Image image(smask);
    const int w = image.GetImageWidth(), h = image.GetImageHeight();
    PDF::CheckedImageDataSize(w, h, 8, 2);
    RowSource gray(std::make_unique<PDF::Image2Gray>(smask), static_cast<UInt64>(w));
    RowFilter rows(UInt64(2) * static_cast<UInt64>(w), static_cast<UInt32>(h), [&](UInt32 y, UInt8* px) {
        const UInt8* g = gray.Row(y);
        for (int x = 0; x < w; ++x) px[2 * x + 1] = g[x];
    });
    Png(out, rows, static_cast<UInt32>(h), static_cast<UInt32>(w), UInt64(2) * static_cast<UInt64>(w), 1, 8);
}

// The bytes of an in-memory encoding into the part.
void CopyOut(Filters::MemoryFilter& memory, Filters::FilterWriter& out) {
    out.WriteBuffer(memory.GetBuffer(), memory.Count());
}

void WritePlaceholder(Filters::FilterWriter& out, Int32 encoding, bool rgba) {
    const UInt8 zero[4] = {0, 0, 0, 0};
    Filters::ExtBufInputFilter source(zero, rgba ? 4 : 1);
    Filters::FilterReader reader(&source);
    if (encoding == e_enc_tiff) {
        Filters::MemoryFilter memory(16000, false);
        Filters::FilterWriter writer(&memory);
        Filters::TIFFCompress(writer, reader, 1, 1, 1, 0, kImageDpi, kImageDpi, 8, nullptr);
        writer.Flush();
        CopyOut(memory, out);
    } else if (encoding == e_enc_jpeg) {
        Filters::MemoryFilter memory(16000, false);
        Filters::JPEGCompress(memory, reader, 1, 1, 1, 0, kImageDpi, 8, -1, true);
        CopyOut(memory, out);
    } else {
        Filters::PNGCompress(out, reader, 1, 1, rgba ? 4 : 1, rgba ? 3 : 0, kImageDpi, 8, nullptr, nullptr, 0, -1);
    }
}

// Writes one image part; a failure while encoding leaves a 1 x 1 placeholder
// under the same name and is then thrown on, for the walk to report.
void WriteImagePart(iPartWriter& parts, const std::string& name, Int32 encoding, bool rgba_placeholder,
                    const std::function<void(Filters::FilterWriter&)>& body) {
    parts.PartBegin(name);
    try {
        body(parts.CurrentWriter());
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        if (!parts.PartDiscard()) {
            parts.PartEnd();
            Common::Report(KZR_SITE("false", "WriteResourcePart"), "Image %s: %s", name.c_str(), e.GetMessage());
        }
        parts.PartBegin(name);
        WritePlaceholder(parts.CurrentWriter(), encoding, rgba_placeholder);
        parts.PartEnd();
        Common::Report(KZR_SITE("false", "WriteResourcePart"), "Image %s: %s; a placeholder is written", name.c_str(),
                       e.GetMessage());
    }
    parts.PartEnd();
}

void WriteTiff(const PDF::ImageBase& image, Filters::FilterWriter& out) {
    if (OverBufferCap(image.GetImageWidth(), image.GetImageHeight())) KZR_FAIL("The image is too large for TIFF");
    Filters::MemoryFilter memory(32000, false);
    Filters::FilterWriter writer(&memory);
    PDF::ExportAsTiff(image, writer, kImageDpi);
    writer.Flush();
    CopyOut(memory, out);
}

// The part of a one-bit image too large to be written whole, shrunk by
// factor (ImagePartReduction): grey, a soft mask's grey as the alpha of
// black, or a stencil in its colour with its coverage as alpha.
void WriteShrunkOneBit(const XPSResource& resource, const PDF::Image& image, UInt32 factor,
                       Filters::FilterWriter& out) {
    const bool stencil = image.IsImageMask();
    UInt8 bytes[2];
    PDF::parallel_pipeline::OneBitSampleBytes(stencil, stencil ? PDF::ColorSpace() : image.GetImageColorSpace(),
                                              image.GetDecodeArray(), bytes);
    auto shrunk = std::make_unique<Filters::OneBitBoxReduce>(
        image.GetImageData(), static_cast<UInt32>(image.GetImageWidth()), static_cast<UInt32>(image.GetImageHeight()),
        factor, bytes[0], bytes[1]);
    const UInt32 w = shrunk->GetOutputWidth(), h = shrunk->GetOutputHeight();
    const int type = resource.GetType();
    if (type == e_xps_image) return Png(out, *shrunk, h, w, w, 0, 8);
    RowSource values(std::move(shrunk), w);
    if (type == e_xps_soft_mask_image) {
        RowFilter rows(UInt64(2) * w, h, [&](UInt32 y, UInt8* px) {
            const UInt8* g = values.Row(y);
            for (UInt32 x = 0; x < w; ++x) px[2 * x + 1] = g[x];
        });
        return Png(out, rows, h, w, UInt64(2) * w, 1, 8);
    }
    const UInt32 c = static_cast<const XPSColoredImage&>(resource).m_color;
    const UInt8 rgb[3] = {static_cast<UInt8>(c), static_cast<UInt8>(c >> 8), static_cast<UInt8>(c >> 16)};
    RowFilter rows(UInt64(4) * w, h, [&](UInt32 y, UInt8* px) {
        const UInt8* coverage = values.Row(y);
        for (UInt32 x = 0; x < w; ++x, px += 4) {
            std::memcpy(px, rgb, 3);
            px[3] = coverage[x];
        }
    });
    Png(out, rows, h, w, UInt64(4) * w, 3, 8);
}

// A PNG image part. A package takes every PNG colour type; without the
// package flag only palette, RGB and RGBA are written, masks left out.
void ExportPng(const xps::XPSContext& context, const PDF::ImageBase& image, Filters::FilterWriter& out,
               const UInt8* stencil, bool opacity_mask) {
    if (context.IsPackage()) {
        PDF::ExportAsPng(image, out, true, stencil, opacity_mask, false, kImageDpi);
    } else {
        PDF::ExportAsPngBasic(image, out, stencil, opacity_mask, false, false, kImageDpi);
    }
}

void WriteImageXObject(const XPSResource& resource, const xps::XPSContext& context, Filters::FilterWriter& out) {
    const PDF::Image image(resource.m_key);
    const int type = resource.GetType();
    if (const UInt32 factor = ImagePartReduction(resource); factor > 1) {
        return WriteShrunkOneBit(resource, image, factor, out);
    }
    if (resource.m_encoding == e_enc_tiff) {
        if (image.GetComponentNum() != 4) KZR_FAIL("A TIFF image part needs four components");
        WriteTiff(image, out);
        return;
    }
    if (resource.m_encoding == e_enc_jpeg) {
        PDF::ColorSpace cs;
        if (image.IsImageMask()) {
            cs = PDF::ColorSpace::CreateDeviceGray();
        } else if (resource.m_key->FindObj(SDF::Name("ColorSpace"))) {
            cs = image.GetImageColorSpace();
        } else {
            cs = PDF::ColorSpace::CreateDeviceRGB();
        }
        const int t = cs.GetType();
        if (t == PDF::ColorSpace::e_cal_rgb || t == PDF::ColorSpace::e_cal_gray) {
            const int w = image.GetImageWidth(), h = image.GetImageHeight();
            PDF::CheckedImageDataSize(w, h, 8, 3);
            PDF::Image2RGB rgb(image);
            Filters::FilterReader reader(&rgb);
            Filters::MemoryFilter memory(32000, false);
            Filters::JPEGCompress(memory, reader, static_cast<UInt32>(h), static_cast<UInt32>(w), UInt64(3) * w, 1,
                                  kImageDpi, 8, -1, true);
            CopyOut(memory, out);
        } else {
            PDF::ExportImage(image, &out, true, kImageDpi);
        }
        return;
    }
    const bool big = OverBufferCap(image.GetImageWidth(), image.GetImageHeight());
    if (type == e_xps_soft_mask_image) {
        if (big) return WriteGrayAsAlpha(resource.m_key, out);
        ExportPng(context, image, out, nullptr, true);
        return;
    }
    const UInt8* stencil = nullptr;
    UInt8 rgb[3];
    if (type == e_xps_colored_image) {
        const UInt32 c = static_cast<const XPSColoredImage&>(resource).m_color;
        rgb[0] = static_cast<UInt8>(c);
        rgb[1] = static_cast<UInt8>(c >> 8);
        rgb[2] = static_cast<UInt8>(c >> 16);
        stencil = rgb;
    }
    if (big && !image.IsImageMask()) return WriteMergedRgba(image, out);
    ExportPng(context, image, out, stencil, false);
}

void WriteInlineImage(const XPSInlineImage& image, const xps::XPSContext& context, Filters::FilterWriter& out) {
    if (image.m_encoding == e_enc_tiff) return WriteTiff(image, out);
    UInt8 rgb[3];
    const UInt8* stencil = nullptr;
    if (image.m_has_color) {
        const ColoredImage key(nullptr, image.m_color);
        std::memcpy(rgb, key.rgb, 3);
        stencil = rgb;
    }
    ExportPng(context, image, out, stencil, false);
}

// Opaque black where the image shows, transparent where the colour key matched.
void WriteColorKeyMask(const XPSColorKeyMask& mask, Filters::FilterWriter& out) {
    KZR_VERIFY(mask.mp_image, "A colour-key mask needs its image");
    const PDF::Image image(mask.mp_image);
    const int w = image.GetImageWidth(), h = image.GetImageHeight();
    PDF::CheckedImageDataSize(w, h, 8, 4);
    RowSource rgba(std::make_unique<PDF::Image2RGBA>(image), UInt64(4) * static_cast<UInt64>(w));
    const UInt64 row_bytes = (static_cast<UInt64>(w) + 7) / 8;
    RowFilter rows(row_bytes, static_cast<UInt32>(h), [&](UInt32 y, UInt8* bits) {
        const UInt8* px = rgba.Row(y);
        for (int x = 0; x < w; ++x) {
            if (px[4 * x + 3] == 0) bits[x / 8] |= static_cast<UInt8>(0x80 >> (x % 8));
        }
    });
    const UInt8 palette[6] = {0, 0, 0, 255, 255, 255};
    const UInt8 transparency[2] = {255, 0};
    Png(out, rows, static_cast<UInt32>(h), static_cast<UInt32>(w), row_bytes, 4, 1, palette, transparency, 2);
}

void Report(const Common::Exception& e, void (*error_callback)(const char*, void*), void* data) {
    if (error_callback) error_callback(e.GetMessage(), data);
}

}  // namespace

void WriteRasterPlaceholder(iPartWriter& parts, const std::string& name, bool rgba, const char* what) {
    parts.PartBegin(name);
    WritePlaceholder(parts.CurrentWriter(), e_enc_png, rgba);
    parts.PartEnd();
    Common::Report(KZR_SITE("false", "WriteResourcePart"), "%s %s was not rendered; a placeholder is written", what,
                   name.c_str());
}

void WriteResourcePart(XPSType& resource, iPartWriter& parts, xps::XPSContext& context,
                       void (*error_callback)(const char*, void*), void* data) {
    const int type = resource.GetType();
    if (type == e_xps_color_map) {
        // Each coloured image on its own, so one failure spares the others.
        for (auto& entry : static_cast<XPSColorMap&>(resource).m_images) {
            try {
                WriteResourcePart(*entry.second, parts, context, error_callback, data);
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
                Report(e, error_callback, data);
            }
        }
        return;
    }
    auto& res = static_cast<XPSResource&>(resource);
    const std::string name = ResourcePartName(res, context);
    switch (type) {
        case e_xps_font: {
            CFF::OpenTypeCreator creator;
            WriteFontPart(static_cast<XPSFont&>(res), creator, parts, context);
            break;
        }
        case e_xps_image:
        case e_xps_colored_image:
        case e_xps_soft_mask_image:
            WriteImagePart(parts, name, res.m_encoding, false,
                           [&](Filters::FilterWriter& out) { WriteImageXObject(res, context, out); });
            break;
        case e_xps_inline_image:
            WriteImagePart(parts, name, res.m_encoding, false, [&](Filters::FilterWriter& out) {
                WriteInlineImage(static_cast<const XPSInlineImage&>(res), context, out);
            });
            break;
        case e_xps_rgba_image:
            WriteImagePart(parts, name, e_enc_png, true, [&](Filters::FilterWriter& out) {
                WriteMergedRgba(PDF::Image(res.m_key), out);
            });
            break;
        case e_xps_color_key_mask:
            WriteImagePart(parts, name, e_enc_png, false, [&](Filters::FilterWriter& out) {
                WriteColorKeyMask(static_cast<const XPSColorKeyMask&>(res), out);
            });
            break;
        case e_xps_soft_mask:
            WriteSoftMaskPart(static_cast<const XPSSoftMask&>(res), name, parts, context);
            break;
        case e_xps_shading_image:
            WriteShadingImagePart(static_cast<const XPSShadingImage&>(res), name, parts, context);
            break;
        case e_xps_xobject:
            WriteRasterPlaceholder(parts, name, false, "Region");
            break;
        case e_xps_pattern: {
            parts.PartBegin(name);
            Filters::FilterWriter& out = parts.CurrentWriter();
            xps::WriteXMLDeclaration(out);
            static_cast<XPSPattern&>(res).m_dictionary.Write(context, out);
            parts.PartEnd();
            break;
        }
        default:
            break;
    }
}

void WriteAllResources(FontResourceCache& fonts, ImageResourceCache& images, iPartWriter& parts,
                       xps::XPSContext& context, void (*error_callback)(const char*, void*), void* data) {
    while (XPSFont* font = fonts.PopQueued()) {
        try {
            fonts.WritePart(*font, parts, context);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Report(e, error_callback, data);
        }
    }
    // Image parts are encoded on the workers and written in queue order.
    OrderedPartWriter ordered(parts, 0, error_callback, data);
    try {
        while (XPSResource* resource = images.PopQueued()) {
            try {
                WriteResourcePart(*resource, ordered, context, error_callback, data);
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
                Report(e, error_callback, data);
            }
        }
    } catch (...) {
        ordered.Finish();
        throw;
    }
    ordered.Finish();
}

}  // namespace kzr::tesselink

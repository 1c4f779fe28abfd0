// Pages with effects that XPS cannot express: rendered with and without
// them, and given an overlay of the pixels that differ, or replaced by the
// rendered page.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageCompress.h"
#include "Filters/MemoryFilter.h"
#include "PDF/DispCache/InterruptedException.h"
#include "PDF/Render/PDFRasterizer.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/DirtyFlagsRestorer.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "Tesselink/FallbackCompare.h"
#include "Tesselink/Helpers.h"
#include "Tesselink/TesselinkImpl.h"
#include "Tesselink/TesselinkResources.h"
#include "XPS/Brushes.h"
#include "XPS/Element.h"
#include "XPS/FixedPage.h"
#include "XPS/Path.h"
#include "XPS/URI.h"

namespace kzr::tesselink {

namespace {

// Past this many bytes in one buffer the rasteriser's memory is given back
// after the page.
constexpr UInt64 kReleaseRasterizerBytes = 500000000;
// An overlay over more of the page than this replaces the page.
constexpr double kReplaceFraction = 0.9;
constexpr double kFallbackImageDpi = 96.0;

// A rendering that did not complete; the page keeps its translation.
struct FallbackFailure {
    std::string message;
};

// Pixel size of the box at r dots per inch, as the writing context counts it.
void RasterSizeAt(double width, double height, UInt32 r, UInt32& w, UInt32& h) {
    auto pixels = [](double v) -> UInt32 {
        const double c = std::ceil(v);
        if (!(c > 0.0)) return 1;
        return c >= 32768.0 ? 32768u : static_cast<UInt32>(c);
    };
    w = pixels(width * r / 72.0);
    h = pixels(height * r / 72.0);
}

// Messages of the rasteriser during one of our renders.
void KeepRasterMessage(const char* message, void* data) {
    auto* text = static_cast<std::string*>(data);
    if (message && text->empty()) *text = message;
}

// The converter's page-group dictionary on a page without "Group", for the
// renders only: taken off again afterwards and the page's changed flags put
// back, so the document reads as it did.
class ScopedPageGroup {
public:
    ScopedPageGroup(SDF::Obj* page, const SDF::Obj* group) {
        if (!page || !group || !page->IsDict() || page->FindObj(SDF::Name("Group"))) return;
        SDF::Indirect* indirect = page->GetIndirect();
        if (!indirect) return;
        m_restorer.emplace(*indirect);
        page->Put(SDF::Name("Group"), group->Clone());
        mp_page = page;
    }
    ~ScopedPageGroup() {
        if (mp_page) {
            try {
                mp_page->Erase(SDF::Name("Group"));
            } catch (...) {
                // The entry stays; the package is not affected.
            }
        }
    }
    ScopedPageGroup(const ScopedPageGroup&) = delete;
    ScopedPageGroup& operator=(const ScopedPageGroup&) = delete;

private:
    // Declared first: restored after the entry is gone.
    std::optional<SDF::DirtyFlagsRestorer> m_restorer;
    SDF::Obj* mp_page = nullptr;
};

// The encoded image of rows of pixels (3 or 4 bytes each) as PNG at 96 dpi.
std::string EncodeFallbackPng(const UInt8* pixels, UInt32 width, UInt32 height, int bytes_per_pixel) {
    const UInt64 row_bytes = UInt64(width) * UInt64(bytes_per_pixel);
    Filters::ExtBufInputFilter source(pixels, row_bytes * height);
    Filters::FilterReader reader(&source);
    Filters::MemoryFilter memory(64 * 1024, false);
    {
        Filters::FilterWriter writer(&memory);
        Filters::PNGCompress(writer, reader, height, width, row_bytes, bytes_per_pixel == 4 ? 3 : 2,
                             kFallbackImageDpi, 8, nullptr, nullptr, 0, -1);
        writer.Flush();
    }
    return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.Count()));
}

}  // namespace

PDF::PDFRasterizer& TesselinkImpl::GetRasterizer() {
    if (!mp_rasterizer) {
        mp_rasterizer = std::make_unique<PDF::PDFRasterizer>(true, PDF::PDFRasterizer::e_builtin);
        m_rasterizer_reads_lists = false;
    }
    PDF::BuiltInRasterizer& r = mp_rasterizer->GetRasterizer();
    r.SetGroupFlags(true);
    r.SetBlendModes(true);
    r.SetOverprintActive(false);
    return *mp_rasterizer;
}

void TesselinkImpl::ReleasePageImage() {
    mp_page_image = nullptr;
    std::string().swap(m_page_image_png);
}

void TesselinkImpl::RenderPageImage(const PDF::Page& page, const Common::Matrix2D& page_matrix, int& render_mode) {
    ReleasePageImage();
    if (render_mode == 1) return;
    std::string failure;
    try {
        RenderAndCompare(page, page_matrix, render_mode);
        return;
    } catch (const FallbackFailure& f) {
        failure = f.message;
    } catch (const PDF::InterruptedException&) {
        failure = "the rendering was cancelled";
    } catch (const std::bad_alloc&) {
        failure = "Error: out of memory";
    } catch (const Common::Exception& e) {
        failure = std::string("Error: ") + e.GetMessage();
    }
    ReleasePageImage();
    render_mode = 1;
    std::snprintf(m_text_buffer, sizeof m_text_buffer, "Page %u: the page could not be rendered and is kept as "
                  "converted: ", m_pdf_page_number);
    ReportError((m_text_buffer + failure).c_str());
}

void TesselinkImpl::RenderAndCompare(const PDF::Page& page, const Common::Matrix2D& page_matrix, int& render_mode) {
    if (mp_render_fault) mp_render_fault();
    PDF::Rect box = page.GetCropBox();
    box.Normalize();
    const double box_w = box.Width(), box_h = box.Height();
    if (!(box_w > 0) || !(box_h > 0)) throw FallbackFailure{"the page has no area"};

    UInt32 W = 0, H = 0;
    UInt32 r = m_context.GetRasterSize(box_w, box_h, W, H);
    // First render, second render and overlay are held at once, and the
    // rasteriser draws a page with transparency through a page layer of
    // its own.
    const UInt64 buffers = render_mode == 2 ? 4 : 2;
    auto bytes_at = [&](UInt32 w, UInt32 h) { return buffers * 4 * UInt64(w) * UInt64(h); };
    if (bytes_at(W, H) > m_max_fallback_bytes) {
        const UInt32 requested = r;
        UInt32 lower = static_cast<UInt32>(
            std::floor(r * std::sqrt(double(m_max_fallback_bytes) / double(bytes_at(W, H)))));
        for (; lower >= 1; --lower) {
            RasterSizeAt(box_w, box_h, lower, W, H);
            if (bytes_at(W, H) <= m_max_fallback_bytes) break;
        }
        if (lower < 1) throw FallbackFailure{"the page is too large to render"};
        r = lower;
        std::snprintf(m_text_buffer, sizeof m_text_buffer,
                      "Page %u: rendered at %u dpi instead of %u, within the memory allowed for rendering",
                      m_pdf_page_number, r, requested);
        ReportError(m_text_buffer);
    }
    const double s = r / 72.0;
    // Rows from the top of the box down.
    const Common::Matrix2D device(s, 0, 0, -s, -box.x1 * s, box.y2 * s);

    const UInt64 pixel_count = UInt64(W) * UInt64(H);
    const UInt64 buffer_bytes = pixel_count * 4;
    const Int32 stride = static_cast<Int32>(W * 4);

    // Kept buffers are freed after the page when they are large or the rasteriser is let go.
    struct BufferRelease {
        TesselinkImpl* converter;
        bool release;
        ~BufferRelease() {
            if (!release) return;
            RenderBuffer().swap(converter->m_fallback_first);
            RenderBuffer().swap(converter->m_fallback_second);
            RenderBuffer().swap(converter->m_fallback_overlay);
        }
    } buffer_release{this, 3 * buffer_bytes > kKeepFallbackBytes || buffer_bytes > kReleaseRasterizerBytes};

    if (!mp_page_group) {
        auto group = std::make_unique<SDF::Dict>();
        SDF::PutName(*group, "Type", "Group");
        SDF::PutName(*group, "S", "Transparency");
        SDF::PutName(*group, "CS", "DeviceCMYK");
        group->Put(SDF::Name("I"), new SDF::Bool(false));
        group->Put(SDF::Name("K"), new SDF::Bool(false));
        mp_page_group = std::move(group);
    }
    ScopedPageGroup page_group(m_overprint_simulation ? page.GetSDFObj() : nullptr, mp_page_group.get());

    PDF::PDFRasterizer& rasterizer = GetRasterizer();
    if (!m_rasterizer_reads_lists) {
        // The second render replays what the first one read.
        rasterizer.SetDispListCaching(true);
        m_rasterizer_reads_lists = true;
    }
    PDF::BuiltInRasterizer& engine = rasterizer.GetRasterizer();
    std::string message;
    // The settings of the page renders are taken back for the rasteriser's
    // other users.
    struct SettingsGuard {
        PDF::BuiltInRasterizer* engine;
        void Restore() {
            if (!engine) return;
            engine->SetErrorReportProc(nullptr, nullptr);
            engine->SetOverprintMode(2);
            engine->SetGroupFlags(true);
            engine->SetBlendModes(true);
            engine = nullptr;
        }
        ~SettingsGuard() { Restore(); }
    } settings_guard{&engine};
    engine.SetErrorReportProc(&KeepRasterMessage, &message);
    // Annotations as the translation shows them: the same mode, links
    // without the rasteriser's own border.
    engine.SetAnnotationPrintMode(m_print_mode);
    engine.SetLinkBordersOff(true);
    engine.SetAnnotationIconScale(s);
    engine.SetOverprintMode(m_overprint_simulation ? 1 : 0);

    auto render = [&](RenderBuffer& into) {
        // Grown only: a buffer kept from an earlier page is refilled.
        if (into.size() < buffer_bytes) {
            RenderBuffer().swap(into);
            into.assign(static_cast<size_t>(buffer_bytes), 255);
        } else {
            std::memset(into.data(), 255, static_cast<size_t>(buffer_bytes));
        }
        message.clear();
        if (!rasterizer.Rasterize(page, into.data(), static_cast<Int32>(W), static_cast<Int32>(H), stride, 4, false,
                                  device, nullptr, nullptr, nullptr, nullptr))
            throw FallbackFailure{message.empty() ? std::string("the rasteriser drew nothing") : "Error: " + message};
    };

    RenderBuffer& first = m_fallback_first;
    render(first);

    PDF::Rect area(box.x1, box.y2 - H / s, box.x1 + W / s, box.y2);
    UInt32 out_w = W, out_h = H;
    RenderBuffer result;
    const UInt8* encoded = nullptr;
    int bytes_per_pixel = 4;
    // The overlay is put back to zero once its rows are encoded.
    OverlayBox copied_box;
    struct OverlayClear {
        RenderBuffer& overlay;
        const OverlayBox& box;
        UInt32 width;
        ~OverlayClear() { ClearOverlayBox(overlay, box, width); }
    } overlay_clear{m_fallback_overlay, copied_box, W};
    if (render_mode == 2) {
        RenderBuffer& second = m_fallback_second;
        engine.SetGroupFlags(false);
        engine.SetBlendModes(false);
        engine.SetOverprintMode(0);
        render(second);
        engine.SetGroupFlags(true);
        engine.SetBlendModes(true);

        copied_box = CompareRenders(first.data(), second.data(), W, H, m_fallback_overlay);
        const UInt64 copied = copied_box.copied;
        if (copied == 0) {
            render_mode = 1;
        } else if (double(copied) > kReplaceFraction * double(pixel_count)) {
            render_mode = 0;
        } else {
            const Int64 min_x = copied_box.min_x, min_y = copied_box.min_y;
            const Int64 max_x = copied_box.max_x, max_y = copied_box.max_y;
            out_w = static_cast<UInt32>(max_x - min_x + 1);
            out_h = static_cast<UInt32>(max_y - min_y + 1);
            // Cropped to the box of what was copied; rows as wide as the
            // render are encoded where they are.
            if (out_w == W) {
                encoded = m_fallback_overlay.data() + UInt64(min_y) * stride;
            } else {
                result.resize(static_cast<size_t>(UInt64(out_w) * out_h * 4));
                for (Int64 y = 0; y < out_h; ++y)
                    std::memcpy(result.data() + UInt64(y) * out_w * 4,
                                m_fallback_overlay.data() + UInt64(y + min_y) * stride + UInt64(min_x) * 4,
                                static_cast<size_t>(out_w) * 4);
                encoded = result.data();
            }
            if (out_w != W || out_h != H)
                area = PDF::Rect(box.x1 + min_x / s, box.y2 - (max_y + 1) / s, box.x1 + (max_x + 1) / s,
                                 box.y2 - min_y / s);
        }
    }
    if (render_mode == 0) {
        // RGB in place.
        for (UInt64 i = 0; i < pixel_count; ++i) {
            const UInt8* q = first.data() + 4 * i;
            UInt8* p = first.data() + 3 * i;
            const UInt8 blue = q[0], green = q[1], red = q[2];
            p[0] = red;
            p[1] = green;
            p[2] = blue;
        }
        encoded = first.data();
        bytes_per_pixel = 3;
    }
    settings_guard.Restore();
    if (buffer_bytes > kReleaseRasterizerBytes) mp_rasterizer.reset();
    if (render_mode == 1) return;

    // Encoded now, while the page can still stand as translated.
    m_page_image_png = EncodeFallbackPng(encoded, out_w, out_h, bytes_per_pixel);
    mp_page_image = mp_images->NewRenderedImage(area, device, out_w, out_h);
    // The image's first row at the top of its rectangle.
    m_page_image_transform = page_matrix;
    m_page_image_transform *= Common::Matrix2D(1, 0, 0, -1, 0, area.y1 + area.y2);
}

void TesselinkImpl::AddImageOverlay(const XPSXObject& image, const Common::Matrix2D& matrix) {
    xps::Element& path = mp_factory->GetPath();
    path.SetRenderTransform(matrix);
    const xps::Rect placement{image.m_area.x1, image.m_area.y1, image.m_area.x2, image.m_area.y2};
    mp_factory->SetRectangle(placement, false);
    path.SetPathData(&mp_factory->GetPathDataBuilder());
    auto brush = std::make_unique<xps::ImageBrush>();
    brush->SetImageSource(xps::URI(ResourcePartName(image, m_context)));
    brush->SetViewBox(xps::Rect{0, 0, double(image.m_width), double(image.m_height)});
    brush->SetViewPort(placement);
    path.SetFill(std::move(brush));
    path.Write(m_context, *mp_current_writer);
}

void TesselinkImpl::WriteImagePart(const XPSXObject& image) {
    PartBegin(ResourcePartName(image, m_context));
    mp_current_writer->WriteBuffer(m_page_image_png.data(), m_page_image_png.size());
    PartEnd();
}

void TesselinkImpl::WriteRenderedPage(const PDF::Page& page, const XPSXObject& image, const Common::Matrix2D& matrix) {
    m_context.SetPageState(1);
    const UInt32 n = m_context.GetPageCount();
    std::snprintf(m_text_buffer, sizeof m_text_buffer, "%u-rendered.fpage", n);
    const std::string part_name = m_context.GetPagesFolder() + m_text_buffer;
    const double width = PageWidth(page) * kPointsToXPS;
    const double height = PageHeight(page) * kPointsToXPS;
    PartBegin(part_name);
    WriteXMLDeclaration();
    xps::FixedPageHeader header("und", width, height);
    header.WriteStart(m_context, *mp_current_writer);
    AddImageOverlay(image, matrix);
    header.WriteEnd(m_context, *mp_current_writer);
    PartEnd();

    std::snprintf(m_text_buffer, sizeof m_text_buffer, "_rels/%u-rendered.fpage.rels", n);
    Filters::FilterWriter& out =
        BeginMarkupPart(m_context.GetPagesFolder() + m_text_buffer, "Relationships", xps::kRelationshipsNamespace);
    const std::string line = "<Relationship Target=\"" + ResourcePartName(image, m_context) +
                             "\" Id=\"R1\" Type=\"" + BaseNamespace() + "/required-resource\"/>\n";
    out.WriteString(line.c_str());
    out.WriteString("</Relationships>\n");
    PartEnd();

    WriteImagePart(image);
    AddPageContent(part_name, width, height);
}

}  // namespace kzr::tesselink

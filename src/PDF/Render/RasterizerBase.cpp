/*
 * Holds the settings that steer a page's drawing and builds the colour map used for
 * post-processing. Most setters only store a value, which RastBegin and the later drawing steps
 * read, so they belong before the page is drawn. The map can come from two colours, from an image
 * or from ready entries; the three ways meet in SetPostProcessMap, which copies the entries and
 * switches the mode to the colour map. The image way draws a scratch document through a separate
 * PDFDraw.
 */
#include "PDF/Render/RasterizerBase.h"

#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Common/ProcessIdentity.h"
#include "Common/RefCounted.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Image/Image.h"
#include "PDF/OCG/OCMD.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/ColorPostProcess.h"
#include "PDF/Render/PDFDraw.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

RasterizerBase::RasterizerBase()
    : m_field_highlight{Common::ColorComponents(0.87, 0.894, 1.0, 1.0),
                        Common::ColorComponents(0.83, 0.76, 1.0, 1.0),
                        Common::ColorComponents(1.0, 0.0, 0.0, 1.0)} {
    UInt8 identity[16];
    NewRandomUuid(identity);
    // A random starting identity matches no real document, so the first page counts as a change of
    // document in RastBegin.
    std::memcpy(m_doc_identity.data(), identity, sizeof identity);
}

RasterizerBase::~RasterizerBase() = default;

void RasterizerBase::ReportMessage(const char* message) const {
    // Without a callback the message is dropped, and the false from RasterizePage is then the only
    // sign of failure.
    if (mp_error_proc) mp_error_proc(message, mp_error_data);
}

// Setters and getters ---------------------------------------------------------------

void RasterizerBase::SetThinLineScale(double scale) { m_thin_line_scale = std::fabs(scale); }
void RasterizerBase::SetRasterOutputFile(const UString& path) { m_raster_output_file = path; }
void RasterizerBase::SetAntiAliasing(bool on) { m_anti_aliasing = on; }

void RasterizerBase::SetThinLineAdjustment(bool hinting, bool stroke_adjustment) {
    m_thin_line_hinting = hinting;
    m_thin_stroke_adjustment = stroke_adjustment;
}

void RasterizerBase::SetImageSmoothing(bool smoothing, bool resampling) {
    m_image_smoothing = smoothing;
    m_image_resampling = resampling;
}

void RasterizerBase::SetPathHinting(bool on) { m_path_hinting = on; }

void RasterizerBase::GetThinLineAdjustment(bool& hinting, bool& stroke_adjustment) const {
    hinting = m_thin_line_hinting;
    stroke_adjustment = m_thin_stroke_adjustment;
}

bool RasterizerBase::GetThinLineHinting() const { return m_thin_line_hinting; }
bool RasterizerBase::GetThinStrokeAdjustment() const { return m_thin_stroke_adjustment; }
bool RasterizerBase::GetPathHinting() const { return m_path_hinting; }
bool RasterizerBase::GetAntiAliasing() const { return m_anti_aliasing; }
bool RasterizerBase::GetImageSmoothing() const { return m_image_smoothing; }
bool RasterizerBase::GetImageResampling() const { return m_image_resampling; }
double RasterizerBase::GetGamma() const { return m_gamma; }
void RasterizerBase::SetCaching(bool on) { m_caching = on; }

void RasterizerBase::SetErrorReportProc(RasterErrorReportProc proc, void* data) {
    mp_error_proc = proc;
    // Kept as a bare pointer and handed back with each message, so it must stay valid for as long
    // as the callback is set.
    mp_error_data = data;
}

void RasterizerBase::SetGamma(double power) { m_gamma = power; }
void RasterizerBase::SetLinkBordersOff(bool off) { m_link_borders_off = off; }
// The map is left alone, so a caller can leave the colour map mode and come back without setting
// the map again. Any mode but none limits pages to four components in RastBegin.
void RasterizerBase::SetPostProcessMode(Int32 mode) { m_post_process_mode = mode; }

void RasterizerBase::SetNightModeParameters(double a, double b, double c) {
    m_night_mode[0] = a;
    m_night_mode[1] = b;
    m_night_mode[2] = c;
}

void RasterizerBase::GetNightModeParameters(double& a, double& b, double& c) const noexcept {
    a = m_night_mode[0];
    b = m_night_mode[1];
    c = m_night_mode[2];
}

// Entry i mixes i/256 of the first colour with the rest of the second. Entry 0 is exactly the
// second colour, but entry 255 still holds 1/256 of it: with a channel at 255 in the first and 0
// in the second, entry 128 gets 127.5, rounded to 128, and entry 255 gets 254.
void RasterizerBase::SetPostProcessColors(UInt32 first, UInt32 second) {
    UInt32 map[256];
    for (int i = 0; i < 256; ++i) {
        const double h = i / 256.0;
        const double l = 1.0 - h;
        UInt32 entry = 0;
        for (int k = 0; k < 4; ++k) {
            const double a = static_cast<double>((first >> (8 * k)) & 0xFF);
            const double b = static_cast<double>((second >> (8 * k)) & 0xFF);
            // Nearest, ties to even (the default rounding mode).
            double value = std::nearbyint(h * a + l * b);
            if (value < 0) value = 0;
            // Each byte is mixed on its own, so the order of the channels does not matter, and a
            // value of at most 255 cannot spill into the next channel.
            entry |= static_cast<UInt32>(value) << (8 * k);
        }
        map[i] = entry;
    }
    SetPostProcessMap(map, 256);
}

void RasterizerBase::SetPostProcessMapFromImage(Filters::FilterPtr& image) {
    // The source is ours from here, drawn or not.
    Filters::FilterPtr source = std::move(image);
    // The image is stretched over a page of its own size and drawn into
    // 256 x 3 pixels; the middle row, away from the edges' resampling, is
    // the map.
    auto doc = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    SDF::Obj* image_obj = Image::Create(*doc, std::move(source), nullptr);
    const Image picture(image_obj);
    const double width = picture.GetImageWidth();
    const double height = picture.GetImageHeight();
    SDF::Obj* page_dict = CreateBlankPageDict(*doc, Rect(0, 0, width, height));
    const Page page(page_dict);
    PDFDoc::PagePushBack(*doc, page);
    {
        // The inner scope finishes the content and destroys the writer and builder before the page
        // is drawn.
        ElementWriter writer;
        writer.Begin(page);
        ElementBuilder builder;
        ElementBuilderImpl::CreateFormWithMatrix(builder.GetBuilder(), image_obj, width, 0, 0, height, 0, 0);
        writer.WriteElement(builder.GetBuilder());
        writer.End();
    }

    constexpr Int32 kMapEntries = 256;
    // This drawing has its own rasterizer, so the post-process mode and other settings of this
    // object do not colour the map. The 92 has no effect on the result, since SetImageSize
    // replaces the resolution.
    PDFDraw draw(true, 92);
    // Not keeping the aspect ratio lets an image of any shape fill all 256 columns; otherwise some
    // entries would come from the background.
    draw.SetImageSize(kMapEntries, 3, false, true);
    draw.DrawPage(page, PDFDraw::e_bgra, false, false, false);
    const UInt8* pixels = draw.GetBuffer();
    const UInt64 stride = draw.GetStride() != 0 ? draw.GetStride() : UInt64{kMapEntries} * 4;
    // The drawing allocates its buffer before it draws; a shorter one is
    // never read past.
    if (!pixels || draw.GetWidth() < kMapEntries || draw.GetBufferSize() < stride + UInt64{kMapEntries} * 4) return;
    UInt32 entries[kMapEntries];
    // The pixels belong to the drawing, which goes at the end of this method, so the row is copied
    // out.
    std::memcpy(entries, pixels + stride, sizeof entries);
    SetPostProcessMap(entries, kMapEntries);
}

void RasterizerBase::SetPostProcessMap(const UInt32* entries, UInt32 count) {
    // Worked out in 64 bits: 0x40000000 entries times 4 would wrap to 0 in 32 bits and get past
    // the limit below.
    const UInt64 bytes = UInt64{count} * 4;
    if (bytes != m_post_process_map_bytes) {
        m_post_process_map.Free();
        // Zeroed before the new allocation, so if that throws, the recorded size matches the freed
        // map and not the old one. A map of unchanged size skips all this and is overwritten in
        // place.
        m_post_process_map_bytes = 0;
        if (bytes > kMaxAlignedBufferBytes) {
            Common::ReportText<Common::BadAllocException>(
                {"allocated_array == 0", 223, "Common/AlignedBuffer", "Allocate(UInt32 num_bytes)"},
                "Bad Allocation");
        }
        m_post_process_map.Allocate(static_cast<UInt32>(bytes));
        m_post_process_map_bytes = static_cast<UInt32>(bytes);
    }
    // A count of 0 copies nothing, so the entries may then be null.
    if (bytes) std::memcpy(m_post_process_map.GetData(), entries, static_cast<std::size_t>(bytes));
    // Set last: when the allocation throws, the mode does not change to a map that is not there.
    m_post_process_mode = e_postprocess_colour_map;
}

// The pointer is good only until a map of another size is set, which frees this memory.
const UInt32* RasterizerBase::GetPostProcessMap() const noexcept {
    return reinterpret_cast<const UInt32*>(m_post_process_map.GetData());
}

// Runs the colour as a one-pixel bitmap through ConvertBitmapColors with the current mode, map and
// night mode parameters. Going through bytes makes the result a multiple of 1/255: 0.5 becomes
// 127.5, rounded to 128, and would come back unconverted as about 0.502.
Common::ColorComponents RasterizerBase::GetPostProcessedColor(double r, double g, double b) {
    auto byte_of = [](double v) {
        const double scaled = std::nearbyint(255.0 * v);
        // Colours outside 0..1 are held to the byte's range.
        if (!(scaled > 0)) return UInt8{0};
        if (scaled > 255) return UInt8{255};
        return static_cast<UInt8>(scaled);
    };
    // The bitmap is in BGRA order, so red and blue change places here and again when the result is
    // read back.
    UInt8 pixel[4] = {byte_of(b), byte_of(g), byte_of(r), 255};
    BitmapDescription bitmap;
    bitmap.m_height = 1;
    bitmap.m_width = 1;
    bitmap.m_components = 4;
    bitmap.m_bits_per_component = 8;
    bitmap.m_stride = 4;
    bitmap.mp_data = pixel;
    ConvertBitmapColors(bitmap, m_post_process_mode, nullptr, nullptr, nullptr, GetPostProcessMap(),
                        GetPostProcessMapCount(), m_night_mode[0], m_night_mode[1], m_night_mode[2]);
    return Common::ColorComponents(pixel[2] / 255.0, pixel[1] / 255.0, pixel[0] / 255.0, pixel[3] / 255.0);
}

Int32 RasterizerBase::GetPostProcessMode() const { return m_post_process_mode; }
Int32 RasterizerBase::GetOverprintMode() const { return m_overprint_mode; }

void RasterizerBase::SetOverprintMode(Int32 mode) {
    // Unsigned: negative values are large and ignored with the rest.
    if (static_cast<UInt32>(mode) <= 2) m_overprint_mode = mode;
}

void RasterizerBase::SetOverprintActive(bool) {}

// A context given here stays the caller's and must outlive the pages drawn with it. Turning the
// automatic choice off keeps RastBegin from replacing it, and a null context is kept just the
// same.
void RasterizerBase::SetOCGContext(OCGContext* ctx) {
    mp_ocg = ctx;
    m_auto_ocg = false;
}

void RasterizerBase::SetDrawAnnotations(bool on) { m_draw_annotations = on; }
bool RasterizerBase::GetDrawAnnotations() const { return m_draw_annotations; }
void RasterizerBase::SetHighlightFields(bool on) { m_highlight_fields = on; }
void RasterizerBase::SetFieldHighlightDetail(bool on) { m_field_highlight_detail = on; }
void RasterizerBase::SetAnnotationPrintMode(bool on) { m_annot_print_mode = on; }

void RasterizerBase::SetKeptFlags(bool a, bool b, bool c) {
    m_kept_flags[0] = a;
    m_kept_flags[1] = b;
    m_kept_flags[2] = c;
}

void RasterizerBase::GetKeptFlags(bool& a, bool& b, bool& c) const noexcept {
    a = m_kept_flags[0];
    b = m_kept_flags[1];
    c = m_kept_flags[2];
}

bool RasterizerBase::GetAnnotationPrintMode() const { return m_annot_print_mode; }

void RasterizerBase::SetBackgroundColor(UInt8 red, UInt8 green, UInt8 blue, UInt8 opacity) {
    // Stored red first, unlike the blue-first order of the BGRA pixels.
    m_background[0] = red;
    m_background[1] = green;
    m_background[2] = blue;
    m_background[3] = opacity;
}

// Turning this on makes RastBegin choose render kind 2 for every page.
void RasterizerBase::SetCheckerboard(bool on) { m_checkerboard = on; }
// This flag and the next are stored inverted, so on clears the member.
void RasterizerBase::SetGroupFlags(bool on) { m_group_flags_off = !on; }
void RasterizerBase::SetBlendModes(bool on) { m_blend_modes_off = !on; }
void RasterizerBase::SetFlattenerMode(bool on) { m_flattener_mode = on; }
Int32 RasterizerBase::GetElementIdAt(Int32, Int32) const { return -1; }
void RasterizerBase::GetElementStates(const Int8*&, Int32&) const {}
bool RasterizerBase::SetRasterizerOption(StringRef, StringRef) { return false; }

}  // namespace kzr::PDF

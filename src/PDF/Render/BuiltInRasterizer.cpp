#include "PDF/Render/BuiltInRasterizer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>

#include "Common/Exception.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/PathHinter.h"

namespace kzr::PDF {

namespace {

constexpr const char* kBuiltInSource = "PDF/Render/BuiltInRasterizer";

// The operations whose bodies are the page renderer's.
[[noreturn]] void NotBuiltYet(const char* function) {
    Common::ReportText({"false", __LINE__, kBuiltInSource, function}, "Not Implemented");
}

// A caller's CMYK buffer holds inks (0 = none) with alpha, as the layer's
// conversion delivers them; the fills draw CMYKA pixels in complement
// (255 = no ink). A page drawn straight into that buffer therefore takes it
// into the render's form for the drawing and gives it back afterwards, also
// when the drawing stops early.
class CallerCMYKBuffer {
public:
    CallerCMYKBuffer(UInt8* buffer, Int32 width, Int32 height, Int64 stride)
        : mp_buffer(buffer), m_width(width), m_height(height), m_stride(stride != 0 ? stride : Int64{width} * 5) {
        Convert();
    }
    CallerCMYKBuffer(const CallerCMYKBuffer&) = delete;
    CallerCMYKBuffer& operator=(const CallerCMYKBuffer&) = delete;
    ~CallerCMYKBuffer() { Convert(); }

private:
    // Each colorant is complemented, which leaves every pixel the page does
    // not paint as the caller gave it; only a pixel of alpha 0 is emptied.
    void Convert() {
        if (!mp_buffer || m_width <= 0 || m_height <= 0) return;
        // A negative stride: the buffer is the lowest row in memory.
        UInt8* first = m_stride < 0 ? mp_buffer - Int64{m_height - 1} * m_stride : mp_buffer;
        for (Int32 y = 0; y < m_height; ++y) {
            UInt8* p = first + Int64{y} * m_stride;
            for (Int32 x = 0; x < m_width; ++x, p += 5) {
                for (int i = 0; i < 4; ++i) p[i] = p[4] == 0 ? 0 : UInt8(255 - p[i]);
            }
        }
    }

    UInt8* mp_buffer;
    Int32 m_width, m_height;
    Int64 m_stride;
};

// Takes the ink record off the context however a drawing ends, so that it
// keeps no pointer to it past the drawing.
struct DetachInk {
    PageRenderContext& ctx;
    RowInk* ink;
    ~DetachInk() {
        ctx.mp_caller_ink = nullptr;
        if (ink && ctx.m_rbuf.ink == ink) ctx.m_rbuf.ink = nullptr;
    }
};

}  // namespace

BuiltInRasterizer::BuiltInRasterizer() : mp_context(std::make_unique<PageRenderContext>(this)) {
    PageRenderContext& ctx = *mp_context;
    if (m_gamma >= 1e-8) SetGamma(m_gamma);
    ctx.m_anti_aliasing = m_anti_aliasing;
    ctx.m_thin_line_scale = m_thin_line_scale;
    ctx.m_thin_line_hinting = m_thin_line_hinting;
    ctx.m_thin_stroke_adjustment = m_thin_stroke_adjustment;
    ctx.m_path_hinting = m_path_hinting;
    ctx.m_image_smoothing = m_image_smoothing;
    ctx.m_image_resampling = m_image_resampling;
    ctx.SetCaching(m_caching);
    ctx.mp_error_proc = mp_error_proc;
    ctx.mp_error_data = mp_error_data;
}

// The context goes before the base's settings.
BuiltInRasterizer::~BuiltInRasterizer() { mp_context.reset(); }

// The page renderer's operations --------------------------------------------------

void BuiltInRasterizer::FinishOutput(bool) { NotBuiltYet("FinishOutput"); }

void BuiltInRasterizer::RenderPage(UInt8* buffer, Int32 width, Int32 height, Int64 stride, Int32 out_components,
                                   Int32 blend_components, Int32 render_kind, bool layered, IPDFElementReader& reader,
                                   const Common::Matrix2D& device_mtx, const Rect& clip, void*,
                                   const CancelFlag* cancel, const OutputSubRect*, bool) {
    PageRenderContext& ctx = *mp_context;
    // What the last page left in scratch stays only as far as a page of
    // this size could use it: a page of huge paths does not hold its cells
    // through the small pages after it.
    ctx.TrimScratchMemory(
        PageRenderContext::OutputImageBytes(width, height, std::max({out_components, blend_components, 1})));
    ctx.m_render_transforms.clear();
    if (ctx.mp_hinter) ctx.mp_hinter->BeginPage();
    PushRenderTfmMatrix(ctx, device_mtx);
    ctx.m_max_z_elements = m_element_limit;
    std::optional<CallerCMYKBuffer> cmyk_buffer;
    if (render_kind == 0 && out_components == 5) cmyk_buffer.emplace(buffer, width, height, stride);
    // The record goes with the caller's buffer of four bytes a pixel only
    // (the CMYK one is rewritten whole); the context keeps no pointer to it
    // past the page, however the page ends.
    RowInk* const ink = render_kind == 0 && out_components == 4 ? mp_page_ink : nullptr;
    if (ink) mp_page_ink_buffer = buffer;
    ctx.mp_caller_ink = ink;
    const DetachInk detach{ctx, ink};
    // The layered page asks for colours divided by the alpha.
    ctx.RenderContent(buffer, width, height, stride, out_components, blend_components, render_kind, layered, &reader,
                      device_mtx, clip, cancel, false);
    // Still the page's buffer with the record: every write went through it.
    if (ink && ctx.m_rbuf.ink == ink && ctx.m_rbuf.start == buffer && !(cancel && *cancel)) ink->SetValid(true);
    PopRenderTfmMatrix(ctx);
}

void BuiltInRasterizer::RasterizeContent(UInt8* buffer, Int32 width, Int32 height, Int64 stride, Int32 components,
                                         Int32 internal_components, Int32 mode, bool demultiply,
                                         IPDFElementReader& reader, const Common::Matrix2D& mtx, const Rect& clip,
                                         const CancelFlag* cancel) {
    PageRenderContext& ctx = *mp_context;
    PushRenderTfmMatrix(ctx, mtx);
    // The transform goes however the drawing ends.
    struct Pop {
        PageRenderContext& ctx;
        ~Pop() { PopRenderTfmMatrix(ctx); }
    } pop{ctx};
    // Content drawn over the page (an annotation's appearance) marks the
    // page's record when it draws into the same pixels in the same way; any
    // other drawing while the record is kept spoils it.
    RowInk* const page_ink = mp_page_ink;
    const bool ink_kept = page_ink && buffer && buffer == mp_page_ink_buffer && mode == 1 && !demultiply &&
                          components == 4 && width == page_ink->Width() && height == page_ink->Height() &&
                          stride == Int64{width} * 4;
    if (page_ink && !ink_kept) page_ink->SetValid(false);
    RowInk* const ink = ink_kept ? page_ink : nullptr;
    ctx.mp_caller_ink = ink;
    const DetachInk detach{ctx, ink};
    // Content drawn straight into a caller's CMYK buffer, as the page is;
    // only the pixels within the clip can change, so only they are taken
    // into the render's form (a page of many annotations is not converted
    // whole for each).
    std::optional<CallerCMYKBuffer> cmyk_buffer;
    if (mode != 2 && components == 5 && buffer && width > 0 && height > 0) {
        Rect box = clip;
        TransformRect(box, mtx);
        const double x1 = std::max(0.0, std::floor(box.x1));
        const double y1 = std::max(0.0, std::floor(box.y1));
        const double x2 = std::min(double(width), std::ceil(box.x2));
        const double y2 = std::min(double(height), std::ceil(box.y2));
        if (x1 < x2 && y1 < y2) {
            const Int64 row_bytes = stride != 0 ? stride : Int64{width} * 5;
            const Int32 rows = Int32(y2 - y1);
            // A negative stride: the buffer is the lowest row in memory, of
            // the whole buffer as of the part.
            UInt8* first = row_bytes < 0 ? buffer - Int64{height - 1} * row_bytes : buffer;
            UInt8* part = first + Int64(y1) * row_bytes + Int64(x1) * 5;
            if (row_bytes < 0) part += Int64{rows - 1} * row_bytes;
            cmyk_buffer.emplace(part, Int32(x2 - x1), rows, row_bytes);
        }
    }
    ctx.RenderContent(buffer, width, height, stride, components, internal_components, mode, demultiply, &reader, mtx,
                      clip, cancel, false);
    if (ink && !(ctx.m_rbuf.ink == ink && ctx.m_rbuf.start == buffer)) ink->SetValid(false);
}

std::unique_ptr<PageRenderJob> BuiltInRasterizer::BeginRenderJob(UInt8* buffer, Int32 width, Int32 height,
                                                                 Int64 stride, Int32 components,
                                                                 Int32 internal_components, Int32 mode,
                                                                 bool demultiply, IElementReader* reader,
                                                                 const Common::Matrix2D& page_mtx, const Rect& clip,
                                                                 const CancelFlag* cancel) {
    return mp_context->BeginRender(buffer, width, height, stride, components, internal_components, mode, demultiply,
                                   reader, page_mtx, clip, cancel, false);
}

bool BuiltInRasterizer::UpdateOutput(bool composite) {
    return mp_context->FlushOutput(composite, false, false, false);
}

RenderLayerResult BuiltInRasterizer::BeginRenderLayer(UInt8*, Int32, Int32, Int64, Int32, Int32, Int32, bool,
                                                      IPDFElementReader&, const Common::Matrix2D&, const Rect&,
                                                      void*, const CancelFlag*, const OutputSubRect*, bool) {
    NotBuiltYet("BeginRenderLayer");
}

void BuiltInRasterizer::DrawIntoBitmap(const BitmapDescription&, IPDFElementReader&, const Common::Matrix2D&,
                                       const Rect&, const CancelFlag*) {
    NotBuiltYet("DrawIntoBitmap");
}

void BuiltInRasterizer::DrawFieldHighlight(const BitmapDescription&, const Rect&, const Common::ColorComponents&,
                                           double, bool) {
    NotBuiltYet("DrawFieldHighlight");
}

// The output mutex ------------------------------------------------------------------

void BuiltInRasterizer::Lock() {
    for (;;) {
        try {
            mp_context->m_output_mutex.lock();
            return;
        } catch (const std::system_error& e) {
            if (e.code() != std::errc::interrupted) throw;
        }
    }
}

void BuiltInRasterizer::Unlock() { mp_context->m_output_mutex.unlock(); }

void BuiltInRasterizer::ReleaseRenderMemory() {
    PageRenderContext& ctx = *mp_context;
    ctx.ClearCache();
    // The image renderer's slices are released here once it joins the
    // context.
    ctx.TrimScratchMemory(0);
    {
        std::lock_guard<std::mutex> lock(ctx.m_output_mutex);
        ctx.m_output_image.Free();
        ctx.m_image_valid = false;
    }
    ctx.mp_paint = std::make_unique<PaintRecord>();
    ctx.m_render_transforms.clear();
}

// Mirrored settings -------------------------------------------------------------

void BuiltInRasterizer::SetThinLineScale(double scale) {
    RasterizerBase::SetThinLineScale(scale);
    mp_context->m_thin_line_scale = m_thin_line_scale;
}

void BuiltInRasterizer::SetRasterOutputFile(const UString& path) {
    RasterizerBase::SetRasterOutputFile(path);
    mp_context->m_name = path;
}

void BuiltInRasterizer::SetAntiAliasing(bool on) {
    RasterizerBase::SetAntiAliasing(on);
    mp_context->m_anti_aliasing = on;
}

void BuiltInRasterizer::SetThinLineAdjustment(bool hinting, bool stroke_adjustment) {
    RasterizerBase::SetThinLineAdjustment(hinting, stroke_adjustment);
    mp_context->m_thin_line_hinting = hinting;
    mp_context->m_thin_stroke_adjustment = stroke_adjustment;
}

void BuiltInRasterizer::SetImageSmoothing(bool smoothing, bool resampling) {
    RasterizerBase::SetImageSmoothing(smoothing, resampling);
    mp_context->m_image_smoothing = smoothing;
    mp_context->m_image_resampling = resampling;
}

void BuiltInRasterizer::SetPathHinting(bool on) {
    RasterizerBase::SetPathHinting(on);
    mp_context->m_path_hinting = on;
}

void BuiltInRasterizer::SetCaching(bool on) {
    RasterizerBase::SetCaching(on);
    mp_context->SetCaching(on);
}

void BuiltInRasterizer::SetErrorReportProc(RasterErrorReportProc proc, void* data) {
    RasterizerBase::SetErrorReportProc(proc, data);
    mp_context->mp_error_proc = proc;
    mp_context->mp_error_data = data;
}

void BuiltInRasterizer::SetGamma(double power) {
    RasterizerBase::SetGamma(power);
    // A NaN fails the test too.
    if (!(power >= 1e-8)) return;
    Int32 table[256];
    for (int i = 0; i < 256; ++i) {
        table[i] = static_cast<Int32>(std::pow(i / 255.0, power) * 255.0 + 0.5);
    }
    mp_context->SetGammaTable(table);
}

void BuiltInRasterizer::SetOverprintActive(bool active) { mp_context->m_separation_planes = active; }

void BuiltInRasterizer::SetBackgroundColor(UInt8 red, UInt8 green, UInt8 blue, UInt8 opacity) {
    RasterizerBase::SetBackgroundColor(red, green, blue, opacity);
    UInt8* background = mp_context->m_background;
    background[0] = red;
    background[1] = green;
    background[2] = blue;
    background[3] = opacity;
}

void BuiltInRasterizer::SetCheckerboard(bool on) {
    RasterizerBase::SetCheckerboard(on);
    mp_context->m_checkerboard = on;
}

void BuiltInRasterizer::SetCheckerboardOrigin(Int32 x, Int32 y) {
    mp_context->m_checkerboard_x = x;
    mp_context->m_checkerboard_y = y;
}

void BuiltInRasterizer::SetAnnotationPass(bool on) { mp_context->m_annotation_pass = on; }

void BuiltInRasterizer::SetGroupFlags(bool on) {
    RasterizerBase::SetGroupFlags(on);
    mp_context->m_group_flags_off = m_group_flags_off;
}

void BuiltInRasterizer::SetBlendModes(bool on) {
    RasterizerBase::SetBlendModes(on);
    mp_context->m_blend_modes_off = m_blend_modes_off;
}

void BuiltInRasterizer::SetFlattenerMode(bool on) {
    RasterizerBase::SetFlattenerMode(on);
    mp_context->m_flattener_mode = on;
}

Int32 BuiltInRasterizer::GetElementIdAt(Int32 x, Int32 y) const {
    const PageRenderContext& ctx = *mp_context;
    if (ctx.m_element_ids.empty()) return -1;
    const Int64 index = Int64{x} + Int64{y} * Int64{ctx.m_output_width};
    // The caller keeps to the page; outside the array there is no element.
    if (index < 0 || static_cast<UInt64>(index) >= ctx.m_element_ids.size()) return -1;
    return ctx.m_element_ids[static_cast<std::size_t>(index)];
}

void BuiltInRasterizer::GetElementStates(const Int8*& states, Int32& z_id) const {
    states = mp_context->mp_element_states;
    z_id = mp_context->m_z_id;
}

bool BuiltInRasterizer::SetRasterizerOption(StringRef name, StringRef text) {
    if (name.empty()) return false;
    PageRenderContext& ctx = *mp_context;
    if (name.EqualsIgnoreCase("parallel render")) {
        bool value = false;
        if (text.ToBool(value)) {
            if (value == ctx.m_parallel_render) return true;
            ctx.m_parallel_render = value;
            if (ctx.mp_image_renderer) ctx.ResetImageRenderer();
            return true;
        }
    }
    if (name.EqualsIgnoreCase("threads")) {
        Int32 value = 0;
        if (text.ToInt(value)) {
            ctx.m_thread_count = value;
            if (ctx.mp_own_image_renderer && !ctx.m_parallel_render) ctx.m_image_thread_count = value == 0 ? 2 : value;
            return true;
        }
    }
    if (name.EqualsIgnoreCase("black images")) {
        bool value = false;
        if (text.ToBool(value)) {
            ctx.m_black_images = value;
            return true;
        }
    }
    return false;
}

void BuiltInRasterizer::SetFlattenerThresholds(double a, double b, double c) {
    mp_context->m_flattener_numbers[0] = a;
    mp_context->m_flattener_numbers[1] = b;
    mp_context->m_flattener_numbers[2] = c;
}

void BuiltInRasterizer::SetFlattenerTextOptions(bool a, bool b, bool c) {
    mp_context->m_flattener_options[0] = a;
    mp_context->m_flattener_options[1] = b;
    mp_context->m_flattener_options[2] = c;
}

}  // namespace kzr::PDF

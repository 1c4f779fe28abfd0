// The page render: the set-up of one render into a pixel buffer, the
// element loop and the delivery at the end.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Font/RenderBufferAlpha.h"
#include "PDF/RasterOutputStream.h"
#include "PDF/Render/PDFAGG/FillPaintSetup.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/ParallelImageRenderer.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/RenderBufferConvert.h"

namespace kzr::PDF {

namespace {

constexpr const char* kRenderPageSource = "PDF/Render/PDFAGG/RenderPage";

// Rounded out to whole pixels: x1 and y1 toward zero, x2 and y2 away from
// zero, after normalising.
Rect RoundOutRect(Rect r) {
    r.Normalize();
    auto away = [](double v) { return v < 0 ? std::floor(v) : std::ceil(v); };
    return Rect(std::trunc(r.x1), std::trunc(r.y1), away(r.x2), away(r.y2));
}

}  // namespace

// The device quadrilateral's corners are an axis-aligned rectangle in one
// of its two orientations (exact comparisons).
bool DeviceQuadIsAxisAligned(const double (&q)[4][2]) {
    const bool upright = q[0][0] == q[3][0] && q[1][0] == q[2][0] && q[0][1] == q[1][1] && q[2][1] == q[3][1];
    const bool turned = q[0][0] == q[1][0] && q[2][0] == q[3][0] && q[1][1] == q[2][1] && q[0][1] == q[3][1];
    return upright || turned;
}

// The quadrilateral's coverage intersected into the clip stack's top level.
void ClipToDeviceQuad(PageRenderContext& ctx) {
    AggRasterizer& ras = ctx.m_ras;
    ctx.m_clip_stack.ArmRasterizer(ras);
    ras.SetFillRule(AggRasterizer::kNonZero);
    const double (&q)[4][2] = ctx.m_device_quad;
    ras.MoveTo(q[0][0], q[0][1]);
    ras.LineTo(q[1][0], q[1][1]);
    ras.LineTo(q[2][0], q[2][1]);
    ras.LineTo(q[3][0], q[3][1]);
    ras.ClosePolygon();
    ctx.m_clip_stack.ClipToRasterizer(ras, nullptr);
}

// Set-up -----------------------------------------------------------------------

namespace {

// The flattener's buffers for one analysis: the z-id map (no element yet),
// the pixel marks, the element marks and the two per-element tables, all
// zeroed; they keep their storage from render to render. The pixel format
// takes them and the two thresholds of the rasteriser.
void PrepareFlattenerBuffers(PageRenderContext& ctx) {
    ctx.m_z_id = -1;
    const size_t pixels = size_t(std::max(ctx.m_output_width, 0)) * size_t(std::max(ctx.m_output_height, 0));
    const size_t elements = size_t(std::max(ctx.m_max_z_elements, 0));
    ctx.m_element_ids.assign(pixels, -1);
    ctx.m_overlaps.clear();
    ctx.m_element_pixel_bytes.assign(pixels, 0);
    ctx.m_element_state_buffer.assign(elements, 0);
    ctx.m_element_values_a.assign(elements, 0);
    ctx.m_element_values_b.assign(elements, 0);
    ctx.mp_element_states = ctx.m_element_state_buffer.data();
    ctx.m_element_state_count = elements;

    PixFmt& pixf = ctx.m_pixf;
    pixf.m_owner = ctx.m_element_ids.empty() ? nullptr : ctx.m_element_ids.data();
    pixf.m_result_flags = ctx.m_element_pixel_bytes.empty() ? nullptr : ctx.m_element_pixel_bytes.data();
    pixf.m_states = ctx.mp_element_states;
    pixf.m_painted = ctx.m_element_values_a.data();
    pixf.m_covered = ctx.m_element_values_b.data();
    pixf.m_element_count = static_cast<Int32>(elements);
    pixf.m_ratio_threshold = ctx.m_flattener_numbers[1];
    pixf.m_count_threshold = ctx.m_flattener_numbers[2];
}

// Outside the analysis the pixel format has no z-id map and no marks.
void DetachFlattenerBuffers(PixFmt& pixf) {
    pixf.m_owner = nullptr;
    pixf.m_result_flags = nullptr;
    pixf.m_states = nullptr;
    pixf.m_painted = nullptr;
    pixf.m_covered = nullptr;
    pixf.m_element_count = 0;
}

}  // namespace

bool PageRenderContext::Initialize(UInt8* buffer, Int32 width, Int32 height, Int64 stride, Int32 components,
                                   Int32 internal_components, Int32 mode, const Common::Matrix2D& page_mtx,
                                   const Rect& clip, const CancelFlag* cancel, bool keep_planes) {
    mp_output_buffer = buffer;
    // Only the caller's buffer of this render can be known blank.
    m_target_blank = m_caller_target_blank && (mode == 0 || mode == 1);
    m_target_boxed = m_caller_target_boxed && (mode == 0 || mode == 1);
    if (!m_target_boxed) m_target_box = PixelBox();
    m_caller_target_blank = m_caller_target_boxed = false;
    RowInk* const caller_ink = mp_caller_ink;
    mp_caller_ink = nullptr;
    m_row_flip = Common::Matrix2D();
    m_geometry_width = width;
    m_geometry_height = height;
    m_geometry_stride = stride;
    m_geometry_components = components;
    if (m_max_z_elements == 0) m_max_z_elements = kDefaultMaxZElements;

    // The caller's buffer (modes 0 and 1) or the own image (mode 2).
    auto attach_caller = [&]() {
        Int64 row_bytes = stride != 0 ? stride : Int64{components} * width;
        if (row_bytes < 0) {
            // The buffer is the first byte in memory of the bottom row.
            row_bytes = -row_bytes;
            m_row_flip = Common::Matrix2D(1, 0, 0, -1, 0, height);
        }
        m_rbuf.Attach(buffer, width, height, row_bytes);
        m_output_bitmap.m_height = static_cast<UInt32>(height);
        m_output_bitmap.m_width = static_cast<UInt32>(width);
        m_output_bitmap.m_components = static_cast<UInt32>(components);
        m_output_bitmap.m_bits_per_component = 8;
        m_output_bitmap.m_stride = row_bytes;
        m_output_bitmap.mp_data = buffer;
        m_output_width = width;
        m_output_height = height;
        m_output_stride = static_cast<Int32>(row_bytes);
        m_output_components = components;
    };
    if (mode == 0) {
        attach_caller();
        // Overprint simulation and the analysis write beside the pixel
        // format's runs: their pages have no record.
        if (!m_separation_planes && !m_flattener_mode) m_rbuf.ink = caller_ink;
        {
            std::lock_guard<std::mutex> lock(m_output_mutex);
            m_output_image.Free();
            m_image_valid = false;
        }
        if (!keep_planes) m_planes = PlaneList();
    } else if (mode == 1) {
        m_lock_request = 1;
        std::lock_guard<std::mutex> lock(m_output_mutex);
        m_lock_request = 0;
        attach_caller();
        if (!m_separation_planes && !m_flattener_mode) m_rbuf.ink = caller_ink;
        m_planes = PlaneList();
    } else if (mode == 2) {
        m_output_complete = false;
        m_lock_request = 1;
        std::lock_guard<std::mutex> lock(m_output_mutex);
        m_lock_request = 0;
        const Int64 internal_stride = (Int64{width} * internal_components + 3) / 4 * 4;
        // Height times the padded row, in 64 bits (0 for an empty image).
        const UInt64 img_buf_sz = OutputImageBytes(width, height, internal_components);
        if (img_buf_sz > UInt64{0xFFFFFFFFu}) {
            Common::ReportText({"img_buf_sz <= UInt32_Max", __LINE__, kRenderPageSource, "Initialize"},
                               "Requested output dimensions too high.");
        }
        m_image_valid = false;
        m_output_image.Allocate(img_buf_sz);
        if (UInt8* data = m_output_image.GetData()) std::fill(data, data + m_output_image.GetSize(), UInt8{0});
        m_rows_pending = true;
        m_planes = PlaneList();
        m_rbuf.Attach(m_output_image.GetData(), width, height, internal_stride);
        m_output_bitmap.m_height = static_cast<UInt32>(height);
        m_output_bitmap.m_width = static_cast<UInt32>(width);
        m_output_bitmap.m_components = static_cast<UInt32>(internal_components);
        m_output_bitmap.m_bits_per_component = 8;
        m_output_bitmap.m_stride = internal_stride;
        m_output_bitmap.mp_data = m_output_image.GetData();
        m_output_width = width;
        m_output_height = height;
        m_output_stride = static_cast<Int32>(internal_stride);
        m_output_components = internal_components;
    }

    // No buffer to draw into (a caller without one, an empty own image):
    // nothing is drawn.
    if (!m_rbuf.start) return false;

    // The pixel format: Normal blending on pixels of the render format; in
    // the analysis the z-id map makes it blend nothing.
    if (m_flattener_mode) {
        PrepareFlattenerBuffers(*this);
    } else {
        DetachFlattenerBuffers(m_pixf);
    }
    m_pixf.m_planes = &m_planes;
    // Overprint simulation paints Separation and DeviceN colorants into
    // the planes, merged when the page leaves the renderer.
    m_pixf.m_overprint_enabled = m_separation_planes;
    m_pixf.SetLayout(static_cast<UInt32>(m_output_components - 1));
    m_pixf.Attach(&m_rbuf);
    m_pixf.SelectBlendOp(0, m_blend_modes_off);

    mp_cancel = cancel;
    m_clip_stack.SetBoundsRecording(m_flattener_mode);
    m_clip_stack.Reset();
    ResetImageRenderer();
    m_skipped_elements = 0;
    m_base_renderer.ResetClipping(true);
    m_multi_clip_renderer.ResetClipping(true);

    Rect device = clip;
    TransformRect(device, m_row_flip * page_mtx);
    device = RoundOutRect(device);
    Rect visible;
    const bool on_page = Rect::IntersectRect(visible, device, Rect(0, 0, width, height));
    if (m_flattener_mode) {
        // The analysis numbers every element, also of a page that shows
        // nothing.
        m_page_rect = device;
    } else {
        if (!on_page) return false;
        m_page_rect = visible;
    }
    if (m_flattener_mode) {
        // The base level draws within the buffer; its bounds entry is the
        // whole device rectangle, the page clip of the analysis.
        if (!on_page) visible = Rect(0, 0, 0, 0);
        m_clip_stack.IntersectRectAt(visible, &device, 0);
        m_clip_stack.ArmRasterizer(m_ras);
    } else {
        m_clip_stack.IntersectTopRect(m_ras, visible);
    }
    if (mp_hinter) mp_hinter->HintQuad(&m_device_quad[0][0]);
    if (DeviceQuadIsAxisAligned(m_device_quad)) return true;
    ClipToDeviceQuad(*this);
    return true;
}

void PageRenderContext::ResetImageRenderer() {
    m_image_renderer_flags = (m_image_smoothing ? 1u : 0u) | (m_separation_planes ? 2u : 0u) |
                             (m_flattener_mode ? 4u : 0u);
    m_image_thread_count = ImageRendererTokenCount();
    mp_image_renderer = nullptr;
    mp_own_image_renderer.reset();
    auto* renderer = new ParallelImageRenderer(mp_reader, *this, m_image_renderer_flags);
    mp_own_image_renderer =
        OwnedSlot<ParallelImageRenderer>(renderer, [](ParallelImageRenderer* r) { delete r; });
    renderer->SetThreadCount(m_image_thread_count);
    renderer->SetFlag(kImageOptionResampling, m_image_resampling);
    renderer->SetSlicePipeline(MakeImageSlicePipeline());
    mp_image_renderer = renderer;
}

std::unique_ptr<PageRenderJob> PageRenderContext::BeginRender(UInt8* buffer, Int32 width, Int32 height,
                                                              Int64 stride, Int32 components,
                                                              Int32 internal_components, Int32 mode, bool demultiply,
                                                              IElementReader* reader,
                                                              const Common::Matrix2D& page_mtx, const Rect& clip,
                                                              const CancelFlag* cancel, bool keep_planes) {
    // A render on a context of its own starts a fresh nested-draw budget;
    // a copy's render goes on counting on its page's.
    if (mp_nested_draws == &m_nested_draws) m_nested_draws = 0;
    mp_reader = reader;
    if (!Initialize(buffer, width, height, stride, components, internal_components, mode, page_mtx, clip, cancel,
                    keep_planes)) {
        return nullptr;
    }
    if (!keep_planes) m_planes = PlaneList();
    // No paint of an earlier render marks channels of this one, and no
    // merge of one prepares the planes of this one.
    ClearPaintChannels(m_separations.table);
    m_pixf.m_merge_mode = -1;
    if (m_flattener_mode && mode == 2) m_z_id = -1;
    return std::make_unique<PageRenderJob>(*this, m_row_flip * page_mtx, mode, demultiply);
}

void PageRenderContext::RenderContent(UInt8* buffer, Int32 width, Int32 height, Int64 stride, Int32 components,
                                      Int32 internal_components, Int32 mode, bool demultiply, IElementReader* reader,
                                      const Common::Matrix2D& page_mtx, const Rect& clip, const CancelFlag* cancel,
                                      bool keep_planes) {
    std::unique_ptr<PageRenderJob> job = BeginRender(buffer, width, height, stride, components, internal_components,
                                                     mode, demultiply, reader, page_mtx, clip, cancel, keep_planes);
    if (!job) return;
    while (job->Step() && !IsRenderCancelled()) {
    }
    FinishRender(job->m_mode, job->m_demultiply);
}

void PageRenderContext::FinishRender(Int32 mode, bool demultiply) {
    if (m_skipped_elements > 0) {
        Common::Warn({"m_skipped_elements == 0", __LINE__, kRenderPageSource, "FinishRender"},
                     "%u elements of kinds not drawn by this renderer were skipped",
                     static_cast<unsigned>(m_skipped_elements));
    }
    if (IsRenderCancelled()) {
        if (mode == 2) {
            m_output_complete = true;
            m_rows_pending = false;
        }
        return;
    }
    if (mode == 2) {
        FlushOutput(true, demultiply, true, true);
        m_output_complete = true;
        m_rows_pending = false;
    } else if (mode == 1 && demultiply) {
        m_target_blank = m_target_boxed = false;
        // Every pixel may change.
        if (m_rbuf.ink) m_rbuf.ink->MarkAll();
        RenderBufferView view;
        view.pixels = m_rbuf.start;
        view.width = m_rbuf.width;
        view.height = m_rbuf.height;
        view.stride = m_rbuf.stride;
        view.pixel_size = m_output_components;
        UnpremultiplyBuffer(view, m_output_mutex, m_lock_request);
    } else if (mode == 0) {
        // The caller's buffer takes the planes; the spot planes stay for
        // the caller while separations are painted.
        if (m_pixf.m_planes && !m_pixf.m_planes->IsEmpty()) m_target_blank = m_target_boxed = false;
        m_pixf.MergeSeparations(nullptr, m_pixf.KeepsSeparations());
    }
}

bool PageRenderContext::FlushOutput(bool composite, bool demultiply, bool full, bool mark_waiting) {
    if (m_output_complete) return false;
    if (mark_waiting) m_lock_request = 1;
    std::lock_guard<std::mutex> lock(m_output_mutex);
    if (!full && !(m_rows_pending && !m_output_complete)) return false;
    if (mark_waiting) m_lock_request = 0;

    // With a raster output file named (m_name) the page is blended onto the
    // rows of that file instead; a BGRA render's rows are swapped to RGBA
    // on their way there. The stream goes before the lock is released.
    std::unique_ptr<RasterOutputStreamRGBA> stream;
    if (!m_name.Empty()) {
        stream = OpenRasterOutputStream(m_name, static_cast<UInt32>(std::max(m_geometry_width, 0)),
                                        static_cast<UInt32>(std::max(m_geometry_height, 0)),
                                        m_output_components == 4);
    }
    const UInt8* internal = m_output_image.GetData();
    if (m_output_width == 0 || m_output_height == 0 || (!mp_output_buffer && !stream) || !internal ||
        internal == mp_output_buffer) {
        return false;
    }

    RenderBufferOptions options;
    const UInt8* bg = m_background;  // red, green, blue, alpha
    if (m_checkerboard) {
        options.background = kBackgroundChecker;
    } else if (bg[3] == 255 && bg[0] == 255 && bg[1] == 255 && bg[2] == 255) {
        options.background = kBackgroundWhite;
    } else {
        // Translucent, or an opaque colour other than white.
        options.background = kBackgroundSolid;
    }
    options.red = bg[0];
    options.green = bg[1];
    options.blue = bg[2];
    options.alpha = bg[3];
    options.paper = composite;
    options.unpremultiply = demultiply;
    options.checker_x = m_checkerboard_x;
    options.checker_y = m_checkerboard_y;
    // A thread waiting for the mutex, or the cancel flag, stops the rows.
    options.cancel1 = &m_lock_request;
    options.cancel2 = mp_cancel;

    RenderBufferOutput out;
    out.buffer = mp_output_buffer;
    out.width = m_geometry_width;
    out.height = m_geometry_height;
    out.stride = m_geometry_stride != 0 ? m_geometry_stride : Int64{m_geometry_components} * m_geometry_width;
    out.format = m_geometry_components;
    RenderBufferSource src;
    src.buffer = internal;
    src.width = m_output_width;
    src.height = m_output_height;
    src.stride = m_rbuf.stride;
    src.format = m_output_components;
    // A full flush merges the separation planes into the rows.
    if (full) options.separations = &m_pixf;
    options.stream = stream.get();
    return ConvertRenderBuffer(out, src, options);
}

void PageRenderContext::BeginPage() {
    m_render_transforms.clear();
    if (mp_hinter) mp_hinter->BeginPage();
}

void PageRenderContext::EndPage() {
    if (!m_render_transforms.empty()) m_render_transforms.pop_back();
}

bool PageRenderContext::TakeNestedDraw() {
    UInt64& count = *mp_nested_draws;
    if (count < kMaxNestedDraws) {
        ++count;
        return true;
    }
    if (count == kMaxNestedDraws) {
        ++count;
        ReportRenderError("Error: nested content stopped at the page's drawing limit");
    }
    return false;
}

void PageRenderContext::ReportRenderError(const char* text) const {
    if (mp_error_proc) mp_error_proc(text, mp_error_data);
}

// The element loop ----------------------------------------------------------------

bool PageRenderJob::Step() {
    PageRenderContext& ctx = m_ctx;
    bool read = false;
    try {
        Element* element = ctx.mp_reader ? ctx.mp_reader->Next() : nullptr;
        if (!element) return false;
        read = true;
        if (ctx.m_flattener_mode) ctx.IncrementZId();
        ctx.DrawElement(m_forms, *element, m_page_mtx, true, false);
        return true;
    } catch (const Common::Exception& e) {
        ctx.ReportRenderError((std::string("Error: ") + e.GetMessage()).c_str());
        return read;
    }
}

bool PageRenderContext::RenderElements(std::set<SDF::Obj*>& forms, const Common::Matrix2D& page_mtx, bool cull,
                                       bool nested) {
    bool result = false;
    if (!mp_reader) return false;
    while (Element* element = mp_reader->Next()) {
        if (!nested && m_flattener_mode) IncrementZId();
        result |= DrawElement(forms, *element, page_mtx, cull, nested);
        if (IsRenderCancelled()) break;
    }
    return result;
}

}  // namespace kzr::PDF

// The page render: the set-up of one render into a pixel buffer, the
// element loop and the delivery at the end.
#include <algorithm>
#include <cmath>
#include <string>

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"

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

UInt8 MulByte(unsigned a, unsigned b) {
    const unsigned t = a * b + 128;
    return static_cast<UInt8>((t + (t >> 8)) >> 8);
}

// The own BGRA image onto the caller's BGRA buffer, composited on the
// paper (white, or the solid background colour). The output conversion
// proper (every format, the checkerboard, the separations, the stream)
// takes this place when it joins; until then other formats are left as
// they were.
void DeliverBGRAOnPaper(const RenderingBuffer& src, UInt8* out, Int32 width, Int32 height, Int64 stride,
                        const UInt8 (&background)[4], bool demultiply) {
    if (!out || src.width != width || src.height != height || !src.row0) return;
    UInt8 bg[3] = {background[2], background[1], background[0]};  // blue, green, red
    const bool white = background[0] == 255 && background[1] == 255 && background[2] == 255 && background[3] == 255;
    if (background[3] != 255) {
        for (UInt8& c : bg) c = MulByte(c, background[3]);
    }
    const Int64 row_bytes = stride != 0 ? stride : Int64{width} * 4;
    for (Int32 y = 0; y < height; ++y) {
        const UInt8* s = src.RowPtr(y);
        UInt8* d = row_bytes < 0 ? out + Int64{height - 1 - y} * -row_bytes : out + Int64{y} * row_bytes;
        for (Int32 x = 0; x < width; ++x, s += 4, d += 4) {
            const unsigned sa = s[3];
            if (sa == 0) continue;
            const unsigned da = d[3];
            if (da == 0) {
                for (int c = 0; c < 4; ++c) d[c] = s[c];
            } else {
                for (int c = 0; c < 3; ++c) {
                    const unsigned v = white ? s[c] + 255 - sa : MulByte(bg[c], 255 - sa) + s[c];
                    d[c] = static_cast<UInt8>(v > 255 ? 255 : v);
                }
            }
            const unsigned a = (da == 255 || sa == 255) ? 255 : sa + da - MulByte(sa, da);
            d[3] = static_cast<UInt8>(a);
            if (demultiply && a > 0 && a < 255) {
                for (int c = 0; c < 3; ++c) d[c] = static_cast<UInt8>(std::min(255u, d[c] * 255u / a));
            }
        }
    }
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

bool PageRenderContext::Initialize(UInt8* buffer, Int32 width, Int32 height, Int64 stride, Int32 components,
                                   Int32 internal_components, Int32 mode, const Common::Matrix2D& page_mtx,
                                   const Rect& clip, const CancelFlag* cancel, bool keep_planes) {
    mp_output_buffer = buffer;
    m_row_flip = Common::Matrix2D();
    m_geometry_width = width;
    m_geometry_height = height;
    m_geometry_stride = static_cast<Int32>(stride);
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
        {
            std::lock_guard<std::mutex> lock(m_output_mutex);
            m_output_image.Free();
            m_image_valid = false;
        }
        if (!keep_planes) m_planes = PlaneList();
    } else if (mode == 1) {
        m_lock_request = true;
        std::lock_guard<std::mutex> lock(m_output_mutex);
        m_lock_request = false;
        attach_caller();
        m_planes = PlaneList();
    } else if (mode == 2) {
        m_output_complete = false;
        AllocateOutputImage(width, height, internal_components);
        std::lock_guard<std::mutex> lock(m_output_mutex);
        const Int64 internal_stride = (Int64{width} * internal_components + 3) / 4 * 4;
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

    // The pixel format: Normal blending on pixels of the render format.
    if (m_flattener_mode) m_z_id = -1;
    m_pixf.SetLayout(static_cast<UInt32>(m_output_components - 1));
    m_pixf.Attach(&m_rbuf);
    m_pixf.SelectBlendOp(0, m_blend_modes_off);

    mp_cancel = cancel;
    m_clip_stack.Reset();
    m_skipped_elements = 0;
    m_base_renderer.ResetClipping(true);
    m_multi_clip_renderer.ResetClipping(true);

    Rect device = clip;
    TransformRect(device, m_row_flip * page_mtx);
    device = RoundOutRect(device);
    Rect visible;
    if (!Rect::IntersectRect(visible, device, Rect(0, 0, width, height))) return false;
    m_page_rect = visible;
    m_clip_stack.IntersectTopRect(m_ras, visible);
    if (DeviceQuadIsAxisAligned(m_device_quad)) return true;
    ClipToDeviceQuad(*this);
    return true;
}

std::unique_ptr<PageRenderJob> PageRenderContext::BeginRender(UInt8* buffer, Int32 width, Int32 height,
                                                              Int64 stride, Int32 components,
                                                              Int32 internal_components, Int32 mode, bool demultiply,
                                                              IElementReader* reader,
                                                              const Common::Matrix2D& page_mtx, const Rect& clip,
                                                              const CancelFlag* cancel, bool keep_planes) {
    mp_reader = reader;
    if (!Initialize(buffer, width, height, stride, components, internal_components, mode, page_mtx, clip, cancel,
                    keep_planes)) {
        return nullptr;
    }
    if (!keep_planes) m_planes = PlaneList();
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
        m_lock_request = true;
        {
            std::lock_guard<std::mutex> lock(m_output_mutex);
            m_lock_request = false;
            if (m_output_components == 4 && m_geometry_components == 4 && mp_output_buffer != m_rbuf.start) {
                DeliverBGRAOnPaper(m_rbuf, mp_output_buffer, m_geometry_width, m_geometry_height, m_geometry_stride,
                                   m_background, demultiply);
            }
        }
        m_output_complete = true;
        m_rows_pending = false;
    } else if (mode == 1 && demultiply) {
        m_lock_request = true;
        std::lock_guard<std::mutex> lock(m_output_mutex);
        m_lock_request = false;
        const Int32 size = m_output_components;
        if (size != 4 && size != 5) return;
        for (Int32 y = 0; y < m_rbuf.height; ++y) {
            UInt8* p = m_rbuf.RowPtr(y);
            for (Int32 x = 0; x < m_rbuf.width; ++x, p += size) {
                const unsigned a = p[size - 1];
                if (a == 0 || a == 255) continue;
                for (Int32 c = 0; c < size - 1; ++c) p[c] = static_cast<UInt8>(p[c] * 255u / a);
            }
        }
    }
    // Mode 0: the separation planes are merged by the separations' merge.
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

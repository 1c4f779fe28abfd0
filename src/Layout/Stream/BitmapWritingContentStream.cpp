#include "Layout/Stream/BitmapWritingContentStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Layout/Model/BoxGeometry.h"

namespace kzr::Layout {

BitmapWritingContentStream::BitmapWritingContentStream(iAlphaSink* sink, const PixelRect* clip, double dpi)
    : mp_sink(sink), m_dpi(RoundHalfEvenSaturated(dpi)), m_dpi64(RoundHalfEvenSaturated(dpi * 64.0)),
      m_renderer(&m_path) {
    m_path.MoveTo(0, 0);
    m_renderer.SetScale(dpi * kUnitsPerInchInverse);
    m_renderer.SetApproximationScale(1.0);
    SetClipRect(clip);
}

BitmapWritingContentStream::~BitmapWritingContentStream() = default;

void BitmapWritingContentStream::SetClipRect(const PixelRect* clip) {
    FlushPending();
    if (clip)
        m_clip = *clip;
    else
        m_clip.reset();
    ResetDrawingState();
}

void BitmapWritingContentStream::FlushPending() {
    if (m_path.HasDrawing()) FlushPath();
}

void BitmapWritingContentStream::FlushPath() {
    m_renderer.SetSink(mp_sink);
    m_path.Rewind();
    if (ClipToSink()) {
        m_renderer.FillPath();
        if (m_line_width > 0) m_renderer.StrokePath();
    }
    m_path.RemoveAll();
    m_path.MoveTo(0, 0);
    m_path.MoveTo(m_pen_x, m_pen_y);
    m_segments = 0;
    m_renderer.ResetRasterizer();
}

bool BitmapWritingContentStream::ClipToSink() {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!mp_sink || !m_path.Bounds(&x0, &y0, &x1, &y1)) return false;
    // A stroke reaches half its width out, a miter up to the limit times that.
    const double miter = std::isfinite(m_miter_limit) && m_miter_limit > 1.0 ? m_miter_limit : 1.0;
    const double reach = m_line_width > 0 ? m_line_width * 0.5 * miter * 1.5 : 0.0;
    const double s = m_renderer.Scale();
    auto device = [](double v) { return std::clamp(v, -536870912.0, 536870912.0); };
    const double left = std::floor(device((x0 - reach) * s)) - 2, top = std::floor(device((y0 - reach) * s)) - 2;
    const double right = std::ceil(device((x1 + reach) * s)) + 2, bottom = std::ceil(device((y1 + reach) * s)) + 2;
    // Without this, a path far larger than the sink would have every cell of
    // it swept: huge coordinates in the content must not cost memory or time
    // beyond the pixels that can be written.
    PixelRect box{static_cast<Int32>(left), static_cast<Int32>(top), static_cast<Int32>(right - left),
                  static_cast<Int32>(bottom - top)};
    if (m_clip) {
        const PixelRect& c = *m_clip;
        box = IntersectPixelRect(box, Int64(c.m_x) - 1, Int64(c.m_y) - 1, Int64(c.m_width) + 2,
                                 Int64(c.m_height) + 2);
    }
    const PixelRegion region = mp_sink->GetRegion(box);
    if (region.Empty()) return false;
    // One pixel of margin around what the sink holds, inside the box.
    const PixelRect cut = IntersectPixelRect(box, Int64(region.m_x) - 1, Int64(region.m_y) - 1,
                                             Int64(region.m_width) + 2, Int64(region.m_height) + 2);
    m_renderer.SetClipBox(cut.m_x, cut.m_y, Int64(cut.m_x) + cut.m_width, Int64(cut.m_y) + cut.m_height);
    return true;
}

void BitmapWritingContentStream::ResetDrawingState() {
    FlushPending();
    m_pen_x = m_pen_y = 0;
    m_segments = 0;
    m_path.RemoveAll();
    m_path.MoveTo(0, 0);
    m_renderer.SetLineJoin(AGGRendererBase::kMiterJoinRevert);
    m_renderer.SetLineCap(AGGRendererBase::kButtCap);
    m_renderer.SetMiterLimit(10.0);
    m_miter_limit = 10.0;
    m_renderer.SetApproximationScale(m_dpi64 / 64.0 / 72.0);
    if (m_clip) {
        // One pixel of margin on every side.
        const PixelRect& c = *m_clip;
        m_renderer.SetClipBox(double(c.m_x) - 1, double(c.m_y) - 1, double(c.m_x) + c.m_width + 1,
                              double(c.m_y) + c.m_height + 1);
    } else {
        m_renderer.ClearClipBox();
        m_renderer.ResetRasterizer();
    }
    m_text_color = 0;
    m_line_width = 0;
    m_renderer.SetFillColor(0);
    m_renderer.SetStrokeColor(0);
}

void BitmapWritingContentStream::MovePen(Int32 dx, Int32 dy) noexcept {
    m_pen_x = SaturateToInt32(Int64(m_pen_x) + dx);
    m_pen_y = SaturateToInt32(Int64(m_pen_y) + dy);
}

void BitmapWritingContentStream::StartSegment() {
    if (m_segments == 0) {
        m_start_x = m_pen_x;
        m_start_y = m_pen_y;
    }
    if (m_segments < INT32_MAX) ++m_segments;
}

void BitmapWritingContentStream::MoveTo(Int32 dx, Int32 dy) {
    MovePen(dx, dy);
    m_path.MoveTo(m_pen_x, m_pen_y);
}

void BitmapWritingContentStream::LineTo(Int32 dx, Int32 dy) {
    StartSegment();
    m_path.LineTo(double(m_pen_x) + dx, double(m_pen_y) + dy);
    MovePen(dx, dy);
    m_last_x = m_pen_x;
    m_last_y = m_pen_y;
}

void BitmapWritingContentStream::CurveTo(const CurveSegment& c) {
    StartSegment();
    const double x = m_pen_x, y = m_pen_y;
    m_path.CubicTo(x + c.m_x1, y + c.m_y1, x + c.m_x2, y + c.m_y2, x + c.m_x3, y + c.m_y3);
    MovePen(c.m_x3, c.m_y3);
    m_last_x = m_pen_x;
    m_last_y = m_pen_y;
}

void BitmapWritingContentStream::QuadTo(const QuadSegment& q) {
    StartSegment();
    const double x = m_pen_x, y = m_pen_y;
    m_path.QuadTo(x + q.m_x1, y + q.m_y1, x + q.m_x2, y + q.m_y2);
    MovePen(q.m_x2, q.m_y2);
    m_last_x = m_pen_x;
    m_last_y = m_pen_y;
}

void BitmapWritingContentStream::ClosePath() {
    if (!m_path.PendingMove() && !m_path.Empty()) m_path.Close();
    // The pen goes back to where the first segment since the last close
    // began, which is not always the start of the subpath just closed.
    m_pen_x = m_start_x;
    m_pen_y = m_start_y;
    m_last_x = m_pen_x;
    m_last_y = m_pen_y;
    m_segments = 0;
}

void BitmapWritingContentStream::SetLineWidth(Int32 width) {
    FlushPending();
    m_line_width = width;
    m_renderer.SetStrokeWidth(width);
}

void BitmapWritingContentStream::SetStrokeGradient(const GradientFill&) { FlushPending(); }

void BitmapWritingContentStream::SetStrokeColor(UInt32 color) {
    if (color == m_renderer.StrokeColor()) return;
    FlushPending();
    m_renderer.SetStrokeColor(color);
}

void BitmapWritingContentStream::SetFillColor(UInt32 color) {
    if (color == m_renderer.FillColor()) return;
    FlushPending();
    m_renderer.SetFillColor(color);
}

void BitmapWritingContentStream::SetFillGradient(const GradientFill&) { FlushPending(); }

namespace {
// Handler cap codes (1 round, 2 butt, 3 square) to the stroker's; others keep
// the current cap.
bool BitmapStrokeCap(Int32 cap, Int32* out) {
    switch (cap) {
        case 1: *out = AGGRendererBase::kRoundCap; return true;
        case 2: *out = AGGRendererBase::kButtCap; return true;
        case 3: *out = AGGRendererBase::kSquareCap; return true;
        default: return false;
    }
}
bool BitmapStrokeJoin(Int32 join, Int32* out) {
    switch (join) {
        case 1: *out = AGGRendererBase::kRoundJoin; return true;
        case 2: *out = AGGRendererBase::kMiterJoinRevert; return true;
        case 3: *out = AGGRendererBase::kBevelJoin; return true;
        default: return false;
    }
}
}  // namespace

void BitmapWritingContentStream::SetLineStartCap(Int32 cap) {
    FlushPending();
    Int32 code = 0;
    if (BitmapStrokeCap(cap, &code)) m_renderer.SetLineCap(code);
}

void BitmapWritingContentStream::SetLineEndCap(Int32 cap) { SetLineStartCap(cap); }

void BitmapWritingContentStream::SetLineJoin(Int32 join) {
    FlushPending();
    Int32 code = 0;
    if (BitmapStrokeJoin(join, &code)) m_renderer.SetLineJoin(code);
}

void BitmapWritingContentStream::SetMiterLimit(double limit) {
    FlushPending();
    m_miter_limit = limit;
    m_renderer.SetMiterLimit(limit);
}

void BitmapWritingContentStream::SetDash(const Int32*, UInt32) { FlushPending(); }

void BitmapWritingContentStream::SetFillRule(Int32 rule) {
    const bool even_odd = rule == 2;
    if (even_odd == m_renderer.EvenOdd()) return;
    FlushPending();
    m_renderer.SetEvenOdd(even_odd);
}

void BitmapWritingContentStream::SetTextState(const TextState& state) { m_text_color = state.m_fill_color; }

void BitmapWritingContentStream::SetFont(FontRequest&, const Int32*, FreeTypeFace* face) { mp_face = face; }

void BitmapWritingContentStream::AddGlyphs(const PositionedGlyphSpan&) {
    // Glyph runs are drawn only into a colour output, which is never attached.
    FlushPending();
}

void BitmapWritingContentStream::OnImage(const ImageDescription&) { FlushPending(); }

void BitmapWritingContentStream::BeginPage(Int32 width, Int32 height) {
    FlushPending();
    const double e = std::trunc(m_dpi64 / 64.0);
    const Int32 w = SaturateToInt32(std::llround(std::clamp(width * e * kUnitsPerInchInverse + 0.499999999999999,
                                                            -2147483648.0, 2147483647.0)));
    const Int32 h = SaturateToInt32(std::llround(std::clamp(height * e * kUnitsPerInchInverse + 0.499999999999999,
                                                            -2147483648.0, 2147483647.0)));
    if (mp_canvas) {
        mp_canvas->SelectPage(m_page_count);
        mp_canvas->SetPageSize(w, h);
    }
    if (m_page_count < INT32_MAX) ++m_page_count;
    if (mp_color_sink) {
        const PixelRegion r = mp_color_sink->GetRegion(PixelRect{0, 0, w, h});
        for (Int32 row = 0; row < r.m_height; ++row)
            std::memset(r.mp_data + Int64(row) * r.m_stride, 0xFF, size_t(r.m_width) * 4);
    }
    if (mp_sink) {
        const PixelRegion r = mp_sink->GetRegion(PixelRect{0, 0, w, h});
        for (Int32 row = 0; row < r.m_height; ++row)
            std::memset(r.mp_data + Int64(row) * r.m_stride, 0xFF, size_t(r.m_width));
    }
    m_pen_x = m_pen_y = 0;
    m_path.MoveTo(0, 0);
}

void BitmapWritingContentStream::EndPage() { FlushPending(); }

}  // namespace kzr::Layout

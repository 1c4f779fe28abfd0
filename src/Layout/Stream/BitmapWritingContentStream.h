#pragma once
// A content handler that draws paths into an 8-bit coverage sink instead of
// writing PDF: each path is collected in layout units and rendered (fill,
// then stroke) when the drawing state changes, text or an image arrives, a
// page begins or ends, or the clip changes. Pixels hold how opaquely the
// content covers them, weighted by the alpha of the colour drawn with.
//
// Images, gradients, dashes, arcs, clips, transforms and the rest only flush
// the pending path or do nothing. A path still pending when the handler is
// destroyed is not drawn: end content with an operation that flushes
// (EndPage, for example).
//
// The colour output (a 32-bit sink and owned page canvases) is kept for
// pages cleared to white, but nothing attaches it: paths always go to the
// coverage sink, and glyph runs are not drawn.
#include <memory>
#include <optional>

#include "Layout/Model/NullContentStream.h"
#include "Layout/Stream/AGGRendererAlpha.h"
#include "Layout/Stream/LayoutBitmapSink.h"
#include "Layout/Stream/RasterPath.h"
#include "Layout/Stream/iAlphaSink.h"
#include "Layout/Stream/iBGRASink.h"

namespace kzr::Layout {

class BitmapWritingContentStream : public NullContentStream {
public:
    // Layout units (1/2880 inch) to device pixels at `dpi`.
    static constexpr double kUnitsPerInchInverse = 0.000347222222222;

    // The sink is borrowed; clip in device pixels, or null.
    BitmapWritingContentStream(iAlphaSink* sink, const PixelRect* clip, double dpi);
    ~BitmapWritingContentStream() override;

    // Flushes, keeps the rectangle (or none) and resets the drawing state.
    void SetClipRect(const PixelRect* clip);

    void MoveTo(Int32 dx, Int32 dy) override;
    void LineTo(Int32 dx, Int32 dy) override;
    void CurveTo(const CurveSegment& curve) override;
    void QuadTo(const QuadSegment& quad) override;
    void ClosePath() override;
    void SetLineWidth(Int32 width) override;
    void SetStrokeGradient(const GradientFill& gradient) override;
    void SetStrokeColor(UInt32 color) override;
    void SetFillColor(UInt32 color) override;
    void SetFillGradient(const GradientFill& gradient) override;
    void SetLineStartCap(Int32 cap) override;
    void SetLineEndCap(Int32 cap) override;
    void SetLineJoin(Int32 join) override;
    void SetMiterLimit(double limit) override;
    void SetDash(const Int32* lengths, UInt32 count) override;
    void SetFillRule(Int32 rule) override;
    void SetTextState(const TextState& state) override;
    void SetFont(FontRequest& request, const Int32 metrics[3], FreeTypeFace* face) override;
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override;
    void OnImage(const ImageDescription& image) override;
    void BeginPage(Int32 width, Int32 height) override;
    void EndPage() override;

    Int32 PageCount() const noexcept { return m_page_count; }
    UInt32 TextColor() const noexcept { return m_text_color; }
    Int32 DotsPerInch() const noexcept { return m_dpi; }

private:
    // Renders the path when it holds something to draw.
    void FlushPending();
    void FlushPath();
    // Limits the rasteriser to where the sink holds pixels of the path (and
    // to the clip); false when no pixel of it can be written.
    bool ClipToSink();
    void ResetDrawingState();
    void StartSegment();
    void MovePen(Int32 dx, Int32 dy) noexcept;

    Int32 m_pen_x = 0, m_pen_y = 0;
    Int32 m_start_x = 0, m_start_y = 0;
    Int32 m_last_x = 0, m_last_y = 0;
    Int32 m_segments = 0;
    std::unique_ptr<LayoutBitmapSink> mp_canvas;
    iBGRASink* mp_color_sink = nullptr;
    iAlphaSink* mp_sink;
    UInt32 m_text_color = 0xFF000000u;
    Int32 m_dpi;
    FreeTypeFace* mp_face = nullptr;
    Int32 m_dpi64;
    RasterPath m_path;
    AGGRendererAlpha m_renderer;
    std::optional<PixelRect> m_clip;
    Int32 m_page_count = 0;
    Int32 m_line_width = 0;
    double m_miter_limit = 10.0;
};

}  // namespace kzr::Layout

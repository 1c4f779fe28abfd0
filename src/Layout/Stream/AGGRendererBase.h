#pragma once
// The raster back end of the bitmap handler: a RasterPath (layout units) is
// flattened, stroked, scaled to device pixels and swept into anti-aliased
// coverage by the rasteriser of the render module; RenderCoverage writes it
// out. Fill first, then stroke: each pass draws only when its colour's alpha
// byte (0xAARRGGBB) is non-zero, and strokes always use the non-zero rule.
#include <memory>

#include "Common/Types.h"

namespace kzr::Layout {

class RasterPath;

class AGGRendererBase {
public:
    // Stroke generator codes.
    enum LineCap : Int32 { kButtCap = 0, kSquareCap = 1, kRoundCap = 2 };
    enum LineJoin : Int32 { kMiterJoinRevert = 1, kRoundJoin = 2, kBevelJoin = 3 };

    // The path is borrowed and must outlive the renderer.
    explicit AGGRendererBase(RasterPath* path);
    virtual ~AGGRendererBase();
    AGGRendererBase(const AGGRendererBase&) = delete;
    AGGRendererBase& operator=(const AGGRendererBase&) = delete;

    virtual void StrokePath();
    virtual void FillPath();
    virtual void RenderCoverage(UInt32 color) = 0;

    UInt32 StrokeColor() const noexcept { return m_stroke_color; }
    UInt32 FillColor() const noexcept { return m_fill_color; }
    void SetStrokeColor(UInt32 c) noexcept { m_stroke_color = c; }
    void SetFillColor(UInt32 c) noexcept { m_fill_color = c; }
    // Full line width in layout units.
    void SetStrokeWidth(double width);
    void SetLineCap(Int32 cap);
    void SetLineJoin(Int32 join);
    void SetMiterLimit(double limit);
    void SetApproximationScale(double scale);
    void SetEvenOdd(bool even_odd);
    bool EvenOdd() const;
    // Device pixels; the rasteriser is emptied.
    void SetClipBox(double x1, double y1, double x2, double y2);
    void ClearClipBox();
    // Empties the rasteriser (the clip box stays).
    void ResetRasterizer();
    // Layout units to device pixels.
    void SetScale(double scale);
    double Scale() const noexcept { return m_scale; }

protected:
    struct Engine;
    // The rasteriser's cells, sorted: false when there are none; else the
    // cell bounds (both ends included).
    bool SortedCellBounds(Int32* x0, Int32* y0, Int32* x1, Int32* y1);
    // Every swept span: fn(y, x, length, covers, solid) with one cover for
    // the whole run when solid.
    template <class Fn>
    void SweepSpans(Fn&& fn);
    void SweepSpansImpl(void (*fn)(void*, Int32, Int32, Int32, const UInt8*, bool), void* ctx);

    RasterPath* mp_path;
    UInt32 m_stroke_color = 0;
    UInt32 m_fill_color = 0;
    double m_scale = 1.0;
    std::unique_ptr<Engine> mp_engine;
};

template <class Fn>
void AGGRendererBase::SweepSpans(Fn&& fn) {
    SweepSpansImpl(
        [](void* ctx, Int32 y, Int32 x, Int32 len, const UInt8* covers, bool solid) {
            (*static_cast<Fn*>(ctx))(y, x, len, covers, solid);
        },
        &fn);
}

}  // namespace kzr::Layout

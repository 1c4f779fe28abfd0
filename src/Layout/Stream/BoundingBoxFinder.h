#pragma once
// kzr::Layout::BBoxFindingStream: a content handler that draws nothing and
// grows one rectangle over everything the content would mark (path points,
// glyph origins, images, rectangles and bounding-box markers), through the
// transforms pushed on the way. Lengths are layout units in the frame in
// which the replay starts.
//
// Deliberately rough where box layout needs no more: a cubic counts its ends
// and the midpoint of its two control points, glyphs count their origins.
// Arcs count their true extent. Recorded values are untrusted: the pen and
// the box are kept in 64 bits, so no sum overflows, and the box read back is
// clamped to int32; non-finite transformed points count as 0.
#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Stream/TransformStack.h"

namespace kzr::Layout {

class BBoxFindingStream : public PassThroughContentHandler {
public:
    BBoxFindingStream() : BBoxFindingStream(false) {}
    // Whether bounding-box markers of kind 8 count as content.
    explicit BBoxFindingStream(bool count_kind8_markers);

    void MoveTo(Int32 dx, Int32 dy) override;
    void LineTo(Int32 dx, Int32 dy) override;
    void CurveTo(const CurveSegment& curve) override;
    void QuadTo(const QuadSegment& quad) override;
    void ArcTo(const ArcSegment& arc) override;
    void Rect(Int32 x, Int32 y, Int32 width, Int32 height) override;
    void SetTextState(const TextState& state) override;
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override;
    void OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) override;
    void OnImage(const ImageDescription& image) override;
    void PushTransform(const StringRef& name, const Common::Matrix2D& matrix) override;
    void PopTransform(const StringRef& name) override;

    // The box found so far (0, 0, 0, 0 before anything marked).
    LayoutRect BoundingBox() const noexcept;
    bool Started() const noexcept { return m_started; }
    Int64 CurrentX() const noexcept { return m_cur_x; }
    Int64 CurrentY() const noexcept { return m_cur_y; }

private:
    struct Point {
        Int64 x;
        Int64 y;
    };

    void FirstMove();
    void Start() {
        if (!m_started) FirstMove();
    }
    Point Map(Int64 x, Int64 y) const noexcept;
    void Include(Point p) noexcept;
    void IncludeMapped(Int64 x, Int64 y) noexcept { Include(Map(x, y)); }
    // The corners of the rectangle, mapped.
    void IncludeMappedRect(Int64 x, Int64 y, Int64 width, Int64 height) noexcept;

    // The box as its two corners.
    Int64 m_x0 = 0;
    Int64 m_y0 = 0;
    Int64 m_x1 = 0;
    Int64 m_y1 = 0;
    Int64 m_cur_x = 0;
    Int64 m_cur_y = 0;
    Int64 m_start_x = 0;
    Int64 m_start_y = 0;
    bool m_started = false;
    bool m_count_kind8;
    double m_stretch = 1.0;
    TransformStack m_transforms;
};

// The box of an elliptical arc from (0, 0) to (dx, dy) (y down, flags and
// rotation as recorded), rounded outwards; it always holds both end points.
// Radii too small to join the end points are scaled up until they do.
struct ArcBox {
    Int64 x0, y0, x1, y1;
};
ArcBox ArcBounds(const ArcSegment& arc) noexcept;

}  // namespace kzr::Layout

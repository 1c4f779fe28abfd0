#pragma once
// kzr::Layout::BoundingPolyFinder: a content handler that draws nothing and
// keeps the shapes a float's content draws (filled or stroked paths, images,
// bounding-box markers of kind 1) as outlines, each with its line width and
// join, so that text can flow around the float's real shape once the shapes
// are rasterised into a coverage mask. Text does not shape a float.
//
// Lengths are layout units, y down, in the frame the replay starts in.
// Outlines are kept in the vector rasteriser's path form (double vertices
// with a command byte, in blocks of 256 that never move); every shape is a
// run of vertices ending in a closed end-of-polygon command.
//
// Recorded content is untrusted: a pop of an empty transform stack does
// nothing, the pen saturates at the int32 range, and integer bounds of
// non-finite mapped points count as 0.
#include <memory>

#include "Common/FlexVector.h"
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Stream/TransformStack.h"

namespace kzr::PDF {
class AggRasterizer;
}

namespace kzr::Layout {

class BoundingPolyFinder : public NullContentStream {
public:
    // Path commands of the vertex store.
    static constexpr UInt32 kCmdStop = 0;
    static constexpr UInt32 kCmdMoveTo = 1;
    static constexpr UInt32 kCmdLineTo = 2;
    static constexpr UInt32 kCmdCurve3 = 3;
    static constexpr UInt32 kCmdCurve4 = 4;
    static constexpr UInt32 kCmdEndPolyClosed = 0x4F;

    // One shape; the last record is the open one the next shape fills in.
    struct Shape {
        double m_line_width = 0.0;
        double m_line_width_copy = 0.0;
        Int32 m_x = 0;
        Int32 m_y = 0;
        Int32 m_width = 0;
        Int32 m_height = 0;
        Int32 m_first_vertex = 0;
        Int32 m_join = 3;
        bool m_filled = false;
        bool m_stroked = false;
    };

    struct Vertex {
        double x;
        double y;
        UInt32 command;
    };

    explicit BoundingPolyFinder(ElementSpan elements = ElementSpan{});
    ~BoundingPolyFinder() override;
    BoundingPolyFinder(const BoundingPolyFinder&) = delete;
    BoundingPolyFinder& operator=(const BoundingPolyFinder&) = delete;

    void MoveTo(Int32 dx, Int32 dy) override;
    void LineTo(Int32 dx, Int32 dy) override;
    void CurveTo(const CurveSegment& curve) override;
    void QuadTo(const QuadSegment& quad) override;
    void ArcTo(const ArcSegment& arc) override;
    void ClosePath() override;
    void SetLineWidth(Int32 width) override;
    void SetStrokeColor(UInt32 color) override;
    void SetFillColor(UInt32 color) override;
    void SetLineJoin(Int32 join) override;
    void OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) override;
    void OnImage(const ImageDescription& image) override;
    void PushTransform(const StringRef& name, const Common::Matrix2D& matrix) override;
    void PopTransform(const StringRef& name) override;

    // Replays elements of `els` until a shape is in progress (at once when
    // one already is); returns the part not replayed.
    ElementSpan AddElementsUntilShape(ElementSpan els);
    // Closes a shape in progress (what rendering the shapes does first).
    void FinishShape();

    // Draws the finished shapes into the coverage rasteriser: each point p
    // becomes ((p.x + origin_x) * sx, (p.y + origin_y) * sy); filled shapes
    // with the rasteriser's own fill rule, stroked ones as the outline of
    // a stroke of sx * line width (butt caps, miter joins). A finder that has
    // no finished shape first replays its own elements. Returns the layout
    // rectangle the shapes take: their rectangles moved by the origin,
    // widened by the rasteriser's cells taken back to layout units; the
    // origin with size 0 when nothing was drawn.
    LayoutRect RenderShapesToRaster(PDF::AggRasterizer& ras, Int32 origin_x, Int32 origin_y, double sx, double sy);

    ElementSpan OwnElements() const noexcept { return m_elements; }
    // Finished shapes followed by the open record.
    const FlexVector<Shape, 4>& Shapes() const noexcept { return m_shapes; }
    UInt32 FinishedShapeCount() const noexcept { return m_shapes.size() - 1; }
    bool ShapeInProgress() const noexcept { return m_in_progress; }
    UInt32 VertexCount() const noexcept;
    // The vertex at index (below VertexCount()).
    Vertex VertexAt(UInt32 index) const;
    Int32 CurrentX() const noexcept { return m_cur_x; }
    Int32 CurrentY() const noexcept { return m_cur_y; }
    UInt32 TransformDepth() const noexcept { return m_transforms.size(); }

    // The rasteriser's own vertex store (defined where it is rasterised).
    struct PathStore;
    PathStore& Path() noexcept { return *m_path; }

private:
    void BeginShape();
    void AddRectangleShape(Int32 x, Int32 y, Int32 width, Int32 height);
    // Maps the vertices from `first` on in place by the top matrix.
    void MapVerticesFrom(UInt32 first);
    Common::Matrix2D TopMatrix() const noexcept;
    void MoveCurrent(Int32 dx, Int32 dy) noexcept;

    ElementSpan m_elements;
    std::unique_ptr<PathStore> m_path;
    FlexVector<Shape, 4> m_shapes;
    Int32 m_cur_x = 0;
    Int32 m_cur_y = 0;
    FlexVector<Common::Matrix2D, 4> m_transforms;
    bool m_in_progress = false;
};

}  // namespace kzr::Layout

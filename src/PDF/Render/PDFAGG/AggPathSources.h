#pragma once
// The vertex sources of the fill and stroke pipeline:
//   PathDataIterator  path data (operator bytes and points) as vertices;
//   AggConvCurve      the same with curves flattened by the subdividers,
//                     the first link of a stroke;
//   AggConvDash       a path cut into dashes (the dash generator run one
//                     contour at a time, as the stroke converter runs the
//                     stroke generator);
// and AddDashedStrokePath, which feeds a stroke of a dashed path into a
// rasteriser.
//
// Path data is borrowed: the arrays must live while the sources read them.
// Reads stay within the counts given.

#include <cmath>
#include <cstdint>
#include <vector>

#include "Common/Matrix2D.h"
#include "PDF/Render/PDFAGG/AggCurves.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggStroke.h"

namespace kzr { namespace PDF {

// The coordinates an operator of path data takes (two per point), or ~0
// for a byte that is no operator.
inline uint64_t PathOpCoordinates(uint8_t op)
{
    switch (op) {
    case 1:
    case 2:
    case 7: return 2;
    case 3: return 6;
    case 4:
    case 5: return 4;
    case 6: return 0;
    default: return ~uint64_t(0);
    }
}

// Operator 1 gives a move-to, 2 a line-to, 3 three vertices of command 4
// (two cubic controls and the end point), 4 two vertices of command 3 (the
// quadratic control and the end point), 5 (x, y, w, h) a closed rectangle
// (move-to, three line-tos, end-poly with close), 6 end-poly with close
// (0x4F, with the contour's start as its point); each 7 skips one point. Any other byte, or an operator whose
// points are not all there, ends the path (stop).
class PathDataIterator final : public iAggVertexSource
{
public:
    // Where the walk stands: the next operator and point, and the vertices
    // still due from the current operator.
    struct Cursor
    {
        uint32_t op = 0;
        uint32_t point = 0;
        uint32_t pending = 0;  // vertices of the current operator left
        uint8_t pending_op = 0;
        bool done = false;
        double start_x = 0.0;  // the contour's start, given with its close
        double start_y = 0.0;
    };

    PathDataIterator() = default;
    // point_count counts doubles.
    void Attach(const uint8_t* ops, uint32_t op_count, const double* points, uint32_t point_count);
    const uint8_t* Ops() const { return mp_ops; }
    uint32_t OpCount() const { return m_op_count; }
    const double* Points() const { return mp_points; }
    uint32_t PointCount() const { return m_point_count; }

    void Rewind(unsigned path_id = 0) override;
    unsigned Vertex(double* x, double* y) override;

    const Cursor& GetCursor() const { return m_cursor; }
    void SetCursor(const Cursor& cursor) { m_cursor = cursor; }

private:
    const uint8_t* mp_ops = nullptr;
    uint32_t m_op_count = 0;
    const double* mp_points = nullptr;
    uint32_t m_point_count = 0;
    Cursor m_cursor;
};

// Commands 3 (quadratic control, end point) and 4 (two cubic controls, end
// point) of the source become line-tos along the subdivided curve, from the
// last point handed out; every other command passes through.
//
// With a visible box set (a solid stroke's device clip box), a curve whose
// control points, mapped to the device, all lie more than the reach beyond
// one side of the box becomes its chord: the outline of either, caps and
// joins included, stays within the reach of the control hull, so nothing
// of it changes inside the box. A curve larger than kCurveSplitFactor times
// the box's larger side (at least kCurveSplitFloor pixels) is halved, as
// the fill's curve source does, until each half is at most that side; the
// halves off the box become chords and the others are subdivided. Chords
// shorten the path, so a dashed stroke must not be bounded this way; it
// takes a walk bound instead (SetWalkBound).
class AggConvCurve final : public iAggVertexSource
{
public:
    explicit AggConvCurve(iAggVertexSource& source) : mp_source(&source) {}

    void SetSource(iAggVertexSource& source) { mp_source = &source; }
    // Both subdividers.
    void SetApproximationScale(double scale);
    double GetApproximationScale() const { return m_curve4.GetApproximationScale(); }
    void SetAngleTolerance(double angle);
    double GetAngleTolerance() const { return m_curve4.GetAngleTolerance(); }

    // The box (device pixels, any corner order), the matrix from path units
    // to the device, and the reach (path units) of the outline around the
    // path's segments. A box or reach that is not finite bounds nothing.
    void SetVisibleBox(const Common::Matrix2D& mtx, double x1, double y1, double x2, double y2, double reach);
    void ClearVisibleBox() { m_has_box = false; }
    bool HasVisibleBox() const { return m_has_box; }
    // A dashed stroke's: its dashes are spent before they walk this far
    // along one sub-path (AggDashGenerator::WalkBound), so a curve that
    // starts farther along than that (the segments handed out since the
    // sub-path began, less twice the merge distance each) is never reached
    // and comes out as its chord. 0 (the default), or a length that is not
    // a positive number, bounds nothing.
    void SetWalkBound(double length) { m_walk_bound = length > 0 && std::isfinite(length) ? length : 0.0; }
    double GetWalkBound() const { return m_walk_bound; }

    void Rewind(unsigned path_id = 0) override;
    unsigned Vertex(double* x, double* y) override;

private:
    struct Half
    {
        double p[8];  // a cubic, path units
        int32_t depth;
    };
    // Whether the n points (path units) lie, in the device, beyond one side
    // of the box widened by the margin; false for points not finite.
    bool OffBox(const double* p, int n) const;
    // The larger side of the device bounds of the n points; -1 when a
    // point is not finite.
    double DeviceExtent(const double* p, int n) const;
    double LeafSide() const;
    // The curve p of n points (3 or 4) against the box: 2 (line-to) with the
    // first vertex given, or 0 when it goes to the subdivider whole.
    unsigned BoundCurve(const double* p, int n, double* x, double* y);
    // The next vertex of the halves pending; 0 when none is left.
    unsigned HalfVertex(double* x, double* y);
    // Starts the subdivider on the cubic p and gives its first vertex
    // after the start (the end point when it drops the curve).
    void StartCubic(const double* p, double* x, double* y);
    // Hands out the vertex: the last point, and the length walked.
    unsigned Hand(unsigned cmd, double x, double y);

    iAggVertexSource* mp_source;
    AggCurve3Div m_curve3;
    AggCurve4Div m_curve4;
    bool m_in_curve3 = false;
    bool m_in_curve4 = false;
    double m_last_x = 0.0;
    double m_last_y = 0.0;
    bool m_has_box = false;
    Common::Matrix2D m_mtx;
    double m_bx1 = 0.0, m_by1 = 0.0, m_bx2 = 0.0, m_by2 = 0.0;
    double m_margin = 0.0;  // device pixels
    std::vector<Half> m_halves;
    int32_t m_halving_budget = 0;
    double m_walk_bound = 0.0;
    double m_walked = 0.0;  // along the current sub-path, while bounded
};

// The dash converter: the stroke converter's three-state machine over the
// dash generator.
class AggConvDash final : public AggStrokeSource
{
public:
    AggConvDash(iAggVertexSource& source, AggDashGenerator& dashes) : AggStrokeSource(source, dashes) {}
};

// The outline of a dashed stroke into the rasteriser. `stroke` is the
// stroke converter whose source is an AggConvDash over the flattened path;
// every vertex it gives is mapped through mtx (end-polys unchanged) and
// added; a sorted rasteriser is reset first.
inline void AddDashedStrokePath(AggRasterizer& ras, AggStrokeSource& stroke, const Common::Matrix2D& mtx)
{
    ras.AddStrokePath(stroke, mtx);
}

}}  // namespace kzr::PDF

#pragma once
// kzr::PDF::MidpointCubicSmoother: turns the sampled points of a freehand
// ink stroke, one at a time, into a chain of cubic segments through the
// midpoints of consecutive points, with the points themselves as control
// points, so the drawn stroke has no corners.
//
// Output layout: point 0 starts the path; every following three points are
// one cubic (control, control, end) from the previous end. After n >= 2
// points there are 3n + 1 output points: a straight segment from the first
// point to the first midpoint, one curve per inner point, and a straight
// segment from the last midpoint to the last point. Adding a point changes
// only the last output point and appends three, so a reader may follow the
// output while points arrive. Repeated points are kept: nothing is
// filtered.
//
// The arrays grow as FlexVector does (at least 8 points, doubling); past
// 268,435,200 points kzr::StorageCapacityException ("required buffer
// exceeds maximum size"), and a failed allocation "Bad Allocation".
#include "Common/FlexVector.h"
#include "Common/RefCounted.h"
#include "Common/Types.h"
#include "PDF/Rect.h"

namespace kzr::PDF {

// What the ink code draws a stroke through: points in, path points out.
class iCubicCurveBuilder : public RefCountedObject {
public:
    ~iCubicCurveBuilder() override = default;

    virtual const char* GetName() const = 0;
    virtual UInt32 GetInputCount() const = 0;
    virtual void AddPoint(double x, double y) = 0;
    virtual UInt32 GetOutputCount() const = 0;
    // The coordinate of output point i; 0 for i past the output.
    virtual double GetOutputX(UInt32 i) const = 0;
    virtual double GetOutputY(UInt32 i) const = 0;
};

class MidpointCubicSmoother final : public iCubicCurveBuilder {
public:
    // A new smoother with the one reference the caller holds.
    static Common::CountedRef<iCubicCurveBuilder> Create();

    const char* RefCountedClassName() const override { return "MidpointCubicSmoother"; }
    // "InkAnnotCubicSmoother".
    const char* GetName() const override;
    UInt32 GetInputCount() const override { return m_input.size(); }
    void AddPoint(double x, double y) override;
    UInt32 GetOutputCount() const override { return m_output.size(); }
    double GetOutputX(UInt32 i) const override { return i < m_output.size() ? m_output[i].x : 0.0; }
    double GetOutputY(UInt32 i) const override { return i < m_output.size() ? m_output[i].y : 0.0; }

private:
    MidpointCubicSmoother() = default;

    FlexVector<Point> m_input;
    FlexVector<Point> m_output;
};

}  // namespace kzr::PDF

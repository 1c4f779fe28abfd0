#include "PDF/Annots/MidpointCubicSmoother.h"

namespace kzr::PDF {

namespace {

Point Midpoint(const Point& a, const Point& b) noexcept { return Point((a.x + b.x) * 0.5, (a.y + b.y) * 0.5); }

}  // namespace

Common::CountedRef<iCubicCurveBuilder> MidpointCubicSmoother::Create() {
    auto* smoother = new MidpointCubicSmoother();
    smoother->AddRef();
    return Common::CountedRef<iCubicCurveBuilder>::Adopt(smoother);
}

const char* MidpointCubicSmoother::GetName() const { return "InkAnnotCubicSmoother"; }

void MidpointCubicSmoother::AddPoint(double x, double y) {
    const Point p(x, y);
    const UInt32 n = m_input.size() + 1;
    // Room first: a failed growth leaves both arrays as they were.
    m_output.Reserve(m_output.size() + (n == 1 ? 1 : n == 2 ? 6 : 3));
    m_input.PushBack(p);
    if (n == 1) {
        m_output.PushBack(p);
        return;
    }
    if (n == 2) {
        const Point m = Midpoint(m_input[0], p);
        const Point run[6] = {m, m, m, p, p, p};
        m_output.AppendRange(run, run + 6);
        return;
    }
    // The last output point holds the previous input point, which becomes
    // the control point of the curve into the new midpoint.
    Point& last = m_output[m_output.size() - 1];
    last = Midpoint(last, p);
    const Point run[3] = {p, p, p};
    m_output.AppendRange(run, run + 3);
}

}  // namespace kzr::PDF

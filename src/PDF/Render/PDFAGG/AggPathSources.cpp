#include "PDF/Render/PDFAGG/AggPathSources.h"

namespace kzr { namespace PDF {

void PathDataIterator::Attach(const uint8_t* ops, uint32_t op_count, const double* points, uint32_t point_count)
{
    mp_ops = ops;
    m_op_count = ops ? op_count : 0;
    mp_points = points;
    m_point_count = points ? point_count : 0;
    Rewind();
}

void PathDataIterator::Rewind(unsigned) { m_cursor = Cursor(); }

unsigned PathDataIterator::Vertex(double* x, double* y)
{
    Cursor& c = m_cursor;
    if (c.done) return AggCmd::kStop;
    const double* p = mp_points;
    if (c.pending) {
        --c.pending;
        switch (c.pending_op) {
        case 3:
        case 4:
            *x = p[c.point];
            *y = p[c.point + 1];
            c.point += 2;
            return c.pending_op == 3 ? AggCmd::kCurve4 : AggCmd::kCurve3;
        default: {
            // The rectangle x, y, w, h at c.point: three corners, then the close.
            const double rx = p[c.point], ry = p[c.point + 1], rw = p[c.point + 2], rh = p[c.point + 3];
            switch (c.pending) {
            case 3:
                *x = rx + rw;
                *y = ry;
                return AggCmd::kLineTo;
            case 2:
                *x = rx + rw;
                *y = ry + rh;
                return AggCmd::kLineTo;
            case 1:
                *x = rx;
                *y = ry + rh;
                return AggCmd::kLineTo;
            default:
                *x = rx;
                *y = ry;
                c.point += 4;
                return AggCmd::kEndPoly | AggCmd::kFlagClose;
            }
        }
        }
    }
    for (;;) {
        if (c.op >= m_op_count) break;
        const uint8_t op = mp_ops[c.op];
        uint64_t need;
        switch (op) {
        case 1:
        case 2:
        case 7: need = 2; break;
        case 3: need = 6; break;
        case 4:
        case 5: need = 4; break;
        case 6: need = 0; break;
        default: need = ~uint64_t(0); break;
        }
        if (need == ~uint64_t(0) || uint64_t(c.point) + need > m_point_count) break;
        ++c.op;
        switch (op) {
        case 7:
            c.point += 2;
            continue;
        case 6:
            // The close carries the contour's start, so that a curve after
            // it starts where the contour did.
            *x = c.start_x;
            *y = c.start_y;
            return AggCmd::kEndPoly | AggCmd::kFlagClose;
        case 5:
            c.pending_op = 5;
            c.pending = 4;
            *x = c.start_x = p[c.point];
            *y = c.start_y = p[c.point + 1];
            return AggCmd::kMoveTo;
        case 3:
        case 4:
            c.pending_op = op;
            c.pending = op == 3 ? 2 : 1;
            *x = p[c.point];
            *y = p[c.point + 1];
            c.point += 2;
            return op == 3 ? AggCmd::kCurve4 : AggCmd::kCurve3;
        default:
            *x = p[c.point];
            *y = p[c.point + 1];
            c.point += 2;
            if (op == 1) {
                c.start_x = *x;
                c.start_y = *y;
            }
            return op;
        }
    }
    c.done = true;
    return AggCmd::kStop;
}

void AggConvCurve::SetApproximationScale(double scale)
{
    m_curve3.SetApproximationScale(scale);
    m_curve4.SetApproximationScale(scale);
}

void AggConvCurve::SetAngleTolerance(double angle)
{
    m_curve3.SetAngleTolerance(angle);
    m_curve4.SetAngleTolerance(angle);
}

void AggConvCurve::Rewind(unsigned path_id)
{
    mp_source->Rewind(path_id);
    m_curve3.Reset();
    m_curve4.Reset();
    m_in_curve3 = m_in_curve4 = false;
    m_last_x = m_last_y = 0.0;
}

unsigned AggConvCurve::Vertex(double* x, double* y)
{
    if (m_in_curve3) {
        if (m_curve3.Vertex(x, y) != AggCmd::kStop) {
            m_last_x = *x;
            m_last_y = *y;
            return AggCmd::kLineTo;
        }
        m_in_curve3 = false;
    }
    if (m_in_curve4) {
        if (m_curve4.Vertex(x, y) != AggCmd::kStop) {
            m_last_x = *x;
            m_last_y = *y;
            return AggCmd::kLineTo;
        }
        m_in_curve4 = false;
    }
    unsigned cmd = mp_source->Vertex(x, y);
    if (cmd == AggCmd::kCurve3 || cmd == AggCmd::kCurve4) {
        double c1x = *x, c1y = *y, c2x = 0, c2y = 0, ex = *x, ey = *y;
        if (cmd == AggCmd::kCurve3) {
            mp_source->Vertex(&ex, &ey);
            m_curve3.Init(m_last_x, m_last_y, c1x, c1y, ex, ey);
            m_curve3.Vertex(x, y);  // the start point, already handed out
            if (m_curve3.Vertex(x, y) == AggCmd::kStop) *x = ex, *y = ey;
            m_in_curve3 = true;
        } else {
            mp_source->Vertex(&c2x, &c2y);
            mp_source->Vertex(&ex, &ey);
            m_curve4.Init(m_last_x, m_last_y, c1x, c1y, c2x, c2y, ex, ey);
            m_curve4.Vertex(x, y);
            if (m_curve4.Vertex(x, y) == AggCmd::kStop) *x = ex, *y = ey;
            m_in_curve4 = true;
        }
        cmd = AggCmd::kLineTo;
    }
    m_last_x = *x;
    m_last_y = *y;
    return cmd;
}

}}  // namespace kzr::PDF

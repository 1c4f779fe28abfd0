/*
 * Stores path vertices in malloc'd blocks and plays them back with curves turned into lines. Each
 * append goes through AllocVertex, which finds or creates the slot, and counts only once
 * CommitVertex has run. ArcTo builds on the last stored point, so the order of calls shapes the
 * path. CurveFlattener walks the store by index and keeps the last point it returned, because a
 * stored curve holds its controls and end but not its start.
 */
#include "PDF/Font/TType/VertexStore.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "Common/Exception.h"

namespace kzr::CFF {

void VertexStore::FreeAll() {
    // One free per block releases the commands too, since mp_cmds points into the same memory.
    for (double* block : mp_points) std::free(block);
    mp_points.clear();
    mp_cmds.clear();
    m_count = 0;
}

void VertexStore::AllocVertex(double** point, UInt8** cmd) {
    if (m_count >= kMaxVertices) {
        Common::ReportText({"m_count < kMaxVertices", __LINE__, "TType/VertexStore", "AllocVertex"},
                           "Path has too many vertices");
    }
    // With m_count = 600 the block is 600 >> 8 = 2 and the slot 600 & 255 = 88, so the point
    // starts at double 176 of that block.
    const UInt32 block = m_count >> kBlockShift;
    if (block >= mp_points.size()) {
        // Both tables get their room before the malloc, so the push_backs below need not
        // reallocate and throw, which would lose the new block.
        if (mp_points.size() == mp_points.capacity()) {
            mp_points.reserve(mp_points.size() + kBlockSize);
            mp_cmds.reserve(mp_cmds.size() + kBlockSize);
        }
        void* mem = std::malloc(kBlockSize * (2 * sizeof(double) + 1));
        if (!mem) throw std::bad_alloc();
        mp_points.push_back(static_cast<double*>(mem));
        mp_cmds.push_back(reinterpret_cast<UInt8*>(static_cast<double*>(mem) + 2 * kBlockSize));
    }
    const UInt32 at = m_count & (kBlockSize - 1);
    *point = mp_points[block] + 2 * at;
    *cmd = mp_cmds[block] + at;
}

void VertexStore::AddVertex(unsigned cmd, double x, double y) {
    double* p = nullptr;
    UInt8* c = nullptr;
    AllocVertex(&p, &c);
    p[0] = x;
    p[1] = y;
    *c = static_cast<UInt8>(cmd);
    CommitVertex();
}

void VertexStore::Curve4(double x1, double y1, double x2, double y2, double x3, double y3) {
    AddVertex(e_cmd_curve4, x1, y1);
    AddVertex(e_cmd_curve4, x2, y2);
    AddVertex(e_cmd_curve4, x3, y3);
}

unsigned VertexStore::Vertex(UInt32 i, double* x, double* y) const {
    const double* p = mp_points[i >> kBlockShift] + 2 * (i & (kBlockSize - 1));
    *x = p[0];
    *y = p[1];
    return Command(i);
}

bool VertexStore::LastPoint(double* x, double* y) const {
    if (m_count == 0) return false;
    // An end_poly command, with or without the close flag, is no vertex: the result is then false
    // although x and y have been written.
    return IsVertex(Vertex(m_count - 1, x, y));
}

void VertexStore::ArcTo(double rx, double ry, double angle, bool large_arc, bool sweep, double x, double y) {
    double x0 = 0, y0 = 0;
    if (!LastPoint(&x0, &y0)) {
        AddVertex(e_cmd_move_to, x, y);
        return;
    }
    constexpr double kEpsilon = 1e-30;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx < kEpsilon || ry < kEpsilon) {
        AddVertex(e_cmd_line_to, x, y);
        return;
    }
    // An arc that ends where it starts adds nothing.
    if (std::fabs(x0 - x) < kEpsilon && std::fabs(y0 - y) < kEpsilon) return;
    Common::BezierArcSvg arc(x0, y0, rx, ry, angle, large_arc, sweep, x, y);
    if (!arc.RadiiOk()) {
        AddVertex(e_cmd_line_to, x, y);
        return;
    }
    const auto& pts = arc.Points();
    if (std::hypot(pts[0].x - x0, pts[0].y - y0) > 1e-8) AddVertex(e_cmd_line_to, pts[0].x, pts[0].y);
    // The points after the first come in threes, two controls and an end, which NextVertex reads
    // back as one cubic.
    for (std::size_t i = 1; i < pts.size(); ++i) AddVertex(e_cmd_curve4, pts[i].x, pts[i].y);
}

unsigned CurveFlattener::NextVertex(double* x, double* y) {
    if (m_curve_pos < m_curve.size()) {
        *x = m_last_x = m_curve[m_curve_pos].x;
        *y = m_last_y = m_curve[m_curve_pos].y;
        ++m_curve_pos;
        return e_cmd_line_to;
    }
    if (m_index >= m_store.Count()) return e_cmd_stop;
    double vx = 0, vy = 0;
    const unsigned cmd = m_store.Vertex(m_index++, &vx, &vy);
    const unsigned kind = cmd & e_cmd_mask;
    if (kind == e_cmd_curve3 || kind == e_cmd_curve4) {
        // A curve's points are its controls and end; a curve cut short by
        // the end of the store ends there.
        const int needed = kind == e_cmd_curve3 ? 1 : 2;
        double px[3] = {vx, 0, 0}, py[3] = {vy, 0, 0};
        for (int k = 1; k <= needed; ++k) {
            // m_index is already at the end here, so later calls return stop as well.
            if (m_index >= m_store.Count()) return e_cmd_stop;
            m_store.Vertex(m_index++, &px[k], &py[k]);
        }
        if (kind == e_cmd_curve3) {
            m_curve3.Init(m_last_x, m_last_y, px[0], py[0], px[1], py[1]);
            m_curve = m_curve3.Points();
        } else {
            m_curve4.Init(m_last_x, m_last_y, px[0], py[0], px[1], py[1], px[2], py[2]);
            m_curve = m_curve4.Points();
        }
        m_curve_pos = 0;
        // The recursion hands out the first subdivided point, or moves on to the next stored
        // vertex if the subdivision gave none.
        return NextVertex(x, y);
    }
    *x = vx;
    *y = vy;
    if (IsVertex(cmd)) {
        m_last_x = vx;
        m_last_y = vy;
    }
    return cmd;
}

}  // namespace kzr::CFF

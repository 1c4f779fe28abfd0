#pragma once
// VertexStore: a path of command bytes and points kept in blocks of 256
// vertices, so that it grows without moving what it holds; CurveFlattener
// reads one back with every curve replaced by lines.
#include <memory>
#include <vector>

#include "Common/CurveSubdivision.h"
#include "Common/Types.h"

namespace kzr::CFF {

enum VertexCommand : UInt8 {
    e_cmd_stop = 0,
    e_cmd_move_to = 1,
    e_cmd_line_to = 2,
    e_cmd_curve3 = 3,
    e_cmd_curve4 = 4,
    e_cmd_end_poly = 15,
    e_cmd_mask = 15,
    e_flag_close = 0x40
};

inline bool IsVertex(unsigned cmd) { return cmd >= e_cmd_move_to && cmd < e_cmd_end_poly; }

class VertexStore {
public:
    static constexpr UInt32 kBlockShift = 8;
    static constexpr UInt32 kBlockSize = 1u << kBlockShift;
    // Vertices a store accepts: far beyond any glyph, small enough that a
    // path made from hostile input cannot take the memory.
    static constexpr UInt32 kMaxVertices = 1u << 24;

    VertexStore() = default;
    ~VertexStore() { FreeAll(); }
    VertexStore(const VertexStore&) = delete;
    VertexStore& operator=(const VertexStore&) = delete;

    void AddVertex(unsigned cmd, double x, double y);
    // The next point and command slots; the caller fills them and raises
    // the count with CommitVertex.
    void AllocVertex(double** point, UInt8** cmd);
    void CommitVertex() { ++m_count; }
    void Curve4(double x1, double y1, double x2, double y2, double x3, double y3);
    // An SVG elliptical arc from the last point to (x, y).
    void ArcTo(double rx, double ry, double angle, bool large_arc, bool sweep, double x, double y);
    void FreeAll();

    UInt32 Count() const { return m_count; }
    unsigned Vertex(UInt32 i, double* x, double* y) const;
    unsigned LastCommand() const { return m_count ? Command(m_count - 1) : unsigned{e_cmd_stop}; }
    bool LastPoint(double* x, double* y) const;

private:
    unsigned Command(UInt32 i) const { return mp_cmds[i >> kBlockShift][i & (kBlockSize - 1)]; }

    // Each block holds its 256 points (two doubles each) and then their 256
    // command bytes; the two tables point into the same blocks.
    std::vector<double*> mp_points;
    std::vector<UInt8*> mp_cmds;
    UInt32 m_count = 0;
};

// The vertices of a store with quadratic and cubic curves subdivided into
// line_to vertices.
class CurveFlattener {
public:
    explicit CurveFlattener(const VertexStore& store) : m_store(store) {}
    unsigned NextVertex(double* x, double* y);

private:
    const VertexStore& m_store;
    UInt32 m_index = 0;
    double m_last_x = 0, m_last_y = 0;
    std::vector<Common::CurvePoint> m_curve;
    std::size_t m_curve_pos = 0;
    Common::AggCurve3Div m_curve3;
    Common::AggCurve4Div m_curve4;
};

}  // namespace kzr::CFF

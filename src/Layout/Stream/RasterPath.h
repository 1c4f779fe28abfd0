#pragma once
// The path the bitmap handler collects for the raster back end, in layout
// units (doubles of the integer coordinates). Entries are (kind, vertex
// count): 1 move (1), 2 line (1), 3 quadratic (control, end), 4 cubic (two
// controls, end), 0x4F close (the subpath's start). A move directly after a
// move replaces its point, so runs of moves leave one entry.
#include <utility>
#include <vector>

#include "Common/Types.h"

namespace kzr::Layout {

class RasterPath {
public:
    enum Kind : UInt8 { kStop = 0, kMove = 1, kLine = 2, kQuad = 3, kCubic = 4, kClose = 0x4F };
    // Entries one path may hold; beyond, the storage-capacity report.
    static constexpr UInt32 kMaxEntries = 1u << 24;

    RasterPath() = default;

    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void QuadTo(double cx, double cy, double x, double y);
    void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    // Closes back to the subpath start.
    void Close();
    void RemoveAll();

    bool PendingMove() const noexcept { return m_pending_move; }
    bool Empty() const noexcept { return m_entries.empty(); }
    // Something to draw: more entries than moves.
    bool HasDrawing() const noexcept { return m_entries.size() > m_moves; }
    UInt32 EntryCount() const noexcept { return static_cast<UInt32>(m_entries.size()); }
    Kind EntryKind(UInt32 i) const noexcept { return static_cast<Kind>(m_entries[i].first); }

    // The box of every vertex (curves lie inside their control points);
    // false when the path holds none.
    bool Bounds(double* x0, double* y0, double* x1, double* y1) const noexcept;

    // Drops trailing moves (while more than one entry remains) and puts the
    // cursor at the start.
    void Rewind();
    // The next vertex and the kind of its entry (a cubic gives kind 4 three
    // times); kStop once everything was read.
    unsigned NextVertex(double* x, double* y);

private:
    void Append(Kind kind, const double* xy, UInt8 count);

    std::vector<double> m_vertices;
    std::vector<std::pair<UInt8, UInt8>> m_entries;
    double m_start_x = 0.0;
    double m_start_y = 0.0;
    bool m_pending_move = false;
    size_t m_moves = 0;
    size_t m_cursor_vertex = 0;
    size_t m_cursor_entry = 0;
    UInt8 m_cursor_within = 0;
};

}  // namespace kzr::Layout

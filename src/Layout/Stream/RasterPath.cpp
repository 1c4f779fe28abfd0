/*
 * Collects drawing calls in two arrays kept in step, flat x,y coordinates and (kind, vertex count)
 * entries, and reads them back one vertex at a time. Every drawing call except a repeated move
 * goes through Append, which also keeps the move count and the pending-move flag. A reader calls
 * Rewind, then NextVertex until it gives kStop.
 */
#include "Layout/Stream/RasterPath.h"

#include <algorithm>

#include "Common/Exception.h"

namespace kzr::Layout {

void RasterPath::Append(Kind kind, const double* xy, UInt8 count) {
    // Checked before either array is touched, so a full path stays unchanged and the arrays stay
    // in step.
    if (m_entries.size() >= kMaxEntries)
        KZR_THROW(StorageCapacityException, "entries < kMaxEntries", "required buffer exceeds maximum size");
    m_vertices.insert(m_vertices.end(), xy, xy + 2 * count);
    m_entries.emplace_back(static_cast<UInt8>(kind), count);
    if (kind == kMove) ++m_moves;
    m_pending_move = kind == kMove;
}

void RasterPath::MoveTo(double x, double y) {
    if (!m_pending_move) {
        const double xy[2] = {x, y};
        Append(kMove, xy, 1);
    } else {
        // A pending move is the last entry and its point the last vertex: MoveTo(1, 2), then
        // MoveTo(5, 6) leaves one entry at (5, 6) and m_moves at 1.
        m_vertices[m_vertices.size() - 2] = x;
        m_vertices[m_vertices.size() - 1] = y;
    }
    m_start_x = x;
    m_start_y = y;
}

void RasterPath::LineTo(double x, double y) {
    const double xy[2] = {x, y};
    Append(kLine, xy, 1);
}

void RasterPath::QuadTo(double cx, double cy, double x, double y) {
    const double xy[4] = {cx, cy, x, y};
    Append(kQuad, xy, 2);
}

void RasterPath::CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    const double xy[6] = {c1x, c1y, c2x, c2y, x, y};
    Append(kCubic, xy, 3);
}

void RasterPath::Close() {
    const double xy[2] = {m_start_x, m_start_y};
    Append(kClose, xy, 1);
}

void RasterPath::RemoveAll() {
    m_vertices.clear();
    m_entries.clear();
    m_moves = 0;
    m_pending_move = false;
    m_start_x = m_start_y = 0.0;
    m_cursor_vertex = m_cursor_entry = 0;
    m_cursor_within = 0;
}

bool RasterPath::Bounds(double* x0, double* y0, double* x1, double* y1) const noexcept {
    if (m_vertices.empty()) return false;
    *x0 = *x1 = m_vertices[0];
    *y0 = *y1 = m_vertices[1];
    for (size_t i = 2; i + 1 < m_vertices.size(); i += 2) {
        *x0 = std::min(*x0, m_vertices[i]);
        *x1 = std::max(*x1, m_vertices[i]);
        *y0 = std::min(*y0, m_vertices[i + 1]);
        *y1 = std::max(*y1, m_vertices[i + 1]);
    }
    return true;
}

void RasterPath::Rewind() {
    // Move, line, move becomes move, line; a lone move stays. Each dropped entry takes its two
    // coordinates along.
    while (m_entries.size() > 1 && m_entries.back().first == kMove) {
        m_entries.pop_back();
        m_vertices.resize(m_vertices.size() - 2);
        --m_moves;
    }
    m_pending_move = !m_entries.empty() && m_entries.back().first == kMove;
    m_cursor_vertex = m_cursor_entry = 0;
    m_cursor_within = 0;
}

unsigned RasterPath::NextVertex(double* x, double* y) {
    while (m_cursor_entry < m_entries.size()) {
        const auto& entry = m_entries[m_cursor_entry];
        if (m_cursor_within < entry.second) {
            *x = m_vertices[2 * m_cursor_vertex];
            *y = m_vertices[2 * m_cursor_vertex + 1];
            // Runs on across entries, while m_cursor_within restarts at 0 for each one.
            ++m_cursor_vertex;
            ++m_cursor_within;
            return entry.first;
        }
        ++m_cursor_entry;
        m_cursor_within = 0;
    }
    return kStop;
}

}  // namespace kzr::Layout

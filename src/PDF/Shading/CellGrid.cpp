#include "PDF/Shading/CellGrid.h"

#include <cmath>

#include "Common/Exception.h"

namespace kzr::PDF::Shd {

void CellGrid::Reset(Int32 columns, Int32 rows, Int32 item_count, double xa, double xb, double ya, double yb) {
    if (columns < 0) columns = 0;
    if (rows < 0) rows = 0;
    if (item_count < 0) item_count = 0;
    const Int64 cells = Int64{columns} * rows;
    KZR_VERIFY(cells <= 0x7FFFFFFF, "A grid of %d x %d cells is too large.", static_cast<int>(columns),
               static_cast<int>(rows));
    m_x0 = xa <= xb ? xa : xb;
    m_x1 = xa <= xb ? xb : xa;
    m_y0 = ya <= yb ? ya : yb;
    m_y1 = ya <= yb ? yb : ya;
    m_cols = columns;
    m_rows = rows;
    // No cells, no size: nothing is walked on such a grid.
    m_cw = columns > 0 ? (m_x1 - m_x0) / columns : 0.0;
    m_ch = rows > 0 ? (m_y1 - m_y0) / rows : 0.0;
    // Fresh vectors: nothing of the previous use is kept.
    std::vector<IdSet>(static_cast<std::size_t>(cells)).swap(m_cells);
    std::vector<IdSet>(static_cast<std::size_t>(item_count)).swap(m_items);
}

bool CellGrid::Enter(Int32 id, Int32 i, Int32 j) {
    KZR_VERIFY(i >= 0 && i < m_cols && j >= 0 && j < m_rows, "Cell (%d, %d) is not in the grid.", static_cast<int>(i),
               static_cast<int>(j));
    KZR_VERIFY(id >= 0 && static_cast<UInt64>(id) < m_items.size(), "Item %d is not in the grid.",
               static_cast<int>(id));
    const Int32 cell = i + m_cols * j;
    m_cells[static_cast<std::size_t>(cell)].insert(id);
    return m_items[static_cast<std::size_t>(id)].insert(cell).second;
}

namespace {

// The cell of coordinate v on an axis from lo to hi in count cells of size
// step: v = hi is the last cell. False outside (NaN included).
bool CellOf(double v, double lo, double hi, double step, Int32 count, Int32& cell) {
    double k;
    if (v == hi) {
        k = count - 1.0;
    } else {
        k = std::floor((v - lo) / step);
    }
    if (!(k >= 0 && k < count)) return false;
    cell = static_cast<Int32>(k);
    return true;
}

}  // namespace

SegmentCells QuadGridAddSegment(QuadGrid& grid, const GridPoint& p, const GridPoint& q, Int32 id) {
    SegmentCells result;
    const double x0 = grid.X0(), y0 = grid.Y0();
    const double cw = grid.CellWidth(), ch = grid.CellHeight();
    const Int32 cols = grid.Columns(), rows = grid.Rows();
    Int32 i = 0, j = 0;
    if (!CellOf(p.x, x0, grid.X1(), cw, cols, i) || !CellOf(p.y, y0, grid.Y1(), ch, rows, j)) return result;
    const double dx = q.x - p.x, dy = q.y - p.y;
    // A NaN would never reach a crossing and never leave the grid.
    if (std::isnan(dx) || std::isnan(dy)) return result;
    if (dx == 0 && dy == 0) {
        result.last_new = grid.Enter(id, i, j);
        result.visited = 1;
        return result;
    }
    const Int32 step_x = dx > 0 ? 1 : (dx < 0 ? -1 : 0);
    const Int32 step_y = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
    const double delta_x = dx != 0 ? std::fabs(cw / dx) : 0.0;
    const double delta_y = dy != 0 ? std::fabs(ch / dy) : 0.0;
    double t_x = dx != 0 ? std::fabs(((i + (dx > 0 ? 1 : 0)) * cw + x0 - p.x) / dx) : 2.0;
    double t_y = dy != 0 ? std::fabs(((j + (dy > 0 ? 1 : 0)) * ch + y0 - p.y) / dy) : 2.0;
    // Each pass moves one cell or stops, so a walk ends within
    // columns + rows passes.
    for (;;) {
        result.last_new = grid.Enter(id, i, j);
        ++result.visited;
        if (t_x < t_y) {
            i += step_x;
            if (i == -1 || i == cols || t_x > 1) break;
            t_x += delta_x;
        } else {
            j += step_y;
            if (j == -1 || j == rows || t_y > 1) break;
            t_y += delta_y;
        }
    }
    return result;
}

void QuadGridNeighbours(const QuadGrid& grid, std::set<Int32>& result, Int32 id) {
    result.clear();
    for (Int32 cell : grid.CellsOfItem(id)) {
        for (Int32 other : grid.ItemsOfCell(static_cast<UInt32>(cell))) {
            if (other != id) result.insert(other);
        }
    }
}

}  // namespace kzr::PDF::Shd

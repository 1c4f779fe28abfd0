/*
 * Shrinks a table's rectangle away from neighbouring text, then hands the table to the layout of
 * its reading direction. The trim walks the blocks of the page layouts and applies each block's
 * grazer records to a working rectangle at once, so later blocks are tested against edges already
 * moved. The move turns rectangle, quads, separators and cell numbers together, so that they go on
 * describing one grid. Trimming belongs first, because the move may rotate the rectangle and takes
 * the table out of the caller's holder.
 */
#include "PDF/Text/TableFinishing.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Text/LayoutBuilder.h"
#include "PDF/Text/ZoneGeometry.h"
#include "PDF/Text/ZonedBlockPlacement.h"

namespace kzr::PDF {

namespace {

// A block of text that meets the table but lies outside its text on one
// side or more.
struct TableGrazer {
    // Both flags are set for text off a corner of the text box; an edge on each axis may then
    // move.
    bool m_horizontal = false;
    bool m_vertical = false;
    Rect m_rect;
};

bool TableRectContains(const Rect& outer, const Rect& inner) noexcept {
    return outer.x1 <= inner.x1 && inner.x2 <= outer.x2 && outer.y1 <= inner.y1 && inner.y2 <= outer.y2;
}

// Text that overlaps the text box on both axes gets neither flag and is dropped, as no edge could
// exclude it without cutting into r. The comparisons are strict: text that just touches a side of
// r is not beyond it.
void ClassifyForTable(const Block& block, const Rect& t, const Rect& r, std::vector<TableGrazer>& out) {
    const Rect b = block.BoundingRect().m_rect;
    if (TableRectContains(r, b)) return;
    Rect meet;
    if (!Rect::IntersectRect(meet, b, t)) return;
    TableGrazer record;
    record.m_vertical = b.y1 > r.y2 || r.y1 > b.y2;
    record.m_horizontal = r.x1 > b.x2 || b.x1 > r.x2;
    record.m_rect = b;
    if (record.m_vertical || record.m_horizontal) out.push_back(record);
}

// The lines of a paragraph that meets the table count as steps.
void CollectGrazers(const Block& block, const Rect& t, const Rect& r, std::vector<TableGrazer>& out,
                    UInt64& steps) {
    if (const auto* para = dynamic_cast<const TPara*>(&block)) {
        Rect meet;
        if (!Rect::IntersectRect(meet, t, para->BoundingRect().m_rect)) return;
        steps += para->m_lines.size();
        // Lines are judged one by one, since a paragraph's rectangle can overlap the text box
        // while single lines of it stand clear.
        for (const TLine* line : para->m_lines) {
            if (line && !line->m_runs.empty()) ClassifyForTable(*line, t, r, out);
        }
    } else if (const auto* line = dynamic_cast<const TLine*>(&block)) {
        if (!line->m_runs.empty()) ClassifyForTable(*line, t, r, out);
    } else if (dynamic_cast<const TRun*>(&block) && !dynamic_cast<const ZonedBlock*>(&block)) {
        ClassifyForTable(block, t, r, out);
    }
}

// Moves t's edges back from the grazing text, bounded by r.
bool ApplyGrazers(const std::vector<TableGrazer>& records, const Rect& r, Rect& t) noexcept {
    bool changed = false;
    for (const TableGrazer& g : records) {
        const Rect& b = g.m_rect;
        if (g.m_horizontal) {
            if (b.x2 < r.x1) {
                // The edge stops at the text box: with r.x1 = 100, text ending at 80 moves it to
                // 81, but text ending at 99.5 gives 100, not 100.5. Edges only move inwards, so
                // the order of the records does not matter.
                const double n = std::min(r.x1, b.x2 + 1.0);
                if (t.x1 < n) t.x1 = n, changed = true;
            } else if (b.x1 > r.x2) {
                const double n = std::max(r.x2, b.x1 - 1.0);
                if (t.x2 > n) t.x2 = n, changed = true;
            }
        }
        if (g.m_vertical) {
            if (b.y1 > r.y2) {
                const double n = std::max(r.y2, b.y1 - 1.0);
                if (t.y2 > n) t.y2 = n, changed = true;
            } else if (b.y2 < r.y1) {
                const double n = std::min(r.y1, b.y2 + 1.0);
                if (t.y1 < n) t.y1 = n, changed = true;
            }
        }
    }
    return changed;
}

// The normalised rectangle with its corners ordered for the quarter turns
// of the page: 1 puts the larger x first, 2 both larger values, 3 the
// larger y.
Rect TableCornersForPage(const Rect& n, Int32 page_rotation) noexcept {
    Rect out = n;
    if (page_rotation == 1 || page_rotation == 2) std::swap(out.x1, out.x2);
    if (page_rotation == 2 || page_rotation == 3) std::swap(out.y1, out.y2);
    return out;
}

// The remainder keeps its sign in C++, so -1 needs the added 4 to come out as 3.
int TableQuarterTurns(int value) noexcept { return ((value % 4) + 4) % 4; }

// The quad of the rectangle's corners as oriented for the rotation between
// a and b.
Quad TableQuadFor(const Rect& rect, int a, int b) noexcept {
    Rect r = rect;
    OrientForRotation(r, a, b);
    return Quad(r.x1, r.y1, r.x2, r.y1, r.x2, r.y2, r.x1, r.y2);
}

// Ranges are inclusive, hence the - 1, and a mirrored axis swaps start and end so that start stays
// the smaller. With 2 rows and 3 columns, t = 1 takes a cell in row 0, columns 1 to 2, to rows 0
// to 1 (3 - 2 - 1 and 3 - 1 - 1), column 0.
void RenumberCells(Table& table, int t) {
    const Int32 rows = table.m_rows;
    const Int32 cols = table.m_cols;
    if (t == 0) return;
    for (TCell* cell : table.m_cells) {
        if (!cell) continue;
        const Int32 r0 = cell->m_row_start;
        const Int32 r1 = cell->m_row_end;
        const Int32 c0 = cell->m_col_start;
        const Int32 c1 = cell->m_col_end;
        if (t == 1) {
            cell->m_row_start = cols - c1 - 1;
            cell->m_row_end = cols - c0 - 1;
            cell->m_col_start = r0;
            cell->m_col_end = r1;
        } else if (t == 2) {
            cell->m_row_start = rows - r1 - 1;
            cell->m_row_end = rows - r0 - 1;
            cell->m_col_start = cols - c1 - 1;
            cell->m_col_end = cols - c0 - 1;
        } else {
            cell->m_col_start = rows - r1 - 1;
            cell->m_col_end = rows - r0 - 1;
            cell->m_row_start = c0;
            cell->m_row_end = c1;
        }
    }
    if (t == 1 || t == 3) std::swap(table.m_rows, table.m_cols);
    // Restores row-by-row order for column numbers below 1000. Null entries share key 0 with a
    // cell at row 0, column 0, and the stable sort keeps their relative order.
    std::stable_sort(table.m_cells.begin(), table.m_cells.end(), [](const TCell* a, const TCell* b) {
        const auto key = [](const TCell* c) {
            return c ? Int64{c->m_row_start} * 1000 + c->m_col_start : Int64{0};
        };
        return key(a) < key(b);
    });
}

// Only order and role change, not the values. The reversed list belongs to the axis RenumberCells
// mirrors for the same t: for t = 1, columns 10, 50, 90 become rows 90, 50, 10.
void TurnSeparators(Table& table, int t) {
    std::vector<double>& rows = table.m_row_separators;
    std::vector<double>& cols = table.m_col_separators;
    if (t == 1) {
        std::reverse(cols.begin(), cols.end());
        std::swap(rows, cols);
    } else if (t == 2) {
        std::reverse(rows.begin(), rows.end());
        std::reverse(cols.begin(), cols.end());
    } else if (t == 3) {
        std::reverse(rows.begin(), rows.end());
        std::swap(rows, cols);
    }
}

}  // namespace

void TrimTableToText(LayoutBuilder& builder, Table& table, const Rect& text_box, UInt64 max_steps) {
    UInt64& steps = builder.m_table_trim_steps;
    if (steps >= max_steps) return;  // the page's budget went on earlier tables
    Rect t = table.m_rect;
    t.Normalize();
    bool changed = false;
    std::vector<TableGrazer> records;
    for (const std::shared_ptr<TextLayout>& layout : builder.m_layouts) {
        if (!layout) continue;
        for (const Block* block : layout->m_blocks) {
            // A paragraph adds all its lines at once, so the count can end above max_steps.
            if (steps >= max_steps) break;
            ++steps;
            if (!block) continue;
            records.clear();
            CollectGrazers(*block, t, text_box, records, steps);
            if (ApplyGrazers(records, text_box, t)) changed = true;
        }
        if (steps >= max_steps) break;
    }
    // The budget, left on entry, ran out in this call.
    if (steps >= max_steps) {
        KZR_WARN("steps <= kMaxTableTrimSteps", "Trimming tables to their text stopped after %llu steps",
                 static_cast<unsigned long long>(max_steps));
    }
    // An untrimmed table also keeps its corner order, which t lost when normalised.
    if (!changed) return;
    const UInt64 tag = table.m_rect_tag;
    table.m_rect = TableCornersForPage(t, builder.m_page_rotation);
    table.m_rect_tag = tag;
}

void AddTableToLayout(LayoutBuilder& builder, std::unique_ptr<Table, BlockDeleter>& holder, int direction) {
    if (!holder) return;
    const int d = direction >= 0 && direction <= 3 ? direction : 0;
    // Orientation codes are steps of 9 degrees, so direction 3 gives 30, which is 270 degrees.
    const auto code = static_cast<Int8>(10 * d);
    TextLayout* layout = builder.m_layout_by_orientation[code];
    if (!layout) {
        std::shared_ptr<TextLayout> made = MakeSharedTextLayout(new TextLayout(builder.m_flags, code, true));
        builder.m_layouts.push_back(made);
        layout = made.get();
        builder.m_layout_by_orientation[code] = layout;
    }

    Table& table = *holder;
    // Kept because the quad is built from the rectangle before its rotation.
    const Rect p = table.m_rect;
    if (d != 0) {
        table.m_rect = RotateRectByQuarterTurns(p, d);
        table.m_rect_tag = 0;
    }
    const int o = TableQuarterTurns(builder.m_page_rotation);
    // Page rotation 1 with direction 3 gives -2, hence 2 turns.
    const int t = TableQuarterTurns(o - d);
    table.m_page_rotation = t;
    // Not the same as t != 0: with d and o both 1, t is 0, yet the quads are still rebuilt.
    const bool turned = d != 0 || o != 0;
    if (turned) {
        table.m_quad = TableQuadFor(p, o, t);
        TurnSeparators(table, t);
    }
    RenumberCells(table, t);
    for (TCell* cell : table.m_cells) {
        if (!cell) continue;
        const Rect q = cell->m_rect;
        if (d != 0) {
            cell->m_rect = RotateRectByQuarterTurns(q, d);
            cell->m_rect_tag = 0;
        }
        if (turned) cell->m_quad = TableQuadFor(q, o, t);
    }
    // Appended before the release, so that holder still owns the table if push_back throws.
    layout->m_blocks.push_back(holder.get());
    (void)holder.release();
}

}  // namespace kzr::PDF

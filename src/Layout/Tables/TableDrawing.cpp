/*
 * Draws the cell backgrounds and borders of a range of laid-out table rows into content handlers.
 * MutableTable::DrawRowRangeDecorations copies the row records into a plain TableDecorationLayout,
 * and DecorationPainter works from that and an iTableDecorationSource. Backgrounds go out first,
 * as rectangles merged from cells of one colour. Then each stretch of touching bands gets a border
 * pass that collects segments on a grid, sorts them by priority, joins neighbours into runs and
 * strokes them. The handler takes relative moves, so the painter tracks pen position and style
 * itself, and these must stay in step with what was sent.
 */
#include "Layout/Tables/TableDrawing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Layout/Model/ParagraphBlock.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/iContentHandler.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Layout/Tables/MutableTable.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableRow.h"
#include "Layout/Tables/TableColumnWidths.h"
#include "Layout/Tables/TableRangeStyles.h"

namespace kzr::Layout {

namespace {

// Positions are kept in 64 bits while they are added up and narrowed here on their way to the
// handler.
Int32 Saturate(Int64 value) noexcept {
    return static_cast<Int32>(std::clamp<Int64>(value, std::numeric_limits<Int32>::min(),
                                                std::numeric_limits<Int32>::max()));
}

// For these styles a vertical border in a right-to-left table is replaced by its MirrorStyleCode
// counterpart; the others are drawn as they are.
bool IsMirrorable(Int32 style) noexcept {
    return style == eBorderThinThick || style == eBorderThickThin || style == eBorderThinThickMedium ||
           style == eBorderThickThinMedium;
}

// A border on a grid line: horizontal ones lie on a band line (0 to the
// band count) at a column, vertical ones on a column line at a band.
struct Segment {
    // Not owned: the border is kept by address until the pass has drawn it, so a decoration source
    // must return borders that stay alive and unchanged that long.
    const iBorder* m_border = nullptr;
    UInt32 m_line = 0;
    UInt32 m_pos = 0;
    bool m_vertical = false;
};

// Holds references to the table source and the layout, so both must outlive the painter. The
// constructor fixes the column edges, and each border pass rebuilds the segments, grids and pen
// state.
class DecorationPainter {
public:
    DecorationPainter(const iTableDecorationSource& table, const TableDecorationLayout& layout, UInt32 first_row)
        : m_table(table), m_layout(layout), m_first_row(first_row), m_columns(table.NumColumns()),
          m_count(static_cast<UInt32>(layout.m_bands.size())) {
        // Columns the layout has no width for are 0 wide.
        m_prefix.assign(size_t(m_columns) + 1, 0);
        // Entry i is the left edge of column i and the last entry the total width: widths 100, 200
        // and 150 give 0, 100, 300, 450. The extra entry lets a run's right edge be read without a
        // special case.
        for (UInt32 i = 0; i < m_columns; ++i) {
            const Int64 w = i < layout.m_column_widths.size() ? layout.m_column_widths[i] : 0;
            m_prefix[i + 1] = m_prefix[i] + w;
        }
        m_total = m_prefix[m_columns];
        // The clamp keeps the header from reaching past the bands there are, which the loops and
        // RowOf rely on.
        m_header = std::min(layout.m_header_bands, m_count);
    }

    void Draw(iContentHandler& backgrounds, iContentHandler& borders) {
        if (m_count == 0) return;
        // Header and body are painted apart because their table rows need not follow each other:
        // the header starts at row 0, the body at the first row drawn. A colour run therefore does
        // not cross from one into the other.
        if (m_header > 0) Backgrounds(backgrounds, 0, 0, m_header);
        Backgrounds(backgrounds, m_first_row, m_header, m_count);
        // A stretch ends where bands stop touching or the x offset changes. With a gap between
        // bands 1 and 2 of four, the passes cover 0 to 1 and 2 to 3, and borders do not run across
        // the gap.
        for (UInt32 s = 0; s < m_count;) {
            UInt32 e = s + 1;
            while (e < m_count && Band(e).m_top == Band(e - 1).m_bottom && Band(e).m_x_offset == Band(s).m_x_offset) ++e;
            BorderPass(borders, s, e);
            s = e;
        }
    }

private:
    const TableRowBand& Band(UInt32 k) const { return m_layout.m_bands[k]; }
    Int32 Spacing() const { return m_layout.m_cell_spacing; }

    // With cell spacing, inner band edges move by half the spacing and the last bottom by all of
    // it. Bands 0 to 100 and 100 to 200 with spacing 10 become 0 to 105 and 105 to 210, so
    // neighbours still touch.
    Int32 Top(UInt32 k) const {
        Int64 top = Band(k).m_top;
        if (k != 0 && Spacing() > 0) top += Spacing() / 2;
        return Saturate(top);
    }
    Int32 Bottom(UInt32 k) const {
        Int64 bottom = Band(k).m_bottom;
        if (Spacing() > 0) bottom += k + 1 == m_count ? Spacing() : Spacing() / 2;
        return Saturate(bottom);
    }
    // Table row of a band: header bands are the first rows.
    UInt32 RowOf(UInt32 band, UInt32 offset) const {
        // With two header bands and offset 10, band 1 is row 1 and band 3 is row 10 + 3 - 2 = 11.
        // An overflowing sum sticks at the largest value, which callers drop as past the last row.
        return band < m_header ? band : static_cast<UInt32>(std::min<UInt64>(UInt64(offset) + band - m_header, 0xFFFFFFFFu));
    }

    // --- backgrounds ---

    struct Coverage {
        // One bit per cell, band after band, counted from the first band of the pass. Nothing
        // checks the range, so c must be below columns and b inside the pass.
        std::vector<bool> bits;
        UInt32 columns = 0;
        UInt32 first = 0;
        bool Test(UInt32 c, UInt32 b) const { return bits[c + size_t(b - first) * columns]; }
        void Set(UInt32 c, UInt32 b) { bits[c + size_t(b - first) * columns] = true; }
    };

    // Gradient and image cells do not join a run, even when their plain colour matches.
    bool Paints(UInt32 c, UInt32 row, UInt32 color) const {
        UInt32 own = 0;
        bool gradient = false;
        bool image = false;
        m_table.CellBackground(c, row, own, gradient, image);
        return own == color && !gradient && !image;
    }

    // Columns and bands of the one-colour run starting at (c, b), or 0 wide.
    std::pair<UInt32, UInt32> FindRun(UInt32 c, UInt32 b, UInt32 offset, UInt32 b0, UInt32 e, Coverage& covered,
                                      UInt32& color) const {
        if (covered.Test(c, b)) return {0, 0};
        // The cell is marked before the checks, so one with nothing to paint is not looked at
        // again. The colour is meaningful to the caller only when the returned width is not 0.
        covered.Set(c, b);
        const UInt32 row = static_cast<UInt32>(UInt64(b) + offset - b0);
        if (row >= m_table.NumRows()) return {0, 0};
        bool gradient = false;
        bool image = false;
        m_table.CellBackground(c, row, color, gradient, image);
        // A colour whose top byte is 0 paints nothing here.
        if ((color >> 24) == 0 || gradient || image) return {0, 0};
        UInt32 w = 1;
        while (c + w < m_columns && !covered.Test(c + w, b) && Paints(c + w, row, color)) covered.Set(c + w++, b);
        UInt32 h = 1;
        // The run grows in width first and then by whole bands. If one band has the colour in
        // columns 0 to 2 and the next in 0 to 1, the result is a rectangle of 3 × 1 and another of
        // 2 × 1.
        while (b + h < e) {
            const UInt32 next = b + h;
            const UInt32 next_row = row + h;
            // One rectangle has a single x offset and no gaps, so the next band must touch the
            // last one and be shifted equally.
            if (Band(next).m_top != Band(next - 1).m_bottom || Band(next).m_x_offset != Band(next - 1).m_x_offset) break;
            if (next_row >= m_table.NumRows()) break;
            bool all = true;
            for (UInt32 i = c; i < c + w && all; ++i) all = !covered.Test(i, next) && Paints(i, next_row, color);
            if (!all) break;
            // The band is marked only after all its cells matched. Marking during the check would
            // lose the matching cells of a band that fails, as they could no longer start a run of
            // their own.
            for (UInt32 i = c; i < c + w; ++i) covered.Set(i, next);
            ++h;
        }
        return {w, h};
    }

    void Backgrounds(iContentHandler& out, UInt32 offset, UInt32 b0, UInt32 e) {
        out.SetStrokeColor(0);
        Coverage covered;
        covered.columns = m_columns;
        covered.first = b0;
        covered.bits.assign(size_t(m_columns) * (e - b0), false);
        for (UInt32 b = b0; b < e; ++b) {
            for (UInt32 i = 0; i < m_columns;) {
                UInt32 color = 0;
                const auto [w, h] = FindRun(i, b, offset, b0, e, covered, color);
                if (w == 0) {
                    ++i;
                    continue;
                }
                Int64 x0 = m_prefix[i];
                Int64 x1 = m_prefix[i + w];
                // Mirroring swaps the edges: in a total of 450, a column from 0 to 100 comes to
                // lie from 350 to 450.
                if (m_layout.m_right_to_left) {
                    const Int64 mirrored = m_total - x1;
                    x1 = m_total - x0;
                    x0 = mirrored;
                }
                const Int64 top = Top(b);
                const Int64 bottom = Bottom(b + h - 1);
                out.SetFillColor(color);
                out.Rect(Saturate(x0 + Band(b).m_x_offset), Saturate(top), Saturate(x1 - x0),
                         Saturate(std::llabs(bottom - top)));
                // A full-width run leaves nothing else in its bands, so they are skipped; the
                // loop's own increment moves past the last of them.
                if (i == 0 && w == m_columns) {
                    b += h - 1;
                    break;
                }
                i += w;
            }
        }
        out.SetFillColor(0);
    }

    // --- borders ---

    const Segment* Horizontal(UInt32 line, Int64 column) const {
        // Out-of-range positions answer null, so DrawRun can ask for the neighbours of an edge
        // line. The column is signed and 64 bits wide so that column 0 minus 1 is -1 and does not
        // wrap.
        if (column < 0 || column >= m_columns || line > m_count) return nullptr;
        const Int32 at = m_hgrid[size_t(line) * m_columns + size_t(column)];
        return at < 0 ? nullptr : &m_segments[size_t(at)];
    }
    const Segment* Vertical(UInt32 column_line, Int64 band) const {
        if (band < 0 || band >= m_count || column_line > m_columns) return nullptr;
        const Int32 at = m_vgrid[size_t(band) * (m_columns + 1) + column_line];
        return at < 0 ? nullptr : &m_segments[size_t(at)];
    }

    // The segment goes both into the list, for sorting and drawing, and into the grid, where runs
    // look up what crosses them. The index is taken before the push and so names the new entry.
    void Add(const iBorder& border, UInt32 line, UInt32 pos, bool vertical) {
        const Int32 index = static_cast<Int32>(m_segments.size());
        m_segments.push_back({&border, line, pos, vertical});
        if (vertical) m_vgrid[size_t(pos) * (m_columns + 1) + line] = index;
        else m_hgrid[size_t(line) * m_columns + pos] = index;
    }

    void CollectVertical(UInt32 s, UInt32 e, bool separated) {
        const UInt32 rows = m_table.NumRows();
        for (UInt32 i = 0; i <= m_columns; ++i) {
            // With spacing the cells do not share borders; only the two outer lines are drawn,
            // from the row's style.
            if (separated && i != 0 && i != m_columns) continue;
            for (UInt32 j = s; j < e; ++j) {
                const UInt32 f = RowOf(j, m_first_row);
                // Besides dropping rows past the table, this keeps m_columns - 1 below from
                // wrapping when there are no columns.
                if (f >= rows || m_columns == 0) continue;
                const iBorder* border = nullptr;
                if (separated) {
                    border = m_table.RowStyleBorder(f, i == 0 ? eBorderLeft : eBorderRight);
                } else if (i < m_columns) {
                    border = &m_table.CollapsedBorder(i, f, eBorderLeft, false, true);
                } else {
                    // The last line has no column to its right, so it takes the right border of
                    // the last column.
                    border = &m_table.CollapsedBorder(m_columns - 1, f, eBorderRight, false, true);
                }
                if (border && border->GetThickness() > 0) Add(*border, i, j, true);
            }
        }
    }

    void CollectHorizontal(UInt32 s, UInt32 e, bool separated) {
        const UInt32 rows = m_table.NumRows();
        // Without this, rows - 1 below would wrap.
        if (rows == 0) return;
        for (UInt32 c = s; c <= e; ++c) {
            if (separated && c != 0 && c != m_count) continue;
            const UInt64 below = (c < m_header || m_header == m_count) ? c : UInt64(m_first_row) + c - m_header;
            for (UInt32 i = 0; i < m_columns; ++i) {
                const iBorder* border = nullptr;
                if (separated) {
                    // At the bottom line the row may be one past the end, so it is held to the
                    // last row.
                    const UInt32 row = static_cast<UInt32>(std::min<UInt64>(below, rows - 1));
                    border = m_table.RowStyleBorder(row, c == 0 ? eBorderTop : eBorderBottom);
                } else if (c == s && s != 0) {
                    if (below < rows) border = &m_table.CollapsedBorder(i, UInt32(below), eBorderTop, false, false);
                } else if (c == e && e != m_count) {
                    if (below >= 1 && below - 1 < rows) {
                        border = &m_table.CollapsedBorder(i, UInt32(below - 1), eBorderBottom, false, false);
                    }
                } else if (c > 0 && c < m_count && c == m_header) {
                    if (below < rows) {
                        // The header's last row and the first body row drawn need not be
                        // neighbours in the table, so their borders are compared here. The row
                        // above is c - 1, not below - 1: with one header band and first row 5 it
                        // is row 0, not row 4.
                        const iBorder& header = m_table.CollapsedBorder(i, c - 1, eBorderBottom, false, true);
                        const iBorder& body = m_table.CollapsedBorder(i, UInt32(below), eBorderTop, false, true);
                        const Int32 priority = m_table.BorderPriority(header, body);
                        border = priority == 1 || priority == 2 ? &body : &header;
                    }
                } else if (c < e) {
                    if (below < rows) border = &m_table.CollapsedBorder(i, UInt32(below), eBorderTop, c == 0, true);
                } else if (below >= 1 && below - 1 < rows) {
                    border = &m_table.CollapsedBorder(i, UInt32(below - 1), eBorderBottom, true, true);
                }
                if (border && border->GetThickness() >= 1) Add(*border, c, i, false);
            }
        }
    }

    // This is the comparison for stable_sort, so it must remain a strict weak ordering; a change
    // that breaks this makes the sort undefined.
    bool Less(const Segment& a, const Segment& b) const {
        return BorderLess(m_table.BorderPriority(*a.m_border, *b.m_border), *a.m_border, *b.m_border);
    }

    static bool SameLook(const iBorder& a, const iBorder& b) {
        return a.GetThickness() == b.GetThickness() && a.GetColor() == b.GetColor() && a.GetStyle() == b.GetStyle();
    }

    // A missing segment counts as 0 wide, so the callers need no null checks.
    static Int32 MaxDrawnWidth(const Segment* a, const Segment* b) {
        const Int32 wa = a ? BorderDrawnWidth(*a->m_border) : 0;
        const Int32 wb = b ? BorderDrawnWidth(*b->m_border) : 0;
        return std::max({wa, wb, 0});
    }

    // Where a multi-line run meets a crossing border of the same lines, the
    // run's line k ends on the crossing's line k (or its mirror).
    bool AdjustAtCrossing(Int64& position, const iBorder& run, const Segment* a, const Segment* b, Int32 line,
                          bool prefer_a, bool mode_1, Int32 sign) const {
        // On a false result position is untouched, and the caller falls back to the drawn widths
        // of the crossing borders.
        if (run.GetLineCount() <= 1 || (!a && !b)) return false;
        const bool match_a = a && BorderEqualsMirrored(*a->m_border, run);
        const bool match_b = b && BorderEqualsMirrored(*b->m_border, run);
        if (!match_a && !match_b) return false;
        // When both sides match, prefer_a decides. Callers set it for one half of the run's lines,
        // so that the two halves turn to different sides of the crossing.
        const bool take_a = match_a && (!match_b || prefer_a);
        const Segment& chosen = take_a ? *a : *b;
        SimpleBorder mirrored;
        const iBorder* crossing = chosen.m_border;
        // DrawRun mirrors the crossing vertical border in the same way, so offsets have to be read
        // from the mirrored style to meet the lines as drawn. The copy is declared outside this
        // block because crossing points to it further down.
        if (m_layout.m_right_to_left && chosen.m_vertical && IsMirrorable(crossing->GetStyle())) {
            AssignBorder(mirrored, *crossing);
            mirrored.SetStyle(MirrorStyleCode(crossing->GetStyle()));
            crossing = &mirrored;
        }
        // Matches the shift by half the drawn width that DrawRun gives horizontal borders in this
        // mode.
        if (mode_1) position += BorderDrawnWidth(*crossing) / 2;
        const Int32 k = take_a ? line : run.GetLineCount() - 1 - line;
        // The sign takes the end to one edge of the crossing line. Vertical runs pass +1 at the
        // start and -1 at the end, which shortens them; horizontal runs pass the reverse and reach
        // across the line.
        position += Int64(crossing->GetLineOffset(k)) + sign * (crossing->GetLineThickness(k) / 2);
        return true;
    }

    void SetWidth(iContentHandler& out, Int32 width) {
        // The handler hears of a width only when it changes, which works as long as m_pen_width
        // equals what was last sent.
        if (width == m_pen_width) return;
        out.SetLineWidth(width);
        m_pen_width = width;
    }
    void SetDash(iContentHandler& out, const iBorder& border, Int32 line) {
        Int32 buffer[iBorder::kMaxDashLengths];
        const DashPattern dash = border.GetDashPattern(buffer, iBorder::kMaxDashLengths, line);
        // The lengths are copied because the pattern may point into the local buffer, while
        // m_pen_dash has to outlast the call.
        const std::vector<Int32> lengths(dash.m_lengths, dash.m_lengths + dash.m_count);
        if (lengths == m_pen_dash) return;
        out.SetDash(lengths.data(), static_cast<UInt32>(lengths.size()));
        m_pen_dash = lengths;
    }
    // Coordinates come in absolute and go out relative to the last point: with the pen at x 100, a
    // target of 300 sends 200. A move sent around this method would shift everything after it.
    void PenTo(iContentHandler& out, Int64 x, Int64 y) {
        out.MoveTo(Saturate(x - m_pen_x), Saturate(y - m_pen_y));
        m_pen_x = x;
        m_pen_y = y;
    }
    void LineTo(iContentHandler& out, Int64 x, Int64 y) {
        out.LineTo(Saturate(x - m_pen_x), Saturate(y - m_pen_y));
        m_pen_x = x;
        m_pen_y = y;
    }

    // Strokes each line of a border style separately, from the first segment of the run to the
    // last. Both ends are worked out per line, since the lines of a multi-line border can end at
    // different points of a corner.
    void DrawRun(iContentHandler& out, const Segment& first, const Segment& last, UInt32 s, UInt32 e) {
        SimpleBorder mirrored;
        const iBorder* run = first.m_border;
        if (m_layout.m_right_to_left && first.m_vertical && IsMirrorable(run->GetStyle())) {
            AssignBorder(mirrored, *run);
            mirrored.SetStyle(MirrorStyleCode(run->GetStyle()));
            run = &mirrored;
        }
        const UInt8 side = first.m_vertical ? (first.m_line == 0 ? eBorderRight : eBorderLeft)
                                            : (first.m_line == 0 ? eBorderBottom : eBorderTop);
        const UInt32 color = run->GetColorForSide(side);
        if (color != m_pen_color) {
            out.SetStrokeColor(color);
            m_pen_color = color;
        }
        const Int32 lines = run->GetLineCount();
        const bool mode_1 = m_layout.m_layout_mode_1;
        for (Int32 i = 0; i < lines; ++i) {
            SetWidth(out, run->GetLineThickness(i));
            SetDash(out, *run, i);
            const Int64 offset = run->GetLineOffset(i);
            const double middle = (lines - 1) / 2.0;
            const bool first_half = i < middle;
            const bool second_half = i > middle;
            if (first.m_vertical) {
                const UInt32 c = first.m_line;
                const UInt32 a = first.m_pos;
                const UInt32 b = last.m_pos;
                const bool inner = c > 0 && c < m_columns;
                // Right to left, the line offset is mirrored too: with a total of 450, an edge at
                // 100 and an offset of 2, x is 348 instead of 102.
                const Int64 x = m_layout.m_right_to_left ? m_total - m_prefix[c] - offset : m_prefix[c] + offset;
                Int64 start = Top(a);
                // These are the horizontal borders that meet the run's start; on the outer column
                // lines one of them is null.
                const Segment* right = Horizontal(a, c);
                const Segment* left = Horizontal(a, Int64(c) - 1);
                if (!AdjustAtCrossing(start, *run, right, left, i, first_half, mode_1, +1)) {
                    const Int32 j = MaxDrawnWidth(left, right);
                    // In this mode horizontal borders are shifted by half their width, so the
                    // vertical run starts after the full crossing width. Otherwise inner runs stop
                    // half a width short, and outer ones go right to the grid line.
                    if (mode_1) start += j;
                    else if (inner) start += j / 2;
                }
                Int64 end = Bottom(b);
                const Segment* left_end = Horizontal(b + 1, Int64(c) - 1);
                const Segment* right_end = Horizontal(b + 1, c);
                if (!AdjustAtCrossing(end, *run, left_end, right_end, i, second_half, mode_1, -1)) {
                    const Int32 j = MaxDrawnWidth(left_end, right_end);
                    if (mode_1) {
                        // The shift of horizontal borders also moves the one at this end, so inner
                        // runs need no shortening. An outer run that stops before the end of the
                        // stretch is lengthened across the crossing border.
                        if (!inner && b + 1 != e) end += j;
                    } else if (inner) {
                        end -= j / 2;
                    }
                }
                PenTo(out, x, start);
                LineTo(out, x, end);
            } else {
                const UInt32 l = first.m_line;
                const UInt32 a = first.m_pos;
                const UInt32 b = last.m_pos;
                const bool inner_line = l != s && l != e;
                // Line e has no band of its own in this stretch, so its position comes from the
                // bottom of the band before.
                Int64 y = (l < e ? Top(l) : Bottom(l - 1)) + offset;
                if (mode_1) y += BorderDrawnWidth(*run) / 2;
                Int64 x0 = m_prefix[a];
                const Segment* below = Vertical(a, l);
                const Segment* above = Vertical(a, Int64(l) - 1);
                if (!AdjustAtCrossing(x0, *run, below, above, i, first_half, false, -1)) {
                    const Int32 j = MaxDrawnWidth(above, below) / 2;
                    // At the table's left edge an inner line starts inside the outer vertical
                    // border. Elsewhere the run reaches half the crossing width further, which
                    // fills the corner or the joint.
                    if (a == 0 && inner_line) x0 += j;
                    else x0 -= j;
                }
                Int64 x1 = m_prefix[b + 1];
                const Segment* above_end = Vertical(b + 1, Int64(l) - 1);
                const Segment* below_end = Vertical(b + 1, l);
                if (!AdjustAtCrossing(x1, *run, above_end, below_end, i, second_half, false, +1)) {
                    const Int32 j = MaxDrawnWidth(above_end, below_end);
                    if (b + 1 == m_columns && inner_line) x1 -= j / 2;
                    else x1 += j / 2;
                }
                // Mirroring comes last, because the end adjustments above are made in
                // left-to-right positions.
                if (m_layout.m_right_to_left) {
                    x0 = m_total - x0;
                    x1 = m_total - x1;
                }
                PenTo(out, x0, y);
                LineTo(out, x1, y);
            }
        }
    }

    // A vertical run stops where a multi-line horizontal border crosses it;
    // a multi-line horizontal run where a mirrored vertical one does.
    bool Continues(const Segment& run, const Segment& last, const Segment& next) const {
        // Only the next segment in sorted order is looked at, so a run forms when neighbours on a
        // line also follow each other in that order.
        if (next.m_vertical != run.m_vertical || next.m_line != last.m_line || next.m_pos != last.m_pos + 1) return false;
        // The comparison is with the first segment, whose border is the one DrawRun strokes for
        // the whole run.
        if (!SameLook(*next.m_border, *run.m_border)) return false;
        if (run.m_vertical) {
            for (const Segment* crossing : {Horizontal(next.m_pos, Int64(run.m_line) - 1), Horizontal(next.m_pos, run.m_line)}) {
                if (crossing && crossing->m_border->GetLineCount() > 1) return false;
            }
            return true;
        }
        // A single-line horizontal run may pass over any crossing, as it has no lines to match up
        // with the vertical border's.
        if (run.m_border->GetLineCount() <= 1) return true;
        for (const Segment* crossing : {Vertical(next.m_pos, Int64(run.m_line) - 1), Vertical(next.m_pos, run.m_line)}) {
            if (crossing && BorderEqualsMirrored(*crossing->m_border, *run.m_border)) return false;
        }
        return true;
    }

    void BorderPass(iContentHandler& out, UInt32 s, UInt32 e) {
        const bool separated = Spacing() > 0;
        m_segments.clear();
        // The size is the most a pass can collect: two bands and three columns give 2 × 4 vertical
        // and 3 × 3 horizontal segments, 17 in all.
        m_segments.reserve(size_t(e - s) * (m_columns + 1) + size_t(e - s + 1) * m_columns);
        // The grids cover all bands but are cleared for each pass, so segments of another stretch
        // are not taken for crossings.
        m_hgrid.assign(size_t(m_columns) * (m_count + 1), -1);
        m_vgrid.assign(size_t(m_columns + 1) * m_count, -1);
        CollectVertical(s, e, separated);
        const size_t vertical_count = m_segments.size();
        CollectHorizontal(s, e, separated);

        std::vector<const Segment*> order;
        order.reserve(m_segments.size());
        // Addresses are taken only after both collections are finished, since a growing vector
        // could move its elements.
        for (const Segment& segment : m_segments) order.push_back(&segment);
        const auto less = [this](const Segment* a, const Segment* b) { return Less(*a, *b); };
        // Vertical and horizontal segments are sorted apart, so all vertical runs are drawn before
        // the horizontal ones. The sort must be stable: segments were collected line by line, and
        // Continues needs equal ones to remain in that order.
        std::stable_sort(order.begin(), order.begin() + vertical_count, less);
        std::stable_sort(order.begin() + vertical_count, order.end(), less);

        // The handler and the m_pen members are brought to the same known state. SetWidth and
        // SetDash skip values they believe are set, so a difference here would leave the first
        // runs with the wrong pen.
        out.SetStrokeColor(0);
        out.SetFillColor(0);
        out.SetLineWidth(0);
        out.SetDash(nullptr, 0);
        out.SetLineStartCap(2);
        out.SetLineEndCap(2);
        m_pen_color = 0;
        m_pen_width = 0;
        m_pen_dash.clear();
        const Int32 start_x = Band(s).m_x_offset;
        // This moves the origin to the stretch's x offset. The pen position restarts at 0 from
        // there, so DrawRun works without the offset.
        out.MoveTo(start_x, 0);
        m_pen_x = 0;
        m_pen_y = 0;

        for (size_t k = 0; k < order.size();) {
            const Segment& first = *order[k];
            size_t end = k + 1;
            while (end < order.size() && Continues(first, *order[end - 1], *order[end])) ++end;
            DrawRun(out, first, *order[end - 1], s, e);
            k = end;
        }

        // These two moves undo the offset and the last pen position, so the relative moves of the
        // pass add up to zero and the next pass starts from the same point.
        out.MoveTo(Saturate(-Int64(start_x)), 0);
        out.MoveTo(Saturate(-m_pen_x), Saturate(-m_pen_y));
        out.SetStrokeColor(0);
        out.SetLineWidth(0);
        out.SetDash(nullptr, 0);
    }

    const iTableDecorationSource& m_table;
    const TableDecorationLayout& m_layout;
    UInt32 m_first_row = 0;
    UInt32 m_columns = 0;
    UInt32 m_count = 0;
    UInt32 m_header = 0;
    std::vector<Int64> m_prefix;
    Int64 m_total = 0;

    std::vector<Segment> m_segments;
    // Both grids hold indexes into m_segments, with -1 where no border lies.
    std::vector<Int32> m_hgrid;  // (band line, column) -> segment
    std::vector<Int32> m_vgrid;  // (band, column line) -> segment
    // The pen members repeat what the handler was last told during a pass, with the position
    // measured from the stretch's offset.
    UInt32 m_pen_color = 0;
    Int32 m_pen_width = 0;
    std::vector<Int32> m_pen_dash;
    Int64 m_pen_x = 0;
    Int64 m_pen_y = 0;
};

// The table node as the drawing reads it.
class TableNodeDecorations final : public iTableDecorationSource {
public:
    // The table is referred to, not copied, and must outlive this object.
    explicit TableNodeDecorations(const SimpleTable& table) : m_table(table) {}
    UInt32 NumColumns() const override { return m_table.NumColumns(); }
    UInt32 NumRows() const override { return m_table.NumRows(); }
    const iBorder& CollapsedBorder(UInt32 x, UInt32 y, UInt8 side, bool outer, bool neighbour) const override {
        return m_table.GetCollapsedBorder(x, y, side, outer, neighbour);
    }
    const iBorder* RowStyleBorder(UInt32 row, UInt8 side) const override {
        const SimpleTableRow* node = m_table.GetRow(row);
        const SimpleTableStyle* style = node ? m_table.RowStyle(*node) : nullptr;
        // A row without a node or a style of its own falls back to the default row style. A null
        // border is allowed, as the collecting methods check for it.
        return (style ? *style : m_table.DefaultRowStyle()).GetOuterBorder(side);
    }
    void CellBackground(UInt32 x, UInt32 y, UInt32& color, bool& gradient, bool& image) const override {
        const iBoxBorder& box = m_table.GetCellBoxBorder(x, y);
        color = box.GetBackground();
        gradient = box.GetBackgroundGradient() != nullptr;
        image = box.GetBackgroundImage() != nullptr;
    }
    // The qualification is needed: the bare name would find this method and call it without end.
    Int32 BorderPriority(const iBorder& a, const iBorder& b) const override { return Layout::BorderPriority(a, b); }

private:
    const SimpleTable& m_table;
};

}  // namespace

// The returned source reads from the table when asked, so the caller has to keep the table alive
// as long as the source.
std::unique_ptr<iTableDecorationSource> MakeTableDecorationSource(const SimpleTable& table) {
    return std::make_unique<TableNodeDecorations>(table);
}

void MutableTable::DrawRowRangeDecorations(UInt32 first_row_index, PaginationContext& context, ResultBox& box) {
    const SharedTableContext& shared = *m_shared;
    // Without row records there are no bands, so neither handler is touched.
    if (shared.m_row_records.empty()) return;
    const SimpleTable& table = *m_table;
    TableDecorationLayout layout;
    layout.m_column_widths.assign(shared.m_column_widths.begin(), shared.m_column_widths.end());
    // The order of the records becomes the band order. The painter takes the first
    // m_header_records bands as table rows from 0 and the rest as rows from first_row_index.
    for (const TableRowRecord& record : shared.m_row_records) {
        layout.m_bands.push_back({record.m_top, record.m_bottom, record.m_x_offset});
    }
    layout.m_header_bands = shared.m_header_records;
    // The style gives the spacing in points, while bands and columns are in units.
    layout.m_cell_spacing = TableWidths::Units(table.TableStyle().GetCellSpacing());
    layout.m_right_to_left = table.RightToLeft();
    const iFlowDocument* document = context.Core().m_document;
    // Without a document the ordinary mode applies.
    layout.m_layout_mode_1 = document && document->LayoutMode() == 1;
    ContentBlock& block = box.Block();
    iContentHandler* backgrounds = block.PreBuffer();
    // Without a pre-buffer both parts go into the block itself, where the borders follow the
    // backgrounds because Draw emits them in that order. The temporary source lives until the call
    // returns, which is as long as the painter needs it.
    DrawTableDecorations(TableNodeDecorations(table), layout, first_row_index, backgrounds ? *backgrounds : block,
                         block);
}

// Colour is left out: borders count as matching at a corner when thickness is equal and one style
// is the mirror of the other.
bool BorderEqualsMirrored(const iBorder& a, const iBorder& b) noexcept {
    return a.GetThickness() == b.GetThickness() && a.GetStyle() == MirrorStyleCode(b.GetStyle());
}

void DrawTableDecorations(const iTableDecorationSource& table, const TableDecorationLayout& layout,
                          UInt32 first_row, iContentHandler& backgrounds, iContentHandler& borders) {
    DecorationPainter(table, layout, first_row).Draw(backgrounds, borders);
}

}  // namespace kzr::Layout

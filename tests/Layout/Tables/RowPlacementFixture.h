#pragma once
// Row placement test helpers: a table described by plain lists (row flags,
// heights, grid flags, one sized leaf per cell), a recorder of tags and
// signals with the pen's position, and a page whose rows go one by one
// into fresh result boxes.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Layout/Paginate/PlacementFixture.h"
#include "Layout/Paginate/TableRowCells.h"
#include "Layout/Tables/MutableTable.h"
#include "Layout/Tables/MutableTableRow.h"
#include "Layout/Tables/RowPlacement.h"

namespace kzr::Layout::row_test {

using placement_test::SizedSource;

// A leaf that reports a placed line, as a paragraph that placed part of
// its lines does.
class LineSource final : public SizedSource {
public:
    using SizedSource::SizedSource;
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override {
        ++m_copies;
        return MakeWorkingElement<placement_test::SizedLeaf>(
            context, previous, m_next, [](placement_test::SizedLeaf& leaf) { leaf.m_extra_flags = ResultBox::PlacedLine; },
            m_name, m_w, m_h, &m_seen);
    }
};

// A grid of `columns` plain cells per row; each cell holds one leaf (or a
// chain of leaves) named "rRcC".
class PlainTable final : public iRowPlacementTable {
public:
    PlainTable(UInt32 columns, std::vector<Int32> cell_heights, Int32 cell_width = 400) : m_columns(columns) {
        for (size_t r = 0; r < cell_heights.size(); ++r) AddRow({cell_heights[r]}, cell_width);
    }
    // A row whose cells hold leaves of the given heights, one after the
    // other (a cell with two leaves can split).
    void AddRow(std::vector<Int32> leaves, Int32 width = 400, bool lines = false) {
        const UInt32 r = static_cast<UInt32>(m_flags.size());
        m_flags.push_back(0);
        m_heights.push_back(0);
        for (UInt32 c = 0; c < m_columns; ++c) {
            m_grid[{c, r}] = TableCellFlags::kPresent;
            SizedSource* previous = nullptr;
            for (size_t i = 0; i < leaves.size(); ++i) {
                std::string name = "r" + std::to_string(r) + "c" + std::to_string(c);
                if (leaves.size() > 1) name += "." + std::to_string(i);
                if (lines)
                    m_sources.push_back(std::make_unique<LineSource>(name, width - 20, leaves[i], previous));
                else
                    m_sources.push_back(std::make_unique<SizedSource>(name, width - 20, leaves[i], previous));
                previous = m_sources.back().get();
                if (i == 0) m_content[{c, r}] = previous;
            }
        }
    }

    UInt32 RowCount() const override { return static_cast<UInt32>(m_flags.size()); }
    UInt32 ColumnCount() const override { return m_columns; }
    UInt32 RowFlagSet(UInt32 row) const override { return row < m_flags.size() ? m_flags[row] : 0; }
    Int32 RowHeightUnits(UInt32 row) const override { return row < m_heights.size() ? m_heights[row] : 0; }
    UInt32 GridFlags(UInt32 column, UInt32 row) const override {
        auto it = m_grid.find({column, row});
        return it == m_grid.end() ? 0 : it->second;
    }
    UInt32 CellFirstColumn(UInt32 column, UInt32) const override { return column; }
    UInt32 CellColumnSpan(UInt32, UInt32) const override { return 1; }
    bool IsSpacerPosition(UInt32 column, UInt32 row) const override {
        return GridFlags(column, row) == 0 || m_spacers.count({column, row}) != 0;
    }
    bool CellHoldsText(UInt32, UInt32) const override { return false; }
    iConstElement* CellContent(UInt32 column, UInt32 row) const override {
        auto it = m_content.find({column, row});
        return it == m_content.end() ? nullptr : it->second;
    }
    std::string CellStructureTag(UInt32 column, UInt32 row) const override {
        return "<<TD::[" + std::to_string(column) + "," + std::to_string(row) + "]>>";
    }
    PaddingX4 CellPadding(UInt32, UInt32) const override { return m_padding; }
    Int32 CellBottomBorderWidth(UInt32 column, UInt32 row) const override {
        auto it = m_cell_bottom.find({column, row});
        return it == m_cell_bottom.end() ? 0 : it->second;
    }
    Int32 CellSpacingUnits() const override { return m_spacing; }
    UInt8 HorizontalJustification() const override { return m_justification; }
    bool RightToLeft() const override { return m_right_to_left; }
    Int32 BottomBorderWidth() const override { return m_bottom_border; }

    UInt32 m_columns;
    std::vector<UInt32> m_flags;
    std::vector<Int32> m_heights;
    std::map<std::pair<UInt32, UInt32>, UInt32> m_grid;
    std::map<std::pair<UInt32, UInt32>, iConstElement*> m_content;
    std::map<std::pair<UInt32, UInt32>, bool> m_spacers;
    std::map<std::pair<UInt32, UInt32>, Int32> m_cell_bottom;
    std::vector<std::unique_ptr<SizedSource>> m_sources;
    // The leaves of a cell, in order.
    SizedSource* Leaf(UInt32 column, UInt32 row) const {
        return static_cast<SizedSource*>(CellContent(column, row));
    }
    Int32 m_spacing = 0;
    UInt8 m_justification = 1;
    Int32 m_bottom_border = 0;
    bool m_right_to_left = false;
    PaddingX4 m_padding;  // of every cell
};

// Tags, and signals with the pen's position, as "text@x,y".
class RowRecorder final : public NullContentStream {
public:
    void MoveTo(Int32 dx, Int32 dy) override {
        m_x += dx;
        m_y += dy;
    }
    void Signal(const StringRef& text) override {
        const std::string s(text.data(), text.size());
        m_log.push_back(s.rfind("{{", 0) == 0 ? s : s + "@" + std::to_string(m_x) + "," + std::to_string(m_y));
    }
    void BeginTag(const StringRef& tag) override { m_log.push_back("begin " + std::string(tag.data(), tag.size())); }
    void EndTag(const StringRef& tag) override { m_log.push_back("end " + std::string(tag.data(), tag.size())); }

    long long m_x = 0;
    long long m_y = 0;
    std::vector<std::string> m_log;
};

// The (top, bottom) of each row record.
inline std::vector<std::pair<Int32, Int32>> Records(const SharedTableContext& shared) {
    std::vector<std::pair<Int32, Int32>> out;
    for (const TableRowRecord& r : shared.m_row_records) out.emplace_back(r.m_top, r.m_bottom);
    return out;
}

// An area of w x h holding the rows of one table.
struct RowPage {
    RowPage(Int32 w, Int32 h, std::shared_ptr<PlainTable> table)
        : m_stream(&m_recorder, nullptr), m_context(m_core), m_table(std::move(table)) {
        m_core.m_pools = &m_pools;
        m_context.m_available.m_extent[eRightDir] = w;
        m_context.m_available.m_extent[eDownDir] = h;
        m_root.InitRoot(m_stream, &m_recorder);
        m_shared = std::make_shared<SharedTableContext>();
        m_shared->m_column_widths.Resize(m_table->ColumnCount());
        for (Int32& w : m_shared->m_column_widths) w = 400;
    }
    ~RowPage() {
        m_boxes.clear();
        if (m_root.m_content.IsValid()) m_root.DiscardPendingContent();
    }

    MutableTableRow* MakeRow() {
        return MutableTableRow::Make(m_context, std::shared_ptr<const iRowPlacementTable>(m_table), m_shared);
    }
    // The cell leaves placed, in drawing order ("rRcC@x,y").
    std::vector<std::string> Cells() const {
        std::vector<std::string> cells;
        for (const std::string& s : m_recorder.m_log)
            if (!s.empty() && s[0] == 'r') cells.push_back(s);
        return cells;
    }
    // One placement of `row` into a fresh box under the root.
    ResultBox& Place(MutableTableRow& row) {
        m_boxes.push_back(std::make_unique<ResultBox>(m_root));
        ResultBox& box = *m_boxes.back();
        row.Place(m_context, box);
        return box;
    }
    // Hands a finished box to the root, so that its content is recorded;
    // a box that placed nothing is dropped, as containers drop it.
    void Keep(ResultBox& box) {
        if (!box.IsValid()) return;
        if (box.NothingPlaced() && box.m_drawable == nullptr) {
            box.DiscardPendingContent();
            return;
        }
        box.FinalizeContent(false);
        m_root.AddChildContent(box);
    }
    // Throws away a box that is not kept (a deferred row's).
    void Drop(ResultBox& box) { box.DiscardPendingContent(); }
    void DropLast() {
        if (!m_boxes.empty()) Drop(*m_boxes.back());
    }
    void Finish() {
        if (m_root.m_content.IsValid()) m_root.FinalizeContent(false);
    }
    // Starts the next area of the same size.
    void NextArea() { ++m_core.m_page_counter; }

    RowRecorder m_recorder;
    PromiseStream m_stream;
    PoolManagerSet m_pools;
    PaginationContextCore m_core;
    PaginationContext m_context;
    ResultBox m_root;
    std::shared_ptr<PlainTable> m_table;
    std::shared_ptr<SharedTableContext> m_shared;
    std::vector<std::unique_ptr<ResultBox>> m_boxes;
};

}  // namespace kzr::Layout::row_test

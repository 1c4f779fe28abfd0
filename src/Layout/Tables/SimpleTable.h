#pragma once
// kzr::Layout::SimpleTable: the immutable table node. Its children are rows,
// the rows' children cells; beside that tree the table keeps a grid that maps
// every (column, row) to the cell covering it, with the flags of horizontal
// and vertical merges, and the list of rows by index.
//
// Where the bodies live: grid, lookup and row bookkeeping in SimpleTable.cpp
// and TableGrid.cpp, merging and splitting in TableMerge.cpp, sizes in
// TableSizes.cpp, range styles and borders in TableRangeStyles.cpp and
// TableBorders.cpp, prototypes in TablePrototypes.cpp, properties and copies
// in TableProperties.cpp.
#include <memory>
#include <unordered_map>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/iContentNode.h"
#include "Layout/Style/FrugalBoxBorder.h"
#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Style/TableStyle.h"
#include "Layout/Tables/TableRangeStyles.h"

namespace kzr {
class KeyValueSerializerBase;
class WorkerVar;
}

namespace kzr::Layout {

class GradientFill;
class iBorder;
class iBoxBorder;
class iParagraphStyle;
class iPositionalPrototypeCell;
class iTreeSerializer;
class SimpleBoxBorder;
class SimpleTableCell;
class SimpleTableRow;
class SimpleTemplateNode;

struct ImageDescription;
struct TemplateFillContext;

// Flags of a grid entry.
enum class CellFlags : UInt32 {
    eOccupied = 0x001,
    eHMerged = 0x002,
    eVMerged = 0x004,
    eVStart = 0x008,
    eVEnd = 0x010,
    eVOngoing = 0x020,
    eHStart = 0x040,
    eHEnd = 0x080,
    eDefaultCell = 0x100,
};
constexpr UInt32 operator|(CellFlags a, CellFlags b) noexcept { return UInt32(a) | UInt32(b); }
constexpr UInt32 operator|(UInt32 a, CellFlags b) noexcept { return a | UInt32(b); }

// One position of the grid: 16 bytes, the grid is one contiguous array.
struct TableCellEntry {
    UInt32 m_status = 0;
    SimpleTableCell* m_cell = nullptr;

    bool IsSet(CellFlags flag) const noexcept { return (m_status & UInt32(flag)) != 0; }
    bool IsEmpty() const noexcept { return m_status == 0; }
    void Set(CellFlags flag) noexcept { m_status |= UInt32(flag); }
    void Clear(CellFlags flag) noexcept { m_status &= ~UInt32(flag); }
    bool IsHContinuation() const noexcept { return IsSet(CellFlags::eHMerged) && !IsSet(CellFlags::eHStart); }
    bool IsVContinuation() const noexcept { return IsSet(CellFlags::eVMerged) && !IsSet(CellFlags::eVStart); }
    // The entry a cell is visited through once per row.
    bool IsOrigin() const noexcept { return !IsEmpty() && !IsHContinuation() && !IsVContinuation(); }
};
static_assert(sizeof(TableCellEntry) == 16, "grid entries are 16 bytes");

// Row-major grid of entries. Every resize is checked against the grid limits
// before anything changes; new entries are empty.
class TableCellGrid {
public:
    UInt32 NumColumns() const noexcept { return m_columns; }
    UInt32 NumRows() const noexcept { return m_rows; }
    TableCellEntry& At(UInt32 x, UInt32 y) noexcept { return m_entries[y * m_columns + x]; }
    const TableCellEntry& At(UInt32 x, UInt32 y) const noexcept { return m_entries[y * m_columns + x]; }
    bool Contains(UInt32 x, UInt32 y) const noexcept { return x < m_columns && y < m_rows; }
    TableCellEntry* RowData(UInt32 y) noexcept { return m_entries.data() + std::size_t(y) * m_columns; }
    const TableCellEntry* RowData(UInt32 y) const noexcept { return m_entries.data() + std::size_t(y) * m_columns; }

    // Entries keep their (x, y) within the new bounds.
    void Resize(UInt32 columns, UInt32 rows);
    // `count` empty rows before row `at` (at most NumRows()).
    void InsertRows(UInt32 at, UInt32 count);
    void EraseRow(UInt32 at);
    void Clear() noexcept;

private:
    UInt32 m_columns = 0;
    UInt32 m_rows = 0;
    FlexVector<TableCellEntry, 16> m_entries;
};

// How wide a column, cell or table is asked to be.
struct TableWidthSpec {
    enum Kind : Int32 { eAuto = 0, ePercent = 1, ePoints = 2 };
    Int32 m_kind = eAuto;
    double m_value = 0.0;

    bool operator==(const TableWidthSpec& o) const noexcept { return m_kind == o.m_kind && m_value == o.m_value; }
    bool operator!=(const TableWidthSpec& o) const noexcept { return !(*this == o); }
};

// First index and count along one axis of the grid.
struct TableAxisRange {
    UInt32 m_index = 0;
    UInt32 m_size = 0;

    UInt32 Index() const noexcept { return m_index; }
    UInt32 Size() const noexcept { return m_size; }
    // One past the last index, in 64 bits so that no sum wraps.
    UInt64 End() const noexcept { return UInt64(m_index) + m_size; }
    bool operator==(const TableAxisRange& o) const noexcept { return m_index == o.m_index && m_size == o.m_size; }
    bool operator!=(const TableAxisRange& o) const noexcept { return !(*this == o); }
};

// A rectangle of table positions.
class TableRange2D {
public:
    TableRange2D() = default;
    TableRange2D(TableAxisRange x, TableAxisRange y) noexcept : m_x(x), m_y(y) {}
    TableRange2D(UInt32 x, UInt32 width, UInt32 y, UInt32 height) noexcept : m_x{x, width}, m_y{y, height} {}
    TableRange2D(const TableRange2D&) = default;
    TableRange2D& operator=(const TableRange2D&) = default;
    virtual ~TableRange2D() = default;

    virtual TableRange2D& Assign(const TableRange2D& other) {
        m_x = other.X();
        m_y = other.Y();
        return *this;
    }
    virtual bool Equals(const TableRange2D& other) const { return m_x == other.X() && m_y == other.Y(); }
    // Into the object the caller has opened.
    virtual void Serialize(KeyValueSerializerBase& out) const;
    virtual TableAxisRange X() const { return m_x; }
    virtual void SetX(TableAxisRange x) { m_x = x; }
    virtual TableAxisRange Y() const { return m_y; }
    virtual void SetY(TableAxisRange y) { m_y = y; }

    bool operator==(const TableRange2D& other) const { return Equals(other); }
    bool operator!=(const TableRange2D& other) const { return !Equals(other); }

private:
    TableAxisRange m_x;
    TableAxisRange m_y;
};

// The table interface. Lengths given or returned as doubles are points.
class iTable : public iContentNode {
public:
    using iContentNode::iContentNode;

    // Appends, or inserts at the child position; null for a refused position.
    virtual SimpleTableRow* AddRow(const ChildPosition& at) = 0;
    virtual const SimpleTableRow* GetRow(UInt32 index) const = 0;
    virtual SimpleTableRow* GetRow(UInt32 index) = 0;
    virtual double RowHeight(UInt32 row_index) const = 0;
    virtual void DistributeRows(UInt32 first_row_index, UInt32 num_rows, double points) = 0;
    virtual void SetPreferredWidth(Int32 kind, double value) = 0;
    virtual void SetColumnWidth(UInt32 column_index, Int32 kind, double value) = 0;
    virtual void DistributeColumns(UInt32 first_column_index, UInt32 num_columns, double points) = 0;
    virtual TableWidthSpec PreferredWidth() const = 0;
    virtual TableWidthSpec ColumnWidth(UInt32 column_index) const = 0;
    // Turns a default-cell placeholder into a real cell.
    virtual SimpleTableCell* GetCell(UInt32 x, UInt32 y) = 0;
    // The entry's cell as the grid holds it, the default cell included.
    virtual const SimpleTableCell* GetCell(UInt32 x, UInt32 y) const = 0;
    virtual const SimpleTableCell* FindCell(UInt32 x, UInt32 y) const = 0;
    virtual SimpleTableCell* NonDefaultCell(SimpleTableCell* cell) const = 0;
    virtual void SetDefaultColumnWidth(double points) = 0;
    virtual double DefaultColumnWidth() const = 0;
    virtual void SetDefaultRowHeight(double points) = 0;
    virtual double DefaultRowHeight() const = 0;
    virtual const iParagraphStyle* ParagraphStyle() const = 0;
    virtual SimpleTableCell* DefaultCell() = 0;
    virtual void CopyProperties(const iTable& other) = 0;
    virtual void CopyFormat(const iTable& other) = 0;
    virtual void SetParagraphStyle(const iParagraphStyle* style) = 0;
    virtual SimpleTableStyle& AddRangeStyle(UInt32 left, UInt32 top, UInt32 width, UInt32 height) = 0;
    virtual UInt32 NumRangeStyles() const = 0;
    // False when index >= NumRangeStyles(); `style` may be null.
    virtual bool GetRangeStyle(UInt32 index, TableRange2D& range, const SimpleTableStyle** style) const = 0;
    virtual double SpaceBefore() const = 0;
    virtual void SetSpaceBefore(double points) = 0;
    virtual double SpaceAfter() const = 0;
    virtual void SetSpaceAfter(double points) = 0;
    virtual UInt32 NumColumns() const = 0;
    virtual void SetNumColumns(UInt32 count) = 0;
    // Rows in the row list (the grid may hold more).
    virtual UInt32 NumRows() const = 0;
    virtual void SetNumRows(UInt32 count) = 0;
    virtual SimpleTableStyle& TableStyle() = 0;
    virtual const SimpleTableStyle& TableStyle() const = 0;
    // `outer`: in, true when the side is known to be outer; out, whether it is.
    virtual const iBorder& GetCollapsedBorder(UInt32 x, UInt32 y, UInt8 side, bool& outer, bool neighbour) const = 0;
    virtual bool GetCellBackground(UInt32 x, UInt32 y, UInt32& color, const GradientFill*& gradient,
                                   const ImageDescription*& image) const = 0;
    virtual bool RightToLeft() const = 0;
    virtual void SetRightToLeft(bool value) = 0;
    virtual bool AutoLayout() const = 0;
    virtual void SetAutoLayout(bool value) = 0;
    virtual void SetPadding(const PaddingX4& padding) = 0;
    virtual bool TableFlag() const = 0;
    virtual void SetTableFlag(bool value) = 0;
    virtual iPositionalPrototypeCell* PositionalPrototype(UInt32 index) = 0;
    virtual void ApplyConditionalFormatting() {}
};

class SimpleTable : public iTable {
public:
    static constexpr ElementTypeId kTypeId = TypeId::kTable;
    class PositionalPrototypes;

    // A table's share of its prototype set. Clones share the set; the set's
    // cells stay bound to a live table, moving to another sharer when the
    // table they are bound to goes.
    class PrototypeShare {
    public:
        explicit PrototypeShare(SimpleTable& owner) noexcept : m_owner(&owner) {}
        PrototypeShare(const PrototypeShare&) = delete;
        PrototypeShare& operator=(const PrototypeShare& other);
        ~PrototypeShare();

        void Reset(std::shared_ptr<PositionalPrototypes> set);
        explicit operator bool() const noexcept { return m_set != nullptr; }
        PositionalPrototypes* operator->() const noexcept { return m_set.get(); }
        PositionalPrototypes* Get() const noexcept { return m_set.get(); }

    private:
        SimpleTable* m_owner;
        std::shared_ptr<PositionalPrototypes> m_set;
    };

    explicit SimpleTable(iContentNodeBase& parent);
    explicit SimpleTable(iResourceProvider& provider);
    ~SimpleTable() override;

    // Content-node operations.
    iBoxBorder* GetBorders() const override;
    iBoxBorder* GetBorders() override;
    iElementBorders* EnsureBorders(const iBoxBorder* source) override;
    iBoxBorder* GetOrCreateBorders(const iBoxBorder* source) override;
    void DestroyChild(iContentElement* child, iContentElement* previous) override;
    // Not counting all: the row index of a row of this table.
    UInt32 IndexOfChild(const iContentElement* child, bool count_all, const PaginationContext* context) const override;
    // An index position designates the row of that index.
    iContentElement* Navigate(const ChildPosition& at) const override;
    void MoveChildTo(iContentElement* child, iContentNode* target, const ChildPosition& at) override;
    iContentElement* WrapChildren(iContentNode& new_parent) override;
    void SwapChildren(iContentNode& other) override;
    void MergeNextSibling(iContentNodeBase& parent) override;
    iContentNode* SplitAfter(const ChildPosition& at, iContentNode* target_parent, UInt32 split_flags,
                             iSplitListener* listener) override;
    std::string GetTypeName() const override { return "Table"; }
    ElementTypeId GetNodeTypeId() const override { return kTypeId; }
    iContentNode* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override;
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;

    // iTable.
    SimpleTableRow* AddRow(const ChildPosition& at) override;
    const SimpleTableRow* GetRow(UInt32 index) const override;
    SimpleTableRow* GetRow(UInt32 index) override;
    double RowHeight(UInt32 row_index) const override;
    void DistributeRows(UInt32 first_row_index, UInt32 num_rows, double points) override;
    void SetPreferredWidth(Int32 kind, double value) override;
    void SetColumnWidth(UInt32 column_index, Int32 kind, double value) override;
    void DistributeColumns(UInt32 first_column_index, UInt32 num_columns, double points) override;
    TableWidthSpec PreferredWidth() const override;
    TableWidthSpec ColumnWidth(UInt32 column_index) const override;
    SimpleTableCell* GetCell(UInt32 x, UInt32 y) override;
    const SimpleTableCell* GetCell(UInt32 x, UInt32 y) const override;
    const SimpleTableCell* FindCell(UInt32 x, UInt32 y) const override;
    SimpleTableCell* NonDefaultCell(SimpleTableCell* cell) const override;
    void SetDefaultColumnWidth(double points) override;
    double DefaultColumnWidth() const override;
    void SetDefaultRowHeight(double points) override;
    double DefaultRowHeight() const override;
    const iParagraphStyle* ParagraphStyle() const override;
    SimpleTableCell* DefaultCell() override;
    void CopyProperties(const iTable& other) override;
    void CopyFormat(const iTable& other) override;
    void SetParagraphStyle(const iParagraphStyle* style) override;
    SimpleTableStyle& AddRangeStyle(UInt32 left, UInt32 top, UInt32 width, UInt32 height) override;
    UInt32 NumRangeStyles() const override;
    bool GetRangeStyle(UInt32 index, TableRange2D& range, const SimpleTableStyle** style) const override;
    double SpaceBefore() const override { return m_space_before * 0.025; }
    void SetSpaceBefore(double points) override;
    double SpaceAfter() const override { return m_space_after * 0.025; }
    void SetSpaceAfter(double points) override;
    UInt32 NumColumns() const override { return m_cell_array.NumColumns(); }
    void SetNumColumns(UInt32 count) override;
    UInt32 NumRows() const override { return m_rows.size(); }
    void SetNumRows(UInt32 count) override;
    SimpleTableStyle& TableStyle() override { return m_table_style; }
    const SimpleTableStyle& TableStyle() const override { return m_table_style; }
    const iBorder& GetCollapsedBorder(UInt32 x, UInt32 y, UInt8 side, bool& outer, bool neighbour) const override;
    bool GetCellBackground(UInt32 x, UInt32 y, UInt32& color, const GradientFill*& gradient,
                           const ImageDescription*& image) const override;
    bool RightToLeft() const override { return m_right_to_left; }
    void SetRightToLeft(bool value) override { m_right_to_left = value; }
    bool AutoLayout() const override { return m_auto_layout; }
    void SetAutoLayout(bool value) override { m_auto_layout = value; }
    void SetPadding(const PaddingX4& padding) override { m_padding = padding; }
    bool TableFlag() const override { return m_table_flag; }
    void SetTableFlag(bool value) override { m_table_flag = value; }
    iPositionalPrototypeCell* PositionalPrototype(UInt32 index) override;
    void ApplyConditionalFormatting() override;

    // Operations of the table itself.
    const iBorder& GetCellEdgeBorder(UInt32 x, UInt32 y, UInt8 side, bool& outer) const;
    const iBorder& GetRangeStyleBorder(UInt32 x, UInt32 y, UInt8 side) const;
    const iBoxBorder& GetCellBoxBorder(UInt32 x, UInt32 y) const;
    // Writes the debug label ("Table" and the id) through the tree serializer.
    void WriteDebugLabel(iTreeSerializer& serializer) const;

    // Properties by id, their written form, and rows and cells moving
    // between tables (TableProperties.cpp).
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    iSettableProperties* GetNodePropertyTarget(UInt16 id) override;
    void WriteNodeProperties(iTreeSerializer& serializer, UInt32 flags) const override;
    // "<<Table::" id ">>".
    std::string DebugLabel() const;
    void DropRowStyle(const SimpleTableRow& row);
    void DropSpanningWidth(const SimpleTableCell& cell);
    // The row count a property stream announced (NumRows) before its rows:
    // vertical spans read ahead of their rows may reserve grid rows up to it.
    UInt32 AnnouncedRows() const noexcept { return m_announced_rows; }
    // The end of a read table: merges that reserved rows the stream never
    // gave end at the last row.
    bool EndProperties() override;
    void EndMergesAtLastRow();

    // Sizes.
    // Called by the grid operations and by the cell's width setter.
    void MergeWidthSpec(const SimpleTableCell& cell, bool spanning, Int32 kind, double value);
    // The spanning-cell width of a cell, or null.
    const TableWidthSpec* SpanningCellWidth(const SimpleTableCell& cell) const;
    const PaddingX4& Padding() const noexcept { return m_padding; }
    Int32 DefaultColumnWidthUnits() const noexcept { return m_default_column_width; }
    Int32 DefaultRowHeightUnits() const noexcept { return m_default_row_height; }
    Int32 SpaceBeforeUnits() const noexcept { return m_space_before; }
    Int32 SpaceAfterUnits() const noexcept { return m_space_after; }
    UInt32 Id() const noexcept { return m_id; }

    // Row styles: a row's own style, made on first write with the table
    // style as parent; null without one.
    SimpleTableStyle* RowStyle(const SimpleTableRow& row) const;
    SimpleTableStyle& RowStyleForWrite(const SimpleTableRow& row);
    const SimpleTableStyle& DefaultRowStyle() const noexcept { return m_default_row_style; }
    SimpleTableStyle& DefaultRowStyle() noexcept { return m_default_row_style; }
    FrugalBoxBorderManager& BoxBorderStore() const noexcept { return *m_box_borders; }
    const std::shared_ptr<FrugalBoxBorderManager>& SharedBoxBorderStore() const noexcept { return m_box_borders; }

    // Grid operations used by the rows and cells.
    bool IsDefaultCell(const SimpleTableCell* cell) const noexcept { return cell && cell == m_default_cell; }
    // (first column, number of columns) of the entry's cell in row y.
    TableAxisRange HorizontalCellSpan(UInt32 x, UInt32 y) const;
    // (first row, number of rows) of the entry's cell in column x.
    TableAxisRange VerticalCellSpan(UInt32 x, UInt32 y) const;
    // (first, count) of the run of entries holding `cell` in row y that
    // contains `start`, the cell's recorded column when `start` is -1.
    TableAxisRange FindCellHorzRange(UInt32 y, const SimpleTableCell& cell, Int32 start = -1) const;
    TableAxisRange FindCellVertRange(UInt32 x, const SimpleTableCell& cell, Int32 start = -1) const;
    void ReplaceCell(iContentNode* cell, UInt32 x, UInt32 y);
    UInt32 PlaceCell(UInt32 y, UInt32 x, SimpleTableCell& cell, UInt32 extra_columns, const TableWidthSpec& width);
    // x = 0xFFFFFFFF writes no entry.
    UInt32 PlaceSingleCell(UInt32 y, UInt32 x, SimpleTableCell& cell, const TableWidthSpec& width);
    // Returns the column used.
    UInt32 AppendHMergedCell(UInt32 y, SimpleTableCell* cell, bool begin, Int32 width_kind, double width_value);
    void FinalizeVMergedCell(const SimpleTableCell& cell);
    void GrowVMergedColumns();
    void OpenRowSlot(UInt32 index);
    void OpenRowSlots(UInt32 index, UInt32 count);
    void CloseRowSlot(UInt32 index);
    void RenumberRows(UInt32 first);
    void BindRowCopy(SimpleTableRow& new_row, UInt32 index, const SimpleTableRow& source, bool renumber);
    // Empties the cell's entries, then removes it from its row and destroys it.
    void DeleteCell(SimpleTableCell* cell);
    // What the table keeps by cell (its spanning width), for a cell that
    // leaves the table by another way than DeleteCell.
    void ForgetCell(const SimpleTableCell& cell) { m_spanning_widths.erase(&cell); }

    // Merging and splitting.
    struct PreMergeResult {
        TableRange2D m_range;
        bool m_clean = false;  // no cell crosses the range's boundary
    };
    PreMergeResult DoPreMergeChecks(const SimpleTableCell& source, const TableRange2D& range);
    void MergeCellsSkipChecks(iContentNode* cell, const TableRange2D& range, Int32 width_kind, double width_value);
    void MergeCellsSkipChecks(iContentNode* cell, TableAxisRange x, TableAxisRange y, Int32 width_kind,
                              double width_value);
    void SplitCellsSkipChecks(iContentNode* cell, const TableRange2D& range);
    void SplitCellsSkipChecks(iContentNode* cell, TableAxisRange x, TableAxisRange y);
    void SplitOrMergeCells(SimpleTableCell& source, const TableRange2D& merge_range);

    // The grid and sizes as the working copies read them.
    const TableCellGrid& CellArray() const noexcept { return m_cell_array; }
    TableCellGrid& CellArray() noexcept { return m_cell_array; }
    const FlexVector<TableWidthSpec, 16>& ColumnSizes() const noexcept { return m_sizes_x; }
    FlexVector<TableWidthSpec, 16>& ColumnSizes() noexcept { return m_sizes_x; }
    const FlexVector<Int32, 16>& RowSizes() const noexcept { return m_sizes_y; }
    FlexVector<Int32, 16>& RowSizes() noexcept { return m_sizes_y; }
    const FlexVector<SimpleTableRow*, 16>& Rows() const noexcept { return m_rows; }
    const TableRangeStyleSet& RangeStyles() const noexcept { return m_range_styles; }

    // Range styles.
    // The range styles whose rectangle contains (x, y), newest first.
    std::vector<const TableRangeStyle*> FindRangeStyles(UInt32 x, UInt32 y) const;

    // Template directives (TableTemplating.cpp). Cells from a two-dimensional
    // array, row by row from the template cell on; rows before a failing one
    // stay filled.
    void TemplateTableCells(SimpleTemplateNode& node, UInt32 first_row, UInt32 first_column, const WorkerVar& data,
                            TemplateFillContext& context);
    // One row per data row from the template row, with "col_span" and
    // "row_span" per cell. Every value is checked before the table changes;
    // the template row ends hidden and out of the grid.
    void TemplateInsertRows(SimpleTemplateNode& node, UInt32 template_row, const WorkerVar& data,
                            TemplateFillContext& context);

protected:
    [[noreturn]] static void RefuseGenericRowMove();
    // The default row and cell, made on first need.
    void EnsureDefaultCell();
    // Grows the column count (and m_sizes_x) to at least `count`.
    void GrowColumns(UInt32 count);
    // Appends a row at index NumRows().
    SimpleTableRow* AppendRow();
    // Before row `index` (the row `row`) leaves the grid: merges that start
    // in it and reach below become placeholders there, merges that end in it
    // end one row higher; no entry keeps a cell that dies with the row.
    void ReleaseRowCells(UInt32 index, SimpleTableRow& row);
    // Drops what the table keeps by cell for the cells of a dying row.
    void ForgetCellsOf(const SimpleTableRow& row);
    // A row inserted inside a vertical merge joins the merge.
    void GrowMergesIntoInsertedRow(UInt32 index);
    // Shrinks the column count: cells beyond it are deleted, cells across it cut.
    void CutColumns(UInt32 count);

    TableCellGrid m_cell_array;
    FlexVector<TableWidthSpec, 16> m_sizes_x;
    FlexVector<Int32, 16> m_sizes_y;
    std::unordered_map<const SimpleTableCell*, TableWidthSpec> m_spanning_widths;
    TableWidthSpec m_preferred_width;
    Int32 m_default_row_height = 0;
    Int32 m_default_column_width = 0;
    FlexVector<SimpleTableRow*, 16> m_rows;
    StyleHandle m_paragraph_style;
    Int32 m_space_before = 0;
    Int32 m_space_after = 0;
    UInt32 m_id = 0;
    bool m_right_to_left = false;
    bool m_auto_layout = false;
    bool m_table_flag = false;
    PaddingX4 m_padding;
    std::shared_ptr<FrugalBoxBorderManager> m_box_borders;
    std::unordered_map<const SimpleTableRow*, std::unique_ptr<SimpleTableStyle>> m_row_styles;
    SimpleTableStyle m_default_row_style;
    SimpleTableStyle m_table_style;
    PrototypeShare m_prototypes{*this};
    TableRangeStyleSet m_range_styles;
    UInt32 m_announced_rows = 0;
    SimpleTableRow* m_default_row = nullptr;    // owned, not a child
    SimpleTableCell* m_default_cell = nullptr;  // owned, child of m_default_row only by its parent link
};

}  // namespace kzr::Layout

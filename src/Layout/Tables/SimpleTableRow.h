#pragma once
// kzr::Layout::SimpleTableRow: one row of a table. It owns its cells as
// children; most of its state (the grid line, its height, its style) lives in
// the table, the row itself knows its table, its index and its flags.
#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/iContentNode.h"

namespace kzr {
class WorkerVar;
}

namespace kzr::Layout {

class SimpleTemplateNode;
struct TemplateFillContext;

class SimpleTable;
class SimpleTableCell;
class SimpleTableStyle;
struct TableWidthSpec;

// Numbered row flags (flag n is bit n - 1).
namespace RowFlag {
constexpr UInt32 kExactHeight = 1;
constexpr UInt32 kRepeatedHeader = 2;
constexpr UInt32 kKeepTogether = 3;
constexpr UInt32 kKeepWithNext = 4;
constexpr UInt32 kPageBreakBefore = 5;
constexpr UInt32 kHeaderRow = 6;
}  // namespace RowFlag

class iTableRow : public iContentNode {
public:
    using iContentNode::iContentNode;

    // Width kinds and values as in TableWidthSpec.
    virtual SimpleTableCell* AddCell(Int32 width_kind, double width_value) = 0;
    virtual SimpleTableCell* InsertCell(const ChildPosition& at, Int32 width_kind, double width_value) = 0;
    virtual SimpleTableCell* AddDefaultCell(UInt32 column) = 0;
    virtual SimpleTableCell* AddHMergedCell(UInt32 num, Int32 width_kind, double width_value) = 0;
    virtual SimpleTableCell* BeginHMergedCell(Int32 width_kind, double width_value) = 0;
    virtual void ContinueHMergedCell() = 0;
    virtual SimpleTableCell* AddVMergedCell(UInt32 x_span, UInt32 y_span, Int32 width_kind, double width_value) = 0;
    virtual SimpleTableCell* BeginVMergedCell(UInt32 x_span, Int32 width_kind, double width_value) = 0;
    virtual SimpleTableCell* FinalizeVMergedCell(UInt32 column) = 0;
    virtual SimpleTableCell* GetCell(UInt32 column) = 0;
    virtual const SimpleTableCell* GetCell(UInt32 column) const = 0;
    virtual const SimpleTableCell* FindCell(UInt32 column) const = 0;
    virtual void CopyFormat(const iTableRow& other) = 0;
    virtual void SetRowFlag(UInt32 n) = 0;
    virtual bool HasRowFlag(UInt32 n) const = 0;
    virtual void SetRowIndex(UInt32 index) = 0;
    virtual UInt32 RowIndex() const = 0;
    virtual UInt32 NumColumns() = 0;
    virtual double Height() const = 0;
    virtual void SetHeight(double points) = 0;
    virtual SimpleTableStyle& Style() = 0;
    virtual const SimpleTableStyle& Style() const = 0;
    virtual SimpleTable* Table() = 0;
    virtual const SimpleTable* Table() const = 0;
    virtual UInt32 NumColumns() const = 0;
    virtual void EnsureNumColumns(UInt32 count) = 0;
    virtual UInt32 RowFlags() const = 0;
    virtual void SetRowFlags(UInt32 flags) = 0;
};

class SimpleTableRow : public iTableRow {
public:
    static constexpr ElementTypeId kTypeId = TypeId::kTableRow;

    // A row of `table` under `parent` (normally the table), not yet linked.
    SimpleTableRow(iContentNodeBase& parent, SimpleTable* table, UInt32 index);
    ~SimpleTableRow() override;

    // Content-node operations.
    ElementTypeId GetNodeTypeId() const override { return kTypeId; }
    std::string GetTypeName() const override { return "TableRow"; }
    iContentNode* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override;
    // The borders of the row's style (read: the table's default row style).
    iBoxBorder* GetBorders() const override;
    iBoxBorder* GetBorders() override;
    iElementBorders* EnsureBorders(const iBoxBorder* source) override;
    iBoxBorder* GetOrCreateBorders(const iBoxBorder* source) override;
    void WriteNodeProperties(iTreeSerializer& serializer, UInt32 flags) const override;
    void RemoveChild(iContentElement* child) override;
    // A cell with its origin here leaves a gap that the cells to its right close.
    void DestroyChild(iContentElement* child, iContentElement* previous) override;
    iSettableProperties* GetNodePropertyTarget(UInt16 id) override;
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    // A hidden row read back leaves the row list and the grid, as a filled
    // template row does: else it shows again and takes the index of the
    // first row made from it.
    bool EndProperties() override;
    // The grid points at the row's cells: they leave it only through the
    // row's and the table's cell operations.
    void MoveChildTo(iContentElement* child, iContentNode* target, const ChildPosition& at) override;
    iContentElement* WrapChildren(iContentNode& new_parent) override;
    iContentNode* SplitAfter(const ChildPosition& at, iContentNode* target_parent, UInt32 split_flags,
                             iSplitListener* listener) override;

    // iTableRow.
    SimpleTableCell* AddCell(Int32 width_kind, double width_value) override;
    SimpleTableCell* InsertCell(const ChildPosition& at, Int32 width_kind, double width_value) override;
    SimpleTableCell* AddDefaultCell(UInt32 column) override;
    SimpleTableCell* AddHMergedCell(UInt32 num, Int32 width_kind, double width_value) override;
    SimpleTableCell* BeginHMergedCell(Int32 width_kind, double width_value) override;
    void ContinueHMergedCell() override;
    SimpleTableCell* AddVMergedCell(UInt32 x_span, UInt32 y_span, Int32 width_kind, double width_value) override;
    SimpleTableCell* BeginVMergedCell(UInt32 x_span, Int32 width_kind, double width_value) override;
    SimpleTableCell* FinalizeVMergedCell(UInt32 column) override;
    SimpleTableCell* GetCell(UInt32 column) override;
    const SimpleTableCell* GetCell(UInt32 column) const override;
    const SimpleTableCell* FindCell(UInt32 column) const override;
    void CopyFormat(const iTableRow& other) override;
    void SetRowFlag(UInt32 n) override {
        if (n >= 1 && n <= 32) m_row_flags |= UInt32(1) << (n - 1);
    }
    bool HasRowFlag(UInt32 n) const override { return n >= 1 && n <= 32 && (m_row_flags & (UInt32(1) << (n - 1))); }
    void SetRowIndex(UInt32 index) override { m_row_index = index; }
    UInt32 RowIndex() const override { return m_row_index; }
    UInt32 NumColumns() override;
    double Height() const override;
    void SetHeight(double points) override;
    SimpleTableStyle& Style() override;
    const SimpleTableStyle& Style() const override;
    SimpleTable* Table() override { return m_table; }
    const SimpleTable* Table() const override { return m_table; }
    UInt32 NumColumns() const override;
    void EnsureNumColumns(UInt32 count) override;
    UInt32 RowFlags() const override { return m_row_flags; }
    void SetRowFlags(UInt32 flags) override { m_row_flags = flags; }

    // Operations of the row itself.
    bool IsMutable() const override { return false; }
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;
    // Null only clears the owning table.
    void MoveToTable(SimpleTable* table);
    void SetTable(SimpleTable* table) noexcept { m_table = table; }

    // Template fill (TableTemplating.cpp): the row's cells from the column
    // `first_column` on take the array's values in order, each through a
    // template node of its own (made when the cell has none).
    void AutoFillRow(SimpleTemplateNode& directive, const WorkerVar& data, UInt32 first_column,
                     TemplateFillContext& context);

protected:
    // The owning table; a detached row refuses the grid operations.
    SimpleTable& OwningTable() const;
    UInt32 FirstFreeColumn() const;
    void CheckFreeRectangle(UInt32 x, UInt64 extra_columns, UInt64 extra_rows) const;
    SimpleTableCell* NewCell();
    void DiscardCell(SimpleTableCell* cell) noexcept;
    template <class Place>
    SimpleTableCell* AddNewCell(Place&& place);
    void PlaceMergedCell(SimpleTableCell& cell, UInt32 extra_columns, UInt32 extra_rows, const TableWidthSpec& width);
    void CloseOwnVMerge(SimpleTableCell& cell, UInt32 x_span);
    void RenumberCells(UInt32 y, UInt32 first);
    void SettleCopiedLine();

    SimpleTable* m_table = nullptr;
    UInt32 m_row_index = 0;
    UInt32 m_row_flags = 0;
};

}  // namespace kzr::Layout

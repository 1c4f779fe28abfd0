/*
 * Gives callers a table cell both as a node in the layout tree and as a rectangle in a table's
 * grid. The abstract part covers geometry, neighbours, merging and format; the concrete class
 * joins it to the box node and answers the simple queries inline. The cell keeps its origin, table
 * pointer and flags, and the setters for column and row write those numbers only. Code that shifts
 * grid entries therefore has to renumber the cells afterwards, as SimpleTableRow does. One byte
 * holds both the five state bits and the three named switches, so its writers mask what they
 * touch.
 */
#pragma once
// kzr::Layout::SimpleTableCell: one cell of a table, a box whose position,
// spans and width live in its table's grid. Cells of a table share their box
// properties through the table's box-border store.
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Style/FrugalBoxBorder.h"
#include "Layout/Tables/SimpleTable.h"

namespace kzr::Layout {

// Pointers are enough for these two types here. SimpleTableCell is also used below ahead of its
// definition, so one of the included headers has to declare it.
class iParagraphStyle;
class SimpleTableRow;

// What callers may ask of a cell without knowing the node classes. It holds no data and does not
// derive from the content node, so reaching the children or the box takes the concrete type.
class iTableCell {
public:
    virtual ~iTableCell() = default;

    virtual UInt32 VerticalSpan() const = 0;
    virtual UInt32 HorizontalSpan() const = 0;
    virtual TableRange2D GetRange2D() const = 0;
    // Odd axis: the vertical range, even: the horizontal one.
    virtual TableAxisRange Range(UInt8 axis) const = 0;
    virtual TableAxisRange HorizontalRange() const = 0;
    virtual TableAxisRange VerticalRange() const = 0;
    // Direction 0 left, 1 up, 2 right, 3 down.
    virtual SimpleTableCell* GetNeighbour(UInt8 direction) = 0;
    // Returns a list because one side can touch several cells: a cell two rows high may have two
    // different cells to its right.
    virtual std::vector<SimpleTableCell*> GetNeighbours(UInt8 direction) = 0;
    virtual SimpleTableCell* MergeWith(SimpleTableCell& other, Int32 width_kind, double width_value) = 0;
    virtual SimpleTableCell* MergeWithRange(const TableRange2D& range, Int32 width_kind, double width_value) = 0;
    virtual void CopyFormat(const SimpleTableCell& other) = 0;
    virtual SimpleTable* Table() const = 0;
    virtual bool BorderHidden(UInt8 side) const = 0;
    virtual void SetBorderHidden(UInt8 side, bool hidden) = 0;
    virtual bool IsSpacer() const = 0;
    virtual void SetSpacer(bool value) = 0;
    virtual bool Clipping() const = 0;
    virtual void SetClipping(bool value) = 0;
    virtual bool NoWrap() const = 0;
    virtual void SetNoWrap(bool value) = 0;
    virtual void SetTextDirection(UInt8 direction) = 0;
    virtual UInt8 TextDirection() const = 0;
    virtual const iParagraphStyle* ParagraphStyle() const = 0;
    virtual void SetParagraphStyle(const iParagraphStyle* style) = 0;
    virtual UInt32 Column() const = 0;
    virtual UInt32 Row() const = 0;
    virtual void SetColumn(UInt32 column) = 0;
    virtual void SetRow(UInt32 row) = 0;
    virtual void SetWidthSpec(Int32 width_kind, double width_value) = 0;
    virtual TableWidthSpec WidthSpec() const = 0;
    // State bits 0 to 4 of the flag byte.
    virtual bool TestStateBits(UInt8 mask) const = 0;
    virtual void SetStateBits(UInt8 mask) = 0;
    virtual void ClearStateBits() = 0;
    virtual DirectionContainerSz<bool>& BorderHiddenContainer() = 0;
    virtual void SplitOrMergeCells(const TableRange2D& range) = 0;
    virtual void FinalizeVMergedCell() = 0;
    virtual SimpleTableCell* MergeWithNeighbour(UInt8 direction) = 0;
    virtual SimpleTableRow* RowNode() const = 0;
};

// Adds nothing to its base; it only gives cells that take part in vertical merges a type of their
// own in the hierarchy.
class iVMergedTableCell : public iTableCell {};

// The node base and the cell interface are separate subobjects, so their addresses differ. Convert
// between them through this type with static_cast, after a kind check, and never by reinterpreting
// the pointer.
class SimpleTableCell : public SimpleBox, public iVMergedTableCell {
public:
    // SimpleTableRow tests a child for this id before it casts the child to a cell, so a node that
    // reports it must really be a SimpleTableCell.
    static constexpr ElementTypeId kTypeId = TypeId::kTableCell;
    // Bits of the flag byte.
    static constexpr UInt8 kSpacerBit = 0x20;
    static constexpr UInt8 kClippingBit = 0x40;
    static constexpr UInt8 kNoWrapBit = 0x80;
    // The low five bits, 0x1F. Together with 0x20, 0x40 and 0x80 they fill the byte, so a further
    // switch needs a wider field.
    static constexpr UInt8 kStateBits = 0x1F;

    // A cell of the table of the parent row.
    explicit SimpleTableCell(iContentNodeBase& parent);
    // A cell of `table` under any parent (the default row, a prototype set).
    SimpleTableCell(iContentNodeBase& parent, SimpleTable& table);
    ~SimpleTableCell() override;

    // Content-node operations.
    ElementTypeId GetNodeTypeId() const override { return kTypeId; }
    std::string GetTypeName() const override { return "TableCell"; }
    iContentNode* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override;
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;
    // The cell's structure tag text ("TD", or "TH" for header cells).
    virtual std::string StructureTag() const;

    // iTableCell.
    UInt32 VerticalSpan() const override;
    UInt32 HorizontalSpan() const override;
    TableRange2D GetRange2D() const override;
    // Only the lowest bit counts: axis 3 reads as vertical and axis 2 as horizontal.
    TableAxisRange Range(UInt8 axis) const override { return (axis & 1) ? VerticalRange() : HorizontalRange(); }
    TableAxisRange HorizontalRange() const override;
    TableAxisRange VerticalRange() const override;
    SimpleTableCell* GetNeighbour(UInt8 direction) override;
    std::vector<SimpleTableCell*> GetNeighbours(UInt8 direction) override;
    SimpleTableCell* MergeWith(SimpleTableCell& other, Int32 width_kind, double width_value) override;
    SimpleTableCell* MergeWithRange(const TableRange2D& range, Int32 width_kind, double width_value) override;
    void CopyFormat(const SimpleTableCell& other) override;
    SimpleTable* Table() const override { return m_table; }
    // The mask wraps the side into 0 to 3, so side 5 reads the flag of side 1 instead of running
    // past the container.
    bool BorderHidden(UInt8 side) const override { return m_border_hidden[side & 3]; }
    void SetBorderHidden(UInt8 side, bool hidden) override { m_border_hidden[side & 3] = hidden; }
    bool IsSpacer() const override { return (m_cell_flags & kSpacerBit) != 0; }
    void SetSpacer(bool value) override { SetFlagBit(kSpacerBit, value); }
    bool Clipping() const override { return (m_cell_flags & kClippingBit) != 0; }
    void SetClipping(bool value) override { SetFlagBit(kClippingBit, value); }
    bool NoWrap() const override { return (m_cell_flags & kNoWrapBit) != 0; }
    void SetNoWrap(bool value) override { SetFlagBit(kNoWrapBit, value); }
    // Stored as given, with no range check.
    void SetTextDirection(UInt8 direction) override { m_text_direction = direction; }
    UInt8 TextDirection() const override { return m_text_direction; }
    const iParagraphStyle* ParagraphStyle() const override;
    void SetParagraphStyle(const iParagraphStyle* style) override;
    UInt32 Column() const override { return m_column; }
    UInt32 Row() const override { return m_row; }
    // Changes the recorded number only. The grid entry has to be moved by the caller, or the cell
    // no longer matches its place in the grid.
    void SetColumn(UInt32 column) override { m_column = column; }
    void SetRow(UInt32 row) override { m_row = row; }
    void SetWidthSpec(Int32 width_kind, double width_value) override;
    TableWidthSpec WidthSpec() const override;
    // True only when all the asked state bits are set: with bits 0x01 set, mask 0x05 gives false.
    // Mask bits above bit 4 are ignored, so a mask of 0x20 asks for nothing and gives true.
    bool TestStateBits(UInt8 mask) const override { return (m_cell_flags & mask & kStateBits) == (mask & kStateBits); }
    // Adds bits to those already set. To replace the state, call ClearStateBits first.
    void SetStateBits(UInt8 mask) override { m_cell_flags = static_cast<UInt8>(m_cell_flags | (mask & kStateBits)); }
    void ClearStateBits() override { m_cell_flags = static_cast<UInt8>(m_cell_flags & ~kStateBits); }
    // Hands out the container itself, so writes through it skip the side mask used by
    // SetBorderHidden.
    DirectionContainerSz<bool>& BorderHiddenContainer() override { return m_border_hidden; }
    void SplitOrMergeCells(const TableRange2D& range) override;
    void FinalizeVMergedCell() override;
    SimpleTableCell* MergeWithNeighbour(UInt8 direction) override;
    SimpleTableRow* RowNode() const override;

    // Node operations of the cell: borders and background come from the
    // border object, box flags from the cell's own word.
    iBoxBorder* GetBorders() const override;
    iBoxBorder* GetBorders() override;
    iElementBorders* EnsureBorders(const iBoxBorder* source) override;
    iBoxBorder* GetOrCreateBorders(const iBoxBorder* source) override;
    void WriteNodeProperties(iTreeSerializer& serializer, UInt32 flags) const override;
    void AppendChild(iContentElement* element) override;
    // "Type", "CellRange" (column, row, spans) and "Children"; the name is not used.
    void WriteTree(StringRef name, KeyValueSerializerBase& target) const override;
    iSettableProperties* GetNodePropertyTarget(UInt16 id) override;
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    double GetWidth() const override;
    double GetHeight() const override;
    void SetWidth(double points) override;
    void SetHeight(double points) override;
    UInt32 GetBackground() const override;
    void SetBackground(UInt32 argb) override;
    const GradientFill* GetBackgroundGradient() const override;
    void SetBackgroundGradient(const GradientFill* gradient) override;
    const ImageDescription* GetBackgroundImage() const override;
    void SetBackgroundImage(const ImageDescription* image) override;
    UInt32 SetBoxFlags(UInt16 mask) override;
    // Clears bits in the cell's own word only; the border object is not touched.
    void ClearBoxFlags(UInt16 mask) override { m_cell_box_flags = static_cast<UInt16>(m_cell_box_flags & ~mask); }
    bool HasBoxFlags(UInt16 mask) const override;
    // "<<" prefix "TD" or "TH" "::[" column "," row "]>>", then the spans
    // when the cell covers more than one position.
    std::string StructureTag(StringRef prefix) const;
    // True when the grid holds the cell at its recorded origin.
    bool InGrid() const noexcept;
    // Follows its row into another table: width entry and border store.
    void MoveToTable(SimpleTable& table);

    const FrugalBoxBorder& BoxBorder() const noexcept { return m_border; }
    FrugalBoxBorder& BoxBorder() noexcept { return m_border; }
    // The raw byte, with state bits and named switches mixed; mask it before comparing.
    UInt8 CellFlagByte() const noexcept { return m_cell_flags; }

protected:
    bool NeighbourPosition(UInt8 direction, UInt32& x, UInt32& y) const;
    void MoveToOriginRow();
    void ResizeToSpans(UInt32 columns, UInt32 rows);
    bool CanMergeOver(const TableRange2D& range) const;

    // Leaves the other seven bits as they are. Setting 0x80 on the initial 0x40 gives 0xC0, and
    // clearing it again gives 0x40. The cast is there because the bit operators work on int.
    void SetFlagBit(UInt8 bit, bool value) noexcept {
        m_cell_flags = static_cast<UInt8>(value ? (m_cell_flags | bit) : (m_cell_flags & ~bit));
    }

    // The origin, the top left position of the cell. It has to agree with the grid: when a row
    // removes a cell, it closes the gap only if the recorded row is its own and InGrid holds.
    UInt32 m_column = 0;
    UInt32 m_row = 0;
    FrugalBoxBorder m_border;
    SimpleTable* m_table = nullptr;
    UInt8 m_text_direction = 2;
    DirectionContainerSz<bool> m_border_hidden;
    // A new cell clips, is no spacer, may wrap and has no state bits set.
    UInt8 m_cell_flags = kClippingBit;
    // Separate from the flag byte above: these are the 16-bit box flags handled by SetBoxFlags and
    // ClearBoxFlags.
    UInt16 m_cell_box_flags = 0;
};

}  // namespace kzr::Layout

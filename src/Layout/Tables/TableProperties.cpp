// The table's properties by id, their written form, the copies of a table
// and its working copy.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "Common/DoubleToText.h"
#include "Common/Exception.h"
#include "Common/KeyValueSerializerBase.h"
#include "Common/StringRef.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Tables/MutableTable.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {

namespace {

// Bit 4 of WriteProperties: the grid's sizes stay out (a format only).
constexpr UInt32 kNoGridSizes = 0x10;

// A string other than "auto" is a percentage, with or without the sign, and a number is a length
// converted to points. Any other kind of value becomes a width of zero points rather than an
// error.
TableWidthSpec ReadWidthValue(const PropertyValue& value) {
    switch (value.GetKind()) {
        case PropertyValue::eString: {
            StringRef text = value.AsString();
            if (text == StringRef("auto")) return {TableWidthSpec::eAuto, 0.0};
            double number = 0.0;
            // The leading number: "50%" reads 50, a leading blank reads 0.
            if (!text.ConsumeDouble(number)) number = 0.0;
            return {TableWidthSpec::ePercent, number};
        }
        case PropertyValue::eNumber: return {TableWidthSpec::ePoints, LengthToPoints(value.AsInt32())};
        default: return {TableWidthSpec::ePoints, 0.0};
    }
}

std::string PercentText(double value) { return Common::DoubleToText(-1, value) + "%"; }

// Writes the forms ReadWidthValue tells apart: an integer length for points, text with a percent
// sign for percentages and "auto" for the rest.
void WriteWidthValue(KeyValueSerializerBase& out, Int32 key, const TableWidthSpec& width) {
    switch (width.m_kind) {
        case TableWidthSpec::ePoints: out.PutInt32AtIndex(key, PointsToLength(width.m_value)); break;
        case TableWidthSpec::ePercent: out.PutStringAtIndex(key, PercentText(width.m_value)); break;
        default: out.PutStringAtIndex(key, "auto"); break;
    }
}

// An array element has no key.
void WriteWidthElement(KeyValueSerializerBase& out, const TableWidthSpec& width) {
    switch (width.m_kind) {
        case TableWidthSpec::ePoints: out.PutInt32(StringRef(), PointsToLength(width.m_value)); break;
        case TableWidthSpec::ePercent: out.PutString(StringRef(), PercentText(width.m_value)); break;
        default: out.PutString(StringRef(), "auto"); break;
    }
}

}  // namespace

void TableRange2D::Serialize(KeyValueSerializerBase& out) const {
    out.PutString("Type", "TableRange2D");
    const TableAxisRange axes[2] = {X(), Y()};
    const char* const keys[2] = {"X", "Y"};
    for (int i = 0; i < 2; ++i) {
        // The values of an axis go into the serializer that StartObject returns, while the object
        // is closed on out. A range over columns 1 and 2 gives X the Index 1 and the Size 2.
        KeyValueSerializerBase& axis = out.StartObject(keys[i]);
        axis.PutString("Type", "TableRange");
        axis.PutUInt32("Index", axes[i].Index());
        axis.PutUInt32("Size", axes[i].Size());
        out.EndObject();
    }
}

// ---- Properties ----

bool SimpleTable::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    // A true result means the id was handled here, even where the value was dropped; ids not
    // listed go to iTable.
    switch (id) {
        case Prop::RightToLeft: SetRightToLeft(value.AsBool()); return true;
        // The setter takes the stored integer scaled by 0.025, so 400 arrives as 10.0.
        case Prop::SpaceBefore: SetSpaceBefore(value.AsInt32() * 0.025); return true;
        case Prop::SpaceAfter: SetSpaceAfter(value.AsInt32() * 0.025); return true;
        // Rows come from the children; the count only bounds what spans read
        // before those rows may reserve.
        case Prop::NumRows: m_announced_rows = std::min(value.AsUInt32(), Limits::kMaxGridRows); return true;
        case Prop::NumColumns: {
            const UInt32 count = value.AsUInt32();
            if (count > Limits::kMaxGridColumns) {
                Common::ReportText<LayoutAssertException>(KZR_SITE("(count <= kMaxGridColumns)", KZR_FUNCTION),
                                                          "the column count exceeds the grid's column limit");
            }
            SetNumColumns(count);
            return true;
        }
        case Prop::PreferredWidth: {
            const TableWidthSpec width = ReadWidthValue(value);
            SetPreferredWidth(width.m_kind, width.m_value);
            return true;
        }
        case Prop::ColumnWidths: {
            const TableWidthSpec width = ReadWidthValue(value);
            SetColumnWidth(UInt32(index), width.m_kind, width.m_value);
            return true;
        }
        case Prop::RowHeights: {
            // Heights arrive before the rows when a table is read: a row
            // that does not exist yet takes no height.
            if (index < 0) return true;
            // An existing row takes the scaled height, while m_sizes_y keeps the integer as it was
            // read. Without a row or a slot for the index the height is dropped, and the property
            // still counts as handled.
            if (SimpleTableRow* row = GetRow(UInt32(index))) {
                row->SetHeight(value.AsInt32() * 0.025);
            } else if (UInt32(index) < m_sizes_y.size()) {
                m_sizes_y[UInt32(index)] = value.AsInt32();
            }
            return true;
        }
        default: return iTable::SetProperty(id, value, index);
    }
}

bool SimpleTable::EndProperties() {
    // The surplus grid rows are cleared before the base class finishes the properties.
    EndMergesAtLastRow();
    return iTable::EndProperties();
}

// Spans may have reserved grid rows below the table's last row; this cuts them off. With 3 rows
// and a cell merged over grid rows 1 to 4, the entry in row 2 is marked as the end of the merge
// and rows 3 and 4 are emptied.
void SimpleTable::EndMergesAtLastRow() {
    const UInt32 rows = NumRows();
    for (UInt32 x = 0; x < m_cell_array.NumColumns(); ++x) {
        for (UInt32 y = rows; y < m_cell_array.NumRows(); ++y) {
            TableCellEntry& entry = m_cell_array.At(x, y);
            if (!entry.m_cell || IsDefaultCell(entry.m_cell)) continue;
            // Only the first surplus row borders on a real one, so the end mark is set from there.
            // It must happen before the entry is reset, because the comparison needs its cell. A
            // table without rows has no entry to mark and is only cleared.
            if (y == rows && rows > 0) {
                TableCellEntry& last = m_cell_array.At(x, rows - 1);
                if (last.m_cell == entry.m_cell && last.IsSet(CellFlags::eVMerged)) last.Set(CellFlags::eVEnd);
            }
            entry = TableCellEntry();
        }
    }
}

// Nested property objects are read straight into the table's own styles. The borders are no
// separate object of the table: they belong to m_table_style.
iSettableProperties* SimpleTable::GetNodePropertyTarget(UInt16 id) {
    switch (id) {
        case Prop::Style: return &m_table_style;
        case Prop::Borders: return &m_table_style.GetBordersForWrite();
        case Prop::ParagraphStyle: return m_paragraph_style.ParagraphStyle();
        default: return iTable::GetNodePropertyTarget(id);
    }
}

// Without kWriteAll, the preferred width, the spacings and the direction are written only where
// they differ from their defaults. kNoGridSizes leaves out both counts and the row heights.
void SimpleTable::WriteNodeProperties(iTreeSerializer& out, UInt32 flags) const {
    const bool all = (flags & WriteFlags::kWriteAll) != 0;
    const bool sizes = (flags & kNoGridSizes) == 0;
    if (sizes) {
        // The counts come before the arrays, so a reader that takes the properties in order knows
        // the number of columns before the first width.
        out.PutUInt32AtIndex(Prop::NumColumns, NumColumns());
        out.PutUInt32AtIndex(Prop::NumRows, NumRows());
    }
    if (all || m_preferred_width.m_kind != TableWidthSpec::eAuto)
        WriteWidthValue(out, Prop::PreferredWidth, m_preferred_width);
    // The column widths are written even when the grid's sizes stay out.
    out.StartArrayAtIndex(Prop::ColumnWidths);
    for (UInt32 x = 0; x < m_sizes_x.size(); ++x) WriteWidthElement(out, m_sizes_x[x]);
    out.EndArray();
    if (sizes) {
        out.StartArrayAtIndex(Prop::RowHeights);
        for (UInt32 y = 0; y < NumRows(); ++y) {
            // There is one height for each row, even if m_sizes_y is shorter; a missing or
            // negative entry is written as the default height. Stored heights of 300 and -1 for
            // three rows with a default of 240 give 300, 240, 240.
            const Int32 stored = y < m_sizes_y.size() ? m_sizes_y[y] : -1;
            out.PutInt32(StringRef(), stored < 0 ? m_default_row_height : stored);
        }
        out.EndArray();
    }
    if (all || m_space_before != 0) out.PutInt32AtIndex(Prop::SpaceBefore, m_space_before);
    if (all || m_space_after != 0) out.PutInt32AtIndex(Prop::SpaceAfter, m_space_after);
    if (all || m_right_to_left) out.PutBoolAtIndex(Prop::RightToLeft, m_right_to_left);
    out.BeginNamedObjectAtIndex("TableStyle", Prop::Style);
    m_table_style.WriteProperties(out, flags);
    out.EndNamedObject();
    if (const iParagraphStyle* style = m_paragraph_style.ParagraphStyle()) {
        out.BeginNamedObjectAtIndex("PStyle", Prop::ParagraphStyle);
        style->WriteProperties(out, flags);
        out.EndNamedObject();
    }
    const UInt32 ranges = NumRangeStyles();
    if (ranges > 0) {
        out.StartArray("DefaultRangeStyles");
        for (UInt32 i = 0; i < ranges; ++i) {
            TableRange2D range;
            const SimpleTableStyle* style = nullptr;
            // A range that cannot be read is skipped whole, while a range without a style is still
            // written, just without its Border object.
            if (!GetRangeStyle(i, range, &style)) continue;
            out.StartObject("RangeStyle");
            out.StartArray("Range");
            out.PutInt32("Left", Int32(range.X().Index()));
            out.PutInt32("Top", Int32(range.Y().Index()));
            out.PutInt32("Width", Int32(range.X().Size()));
            out.PutInt32("Height", Int32(range.Y().Size()));
            out.EndArray();
            if (style) {
                out.BeginNamedObject("Border", "Style");
                style->WriteProperties(out, flags);
                out.EndNamedObject();
            }
            out.EndObject();
        }
        out.EndArray();
    }
    // The base is told to leave the borders out, since they belong to m_table_style, which has
    // been written above.
    iTable::WriteNodeProperties(out, flags | WriteFlags::kNoBorders);
}

std::string SimpleTable::DebugLabel() const { return "<<Table::" + std::to_string(m_id) + ">>"; }

void SimpleTable::WriteDebugLabel(iTreeSerializer& serializer) const {
    serializer.StructureIdBuffer().Write(DebugLabel());
}

// ---- Copies ----

void SimpleTable::CopyProperties(const iTable& other_table) {
    // Copying a table onto itself would make the loop below add range styles to the very list it
    // is reading.
    if (&other_table == this) return;
    // The cast is unchecked: the other table has to be a SimpleTable.
    const SimpleTable& other = static_cast<const SimpleTable&>(other_table);
    m_flags = other.m_flags;
    SetParagraphStyle(other.ParagraphStyle());
    m_space_before = other.m_space_before;
    m_space_after = other.m_space_after;
    SetNumColumns(other.NumColumns());
    m_table_style.CopyFrom(other.m_table_style);
    m_right_to_left = other.m_right_to_left;
    m_default_column_width = other.m_default_column_width;
    m_default_row_height = other.m_default_row_height;
    m_preferred_width = other.m_preferred_width;
    m_auto_layout = other.m_auto_layout;
    for (UInt32 i = 0; i < other.NumRangeStyles(); ++i) {
        TableRange2D range;
        const SimpleTableStyle* style = nullptr;
        if (!other.GetRangeStyle(i, range, &style)) continue;
        // Each range gets a style object of this table, filled from the source's, so later changes
        // to one table's range style do not go through the other's pointer. A range without a
        // style keeps the new one as it was made.
        SimpleTableStyle& copy = AddRangeStyle(range.X().Index(), range.Y().Index(), range.X().Size(), range.Y().Size());
        if (style) copy.CopyFrom(*style);
    }
}

// The format is the properties plus the row count; CopyProperties alone sets only the number of
// columns.
void SimpleTable::CopyFormat(const iTable& other) {
    CopyProperties(other);
    SetNumRows(other.NumRows());
}

iContentNode* SimpleTable::CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) {
    // The clone is built in stages: format, children, grid, then the grid's pointers turned from
    // the source's cells to the clone's. The result is null if the target does not take the new
    // child.
    SimpleTable* clone = target.AddChild<SimpleTable>(at);
    if (!clone) return nullptr;
    // The store is shared before the copy makes any cell: a cell binds to
    // the store of its table when it is made.
    clone->m_box_borders = m_box_borders;
    clone->CopyProperties(*this);
    clone->m_padding = m_padding;
    clone->m_table_flag = m_table_flag;
    clone->m_prototypes = m_prototypes;
    clone->m_sizes_x = m_sizes_x;
    // A clone without children ends here with its format and column widths, but without the
    // source's row heights, row list or grid entries.
    if (flags & CloneFlags::kNoChildren) return clone;

    // The children have to exist before the pairing below can find them. The grid is assigned
    // after them, so it ends up with the source's layout; until the last loop its entries still
    // point to the source's cells.
    FinishClone(*clone, flags);
    clone->m_sizes_y = m_sizes_y;
    clone->m_cell_array = m_cell_array;

    // Source nodes to their clones, by position among the children.
    std::unordered_map<const iContentElement*, iContentElement*> copies;
    const iContentElement* from = FirstChild();
    iContentElement* to = clone->FirstChild();
    // Both lists are walked in step and the walk ends with the shorter one. A node without a
    // partner gets no entry in the map, which the lookups below treat as having no clone.
    for (; from && to; from = from->NextElement(), to = to->Next()) {
        copies[from] = to;
        const iContentNode* row = AsNode(from);
        iContentNode* row_copy = AsNode(to);
        // Only the children of rows are paired as well; any other child of the table is mapped by
        // itself.
        if (!row || !row_copy || !from->IsKind(TypeId::kTableRow)) continue;
        const iContentElement* cell = row->FirstChild();
        iContentElement* cell_copy = row_copy->FirstChild();
        for (; cell && cell_copy; cell = cell->NextElement(), cell_copy = cell_copy->Next()) copies[cell] = cell_copy;
    }
    // The row list keeps its length, so row indices agree between the tables; a row without a
    // clone leaves a null in its place.
    clone->m_rows.Resize(m_rows.size());
    for (UInt32 t = 0; t < m_rows.size(); ++t) {
        const auto found = copies.find(m_rows[t]);
        SimpleTableRow* row_copy = nullptr;
        if (found != copies.end() && found->second->IsKind(TypeId::kTableRow))
            row_copy = static_cast<SimpleTableRow*>(AsNode(found->second));
        clone->m_rows[t] = row_copy;
        if (row_copy) {
            row_copy->SetRowIndex(t);
            // Row styles are stored by the row's address, so the clone needs its own entry for
            // each copied row. The source row is not null here, because a null key is never put
            // into the map.
            if (const SimpleTableStyle* style = RowStyle(*m_rows[t])) {
                SimpleTableStyle& own = clone->RowStyleForWrite(*row_copy);
                // The assignment replaces the base pointer along with everything else. It is saved
                // and put back so that the clone's row style keeps the base it was given in the
                // clone, not the one of the source.
                const iTableStyle* base = own.GetBaseStyle();
                own = *style;
                own.SetBaseStyle(base);
            }
        }
    }
    // No entry may keep a cell of this table: each takes the clone, the
    // clone's default cell, or the placeholder where no clone exists.
    TableCellGrid& grid = clone->m_cell_array;
    SimpleTableCell* placeholder = nullptr;
    for (UInt32 y = 0; y < grid.NumRows(); ++y) {
        for (UInt32 x = 0; x < grid.NumColumns(); ++x) {
            TableCellEntry& entry = grid.At(x, y);
            // Free positions stay free. An entry that has a status but no cell goes on and
            // receives the placeholder.
            if (!entry.m_cell && entry.IsEmpty()) continue;
            const SimpleTableCell* cell = entry.m_cell;
            SimpleTableCell* bound = nullptr;
            if (cell && !IsDefaultCell(cell)) {
                const auto found = copies.find(cell);
                if (found != copies.end() && found->second->IsKind(TypeId::kTableCell))
                    bound = static_cast<SimpleTableCell*>(AsNode(found->second));
            }
            if (!bound) {
                // The default cell is fetched on first need and then shared by all entries without
                // a clone.
                if (!placeholder) placeholder = clone->DefaultCell();
                entry.m_cell = placeholder;
                // The status is replaced as a whole, so no merge flags of the source's cell remain
                // on a position that now shows the default cell.
                entry.m_status = CellFlags::eOccupied | CellFlags::eDefaultCell;
                continue;
            }
            // Only the pointer changes; the copied status keeps the merge flags. A cell over two
            // columns has two entries, and both find the same clone.
            entry.m_cell = bound;
        }
    }
    return clone;
}

// ---- Working copy ----

iMutableElement* SimpleTable::AsMutable(iMutableElement* previous, PaginationContext& context) {
    if (iMutableElement* hidden = HiddenElementStandIn(*this, previous, context)) return hidden;
    return MutableTable::Make(context, previous, *this);
}

// ---- Rows and cells that move between tables ----

void SimpleTable::DropRowStyle(const SimpleTableRow& row) { m_row_styles.erase(&row); }

// The width is stored under the cell's address. An entry left behind would be found again by
// another cell that later came to lie at the same address.
void SimpleTable::DropSpanningWidth(const SimpleTableCell& cell) { m_spanning_widths.erase(&cell); }

}  // namespace kzr::Layout

/*
 * Completes the cells of a table row for tagged output: the spacer columns listed in the row's
 * trailer become empty cells, then all cells are put in column order. The new cells carry their
 * position in the form that StructCellColumn reads, so one key sorts them among the placed ones.
 */
#include "PDF/Layout/TableRowStructure.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Common/StringRef.h"
#include "Layout/LayoutLimits.h"
#include "PDF/Layout/StructAttributeList.h"
#include "PDF/Layout/StructTree.h"

namespace kzr::Layout {

UInt32 StructCellColumn(const StructElement& element) noexcept {
    StringRef text = element.GetSecondPart();
    UInt32 column = 0;
    if (!text.Consume('[') || !text.ConsumeUInt(column) || !text.Consume(',')) return 0;
    return column;
}

namespace {

// Drops the bracket or semicolon in front, then takes the text up to the next semicolon: "[1;3;]"
// gives "1", then "3", and stops at ";]". In a row whose second part is 5 this adds "[1,5]" and
// "[3,5]".
void AddSpacerCells(StructElement& row, StringRef value) {
    UInt32 row_index = 0;
    if (!row.GetSecondPart().ToUInt(row_index)) row_index = 0;
    const std::string row_text = "," + std::to_string(row_index) + "]";
    // Every turn drops at least one byte, so the walk ends; the cap keeps a
    // long list from growing the tree past any real table's width.
    UInt32 added = 0;
    std::string position;
    while (value.size() > 2 && added < Limits::kMaxGridColumns) {
        value.Skip(1);
        const UInt32 end = value.Find(';');
        const StringRef column = end == StringRef::npos ? value : value.SubStr(0, end);
        value.Skip(column.size());
        position = "[" + column.ToString() + row_text;
        row.AddChild(StringRef("TD"), StringRef(), StringRef(position));
        ++added;
    }
}

}  // namespace

// The trailer stays as it is, so a second call would add the spacers again.
void CompleteTableRowStructure(StructElement& element) {
    if (!element.IsTableRow()) return;
    const std::string trailer = element.GetTrailer().ToString();
    const StringRef value = FindAttributeValue(StringRef(trailer), StringRef("spacer_cols"));
    if (!value.empty()) AddSpacerCells(element, value);

    // Counted after the spacers are in, so they are sorted too. Cells at columns 0 and 2 followed
    // by spacers 1 and 3 give the order 0, 2, 1, 3.
    const UInt32 count = element.GetNumChildren();
    std::vector<std::pair<UInt32, UInt32>> keyed;  // (column, child index)
    keyed.reserve(count);
    for (UInt32 i = 0; i < count; ++i) keyed.emplace_back(StructCellColumn(element.GetChild(i)), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<UInt32> order;
    order.reserve(count);
    for (const auto& entry : keyed) order.push_back(entry.second);
    element.ReorderChildren(order);
}

}  // namespace kzr::Layout

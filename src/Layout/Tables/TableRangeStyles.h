#pragma once
// The range styles of a table: styles given to rectangles of positions, kept
// in insertion order, and a tree of their rectangles rebuilt whole when
// styles were added since the last lookup.
#include <memory>
#include <vector>

#include "Common/Types.h"
#include "Layout/Style/TableStyle.h"

namespace kzr::Layout {

struct TableRangeStyle {
    Int32 m_sequence = 0;  // range styles the table had when this one was added
    UInt32 m_left = 0;
    UInt32 m_top = 0;
    UInt32 m_width = 0;
    UInt32 m_height = 0;
    SimpleTableStyle m_style;
};

// Only leaves hold items: a run of the set's indexed list.
struct TableRangeIndexNode {
    Int32 m_x = 0;
    Int32 m_y = 0;
    Int32 m_width = 0;
    Int32 m_height = 0;
    UInt32 m_first_item = 0;
    UInt32 m_item_count = 0;
    std::unique_ptr<TableRangeIndexNode> m_children[2];
};

class TableRangeStyleSet {
public:
    TableRangeStyleSet() = default;
    TableRangeStyleSet(const TableRangeStyleSet&) = delete;
    TableRangeStyleSet& operator=(const TableRangeStyleSet&) = delete;

    UInt32 Size() const noexcept { return static_cast<UInt32>(m_styles.size()); }
    const TableRangeStyle& At(UInt32 index) const { return *m_styles[index]; }
    TableRangeStyle& At(UInt32 index) { return *m_styles[index]; }
    // A new entry with a default style.
    TableRangeStyle& Add(UInt32 left, UInt32 top, UInt32 width, UInt32 height);
    // The range styles whose rectangle contains (x, y), newest first.
    std::vector<const TableRangeStyle*> Find(UInt32 x, UInt32 y) const;

private:
    std::vector<std::unique_ptr<TableRangeStyle>> m_styles;
    // The index, rebuilt by Find when styles were added.
    mutable std::vector<const TableRangeStyle*> m_indexed;
    mutable std::unique_ptr<TableRangeIndexNode> m_root;
};

}  // namespace kzr::Layout

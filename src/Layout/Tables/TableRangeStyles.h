#pragma once
// Range styles of a table: table styles laid over rectangles of cells, kept
// in the order they were added, and the index that finds the ones covering
// one position. The index is a binary tree of rectangles built over all
// styles at the first lookup after an addition; a lookup visits only the
// nodes whose rectangle holds the position.
//
// Rectangles come from untrusted property streams: they are uint32 column
// and row ranges, so the index works in 64 bits and never overflows on
// right or bottom edges past 2^31. The number of range styles of one table
// is capped by Limits::kMaxRangeStyles (StorageCapacityException).
//
// Also here: the order of two borders that meet between neighbouring cells
// (which one is drawn) and the sort order of border segments built on it.
#include <memory>
#include <vector>

#include "Common/Types.h"
#include "Layout/Style/TableStyle.h"

namespace kzr::Layout {

class iBorder;
class iBoxBorder;

struct TableRangeStyle {
    // The number of range styles the table had when this one was added.
    Int32 m_sequence = 0;
    UInt32 m_left = 0;
    UInt32 m_top = 0;
    UInt32 m_width = 0;
    UInt32 m_height = 0;
    SimpleTableStyle m_style;

    // Half-open; an empty rectangle contains nothing.
    bool Contains(UInt32 x, UInt32 y) const noexcept;
};

class TableRangeStyleSet {
public:
    TableRangeStyleSet();
    // Copies the entries; the copy builds its own index on its first lookup.
    TableRangeStyleSet(const TableRangeStyleSet& other);
    TableRangeStyleSet& operator=(const TableRangeStyleSet& other);
    ~TableRangeStyleSet();

    // Appends a range style with a default style.
    TableRangeStyle& Add(UInt32 left, UInt32 top, UInt32 width, UInt32 height);
    UInt32 Size() const noexcept { return static_cast<UInt32>(m_entries.size()); }
    // Index below Size().
    const TableRangeStyle& At(UInt32 index) const { return *m_entries[index]; }
    TableRangeStyle& At(UInt32 index) { return *m_entries[index]; }
    // None for an index not below Size().
    const TableRangeStyle* Get(UInt32 index) const noexcept;
    void Clear();

    // The range styles whose rectangle contains (x, y), newest first.
    std::vector<const TableRangeStyle*> Find(UInt32 x, UInt32 y) const;
    void Find(UInt32 x, UInt32 y, std::vector<const TableRangeStyle*>& out) const;

    // Index statistics for tests: nodes of the tree, and the nodes the last
    // Find entered.
    UInt32 IndexNodeCount() const noexcept { return static_cast<UInt32>(m_nodes.size()); }
    UInt32 LastVisitedNodes() const noexcept { return m_last_visited; }

private:
    struct Rect {
        Int64 x = 0;
        Int64 y = 0;
        Int64 w = 0;
        Int64 h = 0;
    };
    struct Node {
        Rect rect;
        UInt32 first = 0;  // run of m_indexed held by a leaf
        UInt32 count = 0;
        Int32 child[2] = {-1, -1};
    };

    static Rect RectOf(const TableRangeStyle& entry) noexcept;
    static Rect Union(const Rect& a, const Rect& b) noexcept;
    static bool Overlap(const Rect& a, const Rect& b) noexcept;
    static UInt64 OverlapArea(const Rect& a, const Rect& b) noexcept;
    Rect Bounds(UInt32 first, UInt32 count) const noexcept;

    void Rebuild() const;
    Int32 MakeNode(const Rect& rect, UInt32 first, UInt32 count) const;
    void BuildRoot(Int32 node) const;
    void Build(Int32 node, UInt32 depth, bool forced) const;
    void Search(Int32 node, const Rect& probe, std::vector<const TableRangeStyle*>& out) const;

    std::vector<std::unique_ptr<TableRangeStyle>> m_entries;
    mutable std::vector<const TableRangeStyle*> m_indexed;
    mutable std::vector<Node> m_nodes;
    mutable UInt32 m_last_visited = 0;
};

// Which of two borders meeting at one edge is drawn: 0 the first, 1 the
// second, 2 neither (a tie). The heavier (width times the weight of its
// style) wins, then the darker.
int BorderPriority(const iBorder& a, const iBorder& b);
// Weakest first: the loser of BorderPriority, then by width, whole colour
// and style code.
bool BorderLess(const iBorder& a, const iBorder& b);
// The same order with the priority of a against b already known, for
// callers that ask another source for it.
bool BorderLess(int priority, const iBorder& a, const iBorder& b);
// Whether box properties paint a background: a colour that is not fully
// transparent, a gradient or an image.
bool HasCellBackground(const iBoxBorder& box);

}  // namespace kzr::Layout

#pragma once
// kzr::Layout::FloatOccupancyTree: a region quadtree of the parts of a page
// area taken by placed content, floats and related regions, so that a
// rectangle is tested quickly against everything marked so far.
//
// Nodes live in one array and name each other by index. Indexes 0 and 1 are
// never nodes, because a split node's child value 0 means "quadrant empty"
// and 1 "quadrant full"; node 2 is the root. A leaf (split flag 0) holds one
// occupied rectangle of its cell in its four child words.
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"

namespace kzr::Layout {

class FloatOccupancyTree {
public:
    struct Node {
        // Children top-left, top-right, bottom-right, bottom-left; or the
        // leaf's rectangle x, y, w, h.
        UInt32 m_child[4] = {0, 0, 0, 0};
        UInt32 m_split = 0;
    };
    static constexpr UInt32 kEmpty = 0;
    static constexpr UInt32 kFull = 1;
    static constexpr UInt32 kRoot = 2;

    FloatOccupancyTree();

    // Back to one empty split root; the area and root sizes stay.
    void Clear();
    // Resizes to a page area of (width, height) and clears. The root cell is
    // the smallest power of two not below each size (0 stays 0, which makes
    // every test false).
    void Resize(Int32 width, Int32 height);

    // Does any occupied part of the area overlap `rect`?
    bool Overlaps(const LayoutRect& rect) const;
    // Does any occupied part of node `node`'s cell (origin, size) overlap rect?
    bool Query(const LayoutRect& rect, Int32 origin_x, Int32 origin_y, Int32 size_w, Int32 size_h,
               UInt32 node) const;
    // Appends every occupied rectangle (full quadrants and leaf rectangles,
    // depth first, quadrants in child order) to `out`; returns the position
    // of the first one added and their number.
    std::pair<size_t, size_t> CollectRects(std::vector<LayoutRect>& out) const;

    // Node access for the insertion code, which builds the tree.
    std::vector<Node>& Nodes() noexcept { return m_nodes; }
    const std::vector<Node>& Nodes() const noexcept { return m_nodes; }
    std::vector<UInt32>& FreeNodes() noexcept { return m_free_nodes; }

    Int32 AreaWidth() const noexcept { return m_area_size[0]; }
    Int32 AreaHeight() const noexcept { return m_area_size[1]; }
    Int32 RootWidth() const noexcept { return m_root_size[0]; }
    Int32 RootHeight() const noexcept { return m_root_size[1]; }
    Int32 InsertCount() const noexcept { return m_insert_count; }
    void CountInsert() noexcept { ++m_insert_count; }

    // The smallest power of two not below `value` (1 for 1, 0 for 0 or less).
    static Int32 RoundUpPow2(Int32 value) noexcept;

private:
    std::vector<Node> m_nodes;
    std::vector<UInt32> m_free_nodes;
    Int32 m_steps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    Int32 m_area_origin[2] = {0, 0};
    Int32 m_area_size[2] = {1024, 1024};
    Int32 m_insert_count = 0;
    Int32 m_requested_size[2] = {1024, 1024};
    Int32 m_root_size[2] = {1024, 1024};
};

}  // namespace kzr::Layout

#pragma once
// kzr::Layout::FloatOccupancyTree: a region quadtree of the parts of a page
// area taken by placed content, floats and related regions, so that a
// rectangle is tested quickly against everything marked so far.
//
// Nodes live in one array and name each other by index. Indexes 0 and 1 are
// never nodes, because a split node's child value 0 means "quadrant empty"
// and 1 "quadrant full"; node 2 is the root. A leaf (split flag 0) holds one
// occupied rectangle of its cell in its four child words.
//
// The float manager keeps six of these; the float raster of a page is one
// of them (Resize is its reset to a page size, Overlaps its area test).
// Insertion collapses a quadrant that becomes completely marked to the value
// 1 and hands its nodes to the free list, which later insertions reuse.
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

    // Marks `rect` (clipped to the area); false when nothing of it lies in
    // the area. Growth past Limits::kMaxOccupancyNodes raises
    // StorageCapacityException and keeps what was marked before.
    bool Insert(const LayoutRect& rect);
    // Is every point of `rect` inside node `node`'s cell (origin, size)
    // marked? IsCovered(r) asks that for the root and r clipped to the area
    // (false when nothing of r lies in it).
    bool IsCovered(const LayoutRect& rect, Int32 origin_x, Int32 origin_y, Int32 size_w, Int32 size_h,
                   UInt32 node) const;
    bool IsCovered(const LayoutRect& rect) const;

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

    // rect clipped to the area; false when the clipped rectangle is empty or
    // outside the root cell (what every public test answers false for).
    bool ClipToArea(const LayoutRect& rect, LayoutRect& clipped) const;

private:
    // Whether node n became completely marked.
    bool InsertAt(const LayoutRect& r, Int32 ox, Int32 oy, Int32 sw, Int32 sh, UInt32 n, int depth);
    void InsertChild(const LayoutRect& r, const LayoutRect& cell, UInt32 n, int quadrant, int depth);
    UInt32 TakeNode();
    [[noreturn]] static void ReportNodeLimit();
    void Release(UInt32 v, int depth);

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

#include "Layout/Stream/FloatOccupancyTree.h"

#include <algorithm>

namespace kzr::Layout {

namespace {

// A cell halves per level until it is one unit wide, where it stays; the
// tree is built by our own insertion, but a cycle of nodes at unit size must
// still end.
constexpr int kMaxQueryDepth = 64;

LayoutRect Clip(const LayoutRect& a, const LayoutRect& b) {
    LayoutRect out;
    Int64 x0 = std::max<Int64>(a.x, b.x);
    Int64 y0 = std::max<Int64>(a.y, b.y);
    Int64 x1 = std::min<Int64>(Int64{a.x} + a.width, Int64{b.x} + b.width);
    Int64 y1 = std::min<Int64>(Int64{a.y} + a.height, Int64{b.y} + b.height);
    out.x = static_cast<Int32>(x0);
    out.y = static_cast<Int32>(y0);
    out.width = static_cast<Int32>(std::max<Int64>(0, x1 - x0));
    out.height = static_cast<Int32>(std::max<Int64>(0, y1 - y0));
    return out;
}

bool Intersects(const LayoutRect& a, const LayoutRect& b) {
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return false;
    return Int64{a.x} < Int64{b.x} + b.width && Int64{b.x} < Int64{a.x} + a.width &&
           Int64{a.y} < Int64{b.y} + b.height && Int64{b.y} < Int64{a.y} + a.height;
}

Int32 Half(Int32 size) { return size == 1 ? 1 : (size >> 1); }

bool QueryAt(const std::vector<FloatOccupancyTree::Node>& nodes, const Int32 (*steps)[2], const LayoutRect& rect,
             Int32 ox, Int32 oy, Int32 sw, Int32 sh, UInt32 index, int depth) {
    if (index >= nodes.size() || depth > kMaxQueryDepth) return false;
    const FloatOccupancyTree::Node& node = nodes[index];
    if (node.m_split == 0) {
        LayoutRect leaf{static_cast<Int32>(node.m_child[0]), static_cast<Int32>(node.m_child[1]),
                           static_cast<Int32>(node.m_child[2]), static_cast<Int32>(node.m_child[3])};
        return Intersects(leaf, Clip(rect, LayoutRect{ox, oy, sw, sh}));
    }
    Int32 hw = Half(sw);
    Int32 hh = Half(sh);
    Int64 cx = ox;
    Int64 cy = oy;
    for (int q = 0; q < 4; ++q) {
        UInt32 v = node.m_child[q];
        bool meets = Int64{cx} < Int64{rect.x} + rect.width && Int64{rect.x} < cx + hw &&
                     Int64{cy} < Int64{rect.y} + rect.height && Int64{rect.y} < cy + hh;
        if (v != FloatOccupancyTree::kEmpty && hw > 0 && hh > 0 && rect.width > 0 && rect.height > 0 && meets) {
            if (v == FloatOccupancyTree::kFull) return true;
            if (QueryAt(nodes, steps, rect, static_cast<Int32>(cx), static_cast<Int32>(cy), hw, hh, v, depth + 1))
                return true;
        }
        cx += Int64{steps[q][0]} * hw;
        cy += Int64{steps[q][1]} * hh;
    }
    return false;
}

}  // namespace

FloatOccupancyTree::FloatOccupancyTree() {
    m_nodes.reserve(1024);
    Clear();
}

Int32 FloatOccupancyTree::RoundUpPow2(Int32 value) noexcept {
    if (value <= 0) return 0;
    UInt32 v = static_cast<UInt32>(value) - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    // Above 2^30 the next power does not fit: keep the largest one.
    if (v >= 0x7FFFFFFFu) return 0x40000000;
    return static_cast<Int32>(v + 1);
}

void FloatOccupancyTree::Clear() {
    m_nodes.resize(2);
    m_nodes[0] = Node{};
    m_nodes[1] = Node{};
    Node root;
    root.m_split = 1;
    m_nodes.push_back(root);
    m_free_nodes.clear();
    m_insert_count = 0;
}

void FloatOccupancyTree::Resize(Int32 width, Int32 height) {
    m_requested_size[0] = width;
    m_requested_size[1] = height;
    m_area_origin[0] = 0;
    m_area_origin[1] = 0;
    m_area_size[0] = width;
    m_area_size[1] = height;
    m_root_size[0] = RoundUpPow2(width);
    m_root_size[1] = RoundUpPow2(height);
    Clear();
}

bool FloatOccupancyTree::Query(const LayoutRect& rect, Int32 origin_x, Int32 origin_y, Int32 size_w, Int32 size_h,
                               UInt32 node) const {
    return QueryAt(m_nodes, m_steps, rect, origin_x, origin_y, size_w, size_h, node, 0);
}

bool FloatOccupancyTree::Overlaps(const LayoutRect& rect) const {
    LayoutRect clipped =
        Clip(rect, LayoutRect{m_area_origin[0], m_area_origin[1], m_area_size[0], m_area_size[1]});
    if (m_root_size[0] <= 0 || m_root_size[1] <= 0) return false;
    if (clipped.width == 0 || clipped.height == 0) return false;
    if (Int64{clipped.x} + clipped.width <= 0 || clipped.x >= m_root_size[0]) return false;
    if (Int64{clipped.y} + clipped.height <= 0 || clipped.y >= m_root_size[1]) return false;
    return Query(clipped, 0, 0, m_root_size[0], m_root_size[1], kRoot);
}

std::pair<size_t, size_t> FloatOccupancyTree::CollectRects(std::vector<LayoutRect>& out) const {
    struct Entry {
        UInt32 m_node;
        LayoutRect m_cell;
        int m_depth;
    };
    size_t first = out.size();
    std::vector<Entry> stack;
    stack.reserve(128);
    stack.push_back({kRoot, {0, 0, m_root_size[0], m_root_size[1]}, 0});
    while (!stack.empty()) {
        Entry e = stack.back();
        stack.pop_back();
        if (e.m_node >= m_nodes.size()) continue;
        const Node& node = m_nodes[e.m_node];
        if (node.m_split == 0) {
            out.push_back({static_cast<Int32>(node.m_child[0]), static_cast<Int32>(node.m_child[1]),
                           static_cast<Int32>(node.m_child[2]), static_cast<Int32>(node.m_child[3])});
            continue;
        }
        Int32 hw = Half(e.m_cell.width);
        Int32 hh = Half(e.m_cell.height);
        const Int32 qx[4] = {0, hw, hw, 0};
        const Int32 qy[4] = {0, 0, hh, hh};
        for (int q = 0; q < 4; ++q) {
            LayoutRect cell{e.m_cell.x + qx[q], e.m_cell.y + qy[q], hw, hh};
            UInt32 v = node.m_child[q];
            if (v == kFull) {
                out.push_back(cell);
            } else if (v >= kRoot && e.m_depth < kMaxQueryDepth) {
                stack.push_back({v, cell, e.m_depth + 1});
            }
        }
    }
    return {first, out.size() - first};
}

}  // namespace kzr::Layout

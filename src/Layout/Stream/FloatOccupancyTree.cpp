/*
 * Marks rectangles of an area as occupied and answers whether a rectangle meets the marks or lies
 * wholly under them. The marks form a quadtree whose nodes sit in one vector and refer to each
 * other by index: a split node has four quadrants, each empty, full or a node, while a leaf holds
 * a single marked rectangle. Resize sets the area and the power-of-two root, and drops earlier
 * marks. Insert, Overlaps and IsCovered cut their rectangle to the area, then descend from kRoot,
 * working out each cell on the way because nodes do not store it. A quadrant that fills up becomes
 * kFull and its nodes go to a free list.
 */
#include "Layout/Stream/FloatOccupancyTree.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"

namespace kzr::Layout {

namespace {

// A cell halves per level until it is one unit wide, where it stays; the
// tree is built by our own insertion, but a cycle of nodes at unit size must
// still end.
constexpr int kOccupancyMaxDepth = 64;

// Edges are summed in 64 bits because x + width can pass the Int32 range. Rectangles that do not
// meet give a zero width or height, never a negative one: spans 0..10 and 20..25 give x 20, width
// 0.
LayoutRect OccupancyClip(const LayoutRect& a, const LayoutRect& b) {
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

// Borders are half-open, unlike in OccupancyContains: rectangles that merely touch do not meet, so
// x spans 0..10 and 10..15 give false. An empty rectangle meets nothing.
bool OccupancyIntersects(const LayoutRect& a, const LayoutRect& b) {
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return false;
    return Int64{a.x} < Int64{b.x} + b.width && Int64{b.x} < Int64{a.x} + a.width &&
           Int64{a.y} < Int64{b.y} + b.height && Int64{b.y} < Int64{a.y} + a.height;
}

// Width and height halve independently, so a 128 x 1 cell gets 64 x 1 quadrants. Without the stop
// at 1 a thin cell would get quadrants of size 0, which could hold no marks.
Int32 OccupancyHalf(Int32 size) { return size == 1 ? 1 : (size >> 1); }

// Inclusive on every border: an empty inner rectangle on the edge counts.
bool OccupancyContains(const LayoutRect& outer, const LayoutRect& inner) {
    const Int64 ox1 = Int64{outer.x} + outer.width;
    const Int64 oy1 = Int64{outer.y} + outer.height;
    const Int64 ix1 = Int64{inner.x} + inner.width;
    const Int64 iy1 = Int64{inner.y} + inner.height;
    return outer.x <= inner.x && inner.x <= ox1 && outer.x <= ix1 && ix1 <= ox1 && outer.y <= inner.y &&
           inner.y <= oy1 && outer.y <= iy1 && iy1 <= oy1;
}

bool OccupancySameRect(const LayoutRect& a, const LayoutRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// A leaf reuses the four child words for its rectangle, in the tree's coordinates and not relative
// to its cell. Test m_split before reading m_child, or coordinates are taken for node indexes.
LayoutRect OccupancyLeafRect(const FloatOccupancyTree::Node& node) {
    return LayoutRect{static_cast<Int32>(node.m_child[0]), static_cast<Int32>(node.m_child[1]),
                      static_cast<Int32>(node.m_child[2]), static_cast<Int32>(node.m_child[3])};
}

void OccupancySetLeaf(FloatOccupancyTree::Node& node, const LayoutRect& r) {
    node.m_split = 0;
    node.m_child[0] = static_cast<UInt32>(r.x);
    node.m_child[1] = static_cast<UInt32>(r.y);
    node.m_child[2] = static_cast<UInt32>(r.width);
    node.m_child[3] = static_cast<UInt32>(r.height);
}

// Quadrant cells in child order: top-left, top-right, bottom-right,
// bottom-left.
LayoutRect OccupancyQuadrantCell(Int32 ox, Int32 oy, Int32 hw, Int32 hh, int q) {
    const Int64 x = Int64{ox} + ((q == 1 || q == 2) ? hw : 0);
    const Int64 y = Int64{oy} + (q >= 2 ? hh : 0);
    return LayoutRect{static_cast<Int32>(x), static_cast<Int32>(y), hw, hh};
}

// Finds out whether rect meets a mark below this node, stopping at the first hit. The cell's
// corner is not looked up but moved along by steps, which must therefore visit the quadrants in
// the child order of OccupancyQuadrantCell.
bool OccupancyQueryAt(const std::vector<FloatOccupancyTree::Node>& nodes, const Int32 (*steps)[2],
                      const LayoutRect& rect, Int32 ox, Int32 oy, Int32 sw, Int32 sh, UInt32 index, int depth) {
    if (index >= nodes.size() || depth > kOccupancyMaxDepth) return false;
    const FloatOccupancyTree::Node& node = nodes[index];
    if (node.m_split == 0) {
        return OccupancyIntersects(OccupancyLeafRect(node), OccupancyClip(rect, LayoutRect{ox, oy, sw, sh}));
    }
    Int32 hw = OccupancyHalf(sw);
    Int32 hh = OccupancyHalf(sh);
    Int64 cx = ox;
    Int64 cy = oy;
    for (int q = 0; q < 4; ++q) {
        UInt32 v = node.m_child[q];
        bool meets = Int64{cx} < Int64{rect.x} + rect.width && Int64{rect.x} < cx + hw &&
                     Int64{cy} < Int64{rect.y} + rect.height && Int64{rect.y} < cy + hh;
        if (v != FloatOccupancyTree::kEmpty && hw > 0 && hh > 0 && rect.width > 0 && rect.height > 0 && meets) {
            if (v == FloatOccupancyTree::kFull) return true;
            if (OccupancyQueryAt(nodes, steps, rect, static_cast<Int32>(cx), static_cast<Int32>(cy), hw, hh, v,
                                 depth + 1))
                return true;
        }
        // The corner moves on even when the quadrant was skipped, since each step is relative to
        // the one before.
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

// Subtracting 1 first keeps exact powers as they are: 64 becomes 63, fills to 63 and returns 64,
// while 100 becomes 99, fills to 127 and returns 128. Zero and negative sizes give 0, a root for
// which ClipToArea refuses every rectangle.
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

// The root goes in behind two blank slots, at index 2, and starts out split, so Insert begins by
// sharing a rectangle among quadrants. The free list must be emptied too, as its indexes refer to
// the dropped nodes.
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
    return OccupancyQueryAt(m_nodes, m_steps, rect, origin_x, origin_y, size_w, size_h, node, 0);
}

// Gives false when nothing of rect is left to look at; clipped is written in either case. The root
// is tested apart from the area because RoundUpPow2 stops at 2^30, so a larger area reaches past
// the root.
bool FloatOccupancyTree::ClipToArea(const LayoutRect& rect, LayoutRect& clipped) const {
    clipped = OccupancyClip(rect, LayoutRect{m_area_origin[0], m_area_origin[1], m_area_size[0], m_area_size[1]});
    if (m_root_size[0] <= 0 || m_root_size[1] <= 0) return false;
    if (clipped.width == 0 || clipped.height == 0) return false;
    if (Int64{clipped.x} + clipped.width <= 0 || clipped.x >= m_root_size[0]) return false;
    if (Int64{clipped.y} + clipped.height <= 0 || clipped.y >= m_root_size[1]) return false;
    return true;
}

bool FloatOccupancyTree::Overlaps(const LayoutRect& rect) const {
    LayoutRect clipped;
    if (!ClipToArea(rect, clipped)) return false;
    return Query(clipped, 0, 0, m_root_size[0], m_root_size[1], kRoot);
}

// The result does not tell whether something was marked: true means that all four root quadrants
// are now full. The count also rises for a rectangle that was covered before, but not for one
// outside the area.
bool FloatOccupancyTree::Insert(const LayoutRect& rect) {
    LayoutRect clipped;
    if (!ClipToArea(rect, clipped)) return false;
    ++m_insert_count;
    return InsertAt(clipped, 0, 0, m_root_size[0], m_root_size[1], kRoot, 0);
}

// Marks r, already cut to the cell, below node n. True tells InsertChild that the whole cell is
// full, so that it can replace the node with kFull. Nodes are reached by index again after each
// step, because a nested TakeNode may grow m_nodes and leave references dangling.
bool FloatOccupancyTree::InsertAt(const LayoutRect& r, Int32 ox, Int32 oy, Int32 sw, Int32 sh, UInt32 n,
                                  int depth) {
    if (r.width == 0 || r.height == 0) return false;
    if (n >= m_nodes.size() || depth > kOccupancyMaxDepth) return false;
    if (m_nodes[n].m_split != 0) {
        const Int32 hw = OccupancyHalf(sw);
        const Int32 hh = OccupancyHalf(sh);
        for (int q = 0; q < 4; ++q) {
            if (m_nodes[n].m_child[q] == kFull) continue;
            const LayoutRect cell = OccupancyQuadrantCell(ox, oy, hw, hh, q);
            // A quadrant r does not reach gets nothing (its clip is empty).
            if (!OccupancyIntersects(r, cell)) continue;
            InsertChild(OccupancyClip(r, cell), cell, n, q, depth);
        }
        // This reference is taken only after the loop, when no further insertion can move the
        // nodes.
        const Node& node = m_nodes[n];
        return node.m_child[0] == kFull && node.m_child[1] == kFull && node.m_child[2] == kFull &&
               node.m_child[3] == kFull;
    }
    // A leaf has three outcomes. If its rectangle e already contains r, nothing changes; if e is
    // empty or lies within r, r replaces it; otherwise the node is split.
    const LayoutRect e = OccupancyLeafRect(m_nodes[n]);
    if (OccupancyContains(e, r)) return false;
    if (e.width != 0 && e.height != 0 && !OccupancyContains(r, e)) {
        // Both rectangles stay marked: the leaf becomes quadrants holding each.
        // Its own rectangle takes up to four nodes again; when those would
        // pass the limit the leaf stays as it is.
        if (m_free_nodes.size() < 4 && m_nodes.size() + 4 > Limits::kMaxOccupancyNodes) ReportNodeLimit();
        m_nodes[n] = Node{};
        m_nodes[n].m_split = 1;
        // Node n is now split, so both calls take the quadrant branch at the same depth. The
        // result of the second counts because it sees both marks: in a 128 x 64 cell, e as the
        // left 64 x 64 half fills quadrants 0 and 3, r as the right half fills 1 and 2, and the
        // cell is full.
        InsertAt(e, ox, oy, sw, sh, n, depth);
        return InsertAt(r, ox, oy, sw, sh, n, depth);
    }
    OccupancySetLeaf(m_nodes[n], r);
    return false;
}

// Puts r, the part of a rectangle inside cell, into one quadrant. An r equal to the cell makes it
// full without descending; an empty quadrant gets a leaf, and an existing node takes r through
// InsertAt.
void FloatOccupancyTree::InsertChild(const LayoutRect& r, const LayoutRect& cell, UInt32 n, int quadrant,
                                     int depth) {
    if (r.width == 0 || r.height == 0) return;
    const UInt32 child = m_nodes[n].m_child[quadrant];
    if (child == kFull) return;
    if (!OccupancySameRect(r, cell)) {
        if (child == kEmpty) {
            // The node is taken before the parent is written: it may move m_nodes, and if the
            // limit is reached the exception leaves the parent's link as it was.
            const UInt32 leaf = TakeNode();
            OccupancySetLeaf(m_nodes[leaf], r);
            m_nodes[n].m_child[quadrant] = leaf;
            return;
        }
        if (!InsertAt(r, cell.x, cell.y, cell.width, cell.height, child, depth + 1)) return;
    }
    // Reached when r is the whole cell or the nodes below have just filled up. Whatever hung here
    // is now redundant and can be reused; an empty quadrant has nothing to release.
    Release(child, 0);
    m_nodes[n].m_child[quadrant] = kFull;
}

void FloatOccupancyTree::ReportNodeLimit() {
    Common::ReportText<StorageCapacityException>(KZR_SITE("(nodes < max_nodes)", "Insert"),
                                                 "required buffer exceeds maximum size", 0);
}

// Released nodes come first, and are reset because they still hold their old contents. The
// returned index stays good when the vector grows, a reference would not.
UInt32 FloatOccupancyTree::TakeNode() {
    if (!m_free_nodes.empty()) {
        const UInt32 v = m_free_nodes.back();
        m_free_nodes.pop_back();
        if (v >= kRoot && v < m_nodes.size()) {
            m_nodes[v] = Node{};
            return v;
        }
    }
    if (m_nodes.size() >= Limits::kMaxOccupancyNodes) ReportNodeLimit();
    m_nodes.push_back(Node{});
    return static_cast<UInt32>(m_nodes.size() - 1);
}

void FloatOccupancyTree::Release(UInt32 v, int depth) {
    if (v < kRoot || v >= m_nodes.size() || depth > kOccupancyMaxDepth) return;
    m_free_nodes.push_back(v);
    // Released nodes keep their contents until reused.
    if (m_nodes[v].m_split == 0) return;
    // Only a split node may be followed here. The same words in a leaf are coordinates, and
    // releasing those as indexes would free nodes still in use.
    for (int q = 0; q < 4; ++q) Release(m_nodes[v].m_child[q], depth + 1);
}

// Only the part inside the area is judged, so a rectangle reaching over the edge can still count
// as covered. One wholly outside gives false.
bool FloatOccupancyTree::IsCovered(const LayoutRect& rect) const {
    LayoutRect clipped;
    if (!ClipToArea(rect, clipped)) return false;
    return IsCovered(clipped, 0, 0, m_root_size[0], m_root_size[1], kRoot);
}

namespace {

// Each node answers for its own share of rect, so marks in several leaves can cover it together.
// With a 128 x 64 root, marking {60, 0, 8, 8} leaves {60, 0, 4, 8} and {64, 0, 4, 8} in two
// quadrants; {62, 2, 4, 4} is split at x = 64 in the same way and both halves are found covered.
bool OccupancyCoveredAt(const std::vector<FloatOccupancyTree::Node>& nodes, const LayoutRect& rect, Int32 ox,
                        Int32 oy, Int32 sw, Int32 sh, UInt32 index, int depth) {
    if (index >= nodes.size() || depth > kOccupancyMaxDepth) return false;
    const FloatOccupancyTree::Node& node = nodes[index];
    const LayoutRect cell{ox, oy, sw, sh};
    // Only the part inside this cell is this node's to answer for: a cell
    // one unit wide has quadrants that lie beside it, never marked here.
    const LayoutRect k = OccupancyClip(rect, cell);
    if (node.m_split == 0) {
        const LayoutRect e = OccupancyLeafRect(node);
        const Int64 ex1 = Int64{e.x} + e.width;
        const Int64 ey1 = Int64{e.y} + e.height;
        const Int64 kx1 = Int64{k.x} + k.width;
        const Int64 ky1 = Int64{k.y} + k.height;
        return e.x <= k.x && k.x <= ex1 && e.y <= k.y && k.y <= ey1 && e.x <= kx1 && kx1 <= ex1 && e.y <= ky1 &&
               ky1 <= ey1;
    }
    const Int32 hw = OccupancyHalf(sw);
    const Int32 hh = OccupancyHalf(sh);
    for (int q = 0; q < 4; ++q) {
        const UInt32 v = node.m_child[q];
        if (v == FloatOccupancyTree::kFull || hw <= 0 || hh <= 0) continue;
        const LayoutRect quad = OccupancyQuadrantCell(ox, oy, hw, hh, q);
        if (!OccupancyIntersects(k, quad)) continue;
        // rect reaches into this quadrant and nothing is marked there, so one gap settles the
        // answer.
        if (v == FloatOccupancyTree::kEmpty) return false;
        if (!OccupancyCoveredAt(nodes, k, quad.x, quad.y, hw, hh, v, depth + 1)) return false;
    }
    return true;
}

}  // namespace

bool FloatOccupancyTree::IsCovered(const LayoutRect& rect, Int32 origin_x, Int32 origin_y, Int32 size_w,
                                   Int32 size_h, UInt32 node) const {
    return OccupancyCoveredAt(m_nodes, rect, origin_x, origin_y, size_w, size_h, node, 0);
}

namespace {

// Entries of a collected rectangle list.
constexpr size_t kOccupancyMaxRects = 0xFFFFF00;

void OccupancyAppendRect(std::vector<LayoutRect>& out, const LayoutRect& r) {
    if (out.size() >= kOccupancyMaxRects)
        Common::ReportText<StorageCapacityException>(KZR_SITE("(rects < max_rects)", "CollectRects"),
                                                     "required buffer exceeds maximum size", 0);
    out.push_back(r);
}

}  // namespace

// Appends the marks to out, keeping what is there, and returns the index of the first new entry
// and their number. A rectangle that crossed quadrants comes back in pieces, not as it was
// inserted. The order is that of the stack: a node's full quadrants come before anything from its
// child nodes, and the last child pushed is visited first.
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
            OccupancyAppendRect(out, OccupancyLeafRect(node));
            continue;
        }
        Int32 hw = OccupancyHalf(e.m_cell.width);
        Int32 hh = OccupancyHalf(e.m_cell.height);
        const Int32 qx[4] = {0, hw, hw, 0};
        const Int32 qy[4] = {0, 0, hh, hh};
        for (int q = 0; q < 4; ++q) {
            LayoutRect cell{e.m_cell.x + qx[q], e.m_cell.y + qy[q], hw, hh};
            UInt32 v = node.m_child[q];
            if (v == kFull) {
                OccupancyAppendRect(out, cell);
            } else if (v >= kRoot && e.m_depth < kOccupancyMaxDepth) {
                stack.push_back({v, cell, e.m_depth + 1});
            }
        }
    }
    return {first, out.size() - first};
}

}  // namespace kzr::Layout

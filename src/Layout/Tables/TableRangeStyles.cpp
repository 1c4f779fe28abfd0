/*
 * Keeps styles attached to rectangles of cells, finds those covering a given cell, and ranks two
 * competing borders. Adding a style only appends to a list; the next lookup notices that the index
 * is behind and rebuilds a binary tree of bounding rectangles, which it then descends with a
 * one-cell probe. The tree refers to ranges of one shared pointer array that each split reorders
 * in place. Index and visit counter are written from const methods, so even lookups change shared
 * state. The SimpleTable methods at the end forward to this set.
 */
#include "Layout/Tables/TableRangeStyles.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Style/Border.h"
#include "Layout/Tables/SimpleTable.h"

namespace kzr::Layout {

namespace {

// Nodes at this depth are leaves whatever they hold.
constexpr UInt32 kMaxIndexDepth = 32;
// A node with more items than this is split, but a leaf can still hold more: the depth limit or a
// split that separates nothing also ends the division.
constexpr UInt32 kMaxLeafItems = 4;

}  // namespace

// The right and bottom edges are exclusive and summed in 64 bits. With m_left 0xFFFFFFFF and
// m_width 1, column 0xFFFFFFFF is inside; a 32-bit sum would wrap to 0 and exclude it. A zero
// width or height contains nothing.
bool TableRangeStyle::Contains(UInt32 x, UInt32 y) const noexcept {
    return x >= m_left && UInt64{x} < UInt64{m_left} + m_width && y >= m_top &&
           UInt64{y} < UInt64{m_top} + m_height;
}

TableRangeStyleSet::TableRangeStyleSet() = default;

TableRangeStyleSet::TableRangeStyleSet(const TableRangeStyleSet& other) { *this = other; }

// The entries are copied before Clear, so an allocation failure while copying leaves this set as
// it was. The index is not copied, because its pointers refer to the other set's entries; the next
// Find builds a new one. Sequence numbers travel with the entries and keep their order.
TableRangeStyleSet& TableRangeStyleSet::operator=(const TableRangeStyleSet& other) {
    if (this == &other) return *this;
    std::vector<std::unique_ptr<TableRangeStyle>> copies;
    copies.reserve(other.m_entries.size());
    for (const auto& entry : other.m_entries) copies.push_back(std::make_unique<TableRangeStyle>(*entry));
    Clear();
    m_entries = std::move(copies);
    return *this;
}

TableRangeStyleSet::~TableRangeStyleSet() = default;

TableRangeStyle& TableRangeStyleSet::Add(UInt32 left, UInt32 top, UInt32 width, UInt32 height) {
    if (m_entries.size() >= Limits::kMaxRangeStyles) {
        Common::ReportText<StorageCapacityException>(
            KZR_SITE("count < Limits::kMaxRangeStyles", "AddRangeStyle"), "too many range styles");
    }
    auto entry = std::make_unique<TableRangeStyle>();
    // Entries are removed only all together, so the sequence number equals the position in the
    // list and a higher number means a later addition.
    entry->m_sequence = static_cast<Int32>(m_entries.size());
    entry->m_left = left;
    entry->m_top = top;
    entry->m_width = width;
    entry->m_height = height;
    m_entries.push_back(std::move(entry));
    // Each entry is a separate heap object, so this reference and the index's pointers survive
    // growth of the vector, until Clear or an assignment to the set.
    return *m_entries.back();
}

const TableRangeStyle* TableRangeStyleSet::Get(UInt32 index) const noexcept {
    return index < m_entries.size() ? m_entries[index].get() : nullptr;
}

// The index must go together with the entries: it holds raw pointers to them, and Find detects a
// stale index by size alone. With five old pointers left and three new entries added, 5 < 3 is
// false and the destroyed entries would be searched.
void TableRangeStyleSet::Clear() {
    m_nodes.clear();
    m_indexed.clear();
    m_entries.clear();
    m_last_visited = 0;
}

TableRangeStyleSet::Rect TableRangeStyleSet::RectOf(const TableRangeStyle& entry) noexcept {
    return Rect{entry.m_left, entry.m_top, entry.m_width, entry.m_height};
}

// Works on edges, in 64 bits, so sums of 32-bit values cannot overflow. A 2 x 2 rectangle at (0,0)
// and a 3 x 1 one at (5,1) give 8 x 2 at (0,0). An empty rectangle still stretches the result to
// its position.
TableRangeStyleSet::Rect TableRangeStyleSet::Union(const Rect& a, const Rect& b) noexcept {
    const Int64 left = std::min(a.x, b.x);
    const Int64 top = std::min(a.y, b.y);
    const Int64 right = std::max(a.x + a.w, b.x + b.w);
    const Int64 bottom = std::max(a.y + a.h, b.y + b.h);
    return Rect{left, top, right - left, bottom - top};
}

bool TableRangeStyleSet::Overlap(const Rect& a, const Rect& b) noexcept {
    if (a.w < 1 || a.h < 1 || b.w < 1 || b.h < 1) return false;
    // Edges are half-open: a rectangle at x 0 of width 2 does not overlap one starting at x 2,
    // since 2 < 2 is false.
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

UInt64 TableRangeStyleSet::OverlapArea(const Rect& a, const Rect& b) noexcept {
    const Int64 w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const Int64 h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    // Each extent is tested by itself, as two negative ones would multiply to a positive area.
    if (w <= 0 || h <= 0) return 0;
    // The overlap is no wider or taller than a uint32 rectangle: the
    // product fits in 64 bits.
    return static_cast<UInt64>(w) * static_cast<UInt64>(h);
}

// Needs a count of at least one. It starts from the first item, because a zero rectangle would
// pull the origin into the bounds.
TableRangeStyleSet::Rect TableRangeStyleSet::Bounds(UInt32 first, UInt32 count) const noexcept {
    Rect bounds = RectOf(*m_indexed[first]);
    for (UInt32 i = 1; i < count; ++i) bounds = Union(bounds, RectOf(*m_indexed[first + i]));
    return bounds;
}

// Appending may reallocate m_nodes, so callers keep node numbers and must not hold a Node
// reference across this call.
Int32 TableRangeStyleSet::MakeNode(const Rect& rect, UInt32 first, UInt32 count) const {
    Node node;
    node.rect = rect;
    node.first = first;
    node.count = count;
    m_nodes.push_back(node);
    return static_cast<Int32>(m_nodes.size() - 1);
}

void TableRangeStyleSet::Rebuild() const {
    m_nodes.clear();
    m_indexed.clear();
    m_indexed.reserve(m_entries.size());
    for (const auto& entry : m_entries) m_indexed.push_back(entry.get());
    if (m_indexed.empty()) return;
    const UInt32 count = static_cast<UInt32>(m_indexed.size());
    // The root is made first and so becomes node 0, where Find starts its search.
    BuildRoot(MakeNode(Bounds(0, count), 0, count));
}

namespace {

// Moves the items of group 0 in front of those of group 1, keeping their
// order within each group; returns the size of group 0.
UInt32 PartitionByGroup(std::vector<const TableRangeStyle*>& items, UInt32 first, UInt32 count,
                        const std::vector<UInt8>& groups) {
    // Only group 1 needs a buffer: the write position never passes the read position, so group 0
    // moves down in place. Items A B C D with groups 1 0 1 0 become B D A C, and the result is 2.
    std::vector<const TableRangeStyle*> second;
    UInt32 write = first;
    for (UInt32 i = 0; i < count; ++i) {
        const TableRangeStyle* item = items[first + i];
        if (groups[i] == 0) items[write++] = item;
        else second.push_back(item);
    }
    std::copy(second.begin(), second.end(), items.begin() + write);
    return write - first;
}

}  // namespace

void TableRangeStyleSet::BuildRoot(Int32 node) const {
    // Wide and tall rectangles rarely share cells: split them first.
    const UInt32 first = m_nodes[node].first;
    const UInt32 count = m_nodes[node].count;
    std::vector<UInt8> groups(count);
    Rect bounds[2];
    bool used[2] = {false, false};
    for (UInt32 i = 0; i < count; ++i) {
        const Rect r = RectOf(*m_indexed[first + i]);
        UInt8 group;
        if (r.h < r.w) {
            group = 0;
        } else if (r.h > r.w) {
            group = 1;
        } else {
            // A square joins the group whose bounds so far it overlaps more; a tie, including a
            // square met before anything else, goes to the tall group. The outcome therefore
            // depends on list order.
            const UInt64 with_first = used[0] ? OverlapArea(r, bounds[0]) : 0;
            const UInt64 with_second = used[1] ? OverlapArea(r, bounds[1]) : 0;
            group = with_first > with_second ? 0 : 1;
        }
        bounds[group] = used[group] ? Union(bounds[group], r) : r;
        used[group] = true;
        groups[i] = group;
    }
    // With a single group there is nothing to separate, so the root itself is divided by position,
    // starting with the y axis at depth 0.
    if (!used[0] || !used[1]) {
        Build(node, 0, false);
        return;
    }
    const UInt32 first_count = PartitionByGroup(m_indexed, first, count, groups);
    const Int32 a = MakeNode(bounds[0], first, first_count);
    const Int32 b = MakeNode(bounds[1], first + first_count, count - first_count);
    m_nodes[node].count = 0;
    m_nodes[node].child[0] = a;
    m_nodes[node].child[1] = b;
    Build(a, 1, false);
    Build(b, 1, false);
}

// Divides a node's items by their midpoints, along y at even depths and x at odd ones. When
// `forced` is set it divides by area instead, for items that midpoints cannot separate.
void TableRangeStyleSet::Build(Int32 node, UInt32 depth, bool forced) const {
    const UInt32 first = m_nodes[node].first;
    const UInt32 count = m_nodes[node].count;
    if (count <= kMaxLeafItems || depth >= kMaxIndexDepth) return;

    UInt32 first_count = 0;
    if (!forced) {
        const Rect& rect = m_nodes[node].rect;
        const bool along_x = (depth & 1) != 0;
        // Whole-number division rounds the centre down while item midpoints keep their half. For a
        // node at x 0 of width 5 the centre is 2, so an item with midpoint 2.5 goes to the second
        // group.
        const Int64 centre = along_x ? (2 * rect.x + rect.w) / 2 : (2 * rect.y + rect.h) / 2;
        std::vector<UInt8> groups(count);
        UInt32 in_first = 0;
        for (UInt32 i = 0; i < count; ++i) {
            const Rect r = RectOf(*m_indexed[first + i]);
            const double mid = along_x ? (static_cast<double>(r.x) + static_cast<double>(r.x + r.w)) / 2.0
                                       : (static_cast<double>(r.y) + static_cast<double>(r.y + r.h)) / 2.0;
            groups[i] = mid <= static_cast<double>(centre) ? 0 : 1;
            in_first += groups[i] == 0 ? 1 : 0;
        }
        // All midpoints fell on one side, as with concentric rectangles. The same node is tried
        // again by area; the extra depth keeps the recursion bounded.
        if (in_first == 0 || in_first == count) {
            Build(node, depth + 1, true);
            return;
        }
        first_count = PartitionByGroup(m_indexed, first, count, groups);
    } else {
        // Stable, so that equal areas keep list order and the tree is the
        // same on every run.
        std::stable_sort(m_indexed.begin() + first, m_indexed.begin() + first + count,
                         [](const TableRangeStyle* a, const TableRangeStyle* b) {
                             // Larger areas come first, so small rectangles gather in the second
                             // half, where bounds can be tighter. The product is 64-bit: 65536 x
                             // 65536 would wrap to 0 in 32 bits.
                             return UInt64{a->m_width} * a->m_height > UInt64{b->m_width} * b->m_height;
                         });
        first_count = count / 2;
        const Rect a = Bounds(first, first_count);
        const Rect b = Bounds(first + first_count, count - first_count);
        // Halves with equal bounds would be entered by the same probes, so the split would save
        // nothing and the node stays a leaf. Six identical rectangles end here.
        if (a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h) return;
    }
    const Int32 a = MakeNode(Bounds(first, first_count), first, first_count);
    const Int32 b = MakeNode(Bounds(first + first_count, count - first_count), first + first_count,
                             count - first_count);
    // The items now belong to the children, which cover the same range of m_indexed without
    // sharing any, so a search meets each entry at most once.
    m_nodes[node].count = 0;
    m_nodes[node].child[0] = a;
    m_nodes[node].child[1] = b;
    Build(a, depth + 1, false);
    Build(b, depth + 1, false);
}

void TableRangeStyleSet::Search(Int32 node, const Rect& probe,
                                 std::vector<const TableRangeStyle*>& out) const {
    const Node& n = m_nodes[node];
    if (!Overlap(n.rect, probe)) return;
    // Counts the nodes whose rectangle meets the probe, leaf or not; rejected nodes are not
    // counted.
    ++m_last_visited;
    if (n.child[0] >= 0) {
        const Int32 first = n.child[0];
        Search(n.child[1], probe, out);
        Search(first, probe, out);
        return;
    }
    for (UInt32 i = 0; i < n.count; ++i) {
        const TableRangeStyle* item = m_indexed[n.first + i];
        // The node's rectangle is a union and may cover cells that none of its items do, so each
        // item is tested too.
        if (Overlap(RectOf(*item), probe)) out.push_back(item);
    }
}

std::vector<const TableRangeStyle*> TableRangeStyleSet::Find(UInt32 x, UInt32 y) const {
    std::vector<const TableRangeStyle*> found;
    Find(x, y, found);
    return found;
}

void TableRangeStyleSet::Find(UInt32 x, UInt32 y, std::vector<const TableRangeStyle*>& out) const {
    out.clear();
    // Comparing sizes is enough because entries are added singly and removed only by Clear, which
    // empties both lists.
    if (m_indexed.size() < m_entries.size()) Rebuild();
    m_last_visited = 0;
    if (m_nodes.empty()) return;
    Search(0, Rect{x, y, 1, 1}, out);
    // The tree yields items in no useful order; sorting puts the most recently added style first.
    // Sequence numbers are distinct within a set, so there are no ties.
    std::sort(out.begin(), out.end(),
              [](const TableRangeStyle* a, const TableRangeStyle* b) { return a->m_sequence > b->m_sequence; });
}

namespace {

// By border style code; codes outside the table weigh as a plain line.
constexpr UInt32 kStyleWeights[18] = {1, 3, 10, 1, 1, 1, 8, 9, 1, 1, 11, 12, 13, 14, 15, 16, 1, 1};

// Thickness times the style's weight, at least 1. Style 2 at thickness 1 weighs 10 and beats style
// 0 at thickness 8, which weighs 8.
UInt32 BorderWeight(const iBorder& border) {
    const Int32 style = border.GetStyle();
    const UInt32 style_weight = style >= 0 && style < 18 ? kStyleWeights[style] : 1;
    const UInt32 weight = static_cast<UInt32>(border.GetThickness()) * style_weight;
    return weight == 0 ? 1 : weight;
}

}  // namespace

// Returns 0 when `a` wins, 1 when `b` wins and 2 for a tie. Weight decides first, then three
// colour keys in turn: 0xFF0000 and 0x0000FF both have 255 as first key, but the second keys are 0
// and 255, so 0xFF0000 wins.
int BorderPriority(const iBorder& a, const iBorder& b) {
    const UInt32 wa = BorderWeight(a);
    const UInt32 wb = BorderWeight(b);
    if (wa != wb) return wa > wb ? 0 : 1;
    const auto red = [](UInt32 c) { return (c >> 16) & 0xFF; };
    const auto green = [](UInt32 c) { return (c >> 8) & 0xFF; };
    const auto blue = [](UInt32 c) { return c & 0xFF; };
    const UInt32 ca = a.GetColor();
    const UInt32 cb = b.GetColor();
    // The darker wins.
    const UInt32 keys_a[3] = {red(ca) + 2 * green(ca) + blue(ca), 2 * green(ca) + blue(ca), green(ca)};
    const UInt32 keys_b[3] = {red(cb) + 2 * green(cb) + blue(cb), 2 * green(cb) + blue(cb), green(cb)};
    for (int i = 0; i < 3; ++i) {
        if (keys_a[i] != keys_b[i]) return keys_a[i] < keys_b[i] ? 0 : 1;
    }
    // A tie does not mean equal borders: the top byte of the colour is ignored, and different
    // styles and thicknesses can have the same weight.
    return 2;
}

bool BorderLess(const iBorder& a, const iBorder& b) { return BorderLess(BorderPriority(a, b), a, b); }

// `priority` must come from BorderPriority with the same two borders in the same order. The losing
// border is the lesser; ties fall to thickness, colour and style, so that only borders equal in
// all three compare as neither less. Style 1 at thickness 1 and style 0 at thickness 3 both weigh
// 3; in one colour, the thinner is less.
bool BorderLess(int priority, const iBorder& a, const iBorder& b) {
    if (priority != 2) return priority == 1;
    if (a.GetThickness() != b.GetThickness()) return a.GetThickness() < b.GetThickness();
    if (a.GetColor() != b.GetColor()) return a.GetColor() < b.GetColor();
    return a.GetStyle() < b.GetStyle();
}

// The caller fills in the style through the returned reference, at any time before the set is
// cleared or replaced: the index depends on the rectangles alone. The rectangle is not checked
// against the table's size here.
SimpleTableStyle& SimpleTable::AddRangeStyle(UInt32 left, UInt32 top, UInt32 width, UInt32 height) {
    return m_range_styles.Add(left, top, width, height).m_style;
}

UInt32 SimpleTable::NumRangeStyles() const { return m_range_styles.Size(); }

std::vector<const TableRangeStyle*> SimpleTable::FindRangeStyles(UInt32 x, UInt32 y) const {
    return m_range_styles.Find(x, y);
}

// On a bad index it returns false and leaves both outputs untouched; `style` may be null when only
// the range is wanted.
bool SimpleTable::GetRangeStyle(UInt32 index, TableRange2D& range, const SimpleTableStyle** style) const {
    const TableRangeStyle* entry = m_range_styles.Get(index);
    if (!entry) return false;
    // The range takes start and extent per axis, columns then rows, unlike AddRangeStyle, which
    // takes both starts first.
    range = TableRange2D(entry->m_left, entry->m_width, entry->m_top, entry->m_height);
    if (style) *style = &entry->m_style;
    return true;
}

}  // namespace kzr::Layout

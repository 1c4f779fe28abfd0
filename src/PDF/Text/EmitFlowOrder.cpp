// The reading order of a layout's blocks: TextLayout::ToFlows turns a
// layout into the chain of flows that EmitFlows writes.
//
// Geometric order follows a column downwards from the top row and resumes,
// when the column ends, below the blocks still on the column stack. Every
// step looks at the remaining blocks in their order (top to bottom), from
// the first one; most of those lie above the current block, in columns not
// reached yet, and are passed over. With every rectangle normalised and
// finite and no size negative, the blocks passed over are exactly those
// whose y1 lies at or above a bound, so a tree of the least y1 over the
// remaining blocks finds the next block that matters in O(log n). What is
// left to visit are the blocks of the rows just below the current one, so a
// layout of n blocks in rows of w costs O(n w log n) instead of O(n * n)
// (TextStoreBench: a grid of 128 x 128 blocks, 12 s walked and 1.2 s
// indexed under the sanitisers). Other layouts, and steps from a zoned
// block, walk the blocks.
#include "PDF/Text/EmitFlowOrder.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <list>
#include <memory>
#include <vector>

#include "PDF/Text/Block.h"
#include "PDF/Text/FlowHelpers.h"
#include "PDF/Text/RunJoin.h"

namespace kzr::PDF {

namespace {

using FlowBlockIter = std::list<Block*>::iterator;

constexpr UInt32 kFlowGeometricOrder = 0x100;
constexpr std::size_t kFlowNoBlock = ~std::size_t{0};

bool IsFlowZone(const Block* block) noexcept { return dynamic_cast<const ZonedBlock*>(block) != nullptr; }

// The remaining blocks of a layout in their sorted order, by position; their
// list nodes stay in the layout's list until a flow takes them.
class FlowBlockSet {
public:
    FlowBlockSet(std::list<Block*>& blocks, bool use_index) {
        m_iters.reserve(blocks.size());
        for (FlowBlockIter it = blocks.begin(); it != blocks.end(); ++it) m_iters.push_back(it);
        const std::size_t n = m_iters.size();
        m_next.resize(n);
        m_prev.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            m_next[i] = i + 1 < n ? i + 1 : kFlowNoBlock;
            m_prev[i] = i > 0 ? i - 1 : kFlowNoBlock;
        }
        m_first = n ? 0 : kFlowNoBlock;
        m_indexed = use_index && AllowsIndex();
        if (!m_indexed) return;
        m_leaves = 1;
        while (m_leaves < n) m_leaves *= 2;
        m_least_y1.assign(2 * m_leaves, std::numeric_limits<double>::infinity());
        for (std::size_t i = 0; i < n; ++i) m_least_y1[m_leaves + i] = At(i).m_rect.y1;
        for (std::size_t node = m_leaves - 1; node >= 1; --node)
            m_least_y1[node] = std::min(m_least_y1[2 * node], m_least_y1[2 * node + 1]);
    }

    // The sequence of the reading-order steps (FlowHelpers.h).
    using Position = std::size_t;
    Position End() const noexcept { return kFlowNoBlock; }
    bool IsEnd(Position p) const noexcept { return p == kFlowNoBlock; }
    // With the index, a column step passes over the blocks whose y1 is at
    // or above top.
    Position Start(double top) const noexcept {
        return m_indexed && std::isfinite(top) ? FirstWithY1Below(0, top, false) : m_first;
    }
    Position After(Position p, double top) const noexcept {
        return m_indexed && std::isfinite(top) ? FirstWithY1Below(p + 1, top, false) : m_next[p];
    }

    bool Empty() const noexcept { return m_first == kFlowNoBlock; }
    bool Indexed() const noexcept { return m_indexed; }
    std::size_t First() const noexcept { return m_first; }
    std::size_t Next(std::size_t p) const noexcept { return m_next[p]; }
    Block& At(std::size_t p) const noexcept { return **m_iters[p]; }
    FlowBlockIter Iter(std::size_t p) const noexcept { return m_iters[p]; }

    void Remove(std::size_t p) noexcept {
        const std::size_t prev = m_prev[p];
        const std::size_t next = m_next[p];
        if (prev != kFlowNoBlock) m_next[prev] = next; else m_first = next;
        if (next != kFlowNoBlock) m_prev[next] = prev;
        if (!m_indexed) return;
        std::size_t node = m_leaves + p;
        m_least_y1[node] = std::numeric_limits<double>::infinity();
        for (node /= 2; node >= 1; node /= 2)
            m_least_y1[node] = std::min(m_least_y1[2 * node], m_least_y1[2 * node + 1]);
    }

    // The first remaining position from from on whose y1 is below bound (at
    // or below it with or_equal). Only with the index.
    std::size_t FirstWithY1Below(std::size_t from, double bound, bool or_equal) const noexcept {
        return Descend(1, 0, m_leaves, from, bound, or_equal);
    }

private:
    // Normalised finite rectangles and sizes that are finite and not
    // negative: what the shortcuts rely on.
    bool AllowsIndex() const noexcept {
        for (const FlowBlockIter& it : m_iters) {
            const Block& b = **it;
            const Rect& r = b.m_rect;
            if (!std::isfinite(r.x1) || !std::isfinite(r.y1) || !std::isfinite(r.x2) || !std::isfinite(r.y2) ||
                !(r.y1 <= r.y2) || !std::isfinite(b.m_size) || b.m_size < 0.0)
                return false;
        }
        return true;
    }

    std::size_t Descend(std::size_t node, std::size_t lo, std::size_t hi, std::size_t from, double bound,
                        bool or_equal) const noexcept {
        if (hi <= from) return kFlowNoBlock;
        const double least = m_least_y1[node];
        if (!(least < bound || (or_equal && least <= bound))) return kFlowNoBlock;
        if (hi - lo == 1) return lo;
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::size_t left = Descend(2 * node, lo, mid, from, bound, or_equal);
        return left != kFlowNoBlock ? left : Descend(2 * node + 1, mid, hi, from, bound, or_equal);
    }

    std::vector<FlowBlockIter> m_iters;
    std::vector<std::size_t> m_next;
    std::vector<std::size_t> m_prev;
    std::size_t m_first = kFlowNoBlock;
    bool m_indexed = false;
    std::size_t m_leaves = 0;
    std::vector<double> m_least_y1;  // over the remaining blocks; tree as in a heap
};

struct FlowColumnEntry {
    Block* m_block;
    double m_lo;
    double m_hi;
};

// The column of s: narrowed by the blocks beside it in its row. With
// start_rule, blocks more than five sizes to the right do not narrow it.
FlowColumnEntry FlowColumnOf(const FlowBlockSet& set, Block& s, bool start_rule) noexcept {
    FlowColumnEntry entry{&s, -1e200, 1e200};
    const bool s_zone = IsFlowZone(&s);
    // Indexed: a block whose y1 lies above s's top neither overlaps s nor
    // ends the walk, so only the others are visited.
    const bool indexed = set.Indexed();
    std::size_t p = indexed ? set.FirstWithY1Below(0, s.m_rect.y2, true) : set.First();
    for (; p != kFlowNoBlock; p = indexed ? set.FirstWithY1Below(p + 1, s.m_rect.y2, true) : set.Next(p)) {
        const Block* b = &set.At(p);
        if (b == &s) continue;
        if (s.m_rect.y1 > b->m_rect.y2) break;
        if (IntervalGap(s.m_rect.y1, s.m_rect.y2, b->m_rect.y1, b->m_rect.y2) > 0.0) continue;
        if (start_rule) {
            const double h = s_zone ? b->m_size : s.m_size;
            if (b->m_rect.x1 - s.m_rect.x2 > 5.0 * h) continue;
        }
        if (b->m_rect.x1 < s.m_rect.x1) entry.m_lo = std::max(entry.m_lo, std::min(s.m_rect.x1, b->m_rect.x2));
        if (b->m_rect.x2 > s.m_rect.x2) entry.m_hi = std::min(entry.m_hi, std::max(s.m_rect.x2, b->m_rect.x1));
    }
    return entry;
}

// The next block below current within [lo, hi], or kFlowNoBlock.
std::size_t FlowNextInColumn(const FlowBlockSet& set, const Block& current, double lo, double hi,
                             const std::vector<FlowColumnEntry>& stack) {
    return flow_steps::NextInColumnFrom(set, current, lo, hi, [&stack](double x) {
        for (const FlowColumnEntry& entry : stack) {
            if (entry.m_block->m_rect.x1 < x) return true;
        }
        return false;
    });
}

// A new flow made of the node at it, moved out of blocks.
std::unique_ptr<TextFlow> FlowOfBlockNode(std::list<Block*>& blocks, FlowBlockIter it, bool for_zone) {
    BlockPtr none;
    auto flow = std::make_unique<TextFlow>(none);
    flow->m_blocks.splice(flow->m_blocks.end(), blocks, it);
    flow->m_rect = (*it)->m_rect;
    flow->m_rect_tag = (*it)->m_rect_tag;
    flow->m_for_zone = for_zone;
    return flow;
}

void AppendFlowNode(TextFlow& flow, std::list<Block*>& blocks, FlowBlockIter it) noexcept {
    flow.m_blocks.splice(flow.m_blocks.end(), blocks, it);
    flow.m_rect.Union((*it)->m_rect);
}

}  // namespace

std::unique_ptr<TextFlow> GeometricFlows(TextLayout& layout, bool use_index) {
    std::list<Block*>& blocks = layout.m_blocks;
    if (blocks.empty()) return nullptr;
    blocks.sort([](const Block* a, const Block* b) {
        if (a->m_rect.y2 != b->m_rect.y2) return a->m_rect.y2 > b->m_rect.y2;
        return a->m_rect.x1 < b->m_rect.x1;
    });
    FlowBlockSet set(blocks, use_index);
    std::unique_ptr<TextFlow> first;
    TextFlow* last = nullptr;
    std::vector<FlowColumnEntry> stack;
    while (!set.Empty()) {
        const std::size_t start = flow_steps::RowStartFrom(set, set.First(), false);
        Block& start_block = set.At(start);
        const FlowColumnEntry column = FlowColumnOf(set, start_block, true);
        std::unique_ptr<TextFlow> flow = FlowOfBlockNode(blocks, set.Iter(start), layout.m_for_zone);
        set.Remove(start);
        TextFlow* current = flow.get();
        if (last) {
            last->m_next = flow.release();
        } else {
            first = std::move(flow);
        }
        last = current;

        stack.clear();
        stack.push_back(column);
        while (!stack.empty()) {
            const FlowColumnEntry top = stack.back();
            const std::size_t next = FlowNextInColumn(set, *top.m_block, top.m_lo, top.m_hi, stack);
            if (next == kFlowNoBlock) {
                stack.pop_back();
                continue;
            }
            Block& block = set.At(next);
            AppendFlowNode(*current, blocks, set.Iter(next));
            set.Remove(next);
            stack.push_back(FlowColumnOf(set, block, false));
        }
    }
    return first;
}

std::unique_ptr<TextFlow> TextLayout::ToFlows(TextLayout& layout) {
    std::list<Block*>& blocks = layout.m_blocks;
    if (blocks.empty()) return nullptr;
    if (layout.m_flags & kFlowGeometricOrder) return GeometricFlows(layout, true);

    blocks.sort([](const Block* a, const Block* b) { return a->m_first_index < b->m_first_index; });
    std::unique_ptr<TextFlow> flow = FlowOfBlockNode(blocks, blocks.begin(), layout.m_for_zone);
    while (!blocks.empty()) AppendFlowNode(*flow, blocks, blocks.begin());
    return flow;
}

}  // namespace kzr::PDF

// The reading order of a layout's blocks: TextLayout::ToFlows turns a
// layout into the chain of flows that EmitFlows writes.
//
// Geometric order follows a column downwards from the top row and resumes,
// when the column ends, below the blocks still on the column stack. Each step
// scans the remaining blocks from the top until one lies clearly below, so a
// layout of n blocks costs up to n steps of that scan: O(n * c) for c columns
// side by side, the blocks above the current one having been taken already in
// a single column.
#include "PDF/Text/Block.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>
#include <memory>
#include <vector>

namespace kzr::PDF {

namespace {

using BlockIter = std::list<Block*>::iterator;

constexpr UInt32 kGeometricFlowOrder = 0x100;

// Signed distance of [a1, a2] and [b1, b2]: positive for a gap, minus the
// overlap when they overlap.
double FlowIntervalGap(double a1, double a2, double b1, double b2) noexcept {
    return std::max(a1, b1) - std::min(a2, b2);
}

bool IsFlowZone(const Block* block) noexcept { return dynamic_cast<const ZonedBlock*>(block) != nullptr; }

// The block a flow starts with among first and the blocks after it: the
// leftmost of those that overlap the first one vertically. zone_sizes_zero
// counts the sizes of zoned blocks as 0 in the alignment margin.
BlockIter FlowRowStart(BlockIter first, BlockIter end, bool zone_sizes_zero) noexcept {
    BlockIter start = first;
    if (first == end) return start;
    for (BlockIter it = std::next(first); it != end; ++it) {
        const Block& s = **start;
        const Block& n = **it;
        if (FlowIntervalGap(s.m_rect.y1, s.m_rect.y2, n.m_rect.y1, n.m_rect.y2) > 0.0) return start;
        if (n.m_rect.x2 <= s.m_rect.x1) {
            start = it;
            continue;
        }
        const bool s_zone = IsFlowZone(&s);
        const bool n_zone = IsFlowZone(&n);
        if (s_zone || n_zone) {
            const double overlap = std::min(s.m_rect.x2, n.m_rect.x2) - std::max(s.m_rect.x1, n.m_rect.x1);
            const double narrower = std::min(s.m_rect.x2 - s.m_rect.x1, n.m_rect.x2 - n.m_rect.x1);
            if (overlap > 0.0 && overlap > 0.2 * narrower) continue;
        }
        const double s_size = (zone_sizes_zero && s_zone) ? 0.0 : s.m_size;
        const double n_size = (zone_sizes_zero && n_zone) ? 0.0 : n.m_size;
        const double margin = std::min(0.3 * s_size, 0.3 * n_size);
        if (std::fabs(n.m_rect.x1 - s.m_rect.x1) > margin && std::fabs(n.m_rect.x2 - s.m_rect.x2) > margin &&
            n.m_rect.x1 < s.m_rect.x1)
            start = it;
    }
    return start;
}

struct FlowColumnEntry {
    Block* m_block;
    double m_lo;
    double m_hi;
};

// The next block below current within [lo, hi], or end.
BlockIter FlowNextInColumn(std::list<Block*>& blocks, const Block& current, double lo, double hi,
                           const std::vector<FlowColumnEntry>& stack) noexcept {
    const bool b_zone = IsFlowZone(&current);
    for (BlockIter it = blocks.begin(); it != blocks.end(); ++it) {
        const Block& n = **it;
        const bool n_zone = IsFlowZone(&n);
        const double limit = 4.0 * (b_zone ? (n_zone ? 0.0 : n.m_size) : current.m_size);
        if (n.m_rect.y2 + limit < current.m_rect.y1) return blocks.end();
        if (!(n.m_rect.y1 < current.m_rect.y2)) continue;
        if (lo <= n.m_rect.x1 && n.m_rect.x2 <= hi) return FlowRowStart(it, blocks.end(), true);
        if (n.m_rect.x1 <= current.m_rect.x2 && current.m_rect.x2 < n.m_rect.x2) {
            for (const FlowColumnEntry& entry : stack) {
                if (entry.m_block->m_rect.x1 < n.m_rect.x2) return blocks.end();
            }
        }
    }
    return blocks.end();
}

// The column of s: narrowed by the blocks beside it in its row. With
// start_rule, blocks more than five sizes to the right do not narrow it.
FlowColumnEntry FlowColumnOf(Block& s, const std::list<Block*>& blocks, bool start_rule) noexcept {
    FlowColumnEntry entry{&s, -1e200, 1e200};
    const bool s_zone = IsFlowZone(&s);
    for (const Block* b : blocks) {
        if (b == &s) continue;
        if (s.m_rect.y1 > b->m_rect.y2) break;
        if (FlowIntervalGap(s.m_rect.y1, s.m_rect.y2, b->m_rect.y1, b->m_rect.y2) > 0.0) continue;
        if (start_rule) {
            const double h = s_zone ? b->m_size : s.m_size;
            if (b->m_rect.x1 - s.m_rect.x2 > 5.0 * h) continue;
        }
        if (b->m_rect.x1 < s.m_rect.x1) entry.m_lo = std::max(entry.m_lo, std::min(s.m_rect.x1, b->m_rect.x2));
        if (b->m_rect.x2 > s.m_rect.x2) entry.m_hi = std::min(entry.m_hi, std::max(s.m_rect.x2, b->m_rect.x1));
    }
    return entry;
}

// A new flow made of the node at it, moved out of blocks.
std::unique_ptr<TextFlow> FlowOfBlockNode(std::list<Block*>& blocks, BlockIter it, bool for_zone) {
    BlockPtr none;
    auto flow = std::make_unique<TextFlow>(none);
    flow->m_blocks.splice(flow->m_blocks.end(), blocks, it);
    flow->m_rect = (*it)->m_rect;
    flow->m_rect_tag = (*it)->m_rect_tag;
    flow->m_for_zone = for_zone;
    return flow;
}

void AppendFlowNode(TextFlow& flow, std::list<Block*>& blocks, BlockIter it) noexcept {
    flow.m_blocks.splice(flow.m_blocks.end(), blocks, it);
    flow.m_rect.Union((*it)->m_rect);
}

}  // namespace

std::unique_ptr<TextFlow> TextLayout::ToFlows(TextLayout& layout) {
    std::list<Block*>& blocks = layout.m_blocks;
    if (blocks.empty()) return nullptr;

    if (!(layout.m_flags & kGeometricFlowOrder)) {
        blocks.sort([](const Block* a, const Block* b) { return a->m_first_index < b->m_first_index; });
        std::unique_ptr<TextFlow> flow = FlowOfBlockNode(blocks, blocks.begin(), layout.m_for_zone);
        while (!blocks.empty()) AppendFlowNode(*flow, blocks, blocks.begin());
        return flow;
    }

    blocks.sort([](const Block* a, const Block* b) {
        if (a->m_rect.y2 != b->m_rect.y2) return a->m_rect.y2 > b->m_rect.y2;
        return a->m_rect.x1 < b->m_rect.x1;
    });
    std::unique_ptr<TextFlow> first;
    TextFlow* last = nullptr;
    std::vector<FlowColumnEntry> stack;
    while (!blocks.empty()) {
        const BlockIter start = FlowRowStart(blocks.begin(), blocks.end(), false);
        const FlowColumnEntry column = FlowColumnOf(**start, blocks, true);
        std::unique_ptr<TextFlow> flow = FlowOfBlockNode(blocks, start, layout.m_for_zone);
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
            const BlockIter next = FlowNextInColumn(blocks, *top.m_block, top.m_lo, top.m_hi, stack);
            if (next == blocks.end()) {
                stack.pop_back();
                continue;
            }
            Block& block = **next;
            AppendFlowNode(*current, blocks, next);
            stack.push_back(FlowColumnOf(block, blocks, false));
        }
    }
    return first;
}

}  // namespace kzr::PDF

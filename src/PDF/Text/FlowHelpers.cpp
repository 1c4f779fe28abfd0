// Flow helpers: split-line merging, the reading-order steps over a plain
// block list and the junction glyph transfer.
#include "PDF/Text/FlowHelpers.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <iterator>
#include <list>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Text/Block.h"
#include "PDF/Text/BlockGeometry.h"
#include "PDF/Text/TextLimits.h"

namespace kzr::PDF {

namespace {

// A block list as a sequence of the reading-order steps; every block is
// visited.
class FlowListSequence {
public:
    using Position = std::list<Block*>::const_iterator;

    explicit FlowListSequence(const std::list<Block*>& blocks) noexcept : m_blocks(blocks) {}

    Position End() const noexcept { return m_blocks.end(); }
    bool IsEnd(Position p) const noexcept { return p == m_blocks.end(); }
    Position Next(Position p) const noexcept { return std::next(p); }
    Block& At(Position p) const noexcept { return **p; }
    Position Start(double) const noexcept { return m_blocks.begin(); }
    Position After(Position p, double) const noexcept { return std::next(p); }

private:
    const std::list<Block*>& m_blocks;
};

// The overlap of [a1, a2] and [b1, b2]; negative when they are apart.
double FlowOverlap(double a1, double a2, double b1, double b2) noexcept {
    return std::min(a2, b2) - std::max(a1, b1);
}

double FlowWidth(const Block& block) noexcept { return block.m_rect.x2 - block.m_rect.x1; }
double FlowHeight(const Block& block) noexcept { return block.m_rect.y2 - block.m_rect.y1; }

// to's rectangle grows by from's (x1 by minimum, x2 and y2 by maximum) and
// its quad encloses from's.
void GrowLineBy(TLine& to, const TLine& from) noexcept {
    to.m_rect.x1 = std::min(to.m_rect.x1, from.m_rect.x1);
    to.m_rect.x2 = std::max(to.m_rect.x2, from.m_rect.x2);
    to.m_rect.y2 = std::max(to.m_rect.y2, from.m_rect.y2);
    UniteQuads(to.m_quad, &from.m_quad, 1, false, 0.0);
}

// Tries the line at position of para against every other line of the
// layout, one step per line tried; true when one joined. False as well
// once steps is used up.
bool MergeOneSplitLine(TextLayout& layout, std::list<TLine*>::iterator position, TPara& para, UInt64& steps) {
    std::list<Block*>& blocks = layout.m_blocks;
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        Block* block = *it;
        if (block == &para) continue;
        if (auto* line = dynamic_cast<TLine*>(block)) {
            if (steps == 0) return false;
            --steps;
            BlockPtr discard;
            if (!MergeLineIntoParagraphLine(layout, position, *line, para, discard)) continue;
            blocks.erase(it);
            return true;
        }
        auto* other = dynamic_cast<TPara*>(block);
        if (!other) continue;
        for (auto line_it = other->m_lines.begin(); line_it != other->m_lines.end(); ++line_it) {
            if (steps == 0) return false;
            --steps;
            BlockPtr discard;
            if (!MergeLineIntoParagraphLine(layout, position, **line_it, para, discard)) continue;
            other->EraseLine(line_it);
            if (other->m_lines.empty()) {
                blocks.erase(it);
                DeleteBlock(other);
            }
            return true;
        }
    }
    return false;
}

}  // namespace

std::list<Block*>::const_iterator FindRowStart(const std::list<Block*>& blocks) {
    const FlowListSequence seq(blocks);
    return flow_steps::RowStartFrom(seq, blocks.begin(), false);
}

std::list<Block*>::const_iterator FindNextInColumn(const std::list<Block*>& blocks, const Block& current, double lo,
                                                   double hi, const std::vector<const Block*>& stack) {
    const FlowListSequence seq(blocks);
    return flow_steps::NextInColumnFrom(seq, current, lo, hi, [&stack](double x) {
        for (const Block* block : stack) {
            if (block->m_rect.x1 < x) return true;
        }
        return false;
    });
}

bool MergeLineIntoParagraphLine(const TextLayout& layout, std::list<TLine*>::iterator& position, TLine& other,
                                TPara& para, BlockPtr& discard) {
    TLine& line = **position;
    if (line.m_runs.empty() || other.m_runs.empty()) return false;
    const UInt32 flags = layout.m_flags;
    if (line.m_runs.back()->JoinCost(*other.m_runs.front(), flags) < 0.0) {
        GrowLineBy(line, other);
        para.m_rect.x2 = std::max(para.m_rect.x2, other.m_rect.x2);
        line.m_runs.splice(line.m_runs.end(), other.m_runs);
        discard.reset(&other);
        return true;
    }
    if (other.m_runs.back()->JoinCost(*line.m_runs.front(), flags) < 0.0) {
        para.AddLine(&other);
        para.m_lines.splice(position, para.m_lines, std::prev(para.m_lines.end()));
        para.m_rect.x1 = std::min(para.m_rect.x1, other.m_rect.x1);
        GrowLineBy(other, line);
        other.m_runs.splice(other.m_runs.end(), line.m_runs);
        position = para.EraseLine(position);
        DeleteBlock(&line);
        return true;
    }
    return false;
}

void MergeSplitLines(TextLayout& layout) { MergeSplitLines(layout, kMaxSplitLineSteps); }

void MergeSplitLines(TextLayout& layout, UInt64 max_steps) {
    double lo = 1e12;
    double hi = 0.0;
    for (const Block* block : layout.m_blocks) {
        const bool para = dynamic_cast<const TPara*>(block) != nullptr;
        if (para && !(FlowHeight(*block) > 0.1)) return;
        const bool widens = para || ((dynamic_cast<const TRun*>(block) || dynamic_cast<const TLine*>(block)) &&
                                     FlowHeight(*block) > 0.1);
        if (!widens) continue;
        lo = std::min(lo, block->m_rect.x1);
        hi = std::max(hi, block->m_rect.x2);
    }
    if (!(lo < hi)) return;

    UInt64 steps = max_steps;
    for (Block* block : layout.m_blocks) {
        auto* para = dynamic_cast<TPara*>(block);
        if (!para || !(FlowWidth(*para) > 0.9 * (hi - lo))) continue;
        // Each join leaves one line fewer on the layout, so this ends.
        auto it = para->m_lines.begin();
        while (it != para->m_lines.end()) {
            if (!MergeOneSplitLine(layout, it, *para, steps)) {
                if (steps == 0) break;
                ++it;
                continue;
            }
            if (para->m_lines.size() <= 1) return;
            it = para->m_lines.begin();
        }
        if (steps == 0) {
            KZR_WARN("steps <= kMaxSplitLineSteps", "Split lines of a layout of %zu blocks left partly joined after "
                     "%llu steps", layout.m_blocks.size(), static_cast<unsigned long long>(max_steps));
            return;
        }
    }
}

std::size_t TransferJunctionGlyphs(WordFrag& target, WordFrag& source) {
    std::deque<GlyphRecord>& a = target.m_glyphs;
    std::deque<GlyphRecord>& c_glyphs = source.m_glyphs;
    std::size_t count = 0;
    if (a.size() < 2) return 0;
    Rect p = a[0].m_rect;
    for (std::size_t i = 1; i < a.size(); ++i) {
        // The right neighbour of the gap: c at first, then each glyph moved.
        Rect right = a[i].m_rect;
        for (std::size_t j = 0; j < c_glyphs.size();) {
            const Rect g = c_glyphs[j].m_rect;
            const double h = g.y2 - g.y1;
            const double hp = std::min(p.y2 - p.y1, h);
            const double hr = std::min(right.y2 - right.y1, h);
            if (FlowOverlap(p.y1, p.y2, g.y1, g.y2) > 0.7 * hp &&
                FlowOverlap(right.y1, right.y2, g.y1, g.y2) > 0.7 * hr && g.x1 > p.x2 - 0.1 * h &&
                g.x2 < right.x1 + 0.1 * h) {
                a.insert(a.begin() + static_cast<std::ptrdiff_t>(i), std::move(c_glyphs[j]));
                c_glyphs.erase(c_glyphs.begin() + static_cast<std::ptrdiff_t>(j));
                ++count;
                right = g;
                continue;
            }
            ++j;
        }
        p = a[i].m_rect;
    }
    return count;
}

}  // namespace kzr::PDF

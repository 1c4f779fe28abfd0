// The hidden-text test's look-up of the figure that hides a run.
#include "PDF/Text/GlyphContext.h"

#include <cmath>
#include <limits>

namespace kzr::PDF {

namespace {

bool FigureHidesBox(const Figure* figure, UInt64 element, const Rect& box) noexcept {
    if (!figure || figure->m_skip || static_cast<UInt64>(figure->m_id) <= element) return false;
    const Rect& r = figure->m_rect.m_rect;
    return r.x1 <= box.x1 && box.x2 <= r.x2 && r.y1 <= box.y1 && box.y2 <= r.y2;
}

}  // namespace

void FigureIndex::Build(const FigureList& figures) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::size_t leaves = 1;
    while (leaves < figures.size()) leaves *= 2;
    // A node that nothing can pass: no figure below it hides anything.
    std::vector<Node> nodes(2 * leaves, Node{kInf, kInf, -kInf, -kInf, 0});
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const Figure* figure = figures[i].get();
        if (!figure || figure->m_skip) continue;
        const Rect& r = figure->m_rect.m_rect;
        // A NaN side contains nothing.
        if (std::isnan(r.x1) || std::isnan(r.y1) || std::isnan(r.x2) || std::isnan(r.y2)) continue;
        nodes[leaves + i] = Node{r.x1, r.y1, r.x2, r.y2, static_cast<UInt64>(figure->m_id)};
    }
    for (std::size_t n = leaves - 1; n >= 1; --n) {
        const Node& a = nodes[2 * n];
        const Node& b = nodes[2 * n + 1];
        nodes[n] = Node{std::fmin(a.m_x1, b.m_x1), std::fmin(a.m_y1, b.m_y1), std::fmax(a.m_x2, b.m_x2),
                        std::fmax(a.m_y2, b.m_y2), a.m_last_id > b.m_last_id ? a.m_last_id : b.m_last_id};
    }
    m_nodes.swap(nodes);
    m_leaves = leaves;
    m_count = figures.size();
    m_data = figures.data();
}

const Figure* FigureIndex::FindHider(const FigureList& figures, UInt64 element, const Rect& box) const noexcept {
    if (!IsBuiltFor(figures) || m_nodes.size() < 2) return nullptr;
    // Depth-first, left before right, so the first figure found is the
    // first in list order. The stack never holds more than two nodes per
    // level of the tree.
    std::size_t stack[2 * 64];
    std::size_t depth = 0;
    stack[depth++] = 1;
    while (depth) {
        const std::size_t n = stack[--depth];
        const Node& node = m_nodes[n];
        if (!(node.m_last_id > element && node.m_x1 <= box.x1 && node.m_y1 <= box.y1 && box.x2 <= node.m_x2 &&
              box.y2 <= node.m_y2))
            continue;
        if (n >= m_leaves) {
            const std::size_t i = n - m_leaves;
            if (i < figures.size() && FigureHidesBox(figures[i].get(), element, box)) return figures[i].get();
            continue;
        }
        stack[depth++] = 2 * n + 1;
        stack[depth++] = 2 * n;
    }
    return nullptr;
}

const Figure* FindHidingFigure(const GlyphContext& context, UInt64 element, const Rect& box) noexcept {
    if (context.m_figure_index.IsBuiltFor(context.m_figures))
        return context.m_figure_index.FindHider(context.m_figures, element, box);
    for (const auto& figure : context.m_figures) {
        if (FigureHidesBox(figure.get(), element, box)) return figure.get();
    }
    return nullptr;
}

}  // namespace kzr::PDF

// A paragraph taking and giving up its lines, with the running averages
// that later stages read.
#include "PDF/Text/Block.h"
#include "PDF/Text/BlockGeometry.h"

namespace kzr::PDF {

double TPara::AddLine(TLine* line) {
    if (m_lines.empty()) {
        m_lines.push_back(line);
        TakeFirstMemberGeometry(*this, *line);
        return line->m_size;
    }
    // Positive when the new line lies lower.
    const double spacing = m_lines.back()->m_rect.y1 - line->m_rect.y1;
    m_lines.push_back(line);
    m_rect.Union(line->m_rect);
    UniteQuads(m_quad, &line->m_quad, 1, false, 0.0);
    const double n = static_cast<double>(m_lines.size());
    if (m_size != line->m_size) m_size = (m_size * (n - 1.0) + line->m_size) / n;
    m_line_spacing = m_line_spacing != 0.0 ? (m_line_spacing * (n - 1.0) + spacing) / n : spacing;
    if (m_first_index <= m_last_index) {
        if (line->m_first_index < m_first_index) m_first_index = line->m_first_index;
        if (line->m_last_index > m_last_index) m_last_index = line->m_last_index;
    }
    m_axis_aligned = m_axis_aligned && line->m_axis_aligned;
    return m_line_spacing;
}

double TPara::TakeLine(std::unique_ptr<TLine, BlockDeleter>& holder) {
    TLine* line = holder.get();
    // The list node is made before the holder lets go, so a failed
    // allocation leaves the line with its holder.
    const double spacing = AddLine(line);
    holder.release();
    return spacing;
}

std::list<TLine*>::iterator TPara::EraseLine(std::list<TLine*>::iterator position) {
    auto next = m_lines.erase(position);
    if (m_lines.empty()) {
        m_rect = Rect();
        m_rect_tag = 0;
        return next;
    }
    auto it = m_lines.begin();
    m_rect = (*it)->m_rect;
    m_rect_tag = (*it)->m_rect_tag;
    for (++it; it != m_lines.end(); ++it) m_rect.Union((*it)->m_rect);
    return next;
}

}  // namespace kzr::PDF

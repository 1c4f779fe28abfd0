/*
 * Edits the caller's position list on two signal texts; a pending move is flushed before a
 * position is read, so the entry includes it.
 */
#include "Layout/Stream/ParaBreakPositionsCollector.h"

namespace kzr::Layout {

void ParaBreakPositionsCollector::Signal(const StringRef& text) {
    if (text == StringRef("{{PotentialParaBreak}}")) {
        FlushPending();
        if (m_positions != nullptr) m_positions->push_back(m_horizontal ? m_cur_x : m_cur_y);
        return;
    }
    if (text == StringRef("{{PopPotentialParaBreak}}")) {
        if (m_positions != nullptr && !m_positions->empty()) m_positions->pop_back();
    }
}

}  // namespace kzr::Layout

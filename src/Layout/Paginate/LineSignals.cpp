#include "Layout/Paginate/LineSignals.h"

#include <algorithm>

namespace kzr::Layout {

ParaBreakSignals PlanPotentialParaBreak(const ParaBreakRules& rules, UInt32 lines, bool more_content) {
    ParaBreakSignals out;
    if (rules.m_keep_lines_together) {
        out.m_push = !more_content && !rules.m_keep_with_next;
        return out;
    }
    if (more_content) {
        out.m_push = lines >= rules.m_orphan_lines;
        return out;
    }
    const UInt32 beyond_orphans = lines > rules.m_orphan_lines ? lines - rules.m_orphan_lines : 0;
    // Limit 0 would wrap to 2^32 - 1 and pop every break of the paragraph.
    const UInt32 widows = std::max<UInt32>(rules.m_widow_lines, 1);
    out.m_pops = std::min(widows - 1, beyond_orphans);
    out.m_push = !rules.m_keep_with_next;
    return out;
}

}  // namespace kzr::Layout

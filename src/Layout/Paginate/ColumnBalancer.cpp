/*
 * Steers the repeated placement of one page. A pass takes its column heights from LimitFor and
 * ends in OnBodyComplete, which accepts the page or picks the state and limit of the next pass.
 * Limit, pass count and break positions stay in the object between passes, so it serves a single
 * page.
 */
#include "Layout/Paginate/ColumnBalancer.h"

#include <algorithm>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Paginate/MutableSection.h"

namespace kzr::Layout {

// With fewer than two columns there is nothing to balance: the requested state is dropped and the
// first pass is accepted.
ColumnBalancer::ColumnBalancer(State state, UInt32 column_count, UInt32 widest_column, Int64 total_width)
    : m_state(column_count < 2 ? eNone : state),
      m_columns(column_count),
      m_widest(widest_column),
      m_total_width(total_width) {}

ColumnBalancer::ColumnLimit ColumnBalancer::LimitFor(UInt32 column, Int32 column_height) const {
    ColumnLimit result;
    const bool last = column + 1 >= m_columns;
    result.m_height = column_height;
    // The last column of a limit pass is opened up so that it takes the whole rest of the body and
    // shows how far that exceeds the limit.
    if (m_state == eMeasure || (m_state == eLimit && last && m_limit >= 1 && m_limit < column_height))
        result.m_height = kUnlimited;
    // The height stays that of the full area and the limit travels as a shortening: height 10000
    // with limit 6000 gives 4000.
    if (m_state == eLimit && m_limit > 0 && m_limit < result.m_height && !last) {
        result.m_force_first = true;
        result.m_shortening = SaturateToInt32(Int64{result.m_height} - m_limit);
    }
    return result;
}

ColumnBalancer::Decision ColumnBalancer::Retry(State next) {
    m_state = next;
    ++m_passes;
    return eRetry;
}

ColumnBalancer::Decision ColumnBalancer::OnBodyComplete(const Completion& done,
                                                        const std::function<std::vector<Int32>()>& collect,
                                                        const std::function<bool()>& floats_intersect) {
    const Int32 h = done.m_content_height;
    switch (m_state) {
    case eNone: return eAccept;
    case eBalance:
        if (done.m_progress_changed) return eAccept;
        m_positions = collect();
        m_have_positions = true;
        if (m_positions.empty()) return eAccept;
        // This pass doubles as the measurement only if the body ended in column 0, that column is
        // the widest and no floats intersect.
        if (m_widest != 0 || !done.m_ended_in_first_column || floats_intersect()) return Retry(eMeasure);
        m_state = eMeasure;
        [[fallthrough]];
    case eMeasure:
        if (!m_have_positions) {
            m_positions = collect();
            m_have_positions = true;
        }
        if (m_positions.empty() && done.m_column_height >= h) return eAccept;
        m_limit = BalancedColumnHeight(h, m_positions, m_columns);
        return Retry(eLimit);
    case eLimit: {
        if (m_final) return eAccept;
        const Int64 page_height = std::max<Int64>(m_limit, h);
        // The strict comparison keeps the earlier, lower limit when two passes give equally tall
        // pages.
        if (m_best_height < 0 || page_height < m_best_height) {
            m_best_height = page_height;
            m_best_limit = m_limit;
        }
        if (m_limit >= h) return eAccept;
        if (m_passes >= kMaxPasses) {
            // Keep the best: the shortest page seen is placed once more,
            // unless it is this one.
            m_capped = true;
            if (m_best_limit == m_limit) return eAccept;
            m_limit = m_best_limit;
            m_final = true;
            return Retry(eLimit);
        }
        // Columns of width 0 still make progress.
        const Int64 share = m_total_width > 0 ? (Int64{h} - m_limit) * done.m_column_width / m_total_width : 0;
        // With h 5000, limit 2000 and a column 3000 wide out of 9000, the share is 1000 and the
        // next limit 3000. The minimum of 100 keeps the limit growing when the share is small.
        m_limit = SaturateToInt32(Int64{m_limit} + std::max<Int64>(100, share));
        return Retry(eLimit);
    }
    }
    return eAccept;
}

}  // namespace kzr::Layout

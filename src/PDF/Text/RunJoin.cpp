// Joining runs into lines and lines with each other: the cost that says
// whether two runs share a line, and the operations that build the line.
#include "PDF/Text/RunJoin.h"

#include <cmath>
#include <iterator>
#include <memory>

#include "Common/Exception.h"
#include "PDF/Text/Block.h"
#include "PDF/Text/BlockGeometry.h"

namespace kzr::PDF {

namespace {

// Processing flag: runs may join whatever their order in the content.
constexpr UInt32 kJoinIgnoresContentOrder = 0x100;

double RunJoinWidth(const Block& block) noexcept { return std::fabs(block.m_rect.x2 - block.m_rect.x1); }

// Grows to by from, side by side (both are in the reading frame, normalised).
void RunJoinGrowRect(Rect& to, const Rect& from) noexcept {
    if (from.x1 < to.x1) to.x1 = from.x1;
    if (from.y1 < to.y1) to.y1 = from.y1;
    if (from.x2 > to.x2) to.x2 = from.x2;
    if (from.y2 > to.y2) to.y2 = from.y2;
}

}  // namespace

double TRun::JoinCost(const TRun& other, UInt32 flags) const {
    const double s = m_size;
    if (!(flags & kJoinIgnoresContentOrder) && !AreConsecutive(*this, other)) return 0.0;
    if (std::fabs(m_baseline - other.m_baseline) > 0.5 * s) return 1000000.0;
    if (std::fabs(s - other.m_size) > 0.6 * s) return 100000.0;

    const double e = IntervalGap(m_rect.x1, m_rect.x2, other.m_rect.x1, other.m_rect.x2);
    if (e < 0.03 * s) {
        // Overprinted text overlaps by more than a glyph's fraction: the more
        // it overlaps, the less it is one line.
        if (e < 0.0 && -e > 0.3 * s) return (-e - 0.3 * s) * 10000.0 + 1000.0;
        return e - 1000000.0;
    }

    // The widest of the two average glyph widths and their floors; a NaN
    // candidate is passed over.
    double w = 0.3 * s;
    const double candidates[] = {RunJoinWidth(*this) / static_cast<double>(m_glyph_count), 0.3 * other.m_size,
                                 RunJoinWidth(other) / static_cast<double>(other.m_glyph_count)};
    for (const double candidate : candidates) {
        if (candidate > w) w = candidate;
    }
    if (e > 1.5 * w) return std::fabs(1.5 * w - e) * 10.0;

    // Runs received one after the other are the likelier neighbours.
    const double r = (m_prev_run == &other || other.m_prev_run == this) ? 2.0 : 1.0;
    return (e - 100000.0) * r;
}

Block* TRun::JoinLine(Block* other, BlockPtr& discard, UInt32 flags) {
    if (!other || other == this) return nullptr;
    if (auto* run = dynamic_cast<TRun*>(other)) {
        if (!(JoinCost(*run, flags) < 0.0)) return nullptr;
        auto line = std::make_unique<TLine>();
        try {
            TLine::AddRun(*line, this);
            TLine::AddRun(*line, run);
        } catch (...) {
            // The caller keeps both runs: the line must not delete them.
            line->m_runs.clear();
            throw;
        }
        return line.release();
    }
    // A line takes the run in; every other class refuses.
    return other->JoinLine(this, discard, flags);
}

Block* TLine::JoinLine(Block* other, BlockPtr& discard, UInt32 flags) {
    if (!other || other == this || m_runs.empty()) return nullptr;

    if (auto* run = dynamic_cast<TRun*>(other)) {
        const double d = IntervalGap(m_rect.x1, m_rect.x2, run->m_rect.x1, run->m_rect.x2);
        if (-d == RunJoinWidth(*run)) {
            // The run lies within the line: put it between the two neighbours
            // it fits better than they fit each other, the best such pair
            // being the one with the largest product of its two costs. Each
            // run's cost against the new run is computed once and serves the
            // pair on either side of it.
            double best = 1e10;
            auto place = m_runs.end();
            auto left = m_runs.begin();
            double h = (*left)->JoinCost(*run, flags);
            for (auto right = std::next(left); right != m_runs.end(); left = right, ++right) {
                const double e = (*right)->JoinCost(*run, flags);
                if (h * e > best) {
                    const double g = (*left)->JoinCost(**right, flags);
                    if (g > h && g > e) {
                        best = h * e;
                        place = right;
                    }
                }
                h = e;
            }
            if (place == m_runs.end()) return nullptr;
            m_runs.insert(place, run);
            m_axis_aligned = m_axis_aligned && run->m_axis_aligned;
            if (m_size != run->m_size) {
                const double n = static_cast<double>(m_runs.size());
                m_size = (m_size * (n - 1.0) + run->m_size) / n;
            }
            // The line already spans the run: rectangle, quad and index range
            // stay.
            return this;
        }
        const TRun* end = run->m_rect.x1 > m_rect.x1 ? m_runs.back() : m_runs.front();
        if (!(end->JoinCost(*run, flags) < 0.0)) return nullptr;
        AddRun(*this, run);
        m_axis_aligned = m_axis_aligned && run->m_axis_aligned;
        return this;
    }

    auto* line = dynamic_cast<TLine*>(other);
    if (!line || line->m_runs.empty()) return nullptr;
    const bool to_the_right = line->m_rect.x1 > m_rect.x1;
    const TRun* mine = to_the_right ? m_runs.back() : m_runs.front();
    const TRun* theirs = to_the_right ? line->m_runs.front() : line->m_runs.back();
    if (!(mine->JoinCost(*theirs, flags) < 0.0)) return nullptr;

    RunJoinGrowRect(m_rect, line->m_rect);
    UniteQuads(m_quad, &line->m_quad, 1, false, 0.0);
    if (m_size != line->m_size) {
        const double l = static_cast<double>(m_runs.size());
        const double m = static_cast<double>(line->m_runs.size());
        m_size = (m_size * l + line->m_size * m) / (l + m);
    }
    m_axis_aligned = m_axis_aligned && line->m_axis_aligned;
    m_runs.splice(to_the_right ? m_runs.end() : m_runs.begin(), line->m_runs);
    // The emptied line goes to the caller through the discard holder.
    if (discard.get() != line) discard.reset(line);
    return this;
}

double TLine::InsertRun(TRun* run, BlockPtr& holder) {
    const bool from_holder = static_cast<bool>(holder);
    TRun* r = run;
    if (from_holder) {
        r = dynamic_cast<TRun*>(holder.get());
        KZR_VERIFY(r != nullptr, "a line holds runs only");
    }
    if (!r) return m_size;

    if (m_runs.empty()) {
        m_runs.push_back(r);
        if (from_holder) (void)holder.release();
        TakeFirstMemberGeometry(*this, *r);
        return m_size;
    }

    // Ordered only as far as runs arrive at either end.
    if (r->m_rect.x1 > m_rect.x1) {
        m_runs.push_back(r);
    } else {
        m_runs.push_front(r);
    }
    if (from_holder) (void)holder.release();
    RunJoinGrowRect(m_rect, r->m_rect);
    UniteQuads(m_quad, &r->m_quad, 1, false, 0.0);
    if (m_size != r->m_size) {
        const double n = static_cast<double>(m_runs.size());
        m_size = (m_size * (n - 1.0) + r->m_size) / n;
    }
    if (m_first_index <= m_last_index) {
        if (r->m_first_index < m_first_index) m_first_index = r->m_first_index;
        if (r->m_last_index > m_last_index) m_last_index = r->m_last_index;
    }
    m_axis_aligned = m_axis_aligned && r->m_axis_aligned;
    return m_size;
}

}  // namespace kzr::PDF

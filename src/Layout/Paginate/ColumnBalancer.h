#pragma once
// The column balancing of one page of a working section: which height limit
// each column pass gets and, when the body is complete in a column, whether
// the page is accepted or placed again with another limit.
//
// States: none (no balancing), balance (place normally, collecting break
// positions), measure (place the body in the widest column without a limit
// to measure it), limit (place with a limit W on every column but the last,
// raising W until the last column is no taller than W).
//
// The page is placed again for every retry, so the retries are capped: at
// the cap the best limit seen (the one with the shortest page) is placed
// once more and accepted, and the page is flagged as capped.
#include <functional>
#include <vector>

#include "Common/Types.h"

namespace kzr::Layout {

class ColumnBalancer {
public:
    enum State : Int32 { eNone = 0, eBalance = 1, eMeasure = 2, eLimit = 3 };
    // Passes over one page, the first one included.
    static constexpr UInt32 kMaxPasses = 48;
    // A column height that does not limit.
    static constexpr Int32 kUnlimited = 0x3FFFFFFF;

    ColumnBalancer(State state, UInt32 column_count, UInt32 widest_column, Int64 total_width);

    State GetState() const { return m_state; }
    Int32 Limit() const { return m_limit; }
    // Break positions are collected while the body is placed.
    bool CollectsBreaks() const { return m_state == eBalance || m_state == eMeasure; }
    // The measuring pass: a trial placement into the widest column.
    bool IsTrial() const { return m_state == eMeasure; }
    // The column a pass starts with.
    UInt32 FirstColumn() const { return m_state == eMeasure ? m_widest : 0; }

    struct ColumnLimit {
        Int32 m_height = 0;
        // Columns before the last take their first line even past W.
        bool m_force_first = false;
        // Recorded in the core: how much shorter than its area the column is.
        Int32 m_shortening = 0;
    };
    ColumnLimit LimitFor(UInt32 column, Int32 column_height) const;

    // What the page placement saw when the body was complete in a column.
    struct Completion {
        Int32 m_content_height = 0;  // H: the height of the column's content
        Int32 m_column_height = 0;
        Int32 m_column_width = 0;     // of the column where the body ended
        bool m_progress_changed = false;
        bool m_ended_in_first_column = false;
        bool m_floats_intersect = false;
    };
    enum Decision { eAccept, eRetry };
    // `collect` replays the placed content and returns the break positions
    // relative to the column top; it is called at most once per pass.
    // `floats_intersect` is asked only when state balance needs it.
    Decision OnBodyComplete(const Completion& done, const std::function<std::vector<Int32>()>& collect,
                            const std::function<bool()>& floats_intersect);
    UInt32 Passes() const { return m_passes; }
    bool Capped() const { return m_capped; }

private:
    Decision Retry(State next);

    State m_state;
    UInt32 m_columns;
    UInt32 m_widest;
    Int64 m_total_width;
    Int32 m_limit = 0;
    UInt32 m_passes = 1;
    bool m_capped = false;
    bool m_final = false;
    bool m_have_positions = false;
    std::vector<Int32> m_positions;
    Int32 m_best_limit = 0;
    Int64 m_best_height = -1;
};

}  // namespace kzr::Layout

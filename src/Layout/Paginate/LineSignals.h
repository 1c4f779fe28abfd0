#pragma once
// The signals a line builder writes into line boxes for page placement: the
// potential paragraph breaks that carry keep-together and widow/orphan
// control. The signal kinds are SignalKind (Model/SimpleSignal.h).
#include "Common/Types.h"

namespace kzr::Layout {

// Texts written into the line box's block.
inline constexpr const char kPotentialParaBreakText[] = "{{PotentialParaBreak}}";
inline constexpr const char kPopPotentialParaBreakText[] = "{{PopPotentialParaBreak}}";
inline constexpr const char kNewLineMarkText[] = "{{NL}}";

// The paragraph-style values that decide where a page may break.
struct ParaBreakRules {
    bool m_keep_with_next = false;
    bool m_keep_lines_together = false;
    UInt32 m_orphan_lines = 0;
    UInt32 m_widow_lines = 0;
};

// What to write after a line: `m_pops` pops of earlier potential breaks,
// then one potential break when `m_push`.
struct ParaBreakSignals {
    UInt32 m_pops = 0;
    bool m_push = false;
};

// `lines` is the number of lines produced so far; `more_content` whether
// the paragraph goes on after them. A widow limit of 0 means the same as 1:
// no lines are held back.
ParaBreakSignals PlanPotentialParaBreak(const ParaBreakRules& rules, UInt32 lines, bool more_content);

}  // namespace kzr::Layout

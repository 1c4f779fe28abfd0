#include "Layout/Model/MutableElementGroup.h"

#include <algorithm>
#include <cstdlib>

#include "Layout/LayoutLimits.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Paginate/PaginationContext.h"

namespace kzr::Layout {

// ---- extents ----------------------------------------------------------------

void MergeExtentSide(Int32& group_size, Int32& group_margin, Int32 child_size, Int32 child_margin) {
    const Int64 g = group_size, m = group_margin, b = child_size, a = child_margin;
    const Int64 reach = std::max(a + b, g + m);
    if (a < 0 || m < 0) {
        group_size = SaturateToInt32(reach);
        group_margin = SaturateToInt32(std::min(a, m));
    } else {
        const Int64 size = std::max(g, b);
        group_size = SaturateToInt32(size);
        group_margin = SaturateToInt32(reach - size);
    }
}

void AccumulateChildExtent(ExtentRecord& group, const ExtentRecord& child, UInt8 side, Int32 alignment,
                           bool copy_margins) {
    const UInt8 c = side & 3;
    const UInt8 o = (c + 2) & 3;
    switch (alignment) {
    case eSeriesPlacementStart:
    case eSeriesPlacementCentered:
    case eSeriesPlacementBaseline:
    case eSeriesPlacementEnd: {
        const Int64 total = Int64(child.m_size[c]) + child.m_size[o] + child.m_margin[c] + child.m_margin[o];
        group.m_size[c] = SaturateToInt32(std::max<Int64>(group.m_size[c], total));
        break;
    }
    case eSeriesPlacementNone:
        if (group.m_size[c] || group.m_size[o] || group.m_margin[c] || group.m_margin[o]) {
            MergeExtentSide(group.m_size[c], group.m_margin[c], child.m_size[c], child.m_margin[c]);
            MergeExtentSide(group.m_size[o], group.m_margin[o], child.m_size[o], child.m_margin[o]);
        } else {
            group.m_size[c] = child.m_size[c];
            group.m_size[o] = child.m_size[o];
            if (copy_margins) {
                group.m_margin[c] = child.m_margin[c];
                group.m_margin[o] = child.m_margin[o];
            }
        }
        break;
    default: {
        // Next to each other: adjacent margins collapse to the larger one.
        const Int64 grown = Int64(group.m_size[c]) + child.m_size[c] + child.m_size[o] +
                            std::max(group.m_margin[c], child.m_margin[o]);
        group.m_size[c] = SaturateToInt32(grown);
        group.m_margin[c] = child.m_margin[c];
        break;
    }
    }
}

// ---- columns ------------------------------------------------------------------

UInt32 EffectiveColumnCount(UInt32 columns, Int32 available) {
    const Int64 room = std::llabs(static_cast<Int64>(available)) / 2;
    const Int64 most = std::max<Int64>(1, std::min<Int64>(Limits::kMaxGroupColumns, room));
    return static_cast<UInt32>(std::clamp<Int64>(columns, 1, most));
}

ColumnSlot ComputeColumnSlot(UInt32 requested, Int32 spacing, UInt32 current, Int32 available, UInt8 cross_direction) {
    ColumnSlot slot;
    const UInt32 columns = EffectiveColumnCount(requested, available);
    if (columns < 2) return slot;
    slot.m_applies = true;
    // The column count comes from the document: every step in 64 bits.
    const Int64 n = columns;
    const Int64 a = std::llabs(static_cast<Int64>(available));
    Int64 offset = a;
    if (current < columns) {
        const Int64 s = std::min<Int64>(spacing, (a - 2 * n) / n);
        const Int64 room = a - (n - 1) * s;
        const Int64 width = ((room + 2 * n - 1) / (2 * n)) * 2;
        offset = Int64(current) * (s + width);
        slot.m_start = SaturateToInt32(offset);
        slot.m_end = SaturateToInt32(current + 1 == columns ? a : offset + width);
    } else {
        slot.m_start = slot.m_end = SaturateToInt32(a);
    }
    const bool positive = cross_direction == 2 || cross_direction == 3;
    slot.m_offset = SaturateToInt32(positive ? offset : -offset);
    return slot;
}

// ---- break points ---------------------------------------------------------------

BreakPoint FindBreakPoint(const std::vector<BreakRecord>& records, bool skip_first, Int32 extra_lines, bool switch_p,
                          bool switch_q) {
    const BreakPoint none;
    if (records.empty()) return none;
    const BreakRecord& last = records.back();
    const bool any_break = std::any_of(records.begin(), records.end(),
                                       [](const BreakRecord& r) { return r.m_break_line != -1; });
    if (!any_break && !last.m_keep_with_next && extra_lines == 0) return none;

    auto answer = [](UInt32 index, Int64 lines) { return BreakPoint{true, index, SaturateToInt32(lines)}; };
    bool have_candidate = !skip_first;
    UInt32 candidate = records.front().m_index;
    Int64 k = 0;
    Int64 g = 0;
    bool to_step6 = false;

    if (records.size() == 1) {
        g = last.m_break_line;
        to_step6 = g == -1;
    } else {
        bool broken = false;
        for (std::size_t i = 0; i + 1 < records.size(); ++i) {
            const BreakRecord& r = records[i];
            const BreakRecord& next = records[i + 1];
            if (r.m_break_line != -1) {
                const Int64 l = r.m_break_line;
                if (!r.m_keep_together) {
                    const Int64 t = (l + 1 < r.m_orphans) ? std::min<Int64>(Int64(r.m_lines) - 1, Int64(r.m_orphans) - 1) : l;
                    if (r.m_widows < Int64(r.m_lines) - t) return answer(r.m_index, t + 1);
                }
                broken = true;
            }
            if (!r.m_keep_with_next) {
                candidate = next.m_index;
                have_candidate = true;
                if (broken) return answer(candidate, 0);
                k = 0;
            } else if (!r.m_keep_together && r.m_widows < r.m_lines) {
                const Int64 m = Int64(r.m_lines) - r.m_widows;
                if (m >= r.m_orphans) {
                    candidate = r.m_index;
                    have_candidate = true;
                    if (broken && r.m_break_line == -1) return answer(candidate, m);
                    k = m;
                }
            }
        }
        g = broken ? 0 : last.m_break_line;
        to_step6 = g == -1;
    }

    const Int64 n_last = Int64(extra_lines) + last.m_lines;
    bool to_step8 = false;
    if (!to_step6 && !last.m_keep_together) {
        // Step 5: orphans and widows of the last child.
        if (g + 1 < last.m_orphans) g = std::min<Int64>(Int64(last.m_orphans) - 1, n_last - 1);
        if (last.m_widows < n_last - g) return answer(last.m_index, g + 1);
    } else if (last.m_keep_together) {
        // Step 6.
        if (have_candidate) return answer(candidate, k);
        if (switch_p) {
            if (records.size() > 1)
                to_step8 = true;
            else if (extra_lines == 0)
                return none;
        }
    }
    if (!to_step8) {
        // Step 7: take lines of the last child off for its widows.
        const Int64 n = last.m_lines;
        if (n >= last.m_orphans && n + extra_lines - last.m_orphans >= last.m_widows) {
            k = n + extra_lines - last.m_widows;
            if (k >= n) return none;
            candidate = last.m_index;
            have_candidate = true;
        }
        if (have_candidate) return answer(candidate, k);
    }
    if (records.size() == 1 || switch_q) return none;
    return answer(last.m_index, 0);
}

// ---- the working group ------------------------------------------------------------

iMutableElement* SplitChildHolder::WorkingCopy(PaginationContext& context) {
    if (!m_made && m_child) {
        m_copy = m_child->AsMutable(nullptr, context);
        m_made = true;
    }
    return m_copy ? m_copy->TryMutable() : nullptr;
}

MutableElementGroup::MutableElementGroup(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                                         iConstElement* children, Int32 horizontal_alignment,
                                         Int32 vertical_alignment)
    : iMutableElement(pool, context, prev),
      m_main_direction(context.m_flow_side),
      m_cross_direction(context.m_cross_side),
      m_align{horizontal_alignment, vertical_alignment},
      m_children(children) {}

MutableElementGroup::~MutableElementGroup() = default;

void MutableElementGroup::KeepChildrenAlive() {
    MarkChainAlive(m_children);
    MarkChainAlive(m_overstack_node);
}

bool MutableElementGroup::CanPostPosition(UInt32 axis) const { return CanPostPositionAlignment(m_align[axis & 1]); }

void MutableElementGroup::SetColumns(UInt32 count, Int32 spacing) {
    m_column_count = std::clamp<UInt32>(count, 1, Limits::kMaxGroupColumns);
    m_column_spacing = spacing;
}

void MutableElementGroup::FlushPage() {
    if (!m_overstack_node) return;
    m_children = m_overstack_node;
    const iMutableElement* first = m_overstack_node->TryMutable();
    m_overstack_serial = first ? static_cast<Int32>(first->GetSerial()) : -1;
    m_overstack_node = nullptr;
    m_overstack_tail = nullptr;
}

void MutableElementGroup::AppendOverstack(iMutableElement* element) {
    if (!element) return;
    DetachFromPrev(element);
    if (!m_overstack_node)
        m_overstack_node = element;
    else
        m_overstack_tail->SetSibling(element);
    m_overstack_tail = element;
}

}  // namespace kzr::Layout

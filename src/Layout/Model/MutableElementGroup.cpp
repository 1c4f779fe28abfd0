/*
 * Places a group's children on a page, in one or several columns, and carries what does not fit to
 * the next column or page. PlaceContent runs PlaceColumns, which gives each column its own context
 * and calls PlaceGroupChildren. Leftover children collect in the overstack chain, and FlushPage
 * turns that chain into the children of the next pass. With the keep flag set,
 * PlaceChildrenWithBreaks records a resume point before each child, asks FindBreakPoint where to
 * break and rewinds there. Children held back for later alignment sit in saved boxes, which must
 * be emptied before ClearSavedChildren runs for the next column. Two thread-local counters stop
 * retries and resume copies from nesting.
 */
#include "Layout/Model/MutableElementGroup.h"

#include <algorithm>
#include <cstdlib>

#include "Layout/LayoutLimits.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Paginate/ChildPlacement.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/WorkingElementFactory.h"
#include "Layout/Stream/ContentBlock.h"
#include <climits>

namespace kzr::Layout {

// ---- extents ----------------------------------------------------------------

void MergeExtentSide(Int32& group_size, Int32& group_margin, Int32 child_size, Int32 child_margin) {
    // The sums are formed in 64 bits, since a size plus a margin can pass the Int32 range; the
    // results are saturated when written back.
    const Int64 g = group_size, m = group_margin, b = child_size, a = child_margin;
    const Int64 reach = std::max(a + b, g + m);
    if (a < 0 || m < 0) {
        group_size = SaturateToInt32(reach);
        group_margin = SaturateToInt32(std::min(a, m));
    } else {
        // With both margins at zero or more, the larger size wins and the margin is whatever still
        // sticks out. A group of size 100 with margin 10 and a child of size 95 with margin 20
        // reach 110 and 115, so the group becomes size 100 with margin 15.
        const Int64 size = std::max(g, b);
        group_size = SaturateToInt32(size);
        group_margin = SaturateToInt32(reach - size);
    }
}

// Grows the group's extents by one child along the axis of `side`. The alignment on that axis
// selects the rule: aligned children share the axis and the largest counts, unaligned ones are
// overlaid side by side of the origin, and the default case stacks them so that sizes add up.
void AccumulateChildExtent(ExtentRecord& group, const ExtentRecord& child, UInt8 side, Int32 alignment,
                           bool copy_margins) {
    const UInt8 c = side & 3;
    // Sides are numbered so that adding 2 modulo 4 gives the opposite one: 0 pairs with 2, and 1
    // with 3.
    const UInt8 o = (c + 2) & 3;
    switch (alignment) {
    case eSeriesPlacementStart:
    case eSeriesPlacementCentered:
    case eSeriesPlacementBaseline:
    case eSeriesPlacementEnd: {
        // The child's whole span, both sizes and both margins, is compared as one number and kept
        // on side c alone. Side o and the group's margins stay as they were, because the final
        // position inside the span is settled by the alignment.
        const Int64 total = Int64(child.m_size[c]) + child.m_size[o] + child.m_margin[c] + child.m_margin[o];
        group.m_size[c] = SaturateToInt32(std::max<Int64>(group.m_size[c], total));
        break;
    }
    case eSeriesPlacementNone:
        // Four zeros stand for a group that has taken no child yet. The first child is then copied
        // instead of merged, and its margins are taken over only when copy_margins is set.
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
        // Only the trailing margin of the newest child stays open for the next collapse. A group
        // at 100 with trailing margin 10 that takes a child of size 20 with leading margin 15
        // grows to 100 + 20 + 15 = 135.
        group.m_size[c] = SaturateToInt32(grown);
        group.m_margin[c] = child.m_margin[c];
        break;
    }
    }
}

// ---- columns ------------------------------------------------------------------

UInt32 EffectiveColumnCount(UInt32 columns, Int32 available) {
    // A column needs at least two units of room, so a span of 7 allows no more than 3 columns. The
    // value is widened before llabs because the absolute value of the smallest Int32 does not fit
    // in an Int32. A count of 0, or a span under 4, ends up as one column.
    const Int64 room = std::llabs(static_cast<Int64>(available)) / 2;
    const Int64 most = std::max<Int64>(1, std::min<Int64>(Limits::kMaxGroupColumns, room));
    return static_cast<UInt32>(std::clamp<Int64>(columns, 1, most));
}

// Works out where column `current` starts and ends within the span, and the signed offset that
// moves content there. With fewer than two effective columns the default slot is returned, and
// PlaceColumns then leaves the column context unnarrowed.
ColumnSlot ComputeColumnSlot(UInt32 requested, Int32 spacing, UInt32 current, Int32 available, UInt8 cross_direction) {
    ColumnSlot slot;
    const UInt32 columns = EffectiveColumnCount(requested, available);
    if (columns < 2) return slot;
    slot.m_applies = true;
    // The column count comes from the document: every step in 64 bits.
    const Int64 n = columns;
    // The span may arrive negative, so the arithmetic runs on its absolute value and the sign
    // comes back only in m_offset.
    const Int64 a = std::llabs(static_cast<Int64>(available));
    Int64 offset = a;
    if (current < columns) {
        // The spacing is cut down so that at least two units per column remain;
        // EffectiveColumnCount has ensured that a - 2n is not negative. For a span of 100, three
        // columns and spacing 4, the limit is 94 / 3 = 31, so 4 stands.
        const Int64 s = std::min<Int64>(spacing, (a - 2 * n) / n);
        const Int64 room = a - (n - 1) * s;
        // Rounds the width up to an even number. Continuing the example, room is 100 - 8 = 92, and
        // 92 over 6 rounds up to 16, giving width 32 and starts at 0, 36 and 72.
        const Int64 width = ((room + 2 * n - 1) / (2 * n)) * 2;
        offset = Int64(current) * (s + width);
        slot.m_start = SaturateToInt32(offset);
        // The last column ends at the edge of the span and so absorbs the rounding: 72 to 100 in
        // the example, 28 wide instead of 32.
        slot.m_end = SaturateToInt32(current + 1 == columns ? a : offset + width);
    } else {
        // A column index past the last one gets an empty slot at the far edge.
        slot.m_start = slot.m_end = SaturateToInt32(a);
    }
    const bool positive = cross_direction == 2 || cross_direction == 3;
    // Directions 2 and 3 run towards growing coordinates, the other two towards falling ones.
    slot.m_offset = SaturateToInt32(positive ? offset : -offset);
    return slot;
}

// ---- break points ---------------------------------------------------------------

BreakPoint FindBreakPoint(const std::vector<BreakRecord>& records, bool skip_first, Int32 extra_lines, bool switch_p,
                          bool switch_q) {
    // Chooses where a page ends among the recorded children, honouring keep-together,
    // keep-with-next, orphans and widows. The answer names a child and how many of its lines stay;
    // 0 lines means that the break comes before that child. `none` means that the placement is
    // left as it stands. A break line of -1 means that the child was not broken.
    const BreakPoint none;
    if (records.empty()) return none;
    const BreakRecord& last = records.back();
    const bool any_break = std::any_of(records.begin(), records.end(),
                                       [](const BreakRecord& r) { return r.m_break_line != -1; });
    // Nothing broke, nothing must stay with what follows and no lines were left over, so there is
    // nothing to move.
    if (!any_break && !last.m_keep_with_next && extra_lines == 0) return none;

    auto answer = [](UInt32 index, Int64 lines) { return BreakPoint{true, index, SaturateToInt32(lines)}; };
    // The fallback is a break before the first child. skip_first withholds it, because with
    // nothing placed yet such a break would leave the page empty and make no progress.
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
                // The break cannot stay inside this child, so from here on the next permitted
                // position is taken at once and is no longer just remembered as a candidate.
                broken = true;
            }
            if (!r.m_keep_with_next) {
                // A boundary that is not kept together is the best fallback so far, and later
                // children overwrite it, so the break ends up as far down as the rules allow.
                candidate = next.m_index;
                have_candidate = true;
                if (broken) return answer(candidate, 0);
                k = 0;
            } else if (!r.m_keep_together && r.m_widows < r.m_lines) {
                // The boundary after this child is closed, but the child itself may be split:
                // leave just the widows for the next page, provided that the lines before them
                // satisfy the orphans. With 10 lines and 2 widows the candidate is 8 lines.
                const Int64 m = Int64(r.m_lines) - r.m_widows;
                if (m >= r.m_orphans) {
                    candidate = r.m_index;
                    have_candidate = true;
                    if (broken && r.m_break_line == -1) return answer(candidate, m);
                    k = m;
                }
            }
        }
        // An unresolved break in an earlier child means that the last child can hold no later one,
        // so its break is tried from its first line.
        g = broken ? 0 : last.m_break_line;
        to_step6 = g == -1;
    }

    // The last child counts with its unplaced lines too, since its widows are made up of them.
    const Int64 n_last = Int64(extra_lines) + last.m_lines;
    bool to_step8 = false;
    if (!to_step6 && !last.m_keep_together) {
        // Step 5: orphans and widows of the last child.
        if (g + 1 < last.m_orphans) g = std::min<Int64>(Int64(last.m_orphans) - 1, n_last - 1);
        // After g + 1 lines, n_last - g - 1 are left, and that must be no fewer than the widows;
        // the strict comparison says the same without the -1.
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
        // Both ends must be satisfiable from the placed and the extra lines together, otherwise no
        // split of the last child is legal and the earlier candidate is used.
        if (n >= last.m_orphans && n + extra_lines - last.m_orphans >= last.m_widows) {
            k = n + extra_lines - last.m_widows;
            // Enough lines already go over to the next page, so nothing is taken back. With 5
            // lines placed, 2 orphans and 2 widows, 1 extra line gives k = 4 and moves one line
            // over, while 2 extra lines give k = 5 and leave the placement alone.
            if (k >= n) return none;
            candidate = last.m_index;
            have_candidate = true;
        }
        if (have_candidate) return answer(candidate, k);
    }
    // The last resort is to move the last child over whole. A single child has nothing before it
    // to fill the page, and switch_q rules this out as well.
    if (records.size() == 1 || switch_q) return none;
    return answer(last.m_index, 0);
}

// ---- the working group ------------------------------------------------------------

iMutableElement* SplitChildHolder::WorkingCopy(PaginationContext& context) {
    // m_made, not the pointer, records that the copy was attempted, so a second call makes no
    // second copy even if the first one yielded null.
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
      m_secondary_direction(context.m_flow_side),
      m_primary_direction(context.m_cross_side),
      m_align{horizontal_alignment, vertical_alignment},
      m_children(children) {}

// Starts from the immutable node: the child chain is the node's own and stays shared until
// placement makes a child mutable. Directions are masked to 0..3 because they are used as side
// indices.
MutableElementGroup::MutableElementGroup(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                                         iGroup& node)
    : iMutableElement(pool, context, prev),
      m_secondary_direction(node.GetVerticalDirection() & 3),
      m_primary_direction(node.GetHorizontalDirection() & 3),
      m_align{node.GetHorizontalPlacement(), node.GetVerticalPlacement()},
      m_keep_flag(node.GetAdvancedParagraphBreakingEnabled()),
      m_children(node.FirstChild()) {
    SetColumns(node.GetNumColumns(), node.GetColumnSpacing());
}

MutableElementGroup::~MutableElementGroup() = default;

MutableElementGroup* MutableElementGroup::Make(PaginationContext& context, iMutableElement* prev, iGroup& node) {
    return MakeWorkingElement<MutableElementGroup>(
        context, prev, node.iContentElement::Next(), [](MutableElementGroup&) {}, node);
}

MutableElementGroup* MutableElementGroup::MakeBlank(PaginationContext& context, iMutableElement* prev,
                                                    iConstElement* first_child) {
    // Each child starts where the one before it ended; placed all at the
    // start of the flow axis they would be drawn over each other.
    const bool flows_down = AxisOf(context.m_flow_side) == 1;
    const Int32 across = eSeriesPlacementStart;
    const Int32 along = eSeriesPlacementNextTo;
    return MakeWorkingElement<MutableElementGroup>(
        context, prev, nullptr, [](MutableElementGroup&) {}, first_child, flows_down ? across : along,
        flows_down ? along : across);
}

namespace {

// A chain's working part copied for a new attempt; an immutable head is
// shared as it is.
iConstElement* GroupCloneChain(iConstElement* head, PaginationContext& context) {
    if (head == nullptr) return nullptr;
    iMutableElement* mutable_head = head->TryMutable();
    return mutable_head ? CloneMutablePart(mutable_head, context) : head;
}

ExtentRecord GroupRecordOf(const BoxExtent& e) {
    ExtentRecord r;
    std::copy(e.m_extent, e.m_extent + 4, r.m_size);
    std::copy(e.m_margin, e.m_margin + 4, r.m_margin);
    return r;
}

BoxExtent GroupExtentOf(const ExtentRecord& r) {
    BoxExtent e;
    std::copy(r.m_size, r.m_size + 4, e.m_extent);
    std::copy(r.m_margin, r.m_margin + 4, e.m_margin);
    return e;
}

}  // namespace

// Copies the settings and both child chains into a new slot, with no following sibling. Changes
// made while trying one copy must not show in the other, which is why the working parts of the
// chains are cloned and not shared.
iMutableElement* MutableElementGroup::Clone(PaginationContext& context, iMutableElement* prev) {
    MutableElementGroup* copy = MakeWorkingElement<MutableElementGroup>(
        context, prev, nullptr,
        [&](MutableElementGroup& made) {
            made.m_secondary_direction = m_secondary_direction;
            made.m_primary_direction = m_primary_direction;
            made.m_align[0] = m_align[0];
            made.m_align[1] = m_align[1];
            made.m_column_count = m_column_count;
            made.m_current_column = m_current_column;
            made.m_column_spacing = m_column_spacing;
            made.m_keep_flag = m_keep_flag;
            made.m_extents[0] = m_extents[0];
            made.m_extents[1] = m_extents[1];
            made.m_should_force_placement[0] = m_should_force_placement[0];
            made.m_should_force_placement[1] = m_should_force_placement[1];
            made.m_overstack_serial = m_overstack_serial;
            made.m_has_oob_content = m_has_oob_content;
            made.m_copy_none_margins = m_copy_none_margins;
            made.m_children = GroupCloneChain(m_children, context);
            made.m_overstack_node = GroupCloneChain(m_overstack_node, context);
            // The tail has to be found again in the copied chain. Taking over the original's
            // pointer would make a later append link into the original's chain. The walk has no
            // context, so it stops at an immutable element and makes nothing mutable.
            const iConstElement* tail = WalkToChainEnd(made.m_overstack_node, nullptr);
            made.m_overstack_tail = tail ? const_cast<iConstElement*>(tail)->TryMutable() : nullptr;
        },
        static_cast<iConstElement*>(nullptr), Int32{eSeriesPlacementStart}, Int32{eSeriesPlacementStart});
    return copy;
}

// Both chains are marked, since either can hold the sole link to a working element. An unmarked
// one would be released by the next sweep while the group still points to it.
void MutableElementGroup::KeepChildrenAlive() {
    MarkChainAlive(m_children);
    MarkChainAlive(m_overstack_node);
}

bool MutableElementGroup::CanPostPosition(UInt32 axis) const { return CanPostPositionAlignment(m_align[axis & 1]); }

void MutableElementGroup::SetColumns(UInt32 count, Int32 spacing) {
    // A count of 0 from the document becomes 1, so later code can divide by the count and enter
    // the column loop.
    m_column_count = std::clamp<UInt32>(count, 1, Limits::kMaxGroupColumns);
    m_column_spacing = spacing;
}

// Makes the carried children the group's current ones, and does nothing when none are carried.
// PlaceColumns calls it at the start of every column, which is how the leftovers of one column
// become the content of the next.
void MutableElementGroup::FlushPage() {
    if (!m_overstack_node) return;
    if (m_overstack_node->IsKind(TypeId::kMutableSection) && IsKind(TypeId::kMutableSection))
        KZR_LAYOUT_ASSERT_FAIL("!m_overstack_node->As<MutableSection>()");
    m_children = m_overstack_node;
    const iMutableElement* first = m_overstack_node->TryMutable();
    // Remembers which element heads the carried chain by serial; -1 stands for an immutable head,
    // which has no serial.
    m_overstack_serial = first ? static_cast<Int32>(first->GetSerial()) : -1;
    m_overstack_node = nullptr;
    m_overstack_tail = nullptr;
}

// Adds to the end of the carried chain. The element is first unlinked from its old predecessor, so
// it does not hang in two chains. The tail becomes the element itself, so a caller that passes the
// head of a longer chain has to advance the tail, as RewindToBreak does.
void MutableElementGroup::AppendOverstack(iMutableElement* element) {
    if (!element) return;
    DetachFromPrev(element);
    if (!m_overstack_node)
        m_overstack_node = element;
    else
        m_overstack_tail->SetSibling(element);
    m_overstack_tail = element;
}

// ---- saved children -----------------------------------------------------------------

void MutableElementGroup::SaveChildBox(ResultBox& child, UInt32 index) {
    // Moves a placed child's box into slot `index`, to be positioned once the size of the whole
    // group is known. The vector grows as needed, and the slot must not hold a valid box already,
    // since its content would be overwritten.
    ++m_saved_count;
    if (m_elements.size() < size_t{index} + 1) m_elements.resize(size_t{index} + 1);
    if (!(index < m_elements.size())) KZR_LAYOUT_ASSERT_FAIL("index < m_elements.size()");
    SavedEntry& entry = m_elements[index];
    if (entry.m_box && entry.m_box->IsValid()) KZR_LAYOUT_ASSERT_FAIL("!m_elements[index].m_box.IsValid()");
    entry.m_element = child.m_placed ? child.m_placed->TryMutable() : nullptr;
    // An emptied box left in the slot is reused; a new one is allocated only for a fresh slot.
    if (!entry.m_box) entry.m_box = std::make_unique<ResultBox>();
    entry.m_box->MoveFrom(child);
    entry.m_box->m_shortfall = child.m_shortfall;
    if (!entry.m_box->IsValid()) KZR_LAYOUT_ASSERT_FAIL("m_elements[index].m_box.IsValid()");
    // The parent stops waiting on the saved block: the next child needs the
    // parent's one waiting slot. The block flows into the parent once its
    // position is known.
    entry.m_box->Block().DetachFromParent();
}

// Strict access: a missing or already emptied box throws. SavedChildBox is the lenient
// counterpart, which returns null past the end or for an empty slot and may hand out a box that is
// no longer valid.
ResultBox& MutableElementGroup::GetSavedChild(UInt32 index) {
    if (!(index <= m_elements.size())) KZR_LAYOUT_ASSERT_FAIL("index <= m_elements.size()");
    if (index == m_elements.size() || !m_elements[index].m_box || !m_elements[index].m_box->IsValid())
        KZR_LAYOUT_ASSERT_FAIL("m_elements[index].m_box.IsValid()");
    return *m_elements[index].m_box;
}

ResultBox* MutableElementGroup::SavedChildBox(UInt32 index) {
    if (index >= m_elements.size()) return nullptr;
    return m_elements[index].m_box.get();
}

void MutableElementGroup::ClearSavedChildren() {
    while (!m_elements.empty()) {
        SavedEntry& back = m_elements.back();
        // By this point the content of every saved box must have been moved out. A box that is
        // still valid would mean placed content about to be lost, so it throws instead of being
        // dropped.
        if (back.m_box && back.m_box->IsValid()) KZR_LAYOUT_ASSERT_FAIL("!vec.back().m_box.IsValid()");
        if (back.m_box) back.m_box->DiscardContentBlock();
        m_elements.pop_back();
    }
    m_saved_count = 0;
}

// ---- placement -------------------------------------------------------------------------

namespace {

// Counts the placements of a kind in progress on this thread (pagination
// runs on one thread).
class GroupNestingScope {
public:
    explicit GroupNestingScope(int& counter) : m_counter(counter) { ++m_counter; }
    // Runs during unwinding as well, so an assertion thrown from a nested placement does not leave
    // the counter raised and switch retries off for the rest of the thread.
    ~GroupNestingScope() { --m_counter; }
    GroupNestingScope(const GroupNestingScope&) = delete;
    GroupNestingScope& operator=(const GroupNestingScope&) = delete;

private:
    int& m_counter;
};

// Second tries (a taller column pass, a child placed again after a
// rewind) nested inside another second try are skipped: each would double
// the work of every group below it, and nested groups would take time
// exponential in their depth.
thread_local int t_group_second_tries = 0;

// The keep flag's resume points copy each child's working part; a keep
// group inside another one's placement places in the simple form, so the
// copies do not nest (each level would copy all the levels below it).
thread_local int t_group_breaking = 0;

}  // namespace

// A single column is placed straight into the result. Several columns go into a scratch box first,
// because they may have to be placed a second time with more height; the scratch content is moved
// into the result only at the end.
ResultBox& MutableElementGroup::PlaceContent(PaginationContext& context, ResultBox& result) {
    if (m_column_count <= 1) {
        PlaceColumns(context, result);
        return result;
    }
    auto child = std::make_unique<ResultBox>(result);
    // A second try starts from a copy of the children as they are now.
    iConstElement* copy = GroupCloneChain(m_children, context);
    PlaceColumns(context, *child);
    const BoxExtent& available = context.m_available;
    const Int64 height = std::llabs(Int64{available.m_extent[eUpDir]} + available.m_extent[eDownDir]);
    // A second pass is made when the content came out taller than the room, no error occurred and
    // no other second try is running.
    if (height < m_extents[1] && !child->Has(ResultBox::PaginationError) && t_group_second_tries == 0) {
        const GroupNestingScope second_try(t_group_second_tries);
        // The missing height is shared out among the columns. Content 1300 high in a room of 1000
        // with 3 columns makes each column 100 taller in the second pass.
        const Int64 grow = (Int64{m_extents[1]} - height) / std::max<UInt32>(1, m_column_count);
        child->DiscardContentBlock();
        child = std::make_unique<ResultBox>(result);
        // With an immutable head the copy is the same pointer as the children, and the shared tree
        // must not be destroyed. Only a separate working chain is released here.
        if (m_children != copy && m_children && m_children->TryMutable()) {
            // The children may start inside a longer chain (after a child
            // that did not fit): the link to them goes first, or it would
            // name a freed slot that a later copy takes.
            DetachFromPrev(m_children);
            DestroyChain(m_children);
        }
        m_children = copy;
        m_current_column = 0;
        auto taller = std::make_unique<PaginationContext>(context);
        taller->m_depth = context.m_depth < INT32_MAX ? context.m_depth + 1 : INT32_MAX;
        taller->m_available.m_extent[eDownDir] = SaturateToInt32(Int64{taller->m_available.m_extent[eDownDir]} + grow);
        PlaceColumns(*taller, *child);
    } else if (copy != m_children && copy && copy->TryMutable()) {
        // The first pass stands, so the spare copy is released, unless it is the shared immutable
        // chain itself.
        DestroyChain(copy);
    }
    if (child->Has(ResultBox::PaginationError)) {
        result.m_flags = ResultBox::PaginationError;
        return result;
    }
    // The extent is read before the scratch box gives its content away, as it is still needed for
    // the merge below.
    const BoxExtent placed = child->BlockExtent();
    child->FinalizeContent();
    result.AddChildContent(*child);
    child->ReleaseContent();
    BoxExtent mine = result.BlockExtent();
    mine.MergeAxisExtent(context.m_cross_side, placed);
    result.SetBlockExtent(mine);
    result.m_placed = child->m_placed;
    result.m_next = child->m_next;
    result.m_flags |= child->m_flags;
    // What did not fit goes on with the result, not with the scratch box.
    if (child->m_overstack != nullptr) {
        result.m_overstack = child->m_overstack;
        result.m_flags |= ResultBox::OverStack;
    }
    return result;
}

// Fills the columns one after the other into the same result. Each round resets the extents and
// the overstack state, takes over what the last column left, narrows the context to the column and
// places the children. The loop ends on an error, on a column that took nothing, after the last
// column or when nothing is left over.
void MutableElementGroup::PlaceColumns(PaginationContext& context, ResultBox& result) {
    m_current_column = 0;
    auto column = std::make_unique<PaginationContext>(context);
    column->m_depth = context.m_depth < INT32_MAX ? context.m_depth + 1 : INT32_MAX;
    const UInt8 primary = m_primary_direction & 3;
    const UInt8 axis = AxisOf(primary);
    const BoxExtent& available = context.m_available;
    const Int32 span = SaturateToInt32(Int64{available.m_extent[axis]} + available.m_extent[axis + 2]);
    const UInt32 columns = EffectiveColumnCount(m_column_count, span);
    Int64 moved = 0;
    do {
        m_extents[0] = m_extents[1] = 0;
        // The leftover mark of the previous column has to go, or the loop condition would read it
        // as content this column failed to place.
        result.m_overstack = nullptr;
        result.m_flags &= ~UInt32(ResultBox::OverStack);
        m_saved_count = 0;
        FlushPage();
        ClearSavedChildren();
        if (result.m_content.IsValid() && !result.PreMoveKnown()) result.Block().SetHeaderInt(1);
        const ColumnSlot slot = ComputeColumnSlot(columns, m_column_spacing, m_current_column, span, primary);
        *column = context;
        // The assignment above has overwritten the depth with the parent's, so it is raised again,
        // stopping at INT32_MAX.
        column->m_depth = context.m_depth < INT32_MAX ? context.m_depth + 1 : INT32_MAX;
        if (slot.m_applies) {
            // The column's own width, starting at its offset from the first.
            const Int64 width = Int64{slot.m_end} - slot.m_start;
            // The whole column width lies on the primary side of the origin and nothing on the
            // opposite side.
            column->m_available.m_extent[Opposite(primary)] = 0;
            column->m_available.m_extent[primary] = SaturateToInt32(width);
            // The block is moved by differences, and `moved` holds the sum so far. Column offsets
            // of 0, 36 and 72 give steps of 0, 36 and 36, and the block is moved back by 72 after
            // the loop. `moved` changes only when the block really moves, so the way back matches.
            const Int64 step = Int64{slot.m_offset} - moved;
            if (step != 0 && result.m_content.IsValid()) {
                if (axis == 0) result.Block().MoveTo(SaturateToInt32(step), 0);
                else result.Block().MoveTo(0, SaturateToInt32(step));
                moved += step;
            }
        }
        // Stays 0 if PlaceGroupChildren returns early, which then ends the column loop.
        m_column_children = 0;
        PlaceGroupChildren(*column, result);
        ++m_current_column;
        if (result.Has(ResultBox::PaginationError)) break;
        // A column that took nothing: the next ones would refuse the same
        // child (and nested columns would multiply the attempts).
        if (m_column_children == 0) break;
        // Another column only for content left over: the group's next
        // sibling is no reason to place the same children again.
    } while (m_current_column < columns && result.m_overstack != nullptr);
    if (moved != 0 && result.m_content.IsValid()) {
        if (axis == 0) result.Block().MoveTo(SaturateToInt32(-moved), 0);
        else result.Block().MoveTo(0, SaturateToInt32(-moved));
    }
    if (m_decoration != nullptr && !result.Has(ResultBox::PaginationError)) result.m_drawable = m_decoration;
}

void MutableElementGroup::PlaceGroupChildren(PaginationContext& context, ResultBox& result) {
    if (!NodeMayPlaceChildren(context)) {
        result.m_flags = ResultBox::PaginationError;
        return;
    }
    // Checked with an empty extent before any child is touched, so a group without room leaves its
    // children as they were.
    if (!CheckFit(*this, BoxExtent{}, context, kFitBothAxes, result)) return;
    result.m_placed = this;
    result.m_next = NextElement();
    result.m_drawable = m_decoration;
    if (result.Has(ResultBox::CouldNotPlace) || result.HasOverstackNext()) return;
    if (m_children == nullptr) return;
    // A break can be moved back only while the children's content is held
    // for positioning afterwards; children positioned at once on both axes
    // are in the block already.
    const bool held = CanPostPosition(0) || CanPostPosition(1);
    // The careful form needs the keep flag, content that is still held, no other keep group in
    // progress and a context without flag 0x100. Under that flag HandleOOBContent does not hand
    // the group on as overstack, so a moved break would have nowhere to go.
    if (m_keep_flag && held && t_group_breaking == 0 && ((context.m_flags[0] | context.m_flags[1]) & 0x100) == 0) {
        const GroupNestingScope breaking(t_group_breaking);
        PlaceChildrenWithBreaks(context, result);
        return;
    }
    auto state = BeginNodePlacement(*this, context, result, m_children, GroupPlacementMarks(*this));
    m_column_children = PlaceNodeChildren(*state);
    // Saved children are aligned only now, because centring or end alignment needs the size that
    // all of them together produced.
    if (m_column_children > 0 && !result.Has(ResultBox::PaginationError)) PostPositionSavedChildren(context, result);
}

namespace {

// Releases a resume point's copy. An immutable element belongs to the shared tree and is just
// forgotten. The pointer is cleared, so a second call on the same snapshot does nothing.
void GroupDestroySnapshot(GroupBreakSnapshot& snapshot) {
    if (snapshot.m_element != nullptr) {
        if (iMutableElement* mutable_element = snapshot.m_element->TryMutable()) DestroyChain(mutable_element);
    }
    snapshot.m_element = nullptr;
}

}  // namespace

// Places children one by one and, before each, stores what is needed to return to that point: the
// chain from the child on, the context, the block extent and the group's extents. Afterwards
// FindBreakPoint may pick an earlier break, and RewindToBreak goes back to it. On every path the
// copies that are not resumed from are released.
void MutableElementGroup::PlaceChildrenWithBreaks(PaginationContext& context, ResultBox& result) {
    auto state = BeginNodePlacement(*this, context, result, m_children, GroupPlacementMarks(*this));
    PaginationContext& child_context = *state->m_child_context;
    const UInt32 flags_before = result.m_flags;
    std::vector<BreakRecord> candidates;
    std::vector<GroupBreakSnapshot> snapshots;
    const bool nothing_yet = context.NothingPlacedYet() || ((context.m_flags[0] | context.m_flags[1]) & 0x2000000) != 0;
    iBreakableChild* last_breakable = nullptr;
    bool last_was_breakable = false;
    // Each resume point copies the working chain from its child on, and the
    // copies are freed only by the next sweep, so long chains of working
    // children would cost their length squared on every placement: past the
    // budget the children get no resume point, and a break chosen there
    // falls back to the last child that has one.
    PoolManagerSet* const pools = context.Core().m_pools;
    // The count starts from what the pools have already recorded, so groups that use the same
    // pools draw on one budget. Without pools it starts at 0 for this call.
    UInt64 copies = pools != nullptr ? pools->ResumeCopies() : 0;
    while (state->m_next_child != nullptr && !PlacementCancelled(context)) {
        GroupBreakSnapshot snapshot;
        iConstElement* next = state->m_next_child;
        if (iMutableElement* working = next->TryMutable()) {
            if (copies < Limits::kMaxBreakSnapshotCopies) {
                // New working elements take their serials from this counter, so the difference is
                // the number of elements the copy has made.
                const UInt32 serial_before = context.Core().m_element_counter;
                snapshot.m_element = CloneMutablePart(working, context);
                const UInt32 made = context.Core().m_element_counter - serial_before;
                copies += made;
                if (pools != nullptr) pools->AddResumeCopies(made);
                // The copy stands apart: it joins the chain only if the
                // group resumes from it.
                DetachFromPrev(snapshot.m_element);
            }
        } else {
            snapshot.m_element = next;
            // Paragraphs and tables are made mutable before placement, so that the cast to
            // iBreakableChild below can find their line information. The snapshot keeps the
            // untouched immutable node.
            if (next->IsKind(TypeId::kParagraph) || next->IsKind(TypeId::kTable))
                state->m_next_child = next->AsMutable(state->m_last_placed, child_context);
        }
        snapshot.m_previous = state->m_last_placed;
        snapshot.m_child_context = std::make_shared<const PaginationContext>(child_context);
        snapshot.m_block = result.BlockExtent();
        snapshot.m_state = context.Core().m_pagination_state;
        snapshot.m_extents[0] = m_extents[0];
        snapshot.m_extents[1] = m_extents[1];
        snapshots.push_back(std::move(snapshot));

        iConstElement* placing = state->m_next_child;
        iMutableElement* placing_mutable = placing->TryMutable();
        iBreakableChild* breakable = dynamic_cast<iBreakableChild*>(placing_mutable);
        const UInt32 index = state->m_child_index;
        const bool goes_on = PlaceContentForNodeChild(*state);
        // Set before the loop may end, so that these two also describe the child whose placement
        // stopped it.
        last_breakable = breakable;
        last_was_breakable = breakable != nullptr;
        if (!goes_on) break;
        BreakRecord record;
        if (breakable != nullptr) {
            // A breakable child decides itself whether it offers a record; its index is filled in
            // here, as the child does not know its position.
            if (breakable->BreakCandidate(record)) {
                record.m_index = index;
                candidates.push_back(record);
            }
        } else if (!placing->IsMarker()) {
            // Anything else counts as one unsplittable line: with 1 line and 1 widow no split
            // inside is possible, so a break can fall before or after it.
            record.m_index = index;
            record.m_lines = 1;
            record.m_orphans = 1;
            record.m_widows = 1;
            candidates.push_back(record);
        }
    }

    bool choose = !result.Has(ResultBox::PaginationError);
    if (choose) {
        const bool stopped_whole = !result.HasOverstackNext() || (last_was_breakable && !last_breakable->PlacementContinues());
        const bool any_broken = std::any_of(candidates.begin(), candidates.end(),
                                            [](const BreakRecord& r) { return r.m_break_line != -1; });
        const bool last_ends_at_break =
            !candidates.empty() && Int64{candidates.back().m_break_line} + 1 == candidates.back().m_lines;
        if (stopped_whole && (!any_broken || last_ends_at_break)) choose = false;
    }
    BreakPoint choice;
    // The negation binds first, so the condition holds when the counter is not 0: inside another
    // second try no break is chosen, since rewinding would be one more retry.
    if (choose && !t_group_second_tries == 0) choose = false;
    if (choose) {
        Int32 measured = 0;
        bool no_fallback = false;
        if (last_was_breakable) {
            // The remainder is measured only for a child that has begun. Its line count enters the
            // widow test as extra lines; a child without any placed line instead rules out the
            // final fallback of moving it over.
            if (last_breakable->LinesPlaced() > 0) measured = last_breakable->MeasureRemainder(child_context);
            no_fallback = last_breakable->LinesPlaced() == 0;
        }
        const bool free = ((context.m_flags[0] | context.m_flags[1]) & 0x4) == 0;
        choice = FindBreakPoint(candidates, nothing_yet, measured, free, no_fallback);
    }
    if (!choice.m_found) {
        for (GroupBreakSnapshot& snapshot : snapshots) GroupDestroySnapshot(snapshot);
    } else {
        RewindToBreak(*state, result, snapshots, choice.m_index, choice.m_lines);
        // A break before the first child takes back everything this call placed, so the flag for a
        // placed line is withdrawn, unless it was set before the call.
        if (choice.m_index == 0 && choice.m_lines == 0 && (flags_before & ResultBox::PlacedLine) == 0)
            result.m_flags &= ~UInt32(ResultBox::PlacedLine);
    }
    snapshots.clear();
    // Read after the rewind, which may have lowered the index; the boxes from the break on no
    // longer exist.
    m_column_children = state->m_child_index;
    if (state->m_child_index > 0 && !result.Has(ResultBox::PaginationError)) PostPositionSavedChildren(context, result);
}

// Returns the group to the state before child `index` and ends the page there. With lines > 0 that
// child is placed again, limited to that many lines; otherwise it and its followers become the
// carried chain.
void MutableElementGroup::RewindToBreak(NodePlacementState& state, ResultBox& result,
                                        std::vector<GroupBreakSnapshot>& snapshots, UInt32 index, Int32 lines) {
    if (snapshots.empty()) return;
    // Children past the copy budget have no element to resume from, so the search walks back. If
    // child 5 is chosen but child 3 is the last one with a copy, the break falls before child 3
    // with 0 lines.
    UInt32 at = std::min<UInt32>(index, static_cast<UInt32>(snapshots.size() - 1));
    while (at > 0 && snapshots[at].m_element == nullptr) --at;
    // An earlier child than the one chosen starts the next page whole.
    if (at != index) lines = 0;
    if (snapshots[at].m_element == nullptr) {
        for (GroupBreakSnapshot& snapshot : snapshots) GroupDestroySnapshot(snapshot);
        return;
    }
    GroupBreakSnapshot chosen = snapshots[at];
    // Clearing the stored pointer takes the chosen chain out of the clean-up below, which would
    // otherwise destroy the elements about to be resumed.
    snapshots[at].m_element = nullptr;
    for (GroupBreakSnapshot& snapshot : snapshots) GroupDestroySnapshot(snapshot);

    // The children from the break on are placed anew: their boxes go.
    for (size_t i = at; i < m_elements.size(); ++i) {
        // The content is discarded before the resize drops the boxes; the same children will fill
        // these slots again.
        if (m_elements[i].m_box) m_elements[i].m_box->DiscardContentBlock();
    }
    if (m_elements.size() > at) m_elements.resize(at);
    m_saved_count = at;
    state.m_child_index = at;

    PaginationContext& child_context = *state.m_child_context;
    // An immutable element gets its working copy here, while a working one is used as it is. The
    // link to the predecessor is then cut, because the chain either starts a new placement or
    // becomes the carried chain.
    iMutableElement* resume = chosen.m_element->AsMutable(chosen.m_previous, child_context);
    if (resume == nullptr) KZR_LAYOUT_ASSERT_FAIL("resume != nullptr");
    DetachFromPrev(resume);

    result.SetBlockExtent(chosen.m_block);
    child_context.Core().m_pagination_state = chosen.m_state;
    child_context = *chosen.m_child_context;
    m_extents[0] = chosen.m_extents[0];
    m_extents[1] = chosen.m_extents[1];

    // Whatever the abandoned attempt carried over is forgotten, since the resumed chain contains
    // those children again.
    m_overstack_node = nullptr;
    m_overstack_tail = nullptr;
    result.m_overstack = nullptr;
    result.m_flags &= ~UInt32(ResultBox::OverStack);
    if (lines > 0) {
        if (auto* breakable = dynamic_cast<iBreakableChild*>(resume)) breakable->SetLineLimit(lines);
        state.m_next_child = resume;
        state.m_last_placed = nullptr;
        // Counts as a second try, so groups nested in the child do not start retries of their own
        // while it is placed again.
        const GroupNestingScope second_try(t_group_second_tries);
        PlaceContentForNodeChild(state);
        return;
    }
    // What follows the break starts the next page.
    AppendOverstack(resume);
    // The resumed element may head a longer chain, so the tail is moved on to its last working
    // element; a later append to the wrong place would cut off the children between.
    m_overstack_tail = resume;
    for (iConstElement* e = resume->NextElement(); e != nullptr && e->TryMutable() != nullptr; e = e->TryMutable()->NextElement())
        m_overstack_tail = e->TryMutable();
    result.m_overstack = this;
    // The result now refers to this group as carried content, so it is marked to survive a sweep
    // before the next page takes it up.
    KeepSingleAlive(this);
    result.m_flags |= ResultBox::OverStack;
    state.m_next_child = nullptr;
}

void MutableElementGroup::PostPositionSavedChildren(PaginationContext& context, ResultBox& result) {
    const bool horizontal = CanPostPosition(0);
    const bool vertical = CanPostPosition(1);
    if (!horizontal && !vertical) return;
    // Read once for both axes, so the vertical pass works with the same measurements as the
    // horizontal one.
    const BoxExtent e = result.BlockExtent();
    // The inner size adds both sides and both margins per axis: extents of 300 and 0 with margins
    // of 10 and 20 give 330.
    const IntVec2 inner{SaturateToInt32(Int64{e.m_extent[0]} + e.m_extent[2] + e.m_margin[0] + e.m_margin[2]),
                        SaturateToInt32(Int64{e.m_extent[1]} + e.m_extent[3] + e.m_margin[1] + e.m_margin[3])};
    if (horizontal) {
        m_extents[0] = 0;
        PostPositionSavedChildrenImpl(*this, eRightDir, context, result, inner);
    }
    if (vertical) {
        m_extents[1] = 0;
        PostPositionSavedChildrenImpl(*this, eDownDir, context, result, inner);
    }
}

void MutableElementGroup::PostResizeNode(UInt8 direction, PaginationContext& context, ResultBox& result) {
    PostResizeNodeChildren(*this, direction, context, result);
}

iConstElement* MutableElementGroup::NodeHandleNonPlacement(NodePlacementState& state, ResultBox& child) {
    return HandleNonPlacement(*state.m_parent_context, *state.m_parent_box, child, state.m_child_index);
}

// Treats a child that found no room as carried content: the child's next element is made mutable,
// entered as its overstack and passed to HandleOOBContent. Null without that step means that
// nothing can be carried on, either under flag 0x100 or because there is no element to go on with.
iConstElement* MutableElementGroup::HandleNonPlacement(PaginationContext& context, ResultBox& parent,
                                                       ResultBox& child, UInt32 child_index) {
    if (m_should_force_placement[1]) KZR_LAYOUT_ASSERT_FAIL("!m_should_force_placement[eDownDir]");
    if (((context.m_flags[0] | context.m_flags[1]) & 0x100) != 0) return nullptr;
    if (child.m_next == nullptr) return nullptr;
    iMutableElement* next = child.m_next->AsMutable(child.m_placed, context);
    if (next == nullptr) return nullptr;
    child.m_overstack = next;
    // Until the chain is appended to the carried one, the child's box is what refers to it, so it
    // is marked against a sweep.
    MarkChainAlive(next);
    child.m_flags |= ResultBox::OverStack;
    // Clearing this makes HandleOOBContent return null, so no further sibling is tried on this
    // page.
    child.m_next = nullptr;
    return HandleOOBContent(context, parent, child, child_index);
}

// Takes over the part of a child that did not fit and returns the sibling to place next, or null
// to stop. The child must have an overstack. Outside flag 0x100 the parent box is told that this
// group goes on.
iConstElement* MutableElementGroup::HandleOOBContent(PaginationContext& context, ResultBox& parent, ResultBox& child,
                                                     UInt32) {
    if (!child.HasOverstackNext()) KZR_LAYOUT_ASSERT_FAIL("child.HasOverstackNext()");
    if (((context.m_flags[0] | context.m_flags[1]) & 0x100) != 0) {
        parent.m_placed = this;
        parent.m_next = nullptr;
    } else {
        parent.m_overstack = this;
        KeepSingleAlive(this);
        parent.m_flags |= ResultBox::OverStack;
    }
    m_has_oob_content = true;
    // What was placed stays this page's; the rest waits for the next one.
    m_children = child.m_placed;
    // The chain changes hands: the child's pointer is cleared before the append, so the two do not
    // both claim the same elements.
    iMutableElement* rest = child.m_overstack;
    child.m_overstack = nullptr;
    AppendOverstack(rest);
    // Children that follow one another along the flow cannot go on past an unfinished one. The
    // carried chain becomes the group's children at once, and placement stops. In other
    // arrangements it waits in the overstack until the next FlushPage.
    if (m_secondary_direction == context.m_flow_side && m_align[1] == eSeriesPlacementNextTo) {
        FlushPage();
        return nullptr;
    }
    // The siblings after the child are placed on this page: the carried
    // chain ends before them, or the next page would place them again.
    if (child.m_next != nullptr) {
        for (iConstElement* e = m_overstack_node; e != nullptr;) {
            iMutableElement* working = e->TryMutable();
            if (working == nullptr) break;
            if (working->NextElement() == child.m_next) {
                // The cast selects the overload for immutable siblings, as a bare nullptr would
                // fit both. The tail moves to the cut, so that later appends continue from there.
                working->SetSibling(static_cast<iConstElement*>(nullptr));
                m_overstack_tail = working;
                break;
            }
            e = working->NextElement();
        }
    }
    return child.m_next;
}

// Works out how far a child has to move along d's axis for the group's alignment, and stores it in
// the child as pre-move and post-move. For next-to alignment it also advances the cursor and uses
// up room, so the children must come in order.
void MutableElementGroup::NodePositionChild(NodePlacementState& state, ResultBox& child, UInt8 d) {
    d &= 3;
    const UInt8 axis = AxisOf(d);
    const UInt8 o = Opposite(d);
    // Directions 2 and 3 count as positive, the other two as negative.
    const Int64 s = (d & 2) != 0 ? 1 : -1;
    PaginationContext& ctx = *state.m_child_context;
    BoxExtent& E = ctx.m_available;
    const BoxExtent X = child.BlockExtent();
    Int64 offset = 0;
    Int64 move = 0;
    Int64 reach = 0;
    switch (m_align[axis]) {
        case eSeriesPlacementStart:
        case eSeriesPlacementNextTo:
            offset = Int64{CollapsedMargin(E.m_margin[o], X.m_margin[o])} + X.m_extent[o] - E.m_extent[o];
            move = -s * offset;
            break;
        case eSeriesPlacementCentered:
            offset = AlignWithinForDirection(d, eAlignMiddle, E, X);
            move = -s * offset;
            break;
        case eSeriesPlacementEnd: {
            const Int64 b = Int64{CollapsedMargin(E.m_margin[d], X.m_margin[d])} + X.m_extent[d] - E.m_extent[d];
            offset = -b;
            move = s * b;
            break;
        }
        default: break;
    }
    child.SetPreMove(d, SaturateToInt32(offset));
    child.SetPostMove(d, SaturateToInt32(move));
    // A child that was refused, or that has neither content nor a drawable, does not enlarge the
    // group's extent.
    const bool takes_space = !(child.Has(ResultBox::CouldNotPlace) || (child.Has(ResultBox::NoContent) && child.m_drawable == nullptr));
    if (m_align[axis] == eSeriesPlacementNextTo) {
        // The next child starts past this one, its margin collapsing with
        // this one's trailing margin.
        reach = offset + X.m_extent[d];
        // The cursor follows: what comes next starts where this one ends.
        const Int64 advance = reach + E.m_extent[o];
        Int32& cursor = axis == 0 ? ctx.m_x : ctx.m_y;
        // The room on side o holds the negated reach so far, so adding it leaves just the new
        // part. If the first child reaches 60, the cursor moves 60 and the room becomes -60. A
        // second child with a collapsed margin of 8 and size 30 has offset 68 and reach 98, and
        // the cursor moves by 38.
        cursor = SaturateToInt32(Int64{cursor} + s * advance);
        E.m_extent[o] = SaturateToInt32(-reach);
        // The trailing margin is left open here, to be collapsed with the next child's leading
        // margin.
        E.m_margin[o] = X.m_margin[d];
        if (takes_space) m_extents[axis] = SaturateToInt32(std::max<Int64>(m_extents[axis], reach + X.m_margin[d]));
    } else if (takes_space) {
        // Without stacking, children share the axis, so the largest full span counts and not the
        // sum.
        const Int64 full = Int64{X.m_extent[o]} + X.m_extent[d] + X.m_margin[o] + X.m_margin[d];
        m_extents[axis] = SaturateToInt32(std::max<Int64>(m_extents[axis], full));
    }
}

// Merges the child into the parent box on both axes, each by its own alignment. The extents are
// converted to records and back because AccumulateChildExtent works on records.
void MutableElementGroup::NodeMergeChildExtents(NodePlacementState& state, ResultBox& child) {
    ResultBox& parent = *state.m_parent_box;
    ExtentRecord group = GroupRecordOf(parent.BlockExtent());
    const ExtentRecord placed = GroupRecordOf(child.BlockExtent());
    for (UInt8 d : {m_primary_direction, m_secondary_direction})
        AccumulateChildExtent(group, placed, d & 3, m_align[AxisOf(d & 3)], m_copy_none_margins);
    parent.SetBlockExtent(GroupExtentOf(group));
}

}  // namespace kzr::Layout

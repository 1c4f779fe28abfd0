/*
 * Takes the result of placing one element and gives it a position on the current line, with the
 * arithmetic for line heights, decimal tabs and line numbers alongside. PlaceElement gets the
 * result and passes it to ProcessResult, which either holds it in the open tab segment or sends it
 * on to PlaceBoxIntoContext. That method advances the context, merges the box into m_range_box and
 * adds its content at once, or queues it in m_post_resize for FlushPostResizeBoxes to place later.
 * m_range_advance is the shared pen position along the range, so offsets must be taken from it
 * before it is moved on. The free functions at the top hold no state and saturate their sums
 * instead of overflowing.
 */
#include "Layout/Paginate/LinePlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Layout/Model/BoxGeometry.h"

namespace kzr::Layout {

// Puts the number where the placeholder stands and keeps the text on both sides. Without a
// placeholder the number comes first, and as many leading bytes of the format as the placeholder
// is long are dropped.
std::string LineNumberText(std::string_view format, std::string_view number) {
    const size_t at = format.find(kLineNumberPlaceholder);
    std::string text;
    if (at == std::string_view::npos) {
        // Short formats: the tail starts past their end, so there is none.
        text.assign(number);
        if (format.size() > kLineNumberPlaceholder.size()) text.append(format.substr(kLineNumberPlaceholder.size()));
        return text;
    }
    text.reserve(format.size() + number.size());
    text.append(format.substr(0, at));
    text.append(number);
    text.append(format.substr(at + kLineNumberPlaceholder.size()));
    return text;
}

// Adds the start value to the counter and tells whether the sum is a multiple of count_by. Counter
// 4 with start 1 gives 5, which is due for a count_by of 5; start 0 gives 4, which is not. The sum
// is stored in shown even when the answer is false.
bool LineNumberDue(Int64 counter, Int64 start, Int64 count_by, Int64* shown) {
    // Both come from the document: keep the sum in range.
    Int64 n;
    // A sum can only overflow when both terms have the same sign, so the sign of start alone tells
    // which end of the range to hold it at.
    if (__builtin_add_overflow(counter, start, &n)) n = start < 0 ? std::numeric_limits<Int64>::min()
                                                                  : std::numeric_limits<Int64>::max();
    if (shown) *shown = n;
    // A step below 1 numbers each line, and returning here also keeps a zero divisor away from the
    // remainder below.
    if (count_by < 1) return true;
    return n % count_by == 0;
}

namespace {

Int32 LinePlacementRound(double value) { return SaturateToInt32(RoundHalfEvenSaturated(value)); }

}  // namespace

// Gives the extents above and below the baseline, in layout units, from the font's values and the
// paragraph's line height. Scaling by a multiple above 1 goes into the separate extra fields, so
// the text's own extents stay readable. The baseline shift comes last and is therefore not scaled.
LineStyleExtents LineExtentsFor(Int32 ascent, Int32 descent, bool no_descent, double line_height_points,
                                double multiple, Int32 mode, double baseline_shift_points, Int32 layout_mode) {
    LineStyleExtents e;
    e.m_upper = ascent;
    e.m_lower = no_descent ? 0 : descent;
    const double natural = double(ascent) + double(descent);
    const double value = line_height_points * 40.0;
    // An exact height ignores the font and splits 80 to 20 around the baseline: 12 points are 480
    // units, so 384 go above and 96 below.
    if (mode == LineHeightExact) {
        e.m_lower = std::max(0, LinePlacementRound(0.2 * value));
        e.m_upper = std::max(0, LinePlacementRound(0.8 * value));
    } else if (mode == LineHeightAtLeast) {
        // The larger of font height and requested height is split 80 to 20 as well. Ascent 400 and
        // descent 100 with 12 points requested give 500, so 400 above and 100 below. The descent
        // counts here even with no_descent set.
        const double h = std::isnan(value) ? natural : std::max(natural, value);
        e.m_lower = std::max(0, LinePlacementRound(0.2 * h));
        e.m_upper = std::max(0, LinePlacementRound(0.8 * h));
    } else if (mode != LineHeightGridMultiples && std::isfinite(multiple)) {
        // A multiple below 1 shrinks the extents themselves and leaves no extra: at 0.8, 400 and
        // 100 become 320 and 80.
        if (multiple < 1.0) {
            e.m_upper = LinePlacementRound(e.m_upper * multiple);
            e.m_lower = LinePlacementRound(e.m_lower * multiple);
        } else if (multiple > 1.0) {
            // Layout mode 3 spreads the added space over both sides; the other modes put it all
            // below. For ascent 400, descent 100 and a multiple of 1.5, mode 3 adds 200 above and
            // 50 below, the others 250 below. That last figure comes from the full natural height,
            // so no_descent does not reduce it.
            if (layout_mode == 3) {
                e.m_upper_extra = LinePlacementRound(e.m_upper * (multiple - 1.0));
                e.m_lower_extra = LinePlacementRound(e.m_lower * (multiple - 1.0));
            } else {
                e.m_lower_extra = LinePlacementRound(natural * (multiple - 1.0));
            }
        }
    }
    // An exact line keeps its height whatever the shift. Otherwise a raised baseline moves space
    // from below to above, each side stopping at zero: a shift of 3 points is 120 units, so 400
    // and 100 become 520 and 0.
    if (mode != LineHeightExact) {
        const Int32 shift = LinePlacementRound(baseline_shift_points * 40.0);
        if (shift > 0) {
            e.m_lower = std::max<Int64>(0, Int64(e.m_lower) - shift);
            e.m_upper = SaturateToInt32(Int64(e.m_upper) + shift);
        } else if (shift < 0) {
            e.m_lower = SaturateToInt32(Int64(e.m_lower) - shift);
            e.m_upper = SaturateToInt32(std::max<Int64>(0, Int64(e.m_upper) + shift));
        }
    }
    return e;
}

// Merges one side of a line with another item's extent and extra space so that the farther outer
// edge wins. With 400 plus 0 against 300 plus 250 the outer edge is 550, so the extent stays 400
// and the extra becomes 150. The extra is what remains beyond the larger extent, not the larger of
// the two extras.
void ExtendAxisExtent(Int32& extent, Int32& extra, Int32 other_extent, Int32 other_extra) {
    const Int64 outer = std::max(Int64(extent) + extra, Int64(other_extent) + other_extra);
    if (extra < 0 || other_extra < 0) {
        extent = SaturateToInt32(outer);
        extra = std::min(extra, other_extra);
        return;
    }
    extent = std::max(extent, other_extent);
    extra = SaturateToInt32(outer - extent);
}

// Looks for the end of the number's whole part and can go on from run to run. State 1 means no
// digit yet, 2 means inside the number, 3 means the end is found; other states return at once with
// the full length. "12,345.6" ends at byte 6. A number split into "12" and ".5" returns state 2
// with 2 bytes, then state 3 with 0 bytes.
DecimalTabScan ScanDecimalTab(Int32 state, std::string_view text) {
    DecimalTabScan scan{state, text.size()};
    if (state != 1 && state != 2) return scan;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A point ends the search even before a digit, so ".5" aligns at its very start.
        if (c == '.') {
            scan.m_state = 3;
            scan.m_number_bytes = i;
            return scan;
        }
        if (c >= '0' && c <= '9') {
            scan.m_state = 2;
        } else if (c != ',' && scan.m_state == 2) {
            // Once digits have begun, a character other than a digit or a comma ends the number
            // just as a point would: "Total 12 kg" stops at byte 8, the space after 12. Letters
            // before the first digit are passed over.
            scan.m_state = 3;
            scan.m_number_bytes = i;
            return scan;
        }
    }
    return scan;
}

}  // namespace kzr::Layout

// ---- the line builder's placement of results ------------------------------------------------------------

#include "Layout/Model/CommentMarker.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Model/MutableLeafElements.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/RunPlacementState.h"
#include "Layout/Model/TextRunPlacer.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Model/RunTextBuffer.h"
#include "Layout/Paginate/ColumnsAndNotes.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/TextRunOutput.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Style/LineMetrics.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

namespace {

constexpr std::string_view kPlacementHashSign = "#";

// A direction is two bits: bit 0 picks the axis (set for y) and bit 1 the sign (set for increasing
// coordinates). The tests on d & 1 and d & 2 throughout this code rely on that.
UInt8 PlacementInlineDir(const PaginationContext& context) { return context.m_cross_side & 3; }
UInt8 PlacementBlockDir(const PaginationContext& context) { return context.m_flow_side & 3; }

// These elements count neither for the line's white-space state nor as its last placed element.
bool PlacementTakesNoBreakPart(const iConstElement* element) {
    if (element == nullptr) return true;
    if (element->GetTypeId() == TypeId::kMutableFloatingBox) return true;
    return element->IsMarker();
}

UInt32 PlacementLayoutMode(const PaginationContext& context) {
    const iFlowDocument* document = context.Core().m_document;
    return document ? document->LayoutMode() : 0;
}

// Advances the context by a box along the inline direction `d` (see LineAdvanceContext in the line
// builder): the leading distance covers the gap to the area's start, the box's side it comes from and
// the collapsed margin; the trailing one its other side. Nothing of the area stays behind the cursor.
void PlacementAdvance(PaginationContext& context, const BoxExtent& box, UInt8 d, Int32& leading, Int32& trailing) {
    const UInt8 o = Opposite(d);
    BoxExtent& a = context.m_available;
    // A negative extent behind the cursor means the area starts further on, and the pen must cross
    // that distance first. An extent of -30, a box side of 10 and no margins give a leading
    // distance of 40.
    const Int64 gap = std::max<Int64>(0, -Int64(a.m_extent[o]));
    leading = SaturateToInt32(gap + box.m_extent[o] + CollapsedMargin(a.m_margin[o], box.m_margin[o]));
    trailing = box.m_extent[d];
    const Int64 step = Int64(leading) + trailing;
    Int32& cursor = (d & 1) ? context.m_y : context.m_x;
    cursor = SaturateToInt32(Int64(cursor) + ((d & 2) ? step : -step));
    // The room ahead may go below zero when the box is wider than what was left; it is not clamped
    // here.
    a.m_extent[d] = SaturateToInt32(Int64(a.m_extent[d]) - step);
    a.m_extent[o] = 0;
    // The box's far margin becomes the area's near margin, so the next box collapses its own
    // margin against it instead of adding both.
    a.m_margin[o] = box.m_margin[d];
}

// Images and inline boxes: what an exact line height holds to the line's own extents.
bool PlacementIsInlineObject(const iConstElement* element) {
    const ElementTypeId id = element->GetTypeId();
    return id == TypeId::kMutableImage || id == TypeId::kMutableBox;
}

// Takes a box that must wait out of its parent's way: its block no longer holds the parent back and keeps
// its content until it is added to a parent again (as a block does with a child still open when the block
// itself is finished).
void PlacementSetAside(ResultBox& box) {
    ContentBlock& block = box.Block();
    if (!block.m_parent.IsValid()) return;
    block.SetMaxTarget(ContentBlock::ePreBuffer);
    block.DetachFromParent();
    block.m_parent = ContentHandle();
}

// Stores the pen movement around a box: leading before its content, trailing after it. Towards
// increasing x, 40 and 500 become +40 and +500; in the opposite direction both are negative. A
// pre-move already set on the block is kept, while the post-move is always replaced.
void PlacementSetMoves(ResultBox& box, UInt8 d, Int32 leading, Int32 trailing) {
    ContentBlock& block = box.Block();
    const Int32 sign = (d & 2) ? 1 : -1;
    if (d & 1) {
        block.m_post_move.m_y = trailing * sign;
        block.m_post_move.m_has_y = true;
        if (!block.m_pre_move.m_has_y) {
            block.m_pre_move.m_y = leading * sign;
            block.m_pre_move.m_has_y = true;
        }
    } else {
        block.m_post_move.m_x = trailing * sign;
        block.m_post_move.m_has_x = true;
        if (!block.m_pre_move.m_has_x) {
            block.m_pre_move.m_x = leading * sign;
            block.m_pre_move.m_has_x = true;
        }
    }
}

}  // namespace

// Places one element, updates the line's bookkeeping and then decides whether the line goes on in
// the same range, moves to the next one or ends. The bookkeeping that needs the box comes before
// ProcessResult, since that call can move the box's content into a queue.
void LineBuilder::PlaceElement(iMutableElement* element, ResultBox& box, PaginationContext& context,
                               LineWhitespace& whitespace, MutableTextRun*& first_flagged_run) {
    const UInt8 ia = PlacementInlineDir(context) & 1;
    const bool text_run = element->GetTypeId() == TypeId::kMutableTextRun;
    m_current_el = element;
    // Under a footnote limit the reference after it ends the body: its line
    // goes to the next page with it.
    const bool footnote_reference = element->GetTypeId() == TypeId::kMutableReference;
    if (footnote_reference && context.Core().m_footnote_limit_in_force) {
        PaginationContextCore& core = context.Core();
        // Compared unsigned: the limit -1 never limits.
        const UInt32 index = static_cast<UInt32>(core.m_pagination_state.m_footnote_references);
        // With a limit of 2, a count of 2 still passes and 3 stops the line. The return comes
        // before anything is placed, so m_current_el still names the reference and the box is
        // untouched.
        if (index > static_cast<UInt32>(core.m_footnote_limit)) {
            core.m_footnote_limit_reached = true;
            m_end_reason = LineEndReason::StopHere;
            return;
        }
    }
    if (text_run) {
        const iTextStyle* style = element->GetTextStyle();
        // Only runs on the paragraph's first line raise the largest size.
        if (m_line_count == 0 && style) m_largest_size = std::max(m_largest_size, style->GetFontSize());
        // The flag's earlier state is remembered so that the cleanup after placing clears only
        // what the reordering pass itself set. The no-wrap flag below is handled in the same way.
        const bool had_plain = (context.m_flags[ia] & 0x8u) != 0;
        if (m_reordering_pass) context.m_flags[ia] |= 0x8u;
        MutableTextRun* run = static_cast<MutableTextRun*>(element);
        // A run can come here several times, one piece after another. Only its first visit records
        // the cursor, so the entry keeps the position from before the line took any of it.
        if (std::none_of(m_run_starts.begin(), m_run_starts.end(), [run](const auto& e) { return e.first == run; }))
            m_run_starts.emplace_back(run, run->State().Cursor());
        const UInt32 first_span = run->State().Cursor();
        // The visual pieces hold what the first pass placed: they go on the line whole.
        const bool had_whole = (context.m_flags[ia] & e_run_no_wrap) != 0;
        if (m_reordering_pass) context.m_flags[ia] |= e_run_no_wrap;
        m_line_end.m_collecting = m_justified && !m_justification_pass;
        // This copy serves both as the state to return to when the run fails and as the base for
        // counting the gaps this run added. It is taken after m_collecting is set, so restoring it
        // does not lose that setting.
        const LineEndRecord before_run = m_line_end;
        run->SetLineEndRecord(&m_line_end);
        PlaceOrSkip(*element, context, box);
        // The run may write to the line's record only during the call above; the pointer is taken
        // back so that later use of the run cannot change this line.
        run->SetLineEndRecord(nullptr);
        if (m_reordering_pass && !had_whole) context.m_flags[ia] &= ~UInt32(e_run_no_wrap);
        // A run that could not be written leaves nothing on the line to count.
        if (box.Has(ResultBox::CouldNotPlace)) m_line_end = before_run;
        // Must follow the restore above: after a failed run both records are equal, and no gaps
        // are counted for text that is not on the line.
        if (m_line_end.m_collecting) CountJustifyGaps(before_run);
        if (m_reordering_pass && !had_plain) context.m_flags[ia] &= ~0x8u;
        // The text this pass placed, for the line's visual order.
        if (!m_reordering_pass) m_range_texts.AddRunText(context, *run, first_span, m_right_to_left);
    } else {
        PlaceOrSkip(*element, context, box);
        if (PlacementIsInlineObject(element) && ParagraphStyle() &&
            ParagraphStyle()->GetLineHeightMode() == LineHeightExact)
            FitInlineObjectToExactLine(context, box);
    }
    (void)first_flagged_run;
    if (box.Has(ResultBox::CouldNotPlace) && !m_reordering_pass) {
        // Takes the element back out of the current range's count, since it did not go there. The
        // reordering pass leaves these counts as they are.
        if (!m_range_counters.empty() && m_current_range < m_range_counters.size()) --m_range_counters[m_current_range];
        m_last_not_fitting = element;
    }
    if (((context.m_flags[0] | context.m_flags[1]) & 0x8000u) != 0 && m_range_box.m_content.IsValid())
        m_range_box.m_aux[eDownDir] = std::max(m_range_box.m_aux[eDownDir], box.m_aux[eDownDir]);
    if (!box.Has(ResultBox::CouldNotPlace)) {
        if (!PlacementTakesNoBreakPart(element) && !box.Has(ResultBox::ZeroSizeContent)) {
            const bool white = box.Has(ResultBox::IsAllWhiteSpace);
            if (!whitespace.m_seen) {
                whitespace.m_seen = true;
                // The first counted element sets the value and later ones can only turn it false,
                // so a line with nothing counted is told apart by m_seen.
                whitespace.m_all_white = white;
            } else {
                whitespace.m_all_white = whitespace.m_all_white && white;
            }
            if (text_run) {
                // The first text behind a decimal tab starts the search for its separator.
                if (TabPending() && m_tab.GetAlignment() == 4 && m_tab_entries.empty() && m_decimal_state == 0)
                    m_decimal_state = 1;
                if (box.IsValid())
                    DecimalTabPosition(context, *static_cast<MutableTextRun*>(element), box.BlockExtent(), m_tab_extents);
                ++m_elements_consumed;
                m_last_placed = element;
            } else if (!box.Has(ResultBox::BreakSequence)) {
                m_last_placed = element;
            }
        }
        // The offset goes to the next box that was placed and is valid, and is then used up. The
        // padding stops at zero: 300 with an offset of -400 becomes 0.
        if (m_pending_upper_offset != 0 && box.IsValid()) {
            ContentBlock& block = box.Block();
            const UInt8 up = Opposite(PlacementBlockDir(context));
            block.m_padding[up] = SaturateToInt32(std::max<Int64>(0, Int64(block.m_padding[up]) + m_pending_upper_offset));
            m_pending_upper_offset = 0;
        }
    }
    ProcessResult(context, box, element);
    // Laid again in display order, each range takes back the text it had.
    if (m_reordering_pass && m_range_texts.StartsLaterRange(m_current_el)) {
        // ProcessResult has already moved m_current_el to the following element. When that one
        // belongs to a later range, the current range is finished even if it has room left.
        if (!NextRange(context, false) && m_end_reason == LineEndReason::None) m_end_reason = LineEndReason::Ordinary;
        return;
    }
    if (box.Has(ResultBox::CouldNotPlace)) {
        // Without ranges there is nowhere else to try, so the line ends before this element. With
        // ranges, control falls through to the NextRange call at the end, which may offer another
        // place.
        if (m_range_count == 0) {
            m_end_reason = LineEndReason::Ordinary;
            return;
        }
    } else if (!box.Has(ResultBox::NoContent) && box.m_next != nullptr && !box.Has(ResultBox::BreakSequence)) {
        return;
    }
    // Reached when the range is done: the element failed, placed no content, was the last or broke
    // the line. If no further range follows, the line ends, but a reason set earlier is not
    // overwritten.
    if (!NextRange(context, false) && m_end_reason == LineEndReason::None) m_end_reason = LineEndReason::Ordinary;
}

// Cuts the box's extents down to those of the exact line before ProcessResult merges it into the
// range. With 384 above and 96 below, an object of 600 above and 0 below becomes 384 and 96, while
// one of 300 and 50 stays as it is because its total of 350 fits above the baseline.
void LineBuilder::FitInlineObjectToExactLine(PaginationContext& context, ResultBox& box) {
    if (!box.IsValid() || box.Has(ResultBox::CouldNotPlace | ResultBox::NoContent)) return;
    const UInt8 sd = PlacementBlockDir(context);
    const UInt8 up = Opposite(sd);
    ContentBlock& block = box.Block();
    const Int32 upper = m_default_extents.m_extent[up];
    const Int32 lower = std::max(0, m_default_extents.m_extent[sd]);
    // An object taller than the line's upper extent would make the exact line taller: it keeps to the
    // line's extents and its drawing runs over the lines around it.
    if (Int64(block.m_padding[up]) + block.m_padding[sd] <= upper) return;
    block.m_padding[up] = std::min(block.m_padding[up], std::max(0, upper));
    block.m_padding[sd] = lower;
}

// Routes a result by whether a tab is still waiting for its text. The flags are merged into the
// range first, so they are recorded even for a result that could not be placed or is held back.
void LineBuilder::ProcessResult(PaginationContext& context, ResultBox& box, iMutableElement* element) {
    if (!element) KZR_LAYOUT_ASSERT_FAIL("el");
    m_range_box.m_flags |= box.m_flags;
    if (AsCommentMarker(element)) TrackCommentAnchor(context, element);
    if (TabPending()) {
        ProcessTabbedResult(context, box, element);
        return;
    }
    ProcessResultNoTabs(context, box, element);
    m_current_el = box.m_next;
}

// Collects the boxes behind a tab until their total width is known, because the tab's own width
// depends on it. The segment ends when the text has used up the room, an element fails, the
// elements run out or a break comes.
void LineBuilder::ProcessTabbedResult(PaginationContext& context, ResultBox& box, iMutableElement* element) {
    const UInt8 id = PlacementInlineDir(context);
    // Kept so that this box's share can be taken out again if the segment is closed without it.
    const BoxExtent saved = m_tab_extents;
    const BoxExtent extent = box.IsValid() ? box.BlockExtent() : BoxExtent{};
    if (!m_tab_entries.empty()) {
        m_tab_extents.MergeAxisExtent(id, extent);
    } else {
        const UInt8 o = Opposite(id);
        const BoxExtent& a = context.m_available;
        // Taken once, with the segment's first box: where the segment begins relative to the
        // cursor. Later boxes only widen m_tab_extents.
        m_tab_width = SaturateToInt32(Int64(a.m_extent[o]) - CollapsedMargin(a.m_margin[o], extent.m_margin[o]) -
                                      extent.m_extent[o]);
        m_tab_extents = BoxExtent{};
        m_tab_extents.Merge(extent, IntVec2{});
    }
    const Int64 position = m_tab.GetPosition();
    const Int64 width = Int64(m_tab_extents.m_extent[id]) + m_tab_extents.m_extent[Opposite(id)];
    const bool could_not = box.Has(ResultBox::CouldNotPlace);
    auto place_normally = [&]() {
        ProcessResultNoTabs(context, box, element);
        m_current_el = box.m_next;
    };
    // With a position of 2000 and an m_tab_width of 300, a width of 1600 leaves 100 and the box is
    // held. A width of 1800 gives -100, so the segment is resolved now.
    if (position - m_tab_width - width < 0 || could_not) {
        const Int32 alignment = m_tab.GetAlignment();
        // In that second case alignment 2 stays, since 2000 - 1800 is above zero; at a width of
        // 2100 it would not. Without keep, the alignment falls back to 1 and the extents lose this
        // box.
        const bool keep = !could_not && ((alignment == 2 && position - width > 0) || (alignment == 4 && width != 0));
        if (!keep) {
            m_tab.SetAlignment(1);
            m_tab_extents = saved;
        }
        // The held boxes must reach the line before this one, or the text would come out in the
        // wrong order.
        FinishTabSegment(context);
        place_normally();
        return;
    }
    // The range must be free of this box while it waits, so that the next element's box can be
    // opened under it.
    if (box.IsValid()) PlacementSetAside(box);
    TabSegmentEntry entry;
    entry.m_element = element;
    entry.m_box = std::make_unique<ResultBox>();
    *entry.m_box = std::move(box);
    m_tab_entries.push_back(std::move(entry));
    const ResultBox& kept = *m_tab_entries.back().m_box;
    // Read before the call below, which can empty m_tab_entries and destroy the box that kept
    // refers to.
    m_current_el = kept.m_next;
    if (kept.m_next == nullptr || kept.Has(ResultBox::BreakSequence)) FinishTabSegment(context);
}

void LineBuilder::FinishTabSegment(PaginationContext& context) {
    if (TabPending()) ResolveTabSegment(context);
    // A tab that is still pending keeps its entries for a later call; an empty list means the
    // resolution has placed them all.
    if (TabPending() || m_tab_entries.empty()) return;
    // What the resolution left behind goes on the line where the pen is (as behind a left tab) rather than
    // being lost with the line.
    std::vector<TabSegmentEntry> left = std::move(m_tab_entries);
    m_tab_entries.clear();
    for (TabSegmentEntry& entry : left) {
        if (entry.m_element && entry.m_box) ProcessResultNoTabs(context, *entry.m_box, entry.m_element);
    }
}

// Places a result on the line without regard to tabs. Once an overstack chain has begun, later
// boxes also pass through PlaceOverstackNode, even those that bring no node of their own.
void LineBuilder::ProcessResultNoTabs(PaginationContext& context, ResultBox& box, iMutableElement* element) {
    if (box.m_overstack != nullptr || m_overstack_head != nullptr) PlaceOverstackNode(context, box);
    PlaceBoxIntoContext(box, context, PlacementInlineDir(context), element);
    // After placement a box may still hold content only if it waits for a resize downwards; any
    // other box must have been handed over or released by now.
    if (box.IsValid() && !box.NeedsPostResize(eDownDir))
        KZR_LAYOUT_ASSERT_FAIL("!new_bb.IsValid() || new_bb.NeedsPostResize(eDownDir)");
}

// Puts one box on the range. The order matters: the context is advanced first to get the leading
// and trailing distances, the box's offset is then computed from the old m_range_advance, and only
// the last line moves that on.
void LineBuilder::PlaceBoxIntoContext(ResultBox& box, PaginationContext& context, UInt8 inline_dir,
                                      iMutableElement* element) {
    if (!element) KZR_LAYOUT_ASSERT_FAIL("el");
    if (box.NothingPlaced()) {
        // Nothing of it goes on this range; a box held open under the range would keep the next element's
        // box from being made there, so it is dropped now (or, drawing something, finished and added).
        if (box.IsValid() && box.m_drawable != nullptr) {
            box.FinalizeContent();
            m_range_box.AddChildContent(box);
            if (box.m_content.IsValid()) box.ReleaseContent();
        } else {
            box.DiscardContentBlock();
        }
        return;
    }
    if (!box.IsValid()) return;
    // Something is on the line now: what follows is no longer its first item.
    UpdateContextAfterPlacement(context, element, box);
    const UInt8 d = inline_dir & 3;
    const UInt8 sd = PlacementBlockDir(context);
    BoxExtent extent = box.BlockExtent();
    Int32 leading = 0;
    Int32 trailing = 0;
    PlacementAdvance(context, extent, d, leading, trailing);
    ++m_items_placed;
    // Content of zero size counts as an item on the line, but not as a box and not in the placed
    // width.
    if (!box.Has(ResultBox::ZeroSizeContent)) {
        ++m_boxes_placed;
        m_placed_extent = SaturateToInt32(Int64(m_placed_extent) + extent.m_extent[d]);
        if (!box.Has(ResultBox::HasCharPosition)) MarkCharPosition(box.Block(), trailing, 0, 0);
    }
    PlacementSetMoves(box, d, leading, trailing);
    // Where the box lies from the range's origin: with 800 already advanced, an origin of 0 and a
    // leading distance of 20 it is 820, negated when the line runs towards decreasing coordinates.
    const Int64 offset = Int64(leading) + m_range_advance - m_range_origin;
    IntVec2 at;
    at[d & 1] = SaturateToInt32((d & 2) ? offset : -offset);
    m_range_box.MergeChildExtent(box, at);
    // Applies to the last element only, and once, as the count is no longer zero afterwards. When
    // the room left is less than the space after, this is noted and the oversize flag is cleared,
    // which has to follow the merge above.
    if (box.m_next == nullptr && m_space_after_count == 0 && (context.m_flags[sd & 1] & 0x4u) != 0) {
        const Int32 room = context.m_available.AxisAlignOffset(sd, m_range_box.BlockExtent());
        if (room < m_space_after) {
            m_space_after_count = 1;
            m_range_box.m_flags &= ~UInt32(ResultBox::PlacedOversize);
        }
    }
    // Text with decorations: the line draws them across the runs it placed. Spaces carry them too: an
    // underlined tab, or a rule made of a struck-through stretched space.
    if (element->GetTypeId() == TypeId::kMutableTextRun || element->GetTypeId() == FlexibleSpace::kTypeId)
        AddDecorationRun(context, element, SaturateToInt32(Int64(leading) - extent.m_extent[Opposite(d)]),
                         SaturateToInt32(Int64(extent.m_extent[d]) + extent.m_extent[Opposite(d)]));
    // Once one box waits, those after it wait too, even if they need no resize, so that the
    // content is added to the range in line order.
    const bool deferred = box.NeedsPostResize(sd) || !m_post_resize.empty() || TabPending();
    if (deferred) {
        // The box waits apart from the range, so that the elements after it can still be placed into the
        // range; the range moves the pen past it now, and the box goes to its place when it is flushed.
        PlacementSetAside(box);
        PendingResize pending;
        // Uses the advance from before this box; FlushPostResizeBoxes later measures its way back
        // from the pen to this offset.
        pending.m_offset = SaturateToInt32(Int64(m_range_advance) - m_range_origin + leading);
        pending.m_box = std::make_unique<ResultBox>();
        *pending.m_box = std::move(box);
        m_post_resize.push_back(std::move(pending));
        const Int32 step = SaturateToInt32((Int64(leading) + trailing) * ((d & 2) ? 1 : -1));
        if (d & 1) {
            m_range_box.Block().MoveTo(0, step);
        } else {
            m_range_box.Block().MoveTo(step, 0);
        }
    } else {
        if (element->GetTypeId() == TypeId::kMutableTextRun) box.m_drawable = nullptr;
        box.FinalizeContent();
        m_range_box.AddChildContent(box);
        if (box.m_content.IsValid()) box.ReleaseContent();
    }
    m_range_advance = SaturateToInt32(Int64(m_range_advance) + leading + trailing);
}

// Appends the box's overstack node to the line's own chain. The node is cut from its previous
// sibling before it is linked here, so it does not hang in two chains, and the box's pointer is
// cleared so that it cannot be queued again.
void LineBuilder::PlaceOverstackNode(PaginationContext& context, ResultBox& box) {
    if (box.m_overstack == nullptr) {
        if (!box.IsValid()) KZR_LAYOUT_ASSERT_FAIL("box.IsValid()");
        // A placed result is carried in a working box that takes over its content; until boxes can take a
        // result's content, it stays on this line.
        return;
    }
    iMutableElement* node = box.m_overstack;
    box.m_overstack = nullptr;
    DetachFromPrev(node);
    KeepSingleAlive(node);
    if (m_overstack_tail) {
        m_overstack_tail->SetSibling(node);
    } else {
        m_overstack_head = node;
    }
    m_overstack_tail = node;
}

// Resizes the waiting boxes that need it and adds all of them to the range in the order they were
// queued. The work runs on a copy of the context, one level deeper, so the line's own context does
// not change.
void LineBuilder::FlushPostResizeBoxes(PaginationContext& context) {
    if (m_post_resize.empty()) return;
    PaginationContext child = context;
    child.m_depth = context.m_depth + 1;
    const UInt8 sd = PlacementBlockDir(context);
    const UInt8 id = PlacementInlineDir(context);
    // Where the pen stands in the range now: every box is moved there from it and back.
    const Int64 pen = Int64(m_range_advance) - m_range_origin;
    for (PendingResize& pending : m_post_resize) {
        ResultBox& box = *pending.m_box;
        if (!box.IsValid()) continue;
        if (box.NeedsPostResize(sd)) box.DoPostResize(sd, child);
        ContentBlock& block = box.Block();
        // With the pen at 900 and a box recorded at 200, the box moves by -700 before its content
        // and +700 after it, leaving the pen where it was. These moves replace the ones
        // PlacementSetMoves stored, because the range already moved its pen past the box when it
        // was queued.
        const Int32 along = SaturateToInt32((Int64(pending.m_offset) - pen) * ((id & 2) ? 1 : -1));
        block.m_pre_move.m_x = (id & 1) ? 0 : along;
        block.m_pre_move.m_y = (id & 1) ? along : 0;
        block.m_pre_move.m_has_x = block.m_pre_move.m_has_y = true;
        block.m_post_move.m_x = -block.m_pre_move.m_x;
        block.m_post_move.m_y = -block.m_pre_move.m_y;
        block.m_post_move.m_has_x = block.m_post_move.m_has_y = true;
        box.FinalizeContent();
        m_range_box.AddChildContent(box);
        if (box.m_content.IsValid()) box.ReleaseContent();
    }
    m_post_resize.clear();
}

// Sets the point in the tab segment that is to stand at the tab stop. With 300 units of earlier
// text and a whole part 240 wide, it is 540. segment_extent must not include this run yet. Once
// the end of the number is found, later runs return at once and the position stays.
void LineBuilder::DecimalTabPosition(PaginationContext& context, MutableTextRun& run, const BoxExtent& run_extent,
                                     const BoxExtent& segment_extent) {
    if (m_decimal_state != 1 && m_decimal_state != 2) return;
    const std::string_view text = run.Text();
    const DecimalTabScan scan = ScanDecimalTab(m_decimal_state, text);
    m_decimal_state = scan.m_state;
    const UInt8 id = PlacementInlineDir(context);
    Int64 width = 0;
    // If the number does not end in this run, the run's measured width is used as it is. Otherwise
    // only the bytes before the end are shaped again, and an end at byte 0 adds nothing.
    if (scan.m_number_bytes == text.size()) {
        width = Int64(run_extent.m_extent[id]) + run_extent.m_extent[Opposite(id)];
    } else if (scan.m_number_bytes > 0) {
        const iTextStyle* style = run.GetTextStyle();
        if (style) {
            const ShapedText shaped = ShapeText(context, text.substr(0, scan.m_number_bytes), nullptr, *style, false);
            // Shaped records are in layout units already; only the style's horizontal scaling applies.
            width = TotalAdvance(shaped.glyphs, shaped.count, style->GetXScaling());
        }
    }
    m_decimal_position = SaturateToInt32(Int64(segment_extent.m_extent[id]) + segment_extent.m_extent[Opposite(id)] + width);
}

// Merges a text style's line extents into the given ones instead of replacing them, so calls for
// several styles build up one line. The extra spacing is kept in the margin slots, apart from the
// extents of the text.
void LineBuilder::SetLineExtentsFromStyle(const iTextStyle& text_style, const iParagraphStyle& paragraph_style,
                                          PaginationContext& context, BoxExtent& extents, bool no_descent) {
    // The style goes on in the context; its current face gives the ascent and descent (the style's size
    // alone in a measuring context).
    iTextFontState* fonts = context.Core().m_text.fonts;
    if (fonts) fonts->SetCurrentTextStyle(text_style, false);
    const LineMetrics metrics = fonts ? GetLineMetrics(context) : LineMetricsWithoutFace(text_style.GetFontSize());
    const Int32 mode = paragraph_style.GetLineHeightMode();
    double value = paragraph_style.GetLineHeight();
    if (mode == LineHeightExact) value = paragraph_style.GetLineHeightExactly();
    if (mode == LineHeightAtLeast) value = paragraph_style.GetLineHeightAtLeast();
    const LineStyleExtents e =
        LineExtentsFor(metrics.ascent, metrics.descent, no_descent, value, paragraph_style.GetLineHeightMultiple(), mode,
                       text_style.GetVerticalPositionAdjustment(), Int32(PlacementLayoutMode(context)));
    const UInt8 sd = PlacementBlockDir(context);
    const UInt8 up = Opposite(sd);
    ExtendAxisExtent(extents.m_extent[up], extents.m_margin[up], e.m_upper, e.m_upper_extra);
    ExtendAxisExtent(extents.m_extent[sd], extents.m_margin[sd], e.m_lower, e.m_lower_extra);
}

// Replaces the line's content with a row of number signs. The placed content is discarded and the
// line box opened afresh before anything is drawn; without a paragraph style or parent context the
// line is left empty but still ends normally.
void LineBuilder::FillWithHashSigns(PaginationContext& context) {
    DiscardPlacedLineContent(context, false);
    m_range_advance = 0;
    m_end_reason = LineEndReason::Ordinary;
    m_line_bb.Reset(m_parent_box);
    m_line_bb.Block().SetHeaderInt(6);
    const iParagraphStyle* style = ParagraphStyle();
    if (!style || !m_parent_context) return;
    // The parent's whole width in "#", in the paragraph's own text style.
    const PaginationContext& parent = *m_parent_context;
    const Int32 width = SaturateToInt32(std::llabs(Int64(parent.m_available.m_extent[eLeftDir]) +
                                                   parent.m_available.m_extent[eRightDir]));
    const UInt8 line_dir = context.m_cross_side & 3;
    if (width >= 1) {
        if (iTextFontState* fonts = context.Core().m_text.fonts) fonts->SetCurrentTextStyle(*style, false);
        const ShapedText shaped = ShapeText(context, kPlacementHashSign, nullptr, *style, false);
        if (shaped.count > 0) {
            const GlyphRecord& last = shaped.glyphs[shaped.count - 1];
            FillCopies copies;
            copies.glyphs = shaped.glyphs;
            copies.count = shaped.count;
            // The distance one copy takes up: the last glyph's position along the line plus its
            // own advance, which also holds if the sign is shaped into several glyphs. A copy that
            // does not advance could not fill a width, so it is not drawn.
            copies.advance = SaturateToInt32(Int64(last.x) * DirectionX(line_dir) +
                                             Int64(last.y) * DirectionY(line_dir) + last.advance);
            if (copies.advance > 0) {
                ContentBlock& block = m_line_bb.Block();
                block.SetTextState(TextStateFromStyle(*style, line_dir));
                EmitCurrentFont(context, block);
                FillLength(block, width, false, 0, kPlacementHashSign, copies, {});
            }
        }
    }
    // Done whether or not a sign was drawn, so the line keeps the height of the paragraph's style
    // and counts as having an item.
    BoxExtent extents = m_line_bb.BlockExtent();
    SetLineExtentsFromStyle(*style, *style, context, extents, false);
    m_line_bb.SetBlockExtent(extents);
    ++m_items_placed;
}

// Counts the line and, if its number is due, sets that number beside the line's start. The early
// returns on the flags and the paragraph value come before the counting, so such lines do not use
// up a number.
void LineBuilder::EmitLineNumber(PaginationContext& context, ResultBox& line_box) {
    if (((context.m_flags[0] | context.m_flags[1]) & 0x424u) != 0) return;
    if (GetParagraphStyleValue(146) != 0.0) return;
    PaginationContextCore& core = context.Core();
    const DocumentSection* section = core.m_current_section;
    const iLineNumbering* numbering = section ? section->GetLineNumbering() : nullptr;
    if (!numbering) return;
    // The counters live in the pagination state, so a discarded line or a page placed again takes its
    // counts back with it.
    PaginationState& state = core.m_pagination_state;
    // The page and section last counted are stored beside the counters. A change of either
    // restarts only the counters tied to it, and counter 0 is not reset here.
    if (state.m_line_number_page != core.m_page_counter) {
        state.m_line_number_page = core.m_page_counter;
        state.m_line_number_counters[1] = 0;
        state.m_line_number_counters[3] = 0;
    }
    if (state.m_line_number_section != state.m_section_index) {
        state.m_line_number_section = state.m_section_index;
        state.m_line_number_counters[2] = 0;
    }
    // Each counter advances whichever mode is in use, and before it is read, so the first line
    // after a reset reads 1. With start 0 and a step of 5, the fifth line is the first to show a
    // number. A full counter stays at its maximum instead of wrapping to 0.
    for (UInt32& counter : state.m_line_number_counters)
        if (counter != UINT32_MAX) ++counter;
    UInt32 counter = 0;
    switch (numbering->GetMode()) {
        case 0: counter = state.m_line_number_counters[0]; break;
        case 2: counter = state.m_line_number_counters[1]; break;
        case 3: counter = state.m_line_number_counters[2]; break;
        default: return;
    }
    Int64 shown = 0;
    if (!LineNumberDue(counter, numbering->GetNumberingStart(), numbering->GetCountBy(), &shown)) return;
    if (!line_box.IsValid() || !line_box.m_stream) return;
    const iTextStyle* style = numbering->GetStyleObject();
    if (!style) style = ParagraphStyle();
    if (!style) return;
    const std::string text = LineNumberText(numbering->GetFormat(), std::to_string(shown));
    const RunTextBufferRef buffer = RunTextBuffer::Make(text);
    MutableTextRun* run =
        MutableTextRun::MakeForText(context, nullptr, nullptr, style, ParagraphStyle(), buffer, buffer->Text());
    if (!run) return;
    AddCreatedElement(run);
    // The number is placed in a copy, so neither its width nor the flags set here affect the room
    // left for the line's text.
    PaginationContext number_context = context;
    number_context.m_depth = context.m_depth + 1;
    number_context.m_flags[0] |= 0x1109u;
    number_context.m_flags[1] |= 0x1109u;
    ResultBox box(line_box);
    box.Block().SetHeaderInt(1);
    PlaceOrSkip(*run, number_context, box);
    if (!box.IsValid()) return;
    if (box.NothingPlaced()) {
        // An empty box must be dropped here, or it would stay open under the line box.
        box.DiscardContentBlock();
        return;
    }
    // The number stands before the line's start, the settings' distance away from it; the pen comes back.
    ContentBlock& block = box.Block();
    const UInt8 id = context.m_cross_side & 3;
    const UInt8 ia = id & 1;
    // The number's full size along the line: the padding on both sides of the axis plus the extra
    // padding.
    const Int64 size = Int64(block.m_padding[ia]) + block.m_padding[ia + 2] + block.m_extra_padding[ia] +
                       block.m_extra_padding[ia + 2];
    // A size of 400 and an indent of 720 on a line running towards increasing x give a shift of
    // 1120. The pen goes back 1120, the number is drawn and ends 720 before the line's start, and
    // the post-move returns the pen by the same 1120.
    const Int32 shift = SaturateToInt32((size + numbering->GetIndent()) * ((id & 2) ? 1 : -1));
    block.m_pre_move.m_x = ia ? 0 : -shift;
    block.m_pre_move.m_y = ia ? -shift : 0;
    block.m_pre_move.m_has_x = block.m_pre_move.m_has_y = true;
    block.m_post_move.m_x = ia ? 0 : shift;
    block.m_post_move.m_y = ia ? shift : 0;
    block.m_post_move.m_has_x = block.m_post_move.m_has_y = true;
    box.FinalizeContent();
    line_box.AddChildContent(box);
    if (box.m_content.IsValid()) box.ReleaseContent();
}

}  // namespace kzr::Layout

#include "Layout/Paginate/LineBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Layout/LayoutLimits.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Model/MutableFloatingBox.h"
#include "Layout/Model/MutableParagraph.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Model/WorkingElementFactory.h"
#include "Layout/Paginate/ChildPlacement.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/LineValueLists.h"
#include "Layout/Paginate/PaginationOptions.h"
#include "Layout/Paginate/ParagraphMark.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Style/LineMetrics.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

LineGridGrowth SnapLineToGrid(Int32 height, double pitch, double min_lines) {
    LineGridGrowth growth;
    // A pitch of 0 comes from a document without a grid value: nothing to snap to.
    if (!(pitch > 0.0) || !std::isfinite(pitch) || height < 0) return growth;
    double lines = std::ceil(double(height) / pitch);
    if (std::isfinite(min_lines) && min_lines > lines) lines = min_lines;
    const Int64 snapped = RoundHalfEvenSaturated(lines * pitch);
    const Int64 extra = std::max<Int64>(0, snapped - height);
    growth.m_upper = SaturateToInt32(extra / 2);
    growth.m_lower = SaturateToInt32(extra - extra / 2);
    return growth;
}

bool LineOverflowsForHashSigns(Int32 range_advance, Int32 extent) {
    return Int64(range_advance) - Int64(extent) > 40;
}

Int32 MergeSpaceBefore(Int32 pending_margin, Int32 space_before, Int32 layout_mode) {
    if (layout_mode == 1 || layout_mode == 2) return std::max(pending_margin, space_before);
    return SaturateToInt32(Int64(pending_margin) + space_before);
}

namespace {

// Context flag bits the line builder sets and tests.
constexpr UInt32 kLineCtxPlainText = 0x8;
constexpr UInt32 kLineCtxInLine = 0x10;
constexpr UInt32 kLineCtxCollectText = 0x40;
constexpr UInt32 kLineCtxLineStarted = 0x800;
constexpr UInt32 kLineCtxLineMark = 0x10000;
constexpr UInt32 kLineCtxJustifyPass = 0x40000;
constexpr UInt32 kLineCtxNoRebuild = 0x400000;

// Paragraph-style values in points become layout units here.
Int32 LineBuilderUnits(double points) { return SaturateToInt32(RoundHalfEvenSaturated(points * 40.0)); }

UInt8 LineInlineDir(const PaginationContext& context) { return context.m_cross_side & 3; }
UInt8 LineBlockDir(const PaginationContext& context) { return context.m_flow_side & 3; }
Int32 LineDirSign(UInt8 d) { return (d & 2) ? 1 : -1; }

// The cursor on the axis of `d`.
Int32 LineCursor(const PaginationContext& context, UInt8 d) { return (d & 1) ? context.m_y : context.m_x; }

// The room of the context's available box along the axis of `d`, without its two pending margins.
Int32 LineRoomOnAxis(const PaginationContext& context, UInt8 d) {
    const BoxExtent& a = context.m_available;
    const UInt8 o = Opposite(d);
    return SaturateToInt32(Int64(a.m_extent[d]) + a.m_extent[o] - a.m_margin[d] - a.m_margin[o]);
}

UInt32 LineLayoutMode(const PaginationContext& context) {
    const iFlowDocument* document = context.Core().m_document;
    return document ? document->LayoutMode() : 0;
}

// Whether a justified line that ends with a new line is spread like the others (the document's option,
// on unless cleared).
bool LineJustifiesNewLineEnds(const PaginationContext& context) {
    const iFlowDocument* document = context.Core().m_document;
    return document == nullptr || document->PaginationOptions().GetLayoutFlag1();
}

// Elements that take no part in line breaking: marker signals, floating boxes, the null element.
bool LineTakesNoBreakPart(const iConstElement* element) {
    if (element == nullptr) return true;
    if (element->GetTypeId() == TypeId::kMutableFloatingBox) return true;
    return element->IsMarker();
}

// What a paragraph without a paragraph style of its own measures its default line with: the text style its
// handle holds (the manager's default when the handle is unset), spaced as the default paragraph style.
struct UnstyledLineStyles {
    const iTextStyle* text = nullptr;
    const iParagraphStyle* spacing = nullptr;
};
UnstyledLineStyles UnstyledParagraphLineStyles(const MutableParagraph* paragraph) {
    SimpleParagraph* source = paragraph ? paragraph->GetSource() : nullptr;
    if (source == nullptr || source->GetResourceProvider() == nullptr) return {};
    FrugalStyleManager& styles = source->GetStyleManager();
    const iTextStyle* text = source->GetTextStyle();
    return {text ? text : &styles.GetDefaultTextStyle(), &styles.GetDefaultParagraphStyle()};
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------------------

LineBuilder::LineBuilder(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                         MutableParagraph* paragraph, iConstElement* first)
    : iMutableElement(pool, context, prev), m_current_el(first), m_paragraph(paragraph) {
    if (const iParagraphStyle* style = ParagraphStyle()) m_space_after = LineBuilderUnits(style->GetSpaceAfter());
    m_tab.SetAlignment(2);
    m_tab.SetPosition(0);
}

LineBuilder::LineBuilder(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                         const LineBuilder& other)
    : iMutableElement(pool, context, prev), m_paragraph(other.m_paragraph) {
    m_current_el = CloneList(other.m_current_el, context);
    m_open_tag = other.m_open_tag;
    m_saved_upper_offset = other.m_saved_upper_offset;
    m_space_after = other.m_space_after;
    m_paragraph_start = other.m_paragraph_start;
    m_available_extent = other.m_available_extent;
    m_start_indent = other.m_start_indent;
    m_end_indent = other.m_end_indent;
    m_space_after_count = other.m_space_after_count;
    m_pending_upper_offset = other.m_pending_upper_offset;
    m_tab = other.m_tab;
    m_hint_extents = other.m_hint_extents;
    m_rebuild_requested = other.m_rebuild_requested;
    m_rebuild_pass = other.m_rebuild_pass;
    m_items_placed = other.m_items_placed;
    m_elements_consumed = other.m_elements_consumed;
    m_boxes_placed = other.m_boxes_placed;
    m_placed_extent = other.m_placed_extent;
    m_line_count = other.m_line_count;
    m_saved_line = other.m_saved_line;
    m_first_line = other.m_first_line;
    m_float_shift = other.m_float_shift;
    m_end_reason = other.m_end_reason;
    m_largest_size = other.m_largest_size;
    m_new_line_seen = other.m_new_line_seen;
    m_clear_all_pending = other.m_clear_all_pending;
    m_clear_all = other.m_clear_all;
    m_break_only = other.m_break_only;
    m_synthetic = other.m_synthetic;
    // What the line carried to the next page goes with the copy: a page that
    // is laid out again starts from a copy, and would lose it otherwise.
    if (other.m_overstack_head) {
        iConstElement* copy = CloneList(other.m_overstack_head, context);
        m_overstack_head = copy ? copy->TryMutable() : nullptr;
        const iConstElement* from = other.m_overstack_head;
        iConstElement* to = m_overstack_head;
        // Bounded by the copied chain: both walks take the same steps.
        for (; from && to; from = from->Next(), to = const_cast<iConstElement*>(to->Next())) {
            if (from == other.m_current_el && to != m_current_el) {
                // The current element is part of the carried chain: one copy of it.
                iMutableElement* own = m_current_el ? m_current_el->TryMutable() : nullptr;
                if (own && own != other.m_current_el) DestroyChain(own);
                m_current_el = to;
            }
            if (from == other.m_overstack_tail) m_overstack_tail = to->TryMutable();
        }
        if (!m_overstack_tail) m_overstack_head = nullptr;
    }
}

LineBuilder::~LineBuilder() = default;

LineBuilder* LineBuilder::Make(PaginationContext& context, MutableParagraph* paragraph, iConstElement* first) {
    return MakeWorkingElement<LineBuilder>(context, nullptr, nullptr, [](LineBuilder&) {}, paragraph, first);
}

iMutableElement* LineBuilder::Clone(PaginationContext& context, iMutableElement* prev) {
    const LineBuilder& self = *this;
    return MakeWorkingElement<LineBuilder>(context, prev, nullptr, [](LineBuilder&) {}, self);
}

void LineBuilder::KeepChildrenAlive() {
    MarkChainAlive(m_current_el);
    MarkChainAlive(m_overstack_head);
    // Elements of a line in progress are the builder's until the line is finalised.
    for (iMutableElement* element : m_created) {
        if (element && element->IsValid()) KeepSingleAlive(element);
    }
}

ResultBox& LineBuilder::PlaceContent(PaginationContext&, ResultBox&) { KZR_LAYOUT_ASSERT_FAIL("!\"don't do this\""); }

void LineBuilder::AddCreatedElement(iMutableElement* element) {
    if (element && std::find(m_created.begin(), m_created.end(), element) == m_created.end())
        m_created.push_back(element);
}

const iParagraphStyle* LineBuilder::ParagraphStyle() const { return m_paragraph ? m_paragraph->Style() : nullptr; }

double LineBuilder::GetParagraphStyleValue(UInt32 slot) const {
    const iParagraphStyle* s = ParagraphStyle();
    if (!s) return 0.0;
    switch (slot) {
        case 93: return s->GetLineHeight();
        case 99: return s->GetStartIndent();
        case 101: return s->GetEndIndent();
        case 121: return s->GetSpaceAfter();
        case 123: return s->GetLineBreakingRule();
        case 125: return s->GetJustification();
        case 136: return s->GetLineHeightMultiple();
        case 142: return s->GetLineHeightMode();
        case 146: return s->GetShouldSkipLineNumbering() ? 1.0 : 0.0;
        case 148: return s->GetDisplayRtl() ? 1.0 : 0.0;
        default: return 0.0;
    }
}

void LineBuilder::SetParentContext(PaginationContext* context, ResultBox* paragraph_box) {
    m_parent_context = context;
    m_parent_box = paragraph_box;
    if (m_overstack_head) {
        // The chain carried from the previous page goes first.
        if (m_current_el && m_overstack_tail) m_overstack_tail->SetSibling(m_current_el);
        m_current_el = m_overstack_head;
        m_overstack_head = m_overstack_tail = nullptr;
    }
}

// ---- the line --------------------------------------------------------------------------------------------

void LineBuilder::RemoveJustificationView(PaginationContext& context) {
    if (!m_justification_view_pushed) return;
    auto& lists = context.Core().m_pagination_state.m_int_lists;
    if (!lists.empty()) lists.pop_back();
    m_justification_view_pushed = false;
}

void LineBuilder::LeaveReorderingPass(PaginationContext& context) {
    if (!m_reordering_pass) return;
    m_reordering_pass = false;
    m_range_skip.clear();
    m_range_texts.ClearRangeOrders();
    m_bidi.Reset();
}

namespace {
// The float is asked with what follows it as the result's next element; the box is left as it was
// when the line goes on.
bool LineEndsBeforeElement(LineBuilder& line, PaginationContext& context, iMutableElement& element, ResultBox& box) {
    iConstElement* const next = box.m_next;
    box.m_next = element.NextElement();
    if (CheckLineEndBeforeElement(line, context, element, box)) return true;
    box.m_next = next;
    return false;
}
}  // namespace

bool LineBuilder::MakeNextLine() {
    if (!m_current_el && !m_overstack_head) return false;
    if (!m_parent_context) KZR_LAYOUT_ASSERT_FAIL("Context should never be null");
    for (;;) {
        PaginationContext child = *m_parent_context;
        child.m_depth = m_parent_context->m_depth + 1;
        const UInt8 ia = LineInlineDir(child) & 1;
        m_justified = GetParagraphStyleValue(125) == 4.0;
        m_right_to_left = GetParagraphStyleValue(148) != 0.0;

        ResetLine(child);
        if (m_mark_pending) {
            // Drawn, when marks are shown, ending where the line's text starts.
            if (m_paragraph && m_range_box.IsValid() &&
                !(m_range_box.m_stream && DrawParagraphMark(*m_paragraph, child, m_range_box, true)))
                m_paragraph->EmitEndMark(m_range_box.Block(), true);
            m_mark_pending = false;
        }
        LineWhitespace whitespace;
        MutableTextRun* flagged_run = nullptr;
        const bool inline_bit0 = (child.m_flags[ia] & 1) != 0;

        // The element the current one follows in the chain (none at the line's start).
        iMutableElement* chain_prev = nullptr;
        while (m_end_reason == LineEndReason::None && m_current_el) {
            // The visual order of a reordered line ends where its first pass ended.
            if (m_reordering_pass && m_current_el == m_reorder_stop) break;
            ResultBox box(m_range_box);
            box.Block().SetHeaderInt(1);
            iMutableElement* element = m_current_el->TryMutable();
            if (!element) {
                element = m_current_el->AsMutable(chain_prev, child);
                if (!element) {
                    // No pools: nothing can be placed from here on.
                    m_current_el = nullptr;
                    break;
                }
                AddCreatedElement(element);
            }
            m_current_el = element;
            iMutableElement* last_signal = nullptr;
            iMutableElement* next = DispatchElements(child, element, last_signal);
            if (!next) {
                FinishTabSegment(child);
                if (last_signal && last_signal->GetTypeId() == MutableSignal::kTypeId &&
                    m_end_reason == LineEndReason::None) {
                    const Int32 kind = static_cast<MutableSignal*>(last_signal)->GetKind();
                    if (kind == SignalZeroWidthNoBreakSpace || kind == SignalLineHeightHint) m_current_el = nullptr;
                }
            } else if (LineEndsBeforeElement(*this, child, *next, box)) {
                // An anchored float waits for the next line, or for the page's retry.
            } else {
                PlaceElement(next, box, child, whitespace, flagged_run);
                // An element that goes on with itself after placing nothing of size would hold the paragraph
                // on this line for ever: it is passed over.
                if (m_current_el == next && box.Has(ResultBox::ZeroSizeContent) && !box.NothingPlaced())
                    m_current_el = next->NextElement();
                const bool takes_part = !LineTakesNoBreakPart(next);
                if (!box.Has(ResultBox::CouldNotPlace) && takes_part &&
                    !(m_last_non_white && box.Has(ResultBox::BreakSequence)))
                    m_last_non_white = next;
                if (m_end_reason == LineEndReason::None) {
                    if (dynamic_cast<MutableElementGroup*>(next) == nullptr) child.m_flags[ia] &= ~UInt32(1);
                } else if (inline_bit0) {
                    child.m_flags[ia] |= 1;
                }
            }
            if (m_current_el != element) chain_prev = element;
            const UInt8 ba = LineBlockDir(child) & 1;
            const bool abandon =
                m_end_reason == LineEndReason::StopHere ||
                (box.Has(ResultBox::CouldNotPlace) && box.m_shortfall[ba] > 0 && box.m_shortfall[ia] <= 0 &&
                 (child.m_flags[ba] & PaginationContext::eForceFirst) == 0 &&
                 (child.m_flags[ia] & kLineCtxLineStarted) != 0);
            if (abandon) {
                RemoveJustificationView(child);
                box.DiscardContentBlock();
                DiscardLine(child);
                return false;
            }
        }

        if (m_reordering_pass) {
            // The next line goes on where the logical pass left the paragraph, whatever the visual
            // chain ended with.
            m_current_el = m_reorder_continuation;
            if (m_end_reason == LineEndReason::None || m_reorder_end_reason != LineEndReason::None)
                m_end_reason = m_reorder_end_reason == LineEndReason::None ? LineEndReason::Ordinary
                                                                           : m_reorder_end_reason;
        }
        if (m_justification_pass) RemoveJustificationView(child);
        CloseRange(child);
        if (m_line_bb.IsValid() && m_hint_extents.Height() != 0) {
            ContentBlock& block = m_line_bb.Block();
            const UInt8 sd = LineBlockDir(child);
            if (block.m_padding[Opposite(sd)] == 0) block.m_padding[Opposite(sd)] = m_hint_extents.m_extent[Opposite(sd)];
            if (block.m_extra_padding[sd] == 0) block.m_extra_padding[sd] = m_hint_extents.m_margin[sd];
        }
        const bool no_rebuild = ((child.m_flags[0] | child.m_flags[1]) & kLineCtxNoRebuild) != 0;
        if (no_rebuild || !CheckLineRebuild(child)) {
            bool result = true;
            FinishLine(child, whitespace, result);
            return result;
        }
    }
}

void LineBuilder::FinishLine(PaginationContext& child, const LineWhitespace& whitespace, bool& result) {
    if (HasOverstack()) FinalizeOverstackLine();
    const UInt8 id = LineInlineDir(child);
    const UInt8 sd = LineBlockDir(child);
    if (GetParagraphStyleValue(123) == 4.0 &&
        LineOverflowsForHashSigns(m_range_advance, LineRoomOnAxis(*m_parent_context, id))) {
        FillWithHashSigns(child);
        result = true;
        return;
    }
    if (m_line_bb.IsValid()) {
        const Int32 back = SaturateToInt32(-Int64(m_range_advance) * LineDirSign(id));
        if (id & 1) {
            m_line_bb.Block().MoveTo(0, back);
        } else {
            m_line_bb.Block().MoveTo(back, 0);
        }
    }
    m_range_advance = 0;
    if (m_break_only && m_line_bb.IsValid()) {
        ContentBlock& block = m_line_bb.Block();
        for (UInt8 d = 0; d < 4; ++d) block.m_extra_padding[d] = 0;
    }
    const iParagraphStyle* style = ParagraphStyle();
    if (m_items_placed > 0) {
        const bool only_white = (whitespace.m_seen && whitespace.m_all_white) || m_elements_consumed == 0;
        if (LineLayoutMode(child) == 1 && only_white && m_line_bb.IsValid() && style) {
            BoxExtent extents = m_line_bb.BlockExtent();
            const iTextStyle* last_style = m_last_non_white ? m_last_non_white->GetTextStyle() : nullptr;
            if (last_style && m_line_bb.Has(ResultBox::CouldNotPlace | ResultBox::BreakSequence)) {
                SetLineExtentsFromStyle(*last_style, *style, child, extents, false);
                m_line_bb.SetBlockExtent(extents);
            } else if (extents.Height() < m_default_extents.m_extent[Opposite(sd)]) {
                SetLineExtentsFromStyle(*style, *style, child, extents, false);
                m_line_bb.SetBlockExtent(extents);
            }
        }
    } else {
        const bool plain = m_range_count == 0 || (m_range_count == 1 && m_ranges[0].m_length >= m_line_length);
        if (plain || m_end_reason == LineEndReason::PageBreak || m_end_reason == LineEndReason::ColumnBreak) {
            FinalizeLine(child);
            result = m_break_only;
            return;
        }
        // Nothing fits beside the floats: the line takes the default height and the text moves on.
        m_items_placed = 1;
        m_synthetic = true;
        if (m_line_bb.IsValid() && style) {
            BoxExtent extents = m_line_bb.BlockExtent();
            SetLineExtentsFromStyle(*style, *style, child, extents, false);
            m_line_bb.SetBlockExtent(extents);
        }
    }
    if (!m_break_only && m_line_bb.IsValid() && GetParagraphStyleValue(142) == LineHeightGridMultiples) {
        ContentBlock& block = m_line_bb.Block();
        const UInt8 up = Opposite(sd);
        const Int64 height = Int64(block.m_padding[up]) + block.m_padding[sd] + block.m_extra_padding[up] +
                             block.m_extra_padding[sd];
        const LineGridGrowth growth = SnapLineToGrid(SaturateToInt32(height), GetParagraphStyleValue(93) * 40.0,
                                                     GetParagraphStyleValue(136));
        block.m_padding[up] = SaturateToInt32(Int64(block.m_padding[up]) + growth.m_upper);
        block.m_extra_padding[sd] = SaturateToInt32(Int64(block.m_extra_padding[sd]) + growth.m_lower);
    }
    if (m_line_bb.IsValid()) EmitLineNumber(child, m_line_bb);
    // A paragraph with a line angle turns each finished line (its slant was set when the lines were prepared).
    if (const iParagraphStyle* style = ParagraphStyle(); style && m_line_bb.IsValid())
        PushRotation(*style, child, m_line_bb);
    // A clear-all break clears the floats for the line after it only.
    m_clear_all = m_clear_all_pending;
    m_clear_all_pending = false;
    LineDecorationPass(child);
    result = true;
}

// ---- life cycle ------------------------------------------------------------------------------------------

void LineBuilder::ResetLine(PaginationContext& context) {
    const UInt8 id = LineInlineDir(context);
    const UInt8 ia = id & 1;
    const UInt8 sd = LineBlockDir(context);
    const UInt8 ba = sd & 1;
    m_tab_entries.clear();
    m_end_reason = LineEndReason::None;
    // The elements of the last line may be gone.
    m_last_non_white = nullptr;
    m_last_not_fitting = nullptr;
    m_hard_break = false;
    m_ended_by_new_line = false;
    m_decoration_runs.clear();
    m_decoration_styles.clear();
    m_tab_width = 0;
    m_break_only = false;
    m_synthetic = false;
    m_float_shift = 0;

    m_paragraph_start = m_line_start = LineCursor(context, id);
    m_available_extent = m_line_length = LineRoomOnAxis(context, id);
    m_hint_extents = BoxExtent{};

    if (m_line_bb.IsValid()) {
        // A line built before and sent back: it goes under the paragraph's box again.
        m_line_bb.Block().SetHeaderInt(6);
        if (m_space_after_count != 0) {
            ContentBlock& block = m_line_bb.Block();
            if (!(block.m_padding[sd] >= m_space_after))
                KZR_LAYOUT_ASSERT_FAIL("m_line_bb.HardExtent()[sd] >= m_space_after");
            block.m_padding[sd] -= m_space_after;
            m_space_after_count = 0;
        }
        // A line box made under the paragraph's box is its child already.
        if (m_parent_box && !m_line_bb.Block().m_parent.IsValid()) m_parent_box->AttachChild(m_line_bb);
    } else {
        m_line_bb.Reset(m_parent_box);
        m_line_bb.Block().SetHeaderInt(6);
    }

    const Int32 rule = Int32(GetParagraphStyleValue(123));
    if (rule == 2 || rule == 4 || rule == 5) context.m_flags[0] = context.m_flags[1] = kLineCtxPlainText;

    const UInt32 layout_mode = LineLayoutMode(context);
    m_line_space_before = 0;
    if (m_line_count == 0) {
        Int32& margin = context.m_available.m_margin[Opposite(sd)];
        m_line_space_before = ComputeSpaceBefore(context);
        margin = MergeSpaceBefore(margin, m_line_space_before, Int32(layout_mode));
    }

    if (m_overstack_head) {
        if (m_current_el && m_overstack_tail) m_overstack_tail->SetSibling(m_current_el);
        m_current_el = m_overstack_head;
        m_overstack_head = m_overstack_tail = nullptr;
    }
    if (!m_reordering_pass) {
        m_line_first = m_current_el;
        if (m_current_el) AddCreatedElement(m_current_el->TryMutable());
        m_run_starts.clear();
    }
    m_saved_state = context.Core().m_pagination_state;
    m_post_resize.clear();
    m_saved_upper_offset = m_pending_upper_offset;
    m_closed_comment_ids.clear();

    context.m_flags[ba] |= kLineCtxInLine;
    context.m_flags[ia] |= 0x100200u;
    if ((context.m_flags[ia] & 0x200000u) == 0) context.m_flags[ia] |= 0x2u;
    context.m_flags[0] |= kLineCtxLineMark | kLineCtxLineStarted;
    context.m_flags[1] |= kLineCtxLineMark | kLineCtxLineStarted;

    const iParagraphStyle* style = ParagraphStyle();
    m_start_indent = LineBuilderUnits(GetParagraphStyleValue(99));
    m_end_indent = LineBuilderUnits(GetParagraphStyleValue(101));
    if (m_right_to_left && m_reordering_pass) std::swap(m_start_indent, m_end_indent);
    m_reorder_indents_swapped = m_reordering_pass && m_right_to_left;

    m_items_placed = 0;
    m_line_end = LineEndRecord{};
    m_line_end.m_breaks = LineBreaksAtReset();
    m_line_end.m_has_stop_origin = true;
    m_line_end.m_stop_origin = m_paragraph_start;
    m_elements_consumed = 0;
    m_boxes_placed = 0;
    m_placed_extent = 0;
    if (!m_rebuild_pass) {
        m_marked_spans.clear();
        m_default_extents = BoxExtent{};
        if (style) {
            SetLineExtentsFromStyle(*style, *style, context, m_default_extents, false);
        } else if (const UnstyledLineStyles unstyled = UnstyledParagraphLineStyles(m_paragraph); unstyled.text) {
            // With no default extents the line would meet the floats as a band of no height and miss some.
            SetLineExtentsFromStyle(*unstyled.text, *unstyled.spacing, context, m_default_extents, false);
        }
    }

    Int32 first_offset = 0;
    if (m_line_count == 0 && style) first_offset = LineBuilderUnits(style->GetEffectiveTextIndent());
    m_first_line_offset = first_offset;

    m_line_start = SaturateToInt32(Int64(m_line_start) + m_start_indent);
    m_line_length = SaturateToInt32(Int64(m_line_length) - m_start_indent - m_end_indent);
    SetupLineRanges(context, m_measured_extents.Height() != 0 ? m_measured_extents : m_default_extents, first_offset);

    const bool plain = m_range_count == 0 || (m_range_count == 1 && m_ranges[0].m_length >= m_line_length);
    if (!plain) {
        context.m_flags[ia] &= ~0x200u;
        if (!m_ranges_narrowed || layout_mode == 1) context.m_flags[ia] &= ~0x2u;
        context.m_flags[ia] &= ~0x1u;
    }
    m_line_length = SaturateToInt32(Int64(m_line_length) - first_offset);
    if (!m_reorder_indents_swapped) m_line_start = SaturateToInt32(Int64(m_line_start) + first_offset);
    if (m_range_count == 0) StartRange(context, LineRange{m_line_start, m_line_length}, 0);

    m_justify_marked = false;
    m_decimal_state = 0;
    m_decimal_position = -1;
    ResetLineTabs(context);
    ResetLabelStop(context);
    if (!m_justification_pass) {
        m_justify = JustifyRecord{};
        context.m_flags[0] &= ~kLineCtxJustifyPass;
        context.m_flags[1] &= ~kLineCtxJustifyPass;
    } else {
        context.m_flags[0] |= kLineCtxJustifyPass;
        context.m_flags[1] |= kLineCtxJustifyPass;
        // The elements of this pass take the amounts, in line order, from the end of the state's last list.
        PushReversedIntegers(context, m_justify.m_amounts);
        m_justification_view_pushed = true;
    }
    context.m_flags[0] |= kLineCtxCollectText;
    context.m_flags[1] |= kLineCtxCollectText;
}

void LineBuilder::DestroyCreatedElements(FloatManager* floats) {
    for (iMutableElement* element : m_created) {
        if (!element || !element->IsValid()) continue;
        // What the next line goes on with, and what was carried over, stay.
        if (element == m_current_el) continue;
        bool carried = false;
        for (const iConstElement* o = m_overstack_head; o && !carried; o = o->Next()) carried = (o == element);
        if (carried) continue;
        if (floats && IsKindOf(element->GetTypeId(), MutableFloatingBox::kTypeId)) {
            floats->KeepInserterUntilWritten(element);
            continue;
        }
        element->DestroySelf();
    }
    m_created.clear();
}

void LineBuilder::FinalizeLine(PaginationContext& context) {
    if (m_items_placed > 0) {
        if (!m_line_bb.IsValid()) KZR_LAYOUT_ASSERT_FAIL("m_line_bb.IsValid()");
        if (!m_break_only) ++m_line_count;
        // The break position after this line goes with the line's content,
        // for column balancing to read back.
        SignalPotentialParaBreak(context, context, m_line_bb);
        m_line_bb.FinalizeContent(m_line_bb.m_drawable != nullptr);
        m_line_bb.ReleaseContent();
        if (m_boxes_placed > 0) m_first_line = false;
    } else if (m_line_bb.IsValid()) {
        m_line_bb.DiscardContentBlock();
    }
    RecordReferencePageLabels(context);
    if (m_current_el) DetachFromPrev(m_current_el);
    DestroyCreatedElements(context.Core().m_float_manager.get());
    if (m_current_el) {
        iMutableElement* current = m_current_el->TryMutable();
        if (current && !current->IsValid())
            KZR_LAYOUT_ASSERT_FAIL("!m_current_el || (!m_current_el->TryMutable() || m_current_el->TryMutable()->IsValid())");
    }
    if (m_line_bb.IsValid()) KZR_LAYOUT_ASSERT_FAIL("!m_line_bb.IsValid()");
}

void LineBuilder::DiscardPlacedLineContent(PaginationContext& context, bool keep_current) {
    m_overstack_head = m_overstack_tail = nullptr;
    // Children before their parents: the element boxes, the range, then the line.
    m_post_resize.clear();
    m_tab_entries.clear();
    m_range_box.DiscardContentBlock();
    m_range_box = ResultBox();
    m_line_bb.DiscardContentBlock();
    context.Core().m_pagination_state = m_saved_state;
    // The comments this line closed are open again: building the line anew meets their end markers again.
    for (const Int32 id : m_closed_comment_ids) context.Core().OpenComment(id);
    m_closed_comment_ids.clear();
    m_open_comment_anchors.clear();
    m_comment_areas_marked.clear();
    m_pending_upper_offset = m_saved_upper_offset;
    for (const auto& [run, cursor] : m_run_starts) run->State().SetCursor(cursor);
    m_run_starts.clear();
    m_current_el = keep_current ? m_line_first : nullptr;
    m_range_advance = 0;
    m_range_origin = 0;
    if (m_line_count == 0) m_largest_size = 0.0;
    if (m_saved_line == m_line_count) m_saved_line = -1;
    if (m_line_bb.IsValid()) KZR_LAYOUT_ASSERT_FAIL("!m_line_bb.IsValid()");
}

void LineBuilder::DiscardLine(PaginationContext& context) {
    DiscardPlacedLineContent(context, true);
    LeaveReorderingPass(context);
    m_range_texts.Entries().clear();
    m_decoration_runs.clear();
    m_decoration_styles.clear();
    m_pending_reference_ids.clear();
    m_rebuild_requested = false;
    m_rebuild_pass = false;
    m_justification_pass = false;
    m_range_counters.clear();
    m_clear_all_pending = false;
    m_clear_all = false;
}

LineBreakMemory LineBuilder::LineBreaksAtReset() const {
    LineBreakMemory breaks;
    const size_t line = size_t(std::max(0, m_line_count));
    if (m_rebuild_pass && line < m_line_breaks.size()) breaks = m_line_breaks[line];
    breaks.exists = true;
    breaks.replaying = m_rebuild_pass;
    return breaks;
}

bool LineBuilder::CheckLineRebuild(PaginationContext& context) {
    if (!m_rebuild_pass) {
        // What the first pass over the line recorded, for a second one.
        const size_t line = size_t(std::max(0, m_line_count));
        if (m_line_breaks.size() <= line) m_line_breaks.resize(line + 1);
        m_line_breaks[line] = m_line_end.m_breaks;
        bool last_segment = m_hard_break;
        if (!last_segment) last_segment = m_ended_by_new_line && !LineJustifiesNewLineEnds(context);
        if (m_justified && !m_justification_pass) JustifySegment(context, last_segment);
        // A line whose text needs reordering is built again from its elements in visual order.
        iConstElement* rebuild_from = ReorderForRebuild(context);
        bool rebuild = true;
        if (m_justify_marked) {
            if (rebuild_from) {
                m_current_el = rebuild_from;
            } else {
                DiscardPlacedLineContent(context, true);
            }
            m_justification_pass = true;
        } else if (rebuild_from) {
            m_current_el = rebuild_from;
        } else if (m_rebuild_requested) {
            DiscardPlacedLineContent(context, true);
        } else {
            rebuild = false;
        }
        if (rebuild) {
            m_rebuild_requested = false;
            m_rebuild_pass = true;
            return true;
        }
    }
    if (m_rebuild_pass) {
        m_justification_pass = false;
        m_range_counters.clear();
    }
    m_rebuild_pass = false;
    LeaveReorderingPass(context);
    m_range_texts.Entries().clear();
    return false;
}

// ---- alignment and justification ------------------------------------------------------------------------

void LineBuilder::JustifySegment(PaginationContext& context, bool last_segment) {
    const UInt8 id = LineInlineDir(context);
    // The room left in the range is what the segment's gaps share.
    const Int32 room = LineRoomOnAxis(context, id);
    m_justify.m_used = 0;
    if (JustifyLine(m_justify, room, !last_segment)) m_justify_marked = true;
}

void LineBuilder::AlignRange(PaginationContext& context) {
    if (!m_range_box.IsValid()) return;
    const UInt8 id = LineInlineDir(context);
    LineAlignInput in;
    in.m_code = Int32(GetParagraphStyleValue(125));
    in.m_rtl = m_right_to_left;
    in.m_layout_mode = Int32(LineLayoutMode(context));
    in.m_free_space = LineRoomOnAxis(context, id);
    in.m_justified = m_justified;
    in.m_last_line = m_current_el == nullptr && m_justify.m_gaps == 0;
    in.m_direction = id;
    in.m_items_placed = (m_items_placed == 1 && m_elements_consumed == 0) ? 1 : 2;
    const LineAlignShift shift = ComputeLineAlignment(in);
    if (shift.m_move == 0 && shift.m_amount == 0) return;
    // The line draws the range's decorations where the range's content ends up.
    const Int32 along = (id & 2) ? shift.m_move : SaturateToInt32(-Int64(shift.m_move));
    for (size_t i = m_range_decoration_start; i < m_decoration_runs.size(); ++i)
        m_decoration_runs[i].m_start = SaturateToInt32(Int64(m_decoration_runs[i].m_start) + along);
    ContentBlock& block = m_range_box.Block();
    // Written directly: the range's own offsets are not known yet.
    if (id & 1) {
        block.m_pre_move.m_y = shift.m_move;
    } else {
        block.m_pre_move.m_x = shift.m_move;
    }
    block.m_padding[Opposite(id)] = SaturateToInt32(Int64(block.m_padding[Opposite(id)]) + shift.m_amount);
    if (id & 1) {
        block.m_post_move.m_y = -shift.m_move;
        block.m_post_move.m_has_y = true;
    } else {
        block.m_post_move.m_x = -shift.m_move;
        block.m_post_move.m_has_x = true;
    }
}

// ---- bidirectional order ------------------------------------------------------------------------------

iConstElement* LineBuilder::ReorderForRebuild(PaginationContext& context) {
    if (m_reordering_pass || m_range_texts.IsDisabled() || m_items_placed == 0) {
        m_range_texts.ReleaseEntries(false);
        return nullptr;
    }
    iMutableElement* pending = m_range_texts.PendingRun();
    // The visual chain takes the element the next line goes on with from its logical predecessor.
    iMutableElement* logical_prev = pending ? const_cast<iMutableElement*>(pending->ConstPrev()) : nullptr;
    iMutableElement* head = m_bidi.ReorderLine(context, m_right_to_left ? 1 : 0, m_range_texts);
    if (!head) return nullptr;
    // The chain ends with what goes on after the line; the pieces before it belong to the line.
    iMutableElement* stop = nullptr;
    UInt64 walked = 0;
    for (iMutableElement* e = head; e && walked < Limits::kMaxElements; ++walked) {
        if (e == pending && e != head) {
            stop = e;
            break;
        }
        AddCreatedElement(e);
        iConstElement* next = e->NextElement();
        e = next ? next->TryMutable() : nullptr;
    }
    // The pieces are the line's alone: the element the next line goes on with leaves their chain (it is
    // copied when the paragraph goes on on another page, and must head a chain of its own then).
    if (stop) {
        DetachFromPrev(stop);
        // Given back to its logical predecessor: a discarded line is built again from its first element
        // along the logical chain.
        if (logical_prev && logical_prev->IsValid() && logical_prev != stop && logical_prev->NextElement() == nullptr)
            logical_prev->SetSibling(stop);
    }
    // The line is thrown away, but the runs stay where this pass left them: the visual pieces stand for
    // what it placed. A later discard of the rebuilt line gives the runs back their line-start spans.
    std::vector<std::pair<MutableTextRun*, UInt32>> starts = m_run_starts;
    std::vector<std::pair<MutableTextRun*, UInt32>> reached;
    for (const auto& entry : starts) reached.emplace_back(entry.first, entry.first->State().Cursor());
    m_reorder_continuation = m_current_el;
    m_reorder_end_reason = m_end_reason;
    DiscardPlacedLineContent(context, false);
    for (const auto& [run, cursor] : reached) run->State().SetCursor(cursor);
    m_run_starts = std::move(starts);
    m_reorder_stop = stop;
    m_reordering_pass = true;
    // A range that got nothing in the first pass stays empty, so that each range gets its own text back.
    m_range_skip.clear();
    for (const BidiRangeOrder& order : m_range_texts.RangeOrders()) {
        if (order.m_first) continue;
        const UInt32 index = FirstPassRange(order.m_range);
        if (m_range_skip.size() <= index) m_range_skip.resize(size_t(index) + 1, 0);
        m_range_skip[index] = 1;
    }
    return head;
}

}  // namespace kzr::Layout

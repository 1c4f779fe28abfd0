// The line builder's signals and marks: what each signal does to the line,
// the paragraph and the page; the marks written when a range or line ends;
// comment areas and reference labels; the walk over a line's elements; and
// the acceptance of a finished line by its paragraph.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "Layout/LayoutLimits.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/CommentMarker.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/LineTextServices.h"
#include "Layout/Model/MutableParagraph.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/MutableFloatingBox.h"
#include "Layout/Model/NumberToWords.h"
#include "Layout/Model/ParagraphBlock.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/SpaceBefore.h"
#include "Layout/Paginate/LineRanges.h"
#include "Layout/Paginate/LineSignals.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ParagraphMark.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/ContentDrawing.h"
#include "Layout/Style/LineMetrics.h"
#include "Layout/Style/LineTabStops.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Style/StyledShaping.h"

namespace kzr::Layout {

namespace {

constexpr Int32 kSignalsLineArea = 8;
constexpr Int32 kSignalsLineBreakNone = 5;
// The element flag of list-label content.
constexpr UInt32 kSignalsListLabelBit = 0x8;

UInt8 SignalsInlineDir(const PaginationContext& context) { return context.m_cross_side & 3; }
UInt8 SignalsBlockDir(const PaginationContext& context) { return context.m_flow_side & 3; }
UInt32 SignalsAnyFlags(const PaginationContext& context) { return context.m_flags[0] | context.m_flags[1]; }

// The room on the axis of `d` less the two pending margins there.
Int64 SignalsRoom(const PaginationContext& context, UInt8 d) {
    const BoxExtent& a = context.m_available;
    const UInt8 o = Opposite(d);
    return Int64(a.m_extent[d]) + a.m_extent[o] - a.m_margin[d] - a.m_margin[o];
}

void SignalsMoveCursor(PaginationContext& context, UInt8 d, Int64 amount) {
    Int32& cursor = (d & 1) ? context.m_y : context.m_x;
    cursor = SaturateToInt32(Int64(cursor) + ((d & 2) ? amount : -amount));
}

const MutableSignal* SignalsAsSignal(const iConstElement* element) {
    return element && IsKindOf(element->GetTypeId(), MutableSignal::kTypeId) ? static_cast<const MutableSignal*>(element)
                                                                            : nullptr;
}

// Only marker signals follow (or nothing does).
bool SignalsOnlyMarkersAfter(const iConstElement* element) {
    for (const iConstElement* e = element; e; e = e->Next()) {
        const MutableSignal* signal = SignalsAsSignal(e);
        if (!signal || !IsMarkerSignal(signal->GetKind())) {
            // An immutable signal node answers by its own kind.
            if (!e->IsMarker()) return false;
        }
    }
    return true;
}

// A tab space this line made (one of its created elements).
bool SignalsMadeTabSpace(const iMutableElement* element, const std::vector<iMutableElement*>& created) {
    if (!element || !element->IsKind(FlexibleSpace::kTypeId) || !static_cast<const FlexibleSpace*>(element)->IsTab())
        return false;
    return std::find(created.begin(), created.end(), element) != created.end();
}

}  // namespace

// ---- the element walk ------------------------------------------------------------------------------------

bool LineBuilder::ReorderedRangeEndsAt(PaginationContext& context, iMutableElement* next) {
    if (!m_reordering_pass || m_end_reason != LineEndReason::None || !m_range_texts.StartsLaterRange(next) ||
        NextRange(context, false))
        return false;
    // No range left for the text that had one: the line ends before it.
    m_current_el = next;
    if (m_end_reason == LineEndReason::None) m_end_reason = LineEndReason::Ordinary;
    return true;
}

iMutableElement* LineBuilder::DispatchElements(PaginationContext& context, iMutableElement* element,
                                               iMutableElement*& last_signal) {
    iMutableElement* x = element;
    while (x) {
        const bool skipped = CanSkipInContext(*x, context);
        if (!skipped && SignalsAsSignal(x)) {
            last_signal = x;
            const Int32 kind = static_cast<MutableSignal*>(x)->GetKind();
            const bool tab_like = kind == SignalTab || kind == SignalTempTab;
            // The line's text records take every signal too: a line rebuilt in visual order meets it again,
            // and the element after it is still the one the records expect next (else its text is lost).
            m_range_texts.AddElement(context, *x);
            x = HandleSignal(x, context);
            if (tab_like) ++m_elements_consumed;
            if (ReorderedRangeEndsAt(context, x)) return nullptr;
            continue;
        }
        if (!skipped && (x->GetTypeId() & kPositionalTabTypeId) == kPositionalTabTypeId &&
            x->GetTypeId() != MutableSignal::kTypeId) {
            // A positional tab is tab-like: it moves the pen to its own position.
            m_range_texts.AddElement(context, *x);
            x = HandlePositionalTab(context, *x);
            ++m_elements_consumed;
            if (ReorderedRangeEndsAt(context, x)) return nullptr;
            continue;
        }
        if (skipped) {
            iMutableElement* next = x->MutableNext(context);
            if (!next) {
                m_current_el = nullptr;
                if (m_end_reason == LineEndReason::None) m_end_reason = LineEndReason::Ordinary;
                return nullptr;
            }
            x = next;
            continue;
        }
        // A list label's stop holds the label alone: the first element after it ends the segment.
        if (LabelStopPending() && !(x->GetTypeId() == TypeId::kMutableTextRun && (x->GetState() & kSignalsListLabelBit)))
            ResolveTabSegment(context);
        m_range_texts.AddElement(context, *x);
        return x;
    }
    return nullptr;
}

// ---- list labels and line pairs ------------------------------------------------------------------------

Int32 LineBuilder::LabelStopAtReset(PaginationContext& context, Int32 value) {
    (void)value;
    constexpr Int32 kLabelStop = 288000;
    const SimpleParagraph* node = m_paragraph ? m_paragraph->GetSource() : nullptr;
    const SimpleListItemInfo* item = node ? node->FindListItemInfo() : nullptr;
    if (!item || (SignalsAnyFlags(context) & 0x400000u)) return 0;
    const iListStyle::iLevel* level = item->GetLevelDefinition();
    const UInt8 justification = level ? level->GetJustification() : 1;
    if (justification == 1) return 0;
    if (!m_label_stop) {
        // The first line: the label ends at (or centres on) the stop.
        m_label_stop = true;
        Tab stop;
        stop.SetAlignment(justification == 3 ? 3 : 2);
        stop.SetPosition(justification == 3 ? 2 * kLabelStop : kLabelStop);
        m_tab = stop;
        return kLabelStop;
    }
    if (m_label_offsets.empty()) return 0;
    const Int32 offset = m_label_offsets.front();
    m_label_offsets.erase(m_label_offsets.begin());
    return SaturateToInt32(Int64(kLabelStop) - offset);
}

void LineBuilder::PushLinePair(PaginationContext& context, Int32 first, Int32 second) {
    if (m_line_pair_replay < m_line_pairs.size()) return;
    m_line_pairs.emplace_back(first, second);
    context.m_flags[SignalsInlineDir(context) & 1] |= 0x1u;
}

// ---- signals ----------------------------------------------------------------------------------------------

void LineBuilder::NewLine(PaginationContext& context) {
    (void)context;
    m_end_reason = LineEndReason::Ordinary;
    m_ended_by_new_line = true;
    m_new_line_seen = true;
}

namespace {

// Only break signals follow (or nothing does).
bool SignalsOnlyBreaksAfter(const iConstElement* element) {
    for (const iConstElement* e = element; e; e = e->Next()) {
        const MutableSignal* signal = SignalsAsSignal(e);
        if (!signal || !IsLineEndingSignal(signal)) return false;
    }
    return true;
}

}  // namespace

void LineBuilder::EndLineAtElement(PaginationContext& context, iMutableElement* ending, iMutableElement* next) {
    // A line that holds nothing but its break is as high as a line in the break's style, or else in the
    // style the text before it left current: empty lines between breaks keep their room.
    const iParagraphStyle* paragraph_style = ParagraphStyle();
    if (m_items_placed == 0 && m_boxes_placed == 0 && paragraph_style && m_range_box.IsValid()) {
        const iTextStyle* own = ending ? ending->GetTextStyle() : nullptr;
        if (!own && context.Core().m_text.fonts) own = context.Core().m_text.fonts->CurrentStyle();
        BoxExtent extents = m_range_box.BlockExtent();
        SetLineExtentsFromStyle(own ? *own : *paragraph_style, *paragraph_style, context, extents, false);
        m_range_box.SetBlockExtent(extents);
    }
    NewLine(context);
    m_current_el = next;
    // The line holds the break: it is a line of the paragraph even when empty.
    ++m_elements_consumed;
    ++m_items_placed;
    if (SignalsOnlyBreaksAfter(next)) {
        iMutableElement* last_line = nullptr;
        const iFlowDocument* document = context.Core().m_document;
        if (document && document->LayoutMode() == 1) {
            if (m_paragraph) last_line = m_paragraph->MakeParagraphMarkRun(context);
        } else if (!m_end_line_reused && ending) {
            m_end_line_reused = true;
            last_line = ending;
        }
        if (last_line) {
            DetachFromPrev(last_line);
            if (next) {
                iConstElement* end = WalkToChainEnd(next, &context);
                iMutableElement* tail = end ? end->TryMutable() : nullptr;
                if (tail && tail != last_line) {
                    last_line->BreakBonds();
                    tail->SetSibling(last_line);
                }
            } else {
                last_line->SetSibling(static_cast<iConstElement*>(nullptr));
                m_current_el = last_line;
            }
        }
    }
}

iMutableElement* LineBuilder::HandleSignal(iMutableElement* signal_element, PaginationContext& context) {
    auto* signal = static_cast<MutableSignal*>(signal_element);
    const Int32 original = signal->GetKind();
    if (!IsMarkerSignal(original)) ResolveTabSegment(context);
    iMutableElement* next = signal->MutableNext(context);
    const iParagraphStyle* style = ParagraphStyle();
    const bool breaks = !style || style->GetLineBreakingRule() != kSignalsLineBreakNone;

    Int32 kind = original;
    if (kind == SignalNewLineIfNotEmpty || kind == SignalNewLineClearLeft || kind == SignalNewLineClearRight) {
        ConditionalSignalState state;
        state.m_range_count = m_range_count;
        state.m_range_index = m_current_range;
        state.m_rtl = m_right_to_left;
        state.m_boxes_placed = m_boxes_placed;
        if (m_current_range < m_ranges.size()) {
            const double scale = FloatManager::kRasterScale;
            const LineRange& range = m_ranges[m_current_range];
            const Int64 line_end = Int64(m_line_start) + m_line_length;
            const Int64 range_end = Int64(range.m_start) + range.m_length;
            const bool later_start =
                SnapToFloatGrid(range.m_start, scale) > SnapToFloatGrid(m_line_start, scale);
            const bool earlier_end = SnapToFloatGrid(SaturateToInt32(range_end), scale) <
                                     SnapToFloatGrid(SaturateToInt32(line_end), scale);
            state.m_float_at_start = m_right_to_left ? earlier_end : later_start;
            state.m_float_at_end = m_right_to_left ? later_start : earlier_end;
        }
        kind = ResolveConditionalSignal(kind, state);
    }

    iMutableElement* result = next;
    bool ends_when_null = false;
    switch (kind) {
        case SignalTab:
        case SignalTempTab:
            ends_when_null = true;
            if (style) {
                // The text builder marks a label's separator as label content.
                m_tab_from_label = (signal->GetState() & kSignalsListLabelBit) != 0;
                // A second pass over the line meets the space the first pass
                // made for this tab: the tab is placed again before what
                // followed that space.
                iMutableElement* following = next;
                if (SignalsMadeTabSpace(next, m_created)) following = next->MutableNext(context);
                // The tab's space (and leader) takes the tab's own style, else that of what it follows.
                m_tab_style = signal->GetTextStyle();
                if (!m_tab_style && m_last_placed) m_tab_style = m_last_placed->GetTextStyle();
                result = ApplyTabSignal(context, *style, kind == SignalTempTab, following);
                m_tab_from_label = false;
                m_tab_style = nullptr;
                // The space stays on the chain after its tab, so that the
                // line can be walked again from its first element.
                if (result && result != following && result != signal) signal->SetSibling(result);
                // The tab ended the line before what follows it.
                if (!result && next) return nullptr;
            }
            break;
        case SignalNewLine:
            if (breaks) {
                EndLineAtElement(context, signal, next);
                return nullptr;
            }
            ends_when_null = true;
            break;
        case SignalCarriageReturn:
        case SignalNewLineClearAll:
            if (breaks) {
                if (kind == SignalCarriageReturn) m_hard_break = true;
                if (kind == SignalNewLineClearAll) m_clear_all_pending = m_range_count > 0;
                EndLineAtElement(context, signal, next);
                return nullptr;
            }
            break;
        case SignalPageBreak:
        case SignalColumnBreak: {
            if (kind == SignalPageBreak && (SignalsAnyFlags(context) & 0x20u)) {
                m_end_reason = LineEndReason::Ordinary;
                m_current_el = nullptr;
                return nullptr;
            }
            if (next && SignalsOnlyMarkersAfter(next)) {
                // The markers stay on the page before the break.
                iConstElement* last = WalkToChainEnd(next, &context);
                iMutableElement* tail = last ? last->TryMutable() : nullptr;
                if (tail && tail != signal) {
                    DetachFromPrev(next);
                    signal->BreakBonds();
                    tail->SetSibling(signal);
                    return next;
                }
            }
            m_current_el = next;
            m_hard_break = true;
            // A page break alone on its line holds only the break when something follows it, or when the
            // document asks so of every such break.
            const iFlowDocument* document = context.Core().m_document;
            const bool break_only_option = document && document->PaginationOptions().GetLayoutFlag6();
            if (m_items_placed == 0 && (kind == SignalColumnBreak || next != nullptr || break_only_option))
                m_break_only = true;
            ++m_items_placed;
            m_end_reason = kind == SignalPageBreak ? LineEndReason::PageBreak : LineEndReason::ColumnBreak;
            const bool paragraph_has_next = m_paragraph && m_paragraph->GetSource() &&
                                            m_paragraph->GetSource()->iContentElement::Next() != nullptr;
            const bool empty_line_after =
                kind == SignalPageBreak ? (!m_current_el && !m_overstack_head && !paragraph_has_next)
                                        : (!m_current_el && m_break_only);
            if (empty_line_after) {
                if (NullElement* empty = NullElement::Make(context, nullptr, nullptr)) m_current_el = empty;
            }
            return nullptr;
        }
        case SignalZeroWidthNoBreakSpace:
            context.m_flags[SignalsInlineDir(context) & 1] |= 0x1u;
            break;
        case SignalBeginStructureTag: {
            const SimpleSignal* source = signal->GetSource();
            if (!source || !source->GetStructureProps()) break;
            ends_when_null = true;
            BeginElementTag(context, m_range_box, signal);
            break;
        }
        case SignalEndStructureTag:
            ends_when_null = true;
            EndElementTag(context, m_range_box);
            break;
        case SignalRefTarget: {
            ends_when_null = true;
            if (SignalsAnyFlags(context) & 0x400000u) break;
            const SimpleSignal* source = signal->GetSource();
            const ElementStructureProps* props = source ? source->GetStructureProps() : nullptr;
            if (!props) break;
            const std::string tag = ReferenceTargetTagText(props->m_id, props->m_alias);
            if (m_range_box.IsValid()) {
                m_range_box.Block().BeginTag(tag);
                m_range_box.Block().EndTag(tag);
            }
            m_pending_reference_ids.push_back(SaturateToInt32(props->m_id));
            break;
        }
        case SignalNextRange:
            if (!m_reordering_pass) NextRange(context, false);
            break;
        case SignalLineHeightHint: {
            ends_when_null = true;
            const iTextStyle* hint = signal->GetTextStyle();
            if (!hint || !style) break;
            const double multiple = style->GetLineHeightMultiple();
            if (multiple < 1.0) {
                // The next box loses what the multiple takes from the hint's single-spaced line.
                const UInt8 below = SignalsBlockDir(context);
                const UInt8 above = Opposite(below);
                m_pending_upper_offset = SingleSpacingDifference(
                    context, *hint, *style, below,
                    [this, below, above](const iTextStyle& text, const iParagraphStyle& paragraph,
                                         PaginationContext& ctx, LineBox4& box) {
                        BoxExtent extents;
                        SetLineExtentsFromStyle(text, paragraph, ctx, extents, false);
                        for (const UInt8 side : {above, below}) {
                            box.value[side] = extents.m_extent[side];
                            box.extra[side] = extents.m_margin[side];
                        }
                    });
            } else if (multiple > 1.0) {
                BoxExtent extents = m_hint_extents;
                SetLineExtentsFromStyle(*hint, *style, context, extents, true);
                m_hint_extents = extents;
            }
            break;
        }
        case SignalSeparator:
        case SignalContinuationSeparator: {
            const Int32 width =
                SeparatorWidth(SignalsRoom(context, SignalsInlineDir(context)), kind == SignalContinuationSeparator);
            if (FlexibleSpace* space = MakeRuleSpace(*this, *signal, width, next, context)) {
                AddCreatedElement(space);
                result = space;
            }
            break;
        }
        case SignalBadFloat: {
            if (!next) {
                m_end_reason = LineEndReason::Ordinary;
                m_current_el = nullptr;
                return nullptr;
            }
            // Anchored content that a retry of the page places again stops the line here; other floats,
            // a retry pending or not, are placed as they come.
            if (next->GetTypeId() == MutableFloatingBox::kTypeId && context.Core().m_float_manager &&
                static_cast<MutableFloatingBox*>(next)->FloatId() != 0xFFFFFFFFu &&
                context.Core().Floats().IsRetryFloat(static_cast<MutableFloatingBox*>(next)->FloatId())) {
                m_end_reason = LineEndReason::StopHere;
                return nullptr;
            }
            break;
        }
        default:
            KZR_LAYOUT_ASSERT_FAIL("!\"unexpected case\"");
    }
    if (!result && ends_when_null) {
        m_end_reason = LineEndReason::Ordinary;
        m_current_el = nullptr;
    }
    return result;
}

iMutableElement* LineBuilder::ApplyTabSignal(PaginationContext& context, const iParagraphStyle& style, bool second_kind,
                                             iMutableElement* next) {
    // Positions along the line count from the paragraph's start edge.
    TabLine line;
    line.pen = TabPen(context);
    line.available = TabRoom(context);
    line.end = SaturateToInt32(Int64(m_line_start) - m_paragraph_start + m_line_length);
    // Text after a list label starts at the start indent.
    line.indent = m_start_indent;
    const iFlowDocument* document = context.Core().m_document;
    line.layout_mode = document ? Int32(document->LayoutMode()) : 0;
    line.compat_version = context.Core().m_tab_compat_version;
    line.list_tab_option = context.Core().m_list_tab_option;
    line.list_label = m_tab_from_label;
    line.items = UInt32(std::max(0, m_items_placed));
    line.second_kind = second_kind;
    // A list level with legacy spacing puts the first tab of a line after
    // the label by its own rule.
    const iListStyle::iLevel* level = nullptr;
    if (m_paragraph && m_paragraph->GetSource())
        if (const SimpleListItemInfo* info = m_paragraph->GetSource()->FindListItemInfo()) level = info->GetLevelDefinition();
    const bool legacy = level && level->GetLegacySpacing().m_present;
    Int32 legacy_stop = 0;
    if (legacy) {
        const iListStyle::iLevel::LegacySpacingInfo& spacing = level->GetLegacySpacing();
        legacy_stop = ListLabelTabPosition(line.pen, spacing.m_space, style.GetStartIndent(), spacing.m_indent,
                                           style.GetEffectiveTextIndent());
    }
    const Int32 item = SaturateToInt32(Int64(m_items_placed) + m_elements_consumed);
    return ApplyTabOrder(context, HandleTabCharacter(m_tab_state, style, line, legacy, legacy_stop, item), next);
}

iMutableElement* LineBuilder::ApplyTabOrder(PaginationContext& context, const TabSpaceOrder& order,
                                            iMutableElement* next) {
    if (order.lengthen > 0) {
        // Older documents let such a tab run past the right margin.
        m_line_length = SaturateToInt32(Int64(m_line_length) + order.lengthen);
        const UInt8 id = SignalsInlineDir(context);
        context.m_available.m_extent[id] = SaturateToInt32(Int64(context.m_available.m_extent[id]) + order.lengthen);
    }
    switch (order.kind) {
        case TabSpaceOrder::e_none: return next;
        case TabSpaceOrder::e_space: {
            FlexibleSpace* space = MakeTabSpace(*this, context, std::max(0, order.width), next);
            if (!space) return next;
            if (m_tab_style) space->SetTextStyle(m_tab_style);
            if (order.draw_leader) space->SetFillString(order.leader);
            space->SetListLabel(m_tab_from_label);
            AddCreatedElement(space);
            return space;
        }
        case TabSpaceOrder::e_deferred:
            // What follows is placed behind the stop and positioned when the
            // segment ends (ResolveTabSegment), with the tab's style.
            m_tab = m_tab_state.pending;
            m_pending_tab_style = m_tab_style;
            return next;
        case TabSpaceOrder::e_end_line:
            // A right, centre or decimal tab first on a line it cannot serve,
            // or a replayed line out of recorded tabs: the line ends there and
            // the next one goes on after the tab (taking the tab along would
            // end every line the same way).
            m_end_reason = LineEndReason::Ordinary;
            m_current_el = next;
            return nullptr;
    }
    return next;
}

// ---- marks ----------------------------------------------------------------------------------------------------

Int32 LineBuilder::EmitPageBreakMark(PaginationContext& context, ResultBox& range_box) {
    if (range_box.IsValid()) range_box.Block().Signal(kPageBreakMarkText);
    const iFlowDocument* document = context.Core().m_document;
    if (!(document && document->PaginationOptions().GetShowHiddenMarks())) return 0;
    return DrawBreakMarker(kPageBreakCaption, context, range_box, kBreakCaptionLength / 40.0);
}

Int32 LineBuilder::EmitParagraphMark(PaginationContext& context, ResultBox& range_box, Int32 section_break_kind) {
    if (range_box.IsValid()) range_box.Block().Signal(kParagraphMarkText);
    const iFlowDocument* document = context.Core().m_document;
    if (!(document && document->PaginationOptions().GetShowHiddenMarks())) return 0;
    const Int64 room = std::max<Int64>(0, SignalsRoom(context, SignalsInlineDir(context)));
    return DrawBreakMarker(SectionBreakCaption(section_break_kind), context, range_box, room / 40.0);
}

void LineBuilder::MarkLineEnd(PaginationContext& context) {
    if (!m_range_box.IsValid()) return;
    Int32 width = 0;
    if (m_end_reason == LineEndReason::PageBreak) {
        width += EmitPageBreakMark(context, m_range_box);
        if (m_items_placed == 0) ++m_items_placed;
    }
    if (!m_current_el && !m_overstack_head) {
        const DocumentSection* ended = m_paragraph ? SectionEndedBy(m_paragraph->GetSource()) : nullptr;
        const Int32 section_kind = ended ? NextSectionValue(context, ended) : 0;
        if (section_kind != 0) {
            width += EmitParagraphMark(context, m_range_box, section_kind);
        } else if (!m_right_to_left) {
            // With hidden marks shown the mark is drawn as well as signalled.
            if (m_paragraph && !(ShowsHiddenMarks(context) && m_range_box.m_stream &&
                                 DrawParagraphMark(*m_paragraph, context, m_range_box, false)))
                m_paragraph->EmitEndMark(m_range_box.Block());
        } else if (!m_reordering_pass) {
            m_mark_pending = true;
        }
    } else if (m_ended_by_new_line) {
        DrawLineBreakMark(ParagraphStyle(), context, m_range_box);
    }
    if (width >= 1) m_range_box.Block().MoveTo(-width, 0);
}

bool LineBuilder::DrawLineBreakMark(const iTextStyle* style, PaginationContext& context, ResultBox& line_box) {
    if (!line_box.IsValid()) return false;
    ContentBlock& block = line_box.Block();
    block.Signal(kNewLineMarkText);
    const iFlowDocument* document = context.Core().m_document;
    if (!style || !document || !document->PaginationOptions().GetShowHiddenMarks()) return false;
    const double size = style->GetFontSize();
    block.SetLineWidth(LineBreakMarkWidth(size));
    block.SetFillColor(0xFF000000u);
    block.SetStrokeColor(0xFF000000u);
    block.SetLineStartCap(1);
    block.SetLineEndCap(1);
    block.SetLineJoin(1);
    for (const LineMarkStep& step : LineBreakMarkPath(size)) {
        if (step.m_op == LineMarkStep::Move)
            block.MoveTo(step.m_dx, step.m_dy);
        else if (step.m_op == LineMarkStep::Line)
            block.LineTo(step.m_dx, step.m_dy);
        else
            block.ClosePath();
    }
    return true;
}

void LineBuilder::TrackCommentAnchor(PaginationContext& context, iMutableElement* marker) {
    const MutableCommentMarker* comment = AsCommentMarker(marker);
    if (!comment) return;
    const Int32 id = comment->GetCommentId();
    // A start marker opens its comment, unless this line already closed it
    // (a right-to-left line meets its markers in visual order).
    if (!comment->IsEndMarker() && !(SignalsAnyFlags(context) & 0x400400u) &&
        std::find(m_closed_comment_ids.begin(), m_closed_comment_ids.end(), id) == m_closed_comment_ids.end())
        context.Core().OpenComment(id);
    TrackCommentMark(context, id, comment->IsEndMarker());
}

void LineBuilder::TrackCommentMark(PaginationContext& context, Int32 comment_id, bool end_marker) {
    if (SignalsAnyFlags(context) & 0x400400u) return;
    PaginationContextCore& core = context.Core();
    const PaginationContextCore::OpenCommentRecord* open = core.FindOpenComment(comment_id);
    if (m_reordering_pass && m_right_to_left) {
        TrackCommentMarkVisually(context, comment_id, end_marker);
        return;
    }
    if (!open || open->m_suppressed) return;
    if (end_marker) {
        m_closed_comment_ids.push_back(comment_id);
        PaginationContextCore::OpenCommentRecord closing = *open;
        closing.m_closed = true;
        EmitCommentArea(context, closing);
        core.CloseComment(comment_id);
        return;
    }
    // The visual pass fills the range from its start too: the anchor is
    // where the range has got to.
    if (m_range_box.IsValid()) m_open_comment_anchors[comment_id] = m_range_box.Block().m_padding.m_right;
}

void LineBuilder::TrackCommentMarkVisually(PaginationContext& context, Int32 comment_id, bool end_marker) {
    // A right-to-left line is laid from its left: a comment's end marker
    // comes before its text and its start marker after it.
    PaginationContextCore& core = context.Core();
    const PaginationContextCore::OpenCommentRecord* open = core.FindOpenComment(comment_id);
    const bool closed_here =
        std::find(m_closed_comment_ids.begin(), m_closed_comment_ids.end(), comment_id) != m_closed_comment_ids.end();
    if (!m_range_box.IsValid()) return;
    const Int32 pen = m_range_box.Block().m_padding.m_right;
    if (end_marker) {
        if (!open || open->m_suppressed) return;
        m_closed_comment_ids.push_back(comment_id);
        core.CloseComment(comment_id);
        // Its area runs from here to its start marker, or to the range's end.
        m_open_comment_anchors[comment_id] = pen;
        return;
    }
    if (!closed_here && (!open || open->m_suppressed)) return;
    // From the end marker met before, or from the range's start, to here;
    // an empty one is a point only where the comment also ends.
    PaginationContextCore::OpenCommentRecord record{comment_id, closed_here, false};
    EmitCommentArea(context, record);
    m_open_comment_anchors.erase(comment_id);
    m_comment_areas_marked.push_back(comment_id);
}

void LineBuilder::EmitCommentArea(PaginationContext& context, const PaginationContextCore::OpenCommentRecord& comment) {
    if (!m_range_box.IsValid() || (SignalsAnyFlags(context) & 0x400400u)) return;
    ContentBlock& block = m_range_box.Block();
    CommentAreaInput input;
    input.m_extent[0] = block.m_padding.m_left;
    input.m_extent[1] = block.m_padding.m_up;
    input.m_extent[2] = block.m_padding.m_right;
    input.m_extent[3] = block.m_padding.m_down;
    input.m_closing = comment.m_closed;
    input.m_reordering = m_reordering_pass;
    input.m_default_upper = m_default_extents.m_extent[eUpDir];
    input.m_default_lower = m_default_extents.m_extent[eDownDir];
    const auto anchor = m_open_comment_anchors.find(comment.m_id);
    const bool empty_range = Int64(input.m_extent[1]) + input.m_extent[3] == 0 ||
                             Int64(input.m_extent[2]) == -Int64(input.m_extent[0]);
    if (!comment.m_closed && empty_range) return;
    if (anchor != m_open_comment_anchors.end()) {
        input.m_has_anchor = true;
        input.m_anchor = anchor->second;
        m_open_comment_anchors.erase(anchor);
    }
    const CommentArea area = ComputeCommentArea(input);
    // A comment begun where the range ends covers nothing of it.
    if (!area.m_emit || area.m_width <= 0 || area.m_height <= 0) return;
    const Int32 rect[4] = {area.m_x, area.m_y, area.m_width, area.m_height};
    MarkCommentBox(block, comment.m_id, rect);
}

void LineBuilder::EmitOpenCommentAreas(PaginationContext& context) {
    // A copy: an area never changes the list, but the records must not move under it.
    const std::vector<PaginationContextCore::OpenCommentRecord> open = context.Core().m_open_comments;
    auto marked = [this](Int32 id) {
        return std::find(m_comment_areas_marked.begin(), m_comment_areas_marked.end(), id) != m_comment_areas_marked.end();
    };
    for (const PaginationContextCore::OpenCommentRecord& comment : open)
        if (!comment.m_closed && !comment.m_suppressed && !marked(comment.m_id)) EmitCommentArea(context, comment);
    // A right-to-left line's comments that ended here without their start
    // after them: from the end marker to the range's end.
    if (m_reordering_pass && m_right_to_left) {
        const std::vector<Int32> closed = m_closed_comment_ids;
        for (const Int32 id : closed)
            if (m_open_comment_anchors.count(id) && !marked(id))
                EmitCommentArea(context, PaginationContextCore::OpenCommentRecord{id, true, false});
    }
    m_comment_areas_marked.clear();
}

void LineBuilder::RecordReferencePageLabels(PaginationContext& context) {
    if (m_pending_reference_ids.empty()) return;
    PaginationContextCore& core = context.Core();
    const SimpleSectionDescription& section = core.CurrentSectionDescription();
    std::string chapter;
    const Int32 chapter_style = section.GetChapterStyle();
    if (chapter_style >= 0) {
        core.m_uses_chapter_numbers = true;
        const auto found = core.m_chapter_labels.find(chapter_style);
        if (found != core.m_chapter_labels.end()) chapter = found->second;
    }
    // The page cycle numbers pages from 1; a displayed number, when one is
    // kept, is what the reader sees.
    const Int32 page = core.m_display_page_number > 0 ? core.m_display_page_number
                                                      : SaturateToInt32(Int64(core.m_page_counter));
    const iFlowDocument* document = core.m_document;
    const std::string language = document ? document->DefaultLanguage() : std::string();
    const std::string label =
        ReferencePageLabel(chapter, NumberToWords(page, section.GetPageNumberFormat(), language));
    for (const Int32 id : m_pending_reference_ids) {
        PaginationContextCore::PageLabelRecord& record = core.m_reference_pages[id];
        record.m_page = page;
        record.m_label = label;
    }
    m_pending_reference_ids.clear();
}

// ---- structure tags, potential breaks, the overstack line ------------------------------------------

void LineBuilder::SignalPotentialParaBreak(PaginationContext& paragraph_context, PaginationContext& parent_context,
                                           ResultBox& line_box) {
    (void)paragraph_context;
    const iParagraphStyle* style = ParagraphStyle();
    if (!line_box.IsValid()) return;
    // Only where the page placement asked for potential breaks.
    if (!(parent_context.m_flags[SignalsBlockDir(parent_context) & 1] & kPotentialBreakStateBit)) return;
    // A paragraph without a style of its own may break after any line.
    ParaBreakRules rules;
    if (style) {
        rules.m_keep_with_next = style->GetKeepWithNext();
        rules.m_keep_lines_together = style->GetKeepLinesTogether();
        rules.m_orphan_lines = style->GetOrphanLineLimit();
        rules.m_widow_lines = style->GetWidowLineLimit();
    }
    const ParaBreakSignals signals =
        PlanPotentialParaBreak(rules, UInt32(std::max(0, m_line_count)), HasContentLeft());
    ContentBlock& block = line_box.Block();
    for (UInt32 i = 0; i < signals.m_pops; ++i) block.Signal(kPopPotentialParaBreakText);
    if (signals.m_push) block.Signal(kPotentialParaBreakText);
}

namespace {

// The structure properties a tag signal carries (none for other elements).
const ElementStructureProps* SignalsTagProps(const iMutableElement* element) {
    const MutableSignal* signal = SignalsAsSignal(element);
    const SimpleSignal* source = signal ? signal->GetSource() : nullptr;
    return source ? source->GetStructureProps() : nullptr;
}

}  // namespace

void LineBuilder::BeginElementTag(PaginationContext& context, ResultBox& line_box, iMutableElement* element) {
    (void)context;
    const ElementStructureProps* props = SignalsTagProps(element);
    if (!props) return;
    m_open_tag = TagTextWithKind("", props->m_id, props->m_alias, true);
    if (line_box.IsValid()) line_box.Block().BeginTag(m_open_tag);
}

void LineBuilder::EndElementTag(PaginationContext& context, ResultBox& line_box) {
    (void)context;
    if (!m_open_tag.empty() && line_box.IsValid()) line_box.Block().EndTag(m_open_tag);
    m_open_tag.clear();
}

void LineBuilder::FinalizeOverstackLine() {
    if (!HasOverstack()) KZR_LAYOUT_ASSERT_FAIL("HasOverstack()");
    if (m_current_el) {
        DetachFromPrev(m_current_el);
        m_overstack_tail->SetSibling(m_current_el);
    }
    m_current_el = nullptr;
}

void LineBuilder::UpdateContextAfterPlacement(PaginationContext& context, iMutableElement* element,
                                              const ResultBox& box) {
    UInt32& word = context.m_flags[SignalsInlineDir(context) & 1];
    if (element && (element->GetState() & 0x8u)) return;
    word &= ~UInt32(PaginationContext::eForceFirst);
    if (!box.Has(ResultBox::PlacedPartialWord)) word &= ~UInt32(0x100000u | 0x2u);
}

void LineBuilder::AttachParagraph(MutableParagraph* paragraph) { m_paragraph = paragraph; }

void LineBuilder::CountJustifyGaps(const LineEndRecord& before_run) {
    // Only what this run added: an earlier range of the line spent its gaps already.
    const Int64 added = std::max<Int64>(0, Int64(m_line_end.m_gap_total) - before_run.m_gap_total);
    m_justify.m_gaps = UInt32(std::min<UInt64>(UInt64(m_justify.m_gaps) + UInt64(added), 0xFFFFFFFFu));
}

// ---- acceptance -------------------------------------------------------------------------------------------------

Int32 LineBuilder::ComputeSpaceBefore(PaginationContext& context, Int32* out) {
    const iParagraphStyle* style = ParagraphStyle();
    if (!style) return 0;
    const iFlowDocument* document = context.Core().m_document;
    const Int32 mode = document ? Int32(document->LayoutMode()) : 0;
    SpaceBeforeInput in;
    in.m_layout_mode = mode;
    const iBoxBorder& borders = style->GetBorders();
    in.m_border_top = SaturateToInt32(Int64(borders.GetSideOffset(eUpDir)) + BorderDrawnWidth(borders.GetSide(eUpDir)) / 2);
    const double size = m_largest_size > 0.0 ? m_largest_size : style->GetFontSize();
    in.m_automatic = style->GetSpaceBeforeAuto();
    // Signed: a negative space before draws the paragraph closer to the one before it.
    in.m_space_before = SpaceBeforeFor(*style, size);
    in.m_text_height = SaturateToInt32(Int64(m_default_extents.m_extent[eUpDir]) + m_default_extents.m_extent[eDownDir]);
    in.m_slot_121 = m_space_after;
    in.m_text_height_option = document && document->PaginationOptions().GetLayoutFlag3();
    in.m_has_predecessor = m_paragraph && m_paragraph->PrecedingStyle() != nullptr;
    if (m_paragraph) in.m_carried = 0;
    TopOfPageInput top;
    top.m_layout_mode = mode;
    top.m_has_predecessor = in.m_has_predecessor;
    top.m_flags = SignalsAnyFlags(context);
    top.m_page_counter = context.Core().m_page_counter;
    top.m_nothing_placed = context.NothingPlacedYet();
    top.m_section_page_index = context.Core().m_section_page_index;
    in.m_suppressed = SuppressesSpaceBefore(top);
    const SpaceBefore value = ComputeSpaceBeforeValue(in);
    if (out && value.m_has_out) *out = value.m_out;
    return value.m_value;
}

bool LineBuilder::ParentContext(PaginationContext& context, ResultBox& paragraph_box) {
    (void)context;
    if (!m_parent_context) {
        Common::ReportText<LayoutAssertException>(KZR_SITE("m_parent_context", "ParentContext"),
                                                  "Context should never be null", 0);
    }
    PaginationContext& parent = *m_parent_context;
    const UInt8 sd = SignalsBlockDir(parent);
    const UInt8 up = Opposite(sd);
    const UInt8 ba = sd & 1;
    const UInt8 id = SignalsInlineDir(parent);
    const iFlowDocument* document = parent.Core().m_document;
    const Int32 mode = document ? Int32(document->LayoutMode()) : 0;
    if (!m_line_bb.IsValid()) return true;
    ContentBlock& line = m_line_bb.Block();

    // 1-2. The space before the first line and a float shift go into the upper margin.
    Int64 added = 0;
    if (m_line_count == 0) added += ComputeSpaceBefore(parent);
    added += m_float_shift;

    // 3. The last line of a paragraph of several lines brings its space after.
    Int64 X = 0;
    const iParagraphStyle* style = ParagraphStyle();
    if (style && !HasContentLeft() && m_line_count > 0 && !style->GetSpaceAfterAuto())
        X = style->GetEffectiveSpaceAfter(m_largest_size > 0.0 ? m_largest_size : style->GetFontSize());

    // 4. Margins fold into the hard extents; the fit is tested on the line as built.
    const BoxExtent built = m_line_bb.BlockExtent();
    line.m_padding[up] = SaturateToInt32(Int64(line.m_padding[up]) + line.m_extra_padding[up]);
    line.m_extra_padding[up] = SaturateToInt32(added);
    line.m_padding[sd] = SaturateToInt32(Int64(line.m_padding[sd]) + line.m_extra_padding[sd]);
    line.m_extra_padding[sd] = 0;
    const UInt32 block_flags = parent.m_flags[ba];
    Int64 height = Int64(built.m_extent[up]) + built.m_extent[sd];
    if (block_flags & 0x4u) height = Int64(line.m_padding[up]) + line.m_padding[sd] + X;

    // 5. Fitting: the line and its margin against the room left on the block axis.
    const Int64 margin = CollapsedMargin(line.m_extra_padding[up], parent.m_available.m_margin[up]);
    // The available box on the block axis spans both sides of the cursor:
    // a group leaves the part its earlier children took as a negative
    // extent behind the cursor.
    const Int64 room = Int64(parent.m_available.m_extent[sd]) + parent.m_available.m_extent[up];
    const Int64 W = 0;
    LineAcceptInput accept;
    accept.m_fits = margin + height <= room;
    accept.m_block_flags = block_flags;
    accept.m_placed_oversize = m_line_bb.Has(ResultBox::PlacedOversize);
    accept.m_layout_mode = mode;
    accept.m_remaining_block_extent = SignalsRoom(parent, sd);
    if (!AcceptsLine(accept)) {
        DiscardLine(parent);
        return false;
    }

    // 6. A line whose real height lets the floats beside it differ is laid
    // once more with that height.
    if (mode == 1 && !m_line_relaid && line.m_padding[up] != m_default_extents.m_extent[up]) {
        BoxExtent real = m_line_bb.BlockExtent();
        if (!RangesUnchanged(real)) {
            DiscardLine(parent);
            m_measured_extents = real;
            m_end_reason = LineEndReason::None;
            m_line_relaid = true;
            return true;
        }
    }

    // 7. Accepted.
    m_line_relaid = false;
    m_measured_extents = BoxExtent{};
    if (m_paragraph) ++m_paragraph->LineValues().m_lines_placed;

    // 8. The context moves past the line: its upper part with the margin
    // before it, then its lower part.
    const Int64 U = margin + line.m_padding[up];
    const Int64 C = line.m_padding[sd];
    const bool first = m_paragraph ? m_paragraph->LineValues().m_lines_placed == 1 : m_line_count == 0;
    parent.m_available.m_margin[up] = line.m_extra_padding[sd];
    parent.m_available.m_extent[sd] = SaturateToInt32(room - (W + U + C));
    parent.m_available.m_extent[up] = 0;
    SignalsMoveCursor(parent, sd, W + U + C);

    // 9. The line's place in the paragraph's box.
    const Int32 sign = (sd & 2) ? 1 : -1;
    if (paragraph_box.IsValid()) {
        BoxExtent extent = m_line_bb.BlockExtent();
        if (first) {
            m_line_bb.SetPreMove(sd, 0);
            paragraph_box.SetBlockExtent(extent);
        } else {
            m_line_bb.SetPreMove(sd, SaturateToInt32((W + U) * sign));
            m_accepted_line_advance += (W + U) * sign;
            BoxExtent total = paragraph_box.BlockExtent();
            total.MergeAxisExtent(sd, extent);
            paragraph_box.SetBlockExtent(total);
        }
        m_line_bb.SetPostMove(sd, SaturateToInt32(C * sign));
        m_accepted_line_advance += C * sign;

        // 10. The line's area, at least 18 points toward the inline side.
        // An area, not a reference position: the page reference of the same kind number stays.
        Int64 e[4] = {line.m_padding[0], line.m_padding[1], line.m_padding[2], line.m_padding[3]};
        e[id] = std::max<Int64>(e[id], 720);
        paragraph_box.Block().OnBoundingBox(SaturateToInt32(-e[eLeftDir]), SaturateToInt32(-e[eUpDir]),
                                            SaturateToInt32(std::llabs(e[eLeftDir] + e[eRightDir])),
                                            SaturateToInt32(std::llabs(e[eUpDir] + e[eDownDir])), kSignalsLineArea);
    }

    // 11.
    parent.SetRefPosition(static_cast<UInt8>(InternalRefPos::Character), LayoutRect{});
    FinalizeLine(parent);

    // 12.
    if (m_synthetic) return true;
    parent.m_flags[ba] &= ~0x200u;
    const UInt32 any = SignalsAnyFlags(parent);
    if ((any & 0x800u) || m_items_placed == 0) return true;
    // Header, footer and repeated rows do not count as placed on the page.
    if ((any & 0x1000400u) == 0) parent.Core().m_pagination_state.CountPlacedLine();
    if (paragraph_box.IsValid()) paragraph_box.Block().Signal(kNextLineText);
    return true;
}

}  // namespace kzr::Layout

#pragma once
// kzr::Layout::LineBuilder: turns the chain of working elements of a paragraph being placed into lines;
// a pooled working element that a split paragraph's continuation clones.
//
// The paragraph drives it: MakeNextLine builds one line into the line box, ParentContext offers it to the
// paragraph's box, and the loop goes on until the chain is exhausted or the page is full. Elements place
// themselves (word breaking is the text run's); the line builder owns the line's geometry, the order in
// which elements are consumed, why a line ends, and what is undone when a line is thrown away.
//
// The line box and the range box are values; the paragraph's context and box, which the paragraph owns,
// are held by pointer. Two sections below belong to the neighbours who define them in their own sources:
// "signals and marks" (LineBuilderSignals.cpp) and "tabs" (LineBuilderTabs.cpp).
//
// A line builder's boxes give their blocks back to the promise stream when it is destroyed: its pools must
// go before the stream.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/BidiLineCollector.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/SpanStatistics.h"
#include "Layout/Paginate/BidiOrder.h"
#include "Layout/Paginate/LineDecorations.h"
#include "Layout/Paginate/LinePlacement.h"
#include "Layout/Paginate/LineRanges.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Style/LineTabStops.h"
#include "Layout/Style/TabStops.h"
#include "Layout/Style/iDrawableBox.h"

namespace kzr::Layout {

class FloatManager;
class MutableParagraph;
class MutableTextRun;
class iBorder;
class iParagraphStyle;
class iTextStyle;

// Why a line ended.
enum class LineEndReason : Int32 { None = 0, Ordinary = 1, PageBreak = 2, ColumnBreak = 3, StopHere = 4 };

// Line extents are BoxExtent records: per direction (left, up, right, down) the extent and, as margin,
// the extra spacing on that side.

// Growth of a line snapped to the document grid: its height becomes a whole
// number of pitches, at least `min_lines`; half the growth (rounded down)
// goes above the line, the rest below. No growth for a pitch that is not
// positive and finite.
struct LineGridGrowth {
    Int32 m_upper = 0;
    Int32 m_lower = 0;
};
LineGridGrowth SnapLineToGrid(Int32 height, double pitch, double min_lines);

// Content that overflows the line's extent by more than one point is shown
// as hash signs under the place-all-or-hash-signs rule.
bool LineOverflowsForHashSigns(Int32 range_advance, Int32 extent);

// The space before a paragraph's first line added to the pending margin; in
// layout modes 1 and 2 the two merge by maximum.
Int32 MergeSpaceBefore(Int32 pending_margin, Int32 space_before, Int32 layout_mode);

// Whether the line so far holds only white space.
struct LineWhitespace {
    bool m_seen = false;
    bool m_all_white = true;
};

class LineBuilder : public iMutableElement, public iDrawableBox {
public:
    LineBuilder(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev, MutableParagraph* paragraph,
                iConstElement* first);
    // The clone for a continuation: copies the current chain and the carried counters.
    LineBuilder(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev, const LineBuilder& other);
    ~LineBuilder() override;

    // A line builder from the context's pools; null without pools.
    static LineBuilder* Make(PaginationContext& context, MutableParagraph* paragraph, iConstElement* first);

    // iMutableElement
    iConstElement* FirstChild() override { return m_current_el; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    void KeepChildrenAlive() override;
    // A line builder is never placed as an element: raises the layout assertion.
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    // iDrawableBox: the character borders, underlines and strike-throughs of the line's runs.
    void Draw(const PaddingX4& area, iContentHandler& over, iContentHandler& under) const override;

    // The paragraph's loop -------------------------------------------------------------------------
    // Step 1 of the loop: the paragraph's context and box; an overstack chain becomes the current one.
    void SetParentContext(PaginationContext* context, ResultBox* paragraph_box);
    bool MakeNextLine();
    bool HasContentLeft() const { return m_current_el != nullptr || m_overstack_head != nullptr; }
    bool HasOverstack() const { return m_overstack_head != nullptr; }
    // The structure tag a begin-tag signal opened and no end-tag signal closed yet (empty: none).
    const std::string& OpenTag() const { return m_open_tag; }
    LineEndReason EndReason() const { return m_end_reason; }
    Int32 LineCount() const { return m_line_count; }
    bool IsFirstLine() const { return m_first_line; }

    // Set by the line signals: the line ends with a new line / a clear-all is pending for the next line.
    void SetEndedByNewLine(bool on) { m_ended_by_new_line = on; }
    void SetNewLineSeen(bool on) { m_new_line_seen = on; }
    void SetClearAllPending(bool on) { m_clear_all_pending = on; }
    void SetBreakOnly(bool on) { m_break_only = on; }
    void SetHardBreak(bool on) { m_hard_break = on; }
    void SetMarkPending(bool on) { m_mark_pending = on; }
    // A line-height hint: extents (with extra spacing as margins) for the line being built.
    void SetHintExtents(const BoxExtent& extents) { m_hint_extents = extents; }
    const BoxExtent& HintExtents() const { return m_hint_extents; }
    void SetPendingUpperOffset(Int32 offset) { m_pending_upper_offset = offset; }
    Int32 PendingUpperOffset() const { return m_pending_upper_offset; }
    void SetMeasuredExtents(const BoxExtent& extents) { m_measured_extents = extents; }
    const BoxExtent& DefaultExtents() const { return m_default_extents; }
    Int32 SavedLine() const { return m_saved_line; }
    void SetSavedLine(Int32 line) { m_saved_line = line; }
    double LargestSize() const { return m_largest_size; }
    bool IsBreakOnly() const { return m_break_only; }
    bool IsSynthetic() const { return m_synthetic; }

    // Line life cycle --------------------------------------------------------------------------------
    void ResetLine(PaginationContext& context);
    void FinalizeLine(PaginationContext& context);
    void DiscardPlacedLineContent(PaginationContext& context, bool keep_current);
    void DiscardLine(PaginationContext& context);
    bool CheckLineRebuild(PaginationContext& context);

    // Ranges beside floats ---------------------------------------------------------------------------
    void SetupLineRanges(PaginationContext& context, const BoxExtent& extents, Int32 first_line_offset);
    // Fills `ranges` and the band; returns how far the line moved in block direction.
    Int32 ComputeLineRanges(PaginationContext& context, const BoxExtent& extents, Int32 first_line_offset,
                            std::vector<LineRange>& ranges, BoxExtent& band);
    bool RangesUnchanged(const BoxExtent& extents);
    void StartRange(PaginationContext& context, const LineRange& range, UInt32 index);
    bool NextRange(PaginationContext& context, bool first_range);
    void CloseRange(PaginationContext& context);
    // Indents, first-line offset, right-to-left order and the older documents' adjustment.
    void AdjustRanges(PaginationContext& context, std::vector<LineRange>& ranges, Int32 first_line_offset);
    void AlignRange(PaginationContext& context);
    void JustifySegment(PaginationContext& context, bool last_segment);

    // Placing results -----------------------------------------------------------------------------------
    void PlaceElement(iMutableElement* element, ResultBox& box, PaginationContext& context,
                      LineWhitespace& whitespace, MutableTextRun*& first_flagged_run);
    // An image or inline box placed in a paragraph of exact line height: taller than the line's upper
    // extent, it is held to the line's default extents.
    void FitInlineObjectToExactLine(PaginationContext& context, ResultBox& box);
    void ProcessResult(PaginationContext& context, ResultBox& box, iMutableElement* element);
    void ProcessTabbedResult(PaginationContext& context, ResultBox& box, iMutableElement* element);
    void ProcessResultNoTabs(PaginationContext& context, ResultBox& box, iMutableElement* element);
    // Resolves a pending tab segment; entries the resolution did not place go on the line at the pen.
    void FinishTabSegment(PaginationContext& context);
    void PlaceBoxIntoContext(ResultBox& box, PaginationContext& context, UInt8 inline_dir,
                             iMutableElement* element);
    void PlaceOverstackNode(PaginationContext& context, ResultBox& box);
    void FlushPostResizeBoxes(PaginationContext& context);
    void DecimalTabPosition(PaginationContext& context, MutableTextRun& run, const BoxExtent& run_extent,
                            const BoxExtent& segment_extent);
    void SetLineExtentsFromStyle(const iTextStyle& text_style, const iParagraphStyle& paragraph_style,
                                 PaginationContext& context, BoxExtent& extents, bool no_descent);
    void FillWithHashSigns(PaginationContext& context);
    void EmitLineNumber(PaginationContext& context, ResultBox& line_box);

    // Decorations of the line (drawn by Draw) --------------------------------------------------------
    // A text run records the inline span it placed that carries decorations.
    void AddDecorationRun(PaginationContext& context, const iMutableElement* element, Int32 start, Int32 width);
    Int32 TrimLastRun(PaginationContext& context, Int32 amount, const iMutableElement* element);
    void TrimTrailingAdvance(PaginationContext& context, iMutableElement* element);
    void LineDecorationPass(PaginationContext& context);

    // Accessors ----------------------------------------------------------------------------------------
    // Paragraph-style values by slot number (see the paragraph style).
    double GetParagraphStyleValue(UInt32 slot) const;
    const iParagraphStyle* ParagraphStyle() const;
    MutableParagraph* Paragraph() const { return m_paragraph; }
    iConstElement* CurrentElement() const { return m_current_el; }
    void SetCurrentElement(iConstElement* element) { m_current_el = element; }
    void SetEndReason(LineEndReason reason) { m_end_reason = reason; }
    PaginationContext* ParentContextPtr() const { return m_parent_context; }
    ResultBox* ParentBox() const { return m_parent_box; }
    ResultBox& LineBox() { return m_line_bb; }
    ResultBox& RangeBox() { return m_range_box; }
    Int32 SpaceAfter() const { return m_space_after; }
    Int32 LineStart() const { return m_line_start; }
    Int32 LineLength() const { return m_line_length; }
    Int32 RangeAdvance() const { return m_range_advance; }
    Int32 RangeOrigin() const { return m_range_origin; }
    Int32 StartIndent() const { return m_start_indent; }
    Int32 EndIndent() const { return m_end_indent; }
    Int32 FirstLineOffset() const { return m_first_line_offset; }
    Int32 ItemsPlaced() const { return m_items_placed; }
    Int32 ElementsConsumed() const { return m_elements_consumed; }
    Int32 BoxesPlaced() const { return m_boxes_placed; }
    Int32 FloatShift() const { return m_float_shift; }
    bool IsRightToLeft() const { return m_right_to_left; }
    bool InReorderingPass() const { return m_reordering_pass; }
    bool InRebuildPass() const { return m_rebuild_pass; }
    void RequestRebuild() { m_rebuild_requested = true; }
    bool ClearAllInForce() const { return m_clear_all; }
    const std::vector<LineRange>& Ranges() const { return m_ranges; }
    UInt32 RangeCount() const { return m_range_count; }
    UInt32 CurrentRange() const { return m_current_range; }
    UInt32 NextRangeIndex() const { return m_next_range; }
    BidiLineCollector& RangeTexts() { return m_range_texts; }
    JustifyRecord& Justification() { return m_justify; }
    const std::vector<DecorationRun>& DecorationRuns() const { return m_decoration_runs; }
    // Elements made while building the line, destroyed when it is finalised.
    void AddCreatedElement(iMutableElement* element);

    // ---- line transform, band and section break ------------------------------------------------------
    // A paragraph turned by its line angle: the line box's content goes inside an "ETR" transform
    // (turned about the line's rotation metrics, the paragraph's slant record) and its extent along
    // the line becomes the turned length. Nothing without an angle.
    void PushRotation(const iParagraphStyle& style, PaginationContext& context, ResultBox& line_box);
    // The turn of a line angle in radians, in [-pi, pi): 450 degrees turn as 90.
    static double RotationRadians(double degrees);
    // Before anything is on the line (and with both axes' horizontal part present), the line's
    // horizontal band goes to `bounds`' block as a column position without a vertical part.
    void ReportLineBand(PaginationContext& context, Int32 offset, ResultBox& bounds);
    // When nothing of the paragraph is left to place and the enclosing chain goes on with a section
    // after the section `enclosing`, that section's page break type; else 0.
    Int32 NextSectionValue(PaginationContext& context, const iConstElement* enclosing) const;
    // A positional tab met by the line's walk: the element to go on with, or null when the line ends.
    iMutableElement* HandlePositionalTab(PaginationContext& context, iMutableElement& tab);
    // Places a tab stop for the line so far: a space up to a left stop, a deferred right / centre /
    // decimal stop for what follows, or the end of a line the stop cannot serve (null is returned).
    iMutableElement* PlaceTabStop(PaginationContext& context, const Tab& stop, const TabLine& line,
                                  iMutableElement* next);
    // ---- end of line transform, band and section break -----------------------------------------------

    // ---- signals and marks --------------------------------------------------------------------------
    // Line signals, acceptance of a line by its paragraph, structure tags, marks, comment anchors and
    // reference labels; the element walk of a line. Defined in LineBuilderSignals.cpp.
    iMutableElement* DispatchElements(PaginationContext& context, iMutableElement* element,
                                      iMutableElement*& last_signal);
    iMutableElement* HandleSignal(iMutableElement* signal, PaginationContext& context);
    void NewLine(PaginationContext& context);
    void MarkLineEnd(PaginationContext& context);
    Int32 EmitPageBreakMark(PaginationContext& context, ResultBox& range_box);
    Int32 EmitParagraphMark(PaginationContext& context, ResultBox& range_box, Int32 section_break_kind);
    void TrackCommentAnchor(PaginationContext& context, iMutableElement* marker);
    // The start or end of comment `comment_id`'s range at the pen: a start
    // anchors the comment's area on this line, an end emits it and closes
    // the comment. Only comments open in the core count.
    void TrackCommentMark(PaginationContext& context, Int32 comment_id, bool end_marker);
    // The same in a right-to-left line's visual pass, which meets the
    // markers from the line's left.
    void TrackCommentMarkVisually(PaginationContext& context, Int32 comment_id, bool end_marker);
    void EmitCommentArea(PaginationContext& context, const PaginationContextCore::OpenCommentRecord& comment);
    // Every open comment that is neither closed nor suppressed gets its area
    // on the range just filled.
    void EmitOpenCommentAreas(PaginationContext& context);
    void RecordReferencePageLabels(PaginationContext& context);
    // Places the finished line into the paragraph's box or rejects it; true while the loop may go on.
    bool ParentContext(PaginationContext& context, ResultBox& paragraph_box);
    Int32 ComputeSpaceBefore(PaginationContext& context, Int32* out = nullptr);
    void SignalPotentialParaBreak(PaginationContext& paragraph_context, PaginationContext& parent_context,
                                  ResultBox& line_box);
    void BeginElementTag(PaginationContext& context, ResultBox& line_box, iMutableElement* element);
    void EndElementTag(PaginationContext& context, ResultBox& line_box);
    // Links the overstack chain in after the current element ("HasOverstack()").
    void FinalizeOverstackLine();
    void UpdateContextAfterPlacement(PaginationContext& context, iMutableElement* element, const ResultBox& box);
    // The offset of a right or centred list label's stop when a line is reset (0 for none); the
    // first line installs the stop.
    Int32 LabelStopAtReset(PaginationContext& context, Int32 value);
    // Records a pair for the line's replay unless recorded pairs are still being replayed.
    void PushLinePair(PaginationContext& context, Int32 first, Int32 second);
    // Label offsets waiting for the lines after the first; the recorded pairs and the replay position.
    std::vector<Int32>& PendingLabelOffsets() { return m_label_offsets; }
    const std::vector<std::pair<Int32, Int32>>& LinePairs() const { return m_line_pairs; }
    size_t LinePairReplay() const { return m_line_pair_replay; }
    void SetLinePairReplay(size_t position) { m_line_pair_replay = position; }
    // A tab signal: the space to the next stop, or a right, centre or decimal stop that what follows
    // is placed behind; the element to go on with.
    iMutableElement* ApplyTabSignal(PaginationContext& context, const iParagraphStyle& style, bool second_kind,
                                    iMutableElement* next);
    // Carries out what the tab state ordered for a tab: its space, a deferred stop or the line's end.
    iMutableElement* ApplyTabOrder(PaginationContext& context, const TabSpaceOrder& order, iMutableElement* next);
    // "{{NL}}" into the block, and with hidden marks shown the return arrow in the style's size;
    // true when the arrow was drawn.
    bool DrawLineBreakMark(const iTextStyle* style, PaginationContext& context, ResultBox& line_box);
    // Ends the line before `next` (the ending element `ending` consumed); a line break with only
    // break signals after it gives the paragraph one more, empty line.
    void EndLineAtElement(PaginationContext& context, iMutableElement* ending, iMutableElement* next);
    // Comments re-opened when a line is discarded; reference ids waiting for their page label.
    std::vector<Int32>& ClosedCommentIds() { return m_closed_comment_ids; }
    std::vector<Int32>& PendingReferenceIds() { return m_pending_reference_ids; }
    // The pen's move along the block axis over the lines accepted since the caller last cleared it;
    // the paragraph's content hands the pen back at its origin, as its parent expects.
    Int64& AcceptedLineAdvance() { return m_accepted_line_advance; }
    // A copy of a paragraph takes the copy of its builder: the lines it
    // accepts count for the copy, not for the paragraph it was copied from.
    void AttachParagraph(MutableParagraph* paragraph);
    // A justified line takes the gaps a text run's placement added to the
    // line-end record: the spaces before a word take the room left, those
    // after the last word do not.
    void CountJustifyGaps(const LineEndRecord& before_run);
    // ---- end of signals and marks --------------------------------------------------------------------

    // ---- tabs -------------------------------------------------------------------------------------------
    // Tab stops of a line: choosing, placing and finishing a tab. Defined in LineBuilderTabs.cpp.
    // Positions the segment collected behind a right, centre or decimal tab and places it: the space
    // the stop leaves (with the stop's leader), then the kept results.
    void ResolveTabSegment(PaginationContext& context);
    // A tab's space on the line at the pen: a tab space drawing `leader`, or a bare move of the pen.
    void PlaceTabGap(PaginationContext& context, Int32 width, const std::string& leader,
                     const iTextStyle* style = nullptr);
    bool TabPending() const { return m_tab.GetPosition() != 0; }
    Tab& CurrentTab() { return m_tab; }
    // The line's tabs: the deferred one and those recorded for a second pass
    // over the same line, which replays them (reset where a line starts).
    LineTabState& TabState() { return m_tab_state; }
    const LineTabState& TabState() const { return m_tab_state; }
    // The pen from the paragraph's start edge and the room left in the range, as a tab sees them: the
    // context's cursor moves with what is placed, and before the range's first item it still stands where
    // the line was reset, short of the range's start.
    Int32 TabPen(const PaginationContext& context) const;
    Int32 TabRoom(const PaginationContext& context) const;
    // At a line's reset: a right or centred list label's stop on the first line (LabelStopAtReset); the
    // label then ends at, or centres on, where the line starts.
    void ResetLabelStop(PaginationContext& context);
    // Moves the pen by `width` (possibly back) without placing anything; from the range's start: to the
    // range's start first.
    void MoveTabPen(PaginationContext& context, Int32 width, bool from_range_start);
    bool LabelStopPending() const { return m_label_tab && TabPending(); }
    // The tab state at a line's reset: a new line starts it empty, a second
    // pass over the same line replays what the first recorded.
    void ResetLineTabs(PaginationContext& context);
    // ---- end of tabs --------------------------------------------------------------------------------------

private:
    // The line-end record's break memory when a line is reset: recording on a first pass over the
    // line, replaying what that pass recorded on a second one.
    LineBreakMemory LineBreaksAtReset() const;
    // Copies the saved pagination state back and leaves the reordering pass.
    void LeaveReorderingPass(PaginationContext& context);
    void RemoveJustificationView(PaginationContext& context);
    void FinishLine(PaginationContext& context, const LineWhitespace& whitespace, bool& result);
    // Destroys the working elements made for the line but the current one and the carried chain.
    // Floats among them go to `floats` (when given), which keeps them until
    // their insertion, recorded in the line, has reached the page.
    void DestroyCreatedElements(FloatManager* floats);
    // The line's elements in visual order when its text needs reordering: the line is discarded, to be
    // built again from the returned chain, which ends where the next line goes on. Null otherwise.
    iConstElement* ReorderForRebuild(PaginationContext& context);
    // In the reordering pass, `next` starting a later range moves the line to it; false when the line
    // goes on, true when no range is left (the line then ends before `next`).
    bool ReorderedRangeEndsAt(PaginationContext& context, iMutableElement* next);
    // The ranges of a right-to-left line come in the reverse order when it is laid again in display
    // order: the index a range had in the first pass, and back.
    UInt32 FirstPassRange(UInt32 index) const {
        return m_right_to_left && index < m_range_count ? m_range_count - 1 - index : index;
    }

    bool m_hard_break = false;
    Int32 m_range_advance = 0;
    bool m_right_to_left = false;
    bool m_mark_pending = false;
    bool m_reorder_indents_swapped = false;
    iConstElement* m_current_el = nullptr;
    // The element the line started with (the current element again when the line is built anew).
    iConstElement* m_line_first = nullptr;
    // Where each text run of the line stood when the line first reached it:
    // a discarded line gives the runs back their spans.
    std::vector<std::pair<MutableTextRun*, UInt32>> m_run_starts;
    iMutableElement* m_last_placed = nullptr;
    PaginationState m_saved_state;
    Int32 m_saved_upper_offset = 0;
    std::vector<iMutableElement*> m_created;
    ResultBox m_line_bb;
    ResultBox m_range_box;
    PaginationContext* m_parent_context = nullptr;
    ResultBox* m_parent_box = nullptr;
    iMutableElement* m_overstack_head = nullptr;
    iMutableElement* m_overstack_tail = nullptr;
    // Boxes waiting for the line's height, with where they start in their range.
    struct PendingResize {
        std::unique_ptr<ResultBox> m_box;
        Int32 m_offset = 0;
    };
    std::vector<PendingResize> m_post_resize;
    std::vector<LineRange> m_ranges;
    Int32 m_range_origin = 0;
    UInt32 m_current_range = 0;
    UInt32 m_next_range = 0;
    UInt32 m_range_count = 0;
    Int32 m_line_start = 0;
    Int32 m_line_length = 0;
    bool m_ranges_narrowed = false;
    MutableParagraph* m_paragraph = nullptr;
    Int32 m_space_after = 0;
    Int32 m_paragraph_start = 0;
    Int32 m_available_extent = 0;
    Int32 m_start_indent = 0;
    Int32 m_end_indent = 0;
    Int32 m_space_after_count = 0;
    Int32 m_pending_upper_offset = 0;
    BoxExtent m_default_extents;
    BoxExtent m_measured_extents;
    BoxExtent m_hint_extents;
    Int32 m_first_line_offset = 0;
    bool m_justified = false;
    std::vector<Int32> m_range_counters;
    BidiLineCollector m_range_texts;
    bool m_reordering_pass = false;
    std::vector<UInt8> m_range_skip;
    bool m_rebuild_requested = false;
    bool m_rebuild_pass = false;
    bool m_justification_pass = false;
    bool m_justification_view_pushed = false;
    // The justification spread room: the line is built once more with it.
    bool m_justify_marked = false;
    JustifyRecord m_justify;
    // Spans tagged with the index of the range they belong to; the current range's run of them.
    struct MarkedSpan {
        UInt32 m_range = 0;
        Int32 m_start = 0;
        Int32 m_length = 0;
        Int32 m_kind = 0;
    };
    std::vector<MarkedSpan> m_marked_spans;
    std::vector<MarkedSpan> m_range_slice;
    LineRange m_range_rect;
    Int32 m_items_placed = 0;
    Int32 m_elements_consumed = 0;
    Int32 m_boxes_placed = 0;
    Int32 m_placed_extent = 0;
    Int32 m_line_count = 0;
    Int32 m_saved_line = -1;
    bool m_first_line = true;
    Int32 m_float_shift = 0;
    // The space before the line merged into its pending margin when it was reset (first line only).
    Int32 m_line_space_before = 0;
    LineEndReason m_end_reason = LineEndReason::None;
    double m_largest_size = 0.0;
    bool m_ended_by_new_line = false;
    bool m_new_line_seen = false;
    bool m_clear_all_pending = false;
    bool m_clear_all = false;
    bool m_break_only = false;
    bool m_synthetic = false;
    iMutableElement* m_last_not_fitting = nullptr;
    iMutableElement* m_last_non_white = nullptr;
    std::vector<DecorationRun> m_decoration_runs;
    // The first run recorded in the current range (the range's alignment moves its runs).
    size_t m_range_decoration_start = 0;
    // Stable addresses: the runs point at their styles.
    std::deque<DecorationStyle> m_decoration_styles;
    std::vector<const iMutableElement*> m_decoration_elements;
    std::vector<const iBorder*> m_decoration_borders;
    // The line's inline and block unit vectors, for drawing.
    Int32 m_decoration_u[2] = {1, 0};
    Int32 m_decoration_v[2] = {0, 1};
    LineBidiRecord m_bidi;
    // In the reordering pass: where the visual chain hands over to the next line, and why the first
    // pass ended there.
    iConstElement* m_reorder_stop = nullptr;
    iConstElement* m_reorder_continuation = nullptr;
    LineEndReason m_reorder_end_reason = LineEndReason::None;

    // signals and marks: state (LineBuilderSignals.cpp)
    std::map<Int32, Int32> m_open_comment_anchors;
    std::vector<Int32> m_closed_comment_ids;
    // comments (b3-comments): comments whose area on the current range was
    // already marked by a marker of a right-to-left line's visual pass.
    std::vector<Int32> m_comment_areas_marked;
    std::vector<Int32> m_pending_reference_ids;
    // Kept as text: the signal that opened it is gone once its line is placed.
    std::string m_open_tag;
    // The paragraph's closing line break was given its empty line (once).
    bool m_end_line_reused = false;
    // The current line is being laid again with its measured height.
    bool m_line_relaid = false;
    bool m_label_stop = false;
    std::vector<Int32> m_label_offsets;
    std::vector<std::pair<Int32, Int32>> m_line_pairs;
    size_t m_line_pair_replay = 0;
    Int64 m_accepted_line_advance = 0;
    // What the text runs placed on the current line count into (words, gaps,
    // white space); each run holds it only while it is placed.
    LineEndRecord m_line_end;
    // Per line of the paragraph, the hyphenated break its first pass chose:
    // a second pass over the line replays it.
    std::vector<LineBreakMemory> m_line_breaks;

    // tabs: state (LineBuilderTabs.cpp)
    Tab m_tab;
    struct TabSegmentEntry {
        iMutableElement* m_element = nullptr;
        std::unique_ptr<ResultBox> m_box;
    };
    std::vector<TabSegmentEntry> m_tab_entries;
    BoxExtent m_tab_extents;
    Int32 m_tab_width = 0;
    Int32 m_decimal_state = 0;
    Int32 m_decimal_position = -1;
    LineTabState m_tab_state;
    // The tab signal being handled is part of a list label.
    bool m_tab_from_label = false;
    // The style of the tab being handled and of the deferred one (the tab's own, else that of what it
    // follows; null: the paragraph's). Elements of the line: valid while it is built.
    const iTextStyle* m_tab_style = nullptr;
    const iTextStyle* m_pending_tab_style = nullptr;
    // The pending stop is a list label's, `m_label_value` ahead of a point as
    // far behind the line's start.
    bool m_label_tab = false;
    Int32 m_label_value = 0;
};

}  // namespace kzr::Layout

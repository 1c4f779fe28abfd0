#pragma once
// kzr::Layout::LineBuilder: turns the chain of working elements of a paragraph being placed into lines;
// a pooled working element that a split paragraph's continuation clones.
//
// The paragraph drives it: MakeNextLine builds one line into the line box, ParentContext offers it to the
// paragraph's box, and the loop goes on until the chain is exhausted or the page is full. Elements place
// themselves (word breaking is the text run's); the line builder owns the line's geometry, the order in
// which elements are consumed, why a line ends, and what is undone when a line is thrown away.
//
// Declared here: what the paragraph, the elements and the text runs call. The result-box and context
// members are held by pointer until those classes are complete.
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Paginate/LineRanges.h"
#include "Layout/Style/iDrawableBox.h"

namespace kzr::Layout {

class MutableParagraph;
class PaginationContext;
class ResultBox;

// Why a line ended.
enum class LineEndReason : Int32 { None = 0, Ordinary = 1, PageBreak = 2, ColumnBreak = 3, StopHere = 4 };

// Extents of a line on the four sides (left, up, right, down), layout units.
struct LineExtents4 {
    Int32 m_side[4] = {0, 0, 0, 0};
    Int32 UpperPlusLower() const { return m_side[1] + m_side[3]; }
};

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

class LineBuilder : public iMutableElement, public iDrawableBox {
public:
    LineBuilder(MutableObjectPool* pool, PaginationContext& context, MutableParagraph* paragraph,
                iConstElement* first);
    // The clone for a continuation: copies the current chain and the carried counters (see Clone).
    LineBuilder(MutableObjectPool* pool, PaginationContext& context, const LineBuilder& other);
    ~LineBuilder() override;

    // iMutableElement
    iConstElement* FirstChild() override { return m_current_el; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    void KeepChildrenAlive() override;
    // A line builder is never placed as an element: raises the layout assertion.
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    // iDrawableBox: the text borders and decorations along the line.
    void Draw(const PaddingX4& area, iContentHandler& over, iContentHandler& under) const override;

    // The paragraph's loop.
    void SetParentContext(PaginationContext* context, ResultBox* paragraph_box);
    bool MakeNextLine();
    // Places the finished line into the paragraph's box or rejects it; true while the loop may go on.
    bool ParentContext(PaginationContext& context, ResultBox& paragraph_box);
    bool HasContentLeft() const { return m_current_el != nullptr || m_overstack_head != nullptr; }
    bool HasOverstack() const { return m_overstack_head != nullptr; }
    LineEndReason EndReason() const { return m_end_reason; }
    Int32 LineCount() const { return m_line_count; }
    bool IsFirstLine() const { return m_first_line; }

    // Line life cycle.
    void ResetLine(PaginationContext& context);
    void FinalizeLine(PaginationContext& context);
    void DiscardPlacedLineContent(PaginationContext& context, bool keep_current);
    void DiscardLine(PaginationContext& context);
    bool CheckLineRebuild(PaginationContext& context);
    void FinalizeOverstackLine();

    // Ranges beside floats.
    void SetupLineRanges(PaginationContext& context, const LineExtents4& extents, Int32 first_line_offset);
    Int32 ComputeLineRanges(PaginationContext& context, const LineExtents4& extents, Int32 first_line_offset,
                            std::vector<LineRange>& ranges);
    bool RangesUnchanged(const LineExtents4& extents);
    void StartRange(PaginationContext& context, const LineRange& range, UInt32 index);
    bool NextRange(PaginationContext& context, bool first_range);
    void CloseRange(PaginationContext& context);
    void AlignRange(PaginationContext& context);
    void JustifySegment(PaginationContext& context, bool last_segment);
    void AdjustRanges(PaginationContext& context);

    // Called by the element dispatcher and by text runs.
    iMutableElement* DispatchElements(PaginationContext& context, iMutableElement* element);
    iMutableElement* HandleSignal(iMutableElement* signal, PaginationContext& context);
    void NewLine(PaginationContext& context);
    void PlaceElement(iMutableElement* element, ResultBox& box, PaginationContext& context);
    void ProcessResult(PaginationContext& context, ResultBox& box, iMutableElement* element);
    void ResolveTabSegment(PaginationContext& context);
    void LineDecorationPass(PaginationContext& context);
    // A text run records the inline span it placed that carries decorations.
    void AddDecorationRun(Int32 start, Int32 width, const iMutableElement* element);

    // Paragraph-style values by slot number (see the paragraph style).
    double GetParagraphStyleValue(UInt32 slot) const;
    MutableParagraph* Paragraph() const { return m_paragraph; }
    Int32 SpaceAfter() const { return m_space_after; }
    Int32 LineStart() const { return m_line_start; }
    Int32 LineLength() const { return m_line_length; }
    Int32 RangeAdvance() const { return m_range_advance; }
    const std::vector<LineRange>& Ranges() const { return m_ranges; }

private:
    bool m_hard_break = false;
    Int32 m_range_advance = 0;
    bool m_right_to_left = false;
    bool m_mark_pending = false;
    bool m_reorder_indents_swapped = false;
    iMutableElement* m_current_el = nullptr;
    iMutableElement* m_last_placed = nullptr;
    Int32 m_saved_upper_offset = 0;
    std::vector<iMutableElement*> m_created;
    ResultBox* m_line_bb = nullptr;
    ResultBox* m_range_box = nullptr;
    PaginationContext* m_parent_context = nullptr;
    ResultBox* m_parent_box = nullptr;
    iMutableElement* m_overstack_head = nullptr;
    iMutableElement* m_overstack_tail = nullptr;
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
    LineExtents4 m_default_extents;
    LineExtents4 m_measured_extents;
    Int32 m_first_line_offset = 0;
    bool m_justified = false;
    std::vector<Int32> m_range_counters;
    bool m_rebuild_requested = false;
    bool m_rebuild_pass = false;
    bool m_justification_pass = false;
    Int32 m_items_placed = 0;
    Int32 m_elements_consumed = 0;
    Int32 m_boxes_placed = 0;
    Int32 m_placed_extent = 0;
    Int32 m_line_count = 0;
    Int32 m_saved_line = -1;
    bool m_first_line = true;
    Int32 m_float_shift = 0;
    LineEndReason m_end_reason = LineEndReason::None;
    double m_largest_size = 0.0;
    bool m_ended_by_new_line = false;
    bool m_new_line_seen = false;
    bool m_clear_all_pending = false;
    bool m_clear_all = false;
    bool m_break_only = false;
    bool m_synthetic = false;
};

}  // namespace kzr::Layout

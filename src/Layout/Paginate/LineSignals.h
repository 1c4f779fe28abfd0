#pragma once
// The signals a line builder writes into line boxes for page placement: the
// potential paragraph breaks that carry keep-together and widow/orphan
// control. The signal kinds are SignalKind (Model/SimpleSignal.h).
#include <string>
#include <string_view>
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/SimpleSignal.h"

namespace kzr::Layout {

class PaginationContext;

class iConstElement;
class iMutableElement;
class PaginationContext;

// The text of a structure tag: "<<" kind "NonStruct::" number ">>", then the
// tag's name when asked (the begin tag of a line has an empty kind and the name).
std::string TagTextWithKind(std::string_view kind, Int64 number, std::string_view name, bool with_name);

// One step of the line-break mark's path, relative to the current point.
struct LineMarkStep {
    enum Op : UInt8 { Move, Line, Close } m_op;
    Int32 m_dx;
    Int32 m_dy;
};
// The return arrow drawn for a line break when hidden marks are shown, for a
// font size in points: 15 e wide, 11 e high above the baseline (e = size x
// 0.035), ending where it began.
std::vector<LineMarkStep> LineBreakMarkPath(double font_size);
// Its line width in layout units.
Int32 LineBreakMarkWidth(double font_size);

// Texts written into the line box's block.
inline constexpr const char kPageBreakMarkText[] = "{{PageBreak}}";
inline constexpr const char kParagraphMarkText[] = "{{ParagraphMark}}";
inline constexpr const char kNextLineText[] = "{{NextLine}}";
inline constexpr const char kCommentAreaText[] = "{{comment_bb}}";
inline constexpr const char kPotentialParaBreakText[] = "{{PotentialParaBreak}}";
inline constexpr const char kPopPotentialParaBreakText[] = "{{PopPotentialParaBreak}}";
inline constexpr const char kNewLineMarkText[] = "{{NL}}";

// The bit of the block-axis state word by which page placement asks the
// lines for their potential paragraph breaks.
constexpr UInt32 kPotentialBreakStateBit = 0x20000;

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

// Where the line stands when a conditional line-break signal arrives. The
// float tests are made by the caller on the float raster, with the sides
// already swapped for a right-to-left paragraph.
struct ConditionalSignalState {
    UInt32 m_range_count = 0;
    UInt32 m_range_index = 0;
    bool m_rtl = false;
    bool m_float_at_start = false;  // the current range starts later than the line
    bool m_float_at_end = false;    // the current range ends earlier than the line
    Int32 m_boxes_placed = 0;
};

// The plain signal a conditional one (new line if not empty, new line
// clearing left or right) stands for here; other kinds unchanged.
Int32 ResolveConditionalSignal(Int32 kind, const ConditionalSignalState& state);

// The tag of a reference target: "<<#NonStruct::" id ">>" and the name,
// unless the name begins with "_" (generated names stay out of the tag).
std::string ReferenceTargetTagText(Int64 id, std::string_view name);

// Captions drawn for hidden marks (spaces are U+00A0 but in the plain
// "Section Break" of an unknown kind).
inline constexpr const char kPageBreakCaption[] = "Page\xC2\xA0" "Break";
std::string_view SectionBreakCaption(Int32 kind);
// The caption of a page break is drawn as a break mark this long.
constexpr Int32 kBreakCaptionLength = 144 * 40;

// A separator signal's width: the inline room of the context, at most 144
// points unless it separates a continuation. No room gives 0.
Int32 SeparatorWidth(Int64 inline_room, bool continuation);

// The label a reference target's page gets: the chapter label and "-" when
// there is one, then the page number text.
std::string ReferencePageLabel(std::string_view chapter_label, std::string_view page_text);

// The area of a comment on one line, from the range box's block extents.
struct CommentAreaInput {
    Int32 m_extent[4] = {0, 0, 0, 0};  // left, up, right, down
    bool m_closing = false;
    bool m_has_anchor = false;
    Int32 m_anchor = 0;
    bool m_reordering = false;
    Int32 m_default_upper = 0;  // the line's default extents
    Int32 m_default_lower = 0;
};
// Relative to the range box's current point: x = -width, y = -lower.
struct CommentArea {
    bool m_emit = false;
    Int32 m_x = 0;
    Int32 m_y = 0;
    Int32 m_width = 0;
    Int32 m_height = 0;
};
// An area of kind 16; an empty width of a closing comment becomes 50 units.
constexpr Int32 kCommentAreaKind = 16;
constexpr Int32 kEmptyCommentWidth = 50;
CommentArea ComputeCommentArea(const CommentAreaInput& input);

// The space before a paragraph's first line.
struct SpaceBeforeInput {
    Int32 m_layout_mode = 0;
    Int32 m_border_top = 0;       // R: upper padding + half the drawn width
    Int32 m_space_before = 0;     // S, resolved for the largest text size
    Int32 m_text_height = 0;      // T
    Int32 m_slot_121 = 0;         // U
    Int32 m_carried = 0;          // K
    bool m_suppressed = false;    // at the top of a page
    bool m_keeps_space_before = false;
    bool m_automatic = false;
    bool m_has_predecessor = false;
    bool m_predecessor_cancels = false;
    bool m_text_height_option = false;
};
struct SpaceBefore {
    Int32 m_value = 0;
    bool m_has_out = false;
    Int32 m_out = 0;
};
SpaceBefore ComputeSpaceBeforeValue(const SpaceBeforeInput& input);

// Whether the space before is dropped at the top of a page.
struct TopOfPageInput {
    Int32 m_layout_mode = 0;
    Int32 m_layout_version = 0;
    bool m_has_predecessor = false;
    UInt32 m_flags = 0;  // both flag words ORed
    UInt32 m_page_counter = 0;
    bool m_nothing_placed = false;
    Int32 m_section_page_index = 0;
    bool m_own_flag = false;
};
bool SuppressesSpaceBefore(const TopOfPageInput& input);

// Whether a line the paragraph was offered is kept.
struct LineAcceptInput {
    bool m_fits = false;
    UInt32 m_block_flags = 0;
    bool m_placed_oversize = false;
    bool m_core_forbids_oversize = false;
    Int32 m_layout_mode = 0;
    Int64 m_remaining_block_extent = 0;
};
bool AcceptsLine(const LineAcceptInput& input);

// Elements taken out of a chain before the element they preceded, to be put
// back in their order.
struct SavedChain {
    std::vector<iMutableElement*> m_elements;
    iMutableElement* m_before = nullptr;
    bool m_flag = false;
};
// Links the saved elements in list order in front of the element they
// preceded (cut from its predecessor) and empties the list; the first saved
// element, or null when none was saved.
iMutableElement* RestoreSavedChain(SavedChain& saved);

// The first element of a sibling chain that the context does not skip, or null.
const iConstElement* FirstNonSkippable(const iConstElement* chain, PaginationContext& context);

}  // namespace kzr::Layout

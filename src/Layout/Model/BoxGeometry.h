#pragma once
// The geometry boxes and floating boxes share during pagination: padding
// arithmetic, content sizes, the distribution of free space by gravity, the
// reference areas, alignment and reach of floats, and the small helpers of
// table cells. All lengths are layout units (1/40 pt); every sum is taken in
// 64 bits and saturated back to 32, so no document value can overflow.
#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "Layout/Model/Direction.h"
#include "Layout/Model/SettableProperties.h"

namespace kzr::Layout {

// The page areas a float's ranges and size limits refer to, and the
// alignments of a float in its range.
enum PageArea : Int32 {
    ePageAreaInvalid = 0,
    ePageAreaPage = 1,
    ePageAreaContent = 2,
    ePageAreaContentAndHeaderFooter = 3,
    ePageAreaColumn = 4,
    ePageAreaLine = 5,
    ePageAreaLastElement = 6,
    ePageAreaParagraph = 7,
    ePageAreaLeadingMargin = 8,
    ePageAreaTrailingMargin = 9,
    ePageAreaInnerMargin = 10,
    ePageAreaOuterMargin = 11,
    ePageAreaParentContainer = 12,
    ePageAreaTableCell = 13,
};

enum ContentAlignment : UInt8 {
    eContentAlignmentInvalid = 0,
    eContentAlignmentBegin = 1,
    eContentAlignmentMiddle = 2,
    eContentAlignmentEnd = 3,
    eContentAlignmentInside = 4,
    eContentAlignmentOutside = 5,
    eContentAlignmentNone = 6,
};

// The names the settings are written with; "" outside the enumerations.
const char* PageAreaName(Int32 area) noexcept;
const char* ContentAlignmentName(UInt8 alignment) noexcept;

// 64-bit to 32-bit, saturated.
Int32 SaturateToInt32(Int64 value) noexcept;

// Nearest layout unit, ties to even; NaN gives 0 and values out of range saturate.
Int32 RoundHalfEvenSaturated(double value) noexcept;

// Every side `value`.
PaddingX4 UniformPadding(Int32 value) noexcept;
// Each side times `factor`, rounded to nearest (ties to even), saturated.
PaddingX4 ScalePadding(const PaddingX4& padding, double factor) noexcept;

// The six 8-bit settings of a box, in the box's order.
struct BoxSettings {
    UInt8 horizontal_justification = 1;
    UInt8 vertical_justification = 1;
    UInt8 horizontal_scalability = 1;
    UInt8 vertical_scalability = 1;
    UInt8 horizontal_gravity = 3;
    UInt8 vertical_gravity = 1;
};

// Padding and border on one side: the larger when both are non-negative,
// their sum otherwise.
Int32 CombinePaddingAndBorder(Int32 padding, Int32 border) noexcept;

// Per axis: the two outer sizes minus the combined padding and border of
// each side.
AxisPair<Int32> ContentSize(const PaddingX4& outer, const PaddingX4& padding, const PaddingX4& border) noexcept;

// The content size with `borders` as the border record, less |left + right|
// (|up + down|) of `margins`.
AxisPair<Int32> AvailableSizeAfterPadding(const PaddingX4& outer, const PaddingX4& padding, const PaddingX4& margins,
                                          const PaddingX4& borders) noexcept;

// Offsets before and after the content on each axis (Left/Right: before and
// after horizontally, Up/Down: vertically) for the given free space.
// Scalabilities 1, 3, 4 and 5 keep the stored offsets of the axis; otherwise
// gravity 2 centres, 6 halves the signed space, 1 puts all before and any
// other value all after.
PaddingX4 DistributeFreeSpace(const BoxSettings& settings, const PaddingX4& stored_offsets,
                              AxisPair<Int32> free_space) noexcept;

// Bit 0: the horizontal scalability is 5, 7 or 9 and the horizontal context
// flags hold 0x10; bit 8 likewise vertically.
UInt32 PostResizeNeeds(const BoxSettings& settings, UInt32 horizontal_flags, UInt32 vertical_flags) noexcept;

// The flag words a working box hands its child's context.
AxisPair<UInt32> ChildContextFlags(const BoxSettings& settings, UInt16 box_flags,
                                   AxisPair<UInt32> parent_flags, AxisPair<UInt32> child_flags) noexcept;

// Whether a working box may free its saved side record: flag 4 set, no side
// negative, and on each axis |available| at least the sum of the box's four
// values kept for that axis.
bool CanReleaseSideRecord(UInt8 status_flags, const PaddingX4& record, AxisPair<Int32> available,
                          const Int32 (&horizontal_values)[4], const Int32 (&vertical_values)[4]) noexcept;

// The pagination context's reference-position index of a page area, as a
// horizontal or a vertical range; kinds outside 0..13 give 0.
UInt32 ReferenceIndexOfHorizontalRange(Int32 area) noexcept;
UInt32 ReferenceIndexOfVerticalRange(Int32 area) noexcept;
// Horizontal kind in the low 32 bits, vertical in the high 32 bits.
AxisPair<UInt32> ReferenceIndicesOfRanges(UInt64 packed_areas) noexcept;

// Offset of a box of size `box` in a range of size `range` with margin
// `margin`; odd pages are 1, 3, ...
Int32 AlignmentOffset(Int32 range, Int32 box, Int32 margin, UInt8 alignment, bool odd_page) noexcept;

struct LayoutRect {
    Int32 x = 0;
    Int32 y = 0;
    Int32 width = 0;
    Int32 height = 0;
};

// Per axis, the offset that brings a box back into `range`: a box smaller
// than the range that starts inside it is moved so that its end lies inside
// (0 when it already does); any other box gets its start on the range's start.
AxisPair<Int32> MoveIntoRange(const LayoutRect& box, const LayoutRect& range) noexcept;

// The ids of floats pagination has already handled: open addressing, -1 in
// empty slots, probing from the id masked by the table size with triangular
// steps. Grows before it is three-quarters full; past Limits::kMaxElements
// ids raises LayoutException.
class HandledFloatSet {
public:
    HandledFloatSet() = default;
    // True when the id was new. The id 0xFFFFFFFF (no id) is never stored.
    bool Insert(UInt32 id);
    bool Contains(UInt32 id) const noexcept;
    UInt32 Size() const noexcept { return m_count; }
    void Clear() noexcept;

private:
    static constexpr UInt32 kEmpty = 0xFFFFFFFFu;
    void Grow();

    FlexVector<UInt32> m_slots;
    UInt32 m_count = 0;
};

// The part of the float context reach tests read.
struct FloatReachArea {
    // The current area on the stacking axis (start, extent) and on the other
    // axis.
    Int32 start = 0;
    Int32 extent = 0;
    Int32 other_start = 0;
    Int32 other_extent = 0;
};

// Floats that end more than this before the area, or start more than this
// after it, are out of reach (8 pt).
constexpr Int32 kFloatReachSlack = 320;

// Whether a float (its position and size on the stacking axis and the other
// one) is in reach of the current area.
bool IsFloatInReach(const HandledFloatSet& handled, UInt32 float_id, Int32 space_filling_mode, Int32 position,
                    Int32 size, Int32 other_position, Int32 other_size, const FloatReachArea& area) noexcept;

// Inputs of the vertical correction of a float against the content area.
struct VerticalCorrectionInput {
    Int32 area_top = 0;
    Int32 area_height = 0;
    Int32 bottom_reserve = 0;
    Int32 box_top = 0;
    Int32 box_height = 0;
    UInt32 box_flags = 0;
    Int32 space_filling_mode = 1;
    Int32 vertical_range = 1;
    bool page_spanning = false;
    Int32 document_value = 0;  // the document's value for the mode
    UInt8 last_setting = 0;
};

// Applies the correction to `vertical_position` and returns the float's last
// setting when every condition holds; 0 and no change otherwise.
UInt8 CorrectFloatVertically(const VerticalCorrectionInput& in, Int32& vertical_position) noexcept;

// Width of a grid column when the row has no widths of its own: kind 1 is a
// percentage of the available width, 2 points; anything else 0.
Int32 TableColumnWidth(Int32 kind, double value, Int32 available_width) noexcept;

// Re-rounds a padding value to whole layout units (integral values unchanged).
double RoundToLayoutUnit(double value) noexcept;

// Horizontal offset of a table row by alignment: `alignment` as read from the
// row style (already exchanged for right-to-left tables); `empty_lead` the
// widths of leading and trailing cells without content, already removed from
// `row_width` by the caller.
Int32 TableRowOffset(UInt8 alignment, Int32 available_width, Int32 row_width, Int32 margin, Int32 empty_lead,
                     bool double_margin) noexcept;

// 1 <-> 3 and 4 <-> 5 for tables that run right to left.
UInt8 MirrorTableAlignment(UInt8 alignment, bool right_to_left) noexcept;

}  // namespace kzr::Layout

/*
 * Computes box and float geometry from plain values: sizes, offsets, context flags and yes-or-no
 * answers about placement. The size functions build on each other, from one side's padding and
 * border to the content size to what margins leave over, and free space is split by one helper run
 * once per axis. Lengths that could leave 32 bits pass through the two saturating conversions on
 * their way out. The set of handled float ids is the one thing that keeps state between calls, and
 * the reach test asks it before looking at any position.
 */
#include "Layout/Model/BoxGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"

namespace kzr::Layout {
namespace {

// Both limits are held as Int64, so the checks in SaturateToInt32 compare in 64 bits before
// anything is narrowed.
constexpr Int64 kMin32 = std::numeric_limits<Int32>::min();
constexpr Int64 kMax32 = std::numeric_limits<Int32>::max();

// Callers widen first: the magnitude of the smallest Int32, 2147483648, fits only in 64 bits.
Int64 Abs64(Int64 v) noexcept { return v < 0 ? -v : v; }

// Before and after on one axis.
void DistributeAxis(UInt8 scalability, UInt8 gravity, Int32 stored_before, Int32 stored_after, Int32 free_space,
                    Int32& before, Int32& after) noexcept {
    // These scalabilities ignore the free space and the gravity altogether.
    if (scalability == 1 || scalability == 3 || scalability == 4 || scalability == 5) {
        before = stored_before;
        after = stored_after;
        return;
    }
    // Gravities other than 6 work on the magnitude, so a shortage of 100 gives the same offsets as
    // a surplus of 100.
    const Int64 e = Abs64(free_space);
    switch (gravity) {
        case 2:
            before = SaturateToInt32(e / 2);
            // The odd unit goes after the content: 7 splits into 3 and 4, and the two parts still
            // add up to the whole.
            after = SaturateToInt32(e - e / 2);
            break;
        // The sign is kept here, so both offsets turn negative when the content is too large: -7
        // gives -3 before and -4 after.
        case 6: {
            const Int64 half = Int64{free_space} / 2;  // truncated
            before = static_cast<Int32>(half);
            after = SaturateToInt32(Int64{free_space} - half);
            break;
        }
        case 1:
            before = SaturateToInt32(e);
            after = 0;
            break;
        default:
            before = 0;
            after = SaturateToInt32(e);
            break;
    }
}

}  // namespace

const char* PageAreaName(Int32 area) noexcept {
    // Indexed by the PageArea value, so entries must stay in the order of that enumeration, and
    // the bound below must follow the array size.
    static constexpr const char* kNames[14] = {"ePageAreaInvalid", "Page", "Content", "ContentAndHeaderFooter",
                                               "Column", "Line", "LastElement", "Paragraph", "LeadingMargin",
                                               "TrailingMargin", "InnerMargin", "OuterMargin", "ParentContainer",
                                               "TableCell"};
    return area >= 0 && area < 14 ? kNames[area] : "";
}

const char* ContentAlignmentName(UInt8 alignment) noexcept {
    static constexpr const char* kNames[7] = {"eContentAlignmentInvalid", "AlignmentBegin", "AlignmentMiddle",
                                              "AlignmentEnd", "AlignmentInside", "AlignmentOutside",
                                              "AlignmentNone"};
    return alignment < 7 ? kNames[alignment] : "";
}

Int32 RoundHalfEvenSaturated(double value) noexcept {
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    // 2.5 becomes 2 and 3.5 becomes 4. The infinities pass through unchanged and are caught by the
    // range checks.
    const double r = std::nearbyint(value);  // the default rounding mode sends ties to even
    if (r <= static_cast<double>(kMin32)) return static_cast<Int32>(kMin32);
    if (r >= static_cast<double>(kMax32)) return static_cast<Int32>(kMax32);
    return static_cast<Int32>(r);
}

Int32 SaturateToInt32(Int64 value) noexcept {
    if (value < kMin32) return static_cast<Int32>(kMin32);
    if (value > kMax32) return static_cast<Int32>(kMax32);
    return static_cast<Int32>(value);
}

PaddingX4 UniformPadding(Int32 value) noexcept { return PaddingX4(value, value, value, value); }

PaddingX4 ScalePadding(const PaddingX4& p, double factor) noexcept {
    return PaddingX4(RoundHalfEvenSaturated(p.m_left * factor), RoundHalfEvenSaturated(p.m_up * factor),
                     RoundHalfEvenSaturated(p.m_right * factor), RoundHalfEvenSaturated(p.m_down * factor));
}

Int32 CombinePaddingAndBorder(Int32 padding, Int32 border) noexcept {
    // With both non-negative they overlap: padding 10 and border 4 give 10. A negative one is an
    // adjustment to the other: padding -3 and border 8 give 5.
    if (padding >= 0 && border >= 0) return padding > border ? padding : border;
    return SaturateToInt32(Int64{padding} + border);
}

// The outer left and right are added, not subtracted, as extents on either side. With 100 and 200
// outside, paddings 10 and 10 and borders 4 and 20, the width is 300 - 10 - 20 = 270. Nothing
// stops the result from going below zero.
AxisPair<Int32> ContentSize(const PaddingX4& outer, const PaddingX4& padding, const PaddingX4& border) noexcept {
    const Int64 w = Int64{outer.m_left} + outer.m_right - CombinePaddingAndBorder(padding.m_left, border.m_left) -
                    CombinePaddingAndBorder(padding.m_right, border.m_right);
    const Int64 h = Int64{outer.m_up} + outer.m_down - CombinePaddingAndBorder(padding.m_up, border.m_up) -
                    CombinePaddingAndBorder(padding.m_down, border.m_down);
    return {SaturateToInt32(w), SaturateToInt32(h)};
}

AxisPair<Int32> AvailableSizeAfterPadding(const PaddingX4& outer, const PaddingX4& padding, const PaddingX4& margins,
                                          const PaddingX4& borders) noexcept {
    const AxisPair<Int32> content = ContentSize(outer, padding, borders);
    // The absolute value is taken of the sum, not of each margin: -30 and 10 take away 20. Abs64
    // returns Int64, which also keeps the subtraction in 64 bits.
    return {SaturateToInt32(content.horizontal - Abs64(Int64{margins.m_left} + margins.m_right)),
            SaturateToInt32(content.vertical - Abs64(Int64{margins.m_up} + margins.m_down))};
}

PaddingX4 DistributeFreeSpace(const BoxSettings& s, const PaddingX4& stored, AxisPair<Int32> free_space) noexcept {
    PaddingX4 out;
    DistributeAxis(s.horizontal_scalability, s.horizontal_gravity, stored.m_left, stored.m_right,
                   free_space.horizontal, out.m_left, out.m_right);
    // The smallest Int32 counts as no vertical free space, so gravity then yields 0 on both sides;
    // the horizontal value is passed on as it is.
    const Int32 vertical = free_space.vertical == std::numeric_limits<Int32>::min() ? 0 : free_space.vertical;
    DistributeAxis(s.vertical_scalability, s.vertical_gravity, stored.m_up, stored.m_down, vertical, out.m_up,
                   out.m_down);
    return out;
}

UInt32 PostResizeNeeds(const BoxSettings& s, UInt32 horizontal_flags, UInt32 vertical_flags) noexcept {
    // The horizontal answer goes to bit 0 and the vertical one to bit 8, so both together give
    // 0x101.
    auto stretches = [](UInt8 v) { return v == 5 || v == 7 || v == 9; };
    UInt32 needs = 0;
    if (stretches(s.horizontal_scalability) && (horizontal_flags & 0x10)) needs |= 0x1;
    if (stretches(s.vertical_scalability) && (vertical_flags & 0x10)) needs |= 0x100;
    return needs;
}

AxisPair<UInt32> ChildContextFlags(const BoxSettings& s, UInt16 box_flags, AxisPair<UInt32> parent,
                                   AxisPair<UInt32> child) noexcept {
    // This flag cuts the child off from its parent: its words come back untouched and none of the
    // rules below apply.
    if (box_flags & 0x10) return child;
    child.horizontal |= parent.horizontal & 0x1;
    // Once set, 0x200 passes down horizontally through each level that gets this far, whatever the
    // scalability there.
    if (s.horizontal_scalability == 1 || (parent.horizontal & 0x200)) child.horizontal |= 0x200;
    child.vertical |= parent.vertical & 0x1;
    if (s.vertical_scalability == 1)
        child.vertical |= 0x300;
    else
        child.vertical |= parent.vertical & 0x200;
    // Must come after the scalability step, which may just have set 0x100; the 0x200 set along
    // with it stays.
    if (box_flags & 0x1) child.vertical &= ~UInt32{0x100};
    if (box_flags & 0x8) {
        child.horizontal |= 0x9;
        child.vertical |= 0x9;
    }
    if (box_flags & 0x100) {
        child.horizontal |= 0x4000000;
        child.vertical |= 0x4000000;
    }
    return child;
}

bool CanReleaseSideRecord(UInt8 status_flags, const PaddingX4& r, AxisPair<Int32> available,
                          const Int32 (&h)[4], const Int32 (&v)[4]) noexcept {
    if (!(status_flags & 0x4)) return false;
    if (r.m_left < 0 || r.m_up < 0 || r.m_right < 0 || r.m_down < 0) return false;
    // Four Int32 values can exceed 32 bits, so the sum is widened from its first term.
    const Int64 need_h = Int64{h[0]} + h[1] + h[2] + h[3];
    const Int64 need_v = Int64{v[0]} + v[1] + v[2] + v[3];
    return Abs64(available.horizontal) >= need_h && Abs64(available.vertical) >= need_v;
}

UInt32 ReferenceIndexOfHorizontalRange(Int32 area) noexcept {
    // Areas 5 and 6 share index 6. The vertical table differs only for areas 8 and 9, which give
    // 13 and 14 there instead of 11 and 12.
    static constexpr UInt32 kTable[14] = {0, 2, 3, 4, 5, 6, 6, 7, 11, 12, 9, 10, 15, 16};
    return area >= 0 && area < 14 ? kTable[area] : 0;
}

UInt32 ReferenceIndexOfVerticalRange(Int32 area) noexcept {
    static constexpr UInt32 kTable[14] = {0, 2, 3, 4, 5, 6, 6, 7, 13, 14, 9, 10, 15, 16};
    return area >= 0 && area < 14 ? kTable[area] : 0;
}

AxisPair<UInt32> ReferenceIndicesOfRanges(UInt64 packed) noexcept {
    // A packed value of 0x0000000700000004 holds horizontal area 4 and vertical area 7, giving
    // indexes 5 and 7. A half with its top bit set turns negative and gives 0.
    return {ReferenceIndexOfHorizontalRange(static_cast<Int32>(static_cast<UInt32>(packed))),
            ReferenceIndexOfVerticalRange(static_cast<Int32>(static_cast<UInt32>(packed >> 32)))};
}

Int32 AlignmentOffset(Int32 a, Int32 c, Int32 b, UInt8 alignment, bool odd_page) noexcept {
    // With range 1000, box 200 and margin 50, the end offset is 750, alignment 1 gives -50 and
    // alignment 2 gives 350. Alignments 4 and 5 swap between 0 and the end offset with the page's
    // parity, and unlike 3 they never go below 0.
    const Int64 end = Int64{a} - c - b;
    switch (alignment) {
        case 1: return SaturateToInt32(-Int64{b});
        case 2: return SaturateToInt32((Int64{a} - c) / 2 - b);
        case 3: return SaturateToInt32(end);
        case 4: return odd_page ? 0 : SaturateToInt32(end > 0 ? end : 0);
        case 5: return odd_page ? SaturateToInt32(end > 0 ? end : 0) : 0;
        default: return 0;
    }
}

AxisPair<Int32> MoveIntoRange(const LayoutRect& box, const LayoutRect& range) noexcept {
    auto axis = [](Int64 pos, Int64 size, Int64 rpos, Int64 rsize) -> Int32 {
        // A box as large as the range fails this test and is aligned to the range's start.
        if (size < rsize && pos >= rpos && pos < rpos + rsize) {
            // For a range from 0 to 1000, a box of 100 at 950 ends 50 too far and moves by -50.
            // Being smaller than the range, it cannot be pushed past the range's start.
            const Int64 over = pos + size - (rpos + rsize);
            return over > 0 ? SaturateToInt32(-over) : 0;
        }
        return SaturateToInt32(rpos - pos);
    };
    return {axis(box.x, box.width, range.x, range.width), axis(box.y, box.height, range.y, range.height)};
}

bool HandledFloatSet::Insert(UInt32 id) {
    if (id == kEmpty) return false;
    // Ruling out duplicates first lets the probe below look for nothing but an empty slot.
    if (Contains(id)) return false;
    if (m_count >= Limits::kMaxElements)
        KZR_THROW(LayoutException, "count < kMaxElements", "Too many floats in one document");
    // Grows before the mask is taken, since the mask depends on the table size. A table of 16
    // takes 12 ids (12 * 4 = 48 is not above 48); the 13th doubles it. The free quarter is what
    // ends the probe loop.
    if (m_slots.empty() || UInt64{m_count + 1} * 4 > UInt64{m_slots.size()} * 3) Grow();
    const UInt32 mask = m_slots.size() - 1;
    UInt32 slot = id & mask;
    for (UInt32 step = 1; m_slots[slot] != kEmpty; ++step) slot = (slot + step) & mask;
    m_slots[slot] = id;
    ++m_count;
    return true;
}

bool HandledFloatSet::Contains(UInt32 id) const noexcept {
    if (m_slots.empty() || id == kEmpty) return false;
    const UInt32 mask = m_slots.size() - 1;
    UInt32 slot = id & mask;
    // Triangular steps visit every slot of a power-of-two table once.
    for (UInt32 step = 1; step <= m_slots.size(); ++step) {
        if (m_slots[slot] == id) return true;
        // An empty slot ends the search because ids are never removed one by one, so no gap can
        // open in a probe path.
        if (m_slots[slot] == kEmpty) return false;
        slot = (slot + step) & mask;
    }
    return false;
}

void HandledFloatSet::Clear() noexcept {
    m_slots.Clear();
    // The count must match the occupied slots, as Insert decides from it when to grow.
    m_count = 0;
}

void HandledFloatSet::Grow() {
    FlexVector<UInt32> old;
    old.Swap(m_slots);
    // Starting at 16 and doubling keeps the size a power of two, which the masking and the
    // triangular steps both need.
    const UInt32 size = old.empty() ? 16 : old.size() * 2;
    m_slots.Resize(size);
    // Zero is a valid id, so free slots have to carry the marker explicitly.
    for (UInt32& s : m_slots) s = kEmpty;
    const UInt32 mask = size - 1;
    // Slots depend on the mask, so each id is placed anew. The ids are already distinct and their
    // number is unchanged, so neither a duplicate check nor a count update is needed.
    for (UInt32 id : old) {
        if (id == kEmpty) continue;
        UInt32 slot = id & mask;
        for (UInt32 step = 1; m_slots[slot] != kEmpty; ++step) slot = (slot + step) & mask;
        m_slots[slot] = id;
    }
}

bool IsFloatInReach(const HandledFloatSet& handled, UInt32 float_id, Int32 mode, Int32 position, Int32 size,
                    Int32 other_position, Int32 other_size, const FloatReachArea& area) noexcept {
    // A float already handled stays in reach wherever it lies.
    if (handled.Contains(float_id)) return true;
    const Int64 end = Int64{position} + size;
    const Int64 area_end = Int64{area.start} + area.extent;
    // The limit itself is still in reach: for an area starting at 1000, a float ending at 680
    // counts and one ending at 679 does not.
    if (end + kFloatReachSlack < area.start) return false;
    if (position > area_end + kFloatReachSlack) return false;
    // In mode 4, a float that is larger than the area on both axes and starts at or before it on
    // both is out of reach despite overlapping it.
    if (mode == 4 && size > area.extent) {
        const bool narrower = area.other_extent < other_size;
        const bool not_before = area.start >= position;
        const bool beyond = area.other_start >= other_position;
        if (narrower && not_before && beyond) return false;
    }
    return true;
}

UInt8 CorrectFloatVertically(const VerticalCorrectionInput& in, Int32& vertical_position) noexcept {
    // A reserve larger than the area leaves height 0 rather than a negative one.
    const Int64 height = std::max<Int64>(0, Int64{in.area_height} - in.bottom_reserve);
    const Int64 area_top = in.area_top, area_bottom = area_top + height;
    const Int64 box_top = in.box_top, box_bottom = box_top + in.box_height;
    Int64 l;
    // A box that fits is only pulled up by its overflow: with the area from 100 to 1000, a box of
    // 100 at 950 moves by -50. One that starts above the area, or is at least as high, gets its
    // top on the area's top.
    if (in.box_height < height && box_top >= area_top)
        l = box_bottom > area_bottom ? area_bottom - box_bottom : 0;
    else
        l = area_top - box_top;
    const Int32 m = in.space_filling_mode;
    const bool mode_ok = m == 2 || m == 4 || m == 5 || m == 6;
    const bool straddles = box_top < area_top && box_bottom > area_bottom;
    // A last setting of 0 also declines, so a return of 0 always means the position was left
    // alone. A nonzero return can still come with a shift of 0.
    if ((in.box_flags & 0x400) || (in.box_flags & 0x4) || !mode_ok || in.vertical_range != 7 || in.page_spanning ||
        in.document_value < 15 || straddles || in.last_setting == 0)
        return 0;
    vertical_position = SaturateToInt32(Int64{vertical_position} + l);
    return in.last_setting;
}

Int32 TableColumnWidth(Int32 kind, double value, Int32 available_width) noexcept {
    // Takes the magnitude of the available width, so 25 percent of 8000 or of -8000 is 2000. For
    // kind 2, 72 points give 2880 units.
    if (kind == 1) return RoundHalfEvenSaturated(std::fabs(static_cast<double>(available_width)) * value / 100.0);
    if (kind == 2) return RoundHalfEvenSaturated(value * 40.0);
    return 0;
}

double RoundToLayoutUnit(double value) noexcept {
    // NaN and the infinities are handed back as they are, and the result is not limited to the
    // 32-bit range.
    if (!std::isfinite(value) || value == std::floor(value)) return value;
    return std::nearbyint(value);
}

UInt8 MirrorTableAlignment(UInt8 alignment, bool right_to_left) noexcept {
    // The exchange is its own inverse, so applying it twice restores the original alignment.
    if (!right_to_left) return alignment;
    switch (alignment) {
        case 1: return 3;
        case 3: return 1;
        case 4: return 5;
        case 5: return 4;
        default: return alignment;
    }
}

Int32 TableRowOffset(UInt8 alignment, Int32 w, Int32 d, Int32 m, Int32 s, bool double_margin) noexcept {
    // Width 1000, row 400, margin 20 and empty lead 30 give 500 - 30 - 20 - 200 = 250. The halves
    // are truncated separately, so a row of 401 gives 250 as well.
    if (alignment == 2) return SaturateToInt32(Int64{w} / 2 - s - m - Int64{d} / 2);
    // The same numbers give 550 here, or 530 when the margin counts twice.
    if (alignment == 3) return SaturateToInt32(Int64{w} - (double_margin ? 2 : 1) * Int64{m} - s - d);
    return 0;
}

}  // namespace kzr::Layout

#pragma once
// The working copy of a group during pagination: the children still to
// place, the children already placed on this page (saved with their result
// boxes until the group is placed as a whole), content that overflowed and
// waits for the next page (the overstack chain), the column slots and the
// accumulation of child extents, and the break-point search of advanced
// paragraph breaking.
//
// Lengths are 1/40 point. Column counts and spacings come from property
// streams, so the slot arithmetic is done in 64 bits and saturated; a failed
// invariant throws LayoutAssertException.
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/iPostSizer.h"

namespace kzr::Layout {

class iTextStyle;

// How children line up on one axis of a group or box.
enum SeriesAlignment : Int32 {
    eSeriesAlignmentInvalid = 0,
    eSeriesPlacementStart = 1,
    eSeriesPlacementCentered = 2,
    eSeriesPlacementBaseline = 3,
    eSeriesPlacementEnd = 4,
    eSeriesPlacementNextTo = 5,
    eSeriesPlacementNone = 6,
};

// Per side (left, up, right, down): a size and a margin.
struct ExtentRecord {
    Int32 m_size[4] = {0, 0, 0, 0};
    Int32 m_margin[4] = {0, 0, 0, 0};
};

// Merges one side of a child into one side of the group (size g, margin m;
// child size b, margin a).
void MergeExtentSide(Int32& group_size, Int32& group_margin, Int32 child_size, Int32 child_margin);

// Adds a placed child's extent on the side `side` (a direction code; its
// axis is side & 1) by the alignment of that axis; `copy_margins` is the
// group's second flag.
void AccumulateChildExtent(ExtentRecord& group, const ExtentRecord& child, UInt8 side, Int32 alignment,
                           bool copy_margins);

// The slot of the current column on the column axis.
struct ColumnSlot {
    bool m_applies = false;  // fewer than 2 columns: nothing is done
    Int32 m_start = 0;       // offset of the column from the start of the axis
    Int32 m_end = 0;         // end of the column (the last one takes the rest)
    Int32 m_offset = 0;      // signed by the cross direction
};

// The columns a group really lays out: at least 1, at most the limit and
// at most one per two units of the available extent, so that a count from a
// property stream neither loops for ages nor overlaps columns.
UInt32 EffectiveColumnCount(UInt32 columns, Int32 available);

// `columns` is taken through EffectiveColumnCount; `current` counts those.
ColumnSlot ComputeColumnSlot(UInt32 columns, Int32 spacing, UInt32 current, Int32 available, UInt8 cross_direction);

// One placed child of a group for the break-point search.
struct BreakRecord {
    UInt32 m_index = 0;
    Int32 m_lines = 0;
    Int32 m_orphans = 0;
    Int32 m_widows = 0;
    bool m_keep_together = false;
    bool m_keep_with_next = false;
    Int32 m_break_line = -1;  // -1: placed whole
};

struct BreakPoint {
    bool m_found = false;
    UInt32 m_index = 0;  // the child to break
    Int32 m_lines = 0;   // lines of it to keep
};

// Where to break a run of children so that orphan, widow, keep-together and
// keep-with-next settings hold; `extra_lines` belong to the last child, P
// and Q are the caller's two switches.
BreakPoint FindBreakPoint(const std::vector<BreakRecord>& records, bool skip_first, Int32 extra_lines, bool switch_p,
                          bool switch_q);

// Holds a child kept for splitting: its working copy is made on first use
// and kept; the holder answers it only when it is a working element.
class SplitChildHolder {
public:
    explicit SplitChildHolder(iConstElement* child) : m_child(child) {}

    iMutableElement* WorkingCopy(PaginationContext& context);
    iConstElement* Child() const { return m_child; }

private:
    iConstElement* m_child;
    iConstElement* m_copy = nullptr;
    bool m_made = false;
};

class MutableElementGroup : public iMutableElement, public iPostSizer {
public:
    // A saved child: its extents and its place in the layout of this page.
    struct SavedChild {
        MutableElementGroup* m_owner = nullptr;
        ExtentRecord m_extent;
        PaddingX4 m_position;
        iConstElement* m_placed = nullptr;
        iConstElement* m_next = nullptr;
    };

    MutableElementGroup(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                        iConstElement* children, Int32 horizontal_alignment, Int32 vertical_alignment);
    ~MutableElementGroup() override;

    iConstElement* FirstChild() override { return m_children; }
    void KeepChildrenAlive() override;

    // Whether saved children may be moved on the axis afterwards.
    bool CanPostPosition(UInt32 axis) const;
    // The node's column settings; the count is kept within 1..limit.
    void SetColumns(UInt32 count, Int32 spacing);
    UInt32 ColumnCount() const { return m_column_count; }
    Int32 ColumnSpacing() const { return m_column_spacing; }
    // The overflowed content becomes the children of the next page.
    void FlushPage();
    // Appends overflowed content (unlinked from its predecessor first).
    void AppendOverstack(iMutableElement* element);

    iConstElement* Children() const { return m_children; }
    void SetChildren(iConstElement* children) { m_children = children; }
    iConstElement* OverstackHead() const { return m_overstack_node; }
    Int32 OverstackSerial() const { return m_overstack_serial; }
    bool HasOutOfBandContent() const { return m_has_oob_content; }
    UInt8 MainDirection() const { return m_main_direction; }
    UInt8 CrossDirection() const { return m_cross_direction; }
    Int32 Alignment(UInt32 axis) const { return m_align[axis & 1]; }

protected:
    UInt8 m_main_direction = 3;
    UInt8 m_cross_direction = 2;
    Int32 m_align[2] = {eSeriesPlacementStart, eSeriesPlacementStart};
    UInt32 m_column_count = 1;
    UInt32 m_current_column = 0;
    Int32 m_column_spacing = 0;
    Int32 m_extents[2] = {0, 0};
    bool m_should_force_placement[2] = {false, false};
    std::vector<SavedChild> m_elements;
    iConstElement* m_children = nullptr;
    iConstElement* m_overstack_node = nullptr;
    iMutableElement* m_overstack_tail = nullptr;
    const iTextStyle* m_text_style = nullptr;
    Int32 m_overstack_serial = -1;
    bool m_has_oob_content = false;
    bool m_copy_none_margins = false;
    std::vector<iConstElement*> m_further;
};

}  // namespace kzr::Layout

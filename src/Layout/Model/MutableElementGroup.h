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
#include <memory>
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/iPostSizer.h"
#include "Layout/Paginate/PaginationState.h"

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

class iGroup;
class iDrawableBox;

// A child a breaking group may cut between its lines (rows): what its last
// placement leaves for the choice of the break, and the limit it takes
// when the group rewinds to it.
class iBreakableChild {
public:
    virtual ~iBreakableChild() = default;
    // The candidate of the last placement (the group sets the index); false
    // when it placed no lines.
    virtual bool BreakCandidate(BreakRecord& record) const = 0;
    // Whether the last placement stopped with content left over (not at
    // its end nor at an explicit page or column break).
    virtual bool PlacementContinues() const = 0;
    virtual Int32 LinesPlaced() const = 0;
    // The most lines its next placement may place.
    virtual void SetLineLimit(Int32 lines) = 0;
    // The lines of what is left that fit on a fresh page (a trial that
    // leaves nothing behind).
    virtual Int32 MeasureRemainder(PaginationContext& context) = 0;
};

// Where the break-optimising placement may resume: the child as it was,
// the child context, the block and the pagination state before it.
struct GroupBreakSnapshot {
    iConstElement* m_element = nullptr;
    iMutableElement* m_previous = nullptr;
    std::shared_ptr<const PaginationContext> m_child_context;
    BoxExtent m_block;
    PaginationState m_state;
    Int32 m_extents[2] = {0, 0};
};

class MutableElementGroup : public iMutableElement, public iPostSizer, public iPlacementNode {
public:
    // A child kept for the second pass: the working child and its box.
    struct SavedEntry {
        iMutableElement* m_element = nullptr;
        std::unique_ptr<ResultBox> m_box;
    };

    // A blank group: directions from the context (secondary = its flow side,
    // primary = its cross side), one column, no gap, no keep flag.
    MutableElementGroup(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                        iConstElement* children, Int32 horizontal_alignment, Int32 vertical_alignment);
    // From a group node: directions, alignments, columns, gap and keep flag
    // from the node, its first child; linked to the node's next sibling by
    // the caller.
    MutableElementGroup(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev, iGroup& node);
    ~MutableElementGroup() override;

    // The working copy of a group node, from the group pool, after `prev`
    // and before the node's next sibling.
    static MutableElementGroup* Make(PaginationContext& context, iMutableElement* prev, iGroup& node);
    // A blank group holding `first_child`: its children start at the start
    // of both axes and follow each other in the context's flow direction.
    static MutableElementGroup* MakeBlank(PaginationContext& context, iMutableElement* prev,
                                          iConstElement* first_child);

    // iMutableElement
    bool SharesContent() const override { return true; }
    iConstElement* FirstChild() override { return m_children; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    iConstElement* HandleOOBContent(PaginationContext& context, ResultBox& parent, ResultBox& child,
                                    UInt32 child_index) override;
    iConstElement* HandleNonPlacement(PaginationContext& context, ResultBox& parent, ResultBox& child,
                                      UInt32 child_index) override;
    void KeepChildrenAlive() override;
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    // iPostSizer
    void PostResizeNode(UInt8 direction, PaginationContext& context, ResultBox& result) override;

    // iPlacementNode
    iMutableElement& NodeElement() override { return *this; }
    Int32 NodeAlignment(UInt8 axis) const override { return m_align[axis & 1]; }
    bool NodeForcesPlacement(UInt8 axis) const override { return m_should_force_placement[axis & 1]; }
    UInt8 NodePrimaryDirection() const override { return m_primary_direction; }
    UInt8 NodeSecondaryDirection() const override { return m_secondary_direction; }
    iConstElement* NodeHandleNonPlacement(NodePlacementState& state, ResultBox& child) override;
    void NodePositionChild(NodePlacementState& state, ResultBox& child, UInt8 direction) override;
    void NodeMergeChildExtents(NodePlacementState& state, ResultBox& child) override;
    void NodeSaveChildBox(ResultBox& child, UInt32 index) override { SaveChildBox(child, index); }
    UInt32 SavedChildCount() const override { return static_cast<UInt32>(m_elements.size()); }
    ResultBox* SavedChildBox(UInt32 index) override;
    void ResetAccumulatedExtent(UInt8 axis) override { m_extents[axis & 1] = 0; }

    // Saved children. SaveChildBox moves the box into entry `index`, which
    // must be empty; GetSavedChild needs a valid box there; Clear discards
    // every entry (each must have been emptied first).
    void SaveChildBox(ResultBox& child, UInt32 index);
    ResultBox& GetSavedChild(UInt32 index);
    void ClearSavedChildren();
    UInt32 SavedCount() const { return m_saved_count; }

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
    void SetForcePlacement(UInt8 axis, bool force) { m_should_force_placement[axis & 1] = force; }
    void SetDecoration(iDrawableBox* decoration) { m_decoration = decoration; }
    iDrawableBox* Decoration() const { return m_decoration; }

    iConstElement* Children() const { return m_children; }
    void SetChildren(iConstElement* children) { m_children = children; }
    iConstElement* OverstackHead() const { return m_overstack_node; }
    Int32 OverstackSerial() const { return m_overstack_serial; }
    bool HasOutOfBandContent() const { return m_has_oob_content; }
    UInt8 SecondaryDirection() const { return m_secondary_direction; }
    UInt8 PrimaryDirection() const { return m_primary_direction; }
    Int32 Alignment(UInt32 axis) const { return m_align[axis & 1]; }
    bool KeepsBreaks() const { return m_keep_flag; }
    void SetKeepsBreaks(bool keep) { m_keep_flag = keep; }
    Int32 AccumulatedExtent(UInt8 axis) const { return m_extents[axis & 1]; }

protected:
    // The columns, then the children of one column (the simple form).
    void PlaceColumns(PaginationContext& context, ResultBox& result);
    void PlaceGroupChildren(PaginationContext& context, ResultBox& result);
    // The keep flag's form: snapshots before each child, candidates after,
    // then the chosen break.
    void PlaceChildrenWithBreaks(PaginationContext& context, ResultBox& result);
    void RewindToBreak(NodePlacementState& state, ResultBox& result, std::vector<GroupBreakSnapshot>& snapshots,
                       UInt32 index, Int32 lines);
    void PostPositionSavedChildren(PaginationContext& context, ResultBox& result);

    UInt8 m_secondary_direction = 3;
    UInt8 m_primary_direction = 2;
    Int32 m_align[2] = {eSeriesPlacementStart, eSeriesPlacementStart};
    UInt32 m_column_count = 1;
    UInt32 m_current_column = 0;
    Int32 m_column_spacing = 0;
    bool m_keep_flag = false;
    Int32 m_extents[2] = {0, 0};
    bool m_should_force_placement[2] = {false, false};
    std::vector<SavedEntry> m_elements;
    iConstElement* m_children = nullptr;
    iConstElement* m_overstack_node = nullptr;
    iMutableElement* m_overstack_tail = nullptr;
    iDrawableBox* m_decoration = nullptr;
    Int32 m_overstack_serial = -1;
    UInt32 m_saved_count = 0;
    // Children placed in the column just placed.
    UInt32 m_column_children = 0;
    bool m_has_oob_content = false;
    bool m_copy_none_margins = false;
};

}  // namespace kzr::Layout

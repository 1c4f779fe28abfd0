#pragma once
// kzr::Layout::MutableFloatingBox: the working copy of a floating box. When
// the flow reaches it, its content is laid out apart and recorded in its
// result block as floating content; when the page's floats are inserted it
// finds its position against its reference areas, registers its outline
// with the float manager (so that lines flow around it) and replays its
// content in its own layer. A float that does not fit waits for the next
// page, unless the context forces placement.
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimplePolygon.h"
#include "Layout/Model/iFloatingContentInserter.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Stream/StreamContent.h"

namespace kzr::Layout {

class ContentBlock;
class FloatManager;
class PaginationContext;
class ResultBox;

// The offset that aligns content starting at `start` of `size` in a
// reference `reference` long; negative offsets become 0 unless allowed.
// Inside and outside alignments mirror on even pages.
Int32 FloatAlignmentOffset(UInt8 alignment, Int32 reference, Int32 start, Int32 size, bool odd_page,
                           bool allow_negative);

// A four-point outline (x, y), (x + w, y), (x + w, y + h), (x, y + h).
SimplePolygon FloatRectangleOutline(Int32 x, Int32 y, Int32 width, Int32 height);

class MutableFloatingBox : public iMutableElement, public iFloatingContentInserter {
public:
    static constexpr ElementTypeId kTypeId = 0x20000009;

    using iMutableElement::iMutableElement;
    ~MutableFloatingBox() override;

    // The working copy of `node` after `prev`, its content the node's
    // children, in a slot of the context's pool.
    static MutableFloatingBox* Make(PaginationContext& context, iMutableElement* prev, SimpleFloatingBox& node);

    // From the node: its ranges, flags, mode, offsets, padding and outline,
    // the context's flags (or-ed) and its id; in layout mode 3 a float that
    // takes no part in the flow is not kept on the page vertically.
    void TakeSettingsFrom(const SimpleFloatingBox& source, iMutableElement* content, UInt32 layout_mode,
                          AxisPair<UInt32> context_flags);
    // The same settings from another working floating box.
    void TakeSettingsFrom(const MutableFloatingBox& other);

    // iConstElement
    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsNonContent() const override { return true; }
    bool SharesContent() const override { return true; }
    bool AnchorsToLastElement() const override { return m_areas.AnchorsToLastElement(); }
    // What the anchor content answers; false without one.
    bool IsInline() const override { return m_anchor && m_anchor->IsInline(); }

    // iMutableElement
    iConstElement* FirstChild() override { return m_anchor; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    void KeepChildrenAlive() override;
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    // iFloatingContentInserter
    void InsertFloat(FloatManager& floats, ContentBlock& recorded) override;
    void InsertFloatElements(FloatManager& floats, ContentBlock& recorded, ElementSpan elements) override;
    UInt32 FloatId() const override { return m_float_id; }
    bool IsObstruction() const override { return m_space_filling_mode != 1; }

    // Whether what follows a float anchored in a line still fits on that
    // line: markers and floats are passed over, a line end or the end of
    // the chain fits, else the first other sibling is placed on trial.
    bool NextContentFits(PaginationContext& context, ResultBox& result);

    UInt32 GetFloatId() const noexcept { return m_float_id; }
    // Mode 1 takes no part in the text flow.
    bool TakesPartInTextFlow() const noexcept { return m_space_filling_mode != 1; }
    Int32 SpaceFillingMode() const noexcept { return m_space_filling_mode; }
    UInt8 Layer() const noexcept { return m_layer; }
    const SimplePolygon& Polygon() const noexcept { return m_polygon; }
    AxisFlags ConstrainToPage() const noexcept { return m_constrain_to_page; }
    AxisFlags AllowsNegativeMovement() const noexcept { return m_allows_negative; }
    Int32 HorizontalRange() const noexcept { return m_areas.m_horizontal_range; }
    Int32 VerticalRange() const noexcept { return m_areas.m_vertical_range; }
    iMutableElement* ContainedElement() const noexcept { return m_content; }
    void SetAnchorContent(iConstElement* anchor) noexcept { m_anchor = anchor; }
    iConstElement* AnchorContent() const noexcept { return m_anchor; }
    // Width and height of the content as last placed.
    IntVec2 PlacedSize() const noexcept { return m_placed_size; }
    // Where InsertFloat put the float on its page (after constraints and
    // what the registry answered).
    IntVec2 InsertedPosition() const noexcept { return m_inserted_at; }
    bool IsPageSpanning() const noexcept { return m_page_spanning; }
    // A page-spanning float whose content did not all fit on its page: its
    // content is now the rest, placed on the next page.
    bool ContinuesOnNextPage() const noexcept { return m_continues; }

private:
    // Defers the float to the next page: it becomes the result's overstack.
    void Defer(ResultBox& result);
    // The push-down test: a float anchored in a paragraph that may be
    // pushed is moved back into the content area (up when it runs past the
    // bottom, to the top when it starts above it); true when it was.
    bool PushDown(const FloatManager& floats, Int32 height, Int32& y) const;
    // Places the content chain apart and records it in the result block.
    void PlaceFloatContent(PaginationContext& context, ResultBox& result);

    const SimpleFloatingBox* m_source = nullptr;
    UInt32 m_context_flags = 0;
    iMutableElement* m_content = nullptr;
    iConstElement* m_anchor = nullptr;
    FloatPlacementAreas m_areas;
    bool m_page_spanning = false;
    bool m_nested_floats_locally = false;
    bool m_behind_text = false;
    bool m_obstruction_a = false;
    bool m_outline_from_size = false;
    bool m_push_down = false;
    Int32 m_space_filling_mode = 1;
    AxisPair<Int32> m_position;
    AxisPair<double> m_relative_offset;
    PaddingX4 m_padding;
    SimplePolygon m_polygon;
    bool m_owns_outline = false;
    double m_node_value = 0.0;
    Int32 m_z_height = 0;
    UInt8 m_layer = 2;
    UInt32 m_float_id = 0;
    UInt32 m_placement_mark = 0;
    AxisFlags m_constrain_to_page;
    AxisFlags m_allows_negative{false, false};
    IntVec2 m_placed_size;
    IntVec2 m_inserted_at;
    // What a page-spanning float's content left over on this page (set
    // while its content is placed), and whether it goes on.
    iMutableElement* m_leftover = nullptr;
    bool m_continues = false;
    // The content as last recorded for insertion, one part per element (the
    // same records the page's stream carries), for an inserter handed an
    // empty block; the part the next such insertion takes.
    std::vector<std::vector<uStreamContent>> m_recorded;
    size_t m_next_part = 0;
};

}  // namespace kzr::Layout

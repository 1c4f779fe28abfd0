#pragma once
// kzr::Layout::MutableBox: the working copy of a box during pagination. A
// box sizes itself per axis, places its one content element (a blank group
// for several) inside its inner area, positions it by its alignment, may
// refuse to split, and draws its border as the decoration of its result box. The geometry it shares with the
// floating box (MutableFloatingBox.h) is in BoxGeometry.h.
#include <memory>
#include <string>
#include <utility>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/MutableFloatingBox.h"
#include "Layout/Model/iPostSizer.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Layout/Style/iDrawableBox.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimplePolygon.h"

namespace kzr::Layout {

class iBox;
class iFloatingBox;
class MutableElementGroup;
class PaginationContext;
class ResultBox;
class SimpleFloatingBox;
class SimpleTransformation;

// Box flags of a working box (from the node's flags; tables add 0x10, 0x40
// and 0x400).
enum MutableBoxFlags : UInt32 {
    eBoxIndirectContent = 0x1,      // the node's first child is an indirect content stream
    eBoxNoSplit = 0x8,              // node flag 2: placed whole or not at all
    eBoxNoForcedInherit = 0x10,     // the content context does not inherit bits 0x1
    eBoxNamedAreas = 0x20,          // records its inner area for the core's area requests
    eBoxResizeFlag = 0x40,
    eBoxDecorative = 0x80,          // node flag byte bit 0x40
    eBoxContentState4000000 = 0x100,  // node flag 4
    eBoxNodeFlag1 = 0x200,
    eBoxDropFittingClip = 0x400,
    eBoxContentState4000 = 0x800,   // node flag 8
};

// Box scalability codes per axis.
enum BoxScalability : UInt8 {
    eBoxSizeFixed = 1,
    eBoxScaleContentToBoxSize = 2,
    eBoxShrinkContentToBoxSize = 3,
    eBoxShrinkToContents = 4,
    eBoxExpandToFillStrict = 5,
    eBoxExpandToFill = 6,
    eBoxExpandToContents = 7,
    eBoxExpandToNeighbours = 8,
    eBoxDistribute = 9,
};

// The size of a box on one axis for `available` (a non-negative length):
// its own extents (lo, hi) for the sizing codes 1, 3, 4, 5, else the
// available size split by the overflow alignment (middle: half, rounded
// down, before the origin; none: the signed size halved; begin: all before;
// otherwise all after).
void BoxSizeOnAxis(UInt8 scalability, UInt8 overflow, Int32 own_lo, Int32 own_hi, Int32 available, Int32& lo,
                   Int32& hi);
// Whether a rotation (degrees) turns the box on its side: [45, 135) or
// [225, 315) modulo 360.
bool RotationSwapsAxes(double degrees);

class MutableBox : public iMutableElement, public iPostSizer, public iDrawableBox, public iPlacementNode {
public:
    static constexpr ElementTypeId kTypeId = 0x1009;

    // A blank box (tables): zero records, begin alignments, fixed sizes,
    // overflow end (horizontal) and begin (vertical), no content.
    MutableBox(MutableObjectPool* pool, PaginationContext& context);
    MutableBox(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev);
    ~MutableBox() override;

    // The working copy of a box node, after `prev` and before the node's
    // next sibling.
    static MutableBox* Make(PaginationContext& context, iMutableElement* prev, iBox& node);

    // The six settings, the size, padding, margins and flags of `source`.
    void TakeSettingsFrom(const iBox& source);

    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsNonContent() const override { return false; }
    bool AnchorsToLastElement() const override { return false; }
    bool IsInline() const override { return false; }
    bool SharesContent() const override { return true; }

    // iMutableElement
    iConstElement* FirstChild() override { return m_content; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    iConstElement* HandleOOBContent(PaginationContext& context, ResultBox& parent, ResultBox& child,
                                    UInt32 child_index) override;
    void KeepChildrenAlive() override;
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    // iPostSizer
    void PostResizeNode(UInt8 direction, PaginationContext& context, ResultBox& result) override;
    // iDrawableBox: the border and background, inside the box's transform.
    void Draw(const PaddingX4& area, iContentHandler& over, iContentHandler& under) const override;

    // iPlacementNode (the box's one content element)
    iMutableElement& NodeElement() override { return *this; }
    Int32 NodeAlignment(UInt8 axis) const override;
    UInt8 NodePrimaryDirection() const override { return eRightDir; }
    UInt8 NodeSecondaryDirection() const override { return eDownDir; }
    iConstElement* NodeHandleNonPlacement(NodePlacementState& state, ResultBox& child) override;
    void NodePositionChild(NodePlacementState& state, ResultBox& child, UInt8 direction) override;
    void NodeMergeChildExtents(NodePlacementState& state, ResultBox& child) override;
    void NodeSaveChildBox(ResultBox& child, UInt32 index) override;
    UInt32 SavedChildCount() const override { return m_saved_child_box.m_content.IsValid() ? 1u : 0u; }
    ResultBox* SavedChildBox(UInt32 index) override;
    void ResetAccumulatedExtent(UInt8) override {}

    // |Left + Right| of the current size, in points.
    double GetWidth() const noexcept;
    void SetHorizontalGravity(UInt8 g) noexcept { m_settings.horizontal_gravity = g; }
    UInt8 GetHorizontalGravity() const noexcept { return m_settings.horizontal_gravity; }
    void SetVerticalGravity(UInt8 g) noexcept { m_settings.vertical_gravity = g; }
    UInt8 GetVerticalGravity() const noexcept { return m_settings.vertical_gravity; }
    void SetContentElement(iConstElement* content) noexcept { m_content = content; }
    iConstElement* GetContentElement() const noexcept { return m_content; }
    void SetBorder(const iBoxBorder* border);
    void SetStructureTag(std::string tag) { m_structure_tag = std::move(tag); }
    void SetRotation(double degrees) noexcept { m_rotation = degrees; }

    const BoxSettings& Settings() const noexcept { return m_settings; }
    BoxSettings& Settings() noexcept { return m_settings; }
    PaddingX4& CurrentSize() noexcept { return m_size; }
    PaddingX4& InnerPadding() noexcept { return m_padding; }
    PaddingX4& Margins() noexcept { return m_margins; }
    PaddingX4& StoredOffsets() noexcept { return m_offsets; }
    UInt32 BoxFlags() const noexcept { return m_box_flags; }
    void SetBoxFlags(UInt32 flags) noexcept { m_box_flags = flags; }
    AxisPair<Int32> CentringOffset() const noexcept { return m_centring; }
    const ResultBox& SavedChild() const noexcept { return m_saved_child_box; }
    bool IsTransformed() const noexcept { return m_transformed; }
    const Common::Matrix2D& Matrix() const noexcept { return m_matrix; }
    const SimpleBoxBorder& Border() const noexcept { return m_border; }
    SimpleBoxBorder& Border() noexcept { return m_border; }

    // Offsets before and after the content for the given free space.
    PaddingX4 DistributeFreeSpace(AxisPair<Int32> free_space) const noexcept {
        return Layout::DistributeFreeSpace(m_settings, m_offsets, free_space);
    }
    // The box's extents (and zero margins) for the available size of the
    // context after margin collapsing, rotation taken into account.
    BoxExtent SizeFor(IntVec2 available) const;
    // The box's shape for the fit check: its extents for the context and
    // its margins.
    BoxExtent ShapeFor(const PaginationContext& context) const;

    // The factors that fit content of `content` (width, height) into a box
    // of `box` by the two scalability codes; (1, 1) when neither scales.
    static std::pair<double, double> ContentScale(UInt8 h_scale, UInt8 v_scale, IntVec2 content, IntVec2 box);

private:
    void PlaceBoxContent(PaginationContext& context, ResultBox& result);
    // Header value 16, and the inner area under each active request's
    // identifier; one-shot requests are answered.
    void RecordNamedAreas(PaginationContext& context, ResultBox& result);
    // Wraps the content placed so far in the scale of ContentScale, about
    // the inner area's corner.
    void ScaleContentToBox(ResultBox& result);
    // The node's transformation about its anchor point in the box; it
    // encloses the content from the block's header to the end of Draw.
    void ApplyTransformation(ResultBox& result);
    // Pushes `matrix` before everything the block holds so far.
    bool PushBeforeContent(ResultBox& result, const char* name, const Common::Matrix2D& matrix);
    // Draws the border and background while the block still holds its
    // header, so that what lies under the content goes before it; what lies
    // over it waits for Draw.
    void DrawBorderUnderContent(ResultBox& result);
    BoxPositioning Positioning() const;

    BoxSettings m_settings;
    PaddingX4 m_size;
    PaddingX4 m_padding;
    PaddingX4 m_margins;
    PaddingX4 m_offsets;
    SimpleBoxBorder m_border;
    bool m_has_border = false;
    // What the border draws over the content when it was drawn at placement.
    std::unique_ptr<ContentBufferSink> m_border_over;
    bool m_border_drawn = false;
    // Axes whose size waits for the parent's second pass: the border is
    // drawn once the last of them is known, while the block still holds
    // its header.
    bool m_size_pending[2] = {false, false};
    iConstElement* m_content = nullptr;
    ResultBox m_saved_child_box;
    BoxExtent m_child_shape;
    BoxExtent m_placed_extent;
    AxisPair<Int32> m_centring;
    UInt32 m_box_flags = 0;
    std::string m_structure_tag;
    double m_rotation = 0.0;
    const SimpleTransformation* m_transformation = nullptr;
    bool m_transformed = false;
    Common::Matrix2D m_matrix;
};

}  // namespace kzr::Layout

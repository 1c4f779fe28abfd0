#pragma once
// kzr::Layout::iFloatingBox / SimpleFloatingBox: a content node placed apart
// from the text flow, at a position relative to a page area, with text
// wrapping around it (around its outline polygon when it has one). Only its
// working copy is ever placed. Positions and paddings are raw layout units.
#include <string>

#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/SimplePolygon.h"
#include "Layout/Model/iContentNode.h"

namespace kzr {
class KeyValueSerializerBase;
}  // namespace kzr

namespace kzr::Layout {

class iMutableElement;
class PaginationContext;

// Two booleans, x then y.
struct AxisFlags {
    bool x = true;
    bool y = true;
    bool operator==(const AxisFlags& o) const noexcept { return x == o.x && y == o.y; }
};

class iFloatingBox;

// Per axis, the page area a float is positioned in, the one that limits its
// size, and its alignment there: the node and its working copy hold the same.
struct FloatPlacementAreas {
    Int32 m_horizontal_range = ePageAreaPage;
    Int32 m_vertical_range = ePageAreaPage;
    Int32 m_horizontal_size_limit = ePageAreaPage;
    Int32 m_vertical_size_limit = ePageAreaPage;
    UInt8 m_horizontal_alignment = eContentAlignmentNone;
    UInt8 m_vertical_alignment = eContentAlignmentNone;

    bool AnchorsToLastElement() const noexcept {
        return m_horizontal_range == ePageAreaLastElement || m_vertical_range == ePageAreaLastElement;
    }
    // Read through the float's getters.
    static FloatPlacementAreas Of(const iFloatingBox& box);
};

class iFloatingBox : public iContentNode {
public:
    using iContentNode::iContentNode;

    virtual UInt32 GetFloatId() const = 0;
    virtual void SetBoundingPolygonVertices(PolygonPointView points) = 0;
    virtual const SimplePolygon& GetBoundingPolygon() const = 0;
    virtual double GetExtraSetting() const = 0;
    virtual void SetExtraSetting(double value) = 0;
    virtual void CopyProperties(const iFloatingBox& source) = 0;
    // The settings under their names, then the node's properties (flags 0).
    virtual void WriteNamedProperties(iTreeSerializer& out) const = 0;

    virtual Int32 GetSpaceFillingMode() const = 0;
    virtual void SetSpaceFillingMode(Int32 mode) = 0;
    virtual Int32 GetZHeight() const = 0;
    virtual void SetZHeight(Int32 z) = 0;
    virtual Int32 GetXPosition() const = 0;
    virtual void SetXPosition(Int32 x) = 0;
    virtual Int32 GetYPosition() const = 0;
    virtual void SetYPosition(Int32 y) = 0;
    virtual double GetXRelativeOffset() const = 0;
    virtual void SetXRelativeOffset(double offset) = 0;
    virtual double GetYRelativeOffset() const = 0;
    virtual void SetYRelativeOffset(double offset) = 0;
    virtual Int32 GetExtraOuterPadding(UInt8 direction) const = 0;
    virtual void SetExtraOuterPadding(UInt8 direction, Int32 units) = 0;
    virtual Int32 GetHorizontalRange() const = 0;
    virtual void SetHorizontalRange(Int32 area) = 0;
    virtual Int32 GetVerticalRange() const = 0;
    virtual void SetVerticalRange(Int32 area) = 0;
    virtual Int32 GetHorizontalSizeLimit() const = 0;
    virtual void SetHorizontalSizeLimit(Int32 area) = 0;
    virtual Int32 GetVerticalSizeLimit() const = 0;
    virtual void SetVerticalSizeLimit(Int32 area) = 0;
    virtual UInt8 GetHorizontalAlignment() const = 0;
    virtual void SetHorizontalAlignment(UInt8 alignment) = 0;
    virtual UInt8 GetVerticalAlignment() const = 0;
    virtual void SetVerticalAlignment(UInt8 alignment) = 0;
    virtual void SetBoundingPolygon(const iPolygon2D& polygon) = 0;
    virtual bool GetIsBehindText() const = 0;
    virtual void SetIsBehindText(bool value) = 0;
    virtual bool GetFirstExtraFlag() const = 0;
    virtual void SetFirstExtraFlag(bool value) = 0;
    virtual bool GetSecondExtraFlag() const = 0;
    virtual void SetSecondExtraFlag(bool value) = 0;
    virtual AxisFlags GetShouldConstrainToPage() const = 0;
    virtual void SetShouldConstrainToPage(AxisFlags value) = 0;
    virtual AxisFlags GetAllowsNegativeMovement() const = 0;
    virtual void SetAllowsNegativeMovement(AxisFlags value) = 0;
    virtual bool GetIsPageSpanning() const = 0;
    virtual void SetIsPageSpanning(bool value) = 0;
    virtual bool GetPositionNestedFloatsLocally() const = 0;
    virtual void SetPositionNestedFloatsLocally(bool value) = 0;
    virtual bool GetLastExtraFlag() const = 0;
    virtual void SetLastExtraFlag(bool value) = 0;

    // Always true: a float takes no room in a line.
    virtual bool IsOutOfFlow() const { return true; }
    // True when either range is LastElement.
    virtual bool AnchorsToLastElementRange() const = 0;
    virtual bool IsMutableNode() const { return false; }
    // Height (high 32 bits) and width (low) of a SimpleBox first child, in
    // layout units; 0 otherwise.
    virtual UInt64 GetFirstBoxSize() const = 0;
};

class SimpleFloatingBox : public iFloatingBox {
public:
    static constexpr ElementTypeId kTypeId = 0x8000017;
    // The element id a document hands out from memory never written.
    static constexpr UInt32 kUninitialisedId = 0xcdcdcdcdu;

    // Takes the float id from the document's element-id counter; an id equal
    // to kUninitialisedId raises LayoutAssertException.
    explicit SimpleFloatingBox(iContentNodeBase& parent);
    explicit SimpleFloatingBox(iContentNode* parent) : SimpleFloatingBox(static_cast<iContentNodeBase&>(*parent)) {}
    ~SimpleFloatingBox() override;

    ElementTypeId GetNodeTypeId() const override { return kTypeId; }
    iContentNode* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override;
    // Mode 0 is invalid ("invalid flow obstruction mode"); then the children.
    bool CollectPlainRuns(ElementMessages* messages) override;
    bool AnchorsToLastElement() const override { return AnchorsToLastElementRange(); }
    bool IsNonContent() const override { return IsOutOfFlow(); }
    // Mode 1 takes no part in the text flow.
    bool HasFloat() const override { return m_space_filling_mode != 1; }
    bool IsMutable() const override { return IsMutableNode(); }
    // Never legal on the node: only the working copy is placed.
    [[noreturn]] void PlaceContent();
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;

    UInt32 GetFloatId() const override { return m_float_id; }
    void SetBoundingPolygonVertices(PolygonPointView points) override { m_polygon.SetVertices(points); }
    const SimplePolygon& GetBoundingPolygon() const override { return m_polygon; }
    double GetExtraSetting() const override { return m_extra_setting; }
    void SetExtraSetting(double value) override { m_extra_setting = value; }
    void CopyProperties(const iFloatingBox& source) override;
    void WriteNamedProperties(iTreeSerializer& out) const override;

    Int32 GetSpaceFillingMode() const override { return m_space_filling_mode; }
    void SetSpaceFillingMode(Int32 mode) override { m_space_filling_mode = mode; }
    Int32 GetZHeight() const override { return m_z_height; }
    void SetZHeight(Int32 z) override { m_z_height = z; }
    Int32 GetXPosition() const override { return m_x_position; }
    void SetXPosition(Int32 x) override { m_x_position = x; }
    Int32 GetYPosition() const override { return m_y_position; }
    void SetYPosition(Int32 y) override { m_y_position = y; }
    double GetXRelativeOffset() const override { return m_x_relative_offset; }
    void SetXRelativeOffset(double offset) override { m_x_relative_offset = offset; }
    double GetYRelativeOffset() const override { return m_y_relative_offset; }
    void SetYRelativeOffset(double offset) override { m_y_relative_offset = offset; }
    Int32 GetExtraOuterPadding(UInt8 direction) const override;
    void SetExtraOuterPadding(UInt8 direction, Int32 units) override;
    Int32 GetHorizontalRange() const override { return m_areas.m_horizontal_range; }
    void SetHorizontalRange(Int32 area) override { m_areas.m_horizontal_range = area; }
    Int32 GetVerticalRange() const override { return m_areas.m_vertical_range; }
    void SetVerticalRange(Int32 area) override { m_areas.m_vertical_range = area; }
    Int32 GetHorizontalSizeLimit() const override { return m_areas.m_horizontal_size_limit; }
    void SetHorizontalSizeLimit(Int32 area) override { m_areas.m_horizontal_size_limit = area; }
    Int32 GetVerticalSizeLimit() const override { return m_areas.m_vertical_size_limit; }
    void SetVerticalSizeLimit(Int32 area) override { m_areas.m_vertical_size_limit = area; }
    UInt8 GetHorizontalAlignment() const override { return m_areas.m_horizontal_alignment; }
    void SetHorizontalAlignment(UInt8 alignment) override { m_areas.m_horizontal_alignment = alignment; }
    UInt8 GetVerticalAlignment() const override { return m_areas.m_vertical_alignment; }
    void SetVerticalAlignment(UInt8 alignment) override { m_areas.m_vertical_alignment = alignment; }
    void SetBoundingPolygon(const iPolygon2D& polygon) override { m_polygon.CopyFrom(polygon); }
    bool GetIsBehindText() const override { return m_is_behind_text; }
    void SetIsBehindText(bool value) override { m_is_behind_text = value; }
    bool GetFirstExtraFlag() const override { return m_first_extra_flag; }
    void SetFirstExtraFlag(bool value) override { m_first_extra_flag = value; }
    bool GetSecondExtraFlag() const override { return m_second_extra_flag; }
    void SetSecondExtraFlag(bool value) override { m_second_extra_flag = value; }
    AxisFlags GetShouldConstrainToPage() const override { return m_constrain_to_page; }
    void SetShouldConstrainToPage(AxisFlags value) override { m_constrain_to_page = value; }
    AxisFlags GetAllowsNegativeMovement() const override { return m_allows_negative_movement; }
    void SetAllowsNegativeMovement(AxisFlags value) override { m_allows_negative_movement = value; }
    bool GetIsPageSpanning() const override { return m_is_page_spanning; }
    void SetIsPageSpanning(bool value) override { m_is_page_spanning = value; }
    bool GetPositionNestedFloatsLocally() const override { return m_position_nested_floats_locally; }
    void SetPositionNestedFloatsLocally(bool value) override { m_position_nested_floats_locally = value; }
    bool GetLastExtraFlag() const override { return m_last_extra_flag; }
    void SetLastExtraFlag(bool value) override { m_last_extra_flag = value; }

    bool AnchorsToLastElementRange() const override { return m_areas.AnchorsToLastElement(); }
    UInt64 GetFirstBoxSize() const override;

private:
    Int32 m_x_position = 0;
    Int32 m_y_position = 0;
    double m_x_relative_offset = 0;
    double m_y_relative_offset = 0;
    PaddingX4 m_extra_outer_padding;
    FloatPlacementAreas m_areas;
    Int32 m_space_filling_mode = 1;
    SimplePolygon m_polygon;
    double m_extra_setting = 0;
    Int32 m_z_height = 0;
    UInt32 m_float_id = 0;
    AxisFlags m_constrain_to_page;
    AxisFlags m_allows_negative_movement;
    bool m_is_behind_text = false;
    bool m_first_extra_flag = true;
    bool m_second_extra_flag = false;
    bool m_is_page_spanning = false;
    bool m_position_nested_floats_locally = false;
    bool m_last_extra_flag = true;
};

// Whether the sibling chain from `first` holds a floating box, searching the
// children of each node depth first (to Limits::kMaxNesting levels; deeper
// content raises LayoutException).
bool ContainsFloatingBox(const iConstElement* first);

}  // namespace kzr::Layout

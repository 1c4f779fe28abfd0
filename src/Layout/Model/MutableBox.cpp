#include "Layout/Model/MutableBox.h"

#include <cmath>

#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"

namespace kzr::Layout {

double MutableBox::GetWidth() const noexcept {
    return std::fabs(LengthToPoints(m_size.m_left) + LengthToPoints(m_size.m_right));
}

void MutableBox::TakeSettingsFrom(const iBox& source) {
    m_settings.horizontal_justification = source.GetHorizontalJustification();
    m_settings.vertical_justification = source.GetVerticalJustification();
    m_settings.horizontal_scalability = source.GetHorizontalScalability();
    m_settings.vertical_scalability = source.GetVerticalScalability();
    m_settings.horizontal_gravity = source.GetHorizontalGravity();
    m_settings.vertical_gravity = source.GetVerticalGravity();
    for (UInt8 d = 0; d < 4; ++d) m_size[d] = PointsToLength(source.GetSize(d));
    if (const auto* box = dynamic_cast<const SimpleBox*>(&source)) {
        m_margins = box->Margins();
        m_box_flags = box->BoxFlags();
    }
}

void MutableBox::SaveChildBox(SavedChildRecord& child, UInt32 index) {
    if (index != 0) KZR_LAYOUT_ASSERT_FAIL("index == 0");
    m_saved_child.element = child.element;
    m_saved_child.placed = child.placed;
    m_saved_child.block_index = child.block_index;
    m_saved_child.flags = child.flags & ~kOverstackFlag;
    m_saved_child.overstack = nullptr;
    child.block_index = -1;  // the block is taken over
    if (child.overstack) {
        m_saved_child.overstack = child.overstack;
        child.overstack = nullptr;
        MarkChainAlive(m_saved_child.overstack);
        m_saved_child.flags |= kOverstackFlag;
    }
}

void MutableFloatingBox::TakeSettingsFrom(const SimpleFloatingBox& source, iMutableElement* content,
                                          UInt32 layout_mode, AxisPair<UInt32> context_flags) {
    m_source = &source;
    m_content = content;
    m_horizontal_range = source.GetHorizontalRange();
    m_vertical_range = source.GetVerticalRange();
    m_page_spanning = source.GetIsPageSpanning();
    m_nested_floats_locally = source.GetPositionNestedFloatsLocally();
    m_behind_text = source.GetIsBehindText();
    m_layer = m_behind_text ? 1 : 2;
    m_space_filling_mode = source.GetSpaceFillingMode();
    m_position = {source.GetXPosition(), source.GetYPosition()};
    m_relative_offset = {source.GetXRelativeOffset(), source.GetYRelativeOffset()};
    for (UInt8 d = 0; d < 4; ++d) m_padding[d] = source.GetExtraOuterPadding(d);
    m_polygon.CopyFrom(source.GetBoundingPolygon());
    m_context_flags = context_flags.horizontal | context_flags.vertical;
    m_constrain_to_page = source.GetShouldConstrainToPage();
    if (layout_mode == 3 && m_space_filling_mode == 1) m_constrain_to_page.y = false;
    m_float_id = source.GetFloatId();
}

void MutableFloatingBox::TakeSettingsFrom(const MutableFloatingBox& other) {
    if (&other == this) return;
    m_source = other.m_source;
    m_content = other.m_content;
    m_horizontal_range = other.m_horizontal_range;
    m_vertical_range = other.m_vertical_range;
    m_page_spanning = other.m_page_spanning;
    m_nested_floats_locally = other.m_nested_floats_locally;
    m_behind_text = other.m_behind_text;
    m_layer = other.m_layer;
    m_space_filling_mode = other.m_space_filling_mode;
    m_position = other.m_position;
    m_relative_offset = other.m_relative_offset;
    m_padding = other.m_padding;
    m_polygon.CopyFrom(other.m_polygon);
    m_context_flags = other.m_context_flags;
    m_constrain_to_page = other.m_constrain_to_page;
    m_float_id = other.m_float_id;
}

}  // namespace kzr::Layout

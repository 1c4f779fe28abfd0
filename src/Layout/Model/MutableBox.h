#pragma once
// kzr::Layout::MutableBox / MutableFloatingBox: the working copies of boxes
// and floating boxes during pagination. This holds their fields and small
// operations; their placement lives with pagination. The geometry they share
// is in BoxGeometry.h.
#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/iPostSizer.h"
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

// What a working box saves of a placed child.
struct SavedChildRecord {
    iMutableElement* element = nullptr;
    iMutableElement* overstack = nullptr;
    Int32 block_index = -1;
    UInt32 flags = 0;  // 16: holds overstack content
    LayoutRect placed;
};

// Placement (post-sizing, drawing, the element's own slots) belongs to
// pagination, which derives the placed kind from this one.
class MutableBox : public iMutableElement, public iPostSizer {
public:
    static constexpr ElementTypeId kTypeId = 0x1009;
    static constexpr UInt32 kOverstackFlag = 16;

    using iMutableElement::iMutableElement;

    // The six settings, the size, padding and margins of `source`.
    void TakeSettingsFrom(const iBox& source);

    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsNonContent() const override { return false; }
    bool AnchorsToLastElement() const override { return false; }
    bool IsInline() const override { return false; }

    // |Left + Right| of the current size, in points.
    double GetWidth() const noexcept;
    void SetHorizontalGravity(UInt8 g) noexcept { m_settings.horizontal_gravity = g; }
    UInt8 GetHorizontalGravity() const noexcept { return m_settings.horizontal_gravity; }
    void SetVerticalGravity(UInt8 g) noexcept { m_settings.vertical_gravity = g; }
    UInt8 GetVerticalGravity() const noexcept { return m_settings.vertical_gravity; }
    void SetContentElement(MutableElementGroup* content) noexcept { m_content = content; }
    MutableElementGroup* GetContentElement() const noexcept { return m_content; }

    const BoxSettings& Settings() const noexcept { return m_settings; }
    BoxSettings& Settings() noexcept { return m_settings; }
    PaddingX4& CurrentSize() noexcept { return m_size; }
    PaddingX4& StoredOffsets() noexcept { return m_offsets; }
    UInt16 BoxFlags() const noexcept { return m_box_flags; }

    // Offsets before and after the content for the given free space.
    PaddingX4 DistributeFreeSpace(AxisPair<Int32> free_space) const noexcept {
        return Layout::DistributeFreeSpace(m_settings, m_offsets, free_space);
    }
    // `index` must be 0; copies the child's placement, takes its block over
    // and moves its overstack element into the saved child.
    void SaveChildBox(SavedChildRecord& child, UInt32 index);
    const SavedChildRecord& SavedChild() const noexcept { return m_saved_child; }

private:
    BoxSettings m_settings;
    PaddingX4 m_size;
    PaddingX4 m_offsets;
    PaddingX4 m_margins;
    MutableElementGroup* m_content = nullptr;
    SavedChildRecord m_saved_child;
    AxisPair<Int32> m_offset_pair;
    UInt16 m_box_flags = 0;
    UInt8 m_status_flags = 0;
    PaddingX4* m_side_record = nullptr;
    AxisPair<Int32> m_available;
};

class MutableFloatingBox : public iMutableElement {
public:
    static constexpr ElementTypeId kTypeId = 0x20000009;

    using iMutableElement::iMutableElement;

    // From the node: its ranges, flags, mode, offsets, padding and outline,
    // the context's flags (or-ed) and its id; in layout mode 3 a float that
    // takes no part in the flow is not kept on the page vertically.
    void TakeSettingsFrom(const SimpleFloatingBox& source, iMutableElement* content, UInt32 layout_mode,
                          AxisPair<UInt32> context_flags);
    // The same settings from another working floating box.
    void TakeSettingsFrom(const MutableFloatingBox& other);

    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsNonContent() const override { return true; }
    bool AnchorsToLastElement() const override {
        return m_horizontal_range == 6 || m_vertical_range == 6;
    }
    // What its contained element answers; false without one.
    bool IsInline() const override { return m_content && m_content->IsInline(); }

    UInt32 GetFloatId() const noexcept { return m_float_id; }
    // Mode 1 takes no part in the text flow.
    bool TakesPartInTextFlow() const noexcept { return m_space_filling_mode != 1; }
    UInt8 Layer() const noexcept { return m_layer; }
    const SimplePolygon& Polygon() const noexcept { return m_polygon; }
    AxisFlags ConstrainToPage() const noexcept { return m_constrain_to_page; }
    Int32 HorizontalRange() const noexcept { return m_horizontal_range; }
    Int32 VerticalRange() const noexcept { return m_vertical_range; }
    iMutableElement* ContainedElement() const noexcept { return m_content; }

private:
    const SimpleFloatingBox* m_source = nullptr;
    UInt32 m_context_flags = 0;
    iMutableElement* m_content = nullptr;
    Int32 m_horizontal_range = 1;
    Int32 m_vertical_range = 1;
    bool m_page_spanning = false;
    bool m_nested_floats_locally = false;
    bool m_behind_text = false;
    Int32 m_space_filling_mode = 1;
    AxisPair<Int32> m_position;
    AxisPair<double> m_relative_offset;
    PaddingX4 m_padding;
    SimplePolygon m_polygon;
    UInt8 m_layer = 2;
    UInt32 m_float_id = 0;
    AxisFlags m_constrain_to_page;
};

}  // namespace kzr::Layout

/*
 * Holds the placement settings of a floating box and the operations that copy, write, check and
 * search for such boxes. Cloning adds a new node to the target, which draws its own float id, then
 * copies the settings through the iFloatingBox getters and finishes the clone by its flags. The
 * settings are plain stored values; the mode is checked only when CollectPlainRuns validates the
 * tree. ContainsFloatingBox works apart from the class, on any chain of elements.
 */
#include "Layout/Model/SimpleFloatingBox.h"

#include <cmath>
#include <string>

#include "Common/KeyValueSerializerBase.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/ElementIds.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/iResourceProvider.h"

namespace kzr::Layout {
namespace {

// The message list is a growable array of strings, whichever array it is.
template <class List>
auto AppendMessage(List& list, const char* text) -> decltype(list.push_back(std::string(text))) {
    // The trailing return type picks the overload: where the list has no push_back taking a
    // string, this template drops out and the PushBack one below is used. A list type offering
    // both would make the call ambiguous.
    return list.push_back(std::string(text));
}
template <class List>
auto AppendMessage(List& list, const char* text) -> decltype(list.PushBack(std::string(text))) {
    return list.PushBack(std::string(text));
}

}  // namespace

// The node must already be attached to a resource provider, as the result is used without a null
// check.
UInt32 NextElementId(const iContentNodeBase& node) { return node.GetResourceProvider()->NextId(); }

SimpleFloatingBox::SimpleFloatingBox(iContentNodeBase& parent) : iFloatingBox(parent) {
    m_float_id = NextElementId(parent);
    if (m_float_id == kUninitialisedId) KZR_LAYOUT_ASSERT_FAIL("m_id_num != 0xcdcdcdcd");
}

SimpleFloatingBox::~SimpleFloatingBox() = default;

void SimpleFloatingBox::PlaceContent() { KZR_LAYOUT_ASSERT_FAIL("!\"don't do this\""); }

bool SimpleFloatingBox::CollectPlainRuns(ElementMessages* messages) {
    bool valid = true;
    if (m_space_filling_mode == 0) {
        if (messages) AppendMessage(*messages, "invalid flow obstruction mode");
        valid = false;
    }
    // The children are checked first, so their messages are collected even when this box has
    // already failed. With the operands swapped, a box in mode 0 would hide every problem below
    // it.
    return AllChildrenPass(messages) && valid;
}

// Reads through the virtual getters, so any iFloatingBox can be the source, not just a
// SimpleFloatingBox.
FloatPlacementAreas FloatPlacementAreas::Of(const iFloatingBox& box) {
    FloatPlacementAreas areas;
    areas.m_horizontal_range = box.GetHorizontalRange();
    areas.m_vertical_range = box.GetVerticalRange();
    areas.m_horizontal_size_limit = box.GetHorizontalSizeLimit();
    areas.m_vertical_size_limit = box.GetVerticalSizeLimit();
    areas.m_horizontal_alignment = box.GetHorizontalAlignment();
    areas.m_vertical_alignment = box.GetVerticalAlignment();
    return areas;
}

// Directions run from 0 to 3, the range CopyProperties walks; the index is not checked here.
Int32 SimpleFloatingBox::GetExtraOuterPadding(UInt8 direction) const { return m_extra_outer_padding[direction]; }
void SimpleFloatingBox::SetExtraOuterPadding(UInt8 direction, Int32 units) { m_extra_outer_padding[direction] = units; }

void SimpleFloatingBox::CopyProperties(const iFloatingBox& source) {
    // Copying onto itself would make the polygon its own source.
    if (&source == this) return;
    // Replaces the whole flag word, so flags set on this box before the call are lost. The float
    // id is not copied and keeps identifying this box.
    m_flags = source.GetFlags();
    m_space_filling_mode = source.GetSpaceFillingMode();
    m_z_height = source.GetZHeight();
    m_x_position = source.GetXPosition();
    m_y_position = source.GetYPosition();
    m_x_relative_offset = source.GetXRelativeOffset();
    m_y_relative_offset = source.GetYRelativeOffset();
    for (UInt8 d = 0; d < 4; ++d) m_extra_outer_padding[d] = source.GetExtraOuterPadding(d);
    m_areas = FloatPlacementAreas::Of(source);
    m_polygon.CopyFrom(source.GetBoundingPolygon());
    m_is_behind_text = source.GetIsBehindText();
    m_constrain_to_page = source.GetShouldConstrainToPage();
    m_allows_negative_movement = source.GetAllowsNegativeMovement();
    m_is_page_spanning = source.GetIsPageSpanning();
    m_position_nested_floats_locally = source.GetPositionNestedFloatsLocally();
    m_last_extra_flag = source.GetLastExtraFlag();
}

void SimpleFloatingBox::WriteNamedProperties(iTreeSerializer& out) const {
    out.PutInt32("SpaceFillingMode", m_space_filling_mode);
    out.PutInt32("ZHeight", m_z_height);
    out.PutInt32("XPosition", m_x_position);
    out.PutInt32("YPosition", m_y_position);
    out.PutDouble("XRelativeOffset", m_x_relative_offset);
    out.PutDouble("YRelativeOffset", m_y_relative_offset);
    out.PutInt32("ExtraOuterPadding.left", m_extra_outer_padding.m_left);
    out.PutInt32("ExtraOuterPadding.up", m_extra_outer_padding.m_up);
    out.PutInt32("ExtraOuterPadding.right", m_extra_outer_padding.m_right);
    out.PutInt32("ExtraOuterPadding.down", m_extra_outer_padding.m_down);
    out.PutString("HorizontalRange", PageAreaName(m_areas.m_horizontal_range));
    out.PutString("VerticalRange", PageAreaName(m_areas.m_vertical_range));
    out.PutString("HorizontalSizeLimit", PageAreaName(m_areas.m_horizontal_size_limit));
    out.PutString("VerticalSizeLimit", PageAreaName(m_areas.m_vertical_size_limit));
    out.PutString("HorizontalAlignment", ContentAlignmentName(m_areas.m_horizontal_alignment));
    out.PutString("VerticalAlignment", ContentAlignmentName(m_areas.m_vertical_alignment));
    // The x and y values go to the serializer that StartObject returns, while EndObject is called
    // on `out`. Each nested object must be closed before the next name is written, or later
    // settings would land inside it.
    KeyValueSerializerBase& constrain = out.StartObject("ShouldConstrainToPage");
    constrain.PutBool("x", m_constrain_to_page.x).PutBool("y", m_constrain_to_page.y);
    out.EndObject();
    KeyValueSerializerBase& negative = out.StartObject("AllowsNegativeMovement");
    negative.PutBool("x", m_allows_negative_movement.x).PutBool("y", m_allows_negative_movement.y);
    out.EndObject();
    out.PutBool("IsPageSpanning", m_is_page_spanning);
    out.PutBool("PositionNestedFloatsLocally", m_position_nested_floats_locally);
    KeyValueSerializerBase& polygon = out.StartObject("BoundingPolygon");
    m_polygon.WriteDebugTree(polygon);
    out.EndObject();
    out.PutBool("IsBehindText", m_is_behind_text);
    WriteProperties(out, 0);
}

UInt64 SimpleFloatingBox::GetFirstBoxSize() const {
    const iContentElement* first = FirstChild();
    // The kind test must come before the cast below, which is unchecked. Only the first child
    // counts: a box that follows another element gives 0.
    if (!first || !first->IsKind(TypeId::kBox)) return 0;
    const auto* box = static_cast<const SimpleBox*>(AsNode(first));
    const UInt32 height = static_cast<UInt32>(PointsToLength(box->GetHeight()));
    const UInt32 width = static_cast<UInt32>(PointsToLength(box->GetWidth()));
    // Height is widened before the shift, since shifting a 32-bit value by 32 is undefined. Both
    // halves are unsigned, so a negative width cannot spread sign bits into the height. A box 10
    // pt high and 20 pt wide has 400 and 800 units, which gives 0x0000019000000320.
    return (UInt64{height} << 32) | width;
}

iContentNode* SimpleFloatingBox::CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) {
    SimpleFloatingBox* clone = target.AddChild<SimpleFloatingBox>(at);
    if (!clone) return nullptr;
    // Must follow AddChild, whose constructor call has given the clone a new float id; the copy
    // leaves that id alone.
    clone->CopyProperties(*this);
    FinishClone(*clone, flags);
    return clone;
}

bool ContainsFloatingBox(const iConstElement* first) {
    // Depth first without recursion: the stack holds the sibling to go on
    // with once a node's children are searched.
    FlexVector<const iConstElement*, 32> resume;
    const iConstElement* element = first;
    while (element || !resume.empty()) {
        // The end of a sibling chain: go back up one level. The popped entry may be null too, when
        // the parent was the last in its chain, and then the next pass pops again.
        if (!element) {
            element = resume.back();
            resume.PopBack();
            continue;
        }
        // Tested before going down, so a float in `first`'s own chain counts. The search stops at
        // the first match, and content after it is never checked for depth.
        if (element->IsKind(TypeId::kFloatingBox)) return true;
        const iContentNode* node = element->AsContentNode();
        if (node && node->FirstChild()) {
            // The stack size equals the current depth, so this stops the descent before one level
            // too many. A node without children does not trigger it, however deep it lies.
            if (resume.size() >= Limits::kMaxNesting)
                KZR_THROW(LayoutException, "depth < kMaxNesting", "Content nested deeper than %u levels",
                          unsigned{Limits::kMaxNesting});
            // Pushed even when there is no next sibling, because the depth check counts entries.
            // For a node with children A and B followed by a float F, F is pushed, A and B are
            // searched, then F is popped and found.
            resume.PushBack(element->Next());
            element = node->FirstChild();
        } else {
            element = element->Next();
        }
    }
    return false;
}

}  // namespace kzr::Layout

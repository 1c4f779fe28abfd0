#include "Layout/Model/MutableFloatingBox.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/WorkingElementFactory.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Stream/ContentBlock.h"

namespace kzr::Layout {

UInt8 FloatHorizontalReferenceKind(Int32 area) {
    static constexpr UInt8 kKinds[14] = {0, 2, 3, 4, 5, 6, 6, 7, 11, 12, 9, 10, 15, 16};
    return area >= 0 && area < 14 ? kKinds[area] : 0;
}

UInt8 FloatVerticalReferenceKind(Int32 area) {
    static constexpr UInt8 kKinds[14] = {0, 2, 3, 4, 5, 6, 6, 7, 13, 14, 9, 10, 15, 16};
    return area >= 0 && area < 14 ? kKinds[area] : 6;
}

Int32 FloatAlignmentOffset(UInt8 alignment, Int32 reference, Int32 start, Int32 size, bool odd_page,
                           bool allow_negative) {
    const Int64 to_end = Int64(reference) - size - start;
    Int64 offset = 0;
    switch (alignment) {
        case eContentAlignmentBegin: offset = -Int64(start); break;
        case eContentAlignmentMiddle: offset = (Int64(reference) - size) / 2 - start; break;
        case eContentAlignmentEnd: offset = to_end; break;
        case eContentAlignmentInside: offset = odd_page ? 0 : std::max<Int64>(0, to_end); break;
        case eContentAlignmentOutside: offset = odd_page ? std::max<Int64>(0, to_end) : 0; break;
        default: offset = 0; break;
    }
    if (offset < 0 && !allow_negative) offset = 0;
    return SaturateToInt32(offset);
}

Int32 FloatPageConstraintShift(Int32 start, Int32 size, Int32 page_start, Int32 page_size) {
    const Int64 end = Int64(start) + size;
    const Int64 page_end = Int64(page_start) + page_size;
    if (start < page_start || size > page_size) return SaturateToInt32(Int64(page_start) - start);
    if (end > page_end) return SaturateToInt32(page_end - end);
    return 0;
}

SimplePolygon FloatRectangleOutline(Int32 x, Int32 y, Int32 width, Int32 height) {
    const Int32 right = SaturateToInt32(Int64(x) + width);
    const Int32 bottom = SaturateToInt32(Int64(y) + height);
    const PolygonPoint points[4] = {{x, y}, {right, y},
                                    {right, bottom}, {x, bottom}};
    SimplePolygon outline;
    outline.SetVertices(PolygonPointView{points, 4});
    return outline;
}

MutableFloatingBox::~MutableFloatingBox() = default;

MutableFloatingBox* MutableFloatingBox::Make(PaginationContext& context, iMutableElement* prev,
                                             SimpleFloatingBox& node) {
    iMutableElement* content = nullptr;
    if (iConstElement* first = node.FirstChild()) content = first->AsMutable(nullptr, context);
    const UInt32 mode = context.Core().m_document ? context.Core().m_document->LayoutMode() : 0;
    return MakeWorkingElement<MutableFloatingBox>(context, prev, node.iContentElement::Next(),
                                                  [&](MutableFloatingBox& made) {
                                                      made.TakeSettingsFrom(node, content, mode,
                                                                            {context.m_flags[0], context.m_flags[1]});
                                                  });
}

iMutableElement* MutableFloatingBox::Clone(PaginationContext& context, iMutableElement* prev) {
    iMutableElement* content = m_content ? CloneMutablePart(m_content, context) : nullptr;
    iConstElement* anchor = CloneList(m_anchor, context);
    return MakeWorkingElement<MutableFloatingBox>(context, prev, nullptr, [&](MutableFloatingBox& made) {
        made.TakeSettingsFrom(*this);
        made.m_content = content;
        made.m_anchor = anchor;
    });
}

void MutableFloatingBox::KeepChildrenAlive() {
    if (m_content) MarkChainAlive(m_content);
    if (m_anchor && m_anchor->TryMutable()) MarkChainAlive(m_anchor);
}

ResultBox& MutableFloatingBox::PlaceContent(PaginationContext&, ResultBox& result) {
    result.m_placed = this;
    result.m_next = NextElement();
    result.m_flags |= ResultBox::ZeroSizeContent;
    return result;
}

void MutableFloatingBox::InsertFloat(FloatManager&, ContentBlock&) {}

bool MutableFloatingBox::NextContentFits(PaginationContext&, ResultBox&) { return true; }

void MutableFloatingBox::TakeSettingsFrom(const SimpleFloatingBox& source, iMutableElement* content,
                                          UInt32 layout_mode, AxisPair<UInt32> context_flags) {
    m_source = &source;
    m_content = content;
    m_horizontal_range = source.GetHorizontalRange();
    m_vertical_range = source.GetVerticalRange();
    m_horizontal_size_limit = source.GetHorizontalSizeLimit();
    m_vertical_size_limit = source.GetVerticalSizeLimit();
    m_horizontal_alignment = source.GetHorizontalAlignment();
    m_vertical_alignment = source.GetVerticalAlignment();
    m_page_spanning = source.GetIsPageSpanning();
    m_nested_floats_locally = source.GetPositionNestedFloatsLocally();
    m_behind_text = source.GetIsBehindText();
    m_layer = m_behind_text ? 1 : 2;
    m_obstruction_a = source.GetSecondExtraFlag();
    m_outline_from_size = source.GetFirstExtraFlag();
    m_push_down = source.GetLastExtraFlag();
    m_space_filling_mode = source.GetSpaceFillingMode();
    m_position = {source.GetXPosition(), source.GetYPosition()};
    m_relative_offset = {source.GetXRelativeOffset(), source.GetYRelativeOffset()};
    for (UInt8 d = 0; d < 4; ++d) m_padding[d] = source.GetExtraOuterPadding(d);
    m_polygon.CopyFrom(source.GetBoundingPolygon());
    m_owns_outline = false;
    m_node_value = source.GetExtraSetting();
    m_z_height = source.GetZHeight();
    m_context_flags = context_flags.horizontal | context_flags.vertical;
    m_constrain_to_page = source.GetShouldConstrainToPage();
    if (layout_mode == 3 && m_space_filling_mode == 1) m_constrain_to_page.y = false;
    m_allows_negative = source.GetAllowsNegativeMovement();
    m_float_id = source.GetFloatId();
}

void MutableFloatingBox::TakeSettingsFrom(const MutableFloatingBox& other) {
    if (&other == this) return;
    m_source = other.m_source;
    m_context_flags = other.m_context_flags;
    m_content = other.m_content;
    m_anchor = other.m_anchor;
    m_horizontal_range = other.m_horizontal_range;
    m_vertical_range = other.m_vertical_range;
    m_horizontal_size_limit = other.m_horizontal_size_limit;
    m_vertical_size_limit = other.m_vertical_size_limit;
    m_horizontal_alignment = other.m_horizontal_alignment;
    m_vertical_alignment = other.m_vertical_alignment;
    m_page_spanning = other.m_page_spanning;
    m_nested_floats_locally = other.m_nested_floats_locally;
    m_behind_text = other.m_behind_text;
    m_obstruction_a = other.m_obstruction_a;
    m_outline_from_size = other.m_outline_from_size;
    m_push_down = other.m_push_down;
    m_space_filling_mode = other.m_space_filling_mode;
    m_position = other.m_position;
    m_relative_offset = other.m_relative_offset;
    m_padding = other.m_padding;
    m_polygon.CopyFrom(other.m_polygon);
    m_owns_outline = other.m_owns_outline;
    m_node_value = other.m_node_value;
    m_z_height = other.m_z_height;
    m_layer = other.m_layer;
    m_float_id = other.m_float_id;
    m_placement_mark = other.m_placement_mark;
    m_constrain_to_page = other.m_constrain_to_page;
    m_allows_negative = other.m_allows_negative;
    m_placed_size = other.m_placed_size;
}

}  // namespace kzr::Layout

/*
 * Turns a box node into a working element and places it: the box is sized, its content placed in
 * the area inside the padding, then scaled, transformed and given its border. PlaceContent drives
 * these steps and PlaceBoxContent does the placing, with the Node methods as its callbacks. An
 * axis whose size comes later is marked in m_size_pending, its content waits in m_saved_child_box,
 * and PostResizeNode finishes both. Draw comes after placement and relies on m_border_drawn and
 * m_transformed to know what was already put out and what is still open.
 */
#include "Layout/Model/MutableBox.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Layout/Model/BoxTransform.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleTransformation.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Model/WorkingElementFactory.h"
#include "Layout/Paginate/ChildPlacement.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/ContentDispatch.h"
#include "Layout/Stream/PromiseStream.h"

namespace kzr::Layout {

// Splits one axis into the extents before and after the box's origin. The four codes listed first
// keep the box's own extents and ignore the available length. The others take the whole available
// length, and the overflow code decides on which side of the origin it lies.
void BoxSizeOnAxis(UInt8 scalability, UInt8 overflow, Int32 own_lo, Int32 own_hi, Int32 available, Int32& lo,
                   Int32& hi) {
    switch (scalability) {
        case eBoxSizeFixed:
        case eBoxShrinkContentToBoxSize:
        case eBoxShrinkToContents:
        case eBoxExpandToFillStrict:
            lo = own_lo;
            hi = own_hi;
            return;
        default: break;
    }
    // Widened before the absolute value is taken, since the lowest Int32 has no positive
    // counterpart in 32 bits.
    const Int64 size = available;
    switch (overflow) {
        case eAlignMiddle: {
            const Int64 m = std::llabs(size);
            lo = SaturateToInt32(m / 2);
            // The remainder, not a second half, goes here, so that the two parts add up to the
            // whole: 101 gives 50 and 51.
            hi = SaturateToInt32(m - m / 2);
            return;
        }
        // Unlike eAlignMiddle this keeps the sign: an available length of -101 gives -50 and -51,
        // where the middle case gives 50 and 51.
        case eAlignNone:
            lo = SaturateToInt32(size / 2);
            hi = SaturateToInt32(size - size / 2);
            return;
        case eAlignBegin:
            lo = SaturateToInt32(std::llabs(size));
            hi = 0;
            return;
        default:
            lo = 0;
            hi = SaturateToInt32(std::llabs(size));
            return;
    }
}

bool RotationSwapsAxes(double degrees) {
    if (!std::isfinite(degrees)) return false;
    // The remainder keeps the sign of the angle, so negative angles are lifted into the range from
    // 0 to 360. An angle of -90 becomes 270 and swaps the axes. The lower bounds belong to the
    // swap and the upper ones do not: 45 swaps, 135 does not.
    double a = std::fmod(degrees, 360.0);
    if (a < 0) a += 360.0;
    return (a >= 45.0 && a < 135.0) || (a >= 225.0 && a < 315.0);
}

MutableBox::MutableBox(MutableObjectPool* pool, PaginationContext& context) : iMutableElement(pool, context) {}

MutableBox::MutableBox(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev)
    : iMutableElement(pool, context, prev) {}

MutableBox::~MutableBox() = default;

double MutableBox::GetWidth() const noexcept {
    return std::fabs(LengthToPoints(m_size.m_left) + LengthToPoints(m_size.m_right));
}

// Sizes and padding come through the iBox interface, turned from points into lengths. Margins,
// flags and the mark for indirect content exist only on a SimpleBox, so another kind of box leaves
// those members as they were.
void MutableBox::TakeSettingsFrom(const iBox& source) {
    m_settings.horizontal_justification = source.GetHorizontalJustification();
    m_settings.vertical_justification = source.GetVerticalJustification();
    m_settings.horizontal_scalability = source.GetHorizontalScalability();
    m_settings.vertical_scalability = source.GetVerticalScalability();
    m_settings.horizontal_gravity = source.GetHorizontalGravity();
    m_settings.vertical_gravity = source.GetVerticalGravity();
    for (UInt8 d = 0; d < 4; ++d) {
        m_size[d] = PointsToLength(source.GetSize(d));
        m_padding[d] = PointsToLength(source.GetInnerPadding(d));
    }
    if (const auto* box = dynamic_cast<const SimpleBox*>(&source)) {
        m_margins = box->Margins();
        // The node's flag bits are not the working element's, so each is translated on its own:
        // 0x42 gives eBoxNoSplit and eBoxDecorative.
        const UInt16 f = box->BoxFlags();
        m_box_flags = 0;
        if (f & 0x2) m_box_flags |= eBoxNoSplit;
        if (f & 0x1) m_box_flags |= eBoxNodeFlag1;
        if (f & 0x4) m_box_flags |= eBoxContentState4000000;
        if (f & 0x8) m_box_flags |= eBoxContentState4000;
        if (f & 0x40) m_box_flags |= eBoxDecorative;
        const iConstElement* first = box->FirstChild();
        if (first != nullptr && first->IsKind(TypeId::kIndirectContentStream)) m_box_flags |= eBoxIndirectContent;
    }
    m_transformation = source.GetTransformation();
    if (const SimpleTransformation* t = m_transformation) {
        const Common::Matrix2D& m = t->GetMatrix();
        // The angle comes from the image of the horizontal axis: a = 0 and b = 1 give 90 degrees.
        // SizeFor uses it to decide whether the available width and height change places.
        m_rotation = std::atan2(m.b, m.a) * 180.0 / 3.14159265358979323846;
    }
}

void MutableBox::SetBorder(const iBoxBorder* border) {
    m_has_border = border != nullptr;
    if (const auto* simple = dynamic_cast<const SimpleBoxBorder*>(border)) m_border = *simple;
}

// The content starts as the node's own first child. It becomes a working element only in
// PlaceContent, which calls AsMutable on it.
MutableBox* MutableBox::Make(PaginationContext& context, iMutableElement* prev, iBox& node) {
    return MakeWorkingElement<MutableBox>(context, prev, node.iContentElement::Next(), [&](MutableBox& made) {
        made.TakeSettingsFrom(node);
        made.m_content = node.FirstChild();
        made.SetBorder(node.GetBorders());
    });
}

// The clone has no following element and gets its own copy of the content list. What belongs to a
// placement under way, namely the saved child box, the pending sizes and the recorded border, is
// not copied, so the clone builds these when it is placed itself.
iMutableElement* MutableBox::Clone(PaginationContext& context, iMutableElement* prev) {
    return MakeWorkingElement<MutableBox>(context, prev, nullptr, [&](MutableBox& made) {
        made.m_settings = m_settings;
        made.m_size = m_size;
        made.m_padding = m_padding;
        made.m_margins = m_margins;
        made.m_offsets = m_offsets;
        made.m_border = m_border;
        made.m_has_border = m_has_border;
        made.m_child_shape = m_child_shape;
        made.m_placed_extent = m_placed_extent;
        made.m_centring = m_centring;
        made.m_box_flags = m_box_flags;
        made.m_structure_tag = m_structure_tag;
        made.m_rotation = m_rotation;
        made.m_transformation = m_transformation;
        made.m_transformed = m_transformed;
        made.m_matrix = m_matrix;
        made.m_content = CloneList(m_content, context);
    });
}

void MutableBox::KeepChildrenAlive() {
    // The content may still be a document node that was not yet turned into a working element, and
    // then there is no chain to mark. What the saved content left over is marked separately, as it
    // hangs on the saved box.
    if (m_content != nullptr && m_content->TryMutable()) MarkChainAlive(m_content);
    if (m_saved_child_box.m_overstack != nullptr) MarkChainAlive(m_saved_child_box.m_overstack);
}

iConstElement* MutableBox::HandleOOBContent(PaginationContext& context, ResultBox& parent, ResultBox& child,
                                            UInt32) {
    // Content that did not fit becomes this box's content, and the box itself goes on the parent's
    // overstack. The remainder thus comes back inside a box with the same settings. The child's
    // pointer is cleared so that the remainder is held in one place.
    if ((context.m_flags[1] & 0x100) == 0 && child.m_overstack != nullptr) {
        m_content = child.m_overstack;
        child.m_overstack = nullptr;
        DetachFromPrev(m_content);
        parent.m_overstack = this;
        KeepSingleAlive(this);
        parent.m_flags |= ResultBox::OverStack;
    }
    return nullptr;
}

Int32 MutableBox::NodeAlignment(UInt8) const { return eSeriesPlacementStart; }

BoxPositioning MutableBox::Positioning() const {
    BoxPositioning p;
    // Index 0 is horizontal and 1 is vertical. Justification supplies the alignment, gravity the
    // overflow side.
    p.m_align[0] = m_settings.horizontal_justification;
    p.m_align[1] = m_settings.vertical_justification;
    p.m_overflow[0] = m_settings.horizontal_gravity;
    p.m_overflow[1] = m_settings.vertical_gravity;
    return p;
}

BoxExtent MutableBox::SizeFor(IntVec2 available) const {
    // A box turned by about a quarter lies along the other axis: with 400 by 100 available it is
    // sized as if it had 100 by 400. The parameter is a copy, so the caller's value stays.
    if (RotationSwapsAxes(m_rotation)) std::swap(available.x, available.y);
    BoxExtent e;
    BoxSizeOnAxis(m_settings.horizontal_scalability, m_settings.horizontal_gravity, m_size.m_left, m_size.m_right,
                  available.x, e.m_extent[eLeftDir], e.m_extent[eRightDir]);
    BoxSizeOnAxis(m_settings.vertical_scalability, m_settings.vertical_gravity, m_size.m_up, m_size.m_down,
                  available.y, e.m_extent[eUpDir], e.m_extent[eDownDir]);
    return e;
}

BoxExtent MutableBox::ShapeFor(const PaginationContext& context) const {
    // The order left, up, right, down is that of the direction index, which the copy into m_margin
    // below depends on.
    const Int32 margins[4] = {m_margins.m_left, m_margins.m_up, m_margins.m_right, m_margins.m_down};
    BoxExtent e = SizeFor(NodeAvailableSize(context, margins));
    std::copy(margins, margins + 4, e.m_margin);
    return e;
}

ResultBox& MutableBox::PlaceContent(PaginationContext& context, ResultBox& result) {
    const BoxExtent& a = context.m_available;
    // Centring needs a size of the box's own. With a room of 1000 and a width of 400 it adds 300,
    // which PlaceBoxContent later adds to the cursor of the content.
    if (m_settings.horizontal_justification == eAlignMiddle && (m_size.m_left != 0 || m_size.m_right != 0)) {
        const Int64 room = std::llabs(Int64{a.m_extent[eLeftDir]} + a.m_extent[eRightDir]);
        const Int64 width = std::llabs(Int64{m_size.m_left} + m_size.m_right);
        m_centring.horizontal = SaturateToInt32(Int64{m_centring.horizontal} + (room - width) / 2);
    }
    if (m_content != nullptr) {
        iMutableElement* working = m_content->AsMutable(nullptr, context);
        // Several elements are wrapped in one group, so that the box has a single child;
        // NodeSaveChildBox accepts no second one. A lone element replaces the content only in a
        // box that may split. If no group can be made, m_content keeps its value.
        if (working != nullptr && working->NextElement() != nullptr) {
            if (MutableElementGroup* group = MutableElementGroup::MakeBlank(context, nullptr, working))
                m_content = group;
        } else if (working != nullptr && (m_box_flags & eBoxNoSplit) == 0) {
            m_content = working;
        }
    }
    // Cleared before placing, so that a box whose content is not placed is scaled and clipped by
    // zero extents and not by those of an earlier pass.
    m_child_shape = BoxExtent{};
    m_placed_extent = BoxExtent{};

    const bool decorative = (m_box_flags & eBoxDecorative) != 0;
    if (decorative && result.m_content.IsValid()) result.Block().BeginTag(StringRef("<<Decorative>>"));
    // The content gets a copy of the context, so the deeper level and the added flags do not reach
    // the caller's context, which is still used below.
    auto content_context = std::make_unique<PaginationContext>(context);
    content_context->m_depth = context.m_depth < INT32_MAX ? context.m_depth + 1 : INT32_MAX;
    if (m_box_flags & eBoxContentState4000) {
        content_context->m_flags[0] |= 0x4000;
        content_context->m_flags[1] |= 0x4000;
    }
    PlaceBoxContent(*content_context, result);
    if (decorative && result.m_content.IsValid()) result.Block().EndTag(StringRef("<<Decorative>>"));
    // A refused or failed box must not be scaled, turned or given a border.
    if (result.Has(ResultBox::PaginationError | ResultBox::CouldNotPlace)) return result;

    const UInt8 second_axis = AxisOf(context.m_cross_side);
    // A box that must not split is refused when it reaches past the room on the cross side, unless
    // eForceFirst is set for that axis. A slack of -30 is reported as a shortfall of 30, and
    // m_next names the box itself so that it is tried again.
    if ((m_box_flags & eBoxNoSplit) != 0 && ((context.m_flags[0] | context.m_flags[1]) & 0x10000) != 0 &&
        (context.m_flags[second_axis] & eForceFirst) == 0) {
        const Int32 slack = context.m_available.AxisAlignOffset(context.m_cross_side, result.BlockExtent());
        if (slack < 0) {
            IntVec2 shortfall;
            // Negated in 64 bits, since the lowest Int32 cannot be negated in 32.
            shortfall[second_axis] = SaturateToInt32(-Int64{slack});
            result.SetCannotPlace(shortfall);
            result.m_placed = this;
            result.m_next = this;
            return result;
        }
    }
    // Scaling has to come before the transformation, which takes the content as already fitted to
    // the box and adds only the turn.
    ScaleContentToBox(result);
    ApplyTransformation(result);
    DrawBorderUnderContent(result);
    // A clip that cuts nothing is dropped (tables ask for it).
    if (const PaddingX4* clip = m_border.GetClipping()) {
        // The clip is judged by the extent of the placed content as well as by the size of the
        // block.
        const Int32 h[4] = {m_placed_extent.m_extent[eLeftDir], m_placed_extent.m_extent[eRightDir], 0, 0};
        const Int32 v[4] = {m_placed_extent.m_extent[eUpDir], m_placed_extent.m_extent[eDownDir], 0, 0};
        const BoxExtent size = result.BlockExtent();
        const AxisPair<Int32> room{size.Width(), size.Height()};
        const UInt8 release = (m_box_flags & eBoxDropFittingClip) != 0 ? 0x4 : 0;
        if (CanReleaseSideRecord(release, *clip, room, h, v)) m_border.SetClipping(nullptr);
    }
    // The remainder of a linked stream is not carried on by this box. Pointer and flag go
    // together, as HandleOOBContent sets them together.
    if (m_box_flags & eBoxIndirectContent) {
        result.m_overstack = nullptr;
        result.m_flags &= ~UInt32(ResultBox::OverStack);
    }
    if ((m_box_flags & eBoxNamedAreas) != 0 && result.m_content.IsValid()) RecordNamedAreas(context, result);
    return result;
}

void MutableBox::RecordNamedAreas(PaginationContext& context, ResultBox& result) {
    ContentBlock& block = result.Block();
    block.SetHeaderInt(16);
    // The inner area: the placed box less its padding, from the box's origin.
    const BoxExtent e = result.BlockExtent();
    Int64 inner[4];
    // With extents of 0 left and up, 400 right and 200 down and a padding of 10 on each side, the
    // inner values are -10, -10, 390 and 190. The area is then 10, 10, 380, 180: its corner and
    // its width and height.
    for (UInt8 d = 0; d < 4; ++d) inner[d] = Int64{e.m_extent[d]} - m_padding[d];
    const Int32 area[4] = {SaturateToInt32(-inner[eLeftDir]), SaturateToInt32(-inner[eUpDir]),
                           SaturateToInt32(inner[eLeftDir] + inner[eRightDir]),
                           SaturateToInt32(inner[eUpDir] + inner[eDownDir])};
    std::vector<AreaRequest>& requests = context.Core().m_area_requests;
    for (const AreaRequest& request : requests)
        if (request.active) block.MarkPosition(static_cast<Int32>(request.id), area);
    // Active one-shot requests are used up by the first box that marks them; the others stay in
    // the shared list for later boxes. Erasing waits until the loop has finished with the list.
    requests.erase(std::remove_if(requests.begin(), requests.end(),
                                  [](const AreaRequest& r) { return r.active && r.one_shot; }),
                   requests.end());
}

namespace {

// The post-resize of a box whose size is known once its content is placed:
// the saved content is positioned in the box's inner area on that axis.
class SavedContentSizer final : public iPostSizer {
public:
    // Holds references to locals of PlaceBoxContent, so it must not outlive that call.
    SavedContentSizer(iPlacementNode& box, NodePlacementState& state, ResultBox& saved, PaginationContext& inner)
        : m_box(box), m_state(state), m_saved(saved), m_inner(inner) {}
    void PostResizeNode(UInt8 d, PaginationContext&, ResultBox&) override {
        // Content that resizes once its space is known does so now: its
        // own saved content is positioned only then.
        if (m_saved.NeedsPostResize(d)) m_saved.DoPostResize(d, m_inner);
        m_box.NodePositionChild(m_state, m_saved, d);
    }

private:
    iPlacementNode& m_box;
    NodePlacementState& m_state;
    ResultBox& m_saved;
    PaginationContext& m_inner;
};

}  // namespace

void MutableBox::PlaceBoxContent(PaginationContext& context, ResultBox& result) {
    if (!NodeMayPlaceChildren(context)) {
        result.m_flags = ResultBox::PaginationError;
        return;
    }
    const BoxExtent shape = ShapeFor(context);
    if (!CheckFit(*this, shape, context, kFitBothAxes, result)) return;
    // Set before the content is looked at, so that a box without content still counts as placed
    // and names the element after it.
    result.m_placed = this;
    result.m_next = NextElement();
    result.m_drawable = m_has_border || m_transformed ? static_cast<iDrawableBox*>(this) : nullptr;
    const UInt8 scale[2] = {m_settings.horizontal_scalability, m_settings.vertical_scalability};
    NodePlacementMarks marks;
    for (UInt8 axis = 0; axis < 2; ++axis) {
        const bool later_size = scale[axis] == eBoxExpandToFillStrict || scale[axis] == eBoxExpandToContents ||
                                scale[axis] == eBoxDistribute;
        m_size_pending[axis] = false;
        // An axis that fills or distributes space waits only if the context positions it later.
        // The box then enters itself as the acceptor of the second pass, and m_size_pending holds
        // back the border until the size is known.
        if (later_size && (context.m_flags[axis] & ePostPositioned) != 0) {
            result.m_second_pass_acceptor[axis] = this;
            marks.m_resize_later[axis] = true;
            m_size_pending[axis] = true;
        }
        // Relies on the numeric order of the scalability codes: those below 5 have their content
        // positioned now, the others later. A new code has to be numbered to match.
        marks.m_position_now[axis] = scale[axis] < 5;
        marks.m_position_later[axis] = !marks.m_position_now[axis];
    }
    if (result.Has(ResultBox::CouldNotPlace) || result.HasOverstackNext() || m_content == nullptr) return;

    auto state = BeginNodePlacement(*this, context, result, m_content, marks, m_structure_tag);
    PaginationContext& inner = *state->m_child_context;
    // The content's space is the box less its padding, measured from the
    // box's origin, so that start alignment puts it at the inner edge.
    for (UInt8 d = 0; d < 4; ++d) {
        // With an extent of 400 and a padding of 10 the content gets 390. The margins are set to
        // zero because they belong to the box's own shape and would otherwise count against the
        // content again.
        inner.m_available.m_extent[d] = SaturateToInt32(Int64{shape.m_extent[d]} - m_padding[d]);
        inner.m_available.m_margin[d] = 0;
    }
    // The cursor follows the content: it starts inside the start-side
    // padding, or what asks the page about floats looks above the lines.
    inner.m_x = SaturateToInt32(Int64{inner.m_x} + m_centring.horizontal + m_padding[eLeftDir]);
    inner.m_y = SaturateToInt32(Int64{inner.m_y} + m_centring.vertical + m_padding[eUpDir]);
    const AxisPair<UInt32> flags = ChildContextFlags(m_settings, static_cast<UInt16>(m_box_flags),
                                                     {context.m_flags[0], context.m_flags[1]},
                                                     {inner.m_flags[0] & ~UInt32(0x1), inner.m_flags[1] & ~UInt32(0x1)});
    inner.m_flags[0] = flags.horizontal;
    inner.m_flags[1] = flags.vertical;
    if (PlaceNodeChildren(*state) == 0 || result.Has(ResultBox::PaginationError)) return;

    // Axes sized now but positioned later: the size is known, position the
    // saved content at once.
    ResultBox& saved = m_saved_child_box;
    // Valid only when NodeSaveChildBox kept the content back during the placing above.
    if (!saved.IsValid()) return;
    SavedContentSizer sizer(*this, *state, saved, inner);
    PostResizeBox(sizer, scale, context, result);
    // Content whose position is still open stays saved for PostResizeNode. Otherwise it is
    // finalised, added to the box's block and then released, in that order, so that the saved box
    // does not hold on to what it has handed over. Refused or empty content with nothing to draw
    // is discarded.
    if (saved.PreMoveKnown()) {
        if (saved.Has(ResultBox::CouldNotPlace | ResultBox::NoContent) && saved.m_drawable == nullptr) {
            saved.DiscardContentBlock();
        } else {
            saved.FinalizeContent();
            result.AddChildContent(saved);
            saved.ReleaseContent();
        }
    }
}

// Gives the factors that fit the content to the box. Shrinking acts only on content larger than
// the box, and an axis without content gets 1. With shrinking set horizontally alone, a content
// width of 200 in a box of 100 gives 0.5, and the height then takes 0.5 as well. When both axes
// scale, each keeps its own factor.
std::pair<double, double> MutableBox::ContentScale(UInt8 h_scale, UInt8 v_scale, IntVec2 content, IntVec2 box) {
    auto factor = [](UInt8 code, Int32 content_size, Int32 box_size, bool& scales) {
        const double c = std::fabs(double(content_size));
        const double b = std::fabs(double(box_size));
        scales = code == eBoxScaleContentToBoxSize || (code == eBoxShrinkContentToBoxSize && c > b);
        return scales && c > 0 ? b / c : 1.0;
    };
    bool sx_on = false;
    bool sy_on = false;
    double sx = factor(h_scale, content.x, box.x, sx_on);
    double sy = factor(v_scale, content.y, box.y, sy_on);
    // One axis scaling: the other keeps the proportions.
    if (sx_on && !sy_on) sy = sx;
    if (sy_on && !sx_on) sx = sy;
    return {sx, sy};
}

void MutableBox::ScaleContentToBox(ResultBox& result) {
    const IntVec2 content{SaturateToInt32(Int64{m_placed_extent.m_extent[eLeftDir]} + m_placed_extent.m_extent[eRightDir]),
                          SaturateToInt32(Int64{m_placed_extent.m_extent[eUpDir]} + m_placed_extent.m_extent[eDownDir])};
    if (!result.m_content.IsValid()) return;
    const BoxExtent shape = result.BlockExtent();
    // The target is the space inside the padding, not the whole box.
    const IntVec2 box{SaturateToInt32(Int64{shape.m_extent[eLeftDir]} + shape.m_extent[eRightDir] - m_padding.m_left -
                                      m_padding.m_right),
                      SaturateToInt32(Int64{shape.m_extent[eUpDir]} + shape.m_extent[eDownDir] - m_padding.m_up -
                                      m_padding.m_down)};
    const auto [sx, sy] = ContentScale(m_settings.horizontal_scalability, m_settings.vertical_scalability, content, box);
    // An exact comparison is enough, because ContentScale returns the constant 1.0 for an axis
    // that does not scale.
    if (sx == 1.0 && sy == 1.0) return;
    // This is the inner corner at the start side, the point that scaling must leave in place. With
    // cx = 10 and sx = 0.5 the offset is 5, and the corner lands on 10 * 0.5 + 5 = 10.
    const double cx = -double(shape.m_extent[eLeftDir]) + m_padding.m_left;
    const double cy = -double(shape.m_extent[eUpDir]) + m_padding.m_up;
    const Common::Matrix2D scale(sx, 0.0, 0.0, sy, cx * (1.0 - sx), cy * (1.0 - sy));
    char name[24];
    // The prefix keeps this name apart from the transform of ApplyTransformation, which uses the
    // bare serial number of the same element.
    std::snprintf(name, sizeof name, "scale%X", GetSerial());
    // The transform is closed only if it was opened. The pop goes to the block, behind the
    // content, while the push went to the header before it.
    if (PushBeforeContent(result, name, scale)) result.Block().PopTransform(StringRef(name));
}

namespace {

// The block's header while the block still holds its content behind it;
// null once the block's offset is known and its content has moved on.
iContentHandler* BoxHeldHeader(ResultBox& result) {
    ContentBlock& block = result.Block();
    // The header still precedes the content only while it is the first of the buffers waiting in
    // the block.
    if (!block.m_block_header.IsValid() || block.m_pre_buffer_collection.empty() ||
        !(block.m_pre_buffer_collection.front() == block.m_block_header))
        return nullptr;
    return result.m_stream->GetBuffer(block.m_block_header);
}

}  // namespace

// A result of false means that nothing was opened, and the caller must then not close the
// transform.
bool MutableBox::PushBeforeContent(ResultBox& result, const char* name, const Common::Matrix2D& matrix) {
    iContentHandler* header = BoxHeldHeader(result);
    if (header == nullptr) return false;
    header->PushTransform(StringRef(name), matrix);
    return true;
}

void MutableBox::ApplyTransformation(ResultBox& result) {
    // Reset first, because every early return below leaves no open transform and Draw must not
    // close one.
    m_transformed = false;
    if (m_transformation == nullptr || !result.m_content.IsValid()) return;
    const UInt8 h = m_settings.horizontal_scalability;
    const UInt8 v = m_settings.vertical_scalability;
    // A box that fills its surroundings or reaches to its neighbours on either axis is not turned.
    if (h == eBoxExpandToFillStrict || h == eBoxExpandToNeighbours || v == eBoxExpandToFillStrict ||
        v == eBoxExpandToNeighbours)
        return;
    const Common::Matrix2D& m = m_transformation->GetMatrix();
    // One infinite or undefined entry is enough to leave the box unturned.
    if (!(std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.h) &&
          std::isfinite(m.v)))
        return;
    BoxExtent shape = result.BlockExtent();
    BoxTransformInput input;
    input.m_extents = PaddingX4(shape.m_extent[eLeftDir], shape.m_extent[eUpDir], shape.m_extent[eRightDir],
                                shape.m_extent[eDownDir]);
    input.m_transformation = m_transformation;
    // The content was scaled to the box already; only the turn is left.
    const BoxTransformResult turned = UpdateContentTransform(input, nullptr);
    m_matrix = turned.m_final_matrix;
    char name[20];
    std::snprintf(name, sizeof name, "%X", GetSerial());
    // Only after the push has succeeded is the transform recorded as open. The border uses
    // m_drawable too, but a box without a border also needs Draw to be called here.
    if (!PushBeforeContent(result, name, m_matrix)) return;
    m_transformed = true;
    result.m_drawable = this;  // Draw closes the transform after the border
    if (m_transformation->GetAffectsResultBox()) {
        // The block covers the turned outline.
        const PaddingX4& grown = turned.m_extents;
        // The block may grow but does not shrink: a right extent of 200 against a turned 100 stays
        // 200, while an up extent of 0 against 50 becomes 50.
        shape.m_extent[eLeftDir] = std::max(shape.m_extent[eLeftDir], grown.m_left);
        shape.m_extent[eRightDir] = std::max(shape.m_extent[eRightDir], grown.m_right);
        shape.m_extent[eUpDir] = std::max(shape.m_extent[eUpDir], grown.m_up);
        shape.m_extent[eDownDir] = std::max(shape.m_extent[eDownDir], grown.m_down);
        result.SetBlockExtent(shape);
    }
}

iConstElement* MutableBox::NodeHandleNonPlacement(NodePlacementState& state, ResultBox& child) {
    const UInt8 scale[2] = {m_settings.horizontal_scalability, m_settings.vertical_scalability};
    ResultBox& result = *state.m_parent_box;
    iConstElement* next = HandleChildCannotPlace(*this, scale, *state.m_parent_context, result, child);
    // Refused as a whole: the box itself is what comes next, not its
    // sibling, or its content would be lost.
    if (result.Has(ResultBox::CouldNotPlace)) {
        result.m_placed = this;
        result.m_next = this;
    }
    return next;
}

void MutableBox::NodePositionChild(NodePlacementState& state, ResultBox& child, UInt8 direction) {
    // Records the child's extent before positioning.
    m_child_shape = child.BlockExtent();
    PositionBoxForDirection(Positioning(), direction, *state.m_child_context, child);
}

void MutableBox::NodeMergeChildExtents(NodePlacementState&, ResultBox& child) {
    // The box keeps its own size; the content's extent is kept for scaling
    // and the second pass.
    m_placed_extent = child.BlockExtent();
}

void MutableBox::NodeSaveChildBox(ResultBox& child, UInt32 index) {
    // There is one slot for saved content, so a second child or a slot still in use is an error
    // and must not overwrite what waits there.
    if (index != 0) KZR_LAYOUT_ASSERT_FAIL("index == 0");
    if (m_saved_child_box.IsValid()) KZR_LAYOUT_ASSERT_FAIL("!m_saved_child_box.IsValid()");
    m_saved_child_box.DiscardPendingContent();
    m_saved_child_box.MoveFrom(child);
    m_saved_child_box.m_shortfall = child.m_shortfall;
    // The box's block stops waiting: the content flows in once positioned.
    if (m_saved_child_box.IsValid()) m_saved_child_box.Block().DetachFromParent();
}

ResultBox* MutableBox::SavedChildBox(UInt32 index) {
    // Content that was already handed over by PlaceBoxContent is no longer offered.
    if (index != 0 || !m_saved_child_box.m_content.IsValid()) return nullptr;
    return &m_saved_child_box;
}

void MutableBox::PostResizeNode(UInt8 d, PaginationContext& context, ResultBox& result) {
    // One call settles the whole axis, both the given end and its opposite, so only the two end
    // directions are accepted.
    if (!(d == eDownDir || d == eRightDir)) KZR_LAYOUT_ASSERT_FAIL("d == eDownDir || d == eRightDir");
    const Int32 margins[4] = {m_margins.m_left, m_margins.m_up, m_margins.m_right, m_margins.m_down};
    // Sized again from the context of the second pass, which now has the space that was unknown
    // when the box was placed.
    const BoxExtent size = SizeFor(NodeAvailableSize(context, margins));
    ContentBlock& block = result.Block();
    const UInt8 o = Opposite(d);
    block.m_padding[d] = size.m_extent[d];
    block.m_padding[o] = size.m_extent[o];
    // The new extents already cover the full size, so extra padding on this axis would count on
    // top of it.
    block.m_extra_padding[d] = block.m_extra_padding[o] = 0;
    if (m_saved_child_box.IsValid()) {
        const BoxExtent& a = context.m_available;
        const IntVec2 room{SaturateToInt32(Int64{a.m_extent[eLeftDir]} + a.m_extent[eRightDir]),
                           SaturateToInt32(Int64{a.m_extent[eUpDir]} + a.m_extent[eDownDir])};
        PostPositionSavedChildrenImpl(*this, d, context, result, room);
    }
    // The size is final: the background goes under the content now, not
    // over it when the box is finalised after being positioned.
    const bool was_pending = m_size_pending[AxisOf(d)];
    m_size_pending[AxisOf(d)] = false;
    // With both axes pending, the first call leaves the other mark set and draws nothing; the
    // second clears it and draws. The remaining tests keep a box that was not waiting, or whose
    // border is already out, from drawing it twice.
    if (was_pending && !m_size_pending[0] && !m_size_pending[1] && !m_border_drawn) DrawBorderUnderContent(result);
}

void MutableBox::DrawBorderUnderContent(ResultBox& result) {
    m_border_drawn = false;
    if (!m_has_border || !result.m_content.IsValid()) return;
    // A size still to come on an axis: drawn once it is known.
    if (m_size_pending[0] || m_size_pending[1]) return;
    iContentHandler* header = BoxHeldHeader(result);
    // Without a held header nothing can go under the content any more. m_border_drawn then stays
    // false and Draw puts out the whole border.
    if (header == nullptr) return;
    if (!m_border_over) m_border_over = std::make_unique<ContentBufferSink>();
    // The buffer is kept between calls and emptied here, or an earlier border would be replayed
    // with the new one.
    m_border_over->Resize(0);
    const PaddingX4 area = result.Block().m_padding;
    // The part below the content goes straight into the header. The part above it is recorded and
    // waits for Draw.
    m_border.Draw(area, *m_border_over, *header);
    m_border_drawn = true;
}

void MutableBox::Draw(const PaddingX4& area, iContentHandler& over, iContentHandler& under) const {
    // The transform was opened before the content when it was placed, and
    // so, when it could be, was what the border puts under the content.
    if (m_border_drawn) {
        const UInt32 count = m_border_over->GetElementCount();
        // The count is tested first because an empty recording has no record 0 to point at.
        if (count > 0) ReplayElements(over, ElementSpan{m_border_over->RecordAt(0), count});
    } else if (m_has_border) {
        m_border.Draw(area, over, under);
    }
    // Closed after the border, so that the border is turned with the content. The name has to be
    // formed just as in ApplyTransformation, from the same serial number, for the pop to match the
    // push.
    if (m_transformed) {
        char name[20];
        std::snprintf(name, sizeof name, "%X", GetSerial());
        over.PopTransform(StringRef(name));
    }
}

}  // namespace kzr::Layout

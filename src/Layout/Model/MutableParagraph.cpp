#include "Layout/Model/MutableParagraph.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Common/Exception.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Model/WorkingElementFactory.h"

namespace kzr::Layout {

namespace {

std::vector<ElementStructureProps> StructurePropsOf(const iContentNodeBase* node) {
    const std::vector<ElementStructureProps>* props = node ? node->GetStructureProps() : nullptr;
    return props ? *props : std::vector<ElementStructureProps>();
}

bool SameProps(const std::vector<ElementStructureProps>& a, const std::vector<ElementStructureProps>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].m_id != b[i].m_id || a[i].m_alias != b[i].m_alias) return false;
    return true;
}

}  // namespace

MutableParagraph::MutableParagraph(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                                   SimpleParagraph* source)
    : COWElement<SimpleParagraph>(pool, context, prev, source), m_struct_props(StructurePropsOf(source)) {}

MutableParagraph::MutableParagraph(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                                   const MutableParagraph& other)
    : COWElement<SimpleParagraph>(pool, context, prev, other.m_source), m_struct_props(other.m_struct_props) {
    CopyLineBuilder(other, context);
}

void MutableParagraph::CopyLineBuilder(const MutableParagraph& other, PaginationContext& context) {
    if (other.m_line_builder) m_line_builder = CloneMutablePart(other.m_line_builder, context);
    if (!m_line_builder) KZR_LAYOUT_ASSERT_FAIL("m_line_builder");
}

MutableParagraph* MutableParagraph::Make(PaginationContext& context, iMutableElement* prev, SimpleParagraph* source,
                                         const MutableParagraph* original) {
    // A copy continues where the copied chain does (its caller links it); a
    // new working copy shares what follows its source.
    iConstElement* next = (!original && source) ? source->iContentElement::Next() : nullptr;
    return MakeWorkingElement<MutableParagraph>(
        context, prev, next,
        [&](MutableParagraph& made) {
            if (!original) return;
            made.m_struct_props = original->m_struct_props;
            made.CopyLineBuilder(*original, context);
        },
        source);
}

MutableParagraph::~MutableParagraph() = default;

void MutableParagraph::KeepChildrenAlive() { MarkChainAlive(m_line_builder); }

void MutableParagraph::WriteProperties(iTreeSerializer& serializer, UInt32) const {
    if (m_source) m_source->WritePropertiesById(serializer, 0);
}

iMutableElement* MutableParagraph::Clone(PaginationContext& context, iMutableElement* prev) {
    return Make(context, prev, m_source, this);
}

ResultBox& MutableParagraph::PlaceContent(PaginationContext&, ResultBox&) {
    KZR_THROW(LayoutException, "m_line_builder", "a paragraph is placed through its line builder");
}

bool MutableParagraph::SameStructureProps(const iConstElement* next) const {
    if (SameProps(m_struct_props, StructurePropsOf(m_source))) return true;
    if (!next) return false;
    if (next->IsKind(TypeId::kMutableParagraph))
        return SameProps(m_struct_props, static_cast<const MutableParagraph*>(next)->m_struct_props);
    if (next->IsKind(TypeId::kParagraph)) return SameProps(m_struct_props, StructurePropsOf(next->AsContentNode()));
    return false;
}

namespace {

// The shift that moves the near side to 0: -near going forward, the span
// minus near going back.
Int64 EdgeShift(bool forward, Int64 near_side, Int64 far_side) {
    return forward ? -near_side : std::llabs(near_side + far_side) - near_side;
}

}  // namespace

void ApplyParagraphDirections(PaddingX4& sides, Int32 (&totals)[2], UInt8 first_direction, UInt8 second_direction) {
    UInt8 horizontal = 2, vertical = 3;
    for (UInt8 d : {second_direction, first_direction}) {
        if (d == 0 || d == 2) horizontal = d;
        if (d == 1 || d == 3) vertical = d;
    }
    const Int64 dx = EdgeShift(horizontal == 2, sides.m_left, sides.m_right);
    const Int64 dy = EdgeShift(vertical == 3, sides.m_up, sides.m_down);
    sides.m_left = SaturateToInt32(sides.m_left + dx);
    sides.m_right = SaturateToInt32(sides.m_right - dx);
    totals[0] = SaturateToInt32(totals[0] + dx);
    sides.m_up = SaturateToInt32(sides.m_up + dy);
    sides.m_down = SaturateToInt32(sides.m_down - dy);
    totals[1] = SaturateToInt32(totals[1] + dy);
}

bool AllElementsAreMarkers(const iConstElement* chain) {
    for (const iConstElement* e = chain; e; e = e->Next())
        if (!e->IsMarker()) return false;
    return true;
}

bool ChainStartsWithBreak(const iConstElement* chain) {
    for (const iConstElement* e = chain; e; e = e->Next()) {
        if (e->IsPageBreak() || e->IsCarriageReturn()) return true;
        if (!e->IsMarker()) return false;
    }
    return false;
}

LineSlant ComputeLineSlant(Int32 angle_degrees, Int32 line_extent, Int32 extent_above, Int32 extent_below) {
    LineSlant slant;
    if (angle_degrees == 0) return slant;
    constexpr double kPi = 3.14159265358979323846;
    const double turns = angle_degrees / 360.0 + 0.5;
    slant.m_phi = 2.0 * kPi * ((turns - std::floor(turns)) - 0.5);
    const double phi = slant.m_phi;
    const double cosine = std::cos(phi);
    if (line_extent != INT32_MAX)
        slant.m_lengthening = RoundHalfEvenSaturated(cosine == 0.0 ? (line_extent >= 0 ? HUGE_VAL : -HUGE_VAL)
                                                       : line_extent / cosine - line_extent);
    const double t = phi < 0 ? std::tan(phi + kPi / 2) : std::tan(kPi / 2 - phi);
    auto over_tangent = [t](Int32 value) {
        if (value == 0) return 0;
        if (t == 0.0) return value > 0 ? INT32_MAX : INT32_MIN;
        return RoundHalfEvenSaturated(value / t);
    };
    slant.m_first_shift = over_tangent(extent_above);
    slant.m_second_shift = over_tangent(extent_below);
    return slant;
}

}  // namespace kzr::Layout

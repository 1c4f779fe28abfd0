#include "PDF/Annots/TextMarkup.h"

#include <cmath>

#include "Common/Exception.h"
#include "PDF/Annots/QuadPoints.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Annots {

namespace {

constexpr char kTextMarkupFile[] = "PDF/Annots/TextMarkup";
// Share of a quadrilateral's height (first to fourth point) that /Rect
// reaches past each end of its base, so that the marking's rounded or
// slanted ends stay inside.
constexpr double kBaseMargin = 0.03;

}  // namespace

int TextMarkup::GetQuadPointCount() const {
    CheckValid(kTextMarkupFile, "GetQuadPointCount");
    return QuadPointCount(GetSDFObj());
}

Quad TextMarkup::GetQuadPoint(int index) const {
    CheckValid(kTextMarkupFile, "GetQuadPoint");
    Quad quad;
    if (!ReadStoredQuad(GetSDFObj(), index, quad, kTextMarkupFile, "GetQuadPoint")) return QuadOfRect(GetRect());
    quad.NormalizeOrder();
    return quad;
}

CornerOrder TextMarkup::GetQuadCornerOrder() const {
    CheckValid(kTextMarkupFile, "GetQuadCornerOrder");
    Quad first;
    if (ReadStoredQuad(GetSDFObj(), 0, first, kTextMarkupFile, "GetQuadCornerOrder") && !first.NormalizeOrder()) {
        return CornerOrder::Edge();
    }
    return CornerOrder::Crossing();
}

void TextMarkup::SetQuadPoint(int index, const Quad& quad, const CornerOrder& order) {
    CheckValid(kTextMarkupFile, "SetQuadPoint");
    if (!order.IsValid()) {
        Common::ReportText({"order.IsValid()", __LINE__, kTextMarkupFile, "SetQuadPoint"}, "corner index out of range");
    }
    SDF::Obj* array = QuadArrayFor(GetSDFObj(), index, kTextMarkupFile, "SetQuadPoint");
    Quad edge = quad;
    edge.NormalizeOrder();
    WriteQuad(*array, index, edge, order);
    const double side = std::hypot(quad.p4.x - quad.p1.x, quad.p4.y - quad.p1.y);
    edge.InflateAlongBase(kBaseMargin * side);
    for (int k = 0; k < 4; ++k) IncludePointImpl(edge[k]);
}

}  // namespace kzr::PDF::Annots

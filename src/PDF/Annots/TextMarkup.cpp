#include "PDF/Annots/TextMarkup.h"

#include <cmath>

#include "Common/Exception.h"
#include "PDF/Annots/QuadPoints.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Annots {

namespace {

constexpr char kFile[] = "PDF/Annots/TextMarkup";
// Share of a quadrilateral's height (first to fourth point) that /Rect
// reaches past each end of its base, so that the marking's rounded or
// slanted ends stay inside.
constexpr double kBaseMargin = 0.03;

}  // namespace

int TextMarkup::GetQuadPointCount() const {
    CheckValid(kFile, "GetQuadPointCount");
    return QuadPointCount(GetSDFObj());
}

Quad TextMarkup::GetQuadPoint(int index) const {
    CheckValid(kFile, "GetQuadPoint");
    Quad quad;
    if (!ReadStoredQuad(GetSDFObj(), index, quad, kFile, "GetQuadPoint")) return QuadOfRect(GetRect());
    quad.NormalizeOrder();
    return quad;
}

CornerOrder TextMarkup::GetQuadCornerOrder() const {
    CheckValid(kFile, "GetQuadCornerOrder");
    Quad first;
    if (ReadStoredQuad(GetSDFObj(), 0, first, kFile, "GetQuadCornerOrder") && !first.NormalizeOrder()) {
        return CornerOrder::Edge();
    }
    return CornerOrder::Crossing();
}

void TextMarkup::SetQuadPoint(int index, const Quad& quad, const CornerOrder& order) {
    CheckValid(kFile, "SetQuadPoint");
    if (!order.IsValid()) {
        Common::ReportText({"order.IsValid()", __LINE__, kFile, "SetQuadPoint"}, "corner index out of range");
    }
    SDF::Obj* array = QuadArrayFor(GetSDFObj(), index, kFile, "SetQuadPoint");
    Quad edge = quad;
    edge.NormalizeOrder();
    WriteQuad(*array, index, edge, order);
    const double side = std::hypot(quad.p4.x - quad.p1.x, quad.p4.y - quad.p1.y);
    edge.InflateAlongBase(kBaseMargin * side);
    for (int k = 0; k < 4; ++k) IncludePointImpl(edge[k]);
}

}  // namespace kzr::PDF::Annots

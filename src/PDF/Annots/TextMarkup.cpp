/*
 * Reads and writes the quadrilaterals of a text marking and carries them along when the rectangle
 * changes. The readers check the handle, fetch a stored quadrilateral and bring it into edge
 * order. SetQuadPoint writes one back in a given corner order and widens /Rect around it.
 * ChangeRectImpl builds on these: it gathers the order, the count and the corners, maps the
 * corners, stores the new rectangle and then rewrites each quadrilateral.
 */
#include "PDF/Annots/TextMarkup.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annots/QuadPoints.h"
#include "PDF/Annots/RectChange.h"
#include "PDF/PDFLimits.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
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
    // NormalizeOrder reports whether it had to undo a crossing outline, so false means the corners
    // were in edge order already.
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
    // Widening comes after WriteQuad, so the margin reaches /Rect but not the stored corners. A
    // side of 10 adds 0.3 at each end.
    edge.InflateAlongBase(kBaseMargin * side);
    for (int k = 0; k < 4; ++k) IncludePointImpl(edge[k]);
}

void TextMarkup::ChangeRectImpl(const Rect& rect) {
    CheckValid(kTextMarkupFile, "ChangeRectImpl");
    CheckRequestedRect(rect, kTextMarkupFile, "ChangeRectImpl");
    SDF::Obj* stored = GetSDFObj()->FindObj(SDF::Name(SDF::BuiltinName::kQuadPoints));
    if (!stored || !stored->IsArray()) {
        Markup::ChangeRectImpl(rect);
        return;
    }
    // Taken before the first write, so one order serves the whole loop below.
    const CornerOrder order = GetQuadCornerOrder();
    const int count = GetQuadPointCount();
    CheckChangeCount(UInt64(count), kMaxQuadPoints, "quadrilaterals", kTextMarkupFile, "ChangeRectImpl");
    const Rect old = GetRect();
    const Rect target = NormalizedRequest(rect);
    std::vector<Point> corners;
    corners.reserve(4 * std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const Quad q = GetQuadPoint(i);
        for (int k = 0; k < 4; ++k) corners.push_back(q[k]);
    }
    MapPointsBetweenRects(corners, old, target, kTextMarkupFile, "ChangeRectImpl");
    // The rectangle goes first because SetQuadPoint grows the one it finds; set last, it would
    // drop the margins.
    Markup::ChangeRectImpl(target);
    for (int i = 0; i < count; ++i) {
        // Four corners per quadrilateral: number 2 starts at corners[8].
        const Point* c = &corners[4 * std::size_t(i)];
        SetQuadPoint(i, Quad(c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y), order);
    }
}

}  // namespace kzr::PDF::Annots

/*
 * Reads and writes a link's target and active area straight in the annotation's dictionary. The
 * target lives under one of two keys, and setting it writes one and erases the other. The area is
 * read and written through the shared quadrilateral helpers, with the rectangle inside the border
 * standing in when nothing is stored. A rectangle change collects all corners, maps them together,
 * and only then writes border, quadrilaterals and rectangle.
 */
#include "PDF/Annots/Link.h"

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
constexpr char kLinkFile[] = "PDF/Annots/Link";
}  // namespace

Action Link::GetAction() const {
    CheckValid(kLinkFile, "GetAction");
    SDF::Obj* annot = GetSDFObj();
    if (SDF::Obj* dest = annot->FindObj(SDF::Name(SDF::BuiltinName::kDest))) return Action(dest);
    return Action(annot->FindObj(SDF::Name(SDF::BuiltinName::kA)));
}

void Link::SetAction(const Action& action) {
    CheckValid(kLinkFile, "SetAction");
    SDF::Obj* obj = action.GetSDFObj();
    // obj is dereferenced further down, so a null action has to end the call here.
    if (!obj) Common::ReportText({"action.GetSDFObj()", __LINE__, kLinkFile, "SetAction"}, "Invalid Action");
    SDF::Obj* annot = GetSDFObj();
    // The new entry first: when the object layer refuses it, nothing has
    // changed.
    if (obj->IsDict()) {
        annot->Put(SDF::Name(SDF::BuiltinName::kA), obj);
        annot->Erase(SDF::Name(SDF::BuiltinName::kDest));
    } else {
        annot->Put(SDF::Name(SDF::BuiltinName::kDest), obj);
        annot->Erase(SDF::Name(SDF::BuiltinName::kA));
    }
}

int Link::GetQuadPointCount() const {
    CheckValid(kLinkFile, "GetQuadPointCount");
    return QuadPointCount(GetSDFObj());
}

Quad Link::GetQuadPoint(int index) const {
    CheckValid(kLinkFile, "GetQuadPoint");
    Quad quad;
    if (ReadStoredQuad(GetSDFObj(), index, quad, kLinkFile, "GetQuadPoint")) return quad;
    // The active area lies inside the border.
    Rect rect = GetRect();
    // A border width of 2 insets the rectangle by 1.
    rect.Inflate(-GetBorderStyle().m_width / 2.0);
    return QuadOfRect(rect);
}

void Link::SetQuadPoint(int index, const Quad& quad) {
    CheckValid(kLinkFile, "SetQuadPoint");
    SDF::Obj* array = QuadArrayFor(GetSDFObj(), index, kLinkFile, "SetQuadPoint");
    WriteQuad(*array, index, quad, CornerOrder::Edge());
}

void Link::ChangeRectImpl(const Rect& rect) {
    CheckValid(kLinkFile, "ChangeRectImpl");
    CheckRequestedRect(rect, kLinkFile, "ChangeRectImpl");
    // Without the entry the area is derived from the rectangle, so there is nothing to move, and
    // the rectangle is passed on as given rather than normalised.
    if (!GetSDFObj()->FindObj(SDF::Name(SDF::BuiltinName::kQuadPoints))) {
        SetRect(rect);
        return;
    }
    const int count = GetQuadPointCount();
    // Checked before the reserve below, so that a huge stored array cannot dictate the allocation.
    CheckChangeCount(UInt64(count), kMaxQuadPoints, "quadrilaterals", kLinkFile, "ChangeRectImpl");
    const Rect old = GetRect();
    const Rect target = NormalizedRequest(rect);
    const BorderShrink shrink = ShrinkForBorder(*this, old, target);
    std::vector<Point> corners;
    corners.reserve(4 * std::size_t(count));
    for (int i = 0; i < count; ++i) {
        // Without stored quadrilaterals the one read stands for the area
        // inside the border as it will be once the shrink is applied.
        Quad q;
        if (!ReadStoredQuad(GetSDFObj(), i, q, kLinkFile, "ChangeRectImpl")) q = QuadOfRect(shrink.from);
        // Corners lie flat, four to a quadrilateral: index 2 occupies entries 8 to 11. The write
        // loop below relies on this layout.
        for (int k = 0; k < 4; ++k) corners.push_back(q[k]);
    }
    // The mapping can report a failure, so it has to come before the border shrink, which is the
    // first write.
    MapPointsBetweenRects(corners, shrink.from, shrink.to, kLinkFile, "ChangeRectImpl");
    ApplyBorderShrink(*this, shrink);
    for (int i = 0; i < count; ++i) {
        const Point* c = &corners[4 * std::size_t(i)];
        SetQuadPoint(i, Quad(c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y));
    }
    SetRect(target);
}

}  // namespace kzr::PDF::Annots

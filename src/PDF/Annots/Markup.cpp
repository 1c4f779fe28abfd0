/*
 * Gives markup annotations access to their shared dictionary entries and turns the cloudy border
 * into path segments. Values are read from the dictionary on each call, not cached. The inner
 * rectangle exists only as margins measured from /Rect, so moving an edge of /Rect alone would
 * move it too. That is why the methods that resize /Rect read the inner rectangle first, set
 * /Rect, and write the margins last through SetInnerRect.
 */
#include "PDF/Annots/Markup.h"

#include <climits>
#include <cmath>
#include <string_view>

#include "Common/Exception.h"
#include "Common/PDFDate.h"
#include "PDF/Annots/CloudyBorder.h"
#include "PDF/Annots/RectChange.h"
#include "PDF/Content/ElementBuilder.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/Str.h"

namespace kzr::PDF::Annots {

namespace {

constexpr double kMarkupPi = 3.14159265358979323846;
constexpr char kMarkupFile[] = "PDF/Annots/Markup";

// /BE of the annotation when it is a dictionary, else null.
SDF::Obj* BorderEffectDict(const Annot& annot) {
    SDF::Obj* dict = annot.GetSDFObj()->Resolve(true);
    SDF::Obj* be = dict ? dict->FindObj(SDF::Name("BE")) : nullptr;
    be = be ? be->Resolve(true) : nullptr;
    return be && be->IsDict() ? be : nullptr;
}

// The interior colour array: a redaction's "AFC" when that is an array,
// else /IC of whatever kind (null when absent).
SDF::Obj* InteriorColorEntry(const Markup& annot) {
    SDF::Obj* dict = annot.GetSDFObj();
    if (annot.GetType() == Annot::e_Redact) {
        SDF::Obj* afc = dict->FindObj(SDF::Name("AFC"));
        if (afc && afc->IsArray()) return afc;
    }
    return dict->FindObj(SDF::Name("IC"));
}

// Margins (left, bottom, right, top in x1, y1, x2, y2) that cut a rectangle
// out of rect: each finite and not negative, and each pair within the
// extent it is taken from. Others would put the inner rectangle partly
// outside /Rect.
bool MarkupMarginsFit(const Rect& margins, const Rect& rect) {
    for (double m : {margins.x1, margins.y1, margins.x2, margins.y2}) {
        // NaN compares false with 0, so the sign test alone would let it through.
        if (!std::isfinite(m) || m < 0) return false;
    }
    // In a rectangle 100 wide, margins of 60 and 50 fail, while 50 and 50 pass and leave an inner
    // rectangle of zero width.
    return margins.x1 + margins.x2 <= rect.x2 - rect.x1 && margins.y1 + margins.y2 <= rect.y2 - rect.y1;
}

}  // namespace

// ChangeRectImpl and IncludeRectangle both branch on this list, so a kind added here also gets /RD
// written whenever either one runs.
bool IsInnerRectKind(int type) noexcept {
    return type == Annot::e_FreeText || type == Annot::e_Square || type == Annot::e_Circle ||
           type == Annot::e_Caret;
}

void Markup::SetCreationDates(const PDFDate& date) {
    CheckValid(kMarkupFile, "SetCreationDates");
    PDFDate copy = date;
    // The entry is first put in as an empty string, and WriteDate then works on the object that
    // PutString returns. It is handed a copy, so the caller's date stays unchanged.
    WriteDate(copy, SDF::PutString(*GetSDFObj(), "CreationDate", ""));
}

int Markup::GetBorderEffect() const {
    CheckValid(kMarkupFile, "GetBorderEffect");
    SDF::Obj* be = BorderEffectDict(*this);
    SDF::Obj* style = be ? be->FindObj(SDF::Name("S")) : nullptr;
    style = style ? style->Resolve(true) : nullptr;
    return style && style->IsName() && std::string_view(style->GetName()) == "C" ? e_Cloudy : e_None;
}

// True does not promise a usable number: with an /I that is no number this answers true while
// GetBorderEffectIntensity answers 0.
bool Markup::HasBorderEffectIntensity() const {
    CheckValid("HasBorderEffectIntensity");
    SDF::Obj* be = BorderEffectDict(*this);
    return be && be->FindObj(SDF::Name("I"));
}

double Markup::GetBorderEffectIntensity() const {
    CheckValid("GetBorderEffectIntensity");
    SDF::Obj* be = BorderEffectDict(*this);
    SDF::Obj* intensity = be ? be->FindObj(SDF::Name("I")) : nullptr;
    return intensity && intensity->IsNumber() ? intensity->GetNumber() : 0;
}

Element& Markup::AddCloudyPolygon(ElementBuilder& builder, const std::vector<Point>& points) const {
    CheckValid("AddCloudyPolygon");
    CloudyPath path;
    // Both values are passed because a missing intensity and a stored 0 give different outlines,
    // and GetBorderEffectIntensity alone answers 0 for either.
    BuildCloudyPath(points.data(), points.size(), HasBorderEffectIntensity(), GetBorderEffectIntensity(), path);
    ElementBuilderImpl& b = builder.GetBuilder();
    if (path.empty) return b;
    b.MoveTo(path.start.x, path.start.y);
    // Line and arc segments each continue from the point where the previous one ended, so the
    // stored order has to be kept.
    for (const Point& p : path.lines) b.l(p.x, p.y);
    // The builder takes the rotation in radians; with equal radii it does
    // not change the arc.
    for (const CloudyArc& a : path.arcs) {
        builder.ArcTo(a.large_arc, a.sweep, a.radius, a.radius, a.rotation * kMarkupPi / 180, a.end.x, a.end.y);
    }
    return b;
}

Element& Markup::AddCloudyRect(ElementBuilder& builder, Rect& rect) const {
    CheckValid("AddCloudyRect");
    rect.Normalize();
    // The first corner is repeated at the end because AddCloudyPolygon expects a closed list.
    // After normalising, the corners run counter-clockwise from the lower left.
    const std::vector<Point> points = {{rect.x1, rect.y1}, {rect.x2, rect.y1}, {rect.x2, rect.y2},
                                       {rect.x1, rect.y2}, {rect.x1, rect.y1}};
    return AddCloudyPolygon(builder, points);
}

Common::ColorComponents Markup::GetInteriorColor() const {
    CheckValid(kMarkupFile, "GetInteriorColor");
    SDF::Obj* array = InteriorColorEntry(*this);
    // Four zeros can also be a stored colour, so a caller that must tell it from no colour at all
    // needs GetInteriorColorCompNum.
    Common::ColorComponents color(0, 0, 0, 0);
    if (!array || !array->IsArray() || array->Size() == 0) return color;
    int count = 0;
    ReadColorComponents(array, color, count);
    if (array->Size() > 4) {
        KZR_WARN("array->Size() <= 4", "Interior colour of %u components read as its first four", array->Size());
    }
    return color;
}

int Markup::GetInteriorColorCompNum() const {
    CheckValid(kMarkupFile, "GetInteriorColorCompNum");
    SDF::Obj* array = InteriorColorEntry(*this);
    if (!array || !array->IsArray()) return 0;
    const UInt32 size = array->Size();
    // A larger unsigned size would not fit the int result and could come out negative, hence the
    // cap.
    return size > UInt32(INT_MAX) ? INT_MAX : int(size);
}

Rect Markup::GetInnerRect() const {
    CheckValid(kMarkupFile, "GetInnerRect");
    Rect rect = GetRect();
    SDF::Obj* rd = GetSDFObj()->FindObj(SDF::Name("RD"));
    if (rd && rd->IsArray() && rd->Size() == 4) {
        const Rect margins(rd);
        if (MarkupMarginsFit(margins, rect)) {
            // The first two margins move the lower left corner in and the last two the upper
            // right: (0, 0, 100, 50) with margins 5, 5, 10, 5 becomes (5, 5, 90, 45).
            rect.x1 += margins.x1;
            rect.y1 += margins.y1;
            rect.x2 -= margins.x2;
            rect.y2 -= margins.y2;
        } else {
            KZR_WARN("MarkupMarginsFit(margins, rect)", "RD margins outside the rectangle ignored");
        }
    }
    // When /Rect is read with its corners reversed, its extent is negative and no margins fit; the
    // plain rectangle is then put in order here.
    rect.Normalize();
    return rect;
}

void Markup::SetInnerRect(const Rect& rect) {
    CheckValid(kMarkupFile, "SetInnerRect");
    Rect inner(rect.x1, rect.y1, rect.x2, rect.y2);
    inner.Normalize();
    Rect outer = GetRect();
    // Two opposite corners are enough for this test because inner is normalised.
    const bool inside = outer.Contains(inner.x1, inner.y1) && outer.Contains(inner.x2, inner.y2);
    if (!inside) outer.Union(inner);
    // Measured after the growth, so no margin is negative: an inner rectangle (10, 10, 120, 90) in
    // (0, 0, 100, 100) grows the outer one to (0, 0, 120, 100) and gives 10, 10, 0, 10.
    const double left = inner.x1 - outer.x1;
    const double bottom = inner.y1 - outer.y1;
    const double right = outer.x2 - inner.x2;
    const double top = outer.y2 - inner.y2;
    // A NaN corner is contained by nothing, so growing would never end,
    // and margins between far-apart coordinates can overflow.
    if (!inner.IsFinite() || !std::isfinite(left + bottom + right + top)) {
        Common::ReportText({"inner.IsFinite()", __LINE__, kMarkupFile, "SetInnerRect"},
                           "Inner rectangle is not finite");
    }
    if (!inside) SetRect(outer);
    SDF::PutRect(*GetSDFObj(), "RD", left, bottom, right, top);
}

void Markup::ChangeRectImpl(const Rect& rect) {
    CheckValid(kMarkupFile, "ChangeRectImpl");
    CheckRequestedRect(rect, kMarkupFile, "ChangeRectImpl");
    const Rect old = GetRect();
    const Rect target = NormalizedRequest(rect);
    if (!IsInnerRectKind(GetType())) {
        SetRect(target);
        return;
    }
    // Must be read before SetRect, as the stored margins only make sense against the old
    // rectangle.
    const Rect inner = GetInnerRect();
    std::vector<Point> corners{{inner.x1, inner.y1}, {inner.x2, inner.y2}};
    // Going from (0, 0, 100, 100) to (0, 0, 200, 100), an inner rectangle (10, 10, 90, 90) becomes
    // (20, 10, 180, 90), so the side margins double to 20.
    MapPointsBetweenRects(corners, old, target, kMarkupFile, "ChangeRectImpl");
    // Along a side the old rectangle lacks, both corners would land on the
    // new one's lower edge and leave an inner rectangle of no size: they go
    // to its two edges instead.
    if (old.Width() == 0) {
        corners[0].x = target.x1;
        corners[1].x = target.x2;
    }
    if (old.Height() == 0) {
        corners[0].y = target.y1;
        corners[1].y = target.y2;
    }
    SetRect(target);
    SetInnerRect(Rect(corners[0].x, corners[0].y, corners[1].x, corners[1].y));
}

void Markup::SetInnerRectForTarget(const Rect& rect, SDF::Obj* target) {
    CheckValid(kMarkupFile, "SetInnerRectForTarget");
    // A null target counts as the annotation's own document, here and in IncludeRectangle.
    if (target && target->GetDoc() != GetSDFObj()->GetDoc()) return;
    SetInnerRect(rect);
}

void Markup::IncludeRectangle(const Rect& rect, SDF::Obj* target) {
    CheckValid(kMarkupFile, "IncludeRectangle");
    if (target && target->GetDoc() != GetSDFObj()->GetDoc()) {
        const Rect current = GetTargetRect(target);
        Rect grown = current;
        grown.Union(rect);
        if (!grown.ApproxEquals(current)) SDF::PutRect(*target, "AnnotBBox", grown.x1, grown.y1, grown.x2, grown.y2);
        return;
    }
    const bool keeps_inner = IsInnerRectKind(GetType());
    const Rect inner = keeps_inner ? GetInnerRect() : Rect();
    const Rect old = GetRect();
    Rect grown = old;
    grown.Union(rect);
    // Growth too small for ApproxEquals to notice is not written.
    if (!grown.ApproxEquals(old)) SetRect(grown);
    // Growing the left edge from 0 to -20 turns a left margin of 10 into 30, so the inner
    // rectangle stays put. This also runs when nothing grew, so /RD is written either way.
    if (keeps_inner) SetInnerRect(inner);
}

}  // namespace kzr::PDF::Annots

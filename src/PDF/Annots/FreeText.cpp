/*
 * Reads and writes the callout line, intent, line ending and default appearance of a free text
 * annotation, and keeps its rectangles in step with them. Setting a callout stores the points,
 * marks the intent and then grows /Rect point by point while the inner rectangle stays where it
 * was. Changing the rectangle reads the callout first, maps it from the old box to the new one,
 * and writes it back last. Two free functions join JSON strings into text and compute the bounds
 * of a stroked polyline.
 */
#include "PDF/Annots/FreeText.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "Common/EnumIDRegistry.h"
#include "Common/Exception.h"
#include "Common/JsonDom.h"
#include "Common/StartupConstants.h"
#include "PDF/Annots/RectChange.h"
#include "PDF/Quad.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF::Annots {

namespace {

constexpr char kFreeTextFile[] = "PDF/Annots/FreeText";
// The line-ending value of "None".
constexpr int kFreeTextNoEnding = 9;

// Indexed by IntentName, so the order must match the enum.
const char* const kFreeTextIntentNames[] = {"FreeText", "FreeTextCallout", "FreeTextTypeWriter", "Unknown"};

bool FreeTextPointsFinite(std::initializer_list<Point> points) {
    for (const Point& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    }
    return true;
}

// Frees the parsed document on every way out.
struct FreeTextJsonHolder {
    JsonDom dom;
    ~FreeTextJsonHolder() { dom.Free(); }
};

}  // namespace

void FreeText::GetCalloutLinePoints(Point& p1, Point& p2, Point& p3) const {
    CheckValid(kFreeTextFile, "GetCalloutLinePoints");
    SDF::Obj* cl = GetSDFObj()->FindObj(SDF::Name("CL"));
    if (!cl || !cl->IsArray()) return;
    const UInt32 size = cl->Size();
    if (size <= 3) return;
    // Read everything first: a failed read leaves the out-values alone.
    const Point a(cl->GetAt(0)->GetNumber(), cl->GetAt(1)->GetNumber());
    const Point b(cl->GetAt(2)->GetNumber(), cl->GetAt(3)->GetNumber());
    // The third point needs entries 4 and 5; an array of five numbers is therefore read like one
    // of four, with the end equal to the knee.
    const Point c = size > 5 ? Point(cl->GetAt(4)->GetNumber(), cl->GetAt(5)->GetNumber()) : b;
    if (!FreeTextPointsFinite({a, b, c})) {
        KZR_WARN("FreeTextPointsFinite({a, b, c})", "Callout line with a coordinate that is not finite ignored");
        return;
    }
    p1 = a;
    p2 = b;
    p3 = c;
}

void FreeText::SetCalloutLinePoints(const Point& p1, const Point& p2, const Point& p3) {
    CheckValid(kFreeTextFile, "SetCalloutLinePoints");
    // NaN would be written into the file and into /Rect.
    if (!FreeTextPointsFinite({p1, p2, p3})) {
        Common::ReportText({"FreeTextPointsFinite({p1, p2, p3})", __LINE__, kFreeTextFile, "SetCalloutLinePoints"},
                           "Callout points must be finite");
    }
    SDF::Obj* cl = SDF::PutArray(*GetSDFObj(), "CL");
    for (double v : {p1.x, p1.y, p2.x, p2.y, p3.x, p3.y}) SDF::PushBackNumber(*cl, v);
    SetIntentName(e_FreeTextCallout);
    // The qualified calls bypass virtual dispatch, so an override in a derived class does not run
    // here. Each call starts from the /Rect the one before it left.
    FreeText::IncludePointImpl(p1);
    FreeText::IncludePointImpl(p2);
    FreeText::IncludePointImpl(p3);
}

void FreeText::ChangeRectImpl(const Rect& rect) {
    CheckValid(kFreeTextFile, "ChangeRectImpl");
    CheckRequestedRect(rect, kFreeTextFile, "ChangeRectImpl");
    // Read before Markup::ChangeRectImpl runs, because the border and callout mapping need the old
    // rectangle as their source.
    const Rect old = GetRect();
    const Rect target = NormalizedRequest(rect);
    const BorderShrink shrink = ShrinkForBorder(*this, old, target);
    Point p1, p2, p3;
    GetCalloutLinePoints(p1, p2, p3);
    // Without a usable /CL the points keep their initial, equal values, so nothing is mapped or
    // written. A callout whose first two points coincide is treated the same way and keeps its
    // /CL.
    const bool callout = !ApproxEqualPoints(p1, p2);
    std::vector<Point> points{p1, p2, p3};
    if (callout) MapPointsBetweenRects(points, shrink.from, shrink.to, kFreeTextFile, "ChangeRectImpl");
    Markup::ChangeRectImpl(target);
    ApplyBorderShrink(*this, shrink);
    // Comes last because it grows /Rect to the mapped points: done earlier, that growth would be
    // lost when the target is set. A mapped point outside the target can leave /Rect larger than
    // requested.
    if (callout) SetCalloutLinePoints(points[0], points[1], points[2]);
}

int FreeText::GetIntentName() const {
    CheckValid(kFreeTextFile, "GetIntentName");
    SDF::Obj* it = GetSDFObj()->FindObj(SDF::Name("IT"));
    if (!it) return e_FreeText;
    const std::string_view name = it->GetName();
    // The loop stops before e_Unknown; a stored "Unknown" falls through to the same answer as any
    // unlisted name.
    for (int k = e_FreeText; k < e_Unknown; ++k) {
        if (name == kFreeTextIntentNames[k]) return k;
    }
    return e_Unknown;
}

void FreeText::SetIntentName(int intent) {
    CheckValid(kFreeTextFile, "SetIntentName");
    // Keeps the index inside the name table: -1 or 7 becomes e_Unknown and is written as
    // "Unknown".
    const int k = intent >= e_FreeText && intent <= e_Unknown ? intent : e_Unknown;
    SDF::PutName(*GetSDFObj(), "IT", kFreeTextIntentNames[k]);
}

int FreeText::GetEndingStyle() const {
    if (!IsValid()) return kFreeTextNoEnding;
    SDF::Obj* le = GetSDFObj()->FindObj(SDF::Name("LE"));
    if (!le || !le->IsName()) return kFreeTextNoEnding;
    return GetEnumMapper(EnumNameTable::kLineEnding).GetType(le->GetName());
}

UString FreeText::GetDefaultAppearance() const {
    CheckValid(kFreeTextFile, "GetDefaultAppearance");
    SDF::Obj* da = GetSDFObj()->FindObj(SDF::Name("DA"));
    if (!da) return UString(" 1 0 0 RG 0 0 1 rg /Helv 12 Tf ");
    UString text;
    da->GetAsPDFText(text);
    return text;
}

void FreeText::IncludePointImpl(const Point& point) {
    CheckValid(kFreeTextFile, "IncludePointImpl");
    // Must be read before /Rect grows, as the margins in /RD are relative to it. With /Rect 0 0
    // 100 50 and margins of 5, the inner rectangle is 5 5 95 45; growing to the point (150, 20)
    // leaves it there and makes the right margin 55.
    const Rect inner = GetInnerRect();
    Markup::IncludePointImpl(point);
    SetInnerRect(inner);
}

std::string CreateContentsFromKzrWrappedTextLines(StringRef json) {
    FreeTextJsonHolder reader;
    reader.dom.ParseText(json);
    if (!reader.dom.IsArray()) {
        Common::ReportText({"jsonReader.IsRootArray()", __LINE__, kFreeTextFile, "CreateContentsFromKzrWrappedTextLines"},
                           "Expected JSON array");
    }
    std::string text;
    const UInt32 count = reader.dom.Size();
    for (UInt32 i = 0; i < count; ++i) {
        JsonTypedValue value;
        const Int32 valType = reader.dom.GetElement(i, value);
        if (valType != kJsonString) {
            Common::ReportText(
                {"valType == kzr::kJsonString", __LINE__, kFreeTextFile, "CreateContentsFromKzrWrappedTextLines"},
                "Expected JSON string");
        }
        if (!text.empty()) text += '\n';
        // Appended by length, so a zero byte inside a string does not cut it short. An empty
        // string between two others still gets its line: "a", "", "b" gives a, two line feeds, b.
        text.append(value.m_chars, value.m_string_length);
    }
    return text;
}

Rect StrokedPolylineBBox(const Point* points, std::size_t count, int flag, double width, double miter_limit) {
    Rect box;
    if (count == 0 || !points) return box;
    const double d = width / 2;
    auto around = [d](const Point& q) { return Rect(q.x - d, q.y - d, q.x + d, q.y + d); };
    // The box starts as the first point's square instead of being joined to the zero rectangle, so
    // the origin does not count.
    box = around(points[0]);
    if (count < 2) return box;
    box.Union(around(points[1]));
    const Point s1(points[1].x - points[0].x, points[1].y - points[0].y);
    const double a1 = std::atan2(s1.y, s1.x);
    for (std::size_t i = 2; i < count; ++i) {
        box.Union(around(points[i]));
        if (i != 2 || flag != 0) continue;
        const Point s(points[2].x - points[1].x, points[2].y - points[1].y);
        const double a = std::atan2(s.y, s.x) - a1;
        // Segments in the same direction have no corner, and equal ones would give a zero length
        // to divide by below.
        if (a == 0) continue;
        // The miter limit caps the tip when the line nearly doubles back and the sine comes close
        // to 0.
        const double extent = 2 * std::min(miter_limit * d, d / std::fabs(std::sin(a)));
        // The difference of the two segments points to the outer side of the knee. For (0,0),
        // (10,0), (10,10) with width 2 and limit 10, d is 1, the turn is 90 degrees and extent is
        // 2; the direction (10,-10) puts the tip near (11.41, -1.41), just outside the squares'
        // box of -1 -1 11 11.
        const double tx = s1.x - s.x;
        const double ty = s1.y - s.y;
        const double length = std::hypot(tx, ty);
        const double x = points[1].x + extent * tx / length;
        const double y = points[1].y + extent * ty / length;
        // Far-apart points can overflow the direction; such a tip adds
        // nothing but NaN.
        if (std::isfinite(x) && std::isfinite(y)) box.IncludePoint(x, y);
    }
    return box;
}

}  // namespace kzr::PDF::Annots

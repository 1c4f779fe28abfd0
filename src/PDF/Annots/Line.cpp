/*
 * Reads and writes the dictionary entries that hold the geometry and style of line and polyline
 * annotations. Nothing is cached: each getter looks its entry up again and falls back to a default
 * when it is missing, except GetEndPoint and GetVertex, which report a failure. The setters check
 * the annotation and the point, write the array, then grow /Rect through IncludePointImpl. Both
 * ChangeRectImpl methods read and map their points first, then set the new rectangle, and last
 * write the points back through those setters.
 */
#include "PDF/Annots/Line.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "Common/EnumIDRegistry.h"
#include "Common/Exception.h"
#include "Common/StartupConstants.h"
#include "Common/StringRef.h"
#include "PDF/Annots/QuadPoints.h"
#include "PDF/Annots/RectChange.h"
#include "PDF/PDFLimits.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF::Annots {

namespace {

constexpr char kLineFile[] = "PDF/Annots/Line";
constexpr char kPolyLineFile[] = "PDF/Annots/PolyLine";

SDF::Obj* LineEntry(const Annot& annot, const char* key) { return annot.GetSDFObj()->FindObj(SDF::Name(key)); }

// The entry when it is an array, else null.
SDF::Obj* LineArrayEntry(const Annot& annot, const char* key) {
    SDF::Obj* array = LineEntry(annot, key);
    return array && array->IsArray() ? array : nullptr;
}

// Has no bounds test of its own, so the caller must compare the index with the array's size first.
double LineNumberAt(SDF::Obj& array, UInt32 index) { return array.GetAt(index)->GetNumber(); }

double LineNumberOr0(const Annot& annot, const char* key) {
    SDF::Obj* number = LineEntry(annot, key);
    return number ? number->GetNumber() : 0.0;
}

// Entry index of an array entry of at least index + 1 entries, else 0.
double LineArrayNumberOr0(const Annot& annot, const char* key, UInt32 index) {
    SDF::Obj* array = LineArrayEntry(annot, key);
    return array && array->Size() > index ? LineNumberAt(*array, index) : 0.0;
}

// With /LE [/Butt], index 0 goes through the table, while index 1 is not below the size of 1 and
// gives e_None.
int LineEndingStyleAt(const Annot& annot, UInt32 index) {
    SDF::Obj* endings = LineArrayEntry(annot, "LE");
    if (!endings || endings->Size() <= index) return Line::e_None;
    return GetEnumMapper(EnumNameTable::kLineEnding).GetType(endings->GetAt(index)->GetName());
}

// Setters call this before their first write. They pass their own file and function names so that
// the report points to the setter and not to this helper.
void CheckFinitePoint(const Point& p, const char* file, const char* function) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        Common::Report({"std::isfinite(p.x) && std::isfinite(p.y)", __LINE__, file, function},
                       "point (%g, %g) has a coordinate that is not a finite number", p.x, p.y);
    }
}

}  // namespace

// Line --------------------------------------------------------------------------

Line::Line(SDF::Obj* annot) : Markup(annot) {
    // The subtype test matters because PolyLine and Polygon are constructed through here too and
    // would otherwise gain an /L. Only absence is repaired: an /L of another type is still found
    // by LineEntry and stays as it is.
    if (IsValid() && GetType() == e_Line && !LineEntry(*this, "L")) SetEndPoint(Point(0, 0));
}

Point Line::GetStartPoint() const {
    CheckValid("GetStartPoint");
    SDF::Obj* l = LineArrayEntry(*this, "L");
    if (!l || l->Size() < 2) return Point(-1, -1);
    return Point(LineNumberAt(*l, 0), LineNumberAt(*l, 1));
}

void Line::SetStartPoint(const Point& point) {
    CheckValid("SetStartPoint");
    CheckFinitePoint(point, kLineFile, "SetStartPoint");
    SDF::Obj* l = LineArrayEntry(*this, "L");
    // Writing in place keeps the end point. The other branch replaces the whole entry, so an /L of
    // [5] loses its number and the end point becomes (0, 0).
    if (l && l->Size() >= 2) {
        SetArrayNumber(*l, 0, point.x);
        SetArrayNumber(*l, 1, point.y);
    } else {
        SDF::PutRect(*GetSDFObj(), "L", point.x, point.y, 0, 0);
    }
    IncludePointImpl(point);
}

Point Line::GetEndPoint() const {
    CheckValid("GetEndPoint");
    SDF::Obj* l = LineArrayEntry(*this, "L");
    // The lines after this block use l without another test, so they rely on ReportText not
    // returning.
    if (!l || l->Size() < 3) {
        Common::ReportText({"false", __LINE__, kLineFile, "GetEndPoint"},
                           "Line annotation does not have a correct L entry, which is required.");
    }
    // /L [1 2 3] gives the end point (3, 0).
    if (l->Size() == 3) return Point(LineNumberAt(*l, 2), 0);
    return Point(LineNumberAt(*l, 2), LineNumberAt(*l, 3));
}

void Line::SetEndPoint(const Point& point) {
    CheckValid("SetEndPoint");
    CheckFinitePoint(point, kLineFile, "SetEndPoint");
    SDF::Obj* l = LineArrayEntry(*this, "L");
    // Two numbers are enough to keep the array: [1 2] is padded to [1 2 0 0], then takes the point
    // at indexes 2 and 3.
    if (!l || l->Size() < 2) {
        SDF::PutRect(*GetSDFObj(), "L", 0, 0, point.x, point.y);
    } else {
        // A start point without a whole end point keeps the start point.
        while (l->Size() < 4) SDF::PushBackNumber(*l, 0.0);
        SetArrayNumber(*l, 2, point.x);
        SetArrayNumber(*l, 3, point.y);
    }
    IncludePointImpl(point);
}

int Line::GetStartStyle() const {
    CheckValid("GetStartStyle");
    return LineEndingStyleAt(*this, 0);
}

int Line::GetEndStyle() const {
    CheckValid("GetEndStyle");
    return LineEndingStyleAt(*this, 1);
}

double Line::GetLeaderLineLength() const {
    CheckValid("GetLeaderLineLength");
    return LineNumberOr0(*this, "LL");
}

double Line::GetLeaderLineExtensionLength() const {
    CheckValid("GetLeaderLineExtensionLength");
    return LineNumberOr0(*this, "LLE");
}

double Line::GetLeaderLineOffset() const {
    CheckValid("GetLeaderLineOffset");
    return LineNumberOr0(*this, "LLO");
}

bool Line::GetShowCaption() const {
    CheckValid("GetShowCaption");
    SDF::Obj* cap = LineEntry(*this, "Cap");
    return cap ? cap->GetBool() : false;
}

int Line::GetCaptionPosition() const {
    CheckValid("GetCaptionPosition");
    SDF::Obj* position = LineEntry(*this, "CP");
    if (!position) return e_Inline;
    return StringRef(position->GetName()) == StringRef("Top") ? e_Top : e_Inline;
}

double Line::GetTextHOffset() const {
    CheckValid("GetTextHOffset");
    return LineArrayNumberOr0(*this, "CO", 0);
}

double Line::GetTextVOffset() const {
    CheckValid("GetTextVOffset");
    return LineArrayNumberOr0(*this, "CO", 1);
}

void Line::ChangeRectImpl(const Rect& rect) {
    CheckValid("ChangeRectImpl");
    CheckRequestedRect(rect, kLineFile, "ChangeRectImpl");
    // Has to be read before Markup::ChangeRectImpl runs, as the mapping needs the old rectangle
    // next to the new one.
    const Rect old = GetRect();
    const Rect target = NormalizedRequest(rect);
    // The (-1, -1) that GetStartPoint gives for a short /L is never mapped, because GetEndPoint
    // fails on the same array.
    std::vector<Point> ends{GetStartPoint(), GetEndPoint()};
    MapPointsBetweenRects(ends, old, target, kLineFile, "ChangeRectImpl");
    Markup::ChangeRectImpl(target);
    // The setters follow the rectangle because each grows the stored /Rect: a mapped point outside
    // target widens the final rectangle. An /L of three numbers has four afterwards.
    SetStartPoint(ends[0]);
    SetEndPoint(ends[1]);
}

// PolyLine ------------------------------------------------------------------------

PolyLine::PolyLine(SDF::Obj* annot) : Line(annot) {
    // There is no subtype test here, unlike in the Line constructor. SetVertex creates the array
    // and leaves one vertex in it, [0 0].
    if (IsValid() && !LineEntry(*this, "Vertices")) SetVertex(0, Point(0, 0));
}

int PolyLine::GetVertexCount() const {
    CheckValid("GetVertexCount");
    SDF::Obj* vertices = LineArrayEntry(*this, "Vertices");
    // Five numbers make two vertices; GetVertex refuses index 2 then, so the odd number is never
    // read as a coordinate.
    return vertices ? int(vertices->Size() / 2) : 0;
}

Point PolyLine::GetVertex(int index) const {
    CheckValid("GetVertex");
    SDF::Obj* vertices = LineArrayEntry(*this, "Vertices");
    // The index is widened before doubling so that the product cannot overflow an int. Four
    // numbers hold vertices 0 and 1: index 1 needs entry 3, while index 2 would need entry 5 and
    // fails.
    if (!vertices || index < 0 || 2 * UInt64(index) + 1 >= vertices->Size()) {
        Common::ReportText({"false", __LINE__, kPolyLineFile, "GetVertex"},
                           "PolyLine::GetVertex(): vertex index out of bounds.");
    }
    const UInt32 first = UInt32(2 * UInt64(index));
    return Point(LineNumberAt(*vertices, first), LineNumberAt(*vertices, first + 1));
}

void PolyLine::SetVertex(int index, const Point& point) {
    CheckValid("SetVertex");
    if (index < 0) {
        Common::ReportText({"index >= 0", __LINE__, kPolyLineFile, "SetVertex"}, "vertex index out of bounds.");
    }
    // Bounds the padding loop below, which would otherwise append zeros all the way up to any
    // large index.
    if (UInt64(index) >= kMaxPolyLineVertices) {
        Common::Report({"index < kMaxPolyLineVertices", __LINE__, kPolyLineFile, "SetVertex"},
                       "vertex index %d is beyond the limit of %llu vertices", index,
                       static_cast<unsigned long long>(kMaxPolyLineVertices));
    }
    CheckFinitePoint(point, kPolyLineFile, "SetVertex");
    SDF::Obj* vertices = LineArrayEntry(*this, "Vertices");
    // Index 3 needs 8 numbers and lands in entries 6 and 7. Starting from [1 2], the loop appends
    // six zeros, which makes vertices 1 and 2 (0, 0).
    const UInt64 needed = 2 * UInt64(index) + 2;
    if (!vertices) vertices = SDF::PutArray(*GetSDFObj(), "Vertices");
    while (vertices->Size() < needed) SDF::PushBackNumber(*vertices, 0.0);
    SetArrayNumber(*vertices, UInt32(needed - 2), point.x);
    SetArrayNumber(*vertices, UInt32(needed - 1), point.y);
    IncludePointImpl(point);
}

void PolyLine::ChangeRectImpl(const Rect& rect) {
    CheckValid("ChangeRectImpl");
    const int count = GetVertexCount();
    // Comes before the check of rect, so without vertices even an unusable rectangle raises no
    // failure.
    if (count == 0) return;
    CheckRequestedRect(rect, kPolyLineFile, "ChangeRectImpl");
    // Keeps the indexes of the last loop below the limit in SetVertex, which would otherwise stop
    // the writing halfway.
    CheckChangeCount(UInt64(count), kMaxPolyLineVertices, "vertices", kPolyLineFile, "ChangeRectImpl");
    const Rect old = GetRect();
    const Rect target = NormalizedRequest(rect);
    const BorderShrink shrink = ShrinkForBorder(*this, old, target);
    std::vector<Point> vertices;
    vertices.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) vertices.push_back(GetVertex(i));
    MapPointsBetweenRects(vertices, shrink.from, shrink.to, kPolyLineFile, "ChangeRectImpl");
    // Markup's version is called directly: Line::ChangeRectImpl would go through GetEndPoint,
    // which fails on a dictionary without /L.
    Markup::ChangeRectImpl(target);
    ApplyBorderShrink(*this, shrink);
    for (int i = 0; i < count; ++i) SetVertex(i, vertices[std::size_t(i)]);
}

}  // namespace kzr::PDF::Annots

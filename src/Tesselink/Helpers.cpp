/*
 * Stateless functions that turn page geometry, document entries and number arrays into plain
 * values. A missing or mistyped entry is reported as an empty string or false. The two comparisons
 * share one relative tolerance, so for finite values they never both hold.
 */
#include "Tesselink/Helpers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Common/UString.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::tesselink {

PDF::Rect UnboundedBox() { return PDF::Rect(-1.01e100, -1.01e100, 1.01e100, 1.01e100); }

double PageWidth(const PDF::Page& page) { return page.GetPageWidthRotated(); }
double PageHeight(const PDF::Page& page) { return page.GetPageHeightRotated(); }

Common::Matrix2D PageMatrix(const PDF::Page& page) {
    PDF::Rect box = page.GetCropBox();
    box.Normalize();
    Common::Matrix2D m(kPointsToXPS, 0, 0, kPointsToXPS, 0, 0);
    m *= PDF::Page::GetRotationMatrix(page.GetRotation(), true, box, 0);
    return m;
}

// The tolerance shrinks with the operands, so nothing but zero equals zero: 0 and 1e-300 differ.
bool ApproximatelyEqual(double a, double b) {
    return std::fabs(a - b) <= std::fmax(std::fabs(a), std::fabs(b)) * DBL_EPSILON;
}

bool DefinitelyLessThan(double a, double b) {
    return (b - a) > std::fmax(std::fabs(a), std::fabs(b)) * DBL_EPSILON;
}

// The step is added whatever the sign, so 250 becomes 250.001 and -250 becomes -249.999.
double Nudge(double v) {
    // The logarithm of zero is minus infinity, which would make the step below zero-sized.
    if (v == 0) return v + 1e-5;
    return v + std::pow(10.0, std::floor(std::log10(std::fabs(v)))) * 1e-5;
}

std::string DocumentInfoString(SDF::SDFDoc& doc, const char* key) {
    SDF::Obj* trailer = doc.GetTrailer();
    if (!trailer || !trailer->IsDict()) return std::string();
    SDF::Obj* info = trailer->FindObj(SDF::Name("Info"));
    if (!info || !info->IsDict()) return std::string();
    SDF::Obj* value = info->FindObj(SDF::Name(key));
    if (!value || !value->IsString()) return std::string();
    UString text;
    value->GetAsPDFText(text);
    return text.ConvertToUtf8();
}

void IntersectInto(PDF::Rect& box, const PDF::Rect& rect) {
    PDF::Rect r = rect;
    r.Normalize();
    PDF::Rect::IntersectRect(box, box, r);
}

PDF::Rect TransformRectBBox(const Common::Matrix2D& m, const PDF::Rect& r) {
    double xs[4] = {r.x1, r.x2, r.x2, r.x1}, ys[4] = {r.y1, r.y1, r.y2, r.y2};
    PDF::Rect out;
    // A rotation can make any corner the extreme one, so all four are mapped; the first seeds the
    // box.
    for (int i = 0; i < 4; ++i) {
        m.Mult(xs[i], ys[i]);
        if (i == 0 || xs[i] < out.x1) out.x1 = xs[i];
        if (i == 0 || xs[i] > out.x2) out.x2 = xs[i];
        if (i == 0 || ys[i] < out.y1) out.y1 = ys[i];
        if (i == 0 || ys[i] > out.y2) out.y2 = ys[i];
    }
    return out;
}

bool ReadNumbers(SDF::Obj* array, UInt32 n, double* out) {
    if (!array || !array->IsArray() || array->Size() < n) return false;
    for (UInt32 i = 0; i < n; ++i) {
        SDF::Obj* item = array->GetAt(i);
        // Items before a bad one are already stored, so out may be partly overwritten when this
        // returns false.
        if (!item || !item->IsNumber()) return false;
        out[i] = item->GetNumber();
    }
    return true;
}

void ReverseStrings(UString* first, UString* last) {
    if (first && last) std::reverse(first, last);
}

}  // namespace kzr::tesselink

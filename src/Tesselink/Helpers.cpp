#include "Tesselink/Helpers.h"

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

bool ApproximatelyEqual(double a, double b) {
    return std::fabs(a - b) <= std::fmax(std::fabs(a), std::fabs(b)) * DBL_EPSILON;
}

bool DefinitelyLessThan(double a, double b) {
    return (b - a) > std::fmax(std::fabs(a), std::fabs(b)) * DBL_EPSILON;
}

double Nudge(double v) {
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

}  // namespace kzr::tesselink

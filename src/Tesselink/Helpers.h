#pragma once
// Small helpers of the converter: page geometry, the unbounded box, the
// floating-point comparisons and the document information it reads.
#include <string>

#include "Common/Matrix2D.h"
#include "PDF/Page.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr {
class UString;
}

namespace kzr::tesselink {

// XPS units (1/96 inch) per PDF point.
inline constexpr double kPointsToXPS = 1.3333333333333333;

// The box that bounds nothing out.
PDF::Rect UnboundedBox();

// The normalised crop box's width and height, swapped when the page is
// turned by a quarter or three quarters.
double PageWidth(const PDF::Page& page);
double PageHeight(const PDF::Page& page);
// Maps PDF page space to XPS page units: the crop box turned by the page's
// rotation, y pointing down, scaled to 1/96 inch.
Common::Matrix2D PageMatrix(const PDF::Page& page);

// Within one unit of 2^-52 scaled by the larger magnitude.
bool ApproximatelyEqual(double a, double b);
// a < b by more than that rounding.
bool DefinitelyLessThan(double a, double b);

// A value moved by a tiny amount of its own magnitude, so that a zero-length
// segment or zero-size rectangle stays drawable.
double Nudge(double v);

// A text entry of the document information ("" when missing or no string).
std::string DocumentInfoString(SDF::SDFDoc& doc, const char* key);

// The rectangle normalised and intersected into the box (Rect::IntersectRect:
// an empty intersection leaves all zero).
void IntersectInto(PDF::Rect& box, const PDF::Rect& rect);

// The bounding box of the rectangle's corners under the matrix.
PDF::Rect TransformRectBBox(const Common::Matrix2D& m, const PDF::Rect& r);

// Reverses [first, last) in place; an empty or one-string range stays.
void ReverseStrings(UString* first, UString* last);

// The first n numbers of an array; false when it has fewer.
bool ReadNumbers(SDF::Obj* array, UInt32 n, double* out);

}  // namespace kzr::tesselink

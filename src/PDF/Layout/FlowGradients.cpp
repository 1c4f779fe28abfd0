/*
 * Builds a shading pattern whose colours come from a stitching function, with one interpolation
 * function for each stretch between stops. MakeGradientPattern writes the function first and the
 * geometry after it, and passes the colours down through PushInterpolation to PushColor, where
 * alpha_as_grey picks colour or alpha. GradientHasAlpha tells whether a second pattern, built from
 * the same gradient with that flag set, would hold anything but full opacity. Nothing is kept
 * between calls: each pattern is a new indirect dictionary of the document.
 */
#include "PDF/Layout/FlowGradients.h"

#include <algorithm>
#include <cmath>

#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

namespace {

// Points per layout unit: a start of 400 units lies 10 points from the origin.
constexpr double kGradientUnit = 0.025;

// A finite value, or 0.
double Finite(double v) noexcept { return std::isfinite(v) ? v : 0.0; }

// Appends three components in both modes, because the shading is DeviceRGB either way. 0x80FF0000
// gives 1, 0, 0 as colour and about 0.502 three times as grey.
void PushColor(SDF::Obj& array, UInt32 argb, bool alpha_as_grey) {
    if (alpha_as_grey) {
        const double a = ((argb >> 24) & 0xFF) / 255.0;
        for (int i = 0; i < 3; ++i) SDF::PushBackNumber(array, a);
        return;
    }
    SDF::PushBackNumber(array, ((argb >> 16) & 0xFF) / 255.0);
    SDF::PushBackNumber(array, ((argb >> 8) & 0xFF) / 255.0);
    SDF::PushBackNumber(array, (argb & 0xFF) / 255.0);
}

// With the exponent N at 1 the function is a straight line from C0 at 0 to C1 at 1. Equal colours
// make it constant, which the ends of the gradient rely on.
void PushInterpolation(SDF::Obj& functions, UInt32 from, UInt32 to, bool alpha_as_grey) {
    SDF::Obj& f = *SDF::PushBackDict(functions);
    SDF::PutNumberByName(f, "FunctionType", 2);
    SDF::PutNumberByName(f, "N", 1);
    SDF::Obj& domain = *SDF::PutArray(f, "Domain");
    SDF::PushBackNumber(domain, 0);
    SDF::PushBackNumber(domain, 1);
    PushColor(*SDF::PutArray(f, "C0"), from, alpha_as_grey);
    PushColor(*SDF::PutArray(f, "C1"), to, alpha_as_grey);
}

}  // namespace

// A gradient without stops gives false, which agrees with the opaque black that
// MakeGradientPattern paints for it.
bool GradientHasAlpha(const Layout::GradientFill& gradient) noexcept {
    const Layout::GradientStop* stops = gradient.Stops();
    for (UInt32 i = 0; i < gradient.StopCount(); ++i) {
        if ((stops[i].m_color >> 24) != 0xFF) return true;
    }
    return false;
}

PatternColor MakeGradientPattern(SDF::SDFDoc& doc, double origin_x, double origin_y,
                                 const Layout::GradientFill& gradient, bool alpha_as_grey,
                                 const Common::Matrix2D& matrix) {
    SDF::Obj* pattern = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*pattern, "Type", "Pattern");
    SDF::PutNumberByName(*pattern, "PatternType", 2);
    if (!matrix.IsIdentity()) SDF::PutMatrix(*pattern, "Matrix", matrix);
    SDF::Obj& shading = *SDF::PutDict(*pattern, "Shading");
    SDF::PutName(shading, "ColorSpace", "DeviceRGB");
    SDF::Obj& extend = *SDF::PutArray(shading, "Extend");
    // Extended on both sides, so the area before the start and past the end takes the end colours
    // instead of staying unpainted.
    SDF::PushBackBool(extend, true);
    SDF::PushBackBool(extend, true);

    SDF::Obj& function = *SDF::PutDict(shading, "Function");
    SDF::PutNumberByName(function, "FunctionType", 3);
    SDF::PutNumberByName(function, "N", 1);
    SDF::Obj& domain = *SDF::PutArray(function, "Domain");
    SDF::PushBackNumber(domain, 0);
    SDF::PushBackNumber(domain, 1);
    SDF::Obj& bounds = *SDF::PutArray(function, "Bounds");
    SDF::Obj& functions = *SDF::PutArray(function, "Functions");
    SDF::Obj& encode = *SDF::PutArray(function, "Encode");

    const UInt32 count = gradient.StopCount();
    const Layout::GradientStop* stops = gradient.Stops();
    if (count == 0) {
        // One function for the whole domain: nothing to stitch.
        PushInterpolation(functions, 0xFF000000u, 0xFF000000u, alpha_as_grey);
        SDF::PushBackNumber(encode, 0);
        SDF::PushBackNumber(encode, 1);
    } else {
        // A stitching function needs bounds in order inside its domain.
        double last = 0.0;
        // The running maximum keeps the bounds from falling: locations 0.5, 0.2 and 1.5 become
        // 0.5, 0.5 and 1. A location that is not finite counts as 0 and so lands on the bound
        // before it.
        for (UInt32 i = 0; i < count; ++i) {
            last = std::max(last, std::clamp(Finite(stops[i].m_location), 0.0, 1.0));
            SDF::PushBackNumber(bounds, last);
        }
        // The count stops are all bounds, so count + 1 functions are needed: a constant one before
        // the first stop, one between each two neighbours and a constant one after the last. Stops
        // at 0.25 and 0.75 give three functions, for 0 to 0.25, 0.25 to 0.75 and 0.75 to 1.
        PushInterpolation(functions, stops[0].m_color, stops[0].m_color, alpha_as_grey);
        for (UInt32 i = 0; i + 1 < count; ++i)
            PushInterpolation(functions, stops[i].m_color, stops[i + 1].m_color, alpha_as_grey);
        PushInterpolation(functions, stops[count - 1].m_color, stops[count - 1].m_color, alpha_as_grey);
        // One pair for each function, hence the <=. The pair maps the function's own stretch back
        // to 0..1, the domain PushInterpolation gives it.
        for (UInt32 i = 0; i <= count; ++i) {
            SDF::PushBackNumber(encode, 0);
            SDF::PushBackNumber(encode, 1);
        }
    }

    // Layout y runs down and PDF y runs up, so the x offset is added and the y offset subtracted.
    const double x = origin_x + gradient.m_start_x * kGradientUnit;
    const double y = origin_y - gradient.m_start_y * kGradientUnit;
    SDF::Obj& coords = *SDF::PutArray(shading, "Coords");
    if (gradient.m_kind == Layout::GradientFill::eLinear) {
        SDF::PutNumberByName(shading, "ShadingType", 2);
        SDF::PushBackNumber(coords, x);
        SDF::PushBackNumber(coords, y);
        // The end point is the start plus the direction, summed as doubles before scaling: a start
        // of 100 and a direction of 300 end 10 points right of the origin.
        SDF::PushBackNumber(coords, origin_x + (double(gradient.m_start_x) + gradient.m_direction_x) * kGradientUnit);
        SDF::PushBackNumber(coords, origin_y - (double(gradient.m_start_y) + gradient.m_direction_y) * kGradientUnit);
    } else {
        // Both radii in layout units like every other length; a negative
        // radius is no circle.
        SDF::PutNumberByName(shading, "ShadingType", 3);
        SDF::PushBackNumber(coords, x);
        SDF::PushBackNumber(coords, y);
        SDF::PushBackNumber(coords, std::max(0.0, gradient.m_direction_x * kGradientUnit));
        SDF::PushBackNumber(coords, x);
        SDF::PushBackNumber(coords, y);
        SDF::PushBackNumber(coords, std::max(0.0, gradient.m_direction_y * kGradientUnit));
    }
    return PatternColor(pattern, -1);
}

}  // namespace kzr::PDF

#pragma once
// Small raster routines the page renderer's colour post-process relies on:
// the colour interpolation and night-mode conversion of BGRA pixels, the
// region of a bitmap a post-process converts, sub-views of a bitmap and a
// rectangle copy between bitmaps.
//
// Views borrow their pixels; every routine stays inside the views it is
// given (regions are clipped to them first) and nothing here fails.
#include "Common/FlexVector.h"
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Rect.h"

namespace kzr::PDF {

// Rows of 4-byte pixels (blue, green, red, alpha), stride bytes apart; a
// stride of 0 means width x 4. No data: an empty view.
struct BGRAView {
    UInt8* data = nullptr;
    UInt32 width = 0;
    UInt32 height = 0;
    UInt32 stride = 0;

    UInt64 RowBytes() const noexcept { return stride != 0 ? stride : UInt64(width) * 4; }
};

// A rectangle of pixels: origin and size.
struct PixelRegion {
    Int32 x = 0;
    Int32 y = 0;
    Int32 width = 0;
    Int32 height = 0;
};

// The regions a post-process converts, one after the other.
using PixelRegionList = FlexVector<PixelRegion, 4>;

// An area of whole pixels given by its corners.
struct PixelArea {
    Int32 x1 = 0;
    Int32 y1 = 0;
    Int32 x2 = 0;
    Int32 y2 = 0;
};

// Per channel target x t + base x (1 - t), to the nearest integer (ties to
// even), below 0 taken as 0, its low 8 bits kept; base is blue, green, red,
// alpha, target and the result hold blue in the low byte, alpha in the high.
UInt32 LerpBGRA(const UInt8 base[4], UInt32 target, double t);

class NightModeConverter {
public:
    // Turns the view's pixels into a dark rendering, alpha untouched.
    // contrast, retention and darkness are clamped to [0, 1]; when any is
    // negative the fixed conversion (0.65, 0.65, 1) is used.
    static void Convert(const BGRAView& view, double contrast, double retention, double darkness);
};

// The one region of a width x height bitmap that a post-process converts:
// the bitmap, cut to clip's box under matrix (each when given) and to
// (x1 + 1, y1 + 1, x2, y2) of area when given; from the floor of the lower
// corner (0 when not positive) to the ceiling of the upper one. An empty
// cut gives an all-zero region.
PixelRegionList BuildConversionRegions(UInt32 width, UInt32 height, const Rect* clip, const Common::Matrix2D* matrix,
                                       const PixelArea* area);

// The part of view inside region (a negative origin counts from 0), with
// the view's row step; the all-zero view when nothing is left.
BGRAView BitmapSubView(const BGRAView& view, const PixelRegion& region);

// Copies src, placed with its origin at (x, y) of dst, into dst where the
// two overlap, one row at a time.
void CopyBitmapRect(const BGRAView& dst, const BGRAView& src, Int32 x, Int32 y);

}  // namespace kzr::PDF

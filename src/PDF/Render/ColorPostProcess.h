#pragma once
// The colour post-process of a finished BGRA output: inversion (mode 1),
// the colour map indexed by luminance (mode 2) and the night-mode
// conversion (mode 3); mode 0 leaves the pixels as they are. matrix,
// region and sub_rect (each may be null) limit the pixels converted.
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Rect.h"
#include "PDF/Render/PDFAGG/RenderTypes.h"

namespace kzr::PDF {

void ConvertBitmapColors(const BitmapDescription& bitmap, Int32 mode, const Common::Matrix2D* matrix,
                         const Rect* region, const OutputSubRect* sub_rect, const UInt32* map, UInt32 map_count,
                         double night_a, double night_b, double night_c);

}  // namespace kzr::PDF

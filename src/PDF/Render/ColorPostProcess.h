#pragma once
// The colour post-process of a finished BGRA output: inversion (mode 1),
// the colour map indexed by luminance (mode 2) and the night-mode
// conversion (mode 3); modes 0 and above 3 leave the pixels as they are.
// matrix, region and sub_rect (each may be null) limit the pixels
// converted: the box of region under matrix, and sub_rect taken from one
// past its corner. A map of fewer than 256 entries maps each gray level onto
// itself. The inversion and the night mode report a row step not divisible
// by 4, the night mode also pixels other than 8-bit BGRA; nothing is
// converted then.
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Rect.h"
#include "PDF/Render/PDFAGG/RenderTypes.h"

namespace kzr::PDF {

void ConvertBitmapColors(const BitmapDescription& bitmap, Int32 mode, const Common::Matrix2D* matrix,
                         const Rect* region, const OutputSubRect* sub_rect, const UInt32* map, UInt32 map_count,
                         double night_a, double night_b, double night_c);

}  // namespace kzr::PDF

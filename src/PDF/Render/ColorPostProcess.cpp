#include "PDF/Render/ColorPostProcess.h"

#include "Common/Exception.h"

namespace kzr::PDF {

void ConvertBitmapColors(const BitmapDescription&, Int32 mode, const Common::Matrix2D*, const Rect*,
                         const OutputSubRect*, const UInt32*, UInt32, double, double, double) {
    if (mode == 0) return;
    // The conversions of modes 1 to 3 are not part of the toolkit yet.
    Common::ReportText({"false", __LINE__, "PDF/Render/ColorPostProcess", "ConvertBitmapColors"},
                       "Not Implemented");
}

}  // namespace kzr::PDF

/*
 * Forwards to shared routines: the interior colour space follows from the number of colour
 * components, and both text measurements go through MeasureTextLinesAs with different switches.
 */
#include "PDF/Annots/AppearanceHelpers.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "Common/UString.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Annots/TextBoxLayout.h"
#include "PDF/Color/ComponentColorSpaces.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/TextRuns.h"

namespace kzr::PDF::Annots {

ColorSpace InteriorDeviceColorSpace(const Markup& markup) {
    return DeviceColorSpaceForComponents(markup.GetInteriorColorCompNum());
}

Rect MeasureByteTextBlock(const Font& font, const UString& text, double size) {
    Rect block;
    // The rectangle is returned by value, so the caller's copy does not depend on the local block.
    return MeasureTextLinesAs(block, font, text, false, false, nullptr, size);
}

Rect MeasureTextBlock(const Font& font, const UString& text, double* ink_height, double size) {
    Rect block;
    // Both switches are on here and off in the byte variant, which also passes null for the ink
    // height.
    return MeasureTextLinesAs(block, font, text, true, true, ink_height, size);
}

}  // namespace kzr::PDF::Annots

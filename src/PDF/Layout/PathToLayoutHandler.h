#pragma once
// kzr::PDF::ElementContentConverter: carries the path elements of existing
// page content (an annotation's appearance, read with the element reader)
// into a layout content handler, in the layout's integer units: colours as
// 0xAARRGGBB, line style as the handler's codes, the path as relative moves,
// lines and curves that return to the origin at the end. Paths the handler
// cannot show as they are (dashes, blend modes, pattern colours, a
// translucent stroke over a translucent fill) are refused.
#include <functional>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Matrix2D.h"
#include "Common/Types.h"

namespace kzr::Layout {
class iContentHandler;
}  // namespace kzr::Layout

namespace kzr::PDF {

class Element;

class ElementContentConverter {
public:
    // Maps an RGB colour to the one written (none: unchanged).
    using ColorAdjuster = std::function<Common::ColorComponents(const Common::ColorComponents&)>;

    // The handler is borrowed.
    explicit ElementContentConverter(Layout::iContentHandler& handler, ColorAdjuster adjuster = {});

    // Writes the path element with the matrix from its user space to the
    // handler's units (the scale of 40 units a point included). True when
    // written or when there was nothing to write; false when refused or
    // when its points run out (what was sent stays sent). Colour
    // conversion failures are thrown.
    bool AppendPathElement(Element& element, const Common::Matrix2D& matrix);

    // 0 not told yet, 1 non-zero winding, 2 even-odd.
    Int32 GetFillRuleState() const noexcept { return m_fill_rule; }

private:
    Layout::iContentHandler& m_handler;
    std::vector<double> m_dash;
    Int32 m_fill_rule = 0;
    ColorAdjuster m_adjuster;
};

// 0xAARRGGBB of an RGB colour and an alpha, each channel the nearest of
// 0..255 to 255 times its component.
UInt32 ToARGB(const Common::ColorComponents& rgb, double alpha) noexcept;

}  // namespace kzr::PDF

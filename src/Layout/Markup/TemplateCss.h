#pragma once
// The inline CSS of template HTML and of the markup writer's list levels: a
// small fixed set of declarations applied to a text style and a list label,
// and the length and colour readers other template code shares. Malformed
// values of the known properties raise TemplateException; other properties
// are ignored.
#include "Common/StringRef.h"
#include "Common/Types.h"

#include "Layout/Style/SimpleListStyle.h"

namespace kzr::Layout {
class iTextStyle;
}  // namespace kzr::Layout

namespace kzr::Layout::Template {

// What "rem" is relative to.
struct CSSUnitsContext {
    double m_root_font_size = 0;  // points
};

// Applies "name: value; ..." to the style and the level (either may be none;
// declarations without their target are skipped). Declarations before a
// failing one stay applied.
void ApplyCSS(StringRef declarations, iTextStyle* style, iListStyle::iLevel* level, const CSSUnitsContext* units);

// A length in points. A plain number takes `default_unit`; "em" is relative
// to the style's font size (0 without a style), "rem" to the units context
// (0 without one).
double ReadCSSLength(StringRef value, const iTextStyle* style, const CSSUnitsContext* units,
                     StringRef default_unit);
// The same with the em size given directly.
double ReadCSSLength(StringRef value, double em_size, const CSSUnitsContext* units, StringRef default_unit);

// An ARGB colour from "#rgb", "#rrggbb", "rgb(r, g, b)", "rgba(r, g, b, a)",
// "hsl(h, s%, l%)", "hsla(h, s%, l%, a)", a colour name or "transparent"
// (0x00000000, no colour). Other functions and unknown names give opaque
// black.
UInt32 ReadCSSColor(StringRef color);

// The argument lists after "rgb" and "rgba": "(r, g, b)" and "(r, g, b, a)".
bool ReadCSSArgumentList3(StringRef text, UInt32& r, UInt32& g, UInt32& b);
bool ReadCSSArgumentList4(StringRef text, UInt32& r, UInt32& g, UInt32& b, double& a);

}  // namespace kzr::Layout::Template

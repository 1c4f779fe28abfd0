#pragma once
// A forgiving reader of CSS-like style text: declarations "name: value"
// separated by ";", as free-text annotations keep in their default style and
// rich text in its style attributes. The "font" shorthand is expanded into
// font-size, font-style, font-weight and font-family. Colours are read in the
// forms "#rrggbb" and "rgb(r, g, b)" only; sizes as a number and "pt".
//
// The text comes from documents: nothing here throws (except allocation
// failures) or reports. A bad colour is an invalid result, a missing size a
// negative number. At most kMaxStyleDeclarations declarations are read.
#include <map>
#include <string>

#include "Common/ColorComponents.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Common {

constexpr UInt32 kMaxStyleDeclarations = 65536;

struct StyleDeclarations {
    // Name to value, ordered byte-wise; a later declaration replaces an
    // earlier one of the same name.
    std::map<std::string, std::string> map;
    // The whole text that was parsed.
    std::string text;
};

struct StyleColor {
    bool valid = false;
    // Red, green and blue as value / 255; component 3 is 0.
    ColorComponents components;
    // The colour as one 32-bit pixel (blue in the low byte); set only when
    // valid (alpha then 255).
    UInt8 blue = 0;
    UInt8 green = 0;
    UInt8 red = 0;
    UInt8 alpha = 0;
};

// Splits at ";", each part at its first ":"; name and value lose leading
// space, tab, CR and LF (trailing ones stay). A part without ":" is both
// name and value. Empty parts are skipped.
StyleDeclarations ParseStyleDeclarations(StringRef text);

// Stores one declaration: "font" is expanded, a "font-family" value in
// single quotes loses them, an empty name stores nothing.
void ApplyStyleDeclaration(std::map<std::string, std::string>& map, StringRef name, StringRef value);

// ParseCssColor of the "color" declaration (untrimmed); all zero without one.
StyleColor GetStyleColor(const StyleDeclarations& declarations);

// "#rrggbb" (a space right after "#" turns every space into "0") or
// "rgb(r, g, b)" with unsigned decimal values (not limited to 255: the byte
// keeps the low eight bits). Anything else, "rgba(...)" included, is invalid.
StyleColor ParseCssColor(StringRef text);

// The leading number of a text of at least two bytes ending in "pt" (0 when
// it has none); -1 for any other text and for a number that is not finite.
double ParsePointSize(StringRef text);

}  // namespace kzr::Common

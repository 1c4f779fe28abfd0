#pragma once
// Reading the CSS text-decoration declaration into a text style. (The text
// styles' identity hashes, iTextStyle::GetHash and InheritableTextStyle::
// GetHash, are implemented beside these.)
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Layout {

class iTextStyle;

// Underline style codes.
namespace UnderlineCode {
constexpr Int32 kNone = 0;
constexpr Int32 kSingle = 2;
constexpr Int32 kDouble = 8;
constexpr Int32 kDotted = 64;
constexpr Int32 kDashed = 256;
constexpr Int32 kWavy = 0x10000;
}  // namespace UnderlineCode

// "solid", "double", "dotted", "dashed", "wavy" (exact bytes); anything
// else is a single underline.
Int32 UnderlineStyleFromCssName(StringRef word);

// "underline [colour [style]]" sets the underline (and clears
// strike-through); any other first word clears the underline and sets
// strike-through exactly for "line-through". Words past those are ignored.
void ApplyTextDecoration(iTextStyle& style, StringRef value);

}  // namespace kzr::Layout

#pragma once
// Shared helpers of the appearance generators: the device space of a markup
// annotation's interior colour, and the size of a block of text lines set
// in one font and size (caption placement of lines, fitting of stamp and
// push-button captions, text fields).
//
// A text block is the rectangle (0, 0, widest line, lines x size x 1.2),
// bound to no array. Lines end at every line feed and every carriage return
// (CountTextLines), so CR LF leaves an empty line between them. Failures of
// the font or the element builder propagate; glyph outlines that cannot be
// read only leave the ink height as it was.
#include "PDF/Color/ColorSpace.h"
#include "PDF/Rect.h"

namespace kzr {
class UString;
}

namespace kzr::PDF {
class Font;
}

namespace kzr::PDF::Annots {

class Markup;

// DeviceColorSpaceForComponents of the /IC entry count.
ColorSpace InteriorDeviceColorSpace(const Markup& markup);

// Text written as single-byte strings: each line as UString::ConvertToAscii
// gives it (units above 127 as \U and four hex digits).
Rect MeasureByteTextBlock(const Font& font, const UString& text, double size);

// Text written as Unicode runs (two bytes a unit). With ink_height, the
// height in points of the first line's glyphs above the baseline, raised to
// 0.8 x the box top of any later line that reaches higher; 0 when nothing
// shows.
Rect MeasureTextBlock(const Font& font, const UString& text, double* ink_height, double size);

}  // namespace kzr::PDF::Annots

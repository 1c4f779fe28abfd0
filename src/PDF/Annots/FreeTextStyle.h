#pragma once
// The text style of free-text annotations as read back from what exists:
// the fonts, sizes and colours an appearance stream draws with, and the
// style attribute of rich-text markup (also read by line captions). The
// per-annotation resolution of DA, DS and the colour keys is on the
// FreeText handle (PDF/Annots/FreeText.h).
//
// Appearance content and markup are untrusted: the walk over forms is
// bounded by the appearance limits of PDF/PDFLimits.h and a style text is
// read in one pass.
#include <map>
#include <string>

#include "Common/ColorComponents.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "PDF/Color/ColorSpace.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {
class IElementReader;
}  // namespace kzr::PDF

namespace kzr::PDF::Annots {

// How often each font, size and colour was met in appearance content.
struct AppearanceStyleStatistics {
    struct FontUse {
        std::string name;
        UInt32 count = 0;
    };
    // Keyed by the font's implementation: one font object, one entry.
    std::map<const void*, FontUse> fonts;
    // Text sizes in points as drawn, keyed by their exact value.
    std::map<double, UInt32> sizes;
    // "#RRGGBB" of the fill colour of text runs.
    std::map<std::string, UInt32> text_colors;
    // "#RRGGBB" of the stroke colour of stroked rectangles, one count per
    // rectangle operator.
    std::map<std::string, UInt32> rect_colors;
    // Elements and forms walked so far, for the bounds of the walk.
    UInt32 elements = 0;
    UInt32 forms = 0;
};

// The font resource /DR /Font /<name> when it is a dictionary, else null;
// looked up key by key (a name may hold a slash).
SDF::Obj* FindDAFontResource(SDF::Obj* dr, const std::string& name);

// Counts the text runs (font, size |Tf size x text-matrix y scale x scale x
// CTM y scale|, fill colour) and stroked rectangles of the reader's open
// level and of the forms it draws. Past the appearance walk limits the
// rest is not counted. Failures of the reader propagate.
void CollectAppearanceStyleStatistics(IElementReader& reader, AppearanceStyleStatistics& stats, double scale);

// For a FreeText annotation with a normal appearance stream: style receives
// "font: <name> <size>pt;color: <colour>" of the most used font (subset tag
// cut), size and text colour (else stroked-rectangle colour, else
// "#FF0000"), with ";text-align:center" or ";text-align:right" for /Q 1 or
// 2; the font part only when text was drawn. color receives the most used
// text colour when there was text. Sizes are scaled by the ratio of the
// rectangle's to the box's width + height unless unscaled. Any failure
// leaves both outputs as they were (running out of memory propagates).
void DeriveStyleFromAppearance(SDF::Obj* annot, std::string& style, std::string& color, bool unscaled);

// DeriveStyleFromAppearance scaled; when that gives nothing, the /DS text
// (UTF-8, control characters other than tab, LF and CR dropped), else "".
std::string GetEffectiveDefaultStyle(SDF::Obj* annot);

// Reads the declarations from start up to the next double quote (or the
// end): "font-size" (a number with "pt", else -1), "font-family", "color"
// (then space becomes DeviceRGB) and "line-height" ("normal" takes the
// font size as it stands after this attribute; else its leading number).
// Absent properties leave their outputs alone. Fails for a start beyond
// the text and for a line-height that is neither "normal" nor begins with
// a number.
void ReadStyleAttribute(StringRef text, UInt32 start, std::string& family, double& size,
                        Common::ColorComponents& color, ColorSpace& space, double& line_height);

}  // namespace kzr::PDF::Annots

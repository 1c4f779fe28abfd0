#include "PDF/Annots/AppearanceHelpers.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "Common/UString.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Color/ComponentColorSpaces.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/TextRuns.h"

namespace kzr::PDF::Annots {
namespace {

// Lines sit one above the other at this multiple of the font size.
constexpr double kTextBlockLineHeight = 1.2;

// The highest outline point of the run's glyphs above the baseline, in
// points: outlines are in font units with y pointing down.
double TextBlockGlyphTop(const Font& font, const Element& run, double size) {
    const UInt16 units_per_em = font.GetUnitsPerEm();
    if (units_per_em == 0) return 0;
    const Common::Matrix2D text_matrix = run.GetTextMatrix();
    double top = 0;
    bool any = false;
    std::vector<UInt8> oprs;
    std::vector<double> points;
    for (CharIterator c = run.GetCharIterator(); !c.IsEnd(); c.Next()) {
        oprs.clear();
        points.clear();
        if (!font.GetGlyphPath(c.GetCharCode(), oprs, points, nullptr, false)) continue;
        for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
            const double up = -points[i + 1];
            if (!any || up > top) top = up;
            any = true;
        }
    }
    if (!any) return 0;
    // Only the vertical scale of the text matrix lifts the glyphs; the
    // run's horizontal scaling leaves their height alone.
    return top * size / units_per_em * text_matrix.d;
}

Rect MeasureTextBlockLines(const Font& font, const UString& text, double* ink_height, double size, bool unicode) {
    ElementBuilder builder;
    Rect result(0, 0, 0, 0);
    if (ink_height) *ink_height = 0;
    UString lines = text;
    const Int32 count = CountTextLines(lines);
    result.y2 = count * size * kTextBlockLineHeight;
    for (Int32 i = 0; i < count; ++i) {
        builder.CreateTextBeginWithFont(font, size);
        const std::pair<const Unicode*, Int32> line = GetTextLine(lines, i);
        const Element* run = nullptr;
        if (unicode) {
            run = &builder.CreateUnicodeTextRun(line.first, line.first ? line.second : 0);
        } else {
            const UString part = line.first ? UString(line.first, line.second) : UString();
            run = &builder.CreateTextRun(part.ConvertToAscii(false));
        }
        Rect box;
        const bool has_box = run->GetBBox(box);
        const double width = has_box ? box.x2 - box.x1 : 0;
        if (width > result.x2) result.x2 = width;
        if (ink_height && unicode) {
            if (i == 0) {
                try {
                    *ink_height = std::max(*ink_height, TextBlockGlyphTop(font, *run, size));
                } catch (const Common::Exception&) {
                    // An unreadable outline leaves the height as it was.
                }
            } else if (has_box) {
                *ink_height = std::max(*ink_height, 0.8 * box.y2);
            }
        }
        builder.CreateTextEnd();
    }
    return result;
}

}  // namespace

ColorSpace InteriorDeviceColorSpace(const Markup& markup) {
    return DeviceColorSpaceForComponents(markup.GetInteriorColorCompNum());
}

Rect MeasureByteTextBlock(const Font& font, const UString& text, double size) {
    return MeasureTextBlockLines(font, text, nullptr, size, false);
}

Rect MeasureTextBlock(const Font& font, const UString& text, double* ink_height, double size) {
    return MeasureTextBlockLines(font, text, ink_height, size, true);
}

}  // namespace kzr::PDF::Annots

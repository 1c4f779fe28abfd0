#pragma once
// The text of free-text appearances, shared with the overlay text of
// redactions: the default text settings, the text box placed by the
// annotation's rotation and border, the text set in it, and the vertical
// shift that puts the first line where it belongs.
//
// The text is set in one font, size and colour (those of the defaults) with
// word wrapping in the box and the alignment of /Q or the style; the spans
// of rich text keep their text but not their own fonts, sizes or colours.
#include <string>

#include "Common/ColorComponents.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {
class Element;
class ElementBuilder;
class ElementWriter;
}  // namespace kzr::PDF

namespace kzr::PDF::Annots {

// The default text settings of an appearance's text.
struct RichTextDefaults {
    // The DS text; when not empty its declarations apply and the three
    // spacing fields are ignored.
    std::string m_default_style;
    // The DA font resource name, or the BaseFont of that resource.
    std::string m_font_name;
    double m_font_size = 12;
    // Applied when positive and there is no default style.
    double m_char_spacing = -1;
    double m_leading = -1;
    // Percent.
    double m_horiz_scale = -1;
    bool m_color_given = false;
    bool m_font_given = false;
    bool m_size_given = false;
    // m_family, m_second_family, m_weight and m_italic are valid.
    bool m_descriptor_info = false;
    std::string m_family;
    std::string m_second_family;
    // Above 699 the text is bold.
    Int32 m_weight = -1;
    bool m_italic = false;
    // ARGB, alpha in the top byte.
    UInt32 m_text_color = 0;
    // Pre-wrapped lines joined with LF.
    std::string m_wrapped_lines;
    // 1 centres, 2 right-aligns, other values left-align; -1 leaves the
    // default.
    Int32 m_quadding = -1;
    double m_opacity = 1;
    bool m_wrapped_lines_given = false;
};

// The glyph box (x from the glyphs' boxes, y from their depth below the
// baseline up to 0) and the ascent box ((0, 0) to (0, 0.8 x size)) of a
// text element, both through its text matrix and CTM. False, boxes left
// alone, for an element that is not text.
bool GetTextElementBoxes(const Element& element, Rect& glyph_box, Rect& ascent_box);

// Sets text into the writer (opened by the caller, not ended) for the
// annotation dictionary annot inside rect: the defaults take the DS, the
// colour (components 0 to 2 as RGB), /Q and /CA; the box shrinks by the
// border and turns by the annotation's rotation; the writer is ended and
// the finished stream, shifted vertically as
// FreeText::AdjustVerticalTextPosition does, is returned.
SDF::Obj* GenerateTextAppearanceWithDefaults(SDF::Obj* annot, const Rect& rect, const UString& text,
                                             ElementWriter& writer, ElementBuilder& builder, SDF::SDFDoc& doc,
                                             const RichTextDefaults& defaults,
                                             const Common::ColorComponents& color);

// The plain text of rich text (XHTML): the character data with entities
// decoded, a line feed for each <p>, <br> and <div> after the first text.
// Markup that is not closed ends the text.
UString RichTextToPlainText(const UString& rich_text);

}  // namespace kzr::PDF::Annots

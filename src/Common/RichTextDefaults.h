#pragma once
// The default text settings of rich text set into a box: what the free-text
// and redaction appearances read from the annotation (DA, DS, the font
// descriptor, the wrapped lines) and hand to the text layout, whichever of
// the annotations' box layout or the flow layout sets it.
#include <string>

#include "Common/Types.h"

namespace kzr::Common {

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

}  // namespace kzr::Common

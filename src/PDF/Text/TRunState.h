#pragma once
// The run state: what the text element being read gives to the runs made
// from it. A plain value; its font handle is a counted reference, so a copy
// keeps the font alive until the copy goes.
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Font/Font.h"

namespace kzr::PDF {

class Block;

struct TRunState {
    Font m_font;
    Int32 m_font_type = 0;  // Font::Type
    double m_type3_scale = 0.0;
    bool m_horizontal = true;
    Int8 m_orientation = 0;  // 0 to 39, steps of 9 degrees
    double m_rotation_a = 0.0;
    double m_rotation_c = 0.0;
    double m_offset_x = 0.0;
    double m_offset_y = 0.0;
    double m_font_size = 0.0;
    double m_page_font_size = 0.0;
    double m_horizontal_scale = 0.0;
    double m_ascent = 0.0;
    double m_descent = 0.0;
    double m_position_adjustment = 0.0;
    Common::Matrix2D m_text_to_page;
    Common::Matrix2D m_reading_frame;
    UInt8 m_color[3] = {0, 0, 0};
    Block* m_zone = nullptr;  // a TCell or ZonedBlock, not owned
    bool m_visible = true;
};

}  // namespace kzr::PDF

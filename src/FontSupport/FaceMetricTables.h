#pragma once
// The OS/2 and hhea values of a face, for callers that do not see the
// FreeType headers (the flow layout sizes its lines and its superscript
// text from them). Font units, as stored in the tables.
#include "Common/Types.h"

namespace kzr::FT {

class FreeTypeFace;

struct FaceMetricTables {
    UInt16 m_units_per_em = 0;
    bool m_is_cff = false;
    bool m_has_os2 = false;
    UInt16 m_win_ascent = 0;
    UInt16 m_win_descent = 0;
    Int16 m_typo_ascender = 0;
    Int16 m_typo_descender = 0;
    Int16 m_typo_line_gap = 0;
    UInt16 m_fs_selection = 0;
    UInt32 m_code_page_range1 = 0;
    Int16 m_superscript_y_size = 0;
    Int16 m_superscript_y_offset = 0;
    Int16 m_subscript_y_size = 0;
    Int16 m_subscript_y_offset = 0;
    bool m_has_hhea = false;
    Int16 m_hhea_ascender = 0;
    Int16 m_hhea_descender = 0;
    Int16 m_hhea_line_gap = 0;
};

// A missing table leaves its values at zero and its flag clear. An OS/2
// table of version 0 in its short form (no code-page fields) reads those as 0.
FaceMetricTables ReadFaceMetricTables(const FreeTypeFace& face);

}  // namespace kzr::FT

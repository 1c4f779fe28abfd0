/*
 * Copies the line and script metrics of a face out of FreeType's table structures into a plain
 * struct, which holds no pointer into the face afterwards.
 */
#include "FontSupport/FaceMetricTables.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "FontSupport/FreeTypeFace.h"

namespace kzr::FT {

FaceMetricTables ReadFaceMetricTables(const FreeTypeFace& face) {
    FaceMetricTables out;
    out.m_units_per_em = static_cast<UInt16>(face.GetUnitsPerEm());
    out.m_is_cff = face.GetFontFormat() == e_format_cff;
    // FreeType marks a table it could not read in full with version 0xFFFF.
    if (const TT_OS2* os2 = face.GetOS2Table(); os2 != nullptr && os2->version != 0xFFFFu) {
        // The flag tells a table whose values are really zero from a table that is absent.
        out.m_has_os2 = true;
        out.m_win_ascent = os2->usWinAscent;
        // Signs are kept as stored: this one is unsigned and counts downwards from the baseline,
        // while the typographic and hhea descenders are signed and usually negative there.
        out.m_win_descent = os2->usWinDescent;
        out.m_typo_ascender = os2->sTypoAscender;
        out.m_typo_descender = os2->sTypoDescender;
        out.m_typo_line_gap = os2->sTypoLineGap;
        out.m_fs_selection = os2->fsSelection;
        // FreeType keeps this 32-bit field in an unsigned long, which is wider on some platforms,
        // so the cast loses nothing.
        out.m_code_page_range1 = static_cast<UInt32>(os2->ulCodePageRange1);
        out.m_superscript_y_size = os2->ySuperscriptYSize;
        out.m_superscript_y_offset = os2->ySuperscriptYOffset;
        out.m_subscript_y_size = os2->ySubscriptYSize;
        out.m_subscript_y_offset = os2->ySubscriptYOffset;
    }
    if (const TT_HoriHeader* hhea = face.GetHheaTable()) {
        out.m_has_hhea = true;
        out.m_hhea_ascender = hhea->Ascender;
        out.m_hhea_descender = hhea->Descender;
        out.m_hhea_line_gap = hhea->Line_Gap;
    }
    return out;
}

}  // namespace kzr::FT

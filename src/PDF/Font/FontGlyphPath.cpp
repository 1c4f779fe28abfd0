// Glyph outlines of fonts with programs, embedded or substituted.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <memory>
#include <mutex>

#include "Common/Exception.h"
#include "Common/PresentationForms.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/GlyphNames.h"
#include "PDF/Font/GlyphOutline.h"
#include "PDF/Font/StandardFonts.h"
#include "PDF/Font/iPlatformFontSubst.h"

namespace kzr::PDF {

namespace {

// FT_LOAD_NO_SCALE leaves the coordinates in the face's own font units. Both kinds of load refuse
// embedded bitmaps, since a bitmap glyph has no outline to capture.
constexpr FT_Int32 kUnscaledLoad = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
constexpr FT_Int32 kScaledLoad = FT_LOAD_NO_BITMAP;

// Units in which a face without units per em or extent is taken: 1000 per em.
constexpr double kDefaultEmScale = 1000.0 / kScaledFaceEmUnits;

// Frees a copied glyph; the FreeType lock must be held, so the holder is
// declared after the lock.
struct GlyphRelease {
    void operator()(FT_GlyphRec_* glyph) const noexcept { FT_Done_Glyph(glyph); }
};
using GlyphCopy = std::unique_ptr<FT_GlyphRec_, GlyphRelease>;

void MapPoints(std::vector<double>& data, const Common::Matrix2D& m) {
    // The list holds x, y pairs. Testing i + 1 against the size keeps an empty list from wrapping
    // below zero and leaves an odd trailing value alone.
    for (size_t i = 0; i + 1 < data.size(); i += 2) m.Mult(data[i], data[i + 1]);
}

void MapPoints(std::vector<double>& data, const Common::Matrix2D* m) {
    if (m) MapPoints(data, *m);
}

// Hinting errors after which the unhinted outline is still good: too many
// hints, and the TrueType interpreter's errors (invalid opcode to too many
// instruction definitions).
bool IsHintingError(FT_Error error) {
    return error == FT_Err_Too_Many_Hints || (error >= FT_Err_Invalid_Opcode && error <= FT_Err_Too_Many_Instruction_Defs);
}

// Code points that a substitute draws as nothing: controls and space, the
// no-break space, the typographic spaces and marks, and the format
// characters.
bool IsBlankCodepoint(UInt32 u) {
    return (u >= 1 && u <= 32) || u == 0xA0 || (u >= 0x2000 && u <= 0x200F) || (u >= 0x2028 && u <= 0x202F) ||
           (u >= 0x206A && u <= 0x206F);
}

}  // namespace

// Factor from the coordinates of the sized face back to font units. With 2048 units per em, a
// hinted coordinate one em long comes out as 2048. A face that gives no units per em uses its
// ascender minus descender as the em and, when that is zero too, 1000 units.
double FontImpl::EmScale() const {
    const FT_Face face = m_font_face;
    if (face->units_per_EM) return face->units_per_EM / kScaledFaceEmUnits;
    const double extent = static_cast<double>(face->ascender) - face->descender;
    return extent != 0 ? extent / kScaledFaceEmUnits : kDefaultEmScale;
}

// Judges the outline now in the glyph slot, so it must run before another load replaces it. Points
// are brought to font units and held against the face's bounding box; an empty slot or outline
// passes, since it has no points to misplace.
bool FontImpl::IsHintedOutlineSane() {
    const FT_Face face = m_font_face;
    if (!face || !face->glyph || face->glyph->outline.n_points <= 0 || !face->glyph->outline.points) return true;
    const double s = m_scaled_face ? EmScale() : 1;
    const FT_Outline& outline = face->glyph->outline;
    const UInt32 n = static_cast<UInt16>(outline.n_points);
    UInt32 outside = 0;
    for (UInt32 i = 0; i < n; ++i) {
        // Truncated toward zero, as font units are whole.
        const double x = std::trunc(outline.points[i].x * s);
        const double y = std::trunc(outline.points[i].y * s);
        if (x < face->bbox.xMin || x > face->bbox.xMax || y < face->bbox.yMin || y > face->bbox.yMax) ++outside;
    }
    // Up to 95 percent of the points may lie outside, rounded down: of 40 points 38 may, of 10
    // points 9, and a single point must lie inside.
    return outside <= 19 * n / 20;
}

// Turns a code, or a glyph index given as one, into an index below the face's glyph count. The
// optional output is zeroed first, so after a failure it reads 0. Needs an open face.
bool FontImpl::GlyphOfCode(UInt32 char_code, bool char_code_is_gid, UInt32* glyph_index, UInt32& glyph) {
    if (glyph_index) *glyph_index = 0;
    glyph = char_code;
    if (!char_code_is_gid && !GetGlyphIndex(char_code, &glyph)) return false;
    if (glyph >= static_cast<UInt32>(std::max<FT_Long>(m_font_face->num_glyphs, 0))) return false;
    if (glyph_index) *glyph_index = glyph;
    return true;
}

// Fills the shared glyph slot and reports in font_units whether its coordinates are font units or
// those of the sized face, so the caller knows if EmScale must follow. The caller must hold the
// FreeType lock.
bool FontImpl::LoadGlyphIndex(UInt32 glyph, bool* font_units) {
    const FT_Face face = m_font_face;
    if (font_units) *font_units = !m_scaled_face;
    if (!m_scaled_face) return FT_Load_Glyph(face, glyph, kUnscaledLoad) == 0;
    const FT_Error error = FT_Load_Glyph(face, glyph, kScaledLoad);
    // The outline is tested even when the load failed: a distorted one goes to the unhinted load
    // whatever the error, while with a sane one only hinting errors do.
    if (IsHintedOutlineSane()) {
        if (!error) return true;
        if (!IsHintingError(error)) return false;
    }
    // Broken hints: the design outline in font units serves, while the face
    // stays sized for the glyphs that hint well.
    if (font_units) *font_units = true;
    return FT_Load_Glyph(face, glyph, kUnscaledLoad) == 0;
}

bool FontImpl::LoadGlyph(UInt32 char_code, bool char_code_is_gid, UInt32* glyph_index, bool* font_units) {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    if (glyph_index) *glyph_index = 0;
    if (!LoadFont()) return false;
    UInt32 glyph = 0;
    if (!GlyphOfCode(char_code, char_code_is_gid, glyph_index, glyph)) return false;
    // Taken after the font's mutex, as in GetGlyphPath; the reverse order in one place could
    // deadlock two threads.
    FT::FreeTypeLock ft_lock;
    return LoadGlyphIndex(glyph, font_units);
}

bool FontImpl::GetGlyphPath(UInt32 char_code, std::vector<UInt8>& oprs, std::vector<double>& data,
                            bool conics2cubics, const Common::Matrix2D* transform, bool char_code_is_gid,
                            UInt32* glyph_index) {
    // The outputs are emptied before anything can fail, so no path of an earlier glyph shows
    // through. SubstGlyphPath relies on this: for blank characters it returns true without
    // touching the vectors.
    if (glyph_index) *glyph_index = 0;
    oprs.clear();
    data.clear();
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    if (!LoadFont()) {
        if (!ResolveSubstitute({char_code})) return false;
        if (m_subst_kind == 1 || m_subst_kind == 2) {
            return SubstGlyphPath(char_code, oprs, data, conics2cubics, transform);
        }
        // Kind 3 looks the outline up by glyph name, and the limit of 255 keeps the index into the
        // encoding within one byte's range.
        if (m_subst_kind != 3 || char_code > 255) return false;
        const char* const* names = GetEncoding();
        if (!GetStandardGlyphOutline(GetStandardType1FontType(), names ? names[char_code] : nullptr, oprs, data,
                                     conics2cubics, GetWidth(char_code))) {
            return false;
        }
        // The caller's transform holds for the standard program too.
        MapPoints(data, transform);
        return true;
    }
    UInt32 glyph = 0;
    if (!GlyphOfCode(char_code, char_code_is_gid, glyph_index, glyph)) return false;
    bool font_units = false;
    {
        // The glyph slot is shared: load and copy under one hold.
        FT::FreeTypeLock ft_lock;
        if (!LoadGlyphIndex(glyph, &font_units)) return false;
        FT_Glyph copied = nullptr;
        if (FT_Get_Glyph(m_font_face->glyph, &copied) != 0) return false;
        const GlyphCopy copy(copied);
        if (copy->format != FT_GLYPH_FORMAT_OUTLINE) {
            Common::ReportText(KZR_SITE("glyf->format == FT_GLYPH_FORMAT_OUTLINE", "GetGlyphPath"),
                               "We don't have an outline at all");
        }
        if (!Fnt::CaptureOutline(reinterpret_cast<FT_OutlineGlyph>(copy.get())->outline, oprs, data, conics2cubics)) {
            return false;
        }
        oprs.push_back(Fnt::e_closepath);
    }
    Common::Matrix2D m;
    // Hinted coordinates need EmScale to return to font units, and the caller's transform is
    // joined to it so that the points are mapped once. Data already in font units is final when
    // there is no transform.
    if (!font_units) {
        const double s = EmScale();
        m = Common::Matrix2D(s, 0, 0, s, 0, 0);
    } else if (!transform) {
        return true;
    }
    if (transform) m = *transform * m;
    MapPoints(data, m);
    return true;
}

bool FontImpl::GetGlyphPathByName(const char* glyph_name, std::vector<UInt8>& oprs, std::vector<double>& data,
                                  bool conics2cubics, const Common::Matrix2D* transform) {
    oprs.clear();
    data.clear();
    if (!glyph_name || !LoadFont()) return false;
    FT_UInt glyph = 0;
    {
        FT::FreeTypeLock ft_lock;
        // FreeType takes the name as writable text it never changes.
        glyph = FT_Get_Name_Index(m_font_face, const_cast<char*>(glyph_name));
        if (glyph >= static_cast<FT_UInt>(std::max<FT_Long>(m_font_face->num_glyphs, 0))) return false;
        if (FT_Load_Glyph(m_font_face, glyph, kUnscaledLoad) != 0) {
            Common::ReportText(KZR_SITE("false", "GetGlyphPath"), "Failed to load the glyph");
        }
        FT_Glyph copied = nullptr;
        if (FT_Get_Glyph(m_font_face->glyph, &copied) != 0) return false;
        const GlyphCopy copy(copied);
        if (copy->format != FT_GLYPH_FORMAT_OUTLINE ||
            !Fnt::CaptureOutline(reinterpret_cast<FT_OutlineGlyph>(copy.get())->outline, oprs, data, conics2cubics)) {
            return false;
        }
        oprs.push_back(Fnt::e_closepath);
    }
    MapPoints(data, transform);
    // FT_Get_Name_Index gives 0 for an unknown name. The outline of glyph 0 has then been written
    // to the outputs, yet the result is false, so callers must test it before using the path.
    return glyph != 0;
}

// Works in two steps: first it settles u, the character or glyph to look up, then it asks the
// outline source of the substitute, passing on this font's width for the code rather than the
// substitute's own.
bool FontImpl::SubstGlyphPath(UInt32 char_code, std::vector<UInt8>& oprs, std::vector<double>& data,
                              bool conics2cubics, const Common::Matrix2D* transform) {
    UInt32 u = char_code;  // the character sought in the substitute
    UInt32 w = char_code;  // the code of the width
    if (IsSimple()) {
        Unicode units[5] = {};
        Int32 count = 0;
        UInt32 representative = 0;
        const bool mapped = MapToUnicode(char_code, &representative, units, 5, &count, true);
        count = std::min<Int32>(count, 5);
        if (mapped && count > 0) {
            // One unit is the character itself, a surrogate pair is joined, and other text is
            // drawn as a ligature or else by its first unit. The pair D835 DC00 gives 0x10000 +
            // (0x35 << 10) + 0 = 0x1D400.
            if (count == 1) {
                u = units[0];
            } else if (count == 2 && units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 &&
                       units[1] <= 0xDFFF) {
                // One character beyond U+FFFF.
                u = 0x10000 + ((UInt32{units[0]} - 0xD800) << 10) + (UInt32{units[1]} - 0xDC00);
            } else {
                const Unicode ligature = ComposeLigature(units, count);
                u = ligature ? ligature : units[0];
            }
        } else if (char_code <= 29 && !IsSymbolic()) {
            // Control codes of a text font draw nothing.
            return false;
        }
    } else {
        w = static_cast<UInt32>(m_gid_map_value);
    }
    // Only a character may change case; with m_gid_map_flag set, u is a glyph index, and
    // uppercasing it would pick another glyph.
    if (!m_gid_map_flag && IsAllCap()) u = static_cast<UInt32>(std::towupper(static_cast<wint_t>(u)));

    if (m_subst_kind == 1) {
        if (!Fnt::LoadGlyphOutline(m_subst_face, u, m_gid_map_flag, oprs, data, GetWidth(w), conics2cubics, false)) {
            return false;
        }
        MapPoints(data, transform);
        return true;
    }
    // A blank succeeds with an empty path, unlike the unmapped control codes above, which fail.
    if (!m_gid_map_flag && IsBlankCodepoint(u)) return true;
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    if (m_subst_fnt) {
        const double width = GetWidth(w);
        const bool drawn = m_gid_map_flag ? m_subst_fnt->GetGlyphPath(0, u, oprs, data, conics2cubics, width)
                                          : m_subst_fnt->GetGlyphPath(u, 0, oprs, data, conics2cubics, width);
        if (!drawn) return false;
        MapPoints(data, transform);
        return true;
    }
    // The standard font of the fallback, by the glyph name of the character.
    const char* name = u <= 0xFFFF ? Fnt::GetStandardGlyphName(static_cast<UInt16>(u)) : nullptr;
    // Characters beyond U+FFFF get no name here, so they end without an outline, as unnamed ones
    // do.
    if (!name) return false;
    const double width = GetWidth(w);
    if (!GetStandardFontImpl(m_subst_base14)) return false;
    if (!GetStandardGlyphOutline(m_subst_base14, name, oprs, data, true, width)) return false;
    MapPoints(data, transform);
    return true;
}

}  // namespace kzr::PDF

// The FreeType face utilities of FontUtil.h.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/FontLimits.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/GlyphOutline.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Fnt {

namespace {

// Halves go to the even neighbour (the default rounding mode).
double Nearest(double x) { return std::nearbyint(x); }

void PutNumber(SDF::Obj* dict, const char* key, double value) {
    dict->Put(SDF::Name(key), new SDF::Number(value));
}

// The four callbacks get the GlyphOutlineSink that CaptureOutline passes as user. They return 0 to
// let FreeType go on; any other value would end the walk and make CaptureOutline answer false.
int OnMove(const FT_Vector* to, void* user) {
    static_cast<GlyphOutlineSink*>(user)->MoveTo(to->x, to->y);
    return 0;
}
int OnLine(const FT_Vector* to, void* user) {
    static_cast<GlyphOutlineSink*>(user)->LineTo(to->x, to->y);
    return 0;
}
int OnConic(const FT_Vector* control, const FT_Vector* to, void* user) {
    static_cast<GlyphOutlineSink*>(user)->ConicTo(control->x, control->y, to->x, to->y);
    return 0;
}
int OnCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    static_cast<GlyphOutlineSink*>(user)->CubicTo(c1->x, c1->y, c2->x, c2->y, to->x, to->y);
    return 0;
}

// Unscaled: shift and delta 0, so the callbacks see font units.
const FT_Outline_Funcs kCaptureFuncs = {OnMove, OnLine, OnConic, OnCubic, 0, 0};

bool IsSeparator(char c) { return c == ' ' || c == '_' || c == '-' || c == '.'; }

// Equality when the bytes " _-." are skipped on either side.
bool EqualIgnoringSeparators(const char* a, const char* b) {
    // Both names advance in step after their separators are skipped, so "Times-New_Roman" equals
    // "TimesNewRoman". Case counts: "arial" is not "Arial".
    for (;;) {
        while (*a && IsSeparator(*a)) ++a;
        while (*b && IsSeparator(*b)) ++b;
        // Separators at the end were skipped above, so "Arial-" equals "Arial"; a name that ends
        // while the other still has letters is a mismatch.
        if (!*a || !*b) return !*a && !*b;
        if (*a != *b) return false;
        ++a;
        ++b;
    }
}

// A null text matches nothing, which lets IsFaceOfFamily pass on a face without a style name.
bool Is(const char* text, const char* literal) { return text && std::strcmp(text, literal) == 0; }

}  // namespace

// Works in two stages: entries scaled from the face's own units, then, for a scalable face only,
// entries measured on glyphs loaded at 1000 pixels to the em. The face keeps that size and the
// last loaded glyph afterwards, so a caller that relies on another size has to set it again.
bool FreeTypeInitFontDescriptor(FT_FaceRec_* face, SDF::Obj* dict) {
    FT::FreeTypeLock lock;
    // Bitmap faces have no units per em: their numbers are taken as they
    // stand rather than divided by zero.
    const double upem = face->units_per_EM ? face->units_per_EM : 1000;
    dict->Put(SDF::Name("Type"), new SDF::Name("FontDescriptor"));
    if (face->family_name) {
        std::string name;
        for (const char* p = face->family_name; *p; ++p) {
            // "Times New Roman" becomes TimesNewRoman. A face with no family name, or one of
            // spaces only, leaves FontName unset.
            if (*p != ' ') name.push_back(*p);
        }
        if (!name.empty()) dict->Put(SDF::Name("FontName"), new SDF::Name(name));
    }
    const double ascent = Nearest(face->ascender * 1000.0 / upem);
    PutNumber(dict, "Ascent", ascent);
    PutNumber(dict, "Descent", Nearest(face->descender * 1000.0 / upem));
    auto* box = new SDF::Array();
    dict->Put(SDF::Name("FontBBox"), box);
    for (FT_Pos v : {face->bbox.xMin, face->bbox.yMin, face->bbox.xMax, face->bbox.yMax}) {
        box->PushBack(new SDF::Number(Nearest(v * 1000.0 / upem)));
    }
    PutNumber(dict, "ItalicAngle", 0);
    // The bits add up: a fixed-pitch italic face gives 4 | 1 | 64 = 69.
    Int32 flags = 4;
    if (FT_IS_FIXED_WIDTH(face)) flags |= 1;
    if (face->style_flags & FT_STYLE_FLAG_ITALIC) flags |= 64;
    PutNumber(dict, "Flags", flags);
    // The glyph measurements below need a face that can be scaled. With false the descriptor is
    // left without CapHeight, StemV, AvgWidth and MaxWidth.
    if (!FT_IS_SCALABLE(face)) return false;
    const FT_Error error = FT_Set_Char_Size(face, 0, 64000, 72, 72);
    if (error) Common::ReportText(KZR_SITE("!error", "FreeTypeInitFontDescriptor"), "There was an error reading the font");
    double cap_height = ascent;
    // An integer division of 26.6 units: 45860 / 64 gives 716, the fraction dropped.
    if (FT_Load_Char(face, 'X', FT_LOAD_DEFAULT) == 0) cap_height = face->glyph->metrics.height / 64;
    double stem_v = 0;
    if (FT_Load_Char(face, 'l', FT_LOAD_DEFAULT) == 0) stem_v = face->glyph->metrics.width / 64;
    const double max_width = Nearest(face->max_advance_width * 1000.0 / upem);
    double avg_width = max_width;
    // The index is 0 when the face has no 'x', and AvgWidth is then the advance of glyph 0. The
    // maximum width stays only when the index is out of range or the load fails.
    const FT_UInt x_glyph = FT_Get_Char_Index(face, 'x');
    if (x_glyph < static_cast<FT_UInt>(face->num_glyphs) && FT_Load_Glyph(face, x_glyph, FT_LOAD_DEFAULT) == 0) {
        avg_width = face->glyph->advance.x / 64;
    }
    PutNumber(dict, "CapHeight", cap_height);
    PutNumber(dict, "StemV", stem_v);
    PutNumber(dict, "AvgWidth", avg_width);
    PutNumber(dict, "MaxWidth", max_width);
    return true;
}

// A nonzero char_code decides the glyph and the glyph argument is then ignored; it counts only
// with code 0. The advance is in pixels of the size the face has at the time, so it is in
// thousandths of an em only after the face was set to 1000 pixels per em. On false, width is left
// as it was.
bool GetFaceGlyphWidth(FT_FaceRec_* face, UInt32 char_code, UInt32 glyph, Int32& width, bool strict) {
    FT::FreeTypeLock lock;
    if (char_code != 0) glyph = FT_Get_Char_Index(face, char_code);
    if (glyph == 0 && strict) return false;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0) return false;
    width = static_cast<Int32>(face->glyph->advance.x / 64);
    return true;
}

// Appends the glyph to oprs and points without clearing them. On false they may already hold part
// of the glyph, so their contents count only when the answer is true. declared_width is in
// thousandths of an em.
bool LoadGlyphOutline(FT_FaceRec_* face, UInt32 value, bool is_glyph_index, std::vector<UInt8>& oprs,
                      std::vector<double>& points, double declared_width, bool conic_to_cubic, bool strict) {
    if (!face) return false;
    FT::FreeTypeLock lock;
    const FT_UInt glyph = is_glyph_index ? value : FT_Get_Char_Index(face, value);
    if (glyph == 0 && strict) return false;
    if (glyph >= static_cast<FT_UInt>(face->num_glyphs)) return false;
    // Without scaling and hinting the points come in font units, whatever size the face was last
    // set to.
    constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_LINEAR_DESIGN;
    if (FT_Load_Glyph(face, glyph, kLoadFlags) != 0) return false;
    const FT_Pos advance = face->glyph->metrics.horiAdvance;
    // FT_Get_Glyph makes a copy that belongs to this function; both ways out after it have to
    // release it with FT_Done_Glyph.
    FT_Glyph copy = nullptr;
    const FT_Error error = FT_Get_Glyph(face->glyph, &copy);
    if (error) Common::Report(KZR_SITE("!error", "LoadGlyphOutline"), "Failed to load glyph (FreeType error %d)", error);
    const size_t first_point = points.size();
    // A glyph that is no outline adds no points and still succeeds, with a lone closepath.
    if (copy->format == FT_GLYPH_FORMAT_OUTLINE &&
        !CaptureOutline(reinterpret_cast<FT_OutlineGlyph>(copy)->outline, oprs, points, conic_to_cubic)) {
        FT_Done_Glyph(copy);
        return false;
    }
    oprs.push_back(e_closepath);
    FT_Done_Glyph(copy);
    // The narrowing below divides by this value.
    if (face->units_per_EM == 0) return false;
    if (advance > 0) {
        // An advance of 1200 at 2048 units to the em is 0.586 em; a declared width of 500 gives f
        // = 0.853, so a point at x = 1000 moves to 853.
        const double f = (declared_width / 1000.0) / (static_cast<double>(advance) / face->units_per_EM);
        // Narrowed to the declared width, never widened; a negative or NaN
        // width from a damaged /Widths must not mirror or erase the glyph.
        if (f >= 0 && f < 1) {
            // Starts at the first point of this glyph, leaving points the caller had before
            // untouched, and steps by two so that only x changes.
            for (size_t i = first_point; i < points.size(); i += 2) points[i] *= f;
        }
    }
    return true;
}

bool CaptureOutline(const FT_Outline& outline, std::vector<UInt8>& oprs, std::vector<double>& points,
                    bool conic_to_cubic) {
    // Counts below zero come from no valid outline; as unsigned they exceed
    // the limits.
    const UInt32 n_points = static_cast<UInt32>(static_cast<Int32>(outline.n_points));
    const UInt32 n_contours = static_cast<UInt32>(static_cast<Int32>(outline.n_contours));
    if (n_points > kGlyphOutlineMaxPoints || n_contours > kGlyphOutlineMaxContours) {
        // An oversized outline is refused with a warning instead of an exception, before anything
        // is appended, so only this glyph is lost.
        Common::Warn(KZR_SITE("n_points <= kGlyphOutlineMaxPoints", "CaptureOutline"),
                     "Glyph outline of %d points and %d contours refused", outline.n_points, outline.n_contours);
        return false;
    }
    GlyphOutlineSink sink;
    sink.m_oprs = &oprs;
    sink.m_data = &points;
    sink.m_conic_to_cubic = conic_to_cubic;
    // FreeType does not change the outline it walks.
    return FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &kCaptureFuncs, &sink) == 0;
}

// The first test ignores separators but not case. The aliases after it are the reverse: the
// requested name may be in any case, while the face's family must match exactly. They work one way
// only: a request for Arial accepts an Arimo face, but a request for Arimo does not accept Arial.
// A null family or request matches nothing.
bool IsFaceOfFamily(const char* face_family, const char* face_style, const char* requested) {
    if (!face_family || !requested) return false;
    if (EqualIgnoringSeparators(face_family, requested)) return true;
    const StringRef req(requested);
    if (req.EqualsIgnoreCase("Times New Roman") && Is(face_family, "Liberation Serif")) return true;
    if (req.EqualsIgnoreCase("Arial") && (Is(face_family, "Open Sans") || Is(face_family, "Arimo"))) return true;
    if (req.EqualsIgnoreCase("Arial Narrow") && Is(face_family, "Arial") && Is(face_style, "Narrow")) return true;
    if (req.EqualsIgnoreCase("Arial Unicode") && Is(face_family, "Arial Unicode MS")) return true;
    return false;
}

}  // namespace kzr::PDF::Fnt

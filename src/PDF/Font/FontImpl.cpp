#include "PDF/Font/FontImpl.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/CMap.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

SDF::Obj* FindIn(SDF::Obj* dict, const char* key) {
    return dict ? dict->FindObj(SDF::Name(key)) : nullptr;
}

// A number value, or nothing for absent and wrong-typed values.
bool NumberOf(SDF::Obj* value, double& out) {
    if (!SDF::Obj::IsNumber(value)) return false;
    out = value->GetNumber();
    return true;
}

[[noreturn]] void ReportType0Only(const char* function) {
    Common::ReportText(KZR_SITE("false", function), "This method can be used only on Type0 font");
}

}  // namespace

// Construction and type -------------------------------------------------------

FontImpl::FontImpl(SDF::Obj* font_dict)
    : mp_font_dict(font_dict), mp_doc(font_dict ? font_dict->GetDoc() : nullptr) {
    ReadFontDescriptorNoVirtual();
}

FontImpl::~FontImpl() {
    if (m_font_face) {
        FT::FreeTypeLock lock;
        FT_Done_Face(m_font_face);
        m_font_face = nullptr;
    }
    delete mp_to_unicode;
}

int FontImpl::GetTypeFromDict(SDF::Obj* font_dict) {
    SDF::Obj* subtype = font_dict->Get(SDF::Name("Subtype"))->second->Resolve(true);
    const char* name = subtype->GetName();
    if (std::strcmp(name, "Type1") == 0) return Font::e_Type1;
    if (std::strcmp(name, "TrueType") == 0 || std::strcmp(name, "OpenType") == 0) return Font::e_TrueType;
    if (std::strcmp(name, "Type0") == 0) return Font::e_Type0;
    if (std::strcmp(name, "Type3") == 0) return Font::e_Type3;
    if (std::strcmp(name, "MMType1") == 0) return Font::e_MMType1;
    if (std::strcmp(name, "CIDFontType0") == 0) return Font::e_CIDType0;
    if (std::strcmp(name, "CIDFontType2") == 0) return Font::e_CIDType2;
    return Font::e_Type1;
}

FontImpl* FontImpl::CreateFromDict(SDF::Obj* font_dict) {
    const int code = GetTypeFromDict(font_dict);
    std::unique_ptr<FontImpl> font;
    switch (code) {
        // The font classes are added here as they are built.
        default:
            break;
    }
    if (!font) Common::Report(KZR_SITE("font", "CreateFromDict"), "Font type %d is not supported", code);
    return font.release();
}

// Descriptor ------------------------------------------------------------------

void FontImpl::ReadFontDescriptor() { ReadFontDescriptorNoVirtual(); }

void FontImpl::ReadFontDescriptorNoVirtual() {
    mp_font_descriptor = nullptr;
    m_embedded = false;
    m_missing_width = 0;
    m_ascent_descent_given = false;
    m_ascent = 950;
    m_flags = 0;
    m_descent = -350;
    m_bbox.Set(0, 0, 0, 0);
    if (!mp_font_dict) return;
    mp_font_descriptor = FindIn(mp_font_dict, "FontDescriptor");
    if (!mp_font_descriptor) return;
    SDF::Obj* fd = mp_font_descriptor;
    m_embedded = FindIn(fd, "FontFile") || FindIn(fd, "FontFile2") || FindIn(fd, "FontFile3");
    double value = 0;
    if (NumberOf(FindIn(fd, "Flags"), value) && std::isfinite(value)) {
        // Truncated to 64 bits, the low 32 kept; out-of-range values are
        // damage and count as no flags.
        if (std::fabs(value) < 9.2e18) m_flags = static_cast<UInt32>(static_cast<Int64>(value));
    }
    if (NumberOf(FindIn(fd, "MissingWidth"), value) && std::isfinite(value)) m_missing_width = value;
    bool ascent_given = false;
    if (NumberOf(FindIn(fd, "Ascent"), value) && value != 0 && std::isfinite(value)) {
        m_ascent = value;
        ascent_given = true;
    }
    if (NumberOf(FindIn(fd, "Descent"), value) && value != 0 && std::isfinite(value)) {
        m_descent = value > 0 ? -value : value;
        m_ascent_descent_given = ascent_given;
    }
    ReadDescriptorBBox();
}

bool FontImpl::ReadDescriptorBBox() {
    SDF::Obj* box = FindIn(mp_font_descriptor, "FontBBox");
    if (!box || !box->IsArray() || box->Size() != 4) return false;
    double v[4];
    for (UInt32 i = 0; i < 4; ++i) {
        // A non-number or non-finite corner makes the whole box unusable.
        if (!NumberOf(box->GetAt(i), v[i]) || !std::isfinite(v[i])) return false;
    }
    Rect r(v[0], v[1], v[2], v[3]);
    r.Normalize();
    m_bbox.Set(r.x1, r.y1, r.x2, r.y2);
    return true;
}

SDF::Obj* FontImpl::GetDescriptor() const { return mp_font_descriptor; }
bool FontImpl::IsEmbedded() const { return m_embedded; }
double FontImpl::GetMissingWidth() const { return m_missing_width; }
bool FontImpl::IsFixedWidth() const { return (m_flags & e_fixed_pitch) != 0; }
bool FontImpl::IsSerif() const { return (m_flags & e_serif) != 0; }
bool FontImpl::IsSymbolic() const { return (m_flags & e_symbolic) != 0 && (m_flags & e_nonsymbolic) == 0; }
bool FontImpl::IsItalic() const { return (m_flags & e_italic) != 0; }
bool FontImpl::IsAllCap() const { return (m_flags & e_all_cap) != 0; }
bool FontImpl::IsForceBold() const { return (m_flags & e_force_bold) != 0; }

// Names -----------------------------------------------------------------------

const char* FontImpl::GetName() {
    SDF::Obj* base = FindIn(mp_font_dict, "BaseFont");
    if (!base) return "";
    base = base->Resolve(true);
    if (!base) return "";
    if (base->IsName()) return base->GetName();
    if (base->IsString()) {
        std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
        m_name_buf = base->GetAsPDFText();
        return m_name_buf.c_str();
    }
    return "";
}

const char* FontImpl::GetFamilyName() {
    if (LoadFont()) {
        std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
        if (m_font_face && m_font_face->family_name) return m_font_face->family_name;
        return m_name_buf.c_str();
    }
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    if (!m_name_buf.empty()) return m_name_buf.c_str();
    if (mp_font_descriptor) {
        SDF::Obj* family = FindIn(mp_font_descriptor, "FontFamily");
        if (family) family = family->Resolve(true);
        if (family && family->IsString()) {
            m_name_buf = family->GetAsPDFText();
        } else if (family && family->IsName()) {
            m_name_buf = family->GetName();
        }
    } else {
        m_name_buf = "unknown";
    }
    return m_name_buf.c_str();
}

bool FontImpl::IsSubsetted() {
    const char* name = GetName();
    const char* plus = std::strchr(name, '+');
    return plus && plus - name == 6 && std::strlen(name) > 7;
}

// Metrics ---------------------------------------------------------------------

UInt16 FontImpl::GetUnitsPerEm() {
    if (!LoadFont()) return 1000;
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    return m_font_face->units_per_EM ? m_font_face->units_per_EM : 1000;
}

double FontImpl::GetAscent() {
    if (LoadFont()) {
        std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
        if (m_font_face->units_per_EM) return m_font_face->ascender * 1000.0 / m_font_face->units_per_EM;
    }
    return m_ascent;
}

double FontImpl::GetDescent() {
    if (LoadFont()) {
        std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
        if (m_font_face->units_per_EM) return m_font_face->descender * 1000.0 / m_font_face->units_per_EM;
    }
    return m_descent;
}

const Rect& FontImpl::GetBBox() {
    // Without a program the substitute would be set up here; until one can
    // be, the descriptor's box stands.
    if (!LoadFont()) return m_bbox;
    if (m_bbox.Width() * m_bbox.Height() != 0) return m_bbox;
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    ReadDescriptorBBox();
    return m_bbox;
}

Rect FontImpl::GetBBoxForSelection() {
    Rect r = GetBBox();
    if (LoadFont()) {
        std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
        const double u = m_font_face->units_per_EM;
        if (u > 0) {
            const int a = m_font_face->height + m_font_face->descender;
            const int d = m_font_face->descender;
            const double s = u / 1000.0;
            const double k = 1.0 / s;
            const double t = a * k;
            if (t > 1.1 * r.y1 || d != 0) {
                if (3 * t > r.y2) {
                    r.y1 *= s;
                    r.y2 *= s;
                } else {
                    r.y2 = t;
                    r.y1 = k * d;
                }
            } else {
                r.y2 = t;
                r.y1 = k * d;
            }
            if (m_ascent_descent_given && u == 1000) r.y1 = std::max(r.y1, m_descent);
            r.x1 *= s;
            r.x2 *= s;
        }
    }
    double h = 0;
    if (mp_font_descriptor && NumberOf(FindIn(mp_font_descriptor, "XHeight"), h) && h > 0 &&
        r.y2 - r.y1 > 3 * h) {
        r.y2 = 2 * h;
        r.y1 = 2 * (-h) * 0.2;
    }
    return r;
}

// Glyphs ----------------------------------------------------------------------

bool FontImpl::GetGlyphPath(UInt32 char_code, std::vector<UInt8>& oprs, std::vector<double>& data,
                            bool conics2cubics, const Common::Matrix2D* transform, bool char_code_is_gid,
                            UInt32* glyph_index) {
    if (!LoadFont()) return false;
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    const size_t first_point = data.size();
    // No declared width: the outline keeps the program's own advance.
    if (!Fnt::LoadGlyphOutline(m_font_face, char_code, char_code_is_gid, oprs, data,
                               std::numeric_limits<double>::infinity(), conics2cubics, false)) {
        return false;
    }
    if (glyph_index) {
        FT::FreeTypeLock ft_lock;
        *glyph_index = char_code_is_gid ? char_code : FT_Get_Char_Index(m_font_face, char_code);
    }
    const double scale = 1000.0 / (m_font_face->units_per_EM ? m_font_face->units_per_EM : 1000);
    for (size_t i = first_point; i + 1 < data.size(); i += 2) {
        double x = data[i] * scale;
        // Captured outlines have y negated; glyph space has y up.
        double y = -data[i + 1] * scale;
        if (transform) transform->Mult(x, y);
        data[i] = x;
        data[i + 1] = y;
    }
    return true;
}

bool FontImpl::ValidateGlyphOutlines(UInt32 char_code) {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    if (!LoadFont()) return false;
    FT::FreeTypeLock ft_lock;
    const FT_UInt glyph = FT_Get_Char_Index(m_font_face, char_code);
    if (FT_Load_Glyph(m_font_face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
        return false;
    }
    return (m_font_face->glyph->outline.flags & (16 | 64)) == 0;
}

bool FontImpl::IsVisible(UInt32 char_code) {
    if (GetType() == Font::e_Type3) return true;
    std::vector<UInt8> oprs;
    std::vector<double> data;
    GetGlyphPath(char_code, oprs, data, false, nullptr, false, nullptr);
    return oprs.size() > 2;
}

bool FontImpl::GetGlyphIndex(UInt32, UInt32* glyph_index) {
    if (glyph_index) *glyph_index = 0;
    return false;
}

double FontImpl::GetBuiltInWidth(UInt32 char_code) {
    if (!LoadFont()) return 0;
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    FT::FreeTypeLock ft_lock;
    const FT_UInt glyph = FT_Get_Char_Index(m_font_face, char_code);
    if (FT_Load_Glyph(m_font_face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
        return 0;
    }
    return static_cast<double>(m_font_face->glyph->metrics.horiAdvance);
}

double FontImpl::GetGIDHorzAdvance(UInt32 glyph_index) {
    if (!LoadFont()) return 0;
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    FT::FreeTypeLock ft_lock;
    if (glyph_index >= static_cast<UInt32>(m_font_face->num_glyphs)) return 0;
    if (FT_Load_Glyph(m_font_face, glyph_index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
        return 0;
    }
    const double u = m_font_face->units_per_EM ? m_font_face->units_per_EM : 1000;
    return m_font_face->glyph->metrics.horiAdvance * 1000.0 / u;
}

double FontImpl::GetGIDVertAdvance(UInt32 glyph_index) {
    if (!LoadFont()) return 0;
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    FT::FreeTypeLock ft_lock;
    if (glyph_index >= static_cast<UInt32>(m_font_face->num_glyphs)) return 0;
    if (FT_Load_Glyph(m_font_face, glyph_index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
        return 0;
    }
    const double u = m_font_face->units_per_EM ? m_font_face->units_per_EM : 1000;
    return m_font_face->glyph->metrics.vertAdvance * 1000.0 / u;
}

double FontImpl::GetGIDDescender(UInt32) {
    if (!LoadFont()) return m_descent;
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    const double u = m_font_face->units_per_EM ? m_font_face->units_per_EM : 1000;
    return m_font_face->descender * 1000.0 / u;
}

void FontImpl::GetCmapInfo(UInt32* count, Int32* flags) {
    if (count) *count = 0;
    if (flags) *flags = 0;
    if (!LoadFont()) return;
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    if (count) *count = static_cast<UInt32>(m_font_face->num_charmaps);
}

// Base answers ----------------------------------------------------------------

bool FontImpl::IsSimple() const { return false; }
void FontImpl::SetHMode(bool) {}
double FontImpl::GetVerticalAdvance(UInt32, double*, double*) { ReportType0Only("GetVerticalAdvance"); }
bool FontImpl::MapToCharcode(UInt32, UInt32*) { return false; }
bool FontImpl::CanMapToByteEncoding(const UString&, bool) { return false; }
bool FontImpl::HasIdentityCIDToGIDMap() { return false; }
std::string FontImpl::GetOrdering() { return std::string(); }
SDF::Obj* FontImpl::GetDescriptorFontName() const { return FindIn(mp_font_descriptor, "FontName"); }

SDF::Obj* FontImpl::GetEmbeddedFont() const {
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
        if (SDF::Obj* file = FindIn(mp_font_descriptor, key)) return file;
    }
    return nullptr;
}

UInt64 FontImpl::GetEmbeddedFontBufSize() const {
    SDF::Obj* file = GetEmbeddedFont();
    if (!file) return 0;
    file = file->Resolve(true);
    return file && file->IsStream() ? file->GetRawStreamLength() : 0;
}

int FontImpl::GetStandardType1FontType() { return Font::e_null; }
bool FontImpl::IsCFF() { return false; }
const Rect& FontImpl::GetFontBBoxRect() { return m_bbox; }
Common::Matrix2D FontImpl::GetType3FontMatrix() { return Common::Matrix2D(); }
SDF::Obj* FontImpl::GetType3GlyphStream(UInt32) { return nullptr; }
Font FontImpl::GetDescendant() { ReportType0Only("GetDescendant"); }
UInt32 FontImpl::MapToCID(UInt32) { ReportType0Only("MapToCID"); }
int FontImpl::MapToCID(const UInt8*, int, UInt32*, UInt32*) { ReportType0Only("MapToCID"); }
void FontImpl::SetToUnicode(Fnt::CMap*) {}
bool FontImpl::HasOnlyEmptyGlyphs() { return false; }

void FontImpl::ClearSubstCache() {
    if (!mp_font_dict) return;
    mp_font_dict->Erase(SDF::Name("__kzrGlyphWidths"));
    mp_font_dict->Erase(SDF::Name("__kzrScaling"));
}

Int32 FontImpl::GetSubstIDNumber() { return 0; }

bool FontImpl::LoadFont() {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    return m_font_face != nullptr;
}

}  // namespace kzr::PDF

/*
 * Sets up a Type 1 font and maps its one-byte codes to glyphs through glyph names. The constructor
 * settles the table of 256 names in a fixed order: a base encoding, or else the program's own
 * encoding or the standard names, then the built-in names of Symbol and ZapfDingbats, then the
 * dictionary's differences. GetGlyphIndex later turns the finished names into glyph indices and
 * keeps them. Work on the FreeType face takes the font mutex before the FreeType lock.
 */
#include "PDF/Font/Type1Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

#include "Common/Exception.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/Base14WidthsTables.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/GlyphNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::Fnt {

namespace {

// Glyph names read from a program are cut to the size FreeType is asked for.
constexpr unsigned kProgramGlyphNameBytes = 2048;

// These maps give the codes of the Type 1 program itself, which the Unicode map that FreeType
// derives from glyph names does not.
bool IsAdobeEncoding(FT_Encoding encoding) {
    return encoding == FT_ENCODING_ADOBE_CUSTOM || encoding == FT_ENCODING_ADOBE_STANDARD ||
           encoding == FT_ENCODING_ADOBE_EXPERT || encoding == FT_ENCODING_ADOBE_LATIN_1;
}

}  // namespace

Type1Font::Type1Font(SDF::Obj* font_dict) : Type1Font(font_dict, nullptr, nullptr, 0) {}

Type1Font::Type1Font(SDF::Obj* font_dict, SDF::SDFDoc* owner) : Type1Font(font_dict, owner, nullptr, 0) {}

Type1Font::Type1Font(SDF::Obj* font_dict, SDF::SDFDoc* owner, const UInt8* known_program, UInt64 known_size)
    : SimpleFont(font_dict), mp_owner(owner) {
    // Before the encoding is read: that opens the program.
    UseKnownProgram(known_program, known_size);
    m_base14_type = GetStandardFontIndex(GetName(), nullptr, 0);

    // Metrics of a font that brings no descriptor.
    bool builtin_record = false;
    if (m_base14_type < kNotStandardFont) {
        builtin_record = true;
        if (!mp_font_descriptor) UseBuiltInMetrics(m_base14_type);
    } else if (!mp_font_descriptor) {
        KZR_WARN("m_base14_type != Font::e_null", "Non-standard type 1 font");
        // A font that is neither standard nor described still needs an ascent, a descent and a
        // box, so Helvetica's stand in.
        UseBuiltInMetrics(Font::e_helvetica);
    }

    if (!ReadBaseEncoding()) {
        if (m_embedded) {
            // An embedded program brings its own encoding.
            if (!ReadProgramEncoding()) SetGlyphNames(nullptr);
        } else {
            SetGlyphNames(kStandardEncodingNames);
            m_encoding_kind = kEncodingStandard;
        }
    }
    // Symbol and ZapfDingbats have glyph sets of their own, so their names replace even a base
    // encoding read above. m_embedded is tested at this point because ReadProgramEncoding may just
    // have cleared it.
    if (builtin_record && !m_embedded && (m_base14_type == Font::e_symbol || m_base14_type == Font::e_zapf_dingbats)) {
        SetGlyphNames(kBase14FontData[m_base14_type].m_encoding);
        m_encoding_kind = kEncodingWinAnsi;
    }
    // Applied after the tables above, which would otherwise overwrite the single names set here.
    AddEncodingDifferences();
    InitWidths();
}

Type1Font::~Type1Font() = default;

void Type1Font::UseBuiltInMetrics(Int32 index) {
    const StandardFontRecord record = FontUtil::GetBase14Font(index);
    m_ascent = record.m_ascent;
    m_descent = record.m_descent;
    m_bbox.Set(record.m_bbox[0], record.m_bbox[1], record.m_bbox[2], record.m_bbox[3]);
}

// Returns false when the program does not open. True covers two results: names read from the
// program, or, after an exception, the standard names with the program given up.
bool Type1Font::ReadProgramEncoding() {
    try {
        if (!LoadFont()) return false;
        SetGlyphNames(nullptr);
        std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
        FT::FreeTypeLock ft_lock;
        FT_CharMap chosen = nullptr;
        for (FT_Int i = 0; i < m_font_face->num_charmaps && !chosen; ++i) {
            if (IsAdobeEncoding(m_font_face->charmaps[i]->encoding)) chosen = m_font_face->charmaps[i];
        }
        // Without an Adobe map the first charmap with a known encoding is taken; failing that, the
        // face keeps the one it has.
        for (FT_Int i = 0; i < m_font_face->num_charmaps && !chosen; ++i) {
            if (m_font_face->charmaps[i]->encoding != FT_ENCODING_NONE) chosen = m_font_face->charmaps[i];
        }
        if (chosen) FT_Set_Charmap(m_font_face, chosen);
        char name[kProgramGlyphNameBytes];
        FT_UInt glyph = 0;
        // Codes repeat at most once per glyph; the walk ends at glyph 0.
        for (FT_ULong code = FT_Get_First_Char(m_font_face, &glyph); glyph != 0;
             code = FT_Get_Next_Char(m_font_face, code, &glyph)) {
            if (code > 255) continue;
            if (FT_Get_Glyph_Name(m_font_face, glyph, name, sizeof name) != 0) continue;
            SetOwnGlyphName(static_cast<UInt32>(code), name, std::strlen(name));
        }
        return true;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
    }
    // The program is given up: its encoding could not be read.
    {
        // The locks taken in the try block are gone after unwinding, so the cleanup takes them
        // again in the same order. Clearing the pointer keeps the face from being closed twice.
        std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
        m_embedded = false;
        if (m_font_face) {
            FT::FreeTypeLock ft_lock;
            FT_Done_Face(m_font_face);
            m_font_face = nullptr;
        }
    }
    SetGlyphNames(kStandardEncodingNames);
    m_encoding_kind = kEncodingNone;
    return true;
}

// The table is built on the first call that can open the program. A code without a name, or with
// one the program lacks, gives index 0 and still returns true.
bool Type1Font::GetGlyphIndex(UInt32 char_code, UInt32* glyph_index) {
    if (!m_glyph_index_built && !LoadFont()) {
        if (glyph_index) *glyph_index = 0;
        return false;
    }
    {
        // The font mutex first, as every glyph operation takes it.
        std::lock_guard<std::recursive_mutex> font_lock(m_font_mutex);
        std::lock_guard<std::mutex> lock(m_glyph_index_mutex);
        if (!m_glyph_index_built) {
            FT::FreeTypeLock ft_lock;
            for (UInt32 c = 0; c < 256; ++c) {
                // FreeType takes the name as writable text it never changes.
                m_glyph_index[c] = m_glyph_names[c]
                                       ? FT_Get_Name_Index(m_font_face, const_cast<char*>(m_glyph_names[c]))
                                       : 0;
            }
            m_glyph_index_built = true;
        }
    }
    // Code 300 throws here, but the check follows the loading: without a program the call has
    // already returned false.
    if (char_code > 255) {
        Common::ReportText({"char_code<256", __LINE__, "PDF/Font/Type1Font", "GetGlyphIndex"}, "Invalid charcode");
    }
    if (glyph_index) *glyph_index = m_glyph_index[char_code];
    return true;
}

bool Type1Font::IsCFF() {
    SDF::Obj* file = FindFontEntry(mp_font_descriptor, "FontFile3");
    if (!file) return false;
    SDF::Obj* subtype = file->Get(SDF::Name("Subtype"))->second->Resolve(true);
    if (!subtype || !subtype->IsName()) return false;
    return std::strcmp(subtype->GetName(), "Type1C") == 0 || std::strcmp(subtype->GetName(), "CIDFontType0C") == 0;
}

}  // namespace kzr::PDF::Fnt

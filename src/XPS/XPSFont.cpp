#include "XPS/XPSFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cctype>
#include <cstdlib>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "FontSupport/CharMapChoice.h"
#include "FontSupport/FreeTypeHandle.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "XPS/FixedPage.h"
#include "XPS/Package.h"
#include "XPS/URI.h"

namespace kzr::xps {

namespace {

constexpr char kFile[] = "XPS/XPSFont";
// No scaling, hinting or bitmaps, and advances from the glyph itself.
constexpr FT_Int32 kMetricsLoadFlags =
    FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH;
constexpr std::size_t kReadStep = 2048;
constexpr UInt32 kSymbolBlocks[] = {0xF000, 0xF100, 0xF200};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

double PerEm(double units, const FT_Face face) {
    return face->units_per_EM ? units / face->units_per_EM * 100.0 : 0.0;
}

}  // namespace

void XPSFont::ObfuscationKey(const std::string& part_name, UInt8 (&key)[16]) {
    const std::size_t slash = part_name.rfind('/');
    const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    std::size_t end = part_name.rfind('.');
    if (end == std::string::npos || end < begin) end = part_name.size();
    const std::string guid = part_name.substr(begin, end - begin);
    int count = 0;
    std::size_t i = 0;
    bool valid = true;
    while (valid && i < guid.size()) {
        // A dash may only stand between two digit pairs.
        if (guid[i] == '-' && count > 0 && count < 16) {
            ++i;
            continue;
        }
        const int high = HexValue(guid[i]);
        const int low = i + 1 < guid.size() ? HexValue(guid[i + 1]) : -1;
        if (high < 0 || low < 0 || count == 16) {
            valid = false;
            break;
        }
        key[15 - count] = UInt8(high * 16 + low);
        ++count;
        i += 2;
    }
    if (!valid || count != 16) {
        Common::ReportText({"count == 16", __LINE__, kFile, "ObfuscationKey"},
                           "The name of an obfuscated font part must hold a GUID of 32 hexadecimal digits.");
    }
}

void XPSFont::Deobfuscate(std::vector<unsigned char>& data, const UInt8 (&key)[16]) noexcept {
    if (data.size() <= 32) return;
    for (std::size_t i = 0; i < 32; ++i) data[i] ^= key[i % 16];
}

XPSFont::XPSFont(const URI& part_name, const Package& package) {
    m_part = package.OpenPart(part_name);
    m_obfuscated = package.GetContentType(part_name.GetText()) == kObfuscatedFontContentType;
    if (m_obfuscated) ObfuscationKey(part_name.GetText(), m_key);
    Load();
}

XPSFont::~XPSFont() {
    if (mp_face && m_handle) m_handle->DoneFace(mp_face);
}

void XPSFont::ReadPart() {
    if (m_read) return;
    m_read = true;
    if (!m_part) return;
    Filters::FilterReader reader(m_part.get());
    unsigned char step[kReadStep];
    for (;;) {
        const UInt64 n = reader.Read(step, sizeof step);
        if (n == 0) break;
        if (m_data.size() + n > kMaxFontPartBytes) {
            // Too large to be a font we measure: treated as one that does not open.
            m_data.clear();
            m_data.shrink_to_fit();
            return;
        }
        m_data.insert(m_data.end(), step, step + n);
        if (n < sizeof step) break;
    }
    if (m_obfuscated) Deobfuscate(m_data, m_key);
}

void XPSFont::Load() {
    if (mp_face) return;
    try {
        ReadPart();
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        m_data.clear();
    }
    if (m_data.empty()) return;
    if (!m_handle) {
        const std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary();
        m_handle = library ? library->GetFreeTypeHandle() : std::make_shared<FT::FreeTypeHandle>();
    }
    FT_Open_Args args = {};
    args.flags = FT_OPEN_MEMORY;
    args.memory_base = m_data.data();
    args.memory_size = static_cast<FT_Long>(m_data.size());
    FT_Face face = nullptr;
    if (m_handle->OpenFace(args, 0, &face) != 0 || !face) return;
    mp_face = face;

    const FontSupport::CharMapChoice choice = FontSupport::ChooseCharMap(*face);
    if (face->num_charmaps > 0 && choice.index < face->num_charmaps) {
        (void)FT_Set_Charmap(face, face->charmaps[choice.index]);
    }
    const bool symbol = choice.kind == FontSupport::e_cmap_symbol;
    m_glyphs.clear();
    for (UInt32 code = 0; code <= 0xFFFF; ++code) {
        FT_UInt glyph = FT_Get_Char_Index(face, code);
        // Symbol fonts keep their glyphs in a private-use block.
        for (std::size_t b = 0; glyph == 0 && symbol && b < std::size(kSymbolBlocks); ++b) {
            glyph = FT_Get_Char_Index(face, kSymbolBlocks[b] + code);
        }
        if (glyph != 0) m_glyphs.emplace(code, UInt32(glyph));
    }
}

bool XPSFont::GetGlyphIndex(UInt32 code, UInt32& glyph) const {
    const auto it = m_glyphs.find(code);
    if (it == m_glyphs.end()) return false;
    glyph = it->second;
    return true;
}

void XPSFont::LoadGlyph(UInt32 glyph, const char* function) {
    const FT_Error error = FT_Load_Glyph(mp_face, glyph, kMetricsLoadFlags);
    if (error) Common::ReportText({"!error", __LINE__, kFile, function}, "Font does not contain the given glyph index.");
}

double XPSFont::GetGIDHorzAdvance(UInt32 glyph) {
    Load();
    if (!mp_face) return -1;
    LoadGlyph(glyph, "GetGIDHorzAdvance");
    return PerEm(double(mp_face->glyph->metrics.horiAdvance), mp_face);
}

double XPSFont::GetGIDVertAdvance(UInt32 glyph) {
    Load();
    if (!mp_face) return -1;
    LoadGlyph(glyph, "GetGIDVertAdvance");
    return PerEm(double(mp_face->glyph->metrics.vertAdvance), mp_face);
}

double XPSFont::GetGIDDescender(UInt32 glyph) {
    Load();
    if (!mp_face) return -1;
    LoadGlyph(glyph, "GetGIDDescender");
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(mp_face, FT_SFNT_OS2));
    double descender = 0;
    if (os2 && os2->version != 0xFFFF) {
        descender = os2->sTypoDescender;
    } else if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(mp_face, FT_SFNT_HHEA))) {
        descender = hhea->Descender;
    }
    return PerEm(std::abs(descender), mp_face);
}

}  // namespace kzr::xps

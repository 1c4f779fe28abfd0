/*
 * Maps the 256 codes of a simple TrueType font to glyph indices. The constructor settles fallback
 * metrics, glyph names and encoding flags; LoadFont then opens the face and has
 * BuildGlyphIndexTable fill m_glyph_index, from which GetGlyphIndex answers. The names and flags
 * must be in place before the load, because they decide which charmap is chosen and how each code
 * is looked up. Building the table also fills in missing glyph names. Loading and lookup share the
 * recursive m_font_mutex, while direct FreeType calls that read names or select a charmap run
 * under FreeTypeLock.
 */
#include "PDF/Font/TrueTypeFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/Exception.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/Base14WidthsTables.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/GlyphNames.h"

namespace kzr::PDF::Fnt {

namespace {

constexpr unsigned kPostNameBytes = 2048;

// The post name of a glyph; false when it cannot be read. Under the
// FreeType lock.
bool PostName(FT_Face face, FT_UInt glyph, char (&name)[kPostNameBytes]) {
    // Leaves an empty string rather than the previous glyph's name if the call fails without
    // writing.
    name[0] = '\0';
    return FT_Get_Glyph_Name(face, glyph, name, kPostNameBytes) == 0;
}

// The code indexes 256-entry tables, so it must be below 256. The result can still be null, which
// callers check for or store as no name.
const char* WinAnsiOrStandardName(UInt32 code) {
    const char* const* win = GetBaseEncodingNames(kEncodingWinAnsi);
    return win[code] ? win[code] : kStandardEncodingNames[code];
}

}  // namespace

TrueTypeFont::TrueTypeFont(SDF::Obj* font_dict) : SimpleFont(font_dict) {
    m_base14_type = GetStandardFontIndex(GetName(), nullptr, 0);
    const bool standard = m_base14_type < kNotStandardFont;
    // Without a descriptor the metrics come from a standard font: the exact name match first, then
    // the loose one, then Helvetica.
    if (!mp_font_descriptor) {
        Int32 record_index = m_base14_type;
        if (record_index == kNotStandardFont) record_index = GetStandardFontIndexLoose(GetName());
        if (record_index == kNotStandardFont) record_index = Font::e_helvetica;
        const StandardFontRecord record = FontUtil::GetBase14Font(record_index);
        m_ascent = record.m_ascent;
        m_descent = record.m_descent;
        m_bbox.Set(record.m_bbox[0], record.m_bbox[1], record.m_bbox[2], record.m_bbox[3]);
    }
    bool loaded = false;
    if (ReadBaseEncoding()) {
        m_encoding_given = true;
        m_named_base_encoding = true;
    } else {
        if (m_embedded) {
            // The differences go in before LoadFont, since building the glyph table reads both
            // m_encoding_given and the names.
            m_encoding_given = AddEncodingDifferences();
            loaded = LoadFont();
        }
        if (!loaded) {
            SetGlyphNames(GetBaseEncodingNames(kEncodingWinAnsi));
            m_encoding_kind = kEncodingWinAnsi;
        }
    }
    // After a successful load the table has been built from the current names, so they are left
    // alone. Otherwise the base names were just set, and the differences have to be laid over
    // them, for a second time if an embedded font failed to load.
    if (!loaded) {
        if (standard && !m_embedded && (m_base14_type == Font::e_symbol || m_base14_type == Font::e_zapf_dingbats)) {
            SetGlyphNames(kBase14FontData[m_base14_type].m_encoding);
            m_encoding_kind = kEncodingWinAnsi;
        }
        if (AddEncodingDifferences()) m_encoding_given = true;
    }
    InitWidths();
}

TrueTypeFont::~TrueTypeFont() = default;

// GetGlyphIndex calls this with m_font_mutex already held, which is why the mutex is recursive. A
// face that is already set ends the call early, so the table is not rebuilt on each lookup.
bool TrueTypeFont::LoadFont() {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    if (m_font_face) return true;
    if (!FontImpl::LoadFont()) return false;
    BuildGlyphIndexTable();
    return true;
}

void TrueTypeFont::BuildGlyphIndexTable() {
    FT_Face face = m_font_face;
    FT_CharMap u0 = nullptr, u00 = nullptr, w31 = nullptr, m10 = nullptr, w30 = nullptr;
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap map = face->charmaps[i];
        const auto platform = map->platform_id;
        const auto encoding = map->encoding_id;
        FT_CharMap* slot = platform == 0 && encoding != 0   ? &u0
                           : platform == 0 && encoding == 0 ? &u00
                           : platform == 3 && encoding == 1 ? &w31
                           : platform == 1 && encoding == 0 ? &m10
                           : platform == 3 && encoding == 0 ? &w30
                                                            : nullptr;
        // The first usable charmap of each kind wins; later ones of the same kind are ignored.
        if (slot && !*slot && IsCharmapUsable(map)) *slot = map;
    }
    FT_CharMap chosen = nullptr;
    Mode mode = Mode::e_direct;
    // A nonsymbolic font with a known encoding is looked up by character meaning, so Unicode
    // charmaps lead unless the encoding is MacRoman and a (1, 0) map exists. The (3, 0) and (0, 0)
    // maps are not considered here; if nothing fits, chosen stays null and the mode stays direct.
    if (m_encoding_given && !IsSymbolic()) {
        if (m_encoding_kind == kEncodingMacRoman && m10) {
            chosen = m10, mode = Mode::e_mac;
        } else if (w31) {
            chosen = w31, mode = Mode::e_unicode;
        } else if (u0) {
            chosen = u0, mode = Mode::e_unicode;
        } else if (m10) {
            chosen = m10, mode = Mode::e_mac;
        }
    } else {
        // For symbolic fonts, or with no encoding given, the font's own code layout counts, so the
        // (3, 0) map comes first. The last resort is the face's first charmap, whatever its kind.
        FT_CharMap u = u0 ? u0 : u00;
        if (w30) {
            chosen = w30, mode = Mode::e_direct;
        } else if (u) {
            chosen = u, mode = Mode::e_unicode;
        } else if (m10) {
            chosen = m10, mode = Mode::e_mac;
        } else if (w31) {
            chosen = w31, mode = Mode::e_unicode;
        } else if (face->num_charmaps > 0) {
            chosen = face->charmaps[0], mode = Mode::e_direct;
        }
    }
    const bool has_names = FT_HAS_GLYPH_NAMES(face);
    bool post_names = false;
    if (chosen) {
        FT::FreeTypeLock ft_lock;
        // FT_Set_Charmap returns 0 on success, so post_names becomes true only when the charmap
        // could not be selected and the face has glyph names to use in its place.
        post_names = FT_Set_Charmap(face, chosen) != 0 && has_names;
    } else {
        post_names = has_names;
        if (!has_names) KZR_WARN("false", "The TrueType font is missing required tables");
    }
    // Zero marks a code as unresolved; the later steps test for it to decide whether to try
    // another lookup.
    for (UInt32& g : m_glyph_index) g = 0;

    char name[kPostNameBytes];
    // Built on first need: post name -> glyph, the first glyph of a name
    // winning (empty names and .notdef left out).
    std::unordered_map<std::string, UInt32> first_by_name;
    bool first_by_name_built = false;
    auto glyph_by_first_name = [&](const char* wanted) -> UInt32 {
        if (!first_by_name_built) {
            FT::FreeTypeLock ft_lock;
            for (FT_Long g = 0; g < face->num_glyphs; ++g) {
                if (!PostName(face, static_cast<FT_UInt>(g), name) || !name[0] || !std::strcmp(name, ".notdef")) {
                    continue;
                }
                // emplace keeps an existing entry: for a name held by glyphs 5 and 9 this map
                // gives 5, while last_by_name further down gives 9.
                first_by_name.emplace(name, static_cast<UInt32>(g));
            }
            first_by_name_built = true;
        }
        auto it = first_by_name.find(wanted);
        return it == first_by_name.end() ? 0 : it->second;
    };

    if (mode == Mode::e_direct) {
        // Names are filled in before the search by name below, so that codes without an encoding
        // entry can be found too.
        for (UInt32 c = 0; c < 256; ++c) {
            if (!m_glyph_names[c]) m_glyph_names[c] = WinAnsiOrStandardName(c);
        }
        FT::FreeTypeLock ft_lock;
        if (post_names) {
            // Each code takes the first glyph, in index order, of its name.
            std::unordered_map<std::string, std::vector<UInt32>> codes_by_name;
            for (UInt32 c = 0; c < 256; ++c) {
                // The key is cut to 2047 characters because PostName's buffer holds no more than
                // that plus the terminator; a longer name could otherwise never match.
                if (m_glyph_names[c]) codes_by_name[std::string(m_glyph_names[c]).substr(0, kPostNameBytes - 1)].push_back(c);
            }
            for (FT_Long g = 0; g < face->num_glyphs && !codes_by_name.empty(); ++g) {
                if (!PostName(face, static_cast<FT_UInt>(g), name)) continue;
                auto it = codes_by_name.find(name);
                if (it == codes_by_name.end()) continue;
                for (UInt32 c : it->second) m_glyph_index[c] = static_cast<UInt32>(g);
                // Glyph 0 leaves the entries open to a later glyph of the name.
                if (g != 0) codes_by_name.erase(it);
            }
        } else {
            for (UInt32 c = 0; c < 256; ++c) {
                FT_UInt g = FT_Get_Char_Index(face, c);
                if (chosen == w30) {
                    // Symbol charmaps often place codes in a private range: code 0x41 is tried as
                    // 0x41, 0xF041, 0xF141 and 0xF241 until one gives a glyph.
                    for (UInt32 offset : {0xF000u, 0xF100u, 0xF200u}) {
                        if (g == 0) g = FT_Get_Char_Index(face, c + offset);
                    }
                }
                m_glyph_index[c] = g;
            }
        }
    } else if (mode == Mode::e_unicode) {
        {
            std::lock_guard<std::mutex> unicode_lock(m_unicode_mutex);
            if (!m_unicode_built) {
                BuildUnicodeMap();
                bool any = false;
                for (UInt32 v : m_unicode) any = any || v != 0;
                // A map with nothing but zeros is not marked as built, so a later use can try
                // again.
                m_unicode_built = any;
            }
        }
        for (UInt32 c = 0; c < 256; ++c) {
            const char* glyph_name = m_glyph_names[c];
            if (glyph_name) {
                const UInt32 u = m_unicode[c];
                // A named code goes through its Unicode value first, then through the post name,
                // and only then, below, as a raw character code. The FreeType lock is not held
                // while GetSymbolGlyphIndex runs.
                UInt32 g = u != 0 ? GetSymbolGlyphIndex(u) : 0;
                if (g == 0) {
                    FT::FreeTypeLock ft_lock;
                    g = FT_Get_Name_Index(face, const_cast<char*>(glyph_name));
                }
                m_glyph_index[c] = g;
            }
            if (m_glyph_index[c] != 0) continue;
            m_glyph_index[c] = GetSymbolGlyphIndex(c);
            // A name is invented only for a code that had none and did find a glyph; names from
            // the encoding stay.
            if (m_glyph_index[c] == 0 || glyph_name) continue;
            bool named = false;
            if (post_names) {
                FT::FreeTypeLock ft_lock;
                if (PostName(face, m_glyph_index[c], name) && name[0]) {
                    SetOwnGlyphName(c, name, std::strlen(name));
                    named = true;
                }
            }
            if (!named) m_glyph_names[c] = WinAnsiOrStandardName(c);
        }
    } else {
        const char* const* mac = GetBaseEncodingNames(kEncodingMacRoman);
        for (UInt32 c = 0; c < 256; ++c) {
            // Names steer the lookup here only with a named base encoding. Otherwise, or if the
            // name leads to glyph 0, the code itself goes through the charmap.
            if (m_named_base_encoding && m_glyph_names[c]) {
                UInt32 mac_code = 0;
                if (FindMacRomanCode(m_glyph_names[c], mac_code)) {
                    m_glyph_index[c] = GetSymbolGlyphIndex(mac_code);
                } else if (has_names) {
                    m_glyph_index[c] = glyph_by_first_name(m_glyph_names[c]);
                }
            }
            if (m_glyph_index[c] != 0) continue;
            m_glyph_index[c] = GetSymbolGlyphIndex(c);
            if (post_names) {
                FT::FreeTypeLock ft_lock;
                if (PostName(face, m_glyph_index[c], name) && name[0]) SetOwnGlyphName(c, name, std::strlen(name));
            }
            // The name is set even when no glyph was found, which gives the pass below something
            // to search for.
            if (!m_glyph_names[c]) m_glyph_names[c] = mac[c] ? mac[c] : kStandardEncodingNames[c];
        }
    }

    // Last chance for codes still at 0 that have a name. The name map costs a walk over all
    // glyphs, so it is built only when the first such code turns up.
    if (has_names) {
        // Every post name, empty ones and .notdef included; a later glyph of
        // a name replaces an earlier one.
        std::unordered_map<std::string, UInt32> last_by_name;
        bool built = false;
        for (UInt32 c = 0; c < 256; ++c) {
            if (m_glyph_index[c] != 0 || !m_glyph_names[c]) continue;
            if (!built) {
                FT::FreeTypeLock ft_lock;
                for (FT_Long g = 0; g < face->num_glyphs; ++g) {
                    if (PostName(face, static_cast<FT_UInt>(g), name)) last_by_name[name] = static_cast<UInt32>(g);
                }
                built = true;
            }
            auto it = last_by_name.find(m_glyph_names[c]);
            m_glyph_index[c] = it == last_by_name.end() ? 0 : it->second;
        }
    }
    m_table_built = true;
}

bool TrueTypeFont::GetGlyphIndex(UInt32 char_code, UInt32* glyph_index) {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    // LoadFont comes first, so even a code above 255 triggers loading. True with index 0 means the
    // code is in range but has no glyph; false means the font did not load or the code is out of
    // range.
    if (LoadFont() && char_code <= 255) {
        if (glyph_index) *glyph_index = m_glyph_index[char_code];
        return true;
    }
    if (glyph_index) *glyph_index = 0;
    return false;
}

}  // namespace kzr::PDF::Fnt

#pragma once
// kzr::tesselink::XPSFont: the font part of one PDF font. It records which
// char codes the glyph runs used, the glyph index each got in the part, its
// Unicode text and the cmap code point that reaches it; the part holds the
// embedded program or one rebuilt from the outlines, obfuscated.
//
// A part holds at most kMaxGlyphId glyphs and gives private code points only
// up to kMaxPrivateCodePoint. A glyph that would pass either limit goes into a
// continuation part: a further XPSFont of the same PDF font with its own index
// and part name, made by the font cache and queued like any font. MapCharCode
// on the first part answers for every part of the chain and names the part
// the glyph lives in (Glyph::part), so a text run splits there.
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Common/Types.h"
#include "Common/UnicodeFwd.h"
#include "PDF/Font/Font.h"
#include "Tesselink/TesselinkResources.h"

namespace kzr::CFF {
class OpenTypeCreator;
}  // namespace kzr::CFF

namespace kzr::tesselink {

// The last recently used PDF font handles, by font dictionary.
class FontHandleCache {
public:
    static constexpr std::size_t kCapacity = 20;
    // The handle of the dictionary, made on a miss (which evicts the least
    // recently used handle when kCapacity are held).
    PDF::Font Get(SDF::Obj* font_dict);
    void Clear() { m_entries.clear(); }
    std::size_t Size() const { return m_entries.size(); }

private:
    std::list<std::pair<SDF::Obj*, PDF::Font>> m_entries;  // most recent first
};

// Whether a glyph of these UTF-16 units needs a private code point; u is
// not printable but allowed when the glyph is an invisible space.
bool NeedsPrivateCodePoint(const Unicode* units, int count, const std::set<UInt16>& used,
                           bool invisible_space_glyph);
// False up to U+0020, U+007F to U+00A0, U+00AD, U+0483 to U+0487, U+0E33,
// U+2028, U+2029, surrogates, U+FFFE and U+FFFF; true otherwise.
bool IsPrintableUnicode(Unicode u);

class XPSFont : public XPSResource {
public:
    int GetType() const override { return e_xps_font; }

    // The highest glyph index a part gives (glyph 0 is the empty glyph; a
    // font holds at most 65535 glyphs).
    static constexpr UInt32 kMaxGlyphId = 65534;
    // The highest private code point (0xE000 + glyph index) a part gives:
    // U+FFFE and U+FFFF are no characters.
    static constexpr UInt32 kMaxPrivateCodePoint = 0xFFFD;

    // The glyph of a char code of byte_length bytes: its index in the part,
    // its UTF-16 units (at most kMaxUnits) and whether the run must write the
    // index explicitly (true) or the cmap reaches it from the text (false).
    // part: the continuation part the glyph lives in, null for this one; a
    // run that meets a glyph of another part ends there and the next run
    // uses that part's name.
    static constexpr int kMaxUnits = 10;
    struct Glyph {
        UInt32 glyph_index = 0;
        Unicode units[kMaxUnits] = {};
        int unit_count = 0;
        bool has_index = false;
        XPSFont* part = nullptr;
    };

    struct GlyphInfo {
        UInt32 glyph_index = 0;
        Unicode units[kMaxUnits] = {};
        int unit_count = 0;
        UInt16 code_point = 0;
        int byte_length = 0;
        bool has_index = false;
    };

    // Makes the next part of the chain (queued by its maker).
    using ContinuationMaker = XPSFont* (*)(void* maker_data, XPSFont& previous);

    XPSFont(SDF::Obj* key, UInt32 index, const UInt8 (&identity)[12], FontHandleCache& handles,
            ContinuationMaker make_next = nullptr, void* maker_data = nullptr);
    // Not copied: m_byte_glyphs points into m_glyphs.
    XPSFont(const XPSFont&) = delete;
    XPSFont& operator=(const XPSFont&) = delete;

    Glyph MapCharCode(UInt32 char_code, int byte_length);
    // The PDF font through the font-handle cache.
    PDF::Font GetFont() const;
    // Whether a font program can be made for this font at all: a rebuild of
    // the glyphs so far (or of a few codes of the font when none) is tried
    // once and the answer kept. A text run whose font says false is drawn
    // as outlines instead.
    bool CanBuild();
    // Why CanBuild said false: the failure of the rebuild it tried; empty
    // while it has not said false.
    const std::string& GetBuildFailure() const { return m_build_failure; }

    UInt32 GetIndex() const { return m_index; }
    const UInt8 (&GetIdentityBytes() const)[12] { return m_identity; }
    const std::vector<UInt32>& GetCodesInGlyphOrder() const { return m_codes_in_glyph_order; }
    const std::map<UInt32, GlyphInfo>& GetGlyphs() const { return m_glyphs; }
    const std::set<UInt16>& GetUsedCodePoints() const { return m_used_code_points; }
    // The next part of the chain, or null.
    XPSFont* GetContinuation() const { return mp_next; }

private:
    Glyph Answer(const GlyphInfo& info) const;

    std::set<UInt16> m_used_code_points;
    FontHandleCache* mp_handles;
    UInt32 m_next_glyph_id = 1;
    std::map<UInt32, GlyphInfo> m_glyphs;
    // The entries of m_glyphs for codes below 256, found without a search:
    // most text is of one-byte codes, met again and again.
    const GlyphInfo* m_byte_glyphs[256] = {};
    std::vector<UInt32> m_codes_in_glyph_order;
    UInt32 m_index;
    UInt8 m_identity[12];
    ContinuationMaker m_make_next;
    void* mp_maker_data;
    XPSFont* mp_next = nullptr;
    bool m_full = false;
    int m_can_build = -1;  // -1 not tried yet
    std::string m_build_failure;
};

// Whether the embedded program is written as it is (see ConvertFont.cpp).
bool CanEmbedAsIs(const PDF::Font& font, const XPSFont& xps_font);
// A filter over the decoded embedded program of the font or its descendant.
Filters::FilterPtr GetEmbeddedFont(const XPSFont& xps_font);
// A new OpenType program of the part's glyphs, into bytes.
void RebuildFont(CFF::OpenTypeCreator& creator, const XPSFont& xps_font, std::vector<UInt8>& bytes);
// The same glyphs, every outline empty: what a part holds when the font
// cannot be rebuilt, so the glyph indices of the pages stay valid.
void BuildBlankFont(CFF::OpenTypeCreator& creator, const XPSFont& xps_font, std::vector<UInt8>& bytes);
// The 16-byte key of a part: index (little-endian) then the identity bytes.
void ObfuscationKey(UInt32 index, const UInt8 (&identity)[12], UInt8 (&key)[16]);
// XORs bytes 0 to 31 with the key; a program shorter than 32 bytes (no
// font) fails with "Buffer is too small".
void ObfuscateFont(std::vector<UInt8>& program, UInt32 index, const UInt8 (&identity)[12]);
// Writes the part of the font (a part with no glyph writes nothing). A font
// that cannot be read or rebuilt gets a part of blank glyphs and the failure
// is thrown after it is written.
void WriteFontPart(XPSFont& xps_font, CFF::OpenTypeCreator& creator, iPartWriter& parts,
                   const xps::XPSContext& context);

}  // namespace kzr::tesselink

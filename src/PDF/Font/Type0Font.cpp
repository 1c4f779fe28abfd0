/*
 * Answers questions about a composite font by turning a character code into a CID and passing it
 * to the descendant CIDFont. An embedded program is addressed by that CID; a substitute is
 * addressed by Unicode value where MapToUnicode finds one, and by CID otherwise. SetGIDMap stores
 * that choice in the descendant, so the choice and the query that relies on it run under one hold
 * of the descendant's font mutex. Text comes from CMaps loaded on first use under a second mutex,
 * which is taken after the first.
 */
#include "PDF/Font/Type0Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Common/Exception.h"
#include "Common/UnicodeUtils.h"
#include "Filters/Filter.h"
#include "PDF/Font/CIDFont.h"
#include "PDF/Font/CMap.h"
#include "PDF/Font/FontSubst.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/GlyphNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Fnt {

namespace {

constexpr Unicode kReplacement = 0xFFFD;

bool IsSurrogate(Unicode u) { return u >= 0xD800 && u <= 0xDFFF; }

// u becomes the first of the n units that is no surrogate, else the code.
void FirstNonSurrogateUnit(UInt32 char_code, UInt32* u, Int32 n, const Unicode* units) {
    // For the units D83D 0041 the result is 0041; when n is 0 or the units are all surrogates, as
    // in D83D DE00, the code itself is left.
    UInt32 value = char_code;
    for (Int32 i = 0; i < n; ++i) {
        if (!IsSurrogate(units[i])) {
            value = units[i];
            break;
        }
    }
    if (u) *u = value;
}

// The bytes of a string value, or false for any other kind.
bool StringBytes(SDF::Obj* value, std::string& out) {
    if (!value || !value->IsString()) return false;
    const UInt8* bytes = value->GetBuffer();
    out.assign(bytes ? reinterpret_cast<const char*>(bytes) : "", bytes ? value->Size() : 0);
    return true;
}

// The match is exact: Adobe-Japan1 qualifies, while Adobe-Identity does not and gets no collection
// CMap.
bool IsCollectionWithUCS2(const std::string& registry_ordering) {
    for (const char* known : {"Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1", "Adobe-Korea1"}) {
        if (registry_ordering == known) return true;
    }
    return false;
}

// Face names whose non-embedded Identity fonts are drawn by CID when their
// substitute is the same family.
const std::vector<std::string>& CIDDrawnFamilies() {
    static const std::vector<std::string> families = {"GGothicBBBPro"};
    return families;
}

}  // namespace

Type0Font::Type0Font(SDF::Obj* font_dict) : FontImpl(font_dict) {
    SDF::Obj* encoding = font_dict->Get(SDF::Name("Encoding"))->second;
    // Just a CMap that cannot be found is tolerated; other errors in the Encoding leave the
    // constructor.
    try {
        mp_encoding_cmap = CMap::Create(encoding);
    } catch (const CMap::CMapNotFoundExc&) {
        // Without its CMap every code is one byte of CID 0.
    }
    SDF::Obj* descendant = font_dict->Get(SDF::Name("DescendantFonts"))->second->GetAt(0);
    const int type = GetTypeFromDict(descendant);
    if (!(type == Font::e_CIDType0 || type == Font::e_CIDType2)) {
        Common::ReportText(KZR_SITE("type == Font::e_CIDType0 || type == Font::e_CIDType2", "Type0Font"),
                           "Wrong type of the descendant font");
    }
    m_descendant = Font(descendant);
    // Only a CIDFont is ever built for those subtypes; a foreign resource
    // registered for the dictionary is refused.
    Descendant("Type0Font");
    // The writing direction comes from the encoding CMap, so the descendant has to be told;
    // without a CMap it is horizontal.
    m_descendant.SetHMode(mp_encoding_cmap ? mp_encoding_cmap->IsHorizontalMode() : true);
    try {
        // Adobe and Japan1 give Adobe-Japan1, the text that LoadUnicodeCMapsNoLock later extends
        // to Adobe-Japan1-UCS2. An entry that is no string leaves it empty, which rules out a
        // collection CMap but keeps the font usable.
        SDF::Obj* info = descendant->Get(SDF::Name("CIDSystemInfo"))->second;
        std::string registry;
        std::string ordering;
        if (StringBytes(info->Get(SDF::Name("Registry"))->second, registry) &&
            StringBytes(info->Get(SDF::Name("Ordering"))->second, ordering)) {
            m_registry_ordering = registry + "-" + ordering;
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        m_registry_ordering.clear();
    }
}

Type0Font::~Type0Font() = default;

CIDFont& Type0Font::Descendant(const char* function) const {
    auto* impl = dynamic_cast<CIDFont*>(m_descendant.GetImpl());
    if (!impl) Common::ReportText(KZR_SITE("mp_impl", function), "Bad font");
    return *impl;
}

bool Type0Font::IsSimple() const { return mp_encoding_cmap ? mp_encoding_cmap->IsOneByte() : true; }

bool Type0Font::IsHorizontalMode() const {
    return mp_encoding_cmap ? mp_encoding_cmap->IsHorizontalMode() : true;
}

const char* const* Type0Font::GetEncoding() {
    Common::ReportText(KZR_SITE("false", "GetEncoding"), "GetEncoding() can't be applied to Type0 font.");
}

UInt32 Type0Font::MapToCID(UInt32 char_code) {
    return mp_encoding_cmap ? static_cast<UInt32>(mp_encoding_cmap->CodeToCID(char_code)) : 0;
}

int Type0Font::MapToCID(const UInt8* bytes, int count, UInt32* char_code, UInt32* cid) {
    UInt32 code = 0;
    Int32 value = 0;
    Int32 used = 1;
    // Without a CMap, used stays 1 with code and CID 0, so a caller stepping through a string can
    // still move on.
    if (mp_encoding_cmap) used = mp_encoding_cmap->ReadCode(bytes, count, code, value);
    if (char_code) *char_code = code;
    if (cid) *cid = static_cast<UInt32>(value);
    return used;
}

// Widths and outlines ----------------------------------------------------------

double Type0Font::GetWidth(UInt32 char_code, const UInt32* unicode) {
    // Held over SetGIDMap and the query after it: a second thread could otherwise switch the
    // shared GID map between the two.
    std::lock_guard<std::recursive_mutex> lock(m_descendant.GetFontMutex());
    CIDFont& descendant = Descendant("GetFontMutex");
    const UInt32 cid = MapToCID(char_code);
    if (IsEmbedded()) return descendant.GetWidth(cid, unicode);
    if (unicode) {
        descendant.SetGIDMap(false, static_cast<Int32>(cid));
        return descendant.GetWidth(cid, unicode);
    }
    UInt32 u = char_code;
    Unicode units[4];
    Int32 n = 0;
    // A mapping can succeed with no units, as an empty ToUnicode entry does; n > 0 sends that case
    // to the CID branch below.
    if (MapToUnicode(char_code, &u, units, 4, &n, true) && n > 0) {
        descendant.SetGIDMap(false, static_cast<Int32>(cid));
        return descendant.GetWidth(cid, &u);
    }
    descendant.SetGIDMap(true, static_cast<Int32>(cid));
    return descendant.GetWidth(cid, nullptr);
}

// Needs a CIDType0 descendant, an Identity encoding, a listed family inside the font name and a
// substitute of that same family. If one of these fails, GetGlyphPath tries the Unicode value
// before the CID.
bool Type0Font::DrawsByCID() {
    if (m_descendant.GetType() != Font::e_CIDType0 || !mp_encoding_cmap) return false;
    const std::string encoding = mp_encoding_cmap->GetName();
    if (encoding != "Identity-H" && encoding != "Identity-V") return false;
    const char* name = m_descendant.GetName();
    for (const std::string& family : CIDDrawnFamilies()) {
        // A substring match, so a prefix or a style suffix such as GGothicBBBPro-Medium still
        // finds the family.
        if (!std::strstr(name, family.c_str())) continue;
        try {
            const StackString128 subst = GetSubstFontName(Descendant("GetSubstFontName"));
            return IsFaceOfFamily(subst.c_str(), "", name);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            return false;
        }
    }
    return false;
}

bool Type0Font::GetGlyphPath(UInt32 char_code, std::vector<UInt8>& oprs, std::vector<double>& data,
                             bool conics2cubics, const Common::Matrix2D* transform, bool char_code_is_gid,
                             UInt32* glyph_index) {
    std::lock_guard<std::recursive_mutex> lock(m_descendant.GetFontMutex());
    CIDFont& descendant = Descendant("GetFontMutex");
    if (IsEmbedded()) {
        return descendant.GetGlyphPath(MapToCID(char_code), oprs, data, conics2cubics, transform, char_code_is_gid,
                                       glyph_index);
    }
    if (!DrawsByCID()) {
        UInt32 u = char_code;
        Unicode units[4];
        Int32 n = 0;
        if (MapToUnicode(char_code, &u, units, 4, &n, true) && n > 0) {
            // Code 0 that only stands for the replacement character has no
            // outline.
            if (char_code == 0 && n == 1 && units[0] == kReplacement) return false;
            descendant.SetGIDMap(false, static_cast<Int32>(MapToCID(char_code)));
            // u is a Unicode value now, so char_code_is_gid is passed as false whatever the caller
            // gave.
            return descendant.GetGlyphPath(u, oprs, data, conics2cubics, transform, false, glyph_index);
        }
    }
    descendant.SetGIDMap(true, static_cast<Int32>(MapToCID(char_code)));
    return descendant.GetGlyphPath(MapToCID(char_code), oprs, data, conics2cubics, transform, char_code_is_gid,
                                   glyph_index);
}

double Type0Font::GetVerticalAdvance(UInt32 char_code, double* pos_x, double* pos_y) {
    return m_descendant.GetVerticalAdvance(MapToCID(char_code), pos_x, pos_y);
}

double Type0Font::GetBuiltInWidth(UInt32 char_code) { return m_descendant.GetBuiltInWidth(MapToCID(char_code)); }

// Unicode ------------------------------------------------------------------------

void Type0Font::LoadUnicodeCMapsNoLock() {
    if (m_to_unicode_loaded) return;
    try {
        if (SDF::Obj* to_unicode = mp_font_dict->FindObj(SDF::Name("ToUnicode"))) {
            // The new CMap is complete before the old one is deleted, so an exception from Create
            // leaves mp_to_unicode valid.
            std::unique_ptr<CMap> cmap = CMap::Create(to_unicode);
            delete mp_to_unicode;
            mp_to_unicode = cmap.release();
        }
    } catch (const Common::Exception& e) {
        // A broken ToUnicode is warned about and then passed over, which lets the collection CMap
        // below take its place.
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn(KZR_SITE("false", "MapToUnicode"), "Bad CMap");
    }
    // With a ToUnicode CMap in hand the collection CMap is not loaded here, so MapToUnicode then
    // goes to ToUnicode directly.
    if (!mp_to_unicode && IsCollectionWithUCS2(m_registry_ordering)) {
        // A collection CMap that cannot be loaded leaves the state unloaded,
        // so that the next call tries again.
        mp_ucs2_cmap = CMap::Create(m_registry_ordering + "-UCS2");
    }
    m_to_unicode_loaded = true;
}

// key is what the CMap is indexed by, a CID for the collection CMap and a code for ToUnicode;
// char_code serves as the fallback value of unicode. False means that this CMap gave no answer,
// and the next source is asked.
bool Type0Font::MapFromCMapNoLock(const CMap& cmap, UInt32 key, UInt32 char_code, UInt32* unicode, Unicode* out,
                                  Int32 out_cap, Int32& count, bool empty_is_replacement) {
    count = 0;
    if (!cmap.CodeToUnicode(key, out, out_cap, count)) return false;
    // An empty ToUnicode entry is a valid answer: the text stays empty with count 0, unicode
    // becomes U+FFFD and no private use value is made up.
    if (count == 0 && empty_is_replacement) {
        if (unicode) *unicode = kReplacement;
        return true;
    }
    // The first unit is folded before unicode is derived, so both outputs agree. A changed unit
    // replaces the whole text, whose further units are dropped by the count of 1.
    if (count >= 1 && out_cap >= 1 && out[0] >= 0xF634 && out[0] <= 0xF8EA) {
        const Unicode folded = FoldCorporateUse(out[0]);
        if (folded != out[0]) {
            out[0] = folded;
            count = 1;
        }
    }
    if (count < 1) {
        if (unicode) *unicode = char_code;
        return true;
    }
    // A CMap reports its full count, which may pass the room given.
    FirstNonSurrogateUnit(char_code, unicode, std::min(count, out_cap), out);
    return true;
}

bool Type0Font::MapFromSupplement(UInt32 char_code, UInt32* unicode, Unicode* out, Int32 out_cap, Int32& count) {
    count = 0;
    SDF::Obj* supplement = mp_font_dict->FindObj(SDF::Name("__toUnicodeSup"));
    if (!supplement || !supplement->IsDict() || !out || out_cap < 1) return false;
    char key[16];
    // Keys have four digits up to 0xFFFF and eight above: 0x41 looks up 0041 and 0x1F600 looks up
    // 0001F600.
    std::snprintf(key, sizeof key, char_code < 0x10000 ? "%04X" : "%08X", static_cast<unsigned>(char_code));
    SDF::Obj* value = supplement->FindObj(SDF::Name(key));
    if (!value) return false;
    const size_t room = static_cast<size_t>(out_cap);
    if (SDF::Obj::IsNumber(value)) {
        const double v = value->GetNumber();
        // Rounds halves away from zero, 65.5 to 66 and -65.5 to -66.
        const double rounded = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
        const UInt32 cp = static_cast<UInt32>(TruncateToInt32(rounded));
        // The number is one code point: given room, 128512 becomes D83D DE00 with count 2, and
        // unicode then falls back to the code since both units are surrogates.
        count = static_cast<Int32>(Uni::ConvertUTF32ToUTF16(Uni::UTF32Span{&cp, 1}, out, room).written);
    } else if (value->IsString()) {
        std::string bytes;
        StringBytes(value, bytes);
        size_t consumed = 0;
        size_t written = 0;
        Uni::ConvertUTF8ToUTF16Nat(bytes.data(), bytes.size(), out, room, consumed, written);
        // This counts units written, not units needed, so the scan below requires no limit of its
        // own.
        count = static_cast<Int32>(written);
    }
    if (count <= 0) return false;
    FirstNonSurrogateUnit(char_code, unicode, count, out);
    return true;
}

bool Type0Font::MapToUnicode(UInt32 char_code, UInt32* unicode, Unicode* out, Int32 out_cap, Int32* out_count,
                             bool) {
    std::lock_guard<std::mutex> lock(m_unicode_mutex);
    LoadUnicodeCMapsNoLock();
    Int32 count = 0;
    bool mapped = false;
    if (mp_ucs2_cmap) {
        const UInt32 cid = mp_encoding_cmap ? static_cast<UInt32>(mp_encoding_cmap->CodeToCID(char_code)) : 0;
        mapped = MapFromCMapNoLock(*mp_ucs2_cmap, cid, char_code, unicode, out, out_cap, count, false);
    }
    if (!mapped && mp_to_unicode) {
        mapped = MapFromCMapNoLock(*mp_to_unicode, char_code, char_code, unicode, out, out_cap, count, true);
    }
    if (!mapped) mapped = MapFromSupplement(char_code, unicode, out, out_cap, count);
    if (!mapped) {
        // The private use area keeps unknown codes apart in extracted text.
        count = 1;
        // Code 5 becomes U+E005 and code 6398 U+F8FE; from 6399 on the codes share U+FFFD. The
        // result stays false and unicode is not written, so GetWidth and GetGlyphPath set it
        // beforehand.
        if (out && out_cap >= 1) out[0] = char_code <= 6398 ? static_cast<Unicode>(0xE000 + char_code) : kReplacement;
    }
    if (out_count) *out_count = count;
    return mapped;
}

bool Type0Font::SetToUnicode(SDF::Obj* value) {
    std::lock_guard<std::mutex> lock(m_unicode_mutex);
    mp_font_dict->Put(SDF::Name("ToUnicode"), value);
    if (SDF::Obj* to_unicode = mp_font_dict->FindObj(SDF::Name("ToUnicode"))) {
        std::unique_ptr<CMap> cmap = CMap::Create(to_unicode);
        delete mp_to_unicode;
        mp_to_unicode = cmap.release();
        // Marked as loaded so that the next MapToUnicode does not parse the entry a second time.
        m_to_unicode_loaded = true;
    }
    return mp_to_unicode != nullptr;
}

// Forwards with a fallback -------------------------------------------------------

bool Type0Font::HasIdentityCIDToGIDMap() {
    // A null implementation gives a plain answer here instead of the exception that Descendant
    // would throw.
    FontImpl* impl = m_descendant.GetImpl();
    return impl ? impl->HasIdentityCIDToGIDMap() : false;
}

std::string Type0Font::GetOrdering() {
    FontImpl* impl = m_descendant.GetImpl();
    return impl ? impl->GetOrdering() : std::string();
}

Int32 Type0Font::GetSubstIDNumber() {
    FontImpl* impl = m_descendant.GetImpl();
    return impl ? impl->GetSubstIDNumber() : FontImpl::GetSubstIDNumber();
}

void Type0Font::ClearSubstCache() {
    FontImpl::ClearSubstCache();
    if (FontImpl* impl = m_descendant.GetImpl()) impl->ClearSubstCache();
}

Int32 Type0Font::GetSubstGlyphWidth(UInt32 char_code) {
    return Descendant("GetSubstGlyphWidth").GetSubstGlyphWidth(char_code);
}

CharCodeIterator Type0Font::CharCodeBegin() { return Descendant("CharCodeBegin").CharCodeBegin(); }
CharCodeIterator Type0Font::CharCodeEnd() { return Descendant("CharCodeEnd").CharCodeEnd(); }

int Type0Font::GetWeight() {
    FontImpl* descendant = m_descendant.GetImpl();
    return descendant ? descendant->GetWeight() : 400;
}

std::unique_ptr<Filters::Filter> Type0Font::GetSubstFontData() {
    FontImpl* descendant = m_descendant.GetImpl();
    return descendant ? descendant->GetSubstFontData() : FontImpl::GetSubstFontData();
}

void Type0Font::PrepareToRenderText(const UInt32* codes, size_t count, FontImpl*) {
    // The caller's last argument is not passed on: this font puts itself there, being the one that
    // can turn its codes into Unicode.
    if (FontImpl* descendant = m_descendant.GetImpl()) descendant->PrepareToRenderText(codes, count, this);
}

void Type0Font::PrepareToRenderText(const UString& text) {
    if (FontImpl* descendant = m_descendant.GetImpl()) descendant->PrepareToRenderText(text);
}

}  // namespace kzr::PDF::Fnt

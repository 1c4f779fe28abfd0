// Metrics and tables of a font's program face, and the hooks that prepare a
// substitute for the text about to be drawn.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/Filter.h"
#include "Filters/MemoryFilter.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontLimits.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/StandardFonts.h"
#include "PDF/Font/Type1Font.h"
#include "PDF/Font/iPlatformFontSubst.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

// Unscaled, unhinted, no bitmaps, and the glyph's own advance.
constexpr FT_Int32 kMetricsLoad =
    FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH;

// Units per em, with 1000 in place of a face that gives none (bitmap faces).
double EmUnits(const FT_Face face) { return face->units_per_EM ? face->units_per_EM : 1000.0; }

// A version of 0xFFFF is FreeType's mark for a face without a usable OS/2 table, so it counts as
// no table and the callers fall through to hhea. The pointer refers to memory of the face and must
// not be freed or kept beyond it.
const TT_OS2* OS2Of(FT_Face face) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    return os2 && os2->version != 0xFFFF ? os2 : nullptr;
}

// Null for a face that is not SFNT-based, such as Type 1 or bare CFF; callers then use the face's
// own ascender and descender.
const TT_HoriHeader* HheaOf(FT_Face face) {
    return static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
}

// num_glyphs is signed, so it is raised to at least 0 before the cast; a negative count would
// otherwise become a huge limit and let any index pass.
bool IsInFace(FT_Face face, UInt32 glyph) { return glyph < static_cast<UInt32>(std::max<FT_Long>(face->num_glyphs, 0)); }

// The glyph of a glyph index loaded for its metrics, with the FreeType lock
// held; a glyph the face lacks or cannot load is reported under function.
void LoadForMetrics(FT_Face face, UInt32 glyph, const char* function) {
    if (!IsInFace(face, glyph) || FT_Load_Glyph(face, glyph, kMetricsLoad) != 0) {
        Common::ReportText(KZR_SITE("!error", function), "Font does not contain the given glyph index");
    }
}

// The code points of UTF-16 units; a lone surrogate stands for itself.
std::vector<UInt32> CodePointsOf(const std::vector<Unicode>& units) {
    std::vector<UInt32> cps;
    cps.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const UInt32 u = units[i];
        // The test of i + 1 comes before the read of the next unit, so a high surrogate at the
        // very end is taken as it stands.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Worked example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
            // step of i then skips the low half, which is already used.
            cps.push_back(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            cps.push_back(u);
        }
    }
    return cps;
}

// Narrows a container's size to the 32-bit count passed to AddCodepoints. A larger size is capped
// instead of wrapping, so the count cannot exceed what the container holds.
template <class Container>
UInt32 CountOf(const Container& cps) {
    return static_cast<UInt32>(std::min<size_t>(cps.size(), UINT32_MAX));
}

// A new input filter over a copy of a font file; null when it cannot be read
// or is larger than any program the layer accepts.
std::unique_ptr<Filters::Filter> FileFilter(const std::string& path) {
    // Opened at its end so that tellg gives the size at once; the seek back to 0 below is needed
    // before reading.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return nullptr;
    const std::streamoff size = in.tellg();
    // A failed tellg gives -1 and is refused here together with an empty file. The sign is tested
    // first, so the cast to unsigned sees positive values.
    if (size <= 0 || static_cast<UInt64>(size) > kMaxFontProgramBytes) return nullptr;
    auto filter = std::make_unique<Filters::MemoryFilter>(static_cast<UInt64>(size), true);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(filter->GetBuffer()), size)) return nullptr;
    return filter;
}

}  // namespace

// Steps through the character map currently selected in the face, so selecting another one during
// a walk would change what follows. An exhausted iterator stays exhausted.
CharCodeIterator& CharCodeIterator::operator++() {
    if (IsExhausted()) return *this;
    FT_UInt glyph = 0;
    FT_ULong next = 0;
    {
        FT::FreeTypeLock ft_lock;
        next = FT_Get_Next_Char(mp_face, m_code, &glyph);
    }
    // FreeType signals the end by glyph 0, not by code 0, which can be a real code. The limit is
    // tested on the wide FT_ULong before narrowing, because kNoCharCode itself marks exhaustion.
    // The default-constructed iterator is what CharCodeEnd returns.
    if (glyph == 0 || next >= kNoCharCode) {
        *this = CharCodeIterator();
    } else {
        m_code = static_cast<UInt32>(next);
    }
    return *this;
}

CharCodeIterator FontImpl::CharCodeBegin() {
    if (!LoadFont()) return CharCodeEnd();
    // The font mutex is taken before the FreeType lock, as in the other methods here that hold
    // both; taking them the other way round could deadlock.
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    FT::FreeTypeLock ft_lock;
    FT_UInt glyph = 0;
    const FT_ULong first = FT_Get_First_Char(m_font_face, &glyph);
    const bool none = glyph == 0 || first >= CharCodeIterator::kNoCharCode;
    return CharCodeIterator(m_font_face, none ? CharCodeIterator::kNoCharCode : static_cast<UInt32>(first));
}

CharCodeIterator FontImpl::CharCodeEnd() { return CharCodeIterator(); }

// Answers from the font's own program if it loads, otherwise from the substitute, which is chosen
// here if nothing has chosen it yet. The recursive mutex lets GlyphMetric call this while it
// already holds the lock.
UInt16 FontImpl::GetUnitsPerEm() {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    if (LoadFont()) {
        if (!m_font_face) {
            Common::ReportText(KZR_SITE("m_font_face", "GetUnitsPerEm"), "getting units per em on an invalid face");
        }
        return static_cast<UInt16>(EmUnits(m_font_face));
    }
    // Shared by two paths: kind 3 known on entry, and kind 3 decided by ResolveSubstitute below.
    auto standard_units = [this]() -> UInt16 {
        const int index = GetStandardType1FontType();
        if (index == Font::e_null) {
            Common::ReportText(KZR_SITE("m_font_face", "GetUnitsPerEm"), "getting units per em on an invalid face");
        }
        Fnt::Type1Font* standard = GetStandardFontImpl(index);
        return standard ? standard->GetUnitsPerEm() : 1000;
    };
    if (m_subst_kind == 3) return standard_units();
    // No code points are at hand here, so the substitute is resolved without any text to cover.
    if (!ResolveSubstitute({})) return 1000;
    switch (m_subst_kind) {
        case 1: return m_subst_face && m_subst_face->units_per_EM ? m_subst_face->units_per_EM : 1000;
        case 2: {
            const UInt32 units = m_subst_fnt ? m_subst_fnt->GetUnitsPerEm() : 0;
            // The range is checked before narrowing: 65536 would turn into 0 as a UInt16, so such
            // a value gives 1000 instead.
            return units && units <= 0xFFFF ? static_cast<UInt16>(units) : 1000;
        }
        // Decided just now: the same answer as every later call gives.
        case 3: return standard_units();
        default: return 1000;
    }
}

// In thousandths of an em: an ascender of 1854 in a 2048-unit face gives about 905.3. Without a
// program the stored m_ascent is returned as it is.
double FontImpl::GetAscent() {
    if (!LoadFont()) return m_ascent;
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    return m_font_face->ascender * 1000.0 / EmUnits(m_font_face);
}

// Keeps the sign, unlike GetGIDDescender: -434 in a 2048-unit face gives about -211.9.
double FontImpl::GetDescent() {
    if (!LoadFont()) return m_descent;
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    return m_font_face->descender * 1000.0 / EmUnits(m_font_face);
}

// The width is in the program's own font units, not thousandths of an em, since the glyph is
// loaded unscaled. -1 means no answer, which keeps it apart from a real width of 0.
double FontImpl::GetBuiltInWidth(UInt32 char_code) {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    // Only a program already open: this is asked while glyphs are cached,
    // where opening one would be a side effect.
    if (!IsEmbedded() || !m_font_face) return -1;
    UInt32 glyph = 0;
    if (!GetGlyphIndex(char_code, &glyph)) return -1;
    FT::FreeTypeLock ft_lock;
    if (!IsInFace(m_font_face, glyph) || FT_Load_Glyph(m_font_face, glyph, kMetricsLoad) != 0) return -1;
    return static_cast<double>(m_font_face->glyph->metrics.horiAdvance);
}

// Also in unscaled font units. FreeType gives glyph 0 for a name it does not find, so the result
// is then that glyph's advance; 0 is returned when there is no name or program, or the glyph
// cannot be loaded.
double FontImpl::GetGlyphWidthByName(const char* glyph_name) {
    if (!glyph_name || !LoadFont()) return 0;
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    FT::FreeTypeLock ft_lock;
    const FT_UInt glyph = FT_Get_Name_Index(m_font_face, const_cast<char*>(glyph_name));
    if (!IsInFace(m_font_face, glyph) || FT_Load_Glyph(m_font_face, glyph, kMetricsLoad) != 0) return 0;
    return static_cast<double>(m_font_face->glyph->metrics.horiAdvance);
}

// Reports on a program that is already open and does not open one; otherwise both results are 0.
// The flags are 1 for Windows Unicode (3,1), 2 for Windows symbol (3,0) and 4 for Macintosh Roman
// (1,0). A face with just (3,1) and (1,0) gives count 2 and flags 5. Either pointer may be null.
void FontImpl::GetCmapInfo(UInt32* count, Int32* flags) {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    UInt32 n = 0;
    Int32 f = 0;
    if (IsEmbedded() && m_font_face) {
        FT::FreeTypeLock ft_lock;
        n = static_cast<UInt32>(std::max<FT_Int>(m_font_face->num_charmaps, 0));
        for (UInt32 i = 0; i < n; ++i) {
            const FT_CharMap map = m_font_face->charmaps[i];
            if (map->platform_id == 3 && map->encoding_id == 1) f |= 1;
            if (map->platform_id == 3 && map->encoding_id == 0) f |= 2;
            if (map->platform_id == 1 && map->encoding_id == 0) f |= 4;
        }
    }
    if (count) *count = n;
    if (flags) *flags = f;
}

// Any map other than Windows symbol (3,0) is enough, so a lone Macintosh map gives true. Without
// an open embedded program the answer is false.
bool FontImpl::HasNonSymbolCmap() {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    if (!IsEmbedded() || !m_font_face) return false;
    FT::FreeTypeLock ft_lock;
    for (FT_Int i = 0; i < m_font_face->num_charmaps; ++i) {
        const FT_CharMap map = m_font_face->charmaps[i];
        if (map->platform_id != 3 || map->encoding_id != 0) return true;
    }
    return false;
}

std::unique_ptr<Filters::Filter> FontImpl::GetSubstFontData() {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    {
        // Decides the substitute when nothing has yet.
        std::vector<UInt8> oprs;
        std::vector<double> data;
        // Called for its effect on m_subst_kind; the path it produces is dropped. It has to run
        // before the switch, which reads that kind.
        GetGlyphPath(0, oprs, data, false, nullptr, false, nullptr);
    }
    switch (m_subst_kind) {
        // Kind 1 is read again from its file, kind 2 supplies its own data, and kind 3 uses the
        // decoded stream of the standard font's embedded program.
        case 1: return m_subst_face ? FileFilter(m_subst_face_path) : nullptr;
        case 2: return m_subst_fnt ? m_subst_fnt->GetFontData() : nullptr;
        case 3: {
            Fnt::Type1Font* standard = GetStandardFontImpl(GetStandardType1FontType());
            SDF::Obj* program = standard ? standard->GetEmbeddedFont() : nullptr;
            return program ? program->GetDecodedStream() : nullptr;
        }
        default: return nullptr;
    }
}

// The face of a kind 2 substitute comes first, then FontWeight in the descriptor, then 400, the
// usual value for a regular weight. No substitute is chosen here, so the answer can change once
// one has been.
int FontImpl::GetWeight() {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    if (m_subst_kind == 2 && m_subst_fnt) {
        if (const FT::FreeTypeFacePtr face = m_subst_fnt->GetFace()) {
            FT::FreeTypeLock ft_lock;
            return static_cast<int>(face->GetWeight());
        }
    }
    SDF::Obj* weight = Fnt::FindFontEntry(mp_font_descriptor, "FontWeight");
    if (weight) weight = weight->Resolve(true);
    if (SDF::Obj::IsNumber(weight)) return Fnt::TruncateToInt32(weight->GetNumber());
    return 400;
}

// Common path of the GetGID methods: loads the glyph, lets read pick a value in font units and
// scales it, so 1024 in a 2048-unit face gives 500. The index is a glyph index of the program, not
// a character code. -1 means that there is no program.
double FontImpl::GlyphMetric(UInt32 glyph_index, const char* function, double (*read)(FT_FaceRec_* face)) {
    if (!LoadFont()) return -1;
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    // Fetched before the FreeType lock is taken, because GetUnitsPerEm takes the font mutex and
    // may go through LoadFont.
    const double units = GetUnitsPerEm();
    // The load and the read of the glyph slot under one hold.
    FT::FreeTypeLock ft_lock;
    LoadForMetrics(m_font_face, glyph_index, function);
    return read(m_font_face) * 1000.0 / units;
}

double FontImpl::GetGIDHorzAdvance(UInt32 glyph_index) {
    return GlyphMetric(glyph_index, "GetGIDHorzAdvance",
                       [](FT_Face face) { return static_cast<double>(face->glyph->metrics.horiAdvance); });
}

double FontImpl::GetGIDVertAdvance(UInt32 glyph_index) {
    // FreeType's vertical-metrics rule: vmtx, else the typographic extent of
    // OS/2, else that of hhea; a program without those tables (Type 1, bare
    // CFF) has the face's own extent.
    return GlyphMetric(glyph_index, "GetGIDVertAdvance", [](FT_Face face) {
        if (FT_HAS_VERTICAL(face)) return static_cast<double>(face->glyph->metrics.vertAdvance);
        // Descenders are normally negative, so the subtraction adds the two extents: 1638 - (-410)
        // = 2048, a full em of 1000 in a 2048-unit face.
        if (const TT_OS2* os2 = OS2Of(face)) return std::fabs(static_cast<double>(os2->sTypoAscender) - os2->sTypoDescender);
        if (const TT_HoriHeader* hhea = HheaOf(face)) {
            return std::fabs(static_cast<double>(hhea->Ascender) - hhea->Descender);
        }
        return std::fabs(static_cast<double>(face->ascender) - face->descender);
    });
}

double FontImpl::GetGIDDescender(UInt32 glyph_index) {
    // The font's typographic descender; the glyph itself does not change it.
    return GlyphMetric(glyph_index, "GetGIDDescender", [](FT_Face face) {
        if (const TT_OS2* os2 = OS2Of(face)) return std::fabs(static_cast<double>(os2->sTypoDescender));
        if (const TT_HoriHeader* hhea = HheaOf(face)) return std::fabs(static_cast<double>(hhea->Descender));
        return std::fabs(static_cast<double>(face->descender));
    });
}

void FontImpl::PrepareToRenderText(const UInt32* codes, size_t count, FontImpl* unicode_source) {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    // Goes on while the kind is undecided or a kind 2 font is there to be extended. A font with
    // its own program needs no substitute, and kinds 1 and 3 are not changed by the text.
    if (LoadFont() || m_subst_kind == 1 || m_subst_kind == 3 || (m_subst_kind == 2 && !m_subst_fnt)) return;
    if (!codes) count = 0;
    // The codes may take their Unicode values from another font, while the substitute being
    // prepared belongs to this one.
    FontImpl& source = unicode_source ? *unicode_source : *this;
    std::vector<Unicode> units;
    units.reserve(128);
    for (size_t i = 0; i < count; ++i) {
        Unicode text[5] = {};
        Int32 n = 0;
        UInt32 representative = 0;
        // A character without Unicode leaves the substitute as it is.
        if (!source.MapToUnicode(codes[i], &representative, text, 5, &n, true) || n <= 0) return;
        // The copy is limited to the 5 units of the buffer, whatever length was reported.
        units.insert(units.end(), text, text + std::min<Int32>(n, 5));
    }
    // Converted after all codes are gathered, so a surrogate pair split over two codes is still
    // joined. Up to here nothing has touched the substitute, which makes the early return above
    // all or nothing.
    const std::vector<UInt32> cps = CodePointsOf(units);
    if (m_subst_fnt) {
        m_subst_fnt->AddCodepoints(cps.data(), CountOf(cps));
    } else {
        // First decision: the code points of this text guide the choice. With no codes the list is
        // empty and a substitute is still resolved.
        ResolveSubstitute(cps);
    }
}

void FontImpl::PrepareToRenderText(const UString& text) {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    // Unlike the overload for codes, this one does not choose a substitute; it extends a kind 2
    // font that already exists and otherwise does nothing.
    if (LoadFont() || m_subst_kind == 1 || m_subst_kind == 3 || !m_subst_fnt) return;
    const std::basic_string<UInt32> cps = text.ConvertToUtf32();
    m_subst_fnt->AddCodepoints(cps.data(), CountOf(cps));
}

}  // namespace kzr::PDF

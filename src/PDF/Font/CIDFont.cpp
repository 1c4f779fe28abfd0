#include "PDF/Font/CIDFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_CID_H

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/FontLimits.h"
#include "PDF/Font/FontUtil.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Fnt {

namespace {

constexpr UInt32 kLastKey = std::numeric_limits<UInt32>::max();

// A CID as the arrays give it: truncated toward zero to 32 bits.
UInt32 CIDOf(SDF::Obj* value) { return static_cast<UInt32>(TruncateToInt32(value->GetNumber())); }

// The end of the range that ends with CID last. Half-open 32-bit ranges
// cannot hold the last CID itself: a range reaching it stops one short.
UInt32 EndAfter(UInt32 last) { return last == kLastKey ? kLastKey : last + 1; }

// The CID `offset` entries after first, or false past the 32-bit space.
bool CIDAfter(UInt32 first, UInt64 offset, UInt32& cid) {
    const UInt64 v = static_cast<UInt64>(first) + offset;
    if (v >= kLastKey) return false;
    cid = static_cast<UInt32>(v);
    return true;
}

// The CIDs given a value so far while /W or /W2 is read, as merged runs
// (start -> end). A new range is stored only on the runs it does not cover,
// so a wide range laid over many earlier entries costs in proportion to the
// gaps it fills, not to the entries it passes: the ranged map then never
// walks over covered entries, and a long array reads in n log n.
class Coverage {
public:
    // Calls fill(start, end) for every part of [s, e) no earlier range
    // covered, then counts all of [s, e) as covered.
    template <class Fill>
    void Cover(UInt32 s, UInt32 e, Fill&& fill) {
        if (s >= e) return;
        auto it = m_runs.upper_bound(s);
        UInt32 pos = s;
        if (it != m_runs.begin()) {
            auto p = std::prev(it);
            if (p->second >= s) {
                pos = std::max(pos, p->second);
                it = p;
            }
        }
        UInt32 run_start = it != m_runs.end() && it->first < s ? it->first : s;
        UInt32 run_end = e;
        while (it != m_runs.end() && it->first <= e) {
            if (it->first > pos) fill(pos, it->first);
            pos = std::max(pos, it->second);
            run_start = std::min(run_start, it->first);
            run_end = std::max(run_end, it->second);
            it = m_runs.erase(it);
        }
        if (pos < e) fill(pos, e);
        m_runs.emplace(run_start, run_end);
    }

private:
    std::map<UInt32, UInt32> m_runs;
};

template <class V>
void InsertRange(NonOverlappingRangedMap<V>& map, Coverage& coverage, UInt32 start, UInt32 end, const V& value) {
    // The reversed range is refused as the map refuses it.
    const KeyRange range(start, end);
    coverage.Cover(range.start, range.end,
                   [&](UInt32 s, UInt32 e) { map.Insert(KeyRange(s, e), value); });
}

bool IsBlank(Unicode u) {
    return (u >= 0x0001 && u <= 0x0020) || u == 0x00A0 || (u >= 0x2000 && u <= 0x200F) ||
           (u >= 0x2028 && u <= 0x202F) || (u >= 0x206A && u <= 0x206F);
}

}  // namespace

CIDFont::CIDFont(SDF::Obj* font_dict) : FontImpl(font_dict) {
    if (!mp_font_descriptor) {
        // Other readers draw such a font with a substitute, as one whose
        // program is not embedded: its widths, CMaps and text stay.
        Common::Warn(KZR_SITE("mp_font_descriptor", "CIDFont"),
                     "The font is missing a FontDescriptor: substituted");
    }
    if (SDF::Obj* dw = FindFontEntry(mp_font_dict, "DW")) m_dw = TruncateToInt32(dw->GetNumber());
    ReadWidths();
    if (SDF::Obj* dw2 = FindFontEntry(mp_font_dict, "DW2")) {
        if (dw2->IsArray() && dw2->Size() == 2) {
            m_dw2_vy = TruncateToInt32(dw2->GetAt(0)->GetNumber());
            m_dw2_w1y = TruncateToInt32(dw2->GetAt(1)->GetNumber());
        }
    }
    ReadVerticalMetrics();
    ReadCIDToGIDMap();
}

CIDFont::~CIDFont() = default;

void CIDFont::ReadWidths() {
    SDF::Obj* w = FindFontEntry(mp_font_dict, "W");
    if (!w) return;
    Coverage coverage;
    const UInt32 n = w->Size();
    for (UInt32 i = 0; i < n;) {
        SDF::Obj* second = w->GetAt(i + 1);
        if (SDF::Obj::IsNumber(second)) {
            const UInt32 first = CIDOf(w->GetAt(i));
            const UInt32 last = CIDOf(second);
            const double width = w->GetAt(i + 2)->GetNumber();
            InsertRange(m_widths, coverage, first, EndAfter(last), width);
            i += 3;
            continue;
        }
        const UInt32 c = CIDOf(w->GetAt(i));
        const UInt32 count = second->Size();
        for (UInt32 j = 0; j < count; ++j) {
            const double width = second->GetAt(j)->GetNumber();
            UInt32 cid = 0;
            if (!CIDAfter(c, j, cid)) break;
            InsertRange(m_widths, coverage, cid, cid + 1, width);
        }
        i += 2;
    }
}

void CIDFont::ReadVerticalMetrics() {
    SDF::Obj* w2 = FindFontEntry(mp_font_dict, "W2");
    if (!w2) return;
    Coverage coverage;
    const Int32 n = static_cast<Int32>(w2->Size());
    for (Int32 i = 0; i < n;) {
        const UInt32 at = static_cast<UInt32>(i);
        SDF::Obj* second = w2->GetAt(at + 1);
        if (SDF::Obj::IsNumber(second)) {
            const UInt32 first = CIDOf(w2->GetAt(at));
            const UInt32 last = CIDOf(second);
            VerticalMetrics m;
            m.w1y = TruncateToInt32(w2->GetAt(at + 2)->GetNumber());
            m.vx = TruncateToInt32(w2->GetAt(at + 3)->GetNumber());
            m.vy = TruncateToInt32(w2->GetAt(at + 4)->GetNumber());
            InsertRange(m_vmetrics, coverage, first, EndAfter(last), m);
            i += 5;
            continue;
        }
        const UInt32 c = CIDOf(w2->GetAt(at));
        const UInt32 count = second->Size();
        if (count > 2) {
            // An incomplete trailing triple is left out.
            for (UInt32 k = 0; k + 3 <= count; k += 3) {
                VerticalMetrics m;
                m.w1y = TruncateToInt32(second->GetAt(k)->GetNumber());
                m.vx = TruncateToInt32(second->GetAt(k + 1)->GetNumber());
                m.vy = TruncateToInt32(second->GetAt(k + 2)->GetNumber());
                UInt32 cid = 0;
                if (!CIDAfter(c, k / 3, cid)) break;
                InsertRange(m_vmetrics, coverage, cid, cid + 1, m);
            }
        }
        i += 2;
    }
}

void CIDFont::ReadCIDToGIDMap() {
    SDF::Obj* map = FindFontEntry(mp_font_dict, "CIDToGIDMap");
    if (!map || !map->IsStream()) return;
    m_cid_to_gid.reserve(256);
    Filters::FilterPtr decoded = map->GetDecodedStream();
    if (!decoded) return;
    Filters::FilterReader reader(decoded.get());
    // CIDs stop at kMaxCIDToGIDEntries: the rest of a longer stream can
    // never be asked for, and is not decoded.
    UInt8 buf[4096];
    UInt8 pending = 0;
    bool has_pending = false;
    while (m_cid_to_gid.size() < kMaxCIDToGIDEntries) {
        const UInt64 want = std::min<UInt64>(sizeof buf, 2 * (kMaxCIDToGIDEntries - m_cid_to_gid.size()));
        const UInt64 got = reader.Read(buf, want);
        if (got == 0) break;
        for (UInt64 k = 0; k < got; ++k) {
            if (!has_pending) {
                pending = buf[k];
                has_pending = true;
                continue;
            }
            m_cid_to_gid.push_back(static_cast<UInt16>((pending << 8) | buf[k]));
            has_pending = false;
        }
    }
}

double CIDFont::GetWidth(UInt32 cid, const UInt32* unicode) {
    // A font made for a request grows its map and its /W below.
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    if (const auto* found = m_widths.Find(cid)) return found->second;
    if (!FindFontEntry(mp_font_dict, "_CharSet")) return m_dw;
    const Int32 w = GetSubstGlyphWidth(unicode ? *unicode : cid);
    if (cid == kLastKey) return w;
    m_widths.Insert(KeyRange(cid, cid + 1), static_cast<double>(w));
    SDF::Obj* array = FindFontEntry(mp_font_dict, "W");
    if (!array) array = mp_font_dict->Put(SDF::Name("W"), new SDF::Array())->second;
    // A /W of another kind (left empty at construction) is not written to.
    if (!array->IsArray()) return w;
    array->PushBack(new SDF::Number(static_cast<double>(cid)));
    SDF::Obj* entry = array->PushBack(new SDF::Array());
    entry->PushBack(new SDF::Number(static_cast<double>(w)));
    return w;
}

double CIDFont::GetMaxWidth() {
    double max = 0;
    for (const auto& range : m_widths.Ranges()) max = std::max(max, range.second);
    return max;
}

double CIDFont::GetVerticalAdvance(UInt32 cid, double* pos_x, double* pos_y) {
    if (const auto* found = m_vmetrics.Find(cid)) {
        if (pos_x) *pos_x = found->second.vx;
        if (pos_y) *pos_y = found->second.vy;
        return found->second.w1y;
    }
    if (pos_x) *pos_x = static_cast<double>(static_cast<Int64>(GetWidth(cid, nullptr) * 0.5));
    if (pos_y) *pos_y = m_dw2_vy;
    return m_dw2_w1y;
}

bool CIDFont::MapToUnicode(UInt32, UInt32*, Unicode*, Int32, Int32*, bool) {
    Common::ReportText(KZR_SITE("false", "MapToUnicode"), "MapToUnicode() can't be applied to CIDFont font.");
}

const char* const* CIDFont::GetEncoding() {
    Common::ReportText(KZR_SITE("false", "GetEncoding"), "GetEncoding() can't be applied to CIDFont font.");
}

bool CIDFont::HasIdentityCIDToGIDMap() {
    SDF::Obj* map = FindFontEntry(mp_font_dict, "CIDToGIDMap");
    return map && map->IsName() && std::strcmp(map->GetName(), "Identity") == 0;
}

std::string CIDFont::GetOrdering() {
    SDF::Obj* info = FindFontEntry(mp_font_dict, "CIDSystemInfo");
    SDF::Obj* ordering = info ? info->FindObj(SDF::Name("Ordering")) : nullptr;
    if (!ordering) return std::string();
    const UInt8* bytes = ordering->GetBuffer();
    const UInt32 size = ordering->Size();
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), size) : std::string();
}

bool CIDFont::IsCFF() {
    // Without a descriptor there is no program (see the constructor).
    if (!mp_font_descriptor) return false;
    SDF::Obj* file = mp_font_descriptor->FindObj(SDF::Name("FontFile3"));
    if (!file || file->IsFree() || !file->IsStream()) return false;
    SDF::Obj* subtype = file->FindObj(SDF::Name("Subtype"));
    if (!subtype || subtype->IsFree() || !subtype->IsName()) return false;
    return std::strcmp(subtype->GetName(), "CIDFontType0C") == 0;
}

bool CIDFont::GetGlyphIndex(UInt32 cid, UInt32* glyph_index) {
    UInt32 g = 0;
    bool found = false;
    if (LoadFont()) {
        if (m_embedded && !m_cid_to_gid.empty()) {
            found = cid < m_cid_to_gid.size();
            g = found ? m_cid_to_gid[cid] : 0;
        } else {
            g = cid;
            found = true;
        }
    }
    if (glyph_index) *glyph_index = g;
    return found;
}

bool CIDType0Font::GetGlyphIndex(UInt32 cid, UInt32* glyph_index) {
    UInt32 g = 0;
    bool found = CIDFont::GetGlyphIndex(cid, &g);
    if (found) {
        std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
        if (!m_charset_read && m_font_face) {
            m_charset_read = true;
            FT::FreeTypeLock ft_lock;
            FT_Bool cid_keyed = 0;
            if (FT_IS_SFNT(m_font_face) && FT_Get_CID_Is_Internally_CID_Keyed(m_font_face, &cid_keyed) == 0 &&
                cid_keyed) {
                m_wrapped_cid_keyed = true;
                for (FT_Long i = 0; i < m_font_face->num_glyphs; ++i) {
                    FT_UInt glyph_cid = 0;
                    if (FT_Get_CID_From_Glyph_Index(m_font_face, static_cast<FT_UInt>(i), &glyph_cid) == 0) {
                        m_charset.emplace(glyph_cid, static_cast<UInt32>(i));
                    }
                }
            }
        }
        if (m_wrapped_cid_keyed) {
            auto it = m_charset.find(g);
            found = it != m_charset.end();
            g = found ? it->second : 0;
        }
    }
    if (glyph_index) *glyph_index = g;
    return found;
}

std::set<UInt16> CIDFont::GetUsableGlyphs(const Font& font, bool ink_only) {
    std::set<UInt16> glyphs;
    // The font mutex keeps the face; the FreeType lock is taken around each
    // FreeType call only, since the Unicode question may read CMaps under
    // locks that come before it.
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    if (!m_font_face) return glyphs;
    FT_Long count = 0;
    {
        FT::FreeTypeLock ft_lock;
        count = m_font_face->num_glyphs;
    }
    if (count > 0 && !ink_only) glyphs.insert(0);
    const FT_Long last = std::min<FT_Long>(count, 65536);
    for (FT_Long g = 1; g < last; ++g) {
        FT_Glyph glyph = nullptr;
        {
            FT::FreeTypeLock ft_lock;
            if (FT_Load_Glyph(m_font_face, static_cast<FT_UInt>(g),
                              FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
                FT_Get_Glyph(m_font_face->glyph, &glyph) != 0) {
                continue;
            }
        }
        Unicode unit = 0;
        Int32 units = 0;
        bool add = false;
        bool blank = false;
        try {
            blank = font.MapToUnicode(static_cast<UInt32>(g), &unit, 1, &units, true) && IsBlank(unit);
        } catch (...) {
            FT::FreeTypeLock ft_lock;
            FT_Done_Glyph(glyph);
            throw;
        }
        if (blank) {
            add = !ink_only;
        } else if (glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            const FT_Outline& outline = reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
            add = outline.n_contours > 0 && outline.n_points > 0;
        }
        if (add) glyphs.insert(static_cast<UInt16>(g));
        FT::FreeTypeLock ft_lock;
        FT_Done_Glyph(glyph);
    }
    return glyphs;
}

bool CIDType0Font::LoadFont() { return FontImpl::LoadFont(); }

bool CIDType2Font::LoadFont() { return FontImpl::LoadFont(); }

std::set<UInt16> CIDType2Font::GetUsableGlyphs(const Font& font, bool ink_only) {
    std::set<UInt16> glyphs = CIDFont::GetUsableGlyphs(font, ink_only);
    const std::vector<UInt16>& map = GetCIDToGIDMap();
    if (map.empty()) return glyphs;
    std::set<UInt16> named(map.begin(), map.end());
    std::set<UInt16> kept;
    std::set_intersection(glyphs.begin(), glyphs.end(), named.begin(), named.end(),
                          std::inserter(kept, kept.end()));
    return kept;
}

}  // namespace kzr::PDF::Fnt

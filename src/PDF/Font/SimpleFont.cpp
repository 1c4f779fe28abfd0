#include "PDF/Font/SimpleFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/Base14WidthsTables.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/GlyphNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Fnt {

namespace {

bool IsPdfWhiteSpace(UInt32 code) {
    return code == 0 || code == 9 || code == 10 || code == 12 || code == 13 || code == 32;
}

void ThrowBadDifferences() {
    Common::ReportText({"false", __LINE__, "PDF/Font/SimpleFont", "AddEncodingDifferences"},
                       "Font has invalid encoding differences.");
}

}  // namespace

SimpleFont::SimpleFont(SDF::Obj* font_dict) : mp_dict(font_dict && font_dict->IsDict() ? font_dict : nullptr) {}

SimpleFont::~SimpleFont() = default;

double SimpleFont::GetMaxWidth() const noexcept {
    double max = 0;
    for (double w : m_widths) max = w > max ? w : max;
    return max;
}

void SimpleFont::SetGlyphNames(const char* const* names) noexcept {
    for (int c = 0; c < 256; ++c) m_glyph_names[c] = names ? names[c] : nullptr;
}

bool SimpleFont::ReadBaseEncoding() {
    SetGlyphNames(nullptr);
    SDF::Obj* enc = FindFontEntry(mp_dict, "Encoding");
    if (!enc) return false;
    if (enc->IsDict()) {
        enc = FindFontEntry(enc, "BaseEncoding");
        if (!enc) return false;
    }
    if (!enc->IsName()) return false;
    static const struct {
        const char* m_name;
        Int32 m_kind;
    } kNames[] = {{"MacRomanEncoding", kEncodingMacRoman},
                  {"MacExpertEncoding", kEncodingMacExpert},
                  {"WinAnsiEncoding", kEncodingWinAnsi},
                  {"StandardEncoding", kEncodingStandard}};
    for (const auto& entry : kNames) {
        if (std::strcmp(enc->GetName(), entry.m_name) != 0) continue;
        // MacExpertEncoding has no table here: the class default applies.
        const char* const* names = GetBaseEncodingNames(entry.m_kind);
        if (!names) return false;
        SetGlyphNames(names);
        m_encoding_kind = entry.m_kind;
        return true;
    }
    return false;
}

bool SimpleFont::AddEncodingDifferences() {
    SDF::Obj* enc = FindFontEntry(mp_dict, "Encoding");
    if (!enc || !enc->IsDict()) return false;
    SDF::Obj* diffs = FindFontEntry(enc, "Differences");
    if (!diffs) return false;
    if (!diffs->IsArray()) ThrowBadDifferences();
    Int64 code = 0;
    const UInt32 count = diffs->Size();
    for (UInt32 i = 0; i < count; ++i) {
        SDF::Obj* item = diffs->GetAt(i);
        if (item && item->IsNumber()) {
            code = std::llabs(static_cast<long long>(TruncateToInt32(item->GetNumber())));
        } else if (item && item->IsName()) {
            const char* text = item->GetName();
            const std::size_t len = std::strlen(text);
            if (code < 256 && len <= kGlyphNameMaxBytes) {
                std::unique_ptr<char[]> copy(new char[len + 1]);
                std::memcpy(copy.get(), text, len + 1);
                m_glyph_names[code] = copy.get();
                m_difference_names.push_back(copy.get());
                m_name_store.push_back(std::move(copy));
            }
            ++code;
        } else {
            ThrowBadDifferences();
        }
    }
    for (int c = 0; c < 256; ++c) {
        if (!m_glyph_names[c]) m_glyph_names[c] = kStandardEncodingNames[c];
    }
    return true;
}

void SimpleFont::InitWidths() {
    for (double& w : m_widths) w = m_missing_width;
    SDF::Obj* first_obj = FindFontEntry(mp_dict, "FirstChar");
    SDF::Obj* last_obj = FindFontEntry(mp_dict, "LastChar");
    const Int32 first_char = first_obj ? TruncateToInt32(first_obj->GetNumber()) : 0;
    Int32 last_char = last_obj ? TruncateToInt32(last_obj->GetNumber()) : 255;
    if (!(first_char >= 0 && first_char < 256 && last_char >= 0 && last_char < 256)) {
        Common::ReportText({"first_char>=0 && first_char<256 && last_char>=0 && last_char<256", __LINE__,
                            "PDF/Font/SimpleFont", "InitWidths"},
                           "Font has invalid advance widths.");
    }
    if (SDF::Obj* widths = FindFontEntry(mp_dict, "Widths")) {
        // /FirstChar above /LastChar: no code has a width from the array.
        const Int64 n = static_cast<Int64>(last_char) - first_char;
        const Int64 array_sz = widths->IsArray() ? widths->Size() : 0;
        if (array_sz != n + 1) KZR_WARN("last_char-first_char+1 == array_sz", "Widths array doesn't match");
        if (array_sz <= n) last_char = static_cast<Int32>(std::min<Int64>(first_char + array_sz - 1, 255));
        for (Int32 c = first_char; c <= last_char; ++c) {
            SDF::Obj* item = widths->GetAt(static_cast<UInt32>(c - first_char));
            if (!item) SDF::IllegalFunctionException("GetNumber");
            const double w = item->GetNumber();
            if (std::isfinite(w)) m_widths[c] = w;
        }
        return;
    }
    if (m_base14_type < kNotStandardFont) {
        const StandardFontRecord record = FontUtil::GetBase14Font(m_base14_type);
        if (!record.m_widths) {
            Common::ReportText(KZR_SITE("builtinFont->widths != 0", "InitWidths"), "Norvance is not initialized");
        }
        UInt16 space = 0;
        const bool has_space = LookupBuiltInWidth(record.m_widths, "space", space);
        if (has_space) m_widths[32] = space;
        for (UInt32 c = 0; c < 256; ++c) {
            UInt16 width = 0;
            if (m_glyph_names[c] && LookupBuiltInWidth(record.m_widths, m_glyph_names[c], width)) {
                m_widths[c] = width;
            } else if (has_space && IsPdfWhiteSpace(c)) {
                m_widths[c] = space;
            }
        }
        return;
    }
    // A font program's own advances need the font engine, which is not
    // loaded here: the missing width stays.
    KZR_WARN("false", "Non-standard font is missing 'Widths' array");
}

// Text mapping --------------------------------------------------------------------

void SimpleFont::BuildUnicodeMap() {
    GlyphNameSource source;
    source.m_names = m_glyph_names;
    source.m_differences = m_difference_names.data();
    source.m_difference_count = static_cast<UInt32>(m_difference_names.size());
    source.m_base_encoding = m_encoding_kind;
    source.m_standard_font = m_base14_type;
    source.m_true_type = IsTrueType();
    source.m_symbolic = IsSymbolic();
    source.m_has_to_unicode = mp_dict && mp_dict->FindObj(SDF::Name("ToUnicode"));
    BuildGlyphUnicodeTable(source, m_unicode);
}

void SimpleFont::EnsureUnicode() {
    std::lock_guard<std::mutex> lock(m_unicode_mutex);
    if (m_unicode_built) return;
    BuildUnicodeMap();
    m_unicode_built = true;
}

void SimpleFont::EnsureToUnicode() {
    std::lock_guard<std::mutex> lock(m_unicode_mutex);
    if (!m_to_unicode_loaded) LoadToUnicode();
}

const UInt16* SimpleFont::GetUnicodeTable() {
    EnsureUnicode();
    return m_unicode;
}

bool SimpleFont::LoadToUnicode() {
    try {
        SDF::Obj* value = mp_dict ? mp_dict->FindObj(SDF::Name("ToUnicode")) : nullptr;
        if (value && value->IsStream()) {
            std::unique_ptr<CMap> cmap = CMap::Create(value);
            if (cmap) mp_to_unicode = std::move(cmap);
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
    }
    m_to_unicode_loaded = true;
    return mp_to_unicode != nullptr;
}

bool SimpleFont::SetToUnicode(SDF::Obj* value) {
    if (!mp_dict) return false;
    mp_dict->Put(SDF::Name("ToUnicode"), value);
    std::lock_guard<std::mutex> lock(m_unicode_mutex);
    return LoadToUnicode();
}

bool SimpleFont::MapLigatureToUnicode(UInt32 code, UInt16* units, Int32 cap, Int32* count) {
    const char* name = code < 256 ? m_glyph_names[code] : nullptr;
    if (!name) return false;
    if (name[0] == '_') {
        KZR_WARN("false", "bad lig 1");
        return false;
    }
    const char* sep = std::strchr(name, '_');
    if (!sep) {
        KZR_WARN("false", "bad lig 2");
        return false;
    }
    std::string component;
    const char* pos = name;
    *count = 0;
    while (*count < cap) {
        component.assign(pos, sep);
        UInt16 value = 0;
        if (!FindGlyphListValue(component.c_str(), value)) {
            KZR_WARN("false", "bad enc");
            return false;
        }
        units[(*count)++] = value;
        pos = sep + 1;
        sep = std::strchr(pos, '_');
        if (!sep) break;
    }
    if (*count < cap) {
        UInt16 value = 0;
        if (!FindGlyphListValue(pos, value)) return false;
        units[(*count)++] = value;
    }
    return true;
}

bool SimpleFont::MapToUnicode(UInt32 code, UInt32* unicode, UInt16* units, Int32 cap, Int32* count,
                              bool use_to_unicode) {
    const bool known = MapToUnits(code, units, cap, count, use_to_unicode);
    if (unicode && cap > 0 && units) *unicode = units[0];
    return known;
}

bool SimpleFont::MapToUnits(UInt32 code, UInt16* units, Int32 cap, Int32* count, bool use_to_unicode) {
    if (cap <= 0 || !units || !count) return false;
    EnsureUnicode();
    *count = 1;
    if (code > 255) {
        units[0] = 0xFFFD;
        return false;
    }
    EnsureToUnicode();
    UInt16 v = m_unicode[code];
    if (use_to_unicode && mp_to_unicode) {
        if (mp_to_unicode->CodeToUnicode(code, units, cap, *count)) {
            const UInt16 folded = FoldCorporateUse(units[0]);
            if (folded != units[0]) {
                units[0] = folded;
                *count = 1;
            }
            return true;
        }
        *count = 1;
        if (v == 0) {
            units[0] = static_cast<UInt16>(code);
            return true;
        }
    }
    if (v != 0 && v != kComposite) {
        units[0] = FoldCorporateUse(v);
        return true;
    }
    if (v == kComposite) {
        if (MapLigatureToUnicode(code, units, cap, count)) return true;
        *count = 1;
    }
    units[0] = static_cast<UInt16>(0xE000 + code);
    return false;
}

bool SimpleFont::MapToCharcode(UInt32 unicode, UInt32* code) {
    EnsureUnicode();
    const UInt16 u = static_cast<UInt16>(unicode & 0xFFFF);
    for (UInt32 c = 0; c < 256; ++c) {
        if (m_unicode[c] == u) {
            if (code) *code = c;
            return true;
        }
    }
    return false;
}

bool SimpleFont::CanMapToByteEncoding(const UString& text, bool newlines_as_spaces) {
    const int len = text.GetLength();
    if (len == 0) return true;
    const bool first = MapToCharcode(text.GetAt(0), nullptr);
    if (!first || len == 1) return first;
    std::vector<UInt16> values;
    for (UInt16 v : m_unicode) {
        if (v != 0 && v != 0xFFFF) values.push_back(v);
    }
    if (values.empty()) return false;
    std::sort(values.begin(), values.end());
    for (int i = 1; i < len; ++i) {
        UInt16 u = text.GetAt(i);
        if (newlines_as_spaces && (u == 10 || u == 13)) u = 32;
        if (!std::binary_search(values.begin(), values.end(), u)) return false;
    }
    return true;
}

}  // namespace kzr::PDF::Fnt

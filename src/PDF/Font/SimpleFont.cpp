/*
 * Gives the 256 codes of a simple font their glyph names, advance widths and Unicode values.
 * ReadBaseEncoding clears the name table, so it has to run before AddEncodingDifferences, which
 * writes over it. The standard-font branch of InitWidths and BuildUnicodeMap both read the names
 * and need them finished. The Unicode table and the ToUnicode map are made on first need under one
 * mutex. MapToUnits asks the map first and falls back on the table, while MapToCharcode searches
 * the table the other way round.
 */
#include "PDF/Font/SimpleFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/CMap.h"
#include "PDF/Font/Font.h"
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

SimpleFont::SimpleFont(SDF::Obj* font_dict) : FontImpl(font_dict) {}

SimpleFont::~SimpleFont() = default;

// The search starts at 0, so the result is never negative, and a NaN fails the comparison and is
// passed over.
double SimpleFont::GetMaxWidth() {
    double max = 0;
    for (double w : m_widths) max = w > max ? w : max;
    return max;
}

// Only the pointers are stored, so the strings must outlive the font's use of them. Null empties
// the whole table.
void SimpleFont::SetGlyphNames(const char* const* names) noexcept {
    for (int c = 0; c < 256; ++c) m_glyph_names[c] = names ? names[c] : nullptr;
}

// The name needs no terminator, since length bytes are copied and one is added. The store keeps a
// name even when a later difference replaces it for the same code, because m_difference_names
// still points to it.
void SimpleFont::SetOwnGlyphName(UInt32 code, const char* name, std::size_t length) {
    if (code > 255) return;
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), name, length);
    copy[length] = '\0';
    m_glyph_names[code] = copy.get();
    m_name_store.push_back(std::move(copy));
}

bool SimpleFont::ReadBaseEncoding() {
    // The table is emptied before anything can fail, so a false return leaves 256 null names, and
    // AddEncodingDifferences can tell an unnamed code from a named one.
    SetGlyphNames(nullptr);
    SDF::Obj* enc = FindFontEntry(mp_font_dict, "Encoding");
    if (!enc) return false;
    // A dictionary names its base table under /BaseEncoding; otherwise the encoding is itself the
    // name.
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
    SDF::Obj* enc = FindFontEntry(mp_font_dict, "Encoding");
    if (!enc || !enc->IsDict()) return false;
    SDF::Obj* diffs = FindFontEntry(enc, "Differences");
    if (!diffs) return false;
    if (!diffs->IsArray()) ThrowBadDifferences();
    // The array mixes numbers, which set the code, with names, which take it and move it on: [65
    // /A /B 200 /x] names 65, 66 and 200. Names before any number start at 0.
    Int64 code = 0;
    const UInt32 count = diffs->Size();
    for (UInt32 i = 0; i < count; ++i) {
        SDF::Obj* item = diffs->GetAt(i);
        if (item && item->IsNumber()) {
            // A fraction is cut off and a sign dropped, so -65.7 counts as 65. The 64-bit type
            // leaves room for the absolute value of the lowest Int32 and for counting on from it.
            code = std::llabs(static_cast<long long>(TruncateToInt32(item->GetNumber())));
        } else if (item && item->IsName()) {
            const char* text = item->GetName();
            const std::size_t len = std::strlen(text);
            if (code < 256 && len <= kGlyphNameMaxBytes) {
                SetOwnGlyphName(static_cast<UInt32>(code), text, len);
                m_difference_names.push_back(m_glyph_names[code]);
            }
            // The code advances even when its name was too long or the code above 255, so the
            // names after it keep their places.
            ++code;
        } else {
            ThrowBadDifferences();
        }
    }
    // Codes that neither the base encoding nor a difference named fall back on the standard
    // encoding. This has to follow the loop, or the fallback names would replace differences.
    for (int c = 0; c < 256; ++c) {
        if (!m_glyph_names[c]) m_glyph_names[c] = kStandardEncodingNames[c];
    }
    return true;
}

void SimpleFont::InitWidths() {
    // Every code starts with the missing width, so each branch below writes only the widths it
    // finds. m_missing_width must therefore be set before this call.
    for (double& w : m_widths) w = m_missing_width;
    SDF::Obj* first_obj = FindFontEntry(mp_font_dict, "FirstChar");
    SDF::Obj* last_obj = FindFontEntry(mp_font_dict, "LastChar");
    const Int32 first_char = first_obj ? TruncateToInt32(first_obj->GetNumber()) : 0;
    Int32 last_char = last_obj ? TruncateToInt32(last_obj->GetNumber()) : 255;
    // Both ends index m_widths below, so they are checked before any use.
    if (!(first_char >= 0 && first_char < 256 && last_char >= 0 && last_char < 256)) {
        Common::ReportText({"first_char>=0 && first_char<256 && last_char>=0 && last_char<256", __LINE__,
                            "PDF/Font/SimpleFont", "InitWidths"},
                           "Font has invalid advance widths.");
    }
    if (SDF::Obj* widths = FindFontEntry(mp_font_dict, "Widths")) {
        // /FirstChar above /LastChar: no code has a width from the array.
        const Int64 n = static_cast<Int64>(last_char) - first_char;
        const Int64 array_sz = widths->IsArray() ? widths->Size() : 0;
        if (array_sz != n + 1) KZR_WARN("last_char-first_char+1 == array_sz", "Widths array doesn't match");
        // A short array ends the range early: FirstChar 32, LastChar 40 and 5 entries give
        // last_char 36. With no entries, or a value that is no array, last_char falls below
        // first_char and the loop does not run.
        if (array_sz <= n) last_char = static_cast<Int32>(std::min<Int64>(first_char + array_sz - 1, 255));
        for (Int32 c = first_char; c <= last_char; ++c) {
            SDF::Obj* item = widths->GetAt(static_cast<UInt32>(c - first_char));
            if (!item) SDF::IllegalFunctionException("GetNumber");
            const double w = item->GetNumber();
            // An infinite or NaN entry leaves the missing width in place.
            if (std::isfinite(w)) m_widths[c] = w;
        }
        return;
    }
    // The built-in widths are found by glyph name, not by code, so a re-encoded standard font gets
    // the widths of the glyphs it really shows.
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
    KZR_WARN("false", "Non-standard font is missing 'Widths' array");
    InitWidthsFromProgram();
}

void SimpleFont::InitWidthsFromProgram() {
    // Without a program the substitute's widths would serve; until the
    // substitution chain exists the missing width stays.
    if (!LoadFont()) return;
    // Each load overwrites the face's one glyph slot, so both locks stay held until the loop has
    // read the last advance. The font's own mutex is taken before the FreeType lock.
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    const double units_per_em = GetUnitsPerEm();
    double f = 1;
    if (m_scaled_face) {
        // Back from the fixed em to font units.
        const double u = m_font_face->units_per_EM;
        const double span = static_cast<double>(m_font_face->ascender) - m_font_face->descender;
        // A face that states no units per em is measured by its height instead: ascender 800 and
        // descender -200 give 1000. If that is zero too, 1000 is assumed.
        f = u != 0 ? u / kScaledFaceEmUnits : span != 0 ? span / kScaledFaceEmUnits : 1000 / kScaledFaceEmUnits;
    }
    FT::FreeTypeLock ft_lock;
    for (UInt32 c = 0; c < 256; ++c) {
        // The code is looked up in the face's active character map, not by glyph name. A failed
        // load keeps the missing width.
        if (FT_Load_Char(m_font_face, c, FT_LOAD_DEFAULT) != 0) continue;
        // Widths are in thousandths of the em: with f = 1, an advance of 1024 at 2048 units per em
        // becomes 500.
        m_widths[c] = static_cast<double>(m_font_face->glyph->metrics.horiAdvance) * f * 1000 / units_per_em;
    }
}

// Text mapping --------------------------------------------------------------------

void SimpleFont::BuildUnicodeMap() {
    // The source only points at this font's arrays, which is enough because it is used just for
    // this call.
    GlyphNameSource source;
    source.m_names = m_glyph_names;
    source.m_differences = m_difference_names.data();
    source.m_difference_count = static_cast<UInt32>(m_difference_names.size());
    source.m_base_encoding = m_encoding_kind;
    source.m_standard_font = m_base14_type;
    source.m_true_type = GetType() == Font::e_TrueType;
    source.m_symbolic = IsSymbolic();
    source.m_has_to_unicode = mp_font_dict && mp_font_dict->FindObj(SDF::Name("ToUnicode"));
    BuildGlyphUnicodeTable(source, m_unicode);
}

void SimpleFont::EnsureUnicode() {
    std::lock_guard<std::mutex> lock(m_unicode_mutex);
    if (m_unicode_built) return;
    BuildUnicodeMap();
    // Set last, so that a build that throws is tried again by the next caller.
    m_unicode_built = true;
}

void SimpleFont::EnsureToUnicode() {
    std::lock_guard<std::mutex> lock(m_unicode_mutex);
    // LoadToUnicode takes no lock itself; its callers hold m_unicode_mutex, which is not
    // recursive.
    if (!m_to_unicode_loaded) LoadToUnicode();
}

const UInt32* SimpleFont::GetUnicodeTable() {
    EnsureUnicode();
    return m_unicode;
}

bool SimpleFont::LoadToUnicode() {
    try {
        SDF::Obj* value = mp_font_dict ? mp_font_dict->FindObj(SDF::Name("ToUnicode")) : nullptr;
        if (value && value->IsStream()) {
            std::unique_ptr<CMap> cmap = CMap::Create(value);
            // The new map is complete before the old one is deleted, so a stream that fails to
            // parse leaves the present map standing.
            if (cmap && cmap.get() != mp_to_unicode) {
                delete mp_to_unicode;
                mp_to_unicode = cmap.release();
            }
        }
    } catch (const Common::Exception& e) {
        // A resource failure passes on before the loaded flag is set, so a first load can be
        // retried. Other errors count as a font without a usable map, and its text then comes from
        // the glyph names.
        if (Common::IsResourceFailure(e)) throw;
    }
    m_to_unicode_loaded = true;
    return mp_to_unicode != nullptr;
}

bool SimpleFont::SetToUnicode(SDF::Obj* value) {
    if (!mp_font_dict) return false;
    mp_font_dict->Put(SDF::Name("ToUnicode"), value);
    std::lock_guard<std::mutex> lock(m_unicode_mutex);
    return LoadToUnicode();
}

namespace {

// Appends a code point as UTF-16, counting the units that did not fit too.
void PutCodePoint(UInt32 cp, Unicode* units, Int32 cap, Int32* count) {
    if (cp > 0xFFFF && cp <= 0x10FFFF) {
        // A code point above 0xFFFF becomes a surrogate pair: 0x1F600 leaves v = 0xF600, hence
        // 0xD83D and 0xDE00.
        const UInt32 v = cp - 0x10000;
        if (*count < cap) units[*count] = static_cast<Unicode>(0xD800 | (v >> 10));
        ++*count;
        if (*count < cap) units[*count] = static_cast<Unicode>(0xDC00 | (v & 0x3FF));
        ++*count;
        return;
    }
    if (*count < cap) units[*count] = static_cast<Unicode>(cp);
    ++*count;
}

// A ligature component: a glyph-list name, or one that spells its
// characters in hexadecimal.
bool ComponentCodePoints(const char* name, std::vector<UInt32>& code_points) {
    UInt16 value = 0;
    if (FindGlyphListValue(name, value)) {
        code_points.assign(1, value);
        return true;
    }
    return ReadHexGlyphName(name, code_points);
}

}  // namespace

// Splits a name such as "f_f_i" at its underscores and writes the text of each component in turn.
// On false, units and count may hold a partial result, which MapToUnits overwrites.
bool SimpleFont::MapLigatureToUnicode(UInt32 code, Unicode* units, Int32 cap, Int32* count) {
    const char* name = code < 256 ? m_glyph_names[code] : nullptr;
    if (!name) return false;
    std::vector<UInt32> code_points;
    // A leading underscore would make the first component empty.
    if (name[0] == '_') {
        KZR_WARN("false", "bad lig 1");
        return false;
    }
    const char* sep = std::strchr(name, '_');
    if (!sep) {
        // "uni00660069": one name spelling several characters.
        const char* dot = std::strchr(name + 1, '.');
        // A suffix such as ".alt" is cut off before the digits are read. A single code point is no
        // ligature and is refused here.
        if (ReadHexGlyphName(dot ? std::string(name, dot) : std::string(name), code_points) &&
            code_points.size() > 1) {
            *count = 0;
            for (UInt32 cp : code_points) {
                if (*count >= cap) break;
                PutCodePoint(cp, units, cap, count);
            }
            if (*count > cap) *count = cap;
            return true;
        }
        KZR_WARN("false", "bad lig 2");
        return false;
    }
    std::string component;
    const char* pos = name;
    *count = 0;
    // The loop handles components that end in an underscore and stops early once the buffer is
    // full: "f_f_i" with cap 2 yields two units and still succeeds.
    while (*count < cap) {
        component.assign(pos, sep);
        if (!ComponentCodePoints(component.c_str(), code_points)) {
            KZR_WARN("false", "bad enc");
            return false;
        }
        for (UInt32 cp : code_points) PutCodePoint(cp, units, cap, count);
        pos = sep + 1;
        sep = std::strchr(pos, '_');
        if (!sep) break;
    }
    // The last component has no underscore after it, so it is handled here, if there is room.
    if (*count < cap) {
        if (!ComponentCodePoints(pos, code_points)) return false;
        for (UInt32 cp : code_points) PutCodePoint(cp, units, cap, count);
    }
    // PutCodePoint also counts units that did not fit; callers must see only those written.
    if (*count > cap) *count = cap;
    return true;
}

bool SimpleFont::MapToUnicode(UInt32 code, UInt32* unicode, Unicode* units, Int32 cap, Int32* count,
                              bool use_to_unicode) {
    const bool known = MapToUnits(code, units, cap, count, use_to_unicode);
    // The caller gets the first UTF-16 unit, not a code point: 0x1F600 is returned as 0xD83D.
    if (unicode && cap > 0 && units) *unicode = units[0];
    return known;
}

bool SimpleFont::MapToUnits(UInt32 code, Unicode* units, Int32 cap, Int32* count, bool use_to_unicode) {
    if (cap <= 0 || !units || !count) return false;
    // The two calls lock the same mutex one after the other; nesting them would deadlock.
    EnsureUnicode();
    *count = 1;
    if (code > 255) {
        units[0] = 0xFFFD;
        return false;
    }
    EnsureToUnicode();
    const UInt32 v = m_unicode[code];
    if (use_to_unicode && mp_to_unicode) {
        if (mp_to_unicode->CodeToUnicode(code, units, cap, *count)) {
            // A code mapped to no text has no unit to fold.
            const UInt16 folded = *count > 0 ? FoldCorporateUse(units[0]) : units[0];
            // If folding changes the first unit, that unit alone becomes the result and any
            // further ones are dropped.
            if (*count > 0 && folded != units[0]) {
                units[0] = folded;
                *count = 1;
            }
            return true;
        }
        *count = 1;
        // With a ToUnicode map that lacks the code and no value in the table either, the code
        // itself serves as the character and counts as known.
        if (v == 0) {
            units[0] = static_cast<UInt16>(code);
            return true;
        }
    }
    // Tested before the casts to 16 bits below, which would cut such a value short.
    if (v > 0xFFFF) {
        *count = 0;
        PutCodePoint(v, units, cap, count);
        return true;
    }
    if (v != 0 && v != kComposite) {
        units[0] = FoldCorporateUse(static_cast<UInt16>(v));
        return true;
    }
    if (v == kComposite) {
        if (MapLigatureToUnicode(code, units, cap, count)) return true;
        *count = 1;
    }
    // The last resort is a private-use character that still tells the codes apart: code 65 gives
    // 0xE041. The false return marks it as no real text.
    units[0] = static_cast<UInt16>(0xE000 + code);
    return false;
}

bool SimpleFont::MapToCharcode(UInt32 unicode, UInt32* code) {
    EnsureUnicode();
    // When several codes share a character, the lowest one wins.
    for (UInt32 c = 0; c < 256; ++c) {
        if (m_unicode[c] == unicode) {
            if (code) *code = c;
            return true;
        }
    }
    return false;
}

bool SimpleFont::CanMapToByteEncoding(const UString& text, bool newlines_as_spaces) {
    const int len = text.GetLength();
    if (len == 0) return true;
    // The first character is tried by a plain scan, which spares a failing text the sort below.
    // The call also builds m_unicode, which the next loop reads directly.
    const bool first = MapToCharcode(text.GetAt(0), nullptr);
    if (!first || len == 1) return first;
    std::vector<UInt32> values;
    for (UInt32 v : m_unicode) {
        // Zero marks a code without a value, so it must not match a character of the text.
        if (v != 0 && v != 0xFFFF) values.push_back(v);
    }
    if (values.empty()) return false;
    // Sorting once lets each remaining character be found by binary search instead of another scan
    // of 256 entries.
    std::sort(values.begin(), values.end());
    for (int i = 1; i < len; ++i) {
        UInt32 u = text.GetAt(i);
        if (newlines_as_spaces && (u == 10 || u == 13)) u = 32;
        if (!std::binary_search(values.begin(), values.end(), u)) return false;
    }
    return true;
}

}  // namespace kzr::PDF::Fnt

/*
 * Recognises the 14 standard fonts from loosely written names and hands out their records.
 * GetStandardFontIndexLoose tidies a name and passes it to GetStandardFontIndex, which takes out
 * the style words, appends one uniform style suffix and bisects the name table. CompareFontNames
 * supplies the order for that search, so the table must be sorted by exactly this comparison. The
 * index found can go to GetBase14Font, except kNotStandardFont, which it refuses.
 */
#include "PDF/Font/FontUtil.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/Base14WidthsTables.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Fnt {

namespace {

bool IsAlnum(unsigned char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

unsigned char Lower(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Removes the first occurrence of `word`; true when there was one.
bool RemoveWord(std::string& text, const char* word) {
    const std::size_t at = text.find(word);
    if (at == std::string::npos) return false;
    text.erase(at, std::strlen(word));
    return true;
}

}  // namespace

StandardFontRecord FontUtil::GetBase14Font(Int32 index) {
    if (index < 0 || index >= kStandardFontCount) {
        Common::ReportText(KZR_SITE("false", "GetBase14Font"), "The font is not Standard Font");
    }
    const Base14FontData& data = kBase14FontData[index];
    StandardFontRecord record{};
    record.m_name = data.m_name;
    record.m_encoding = data.m_encoding;
    record.m_ascent = data.m_ascent;
    record.m_descent = data.m_descent;
    for (int i = 0; i < 4; ++i) record.m_bbox[i] = data.m_bbox[i];
    record.m_widths = GetBase14WidthTable(index);
    return record;
}

int CompareFontNames(const char* a, const char* b) noexcept {
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;;) {
        if (*pa == 0 && *pb == 0) return 0;
        if (*pb == 0) return 1;
        if (*pa == 0) return -1;
        const unsigned char la = Lower(*pa), lb = Lower(*pb);
        if (la != lb) return la < lb ? -1 : 1;
        // Both sides step over punctuation only after a match, so "Times-Roman" and "timesroman"
        // compare equal, while a leading punctuation mark still counts.
        ++pa;
        ++pb;
        while (*pa && !IsAlnum(*pa)) ++pa;
        while (*pb && !IsAlnum(*pb)) ++pb;
    }
}

Int32 GetStandardFontIndex(const char* name, const char* const* words, std::size_t word_count) {
    if (!name) return kNotStandardFont;
    std::string text(name);
    // The style words and the caller's `words` are matched by bytes, so they must be given in
    // lower case.
    for (char& c : text) c = static_cast<char>(Lower(static_cast<unsigned char>(c)));
    const bool bold = RemoveWord(text, "bold");
    bool italic = RemoveWord(text, "italic");
    // The removal stands left of the "or" so that it runs even when "italic" was already found.
    italic = RemoveWord(text, "oblique") || italic;
    for (std::size_t i = 0; i < word_count; ++i) RemoveWord(text, words[i]);
    if (bold && italic) {
        // "Arial-BoldItalic" has become "arial-" here and leaves as "arial-BoldItalic"; the
        // capitals and the hyphen do not matter to CompareFontNames.
        text += "BoldItalic";
    } else if (bold) {
        text += "Bold";
    } else if (italic) {
        text += "Italic";
    }
    UInt32 lo = 0, hi = kStandardFontNameCount;
    while (lo < hi) {
        const UInt32 mid = lo + (hi - lo) / 2;
        const int order = CompareFontNames(kStandardFontNames[mid].m_name, text.c_str());
        if (order == 0) return kStandardFontNames[mid].m_index;
        if (order < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return kNotStandardFont;
}

Int32 GetStandardFontIndexLoose(const char* name) {
    if (!name) return kNotStandardFont;
    // Only the text after the first plus sign is kept; the loop below drops later ones.
    if (const char* plus = std::strchr(name, '+')) name = plus + 1;
    std::string text;
    for (const char* p = name; *p; ++p) {
        if (*p != ' ' && *p != '-' && *p != '+' && *p != ',') text += *p;
    }
    // "condensed" must precede "cond", which would otherwise leave "ensed" behind.
    static constexpr const char* kWords[] = {"neue", "obl", "condensed", "cond", "medium", "regular"};
    return GetStandardFontIndex(text.c_str(), kWords, sizeof(kWords) / sizeof(kWords[0]));
}

SDF::Obj* FindFontEntry(SDF::Obj* dict, const char* key) {
    if (!dict) return nullptr;
    SDF::Obj* obj = dict->FindObj(SDF::Name(key));
    if (!obj || obj->IsNull()) return nullptr;
    return obj;
}

Int32 TruncateToInt32(double v) noexcept {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it and for
    // values out of range.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<Int32>(v);
}

}  // namespace kzr::PDF::Fnt

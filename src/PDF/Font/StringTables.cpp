#include "PDF/Font/StringTables.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PDF/Font/Base14WidthsTables.h"

namespace kzr::PDF {

namespace {

struct GlyphCode {
    const char* m_name;  // points into the static standard-14 data
    Int32 m_code;
};

struct Tables {
    std::string m_encoding_names[kEncodingNameCount];
    std::vector<GlyphCode> m_symbol;
    std::vector<GlyphCode> m_dingbats;
};

std::atomic<Tables*> g_tables{nullptr};

std::vector<GlyphCode> SortedGlyphCodes(const Fnt::Base14FontData& font) {
    const auto by_name = [](const GlyphCode& a, const GlyphCode& b) { return std::strcmp(a.m_name, b.m_name) < 0; };
    // The encoding by name; among equal names the lowest code comes first,
    // and it is the one a glyph gets.
    std::vector<GlyphCode> encoding;
    encoding.reserve(256);
    for (Int32 c = 0; c < 256; ++c) {
        if (font.m_encoding[c]) encoding.push_back({font.m_encoding[c], c});
    }
    std::stable_sort(encoding.begin(), encoding.end(), by_name);
    std::vector<GlyphCode> out;
    out.reserve(font.m_width_count);
    for (UInt32 i = 0; i < font.m_width_count; ++i) {
        const GlyphCode glyph{font.m_widths[i].Name(), -1};
        const auto it = std::lower_bound(encoding.begin(), encoding.end(), glyph, by_name);
        out.push_back({glyph.m_name, it != encoding.end() && !by_name(glyph, *it) ? it->m_code : -1});
    }
    std::sort(out.begin(), out.end(), by_name);
    return out;
}

}  // namespace

void InitStringTables() {
    static_assert(Fnt::kStandardFontCount == 14, "Symbol is 12 and ZapfDingbats 13");
    static constexpr const char* kNames[kEncodingNameCount] = {
        "StandardEncoding", "WinAnsiEncoding", "MacRomanEncoding", "MacExpertEncoding",
        "PDFDocEncoding",   "SymbolEncoding",  "ZapfDingbatsEncoding", "FontSpecific"};
    auto tables = std::make_unique<Tables>();
    for (UInt32 i = 0; i < kEncodingNameCount; ++i) tables->m_encoding_names[i] = kNames[i];
    tables->m_symbol = SortedGlyphCodes(Fnt::kBase14FontData[12]);
    tables->m_dingbats = SortedGlyphCodes(Fnt::kBase14FontData[13]);
    delete g_tables.exchange(tables.release(), std::memory_order_acq_rel);
}

void FreeStringTables() noexcept { delete g_tables.exchange(nullptr, std::memory_order_acq_rel); }

const char* GetEncodingName(UInt32 index) noexcept {
    const Tables* tables = g_tables.load(std::memory_order_acquire);
    if (!tables || index >= kEncodingNameCount) return nullptr;
    return tables->m_encoding_names[index].c_str();
}

Int32 FindSymbolicGlyphCode(Int32 font, const char* name) noexcept {
    const Tables* tables = g_tables.load(std::memory_order_acquire);
    if (!tables || !name || (font != 12 && font != 13)) return -2;
    const std::vector<GlyphCode>& list = font == 12 ? tables->m_symbol : tables->m_dingbats;
    auto it = std::lower_bound(list.begin(), list.end(), name, [](const GlyphCode& g, const char* n) {
        return std::strcmp(g.m_name, n) < 0;
    });
    if (it == list.end() || std::strcmp(it->m_name, name) != 0) return -2;
    return it->m_code;
}

}  // namespace kzr::PDF

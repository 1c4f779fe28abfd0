#include "PDF/Font/StringTables.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Font/Base14WidthsTables.h"

namespace kzr::PDF {

namespace {

struct GlyphCode {
    const char* m_name;  // points into the static standard-14 data
    Int32 m_code;
};

constexpr const char* kEncodingNames[kEncodingNameCount] = {
    "StandardEncoding", "WinAnsiEncoding", "MacRomanEncoding", "MacExpertEncoding",
    "PDFDocEncoding",   "SymbolEncoding",  "ZapfDingbatsEncoding", "FontSpecific"};

// The glyph names of a symbolic font sorted, each with its code.
template <UInt32 N>
struct SortedCodes {
    GlyphCode m_glyphs[N];
};

bool ByName(const GlyphCode& a, const GlyphCode& b) noexcept { return std::strcmp(a.m_name, b.m_name) < 0; }

template <UInt32 N>
SortedCodes<N> SortedGlyphCodes(const Fnt::Base14FontData& font) noexcept {
    // The encoding by name; among equal names the lowest code comes first,
    // and it is the one a glyph gets.
    GlyphCode encoding[256];
    UInt32 coded = 0;
    for (Int32 c = 0; c < 256; ++c) {
        if (font.m_encoding[c]) encoding[coded++] = {font.m_encoding[c], c};
    }
    // Stable: an insertion sort keeps equal names in code order.
    for (UInt32 i = 1; i < coded; ++i) {
        const GlyphCode moved = encoding[i];
        UInt32 j = i;
        for (; j > 0 && ByName(moved, encoding[j - 1]); --j) encoding[j] = encoding[j - 1];
        encoding[j] = moved;
    }
    SortedCodes<N> out{};
    const UInt32 count = font.m_width_count < N ? font.m_width_count : N;
    for (UInt32 i = 0; i < count; ++i) {
        const GlyphCode glyph{font.m_widths[i].Name(), -1};
        const GlyphCode* it = std::lower_bound(encoding, encoding + coded, glyph, ByName);
        out.m_glyphs[i] = {glyph.m_name, it != encoding + coded && !ByName(glyph, *it) ? it->m_code : -1};
    }
    std::sort(out.m_glyphs, out.m_glyphs + count, ByName);
    return out;
}

// Set by Init and cleared by Free. The sorted lists are made on the first
// look-up, once per process (they never change): few documents ask.
std::atomic<bool> g_ready{false};

const SortedCodes<kSymbolGlyphCount>& SymbolCodes() noexcept {
    static const SortedCodes<kSymbolGlyphCount> codes = SortedGlyphCodes<kSymbolGlyphCount>(Fnt::kBase14FontData[12]);
    return codes;
}

const SortedCodes<kZapfDingbatsGlyphCount>& DingbatsCodes() noexcept {
    static const SortedCodes<kZapfDingbatsGlyphCount> codes =
        SortedGlyphCodes<kZapfDingbatsGlyphCount>(Fnt::kBase14FontData[13]);
    return codes;
}

template <UInt32 N>
Int32 FindCode(const SortedCodes<N>& list, const char* name) noexcept {
    const GlyphCode* end = list.m_glyphs + N;
    const GlyphCode* it = std::lower_bound(list.m_glyphs, end, name, [](const GlyphCode& g, const char* n) {
        return std::strcmp(g.m_name, n) < 0;
    });
    if (it == end || std::strcmp(it->m_name, name) != 0) return -2;
    return it->m_code;
}

}  // namespace

void InitStringTables() {
    static_assert(Fnt::kStandardFontCount == 14, "Symbol is 12 and ZapfDingbats 13");
    KZR_VERIFY(Fnt::kBase14FontData[12].m_width_count == kSymbolGlyphCount &&
                   Fnt::kBase14FontData[13].m_width_count == kZapfDingbatsGlyphCount,
               "The symbolic fonts' glyph counts changed");
    g_ready.store(true, std::memory_order_release);
}

void FreeStringTables() noexcept { g_ready.store(false, std::memory_order_release); }

const char* GetEncodingName(UInt32 index) noexcept {
    if (!g_ready.load(std::memory_order_acquire) || index >= kEncodingNameCount) return nullptr;
    return kEncodingNames[index];
}

Int32 FindSymbolicGlyphCode(Int32 font, const char* name) noexcept {
    if (!g_ready.load(std::memory_order_acquire) || !name || (font != 12 && font != 13)) return -2;
    return font == 12 ? FindCode(SymbolCodes(), name) : FindCode(DingbatsCodes(), name);
}

}  // namespace kzr::PDF

/*
 * Independent helpers for text layout and font substitution; none calls another. They work on
 * plain values or on memory the caller owns, and the two that edit records or pairs do so in
 * place. Where a raw pointer is taken, null means nothing to do or a neutral answer. The font
 * helpers reduce a candidate to a number or a yes or no, leaving the choice between fonts to their
 * caller.
 */
#include "Layout/Model/EngineHelpers.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/StringStream.h"
#include "FontSupport/FontConfigMatch.h"

namespace kzr::Layout {

bool IsSymbolOrPictograph(UInt32 c) noexcept {
    if (c < 0x2190) return false;
    return (c <= 0x21FF) || (c >= 0x2400 && c <= 0x243F) || (c >= 0x2500 && c <= 0x27BF) ||
           (c >= 0x27F0 && c <= 0x27FF) || (c >= 0x2900 && c <= 0x297F) || (c >= 0x2B00 && c <= 0x2BFF) ||
           (c >= 0x1F000 && c <= 0x1F0FF) || (c >= 0x1F300 && c <= 0x1FBFF);
}

// Opaque blue, 0xFF0000FF, has luma 29 and gets white text. Half-transparent black, 0x80000000,
// shows as grey 127 over white and gets black text.
UInt32 ContrastTextColor(const ContrastColorSetting& setting, UInt32 argb) noexcept {
    if (!setting.m_automatic) return setting.m_fixed_color;
    const UInt32 alpha = argb >> 24;
    if (alpha == 0) return 0xFF000000u;
    // The colour as it shows over white.
    const double t = (255.0 - alpha) / 255.0;
    auto over_white = [t](UInt32 c) { return std::nearbyint(c * (1.0 - t) + 255.0 * t); };
    const double r = over_white((argb >> 16) & 0xFF);
    const double g = over_white((argb >> 8) & 0xFF);
    const double b = over_white(argb & 0xFF);
    const double luma = std::nearbyint(0.299 * r + 0.587 * g + 0.114 * b);
    return luma < 60 ? 0xFFFFFFFFu : 0xFF000000u;
}

void ReverseRecords(Record4* first, Record4* last) noexcept {
    if (first && last && first < last) std::reverse(first, last);
}

UInt32 RemoveAllWithKey(std::pair<Int32, Int32>* pairs, UInt32 count, Int32 key) noexcept {
    if (!pairs) return 0;
    // The kept pairs move to the front; slots from the returned count onwards hold leftover
    // values.
    auto* end = std::remove_if(pairs, pairs + count, [key](const std::pair<Int32, Int32>& p) { return p.first == key; });
    return static_cast<UInt32>(end - pairs);
}

bool CompareNames(StringRef a, StringRef b) noexcept {
    const UInt32 common = std::min(a.size(), b.size());
    // With an empty name nothing is compared, so memcmp never sees its data pointer. "Arial" ties
    // with "Arial Bold" over five bytes and then orders first as the shorter.
    const int c = common ? std::memcmp(a.data(), b.data(), common) : 0;
    return c != 0 ? c < 0 : a.size() < b.size();
}

void AppendWordAndSeparator(iStringStream& out, StringRef word, Int32 separator_kind) {
    out.Write(word);
    if (separator_kind >= 2 && separator_kind <= 5) out.Write(" ");
}

const StringRef* SpecialCharacters() noexcept {
    static const StringRef kCharacters[kSpecialCharacterCount] = {
        "\xC2\xAD", "\n", "\xE2\x80\xA9", "\xC2\xA0", "\f", "\r", "\xEF\xBB\xBF", "\xE2\x80\x8A", ".", "-", "_",
        "\xC2\xB7",
    };
    return kCharacters;
}

Int32 FontNameScore(StringRef candidate, StringRef requested) {
    // The matcher takes the requested name first, the reverse of this signature.
    return PDF::fc_impl::FamilySimilarity(requested, candidate).score;
}

Int32 FontWeightDistance(const _FcPattern* font, Int32 requested, Int32 alternative) noexcept {
    int weight = 0;
    if (!font || FcPatternGetInteger(const_cast<FcPattern*>(font), FC_WEIGHT, 0, &weight) != FcResultMatch) return 0;
    // Widened to 64 bits so that values far apart cannot overflow. Weight 200 with 80 requested
    // and alternative 100 has gaps 120 and 100, giving 100 / 8 = 12.
    const auto gap = [weight](Int32 to) { return Int64(weight) > to ? Int64(weight) - to : Int64(to) - weight; };
    Int64 distance = gap(requested);
    if (requested == FC_WEIGHT_REGULAR) distance = std::min(distance, gap(alternative));
    return static_cast<Int32>(distance / 8);
}

bool GlyphBoundsPlausible(const GlyphExtremes& font) noexcept {
    if (!font.m_points || font.m_count == 0) return true;
    double factor = 1.0;
    if (font.m_scaled) {
        if (font.m_units_per_em != 0) {
            factor = font.m_units_per_em / 81920.0;
        } else if (font.m_extent_high != font.m_extent_low) {
            factor = (double(font.m_extent_high) - font.m_extent_low) / 81920.0;
        } else {
            // Equals 1000 / 81920, the factor of a font with 1000 units per em.
            factor = 0.01220703125;
        }
    }
    UInt32 outside = 0;
    for (UInt32 i = 0; i < font.m_count; ++i) {
        const double x = font.m_points[2 * i] * factor;
        const double y = font.m_points[2 * i + 1] * factor;
        if (x < font.m_x_min || x > font.m_x_max || y < font.m_y_min || y > font.m_y_max) ++outside;
    }
    // The division drops the remainder: 25 points allow 2 outside, fewer than 10 allow none.
    return outside <= font.m_count / 10;
}

}  // namespace kzr::Layout

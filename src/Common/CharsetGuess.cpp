#include "Common/CharsetGuess.h"

#include <algorithm>
#include <iterator>

#include "Common/UString.h"

namespace kzr {
namespace {

struct BlockRange {
    Unicode first;
    Unicode last;
    CharsetBlock block;
};

// Ascending and disjoint, for the binary search.
constexpr BlockRange kBlocks[] = {
    {0x0000, 0x007F, CharsetBlock::BasicLatin},
    {0x0080, 0x00FF, CharsetBlock::Latin1Supplement},
    {0x0100, 0x017F, CharsetBlock::LatinExtendedA},
    {0x0180, 0x024F, CharsetBlock::LatinExtendedB},
    {0x02B0, 0x02FF, CharsetBlock::SpacingModifiers},
    {0x0300, 0x036F, CharsetBlock::CombiningDiacritics},
    {0x0370, 0x03FF, CharsetBlock::Greek},
    {0x0400, 0x04FF, CharsetBlock::Cyrillic},
    {0x0590, 0x05FF, CharsetBlock::Hebrew},
    {0x0600, 0x06FF, CharsetBlock::Arabic},
    {0x0E00, 0x0E7F, CharsetBlock::Thai},
    {0x2000, 0x206F, CharsetBlock::GeneralPunctuation},
    {0x20A0, 0x20CF, CharsetBlock::CurrencySymbols},
    {0x2100, 0x214F, CharsetBlock::LetterlikeSymbols},
    {0x2F00, 0x2FDF, CharsetBlock::KangxiRadicals},
    {0x3000, 0x303F, CharsetBlock::CjkSymbols},
    {0x3040, 0x309F, CharsetBlock::Hiragana},
    {0x30A0, 0x30FF, CharsetBlock::Katakana},
    {0x3100, 0x312F, CharsetBlock::Bopomofo},
    {0x3130, 0x318F, CharsetBlock::HangulJamo},
    {0x31A0, 0x31BF, CharsetBlock::BopomofoExtended},
    {0x31F0, 0x31FF, CharsetBlock::KatakanaExtension},
    {0x3200, 0x32FF, CharsetBlock::EnclosedCjk},
    {0x3300, 0x33FF, CharsetBlock::CjkCompatibility},
    {0x3400, 0x4DBF, CharsetBlock::CjkExtensionA},
    {0x4E00, 0x9FFF, CharsetBlock::CjkIdeographs},
    {0xAC00, 0xD7AF, CharsetBlock::HangulSyllables},
    {0xE000, 0xF8FF, CharsetBlock::PrivateUse},
    {0xF900, 0xFAFF, CharsetBlock::CjkCompatIdeographs},
    {0xFE30, 0xFE4F, CharsetBlock::CjkCompatForms},
    {0xFFF0, 0xFFFF, CharsetBlock::Specials},
};

constexpr Unicode kVietnameseLetters[] = {0x01A0, 0x01A1, 0x01AF, 0x01B0, 0x0300,
                                          0x0301, 0x0303, 0x0309, 0x0323};
constexpr Unicode kCentralEuropeanLetters[] = {
    0x010E, 0x010F, 0x011A, 0x011B, 0x0139, 0x013A, 0x013D, 0x013E, 0x0147, 0x0148,
    0x0150, 0x0151, 0x0154, 0x0155, 0x0158, 0x0159, 0x015A, 0x015B, 0x015E, 0x015F,
    0x0162, 0x0163, 0x0164, 0x0165, 0x016E, 0x016F, 0x0170, 0x0171};
constexpr Unicode kTurkishLetters[] = {0x011E, 0x011F, 0x0130, 0x0131, 0x015E, 0x015F};
constexpr Unicode kBalticLetters[] = {
    0x0100, 0x0101, 0x0112, 0x0113, 0x0116, 0x0117, 0x0122, 0x0123, 0x012A, 0x012B,
    0x012E, 0x012F, 0x0136, 0x0137, 0x013B, 0x013C, 0x0145, 0x0146, 0x014C, 0x014D,
    0x0156, 0x0157, 0x015A, 0x015B, 0x016A, 0x016B, 0x0172, 0x0173};

template <std::size_t N>
bool ContainsAnyOf(const Unicode* units, Int32 count, const Unicode (&letters)[N]) {
    for (Int32 i = 0; i < count; ++i) {
        if (std::find(std::begin(letters), std::end(letters), units[i]) != std::end(letters)) {
            return true;
        }
    }
    return false;
}

void MarkBlock(CharsetBlocks& blocks, Unicode u) {
    std::size_t lo = 0;
    std::size_t hi = std::size(kBlocks);
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (u < kBlocks[mid].first) {
            hi = mid;
        } else if (u > kBlocks[mid].last) {
            lo = mid + 1;
        } else {
            blocks.Set(kBlocks[mid].block);
            return;
        }
    }
}

Int32 Decide(const CharsetBlocks& b, const Unicode* units, Int32 count) {
    using B = CharsetBlock;
    if (count > 0 && b.Has(B::Specials)) return kAnsiCharset;
    if (b.Has(B::PrivateUse)) return kAnsiCharset;
    if (b.Has(B::HangulSyllables) || b.Has(B::HangulJamo)) return kHangulCharset;
    if (b.Has(B::Bopomofo) || b.Has(B::BopomofoExtended)) return kChineseBig5Charset;
    if (b.Has(B::KangxiRadicals) || b.Has(B::CjkSymbols) || b.Has(B::Hiragana) ||
        b.Has(B::Katakana) || b.Has(B::KatakanaExtension) || b.Has(B::EnclosedCjk) ||
        b.Has(B::CjkCompatibility) || b.Has(B::CjkExtensionA) || b.Has(B::CjkIdeographs) ||
        b.Has(B::CjkCompatIdeographs) || b.Has(B::CjkCompatForms)) {
        return kShiftJisCharset;
    }
    if (b.Has(B::Hebrew)) return kHebrewCharset;
    if (b.Has(B::Cyrillic)) return kRussianCharset;
    if (b.Has(B::Arabic)) return kArabicCharset;
    if (b.Has(B::Greek)) return kGreekCharset;
    if (b.Has(B::Thai)) return kThaiCharset;
    if ((b.Has(B::LatinExtendedB) || b.Has(B::CombiningDiacritics)) &&
        ContainsAnyOf(units, count, kVietnameseLetters)) {
        return kVietnameseCharset;
    }
    if (b.Has(B::LatinExtendedA)) {
        // Letters in both lists (S and T with cedilla, S with acute) count as Central European.
        if (ContainsAnyOf(units, count, kCentralEuropeanLetters)) return kEastEuropeCharset;
        if (ContainsAnyOf(units, count, kTurkishLetters)) return kTurkishCharset;
    }
    if (HasBalticLetter(b, UStringRef(units, static_cast<UInt32>(count)))) return kBalticCharset;
    if (b.Has(B::BasicLatin) || b.Has(B::Latin1Supplement) || b.Has(B::LatinExtendedA) ||
        b.Has(B::SpacingModifiers) || b.Has(B::GeneralPunctuation) ||
        b.Has(B::CurrencySymbols) || b.Has(B::LetterlikeSymbols)) {
        return kDefaultCharset;
    }
    return kAnsiCharset;
}

}  // namespace

CharsetGuess GetCharsetForText(const Unicode* units, Int32 count) {
    CharsetGuess guess;
    if (count < 0) count = 0;
    for (Int32 i = 0; i < count; ++i) MarkBlock(guess.blocks, units[i]);
    guess.charset = Decide(guess.blocks, units, count);
    return guess;
}

CharsetGuess GetCharsetForCodePoints(const UInt32* codePoints, Int32 count) {
    const UString text(codePoints, count);
    return GetCharsetForText(text.CGetBuffer(), text.GetLength());
}

bool HasBalticLetter(const CharsetBlocks& blocks, UStringRef units) {
    if (!blocks.Has(CharsetBlock::LatinExtendedA)) return false;
    return ContainsAnyOf(units.data(), static_cast<Int32>(units.size()), kBalticLetters);
}

}  // namespace kzr

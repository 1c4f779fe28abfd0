#pragma once
// A guess of the legacy Windows character set of a text, for picking a
// substitute font: the Unicode blocks that occur in the UTF-16 units decide by
// a fixed order of tests. Nothing is allocated for a text given as units.
#include "Common/Types.h"
#include "Common/UStringRef.h"
#include "Common/UnicodeFwd.h"

namespace kzr {

// Windows (GDI) character-set values.
enum WindowsCharset : Int32 {
    kAnsiCharset = 0,
    kDefaultCharset = 1,
    kShiftJisCharset = 128,
    kHangulCharset = 129,
    kChineseBig5Charset = 136,
    kGreekCharset = 161,
    kTurkishCharset = 162,
    kVietnameseCharset = 163,
    kHebrewCharset = 177,
    kArabicCharset = 178,
    kBalticCharset = 186,
    kRussianCharset = 204,
    kThaiCharset = 222,
    kEastEuropeCharset = 238,
};

// The blocks of the Basic Multilingual Plane that the tests look at; a unit
// outside all of them leaves no trace.
enum class CharsetBlock : UInt8 {
    BasicLatin,           // U+0000-007F
    Latin1Supplement,     // U+0080-00FF
    LatinExtendedA,       // U+0100-017F
    LatinExtendedB,       // U+0180-024F
    SpacingModifiers,     // U+02B0-02FF
    CombiningDiacritics,  // U+0300-036F
    Greek,                // U+0370-03FF
    Cyrillic,             // U+0400-04FF
    Hebrew,               // U+0590-05FF
    Arabic,               // U+0600-06FF
    Thai,                 // U+0E00-0E7F
    GeneralPunctuation,   // U+2000-206F
    CurrencySymbols,      // U+20A0-20CF
    LetterlikeSymbols,    // U+2100-214F
    KangxiRadicals,       // U+2F00-2FDF
    CjkSymbols,           // U+3000-303F
    Hiragana,             // U+3040-309F
    Katakana,             // U+30A0-30FF
    Bopomofo,             // U+3100-312F
    HangulJamo,           // U+3130-318F (compatibility jamo)
    BopomofoExtended,     // U+31A0-31BF
    KatakanaExtension,    // U+31F0-31FF
    EnclosedCjk,          // U+3200-32FF
    CjkCompatibility,     // U+3300-33FF
    CjkExtensionA,        // U+3400-4DBF
    CjkIdeographs,        // U+4E00-9FFF
    HangulSyllables,      // U+AC00-D7AF
    PrivateUse,           // U+E000-F8FF
    CjkCompatIdeographs,  // U+F900-FAFF
    CjkCompatForms,       // U+FE30-FE4F
    Specials,             // U+FFF0-FFFF
};

// The set of blocks that occur in a text.
class CharsetBlocks {
public:
    bool Has(CharsetBlock b) const noexcept { return (m_bits >> static_cast<UInt8>(b)) & 1u; }
    void Set(CharsetBlock b) noexcept { m_bits |= UInt64{1} << static_cast<UInt8>(b); }

private:
    UInt64 m_bits = 0;
};

struct CharsetGuess {
    Int32 charset = kAnsiCharset;
    CharsetBlocks blocks;
};

CharsetGuess GetCharsetForText(const Unicode* units, Int32 count);
// Code points up to count (negative: up to the first zero), through a UString;
// that constructor's errors apply.
CharsetGuess GetCharsetForCodePoints(const UInt32* codePoints, Int32 count);
// True when Latin Extended-A occurs and some unit is a Baltic letter.
bool HasBalticLetter(const CharsetBlocks& blocks, UStringRef units);

}  // namespace kzr

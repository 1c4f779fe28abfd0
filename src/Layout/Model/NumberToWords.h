#pragma once
// The one formatter of list-label, paragraph and heading numbers: a counter
// value in one of sixteen styles (decimal, zero-padded, Roman, letters,
// English ordinal suffixes, cardinal and ordinal words in English, German,
// French and Spanish, two CJK styles, two Arabic letter orders).
//
// Never throws for any value or code: an unknown code gives the empty text
// ("-" alone for a negative value). The repeated-symbol styles (Roman
// thousands, letters, Arabic letters) fall back to decimal digits once their
// text would pass Limits::kMaxLabelLength, so INT_MAX cannot ask for
// millions of symbols.
#include <string>
#include <string_view>

#include "Common/Types.h"

namespace kzr::Layout {

enum NumberFormat : UInt8 {
    e_number_none = 0,
    e_number_decimal = 1,
    e_number_lower_roman = 2,
    e_number_upper_roman = 3,
    e_number_lower_letter = 4,
    e_number_upper_letter = 5,
    e_number_ordinal_suffix = 6,
    e_number_ordinal_words = 7,
    e_number_cjk_digits = 8,
    e_number_cjk_counting = 9,
    e_number_cardinal_words = 10,
    e_number_decimal_2 = 11,
    e_number_decimal_3 = 12,
    e_number_decimal_4 = 13,
    e_number_decimal_5 = 14,
    e_number_arabic_alphabetical = 15,
    e_number_arabic_abjad = 16,
};

// The value in the style of `format`, as UTF-8. The locale ("de", "fr-FR",
// ...) matters only for the word styles 7 and 10: its language (the part
// before the first "-") picks German, French or Spanish, anything else
// English.
std::string NumberToWords(Int32 value, UInt8 format, std::string_view locale);

}  // namespace kzr::Layout

#pragma once
// Character tests shared by the text-extraction stages, on single UTF-16
// units, and the small list helper of the layout blocks.
#include <algorithm>
#include <iterator>
#include <list>

#include "Common/Types.h"

namespace kzr::PDF {

class Block;

// 1 to 32, U+00A0, U+2000-200F, U+2028-202F, U+206A-206F (0 is not).
bool IsWhitespace(UInt16 unit) noexcept;
// The punctuation of the table in TextChars.cpp or of the fonts layer's
// fixed punctuation table; $ + < = > ^ ` | ~ are not.
bool IsPunctuation(UInt16 unit) noexcept;
// The fixed table's punctuation outside TextChars.cpp's own table.
bool IsGeneralPunctuation(UInt16 unit) noexcept;
// Hebrew, Arabic and their presentation forms.
bool IsRightToLeftChar(UInt16 unit) noexcept;
// Syriac, Thaana and the scripts after Mandaic that need shaping.
bool IsOtherComplexChar(UInt16 unit) noexcept;
// The Arabic-Indic digits (U+0660-0669, U+06F0-06F9) and the Arabic decimal
// and thousands separators: a number of them reads left to right, most
// significant digit first, inside right-to-left text.
bool IsArabicNumberUnit(UInt16 unit) noexcept;
// , . / : and the Arabic comma: one of them alone between two digits is
// part of the number (a date, a decimal fraction).
bool IsNumberSeparator(UInt16 unit) noexcept;

// Puts every Arabic-Indic number of [first, last) in reverse order, in
// place: a stretch of IsArabicNumberUnit units, with single separators
// between two of them; unit_of gives an item's unit. Other items stay.
template <class It, class UnitOf>
void ReverseArabicNumbers(It first, It last, UnitOf unit_of) {
    for (It i = first; i != last;) {
        if (!IsArabicNumberUnit(unit_of(*i))) {
            ++i;
            continue;
        }
        It end = std::next(i);
        while (end != last) {
            if (IsArabicNumberUnit(unit_of(*end))) {
                ++end;
                continue;
            }
            const It after = std::next(end);
            if (!IsNumberSeparator(unit_of(*end)) || after == last || !IsArabicNumberUnit(unit_of(*after))) break;
            end = std::next(after);
        }
        std::reverse(i, end);
        i = end;
    }
}

// Deletes every block of list and the list itself; null does nothing.
void DeleteBlockList(std::list<Block*>* list) noexcept;

}  // namespace kzr::PDF

#pragma once
// Character tests shared by the text-extraction stages, on single UTF-16
// units, and the small list helper of the layout blocks.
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

// Deletes every block of list and the list itself; null does nothing.
void DeleteBlockList(std::list<Block*>* list) noexcept;

}  // namespace kzr::PDF

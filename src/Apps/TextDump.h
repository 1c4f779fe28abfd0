#pragma once
// The lines and words of a page text result written as plain lines, for the
// text-dump tool and the text measurements (scripts/text/):
//   L x1 y1 x2 y2           one line of the result, in its order
//   W x1 y1 x2 y2 <tab> w   one word of that line: its box on the page and
//                           its text in UTF-8
// Numbers are in page space with two decimals. Control characters of a word
// are written as spaces, so a word never breaks the line format.
#include <string>
#include <vector>

#include "Common/Types.h"

namespace kzr::Apps {

// Appends the records of the number array and text of one page result to
// out. A record that runs past the end of the array, or a word whose text
// lies outside the text, ends the page with "X malformed ..." instead.
// Answers the number of words written.
UInt64 WriteTextLines(const std::vector<double>& numbers, const std::vector<UInt16>& text, std::string& out);

// UTF-16 units as UTF-8; a lone surrogate becomes U+FFFD and a unit below
// U+0020 a space.
void AppendUtf8(const UInt16* units, std::size_t count, std::string& out);

}  // namespace kzr::Apps

#pragma once
// The lines and words of a page text result written as plain lines, for the
// text-dump tool and the text measurements (scripts/text/):
//   L x1 y1 x2 y2           one line of the result, in its order
//   W x1 y1 x2 y2 <tab> w   one word of that line: its box on the page and
//                           its text in UTF-8
// Numbers are in page space with two decimals. Control characters of a word
// are written as spaces, so a word never breaks the line format.
//
// The tables and zones of a page result, after its lines:
//   TABLE n rows cols <tab> x1 y1 x2 y2 <tab> confidence <tab> rotation
//         <tab> row separators <tab> column separators
//   CELL n row col row-span col-span <tab> x1 y1 x2 y2 <tab> text
//   ZONE n kind <tab> x1 y1 x2 y2 <tab> confidence <tab> rotation <tab> text
// n numbers the page's tables and zones from 1; a CELL record stands for
// each cell of table n (covered grid slots have none), its text the words of
// its paragraphs joined by spaces; rotation is in quarter turns, separators
// are space-separated page values (the field is empty without any).
#include <map>
#include <string>
#include <vector>

#include "Common/Types.h"

namespace kzr::PDF {
class ExtractedText;
}

namespace kzr::Apps {

// Appends the records of the number array and text of one page result to
// out. A record that runs past the end of the array, or a word whose text
// lies outside the text, ends the page with "X malformed ..." instead.
// Answers the number of words written.
UInt64 WriteTextLines(const std::vector<double>& numbers, const std::vector<UInt16>& text, std::string& out);

// Appends the TABLE, CELL and ZONE records of a page result to out.
void WriteTableAndZoneRecords(const PDF::ExtractedText& text, std::string& out);

// The recognised zones of text-dump's pages, from the text of its --zones
// file: a JSON array for every page, or a JSON object whose members "1",
// "2", ... hold the array of that page (pages without a member get none).
struct PageZones {
    std::string m_all;                    // an array for every page, else empty
    std::map<long, std::string> m_pages;  // the text of each page's member
    // The zones text of page n, empty for none.
    const std::string& ForPage(long n) const;
};
// False, with error set, when the text is no JSON, neither an array nor an
// object, or an object with a member name that is not a page number.
bool ReadPageZones(const std::string& json, PageZones& out, std::string& error);

// UTF-16 units as UTF-8; a lone surrogate becomes U+FFFD and a unit below
// U+0020 a space.
void AppendUtf8(const UInt16* units, std::size_t count, std::string& out);

}  // namespace kzr::Apps

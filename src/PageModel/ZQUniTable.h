#pragma once
// The engine's table from 8-bit codes to the Unicode text they stand for,
// where that differs from the code itself (the uniTable of the global
// record). zqdInit fills it and zqdTerm empties it.

#include <cstdint>

namespace kzr::PageModel {

struct ZQCharArray;

// Fills the table of the global record; 0, or status 4 when a copy failed.
int zqUniTableInit();
// Frees every entry and sets it to null.
void zqUniTableFree();
// A new heap array with each character of a code that has an entry replaced
// by one character per unit of the entry; null when memory runs out.
ZQCharArray* zqCharsToUnicode(const ZQCharArray* chars);
// The smallest code whose entry starts with unit, or -1.
int zqUniTableCodeFor(std::uint16_t unit);

}  // namespace kzr::PageModel

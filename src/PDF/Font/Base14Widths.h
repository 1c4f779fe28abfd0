#pragma once
// Glyph widths of the 14 standard fonts by glyph name: one chained hash
// table per font over the static width lists (Base14WidthsTables.h), handed
// out from when the toolkit initialises until it terminates; a table is
// filled on its first look-up.
//
// A table has as many buckets as its font has glyphs (315 Latin, 190
// Symbol, 202 ZapfDingbats); the bucket of a name is h mod the bucket count,
// h = h * 17 + byte over its bytes (unsigned 32-bit, from 0). Entries go in
// in list order, each at the head of its bucket's chain, so of two entries
// in one bucket the later one is met first.
//
// Build and Free run under the toolkit's init mutex; a look-up reads a table
// that stays until Free (and whose contents never change).
#include "Common/Types.h"

namespace kzr::PDF::Fnt {

class Base14WidthTable;

// Makes the 14 tables available (each is filled on its first look-up).
void BuildBase14WidthTables();
// Withdraws them; the records then answer no table. Never fails.
void FreeBase14WidthTables() noexcept;

// The table of standard font `index` (0-13), null when not built (or for
// any other index).
const Base14WidthTable* GetBase14WidthTable(Int32 index) noexcept;

// The width of glyph `name` in `table`: false when the name is not there.
bool LookupBuiltInWidth(const Base14WidthTable* table, const char* name, UInt16& width) noexcept;

// The bucket of a name in a table of `bucket_count` buckets.
UInt32 Base14WidthBucket(const char* name, UInt32 bucket_count) noexcept;

}  // namespace kzr::PDF::Fnt

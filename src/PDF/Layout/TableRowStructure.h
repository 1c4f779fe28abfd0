#pragma once
// Tagged tables want one cell element per column in every row, in column
// order. The table layout tags only the cells it places and lists the other
// columns of a row (covered by a merge, or empty) in the row's trailer as
// "{spacer_cols:[1;3;]}"; the output completes each row before writing it.
#include "Common/Types.h"

namespace kzr::Layout {

class StructElement;

// A "TR" gets an empty "TD" "[column,row]" per listed column, then its
// children sorted by column, stably. Any other element is left alone.
// Malformed lists do not fail; at most Limits::kMaxGridColumns spacer
// cells are added to a row.
void CompleteTableRowStructure(StructElement& element);

// The column of a cell's position "[column,...": 0 unless the text begins
// with "[", a decimal 32-bit number and ",".
UInt32 StructCellColumn(const StructElement& element) noexcept;

}  // namespace kzr::Layout

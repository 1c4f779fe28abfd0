#pragma once
// Finishing a recognised table once its cells hold their text: its edges
// are pulled back from text outside it that only grazes it, and it is
// turned into the reading frame of its text direction (rectangle rotated,
// grid renumbered, separators swapped and reversed) and appended to the
// page layout of that direction.
#include <memory>

#include "Common/Types.h"
#include "PDF/Rect.h"
#include "PDF/Text/Block.h"
#include "PDF/Text/TextLimits.h"

namespace kzr::PDF {

class LayoutBuilder;

// Pulls the table's rectangle back from the runs and lines of the page
// layouts that overlap it without overlapping text_box (the union of the
// table's own text): each edge moves to one unit short of such text, never
// past text_box. The quad is left as it was. Each block and line looked at
// is a step of the builder's page (m_table_trim_steps); once a page has
// taken max_steps, tables are left as trimmed so far, with one warning.
void TrimTableToText(LayoutBuilder& builder, Table& table, const Rect& text_box,
                     UInt64 max_steps = kMaxTableTrimSteps);

// Moves the table into the page layout of direction (0 to 3: orientation
// codes 0, 10, 20, 30), made when missing; holder is empty afterwards. A
// direction outside 0 to 3 is taken as 0.
void AddTableToLayout(LayoutBuilder& builder, std::unique_ptr<Table, BlockDeleter>& holder, int direction);

}  // namespace kzr::PDF

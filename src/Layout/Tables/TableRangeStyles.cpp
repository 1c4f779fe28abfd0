// Range styles of a table and their index.
#include "Layout/Tables/TableRangeStyles.h"

#include "Common/Exception.h"
#include "Layout/Tables/SimpleTable.h"

// Bodies still to be written: each raises LayoutException naming itself.
#define KZR_TABLE_PENDING() KZR_THROW(::kzr::Layout::LayoutException, "false", "%s is not built yet", KZR_FUNCTION)

namespace kzr::Layout {

SimpleTableStyle& SimpleTable::AddRangeStyle(UInt32, UInt32, UInt32, UInt32) { KZR_TABLE_PENDING(); }
UInt32 SimpleTable::NumRangeStyles() const { return m_range_styles.Size(); }
bool SimpleTable::GetRangeStyle(UInt32, TableRange2D&, const SimpleTableStyle**) const { KZR_TABLE_PENDING(); }

}  // namespace kzr::Layout

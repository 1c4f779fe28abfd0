// Positional prototype cells and conditional formatting.
#include "Layout/Tables/TablePrototypes.h"

#include "Common/Exception.h"

// Bodies still to be written: each raises LayoutException naming itself.
#define KZR_TABLE_PENDING() KZR_THROW(::kzr::Layout::LayoutException, "false", "%s is not built yet", KZR_FUNCTION)

namespace kzr::Layout {

iPositionalPrototypeCell* SimpleTable::PositionalPrototype(UInt32) { KZR_TABLE_PENDING(); }
void SimpleTable::ApplyConditionalFormatting() { KZR_TABLE_PENDING(); }

}  // namespace kzr::Layout

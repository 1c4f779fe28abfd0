// Collapsed borders and backgrounds of table cells.
#include "Common/Exception.h"
#include "Layout/Style/Border.h"
#include "Layout/Tables/SimpleTable.h"

// Bodies still to be written: each raises LayoutException naming itself.
#define KZR_TABLE_PENDING() KZR_THROW(::kzr::Layout::LayoutException, "false", "%s is not built yet", KZR_FUNCTION)

namespace kzr::Layout {

const iBorder& SimpleTable::GetCollapsedBorder(UInt32, UInt32, UInt8, bool&, bool) const { KZR_TABLE_PENDING(); }
bool SimpleTable::GetCellBackground(UInt32, UInt32, UInt32&, const GradientFill*&, const ImageDescription*&) const {
    KZR_TABLE_PENDING();
}

}  // namespace kzr::Layout

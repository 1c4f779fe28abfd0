// Table placement.
#include "Common/Exception.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Tables/MutableTable.h"

// Bodies still to be written: each raises LayoutException naming itself.
#define KZR_TABLE_PENDING() KZR_THROW(::kzr::Layout::LayoutException, "false", "%s is not built yet", KZR_FUNCTION)

namespace kzr::Layout {

iConstElement* MutableTable::HandleOOBContent(PaginationContext&, ResultBox&, ResultBox&, UInt32) {
    KZR_TABLE_PENDING();
}
ResultBox& MutableTable::PlaceContent(PaginationContext&, ResultBox&) { KZR_TABLE_PENDING(); }
iConstElement* MutableTable::HandleNonPlacement(PaginationContext&, ResultBox&, ResultBox&, UInt32) {
    KZR_TABLE_PENDING();
}

}  // namespace kzr::Layout

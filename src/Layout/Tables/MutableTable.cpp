// The table's working copy.
#include "Layout/Tables/MutableTable.h"

#include "Common/Exception.h"
#include "Layout/Tables/MutableTableRow.h"
#include "Layout/Tables/SimpleTable.h"

// Bodies still to be written: each raises LayoutException naming itself.
#define KZR_TABLE_PENDING() KZR_THROW(::kzr::Layout::LayoutException, "false", "%s is not built yet", KZR_FUNCTION)

namespace kzr::Layout {

MutableTable::MutableTable(MutableObjectPool* pool, PaginationContext& context, SimpleTable& table,
                           iMutableElement* previous)
    : iMutableElement(pool, context, previous), m_table(&table) {
    KZR_TABLE_PENDING();
}
MutableTable::~MutableTable() = default;
MutableTable* MutableTable::Make(PaginationContext&, iMutableElement*, SimpleTable&) { KZR_TABLE_PENDING(); }
iConstElement* MutableTable::FirstChild() { KZR_TABLE_PENDING(); }
iMutableElement* MutableTable::Clone(PaginationContext&, iMutableElement*) { KZR_TABLE_PENDING(); }
void MutableTable::KeepChildrenAlive() { KZR_TABLE_PENDING(); }
MutableTableRow* MutableTable::ValidCurrentRow() { KZR_TABLE_PENDING(); }

}  // namespace kzr::Layout

// The table row's working copy.
#include "Layout/Tables/MutableTableRow.h"

#include "Common/Exception.h"
#include "Layout/Model/MutableBox.h"
#include "Layout/Tables/MutableTable.h"
#include "Layout/Tables/SimpleTable.h"

// Bodies still to be written: each raises LayoutException naming itself.
#define KZR_TABLE_PENDING() KZR_THROW(::kzr::Layout::LayoutException, "false", "%s is not built yet", KZR_FUNCTION)

namespace kzr::Layout {

MutableTableRow::MutableTableRow(MutableObjectPool* pool, PaginationContext& context, SimpleTable& table,
                                 std::shared_ptr<SharedTableContext> shared)
    : iMutableElement(pool, context), m_table(&table), m_shared(std::move(shared)) {
    KZR_TABLE_PENDING();
}
MutableTableRow::MutableTableRow(MutableObjectPool* pool, PaginationContext& context, const MutableTableRow& source,
                                 iMutableElement* prev)
    : iMutableElement(pool, context, prev), m_table(source.m_table), m_shared(source.m_shared) {
    KZR_TABLE_PENDING();
}
MutableTableRow::~MutableTableRow() = default;
MutableTableRow* MutableTableRow::Make(PaginationContext&, SimpleTable&, std::shared_ptr<SharedTableContext>) {
    KZR_TABLE_PENDING();
}
iMutableElement* MutableTableRow::Clone(PaginationContext&, iMutableElement*) { KZR_TABLE_PENDING(); }
iConstElement* MutableTableRow::HandleOOBContent(PaginationContext&, ResultBox&, ResultBox&, UInt32) {
    KZR_TABLE_PENDING();
}
void MutableTableRow::KeepChildrenAlive() { KZR_TABLE_PENDING(); }
ResultBox& MutableTableRow::PlaceContent(PaginationContext&, ResultBox&) { KZR_TABLE_PENDING(); }

}  // namespace kzr::Layout

// Table properties, serialization and copies.
#include "Common/Exception.h"
#include "Common/KeyValueSerializerBase.h"
#include "Layout/Tables/SimpleTable.h"

// Bodies still to be written: each raises LayoutException naming itself.
#define KZR_TABLE_PENDING() KZR_THROW(::kzr::Layout::LayoutException, "false", "%s is not built yet", KZR_FUNCTION)

namespace kzr::Layout {

void TableRange2D::Serialize(KeyValueSerializerBase&) const { KZR_TABLE_PENDING(); }

iContentNode* SimpleTable::CloneInto(iContentNode&, UInt32, const ChildPosition&) { KZR_TABLE_PENDING(); }
void SimpleTable::CopyProperties(const iTable&) { KZR_TABLE_PENDING(); }
void SimpleTable::CopyFormat(const iTable&) { KZR_TABLE_PENDING(); }
iMutableElement* SimpleTable::AsMutable(iMutableElement*, PaginationContext&) { KZR_TABLE_PENDING(); }

}  // namespace kzr::Layout

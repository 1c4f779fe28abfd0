// Table cells with floats of their own.
#include "Common/Exception.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Tables/MutableTableCellWithFloats.h"

// Bodies still to be written: each raises LayoutException naming itself.
#define KZR_TABLE_PENDING() KZR_THROW(::kzr::Layout::LayoutException, "false", "%s is not built yet", KZR_FUNCTION)

namespace kzr::Layout {

MutableTableCellWithFloats::MutableTableCellWithFloats(MutableObjectPool* pool, PaginationContext& context,
                                                       MutableElementGroup* content, const PaddingX4& padding)
    : iMutableElement(pool, context), m_content(content), m_padding(padding) {
    KZR_TABLE_PENDING();
}
MutableTableCellWithFloats::MutableTableCellWithFloats(MutableObjectPool* pool, PaginationContext& context,
                                                       MutableElementGroup* content, const PaddingX4& padding,
                                                       iMutableElement* previous, const FloatManager&)
    : iMutableElement(pool, context, previous), m_content(content), m_padding(padding) {
    KZR_TABLE_PENDING();
}
MutableTableCellWithFloats::~MutableTableCellWithFloats() = default;
iConstElement* MutableTableCellWithFloats::FirstChild() { KZR_TABLE_PENDING(); }
iMutableElement* MutableTableCellWithFloats::Clone(PaginationContext&, iMutableElement*) { KZR_TABLE_PENDING(); }
void MutableTableCellWithFloats::KeepChildrenAlive() { KZR_TABLE_PENDING(); }
ResultBox& MutableTableCellWithFloats::PlaceContent(PaginationContext&, ResultBox&) { KZR_TABLE_PENDING(); }

}  // namespace kzr::Layout

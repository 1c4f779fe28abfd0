/*
 * Raises the layout assertion in which Direction.h's axis and index checks end.
 */
#include "Layout/Model/Direction.h"

#include "Layout/Model/LayoutAssert.h"

namespace kzr::Layout::DirectionDetail {

void ReportBadDirection(UInt8 /*direction*/) { KZR_LAYOUT_ASSERT_FAIL("m_val == eDownDir"); }

}  // namespace kzr::Layout::DirectionDetail

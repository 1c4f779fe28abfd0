/*
 * Places a start callback on a bare context and checks the state it leaves in the core and the
 * flags of its result.
 */
#include "Layout/Paginate/FootnoteStartCallback.h"

#include <gtest/gtest.h>

#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"

namespace kzr::Layout {
namespace {

TEST(FootnoteStartCallback, MakesItsNoteCurrent) {
    PaginationContextCore core;
    PaginationContext context(core);
    // Starting from 2 shows that 11 is assigned, not counted up to.
    core.m_pagination_state.m_footnote_counter = 2;
    FootnoteStartCallback callback(11);
    ResultBox result;
    callback.Place(&context, nullptr, result);
    EXPECT_EQ(11, core.m_pagination_state.m_footnote_counter);
    EXPECT_EQ(1u, core.m_pagination_state.m_counters[0]);
    EXPECT_EQ(UInt32(ResultBox::ZeroSizeContent), result.m_flags);
}

}  // namespace
}  // namespace kzr::Layout

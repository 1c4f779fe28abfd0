// The line builder's text services that read only the context.
#include "Layout/Model/LineTextServices.h"

#include <gtest/gtest.h>

#include <climits>

#include "Layout/Paginate/PaginationContext.h"

namespace kzr::Layout {
namespace {

struct LineExtentCase {
    UInt8 line_direction;
    Int32 extent[4];
    Int32 margin[4];
    Int32 available;
};

TEST(LineTextServicesExtent, ReachBothWaysLessTheInsets) {
    const LineExtentCase cases[] = {
        {2, {100, 7, 900, 7}, {10, 0, 20, 0}, 970},
        {0, {100, 7, 900, 7}, {10, 0, 20, 0}, 970},  // the opposite direction: same axis
        {3, {100, 50, 900, 450}, {0, 5, 0, 15}, 480},
        {2, {INT_MAX, 0, INT_MAX, 0}, {0, 0, 0, 0}, INT_MAX},
        {2, {0, 0, 0, 0}, {INT_MAX, 0, INT_MAX, 0}, INT_MIN},
    };
    PaginationContextCore core;
    PaginationContext context(core);
    for (const LineExtentCase& c : cases) {
        context.m_cross_side = c.line_direction;
        for (int i = 0; i < 4; ++i) {
            context.m_available.m_extent[i] = c.extent[i];
            context.m_available.m_margin[i] = c.margin[i];
        }
        EXPECT_EQ(AvailableLineExtent(context), c.available) << int(c.line_direction) << " " << c.available;
    }
}

}  // namespace
}  // namespace kzr::Layout

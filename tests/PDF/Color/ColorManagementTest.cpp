/*
 * Converts white and sRGB red to Lab with a default engine and compares the results within
 * tolerances, because the numbers come from real profiles, not from a closed formula.
 */
#include "PDF/Color/ColorManagement.h"

#include <gtest/gtest.h>

namespace kzr::PDF {
namespace {

TEST(ColorManagementTest, EngineConvertsThroughRealProfiles) {
    CMS::LittleCMS engine(0);
    EXPECT_NE(engine.GetContext(), nullptr);
    const double white[3] = {1, 1, 1}, red[3] = {1, 0, 0};
    double lab[3];
    engine.RGBToLab(white, lab);
    EXPECT_NEAR(lab[0], 100.0, 0.5);
    EXPECT_NEAR(lab[1], 0.0, 0.5);
    engine.RGBToLab(red, lab);
    EXPECT_NEAR(lab[0], 54.3, 1.5);  // sRGB red, D50
    EXPECT_GT(lab[1], 70.0);
}

}  // namespace
}  // namespace kzr::PDF

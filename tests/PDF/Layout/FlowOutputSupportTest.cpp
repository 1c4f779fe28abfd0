// The image placement matrix against the product it stands for, and the
// layout blend kinds against the graphics state's modes.
#include <gtest/gtest.h>

#include <cmath>

#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/GState.h"
#include "PDF/Layout/FlowOutputSupport.h"

namespace kzr::PDF {
namespace {

void ExpectNear(const Common::Matrix2D& got, const Common::Matrix2D& want) {
    const double g[] = {got.a, got.b, got.c, got.d, got.h, got.v};
    const double w[] = {want.a, want.b, want.c, want.d, want.h, want.v};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(g[i], w[i], 1e-9) << i;
}

TEST(FlowOutputSupport, PlaceImageMatrixIsTheShiftScaleTransformShiftProduct) {
    struct Case {
        double p0x, p0y, sx, sy, p1x, p1y;
        Common::Matrix2D m;
    } cases[] = {
        {10, 20, 100, 50, 10, 20, Common::Matrix2D()},
        {10, 20, 100, 50, 60, 45, Common::Matrix2D::RotationMatrixDegrees(90)},
        {-3, 7, 2.5, -4, 12, -8, Common::Matrix2D(1, 0.5, -0.25, 2, 3, -1)},
    };
    for (const Case& c : cases) {
        // The four steps in the order they act on a point of the image.
        const Common::Matrix2D first(1, 0, 0, 1, -(c.p1x - c.p0x) / c.sx, -(c.p1y - c.p0y) / c.sy);
        const Common::Matrix2D scale(c.sx, 0, 0, c.sy, 0, 0);
        const Common::Matrix2D last(1, 0, 0, 1, c.p1x, c.p1y);
        ExpectNear(PlaceImageMatrix(c.p0x, c.p0y, c.sx, c.sy, c.p1x, c.p1y, c.m), last * c.m * scale * first);
    }
    // Without a transform the unit square lands on the box at p0.
    const Common::Matrix2D plain = PlaceImageMatrix(10, 20, 100, 50, 33, 44, Common::Matrix2D());
    double x = 1, y = 1;
    plain.Mult(x, y);
    EXPECT_DOUBLE_EQ(x, 110);
    EXPECT_DOUBLE_EQ(y, 70);
    // The image point on p1 stays there under the transform.
    const Common::Matrix2D turned =
        PlaceImageMatrix(10, 20, 100, 50, 60, 45, Common::Matrix2D::RotationMatrixDegrees(30));
    x = 0.5, y = 0.5;
    turned.Mult(x, y);
    EXPECT_NEAR(x, 60, 1e-9);
    EXPECT_NEAR(y, 45, 1e-9);
    // A zero scale flattens the image instead of filling the matrix with NaN.
    const Common::Matrix2D flat = PlaceImageMatrix(10, 20, 0, 0, 60, 45, Common::Matrix2D());
    for (double value : {flat.a, flat.b, flat.c, flat.d, flat.h, flat.v}) EXPECT_TRUE(std::isfinite(value));
    EXPECT_DOUBLE_EQ(flat.h, 10);
    EXPECT_DOUBLE_EQ(flat.v, 20);
}

TEST(FlowOutputSupport, LayoutBlendKindsSetTheirModesAndOthersLeaveItAlone) {
    const struct {
        Int32 kind;
        int mode;  // -1: the mode before stays
    } cases[] = {{2, GState::e_bl_multiply},    {3, GState::e_bl_screen},      {4, GState::e_bl_overlay},
                 {5, GState::e_bl_darken},      {6, GState::e_bl_lighten},     {7, GState::e_bl_color_dodge},
                 {8, GState::e_bl_color_burn},  {9, GState::e_bl_hard_light},  {0, -1},
                 {1, -1},                       {10, -1},                      {-2, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ElementBuilder builder;
        GState& gs = builder.GetBuilder().GetGState();
        gs.SetBlendMode(GState::e_bl_luminosity);
        SetLayoutBlendMode(gs, c.kind);
        EXPECT_EQ(gs.GetBlendMode(), c.mode < 0 ? int(GState::e_bl_luminosity) : c.mode);
        EXPECT_EQ(LayoutBlendMode(c.kind), c.mode);
    }
}

}  // namespace
}  // namespace kzr::PDF

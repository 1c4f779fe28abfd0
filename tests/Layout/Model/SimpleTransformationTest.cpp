// The transform of a box: defaults, copies, quarter turns and scaling.
#include "Layout/Model/SimpleTransformation.h"

#include <gtest/gtest.h>

#include <limits>

#include "Common/JsonSerializer.h"

namespace kzr::Layout {
namespace {

// Compares the six matrix values with a small tolerance, since sines and cosines of quarter turns
// do not come out exactly 0 or 1. The tests below turn and scale a transform and compare its
// matrix, or send a point through it to show the order of the steps. The last one follows the
// alignments, flags and depth level through a copy and into the JSON text.
void ExpectMatrix(const Common::Matrix2D& m, double a, double b, double c, double d, double h, double v) {
    EXPECT_NEAR(m.a, a, 1e-12);
    EXPECT_NEAR(m.b, b, 1e-12);
    EXPECT_NEAR(m.c, c, 1e-12);
    EXPECT_NEAR(m.d, d, 1e-12);
    EXPECT_NEAR(m.h, h, 1e-12);
    EXPECT_NEAR(m.v, v, 1e-12);
}

TEST(SimpleTransformationTest, RotateAppliesBeforeTheMatrix) {
    // The three angles are the same quarter turn: 450 - 360 = 90 and -270 + 360 = 90.
    for (double degrees : {90.0, 450.0, -270.0}) {
        SimpleTransformation t;
        t.Rotate(degrees);
        ExpectMatrix(t.GetMatrix(), 0, 1, -1, 0, 0, 0);
    }
    SimpleTransformation t;
    t.SetMatrix(Common::Matrix2D(1, 0, 0, 1, 10, 20));
    t.Rotate(30);
    // The point is rotated first, then moved.
    double x = 1, y = 0;
    // Mult writes the result back into x and y.
    t.GetMatrix().Mult(x, y);
    EXPECT_NEAR(x, 10 + 0.8660254037844386, 1e-12);
    EXPECT_NEAR(y, 20 + 0.5, 1e-12);
    t.Rotate(std::numeric_limits<double>::quiet_NaN());  // nothing from a damaged angle
    EXPECT_NEAR(t.GetMatrix().h, 10, 1e-12);
}

TEST(SimpleTransformationTest, ScaleKeepsTheTranslation) {
    SimpleTransformation t;
    t.SetMatrix(Common::Matrix2D(1, 2, 3, 4, 10, 20));
    t.Scale(2, 3);
    // The first factor multiplies a and b, 1 and 2 becoming 2 and 4. The second multiplies c and
    // d, 3 and 4 becoming 9 and 12.
    ExpectMatrix(t.GetMatrix(), 2, 4, 9, 12, 10, 20);
}

TEST(SimpleTransformationTest, DefaultsCopyAndWrittenForm) {
    SimpleTransformation source;
    EXPECT_EQ(source.GetHorizontalCenterAlignment(), 2);
    EXPECT_EQ(source.GetVerticalCenterAlignment(), 2);
    EXPECT_TRUE(source.GetDepthLevelIsRelative());
    // The values differ from the defaults checked above, so a field that CopyFrom left out would
    // show.
    source.SetHorizontalCenterAlignment(1);
    source.SetVerticalCenterAlignment(6);
    source.SetAffectsResultBox(true);
    source.SetDepthLevel(2.5, false);
    source.Rotate(180);
    SimpleTransformation copy;
    copy.CopyFrom(source);
    // Copying onto itself must leave the values as they are.
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.GetHorizontalCenterAlignment(), 1);
    EXPECT_EQ(copy.GetVerticalCenterAlignment(), 6);
    EXPECT_TRUE(copy.GetAffectsResultBox());
    EXPECT_FALSE(copy.GetAdjustAllowedSpace());
    EXPECT_EQ(copy.GetDepthLevel(), 2.5);
    EXPECT_FALSE(copy.GetDepthLevelIsRelative());
    ExpectMatrix(copy.GetMatrix(), -1, 0, 0, -1, 0, 0);

    JsonSerializer json(false, false, true);
    copy.WriteDebugTree(json);
    const std::string text = json.GetJsonText().ToString();
    EXPECT_NE(text.find(R"("HorizontalTransformationCenterAlignment":"AlignmentBegin")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("VerticalTransformationCenterAlignment":"AlignmentNone")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("AffectsResultBox":true,"AdjustAllowedSpace":false,"DepthLevel":2.5,"DepthLevelIsRelative":false)"),
              std::string::npos)
        << text;
    // Only the key and the opening quote are checked, which leaves the number format of the matrix
    // open.
    EXPECT_NE(text.find(R"("Matrix":")"), std::string::npos) << text;
}

}  // namespace
}  // namespace kzr::Layout

/*
 * Checks the arithmetic that places content inside a box, using extents and modes given as plain
 * numbers, so no document is needed. The tests fill a BoxTransformInput, pass it to
 * UpdateContentTransform with a callback that supplies the content bounds, and read factors,
 * matrices and flags from the result; GetInnerArea and GrowExtentsByMatrix are called directly.
 * Extents are distances from the box's origin to its four sides, so a left extent of 100 stands
 * for x = -100. A transformation is passed by pointer, so the local variable must outlive the
 * calls that read it.
 */
#include "Layout/Model/BoxTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "Layout/Model/MutableBox.h"
#include "Layout/Model/SimpleTransformation.h"

namespace kzr::Layout {
namespace {

// Sets only the extents and the two modes; paddings, alignment and transformation keep their
// defaults until a test assigns them.
BoxTransformInput TransformBox(Int32 l, Int32 t, Int32 r, Int32 b, UInt8 width_mode, UInt8 height_mode) {
    BoxTransformInput box;
    box.m_extents = PaddingX4(l, t, r, b);
    box.m_width_mode = width_mode;
    box.m_height_mode = height_mode;
    return box;
}

// With x' = a*x + c*y + h, 90 degrees takes (1, 0) to (0, 1). The computed cosine of 90 degrees is
// not exactly zero, so the tests that read the rotated matrix compare with a tolerance.
SimpleTransformation Rotation(double degrees) {
    SimpleTransformation t;
    const double r = degrees * M_PI / 180.0;
    t.SetMatrix(Common::Matrix2D(std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0));
    return t;
}

TEST(BoxContentFit, ScalesFollowTheModesAndTheMeasuredContent) {
    struct Case {
        const char* name;
        UInt8 width_mode, height_mode;
        // Left, top, width, height. With one axis fitted, its factor serves both axes (400 / 800 =
        // 0.5); with both fitted, each gets its own (400 / 800 = 0.5 and 200 / 50 = 4).
        ContentBounds content;
        double sx, sy;
        bool x_fitted, y_fitted;
        // How often the callback has to run: once when a mode needs the content's size, not at all
        // otherwise.
        int measured = 1;
    };
    // Box 0..400 x 0..200, no padding: the inner area is the box. The modes
    // are the box's scalability codes.
    const Case cases[] = {
        {"fit x only: uniform", eBoxScaleContentToBoxSize, 1, {0, 0, 800, 100}, 0.5, 0.5, true, false},
        {"shrink, fits: nothing", eBoxShrinkContentToBoxSize, 1, {0, 0, 300, 100}, 1.0, 1.0, false, false},
        {"shrink, too wide", eBoxShrinkContentToBoxSize, 1, {0, 0, 500, 100}, 0.8, 0.8, true, false},
        {"fit both axes apart", 2, 2, {0, 0, 800, 50}, 0.5, 4.0, true, true},
        {"fit y only: uniform", 1, 2, {0, 0, 100, 400}, 0.5, 0.5, false, true},
        {"zero-width content scales 1", 2, 1, {0, 0, 0, 100}, 1.0, 1.0, true, false},
        // The box shrinks to its content: nothing to scale, nothing measured.
        {"box follows its content", eBoxShrinkToContents, 1, {0, 0, 800, 100}, 1.0, 1.0, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        const BoxTransformResult r =
            UpdateContentTransform(TransformBox(0, 0, 400, 200, c.width_mode, c.height_mode), [&] {
                ++calls;
                return c.content;
            });
        EXPECT_EQ(calls, c.measured);
        EXPECT_DOUBLE_EQ(r.m_sx, c.sx);
        EXPECT_DOUBLE_EQ(r.m_sy, c.sy);
        EXPECT_EQ(r.m_x_fitted, c.x_fitted);
        EXPECT_EQ(r.m_y_fitted, c.y_fitted);
        // A fitting request yields a content matrix even when both factors are 1, as in the
        // zero-width case, where 400 / 0 gives way to a factor of 1.
        EXPECT_EQ(r.m_has_content_transform, c.x_fitted || c.y_fitted);
        EXPECT_FALSE(r.m_has_final_matrix);
    }
}

// The transform computation and the box's own content scaling read the
// scalability codes alike: a box scaled on one axis, or fitted on both, gets
// the same factors from either.
TEST(BoxContentFit, AgreesWithTheBoxsContentScaling) {
    const IntVec2 box{400, 200};
    const IntVec2 contents[] = {{800, 100}, {300, 100}, {100, 400}, {500, 300}, {0, 100}};
    for (UInt8 code = 1; code <= 9; ++code) {
        // Each code is tried on one axis while the other stays fixed; the third pair does not
        // depend on the code and covers both axes fitted at once.
        const std::pair<UInt8, UInt8> modes[] = {{code, eBoxSizeFixed},
                                                 {eBoxSizeFixed, code},
                                                 {eBoxScaleContentToBoxSize, eBoxScaleContentToBoxSize}};
        for (const auto& [h, v] : modes) {
            for (const IntVec2& content : contents) {
                SCOPED_TRACE(testing::Message() << int(h) << "/" << int(v) << " " << content.x << "x" << content.y);
                const BoxTransformResult r = UpdateContentTransform(TransformBox(0, 0, box.x, box.y, h, v), [&] {
                    return ContentBounds{0, 0, content.x, content.y};
                });
                const auto [sx, sy] = MutableBox::ContentScale(h, v, content, box);
                EXPECT_DOUBLE_EQ(r.m_sx, sx);
                EXPECT_DOUBLE_EQ(r.m_sy, sy);
            }
        }
    }
}

TEST(BoxContentFit, TheContentCornerLandsOnTheInnerCorner) {
    // The inner sides are 100 + 300 - 20 = 380 and 50 + 150 - 40 = 160, so both factors are 0.5
    // and the translation is (-110, -15): 0.5 * 40 - 110 = -90.
    BoxTransformInput box = TransformBox(100, 50, 300, 150, 2, 2);
    box.m_paddings = PaddingX4(10, 20, 10, 20);
    // Content 760 x 320 at (40, -30): inner area 380 x 160.
    const BoxTransformResult r = UpdateContentTransform(box, [] { return ContentBounds{40, -30, 760, 320}; });
    ASSERT_TRUE(r.m_has_content_transform);
    const Common::Matrix2D& s = r.m_content_transform;
    auto map = [&](double x, double y) { return std::pair<double, double>{s.a * x + s.c * y + s.h, s.b * x + s.d * y + s.v}; };
    EXPECT_EQ(map(40, -30), (std::pair<double, double>{-90.0, -30.0}));  // -L + padding, -T + padding
    EXPECT_EQ(map(800, 290), (std::pair<double, double>{290.0, 130.0}));  // R - padding, B - padding
}

TEST(BoxContentFit, NoRequestNoTransformationLeavesEverythingAlone) {
    bool measured = false;
    const BoxTransformResult r = UpdateContentTransform(TransformBox(0, 0, 400, 200, 1, 7), [&] {
        measured = true;
        return ContentBounds{};
    });
    EXPECT_FALSE(measured);
    EXPECT_FALSE(r.m_has_final_matrix);
    EXPECT_FALSE(r.m_has_content_transform);
    EXPECT_FALSE(r.m_has_value_pair);
    EXPECT_EQ(r.m_extents, PaddingX4(0, 0, 400, 200));
}

TEST(BoxTransformPivot, ByOriginCodesOnTheBoxOrTheContent) {
    SimpleTransformation rot = Rotation(90);
    // Codes 2/2 on L = R = 100, T = B = 50: the pivot is the origin.
    BoxTransformInput box = TransformBox(100, 50, 100, 50, 1, 1);
    box.m_transformation = &rot;
    BoxTransformResult r = UpdateContentTransform(box, nullptr);
    ASSERT_TRUE(r.m_has_final_matrix);
    EXPECT_NEAR(r.m_final_matrix.h, 0.0, 1e-9);
    EXPECT_NEAR(r.m_final_matrix.v, 0.0, 1e-9);
    EXPECT_FALSE(r.m_measured);

    // Width mode 5, x code 3: the pivot x is the content's right edge (30 + 200).
    rot.SetHorizontalCenterAlignment(3);
    rot.SetVerticalCenterAlignment(1);
    // The new input starts without a transformation, so the pointer is set again; the codes
    // changed on rot are read through it.
    box = TransformBox(0, 0, 1000, 100, 5, 1);
    box.m_transformation = &rot;
    r = UpdateContentTransform(box, [] { return ContentBounds{30, 10, 200, 40}; });
    ASSERT_TRUE(r.m_measured);
    // The pivot is a fixed point of the final matrix: (230, 0) (y by the box: code 1 -> -T = 0).
    const Common::Matrix2D& m = r.m_final_matrix;
    // For 90 degrees about (230, 0) the translation is (230, -230), which brings the point back to
    // itself.
    EXPECT_NEAR(m.a * 230 + m.c * 0 + m.h, 230.0, 1e-9);
    EXPECT_NEAR(m.b * 230 + m.d * 0 + m.v, 0.0, 1e-9);
    EXPECT_FALSE(r.m_has_content_transform);  // no fitting request
}

TEST(BoxTransformPivot, BoundsFlagTurnsTheExtentsAndTheValuePairIsCopied) {
    SimpleTransformation rot = Rotation(90);
    // With this flag the returned extents are those of the turned box: 100 and 50 change places.
    rot.SetAffectsResultBox(true);
    rot.SetDepthLevel(2.5, false);
    BoxTransformInput box = TransformBox(100, 50, 100, 50, 1, 1);
    box.m_transformation = &rot;
    const BoxTransformResult r = UpdateContentTransform(box, nullptr);
    EXPECT_EQ(r.m_extents, PaddingX4(50, 100, 50, 100));
    EXPECT_TRUE(r.m_has_value_pair);
    EXPECT_DOUBLE_EQ(r.m_value, 2.5);
    EXPECT_EQ(r.m_int_value, 0);

    rot.SetDepthLevel(0.0, true);  // a zero value with its flag set is not copied
    EXPECT_FALSE(UpdateContentTransform(box, nullptr).m_has_value_pair);
}

TEST(BoxInnerArea, SplitsBySizeAlignmentAndSwapsForATurnedBox) {
    struct Case {
        UInt8 mode, alignment;
        Int32 size;
        Int32 lo, hi;
    };
    // In the rows with mode 2 the two sides add up to the size: code 1 puts all of it before the
    // origin, code 3 all after, and the centred 401 splits into 200 and 201.
    const Case cases[] = {
        {1, 2, 401, 7, 9},     // own extents
        {2, 2, 401, 200, 201}, // centre: floor half before
        {2, 6, -401, -200, -201},
        {2, 1, 401, 401, 0},
        {2, 3, 401, 0, 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << "/" << int(c.alignment) << "/" << c.size);
        BoxTransformInput box = TransformBox(7, 0, 9, 0, c.mode, 1);
        box.m_horizontal_alignment = c.alignment;
        const PaddingX4 inner = GetInnerArea(box, c.size, 0);
        EXPECT_EQ(inner.m_left, c.lo);
        EXPECT_EQ(inner.m_right, c.hi);
    }
    SimpleTransformation rot = Rotation(90);
    rot.SetAdjustAllowedSpace(true);
    // The quarter turn swaps the offered 400 x 100 to 100 x 400. All of the width lies right of
    // the origin, so the paddings of 5 give a left extent of -5 and a right one of 95.
    BoxTransformInput box = TransformBox(0, 0, 0, 0, 2, 2);
    box.m_transformation = &rot;
    box.m_paddings = PaddingX4(5, 0, 5, 0);
    const PaddingX4 inner = GetInnerArea(box, 400, 100);
    EXPECT_EQ(inner, PaddingX4(-5, 0, 95, 400));  // 100 wide, 400 high, less the side paddings
}

TEST(BoxInnerArea, GrowExtentsByRotation) {
    EXPECT_EQ(GrowExtentsByMatrix(PaddingX4(100, 50, 100, 50), Rotation(90).GetMatrix()), PaddingX4(50, 100, 50, 100));
    // The shift moves x from 0..100 to 10.5..110.5 and y from 0..50 to -3..47; a left or top
    // extent is the negated lower edge, hence 3 for the top.
    EXPECT_EQ(GrowExtentsByMatrix(PaddingX4(0, 0, 100, 50), Common::Matrix2D(1, 0, 0, 1, 10.5, -3)),
              PaddingX4(-10, 3, 110, 47));  // ties to even: -10.5 -> -10, 110.5 -> 110
}

}  // namespace
}  // namespace kzr::Layout

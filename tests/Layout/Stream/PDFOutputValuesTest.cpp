// Image, text-state and comment-name values of the output handlers.
#include "Layout/Stream/PDFOutputValues.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "Layout/Style/ImageDescription.h"

namespace kzr::Layout {
namespace {

// Checks the plain values the output handlers derive from image descriptions, text-state flags and
// comment numbers, for ordinary, extreme and damaged input. This builder stores sizes given in
// points at 40 units a point, so 100 becomes 4000; each image test then sets the fields it is
// about and calls the value functions directly. Several fields count only while their content flag
// is set, so tests check both states. Call order matters for the comment names, whose counter
// advances as names are handed out.
ImageDescription OutputValuesImage(double width_pt, double height_pt, UInt32 flags) {
    ImageDescription image;
    image.m_width = static_cast<Int32>(width_pt * 40);
    image.m_height = static_cast<Int32>(height_pt * 40);
    image.m_content_flags = flags;
    return image;
}

TEST(PDFOutputValues, CropsGiveTheWholeImageAndItsOrigin) {
    ImageDescription image = OutputValuesImage(100, 50, eImageCrop);
    image.m_left_crop = 0.25f;
    image.m_right_crop = 0.25f;
    image.m_bottom_crop = 0.5f;
    // The stored size is what remains after cropping: 100 / (1 - 0.25 - 0.25) = 200 and 50 / (1 -
    // 0.5) = 100.
    EXPECT_EQ(ImageFullSize(image), std::make_pair(200.0, 100.0));
    // The origin moves back by the cropped part of the full size: 10 - 0.25 * 200 = -40 and 20 -
    // 0.5 * 100 = -30.
    EXPECT_EQ(ImageCropOrigin(image, 10, 20), std::make_pair(-40.0, -30.0));

    // The same crops on an image not flagged as cropped change nothing.
    image.m_content_flags = 0;
    EXPECT_EQ(ImageFullSize(image), std::make_pair(100.0, 50.0));
    EXPECT_EQ(ImageCropOrigin(image, 10, 20), std::make_pair(10.0, 20.0));

    // Crops that leave nothing, or damaged ones, keep the displayed size.
    struct Case {
        float left, right, top, bottom;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first pair leaves a width of 0, the second a height below 0. NaN makes every ordered
    // comparison false, so a test for "nothing left" alone would let it through into the size.
    const Case degenerate[] = {{0.5f, 0.5f, 0, 0}, {0, 0, 0.7f, 0.6f}, {nan, 0, 0, 0}, {0, 0, 0, nan}};
    for (const Case& c : degenerate) {
        ImageDescription d = OutputValuesImage(100, 50, eImageCrop);
        d.m_left_crop = c.left;
        d.m_right_crop = c.right;
        d.m_top_crop = c.top;
        d.m_bottom_crop = c.bottom;
        EXPECT_EQ(ImageFullSize(d), std::make_pair(100.0, 50.0));
        EXPECT_EQ(ImageCropOrigin(d, 10, 20), std::make_pair(10.0, 20.0));
    }
}

TEST(PDFOutputValues, OpacityAndRepeatCounts) {
    ImageDescription image = OutputValuesImage(1, 1, 0);
    image.m_opacity = 0.25;
    // Without its flag the stored opacity is ignored and the image is fully opaque.
    EXPECT_EQ(ImageOpacity(image), 1.0);
    image.m_content_flags = eImageOpacity;
    EXPECT_EQ(ImageOpacity(image), 0.25);

    image.m_num_tiles_x = -3;
    // The sign means mirroring and the magnitude is the count. The magnitude of INT_MIN is
    // 2147483648, which fits only in an unsigned result; negating it as Int32 would overflow.
    image.m_num_tiles_y = INT_MIN;
    EXPECT_EQ(ImageRepeatAcross(image), 3u);
    EXPECT_TRUE(ImageMirrorAcross(image));
    EXPECT_EQ(ImageRepeatDown(image), 0x80000000u);
    EXPECT_TRUE(ImageMirrorDown(image));
    image.m_num_tiles_x = 4;
    EXPECT_EQ(ImageRepeatAcross(image), 4u);
    EXPECT_FALSE(ImageMirrorAcross(image));
}

// Compares with a tolerance because the cosine of 90 degrees comes out near 6e-17 in doubles, not
// as exactly 0.
void ExpectMatrixNear(const Common::Matrix2D& m, const Common::Matrix2D& want) {
    EXPECT_NEAR(m.a, want.a, 1e-12);
    EXPECT_NEAR(m.b, want.b, 1e-12);
    EXPECT_NEAR(m.c, want.c, 1e-12);
    EXPECT_NEAR(m.d, want.d, 1e-12);
    EXPECT_NEAR(m.h, want.h, 1e-12);
    EXPECT_NEAR(m.v, want.v, 1e-12);
}

TEST(PDFOutputValues, OrientationTurnsClockwiseOnThePageAfterMirroring) {
    // A quarter turn takes the x axis down the page (y grows down).
    const Common::Matrix2D quarter(0, 1, -1, 0, 0, 0);
    // 450 and -270 are 90 plus and minus a full turn, so all three must give the same matrix.
    for (double degrees : {90.0, 450.0, -270.0}) {
        SCOPED_TRACE(degrees);
        ImageDescription image = OutputValuesImage(1, 1, 0);
        image.m_rotation = degrees;
        ExpectMatrixNear(ImageOrientationMatrix(image, 1), quarter);
    }
    ImageDescription image = OutputValuesImage(1, 1, 0);
    image.m_rotation = 90;
    // Sense 0 turns the opposite way, which swaps the signs of b and c.
    ExpectMatrixNear(ImageOrientationMatrix(image, 0), Common::Matrix2D(0, -1, 1, 0, 0, 0));

    // Mirrored across first, then turned: (1, 0) goes to (-1, 0), then up the page.
    image.m_content_flags = eImageMirrorHorizontal;
    double x = 1, y = 0;
    ImageOrientationMatrix(image, 1).Mult(x, y);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, -1, 1e-12);

    ImageDescription flipped = OutputValuesImage(1, 1, eImageMirrorVertical | eImageMirrorHorizontal);
    // Mirroring both ways equals a half turn: both axes are negated and nothing is swapped.
    ExpectMatrixNear(ImageOrientationMatrix(flipped, 1), Common::Matrix2D(-1, 0, 0, -1, 0, 0));
    ExpectMatrixNear(ImageOrientationMatrix(OutputValuesImage(1, 1, 0), 1), Common::Matrix2D());
}

TEST(PDFOutputValues, ThreeDimensionalTurnOnlyWhenFlagged) {
    ImageDescription image = OutputValuesImage(1, 1, 0);
    image.m_rotation_rev = 90;  // about the z axis: a turn in the page plane
    ExpectMatrixNear(ImageOrientationMatrix(image, 1), Common::Matrix2D());
    image.m_content_flags = eImageTilt;
    const Common::Matrix2D one = ImageOrientationMatrix(image, 1);
    const Common::Matrix2D other = ImageOrientationMatrix(image, 0);
    // Only the size of b is fixed here; its sign matters below, relative to the other sense.
    EXPECT_NEAR(std::fabs(one.b), 1.0, 1e-12);
    EXPECT_NEAR(one.a, 0.0, 1e-12);
    // Sense 0 turns the other way.
    EXPECT_NEAR(other.b, -one.b, 1e-12);
}

TEST(PDFOutputValues, TextStateValues) {
    EXPECT_EQ(TextSizeInPoints(480), 12.0);
    struct Case {
        UInt32 flags;
        Int32 mode;
    };
    // With 0x8000 set the mode is 1 in both rows that have it. With it clear the other two bits
    // decide: 0x10000 and 0x4000 together give 3, 0x10000 alone 0, neither 2.
    for (const Case& c : {Case{0xC000, 1}, Case{0x14000, 3}, Case{0x10000, 0}, Case{0, 2}, Case{0x18000, 1}}) {
        EXPECT_EQ(TextRenderMode(c.flags), c.mode) << std::hex << c.flags;
    }
    UInt8 cap = 2;
    EXPECT_FALSE(ChangeIfDifferent<UInt8>(cap, 2));
    EXPECT_TRUE(ChangeIfDifferent<UInt8>(cap, 3));
    EXPECT_EQ(cap, 3);
}

TEST(PDFOutputValues, CommentAnnotationNamesCountPerPage) {
    CommentNameCounter page3{3, 0};
    // The plain name leaves the counter alone, so the first unique name below still comes without
    // a suffix; repeats then add -1 and -2.
    EXPECT_EQ(CommentAnnotationName(page3, 17), "comment-17-page-3");
    EXPECT_EQ(UniqueCommentAnnotationName(page3, 17), "comment-17-page-3");
    EXPECT_EQ(UniqueCommentAnnotationName(page3, 17), "comment-17-page-3-1");
    EXPECT_EQ(UniqueCommentAnnotationName(page3, 17), "comment-17-page-3-2");
    CommentNameCounter page4{4294967295u, 0};
    // The page prints as unsigned, and a negative number keeps its minus sign after the hyphen.
    EXPECT_EQ(UniqueCommentAnnotationName(page4, -5), "comment--5-page-4294967295");
}

}  // namespace
}  // namespace kzr::Layout

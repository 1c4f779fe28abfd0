// The device size of one placed image sample, on rectangles (the fast
// path), turned and sheared placements and degenerate ones; the job error
// text.
#include "PDF/Render/PDFAGG/ImageSampleScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Common/Matrix2D.h"

using namespace kzr;
using namespace kzr::PDF;

namespace {

// The corners run (0,0), (1,0), (1,1), (0,1) before the transform, so the first edge is the device
// image of a full row of samples and the second that of a full column. For the turned case the
// corners land on (100,0), (100,200), (0,200), (0,0): 200 over 100 samples and 100 over 50, both
// 2.
Quad PlacedUnitSquare(const Common::Matrix2D& m) {
    Quad q(0, 0, 1, 0, 1, 1, 0, 1);
    q.Transform(m);
    return q;
}

// The expected value is 1.5 times the larger device length per sample, or 0 without samples. The
// sheared row has edges of 50 over 10 samples and 100 over 100, so 5 beats 1.
struct SampleScaleCase {
    const char* what;
    Quad placed;
    UInt32 width;
    UInt32 height;
    double expected;
};

}  // namespace

TEST(ImageSampleScale, Table)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const SampleScaleCase cases[] = {
        {"100x50 on 200x100: 1.5 x max(2, 2)", Quad(0, 0, 200, 0, 200, 100, 0, 100), 100, 50, 3.0},
        {"turned by 90 degrees: general path, same value",
         PlacedUnitSquare(Common::Matrix2D(0, 200, -100, 0, 100, 0)), 100, 50, 3.0},
        {"mirrored rectangle: absolute lengths", Quad(200, 100, 0, 100, 0, 0, 200, 0), 100, 50, 3.0},
        {"rows longer per sample than columns", Quad(0, 0, 400, 0, 400, 100, 0, 100), 100, 50, 6.0},
        {"columns longer per sample", Quad(0, 0, 100, 0, 100, 500, 0, 500), 100, 50, 15.0},
        {"one sample stretched over a page", Quad(0, 0, 612, 0, 612, 792, 0, 792), 1, 1, 1.5 * 792},
        {"huge image into 10 pixels", Quad(0, 0, 10, 0, 10, 10, 0, 10), 100000, 100000, 1.5e-4},
        {"sheared: longest edge wins", Quad(0, 0, 30, 40, 30, 140, 0, 100), 10, 100, 1.5 * 5},
        {"all corners equal", Quad(5, 5, 5, 5, 5, 5, 5, 5), 100, 50, 0.0},
        {"zero width in samples", Quad(0, 0, 200, 0, 200, 100, 0, 100), 0, 50, 0.0},
        {"zero height in samples", Quad(0, 0, 200, 0, 200, 100, 0, 100), 100, 0, 0.0},
        {"collapsed to a line", PlacedUnitSquare(Common::Matrix2D(100, 0, 100, 0, 0, 0)), 10, 10,
         1.5 * 10},
        {"a 1e300 placement stays finite", PlacedUnitSquare(Common::Matrix2D(1e300, 0, 0, 1e300, 0, 0)), 1000,
         1000, 1.5e297},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(GetSampleScale(c.placed, c.width, c.height), c.expected) << c.what;
    }
    // NaN never equals itself, hence isnan. In the second quad the first edge is still a plain 1,
    // so a maximum that drops NaN would fail here.
    EXPECT_TRUE(std::isnan(GetSampleScale(Quad(nan, 0, 1, 0, 1, 1, nan, 1), 1, 1)));
    EXPECT_TRUE(std::isnan(GetSampleScale(Quad(0, 0, 1, 0, 1, 1, 0, nan), 1, 1)));
}

TEST(ImageRenderJobState, KeepsACopyOfTheText)
{
    ImageRenderJobState job;
    EXPECT_TRUE(job.m_error.empty());
    {
        std::string message = "Bad image data";
        SetRenderJobError(job, message.c_str());
        // Changing the buffer, then destroying it, exposes a job that kept only the pointer.
        message[0] = 'X';
    }
    EXPECT_EQ(job.m_error, "Bad image data");
    // A null text replaces the earlier message with an empty one.
    SetRenderJobError(job, nullptr);
    EXPECT_EQ(job.m_error, "");
}

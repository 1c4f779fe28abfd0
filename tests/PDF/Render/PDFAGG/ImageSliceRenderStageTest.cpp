// The render stage's set-up for one image draw: the two levels and their
// blend weight for a sampling scale, the pixel geometry of upright, flipped
// and turned images, the render slots with their renderers and scratch
// blocks, the level views into a level store, the views' pixel-format
// codes, one-bit bands expanded to 8-bit rows, and sizes that must be
// refused rather than allocated.
#include "PDF/Render/PDFAGG/ImageSliceRenderStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderer.h"

using namespace kzr;
using namespace kzr::PDF;
using namespace kzr::PDF::parallel_pipeline;
using Common::Matrix2D;

namespace {

CachedImage MakeStageImage(int width, int height, int channels, UInt32 flags = 0) {
    CachedImage image;
    image.m_width = width;
    image.m_height = height;
    image.m_output_channels = channels;
    image.m_components = channels;
    image.m_process_components = channels;
    image.m_raw_bits_per_comp = (flags & CachedImage::e_one_bit) ? 1 : 8;
    image.m_flags = flags;
    return image;
}

class StageTestRenderer : public ImageSliceRenderer {
public:
    Int32 RenderSlice(const PDF::ImageSlice&, const double*, const Int32*) override { return 0; }
};

struct LevelChoiceCase {
    float scale;
    UInt32 first, last;
    UInt32 lower, upper;
    float weight;
};

TEST(ImageSliceRenderStageTest, LevelsAndWeightFollowTheSamplingScale) {
    const LevelChoiceCase cases[] = {
        {1.5f, 0, 3, 0, 0, 1.0f},   // magnified: full resolution only
        {1.0f, 2, 3, 2, 2, 1.0f},   // no finer level than the first stored
        {0.3f, 0, 3, 1, 2, 0.2f},   // between levels 1 and 2
        {0.5f, 0, 3, 1, 2, 1.0f},   // exactly level 1
        {0.01f, 0, 2, 2, 2, 0.0f},  // capped at the last stored level
        {0.0f, 1, 3, 1, 2, 0.0f},   // no scale: the first level and its successor
        {NAN, 1, 3, 1, 1, 0.0f},    // no number: the first level alone
        {INFINITY, 0, 3, 0, 0, 1.0f},
        {1e-30f, 0, 31, 31, 31, 0.0f},
    };
    for (const LevelChoiceCase& c : cases) {
        SCOPED_TRACE(c.scale);
        const LevelChoice choice = ChooseRenderLevels(c.scale, c.first, c.last);
        EXPECT_EQ(choice.m_lower, c.lower);
        EXPECT_EQ(choice.m_upper, c.upper);
        EXPECT_NEAR(choice.m_blend_weight, c.weight, 1e-6);
    }
}

TEST(ImageSliceRenderStageTest, GeometryOfUprightFlippedAndTurnedImages) {
    CachedImage image = MakeStageImage(4, 2, 3);
    struct Case {
        const char* what;
        Matrix2D m;
    };
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    const Case cases[] = {
        {"upright", Matrix2D(40, 0, 0, 20, 100, 200)},
        {"flipped", Matrix2D(40, 0, 0, -20, 100, 220)},
        {"turned 30 degrees", Matrix2D(40 * c30, 40 * s30, -20 * s30, 20 * c30, 100, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageSliceRenderStage stage(image, nullptr, 0, c.m, RenderStagePlan{1, 2, 1}, nullptr, 1.0f, 1);
        // Pixel (0, 0) is the start of the first row, the image of (0, 1);
        // pixel (4, 2) the end of the last row, the image of (1, 0).
        double x = 0, y = 0;
        stage.PixelMatrix().Mult(x, y);
        EXPECT_NEAR(x, c.m.c + c.m.h, 1e-9);
        EXPECT_NEAR(y, c.m.d + c.m.v, 1e-9);
        EXPECT_NEAR(stage.Origin()[0], x, 1e-9);
        EXPECT_NEAR(stage.Origin()[1], y, 1e-9);
        x = 4, y = 2;
        stage.PixelMatrix().Mult(x, y);
        EXPECT_NEAR(x, c.m.a + c.m.h, 1e-9);
        EXPECT_NEAR(y, c.m.b + c.m.v, 1e-9);
        stage.InversePixelMatrix().Mult(x, y);
        EXPECT_NEAR(x, 4, 1e-9);
        EXPECT_NEAR(y, 2, 1e-9);
        EXPECT_NEAR(stage.TopEdgeLength(), 40, 1e-9);
        EXPECT_NEAR(stage.LeftEdgeLength(), 20, 1e-9);
        EXPECT_NEAR(stage.DeviceQuad()[0], stage.Origin()[0], 1e-9);
        EXPECT_NEAR(stage.DeviceQuad()[6], c.m.h, 1e-9);
        EXPECT_NEAR(stage.DeviceQuad()[7], c.m.v, 1e-9);
    }
    // Upright: one device pixel spans 2 / 20 rows.
    ImageSliceRenderStage upright(image, nullptr, 0, cases[0].m, RenderStagePlan{1, 2, 1}, nullptr, 1.0f, 1);
    EXPECT_NEAR(upright.RowsPerDevicePixel(), 0.1, 1e-12);
}

TEST(ImageSliceRenderStageTest, SingularAndHugeMatricesSetUpWithoutFailing) {
    CachedImage image = MakeStageImage(100000, 100000, 3);
    for (const Matrix2D& m : {Matrix2D(0, 0, 0, 0, 5, 5), Matrix2D(1e300, 0, 0, 1e300, 0, 0),
                              Matrix2D(1e-300, 0, 0, 1e-300, 0, 0)}) {
        ImageSliceRenderStage stage(image, nullptr, 0, m, RenderStagePlan{2, 64, 1563}, nullptr, 0.0f, 1);
        EXPECT_EQ(stage.SlotCount(), 2u);
        EXPECT_EQ(stage.SeamCount(), 1562u);
    }
}

TEST(ImageSliceRenderStageTest, SlotsRenderersAndBookkeeping) {
    CachedImage image = MakeStageImage(10, 10, 3);
    StageTestRenderer renderers[2];
    ImageSliceRenderer* list[] = {&renderers[0]};
    {
        ImageSliceRenderStage stage(image, list, 1, Matrix2D(10, 0, 0, 10, 0, 0), RenderStagePlan{2, 5, 2}, nullptr,
                                     1.0f, 7);
        ASSERT_EQ(stage.SlotCount(), 2u);
        EXPECT_EQ(stage.Slot(0).mp_renderer, &renderers[0]);
        EXPECT_EQ(stage.Slot(1).mp_renderer, nullptr);  // fewer renderers than tokens
        for (UInt32 i = 0; i < 2; ++i) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&stage.Slot(i)) % 64, 0u);
            EXPECT_EQ(stage.Slot(i).m_lower.m_pixel_format, kNoLevelPixelFormat);
            EXPECT_FLOAT_EQ(stage.Slot(i).m_blend_weight, 1.0f);
            EXPECT_EQ(stage.Slot(i).m_scratch_size, 0u);  // not one-bit
            EXPECT_EQ(stage.SlotFreeFlag(i), 1);
        }
        EXPECT_TRUE(stage.TryClaimSlot(1));
        EXPECT_FALSE(stage.TryClaimSlot(1));
        stage.ReleaseSlot(1);
        EXPECT_TRUE(stage.TryClaimSlot(1));
        EXPECT_EQ(stage.SeamCount(), 1u);
        EXPECT_TRUE(stage.ClaimSeam(0));
        EXPECT_FALSE(stage.ClaimSeam(0));
        EXPECT_EQ(stage.SliceDoneRows().size(), 2u);
        EXPECT_EQ(stage.NextBand(), 0u);
        EXPECT_EQ(stage.NextBand(), 1u);
        EXPECT_EQ(stage.Option(), 7);
    }
    ImageSliceRenderStage one(image, list, 1, Matrix2D(10, 0, 0, 10, 0, 0), RenderStagePlan{1, 10, 1}, nullptr,
                               1.0f, 1);
    EXPECT_EQ(one.SeamCount(), 0u);
    EXPECT_EQ(one.BitTable(), nullptr);
}

TEST(ImageSliceRenderStageTest, OneBitScratchOnlyAtFullResolution) {
    CachedImage image = MakeStageImage(17, 40, 1, CachedImage::e_one_bit | CachedImage::e_gray);
    image.m_last_level = 2;
    ImageSliceRenderStage full(image, nullptr, 0, Matrix2D(17, 0, 0, 40, 0, 0), RenderStagePlan{2, 8, 5}, nullptr,
                                1.5f, 1);
    EXPECT_EQ(full.LowerLevel(), 0u);
    for (UInt32 i = 0; i < 2; ++i) {
        EXPECT_EQ(full.Slot(i).m_scratch_size, (8u + 4u) * 32u);
        EXPECT_NE(full.Slot(i).m_scratch.GetData(), nullptr);
    }
    EXPECT_NE(full.BitTable(), nullptr);
    ImageSliceRenderStage reduced(image, nullptr, 0, Matrix2D(4, 0, 0, 10, 0, 0), RenderStagePlan{2, 8, 5}, nullptr,
                                   0.3f, 1);
    EXPECT_EQ(reduced.LowerLevel(), 1u);
    EXPECT_EQ(reduced.Slot(0).m_scratch_size, 0u);
}

TEST(ImageSliceRenderStageTest, ScratchBeyondTheAllocatorLimitIsRefused) {
    // A one-bit image two billion pixels wide: (64 + 4) rows of it pass the
    // limit of one block; the failure leaves nothing allocated behind.
    CachedImage image = MakeStageImage(0x7FFFFFF0, 2, 1, CachedImage::e_one_bit | CachedImage::e_stencil);
    try {
        ImageSliceRenderStage stage(image, nullptr, 0, Matrix2D(10, 0, 0, 10, 0, 0), RenderStagePlan{2, 64, 1},
                                     nullptr, 1.0f, 1);
        FAIL() << "no failure";
    } catch (const Common::BadAllocException& e) {
        EXPECT_STREQ(e.GetMessage(), "Bad Allocation");
    }
}

TEST(ImageSliceRenderStageTest, LevelViewsAddressTheLevelStore) {
    CachedImage image = MakeStageImage(10, 10, 3);
    image.m_first_level = 0;
    image.m_last_level = 2;
    // Level strides: 30 -> 32, 15 -> 16, 9 -> 16; heights 10, 5, 3.
    std::vector<UInt8> store(10 * 32 + 5 * 16 + 3 * 16);
    image.m_level_store = store.data();
    ImageSliceRenderStage stage(image, nullptr, 0, Matrix2D(20, 0, 0, 20, 0, 0), RenderStagePlan{1, 10, 1}, nullptr,
                                 1.0f, 1);
    const LevelView view = stage.MakeLevelView(1, 3, 9);
    EXPECT_EQ(view.m_level, 1u);
    EXPECT_EQ(view.m_first_row, 1u);
    EXPECT_EQ(view.m_rows, 4u);  // level rows 1 .. 4
    EXPECT_EQ(view.m_width, 5u);
    EXPECT_EQ(view.m_level_height, 5u);
    EXPECT_EQ(view.m_channels, 3u);
    EXPECT_EQ(view.m_bits, 8u);
    EXPECT_EQ(view.m_stride, 16u);
    EXPECT_EQ(view.mp_data, store.data() + 320 + 16);
    EXPECT_EQ(view.m_pixel_format, kNoLevelPixelFormat);
    EXPECT_FALSE(view.IsDrawable());
    // View pixel (0, 0) is level row 1, full-resolution row 2; one view
    // pixel is two image pixels.
    double x = 0, y = 0;
    view.m_matrix.Mult(x, y);
    double fx = 0, fy = 2;
    stage.PixelMatrix().Mult(fx, fy);
    EXPECT_NEAR(x, fx, 1e-9);
    EXPECT_NEAR(y, fy, 1e-9);
    x = 1, y = 1;
    view.m_matrix.Mult(x, y);
    fx = 2, fy = 4;
    stage.PixelMatrix().Mult(fx, fy);
    EXPECT_NEAR(x, fx, 1e-9);
    EXPECT_NEAR(y, fy, 1e-9);
    // A view past the last row is empty; a level outside the stored ones
    // has no data; the last view stops at the level's height.
    EXPECT_EQ(stage.MakeLevelView(0, 12, 20).m_rows, 0u);
    EXPECT_EQ(stage.MakeLevelView(3, 0, 10).mp_data, nullptr);
    EXPECT_EQ(stage.MakeLevelView(2, 8, 10).m_rows, 1u);
    EXPECT_EQ(stage.MakeLevelView(40, 0, 10).m_rows, 0u);
    image.m_level_store = nullptr;
    EXPECT_EQ(stage.MakeLevelView(0, 0, 10).mp_data, nullptr);
}

TEST(ImageSliceRenderStageTest, PixelFormatCodes) {
    struct Case {
        UInt32 flags;
        int channels;
        int spots;
        Int32 code;
    };
    const Case cases[] = {
        {CachedImage::e_color_key | CachedImage::e_spot_mode, 3, 2, 17},
        {CachedImage::e_color_key, 4, 0, 5},
        {CachedImage::e_color_key, 5, 0, 9},
        {CachedImage::e_color_key, 2, 0, kNoLevelPixelFormat},
        {CachedImage::e_color_key, 1, 0, 0},
        {CachedImage::e_stencil, 1, 0, 32},
        {CachedImage::e_gray, 1, 0, 32},
        {CachedImage::e_mask_image, 1, 0, 32},
        {CachedImage::e_spot_mode, 2, 2, 16},
        {CachedImage::e_spot_mode, 3, 0, 4},
        {0, 3, 0, 4},
        {0, 4, 0, 8},
        {0, 5, 0, kNoLevelPixelFormat},
    };
    for (const Case& c : cases) {
        CachedImage image = MakeStageImage(2, 2, c.channels, c.flags);
        image.m_spot_components = c.spots;
        EXPECT_EQ(GetLevelPixelFormat(image), c.code) << std::hex << c.flags << " " << c.channels;
    }
}

TEST(ImageSliceRenderStageTest, OneBitGrayBandExpandsToBytes) {
    CachedImage image = MakeStageImage(17, 2, 1, CachedImage::e_one_bit | CachedImage::e_gray);
    ImageSliceRenderStage stage(image, nullptr, 0, Matrix2D(17, 0, 0, 2, 0, 0), RenderStagePlan{1, 2, 1}, nullptr,
                                 1.5f, 1);
    UInt8 rows[2][16] = {{0xA5, 0xFF, 0x80}, {0x00, 0x01, 0x7F}};
    ImageRowBlock band{2, 17, 1, 1, 16, &rows[0][0]};
    AlignedBuffer<16> scratch;
    UInt64 size = 0;
    const ImageRowBlock out = stage.ExpandBandForRender(band, scratch, size);
    ASSERT_NE(out.mp_data, nullptr);
    EXPECT_EQ(out.m_channels, 1u);
    EXPECT_EQ(out.m_bits, 8u);
    EXPECT_EQ(out.m_stride, 32u);
    EXPECT_GE(size, 64u);
    const UInt8 first[24] = {255, 0, 255, 0, 0, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                             255, 0,   0, 0, 0, 0,   0, 0};
    for (int i = 0; i < 24; ++i) EXPECT_EQ(out.mp_data[i], first[i]) << i;
    EXPECT_EQ(out.mp_data[32 + 15], 255);  // 0x01: its last bit
    EXPECT_EQ(out.mp_data[32 + 16], 0);    // 0x7F: its first bit
    EXPECT_EQ(out.mp_data[32 + 17], 255);
}

TEST(ImageSliceRenderStageTest, OneBitViewsReachTheRenderersAsBytesOfTheirThread) {
    CachedImage image = MakeStageImage(16, 4, 1, CachedImage::e_one_bit | CachedImage::e_gray);
    // Level 0 at one bit: 4 rows of 2 bytes in a stride of 16.
    std::vector<UInt8> store(4 * 16, 0);
    for (int r = 0; r < 4; ++r) store[r * 16] = r % 2 ? 0x0F : 0xF0;
    image.m_level_store = store.data();
    ImageSliceRenderStage stage(image, nullptr, 0, Matrix2D(16, 0, 0, 4, 0, 0), RenderStagePlan{2, 2, 2}, nullptr,
                                1.5f, 1);
    const LevelView bits = stage.MakeLevelView(0, 1, 3);
    ASSERT_EQ(bits.m_bits, 1u);
    const LevelView bytes = stage.ExpandOneBitView(bits);
    EXPECT_EQ(bytes.m_bits, 8u);
    EXPECT_EQ(bytes.m_channels, 1u);
    EXPECT_EQ(bytes.m_stride, 16u);
    EXPECT_EQ(bytes.m_rows, 2u);
    ASSERT_NE(bytes.mp_data, nullptr);
    // Row 1 is 0x0F: four clear pixels, four set; row 2 is 0xF0.
    EXPECT_EQ(bytes.mp_data[0], 0);
    EXPECT_EQ(bytes.mp_data[4], 255);
    EXPECT_EQ(bytes.mp_data[16], 255);
    EXPECT_EQ(bytes.mp_data[20], 0);
    EXPECT_EQ(bytes.m_matrix, bits.m_matrix);
    // Another thread expands into a block of its own; this thread's rows stay.
    const UInt8* other = nullptr;
    std::thread worker([&] { other = stage.ExpandOneBitView(stage.MakeLevelView(0, 0, 1)).mp_data; });
    worker.join();
    EXPECT_NE(other, bytes.mp_data);
    EXPECT_EQ(bytes.mp_data[4], 255);
    // Views of 8-bit rows pass as they are.
    const LevelView coarse = stage.MakeLevelView(1, 0, 4);
    EXPECT_EQ(stage.ExpandOneBitView(coarse).mp_data, coarse.mp_data);
}

TEST(ImageSliceRenderStageTest, OneBitStencilTakesTheInvertedDecode) {
    CachedImage image = MakeStageImage(8, 1, 1, CachedImage::e_one_bit | CachedImage::e_stencil);
    ImageSliceRenderStage stage(image, nullptr, 0, Matrix2D(8, 0, 0, 1, 0, 0), RenderStagePlan{1, 1, 1}, nullptr,
                                 1.5f, 1);
    UInt8 row[16] = {0xF0};
    // A band that claims more bytes per row than its width holds must not
    // write past the row.
    ImageRowBlock band{1, 8, 4, 1, 16, row};
    AlignedBuffer<16> scratch;
    UInt64 size = 0;
    const ImageRowBlock out = stage.ExpandBandForRender(band, scratch, size);
    ASSERT_NE(out.mp_data, nullptr);
    EXPECT_EQ(out.m_stride, 16u);
    // A depth marked unusable gives no rows.
    ImageRowBlock bad = band;
    bad.m_bits = -16;
    EXPECT_EQ(stage.ExpandBandForRender(bad, scratch, size).mp_data, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out.mp_data[i], 0);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(out.mp_data[i], 255);
}

}  // namespace

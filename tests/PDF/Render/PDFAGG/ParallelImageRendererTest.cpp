// The image renderer of a page render, in front of a slice pipeline that
// records what it is asked to draw (and, for image masks, covers the
// pixels inside the quadrilateral it is given): its controls, the state of
// upright, flipped and turned images, the snap of nearly turned matrices,
// placements that draw nothing, stencil masks filled with the fill colour
// through their coverage, soft masks installed before the base image, the
// error texts, failing and cancelled draws, and the level-store sizes.
#include "PDF/Render/PDFAGG/ParallelImageRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "PDF/Image/ImageSlicePlan.h"
#include "PDF/Render/PDFAGG/ContextRenderSupport.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PageCompareSupport.h"

namespace kzr::PDF {
namespace {

// The page is a square of this side and y is flipped on the way to the device, so user y becomes
// 120 - y. The placement "60 0 0 40 10 20 cm" used in many tests thus covers device x 10 to 70 and
// y 60 to 100.
constexpr int kImagePage = 120;

// What the recording pipeline saw of one draw.
struct DrawRecord {
    // True only when the state also has a mask buffer to write into, not for the mask flag alone.
    bool is_mask = false;
    double matrix[6] = {};
    double corners[8] = {};
    double clip_box[4] = {};
    ImageRenderState::MaskTarget target;
    bool has_clip = false;
    bool gray_space = false;
    bool has_transfer = false;
    // Kept for comparing addresses only; the mask buffer may be gone by the time a test looks at
    // the record.
    const UInt8* pixf_mask = nullptr;
    Int32 pixf_mask_x = 0;
    Int32 pixf_mask_y = 0;
    int image_width = 0;
    UInt32 image_flags = 0;
    UInt32 factory_options = 0;
    Int32 threads = 0;
    // Written by Run, while the other fields are filled in Prepare.
    double pixel_scale = 0;
};

// The log belongs to the test fixture and not to the pipeline, so it can still be read after the
// page render and its pipeline are gone.
struct PipelineLog {
    std::vector<DrawRecord> draws;
    int resets = 0;
    bool prepare_result = true;
    // What Run does besides covering masks.
    bool throw_in_run = false;
    bool cancel_in_run = false;
    bool common_failure_in_run = false;
};

// The maker of pipelines is a plain function without arguments, so the pipeline can find its log
// only through a global. It is set between SetUp and TearDown.
PipelineLog* g_pipeline_log = nullptr;

bool InsideImageQuad(const double q[8], double x, double y) {
    // The sign of every edge's cross product agrees.
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const double ax = q[2 * i], ay = q[2 * i + 1];
        // The index wraps around, so the fourth edge runs from corner 3 back to corner 0: for i =
        // 3 the indices are 8 % 8 = 0 and 9 % 8 = 1.
        const double bx = q[(2 * i + 2) % 8], by = q[(2 * i + 3) % 8];
        const double c = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
        const int s = c > 0 ? 1 : (c < 0 ? -1 : 0);
        // A zero means that the point lies on the line through the edge or that the edge has no
        // length. It decides nothing, so points on the border count as inside.
        if (s == 0) continue;
        if (sign == 0) sign = s;
        // The first sign that is not zero sets the direction, so corners listed clockwise or
        // counter-clockwise both work. Flipped images need this.
        if (s != sign) return false;
    }
    return true;
}

class RecordingPipeline : public iImageSlicePipeline {
public:
    UInt32 Configure(CachedImage&, LargeBufferPool&, const Common::Matrix2D&, Int32 threads) override {
        // Configure has to come before Prepare, because the record made there includes this thread
        // count.
        m_threads = threads;
        return 7;
    }
    bool Prepare(std::unique_ptr<ImageRenderState> state, UInt32 factory_options) override {
        DrawRecord r;
        r.is_mask = state->m_is_mask && state->m_mask_target.mp_data;
        std::copy(state->m_image_matrix, state->m_image_matrix + 6, r.matrix);
        std::copy(state->m_corners, state->m_corners + 8, r.corners);
        std::copy(state->m_clip_box, state->m_clip_box + 4, r.clip_box);
        r.target = state->m_mask_target;
        r.has_clip = state->m_has_clip;
        // The colour space is asked for its type only when there is one; the state of a mask may
        // come without it.
        r.gray_space = !state->m_cs.IsEmpty() && state->m_cs.GetType() == ColorSpace::e_device_gray;
        r.has_transfer = state->m_transfer_key != nullptr;
        r.pixf_mask = state->m_pixf.m_mask;
        r.pixf_mask_x = state->m_pixf.m_mask_x;
        r.pixf_mask_y = state->m_pixf.m_mask_y;
        r.image_width = state->mp_image->m_width;
        r.image_flags = state->mp_image->m_flags;
        r.factory_options = factory_options;
        r.threads = m_threads;
        // The record is stored even when Prepare is told to answer false, so a test can count a
        // refused draw as well.
        g_pipeline_log->draws.push_back(r);
        // The state is moved only after the last field has been read from it. Run needs it later
        // for the corners and the mask buffer.
        m_state = std::move(state);
        return g_pipeline_log->prepare_result;
    }
    void Run(CachedImage&, const Common::Matrix2D&, double pixel_scale, const CancelFlag* cancel, Int32) override {
        g_pipeline_log->draws.back().pixel_scale = pixel_scale;
        const ImageRenderState::MaskTarget& t = m_state->m_mask_target;
        if (m_state->m_is_mask && t.mp_data) {
            // The centre of each pixel is tested. With a quadrilateral from 0 to 60, column 59 is
            // covered because 59.5 lies inside. Rows are found by the stride, which may be larger
            // than the width.
            for (UInt32 y = 0; y < t.m_height; ++y)
                for (UInt32 x = 0; x < t.m_width; ++x)
                    if (InsideImageQuad(m_state->m_corners, x + 0.5, y + 0.5)) t.mp_data[y * t.m_stride + x] = 255;
        }
        // The caller's flag is set from inside the draw, as if the user had cancelled halfway. The
        // coverage has been written by then, so a stencil filled in spite of it would show on the
        // page.
        if (g_pipeline_log->cancel_in_run && cancel) *const_cast<CancelFlag*>(cancel) = 1;
        if (g_pipeline_log->throw_in_run) throw std::runtime_error("worker failed");
        // The second kind of failure: it goes through the library's own reporting, while the one
        // above is a standard exception.
        if (g_pipeline_log->common_failure_in_run) Common::ReportText({"false", 1, "test", "Run"}, "slice decode failed");
    }
    // The tests expect one call for each image drawn, also when Prepare refused or Run threw.
    void Reset() noexcept override { ++g_pipeline_log->resets; }

private:
    Int32 m_threads = 0;
    std::unique_ptr<ImageRenderState> m_state;
};

std::unique_ptr<iImageSlicePipeline> MakeRecordingPipeline() { return std::make_unique<RecordingPipeline>(); }

using ImageDrawn = testing::ContextRender;

class ParallelImageRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pipeline_log = &m_log;
        // The maker holds beyond a single test, so the previous one is kept and put back in
        // TearDown. The log is already in place here, before any pipeline can be made.
        m_previous = SetImageSlicePipelineMaker(&MakeRecordingPipeline);
    }
    void TearDown() override {
        SetImageSlicePipelineMaker(m_previous);
        g_pipeline_log = nullptr;
    }

    ImageDrawn Render(const std::string& content, const std::string& resources, const std::vector<std::string>& extra,
                      CancelFlag* cancel = nullptr, bool black_images = false, const testing::ContextStep& after = {}) {
        const std::string bytes = testing::SquarePagePdf(kImagePage, content, resources, extra);
        // The switch for black images is set on the context before the page is drawn. The step
        // given as after gets the context once the page is done, while it still exists.
        return testing::RenderPageWithContext(
            bytes, kImagePage, [&](PageRenderContext& ctx) { ctx.m_black_images = black_images; }, after, cancel);
    }

    PipelineLog m_log;
    ImageSlicePipelineMaker m_previous = nullptr;
};

// The extra objects are numbered from 5 in the order given, so the first one is "5 0 R" and a soft
// mask passed second is "6 0 R".
const std::string kImageResources = "<< /XObject << /Im1 5 0 R >> >>";

// A 2 x 2 image XObject: gray 8-bit, or an image mask.
std::string GrayImageObject(const std::string& extra_entries = "") {
    // The extra entries go into the image's dictionary, which is how a test attaches "/SMask 6 0
    // R".
    return "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 " +
           extra_entries + " /Length LEN >>\nstream\n\x10\x80\x80\xF0\nendstream";
}
std::string StencilImageObject() {
    // The sample bytes are added with an explicit length, because a zero byte in a plain literal
    // would end the string there.
    return std::string("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true /BitsPerComponent 1 "
                       "/Length LEN >>\nstream\n") +
           std::string("\x00\x00", 2) + "\nendstream";
}

bool PixelIs(const testing::RgbImage& image, int x, int y, UInt8 r, UInt8 g, UInt8 b) {
    const UInt8* p = image.At(x, y);
    return p[0] == r && p[1] == g && p[2] == b;
}

TEST(ParallelImageRendererControls, ResamplingSmoothingAndTheReaderOption) {
    // This reader only remembers the last option it was given, so the test can see when the
    // renderer passes one on.
    class Reader : public ElementReader {
    public:
        void SetDispListOption(int option) override { m_option = option; }
        int m_option = 0;
    } reader;
    PageRenderContext ctx(nullptr);
    ParallelImageRenderer renderer(&reader, ctx, kImageOptionOverprint);
    EXPECT_STREQ(renderer.GetName(), "Parallel Image Renderer");
    EXPECT_EQ(renderer.GetImpl(), &renderer);
    // Building the renderer already sets the reader's option: 1 without resampling and 2 with it.
    EXPECT_EQ(reader.m_option, 1);
    EXPECT_EQ(renderer.GetFactoryOptions(), kFactoryOptionScaled | kFactoryOptionNearest);
    EXPECT_EQ(renderer.GetThreadCount(), 1);

    // Resampling on a renderer without smoothing switches smoothing on.
    renderer.SetFlag(kImageOptionResampling, true);
    // Resampling brings smoothing with it, and the overprint bit from the constructor stays.
    EXPECT_EQ(renderer.GetFlags(), kImageOptionOverprint | kImageOptionSmoothing | kImageOptionResampling);
    EXPECT_EQ(renderer.GetFactoryOptions(), kFactoryOptionScaled | kFactoryOptionAreaResample);
    EXPECT_EQ(reader.m_option, 2);
    // Smoothing off keeps resampling and the reader's option.
    renderer.SetFlag(kImageOptionSmoothing, false);
    EXPECT_EQ(renderer.GetFlags(), kImageOptionOverprint | kImageOptionResampling);
    // The two factory options are chosen independently: area resampling follows the resampling
    // flag, and nearest appears whenever smoothing is off. Here both apply.
    EXPECT_EQ(renderer.GetFactoryOptions(), kFactoryOptionScaled | kFactoryOptionAreaResample | kFactoryOptionNearest);
    EXPECT_EQ(reader.m_option, 2);
    renderer.SetFlag(kImageOptionResampling, false);
    EXPECT_EQ(renderer.GetFactoryOptions(), kFactoryOptionScaled | kFactoryOptionNearest);
    EXPECT_EQ(reader.m_option, 1);
    // Other bits change the option word only.
    renderer.SetFlag(kImageOptionFlattener, true);
    EXPECT_EQ(renderer.GetFlags(), kImageOptionOverprint | kImageOptionFlattener);
    EXPECT_EQ(renderer.GetFactoryOptions(), kFactoryOptionScaled | kFactoryOptionNearest);
    // A reader attached later gets the option at once; none is fine.
    Reader later;
    renderer.SetElementSource(&later);
    EXPECT_EQ(later.m_option, 1);
    EXPECT_EQ(renderer.SetElementSource(nullptr), &renderer);

    // An empty pool releases nothing; a used one keeps its buffers free.
    renderer.ReleaseMemory();
    EXPECT_EQ(renderer.Pool().GetBufferCount(), 0u);
    renderer.Pool().Acquire(100);
    renderer.TrimMemory();
    // Trimming must leave a buffer alone that is still in use.
    EXPECT_EQ(renderer.Pool().GetInUseCount(), 1u);
    renderer.ReleaseMemory();
    // Releasing moves the used buffer to the free ones and keeps it in the pool, where a later
    // draw can take it again.
    EXPECT_EQ(renderer.Pool().GetFreeCount(), 1u);
}

TEST(ParallelImageRendererControls, TheContextBuildsItsRendererFromItsSettings) {
    PageRenderContext ctx(nullptr);
    ctx.m_image_smoothing = false;
    ctx.m_image_resampling = true;
    ctx.m_thread_count = 0;
    ctx.ResetImageRenderer();
    ASSERT_TRUE(ctx.mp_own_image_renderer);
    EXPECT_EQ(ctx.mp_image_renderer, ctx.mp_own_image_renderer.get());
    // The count of 0 becomes 2, by the same rule that ImageRendererTokenCount follows.
    EXPECT_EQ(ctx.mp_own_image_renderer->GetThreadCount(), 2);
    // Smoothing was switched off in the context, but resampling turns it on again, as SetFlag
    // does.
    EXPECT_EQ(ctx.mp_own_image_renderer->GetFlags(), kImageOptionSmoothing | kImageOptionResampling);
    ctx.m_parallel_render = true;
    ctx.m_flattener_mode = true;
    ctx.m_image_resampling = false;
    ctx.ResetImageRenderer();
    // Rendering in parallel leaves the image renderer a single thread.
    EXPECT_EQ(ctx.mp_own_image_renderer->GetThreadCount(), 1);
    EXPECT_EQ(ctx.mp_own_image_renderer->GetFlags(), kImageOptionFlattener);
    EXPECT_EQ(ctx.mp_own_image_renderer->GetFactoryOptions(), kFactoryOptionScaled | kFactoryOptionNearest);
}

TEST_F(ParallelImageRendererTest, StateOfUprightFlippedAndTurnedImages) {
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    char turned[128];
    // The matrix is printed with six decimals, so the parsed numbers differ slightly from the
    // exact ones; the tolerance of 1e-4 below allows for that.
    std::snprintf(turned, sizeof turned, "%.6f %.6f %.6f %.6f 40 30 cm", 50 * c, 50 * s, -30 * s, 30 * c);
    const struct {
        const char* what;
        std::string cm;
        Common::Matrix2D ctm;
    } cases[] = {
        {"upright", "60 0 0 40 10 20 cm", Common::Matrix2D(60, 0, 0, 40, 10, 20)},
        {"flipped", "60 0 0 -40 10 60 cm", Common::Matrix2D(60, 0, 0, -40, 10, 60)},
        {"turned 30 degrees", turned, Common::Matrix2D(50 * c, 50 * s, -30 * s, 30 * c, 40, 30)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        m_log.draws.clear();
        Render("q " + k.cm + " /Im1 Do Q", kImageResources, {GrayImageObject()});
        ASSERT_EQ(m_log.draws.size(), 1u);
        const DrawRecord& r = m_log.draws[0];
        // The expected matrix is the image's placement followed by the flip of the page. The
        // upright image, placed at 10, 20 and 40 high, gets d = -40 and v = 120 - 20 = 100.
        const Common::Matrix2D m = Common::Matrix2D(1, 0, 0, -1, 0, kImagePage) * k.ctm;
        EXPECT_FALSE(r.is_mask);
        EXPECT_NEAR(r.matrix[0], m.a, 1e-4);
        EXPECT_NEAR(r.matrix[1], m.b, 1e-4);
        EXPECT_NEAR(r.matrix[2], m.c, 1e-4);
        EXPECT_NEAR(r.matrix[3], m.d, 1e-4);
        EXPECT_NEAR(r.matrix[4], m.h, 1e-4);
        EXPECT_NEAR(r.matrix[5], m.v, 1e-4);
        // Corners (0,1), (1,1), (1,0), (0,0); the box they span within the
        // page is the clip box.
        const double unit[8] = {0, 1, 1, 1, 1, 0, 0, 0};
        double x1 = 1e9, y1 = 1e9, x2 = -1e9, y2 = -1e9;
        for (int i = 0; i < 4; ++i) {
            double x = unit[2 * i], y = unit[2 * i + 1];
            m.Mult(x, y);
            // The wider tolerance leaves room for corners moved by up to half a pixel.
            EXPECT_NEAR(r.corners[2 * i], x, 0.51);
            EXPECT_NEAR(r.corners[2 * i + 1], y, 0.51);
            x1 = std::min(x1, r.corners[2 * i]);
            y1 = std::min(y1, r.corners[2 * i + 1]);
            x2 = std::max(x2, r.corners[2 * i]);
            y2 = std::max(y2, r.corners[2 * i + 1]);
        }
        // The box is built from the recorded corners and not from the exact ones, so it has to
        // agree however the corners were rounded.
        EXPECT_DOUBLE_EQ(r.clip_box[0], std::max(x1, 0.0));
        EXPECT_DOUBLE_EQ(r.clip_box[1], std::max(y1, 0.0));
        EXPECT_DOUBLE_EQ(r.clip_box[2], std::min(x2, double(kImagePage)));
        EXPECT_DOUBLE_EQ(r.clip_box[3], std::min(y2, double(kImagePage)));
        EXPECT_TRUE(r.gray_space);
        // The page's own rectangle is fully expressed by the clip box; stored coverage is handed
        // over only for a clip path of another shape.
        EXPECT_FALSE(r.has_clip);
        EXPECT_EQ(r.threads, 2);  // "threads" 0 means 2
        // 1.5 times the device size of one pixel: 30 device units.
        EXPECT_NEAR(r.pixel_scale, 1.5 * std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d)) / 2, 0.5);
        // Only the draws are cleared between the cases, so the resets add up to one for each image
        // so far.
        EXPECT_EQ(m_log.resets, int(&k - cases) + 1);
    }
}

TEST_F(ParallelImageRendererTest, ANearlyQuarterTurnedMatrixIsSnapped) {
    Render("q 1e-7 40 -60 1e-7 80 20 cm /Im1 Do Q", kImageResources, {GrayImageObject()});
    ASSERT_EQ(m_log.draws.size(), 1u);
    // The comparison is exact on purpose: the 1e-7 has to become a true zero and not just a small
    // number. In a quarter turn the diagonal entries vanish, and in the second, upright matrix the
    // other two do.
    EXPECT_EQ(m_log.draws[0].matrix[0], 0.0);
    EXPECT_EQ(m_log.draws[0].matrix[3], 0.0);
    Render("q 60 1e-7 -1e-7 40 10 20 cm /Im1 Do Q", kImageResources, {GrayImageObject()});
    ASSERT_EQ(m_log.draws.size(), 2u);
    EXPECT_EQ(m_log.draws[1].matrix[1], 0.0);
    EXPECT_EQ(m_log.draws[1].matrix[2], 0.0);
}

TEST_F(ParallelImageRendererTest, PlacementsWithoutVisibleAreaDrawNothing) {
    // In the fourth placement each matrix is finite, but their product needs 1e600, which a double
    // cannot hold, so its entries become infinite.
    const char* const placements[] = {
        "60 0 0 40 200 200 cm",    // off the page
        "60 0 0 0 10 20 cm",       // collapsed to a line
        "0 0 0 0 10 20 cm",        // singular
        "1e300 0 0 1e300 0 0 cm 1e300 0 0 1e300 0 0 cm",  // overflows
        "20 20 20 20 10 10 cm",    // both columns alike: no area
        "10 10 m 20 10 l 20 20 l h W n 60 0 0 40 50 50 cm",  // outside the clip
    };
    for (const char* cm : placements) {
        SCOPED_TRACE(cm);
        m_log.draws.clear();
        const ImageDrawn d = Render(std::string("q ") + cm + " /Im1 Do Q", kImageResources, {GrayImageObject()});
        EXPECT_TRUE(m_log.draws.empty());
        // An image without visible area is skipped silently; it is not an error of the page.
        EXPECT_TRUE(d.messages.empty());
        // With a tolerance of 0 each pixel has to equal that of an empty page.
        EXPECT_EQ(testing::MatchShare(d.image, Render("", "<< >>", {}).image, 0), 100.0);
    }
}

TEST_F(ParallelImageRendererTest, AStencilMaskIsFilledWithTheFillColourThroughItsCoverage) {
    const ImageDrawn d = Render("1 0 0 rg q 60 0 0 40 10 20 cm /Im1 Do Q", kImageResources, {StencilImageObject()});
    ASSERT_EQ(m_log.draws.size(), 1u);
    const DrawRecord& r = m_log.draws[0];
    EXPECT_TRUE(r.is_mask);
    // The mask covers the visible box in whole pixels: (10, 60) to (70, 100).
    EXPECT_EQ(r.target.m_width, 60u);
    EXPECT_EQ(r.target.m_height, 40u);
    // The rows are padded, here from 60 to 64 bytes, so code that walks the mask has to step by
    // the stride.
    EXPECT_EQ(r.target.m_stride, 64u);
    EXPECT_EQ(r.target.m_channels, 1u);
    EXPECT_EQ(r.target.m_bits, 8u);
    // The clip box is measured from the mask's corner and not from the page's: x ends at 70 - 10 =
    // 60 and y at 100 - 60 = 40.
    EXPECT_DOUBLE_EQ(r.clip_box[2], 60);
    EXPECT_DOUBLE_EQ(r.clip_box[3], 40);
    // The matrix is moved to the mask's origin.
    EXPECT_DOUBLE_EQ(r.matrix[4], 0);
    // On the page the image's origin is at device (10, 100). Taking off the mask's corner (10, 60)
    // leaves (0, 40).
    EXPECT_DOUBLE_EQ(r.matrix[5], 40);
    // The points are one in the middle, the first and last covered pixels, and then one pixel
    // beyond each of the four sides. A fill that is off by a single row or column fails one of
    // them.
    EXPECT_TRUE(PixelIs(d.image, 40, 80, 255, 0, 0));
    EXPECT_TRUE(PixelIs(d.image, 10, 60, 255, 0, 0));
    EXPECT_TRUE(PixelIs(d.image, 69, 99, 255, 0, 0));
    EXPECT_TRUE(PixelIs(d.image, 9, 80, 255, 255, 255));
    EXPECT_TRUE(PixelIs(d.image, 40, 59, 255, 255, 255));
    EXPECT_TRUE(PixelIs(d.image, 70, 80, 255, 255, 255));
    EXPECT_TRUE(PixelIs(d.image, 40, 100, 255, 255, 255));
    EXPECT_TRUE(d.messages.empty());
}

TEST_F(ParallelImageRendererTest, AStencilMaskInBlackImagesModeKeepsItsFillColour) {
    const std::string bytes = "1 0 0 rg q 60 0 0 40 10 20 cm /Im1 Do Q";
    // The black-images switch replaces colour images only.
    const ImageDrawn d = Render(bytes, kImageResources, {StencilImageObject()}, nullptr, true);
    EXPECT_TRUE(PixelIs(d.image, 40, 80, 255, 0, 0));
    ASSERT_EQ(m_log.draws.size(), 1u);
    EXPECT_TRUE(m_log.draws[0].is_mask);
    // A colour image becomes a 1 x 1 black one over the same place.
    m_log.draws.clear();
    Render("q 60 0 0 40 10 20 cm /Im1 Do Q", kImageResources, {GrayImageObject()}, nullptr, true);
    ASSERT_EQ(m_log.draws.size(), 1u);
    EXPECT_EQ(m_log.draws[0].image_width, 1);
    EXPECT_TRUE(m_log.draws[0].image_flags & CachedImage::e_fully_cached);
    // The matrix maps the unit square, so it does not depend on the number of pixels, and the 1 x
    // 1 image covers the same 60 units.
    EXPECT_DOUBLE_EQ(m_log.draws[0].matrix[0], 60);
}

TEST_F(ParallelImageRendererTest, ASoftMaskIsRenderedAndInstalledBeforeTheBaseImage) {
    const std::string smask =
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Length LEN >>\nstream\n\xFF\x00\x00\xFF\nendstream";
    Render("q 60 0 0 40 10 20 cm /Im1 Do Q", kImageResources, {GrayImageObject("/SMask 6 0 R"), smask});
    // The order of the records is part of the test: the mask has to be finished before the base
    // image can be drawn through it.
    ASSERT_EQ(m_log.draws.size(), 2u);
    EXPECT_TRUE(m_log.draws[0].is_mask);
    // The soft mask is an ordinary gray image object; the renderer is what flags it as a mask.
    EXPECT_TRUE(m_log.draws[0].image_flags & CachedImage::e_mask_image);
    EXPECT_FALSE(m_log.draws[1].is_mask);
    // The base image draws through the installed coverage, whose row 0
    // column 0 is device pixel (10, 60).
    EXPECT_EQ(m_log.draws[1].pixf_mask, m_log.draws[0].target.mp_data);
    // The offsets are added to a device position to find the mask's column and row, so x = 10
    // gives column 0 and y = 60 gives row 0.
    EXPECT_EQ(m_log.draws[1].pixf_mask_x, -10);
    EXPECT_EQ(m_log.draws[1].pixf_mask_y, -60);
}

TEST_F(ParallelImageRendererTest, CancellingTheMaskDrawsNoBaseImage) {
    const std::string smask =
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Length LEN >>\nstream\n\xFF\x00\x00\xFF\nendstream";
    m_log.cancel_in_run = true;
    CancelFlag cancel = 0;
    Render("q 60 0 0 40 10 20 cm /Im1 Do Q", kImageResources, {GrayImageObject("/SMask 6 0 R"), smask}, &cancel);
    // The flag is set during the mask's Run, so it has to be looked at again before the base image
    // starts.
    ASSERT_EQ(m_log.draws.size(), 1u);
    EXPECT_TRUE(m_log.draws[0].is_mask);
    // A cancelled stencil is not filled either.
    m_log.draws.clear();
    // The previous render left the flag at 1, which would cancel this one before its draw.
    cancel = 0;
    const ImageDrawn d = Render("1 0 0 rg q 60 0 0 40 10 20 cm /Im1 Do Q", kImageResources, {StencilImageObject()}, &cancel);
    EXPECT_EQ(m_log.draws.size(), 1u);
    // The recording pipeline covered the mask before it set the flag, so a white pixel shows that
    // the filling itself was left out.
    EXPECT_TRUE(PixelIs(d.image, 40, 80, 255, 255, 255));
}

TEST_F(ParallelImageRendererTest, NoRendererForTheImageIsReportedWithItsText) {
    m_log.prepare_result = false;
    // A base image: reported once, without the page's prefix; the page goes
    // on and draws the path after it.
    ImageDrawn d = Render("q 60 0 0 40 10 20 cm /Im1 Do Q 0 0 1 rg 100 0 20 20 re f", kImageResources, {GrayImageObject()});
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_EQ(d.messages[0], "parallel base render failed: Invalid context\n");
    // The rectangle at 100, 0 covers device rows 100 to 120, so this pixel is inside it and clear
    // of the image, which ends at x = 70.
    EXPECT_TRUE(PixelIs(d.image, 110, 110, 0, 0, 255));
    // The pipeline is reset even though Prepare refused and nothing was run.
    EXPECT_EQ(m_log.resets, 1);
    // A mask: the failure leaves the image, the page reports it.
    d = Render("1 0 0 rg q 60 0 0 40 10 20 cm /Im1 Do Q 0 0 1 rg 100 0 20 20 re f", kImageResources, {StencilImageObject()});
    ASSERT_EQ(d.messages.size(), 1u);
    // The prefix "Error: " shows who reported: here the exception reached the page, while a base
    // image's failure is reported by the image renderer itself.
    EXPECT_EQ(d.messages[0], "Error: parallel mask render failed: Invalid context\n");
    EXPECT_TRUE(PixelIs(d.image, 40, 80, 255, 255, 255));
    EXPECT_TRUE(PixelIs(d.image, 110, 110, 0, 0, 255));
    EXPECT_EQ(m_log.resets, 2);
}

TEST_F(ParallelImageRendererTest, AFailingDrawEndsTheImageAndThePageGoesOn) {
    const struct {
        const char* what;
        bool common;
        const char* base_message;
        const char* mask_message;
    } cases[] = {
        {"worker exception", false, "worker failed", "Error: worker failed"},
        {"decode failure", true, "slice decode failed", "Error: slice decode failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new log also sets the counts and switches back, so each case starts with no resets.
        m_log = PipelineLog();
        m_log.throw_in_run = !c.common;
        m_log.common_failure_in_run = c.common;
        ImageDrawn d = Render("q 60 0 0 40 10 20 cm /Im1 Do Q 0 0 1 rg 100 0 20 20 re f", kImageResources, {GrayImageObject()});
        ASSERT_EQ(d.messages.size(), 1u);
        EXPECT_EQ(d.messages[0], c.base_message);
        EXPECT_TRUE(PixelIs(d.image, 110, 110, 0, 0, 255));
        EXPECT_EQ(m_log.resets, 1);
        d = Render("1 0 0 rg q 60 0 0 40 10 20 cm /Im1 Do Q 0 0 1 rg 100 0 20 20 re f", kImageResources,
                   {StencilImageObject()});
        ASSERT_EQ(d.messages.size(), 1u);
        EXPECT_EQ(d.messages[0], c.mask_message);
        EXPECT_TRUE(PixelIs(d.image, 110, 110, 0, 0, 255));
        // The second render adds one more reset, so a failure in the mask does not skip it either.
        EXPECT_EQ(m_log.resets, 2);
        // The next page draws normally.
        m_log.throw_in_run = m_log.common_failure_in_run = false;
        d = Render("1 0 0 rg q 60 0 0 40 10 20 cm /Im1 Do Q", kImageResources, {StencilImageObject()});
        EXPECT_TRUE(d.messages.empty());
        EXPECT_TRUE(PixelIs(d.image, 40, 80, 255, 0, 0));
    }
}

TEST_F(ParallelImageRendererTest, ATransferFunctionGoesIntoTheColourSpaceOfGrayImages) {
    const std::string resources = "<< /XObject << /Im1 5 0 R /Im2 6 0 R >> /ExtGState << /T 7 0 R /I 8 0 R >> >>";
    // These become objects 5 to 9 in this order: the two images, the two graphics states and the
    // function. The function runs linearly from 1 down to 0, so it inverts the samples and cannot
    // be taken for the identity.
    const std::vector<std::string> extra = {
        GrayImageObject(), StencilImageObject(), "<< /TR 9 0 R >>", "<< /TR /Identity >>",
        "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"};
    // A transfer function changes colour samples. /Identity changes nothing and so counts as none,
    // and a stencil has only coverage, no colours of its own.
    const struct {
        const char* what;
        const char* content;
        bool transfer;
    } cases[] = {
        {"a function", "q /T gs 60 0 0 40 10 20 cm /Im1 Do Q", true},
        {"/Identity", "q /I gs 60 0 0 40 10 20 cm /Im1 Do Q", false},
        {"none", "q 60 0 0 40 10 20 cm /Im1 Do Q", false},
        {"a function on a stencil mask", "q /T gs 60 0 0 40 10 20 cm /Im2 Do Q", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.draws.clear();
        const ImageDrawn d = Render(c.content, resources, extra);
        EXPECT_TRUE(d.messages.empty()) << (d.messages.empty() ? "" : d.messages[0]);
        ASSERT_EQ(m_log.draws.size(), 1u);
        EXPECT_EQ(m_log.draws[0].has_transfer, c.transfer);
        // Only base images are asked for the colour space.
        if (!m_log.draws[0].is_mask) EXPECT_TRUE(m_log.draws[0].gray_space);
    }
}

TEST_F(ParallelImageRendererTest, AClipPathIsHandedOverAsStoredCoverage) {
    // The clip is a triangle that cuts through the image. A box cannot describe it, so its
    // coverage has to be handed over with the state.
    Render("q 10 10 m 110 10 l 60 110 l h W n 60 0 0 40 10 20 cm /Im1 Do Q", kImageResources, {GrayImageObject()});
    ASSERT_EQ(m_log.draws.size(), 1u);
    EXPECT_TRUE(m_log.draws[0].has_clip);
}

// Buffers follow the visible part and the levels drawn, not the image's
// own size: a 1 x 1 image over the whole page, a one-bit image of 100000 x
// 100000 pixels drawn into 10, as a stencil and as a gray image.
TEST_F(ParallelImageRendererTest, HugeAndTinyImagesKeepTheirBuffersSmall) {
    const struct {
        const char* what;
        std::string image;
        const char* cm;
        bool mask;
    } cases[] = {
        {"1 x 1 over the page",
         "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
         "/Length LEN >>\nstream\n\x80\nendstream",
         "1000 0 0 1000 -400 -400 cm", false},
        {"100000 x 100000 stencil into 10 pixels",
         "<< /Type /XObject /Subtype /Image /Width 100000 /Height 100000 /ImageMask true /BitsPerComponent 1 "
         "/Length LEN >>\nstream\n\x80\nendstream",
         "10 0 0 10 50 50 cm", true},
        {"100000 x 100000 one-bit gray into 10 pixels",
         "<< /Type /XObject /Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceGray "
         "/BitsPerComponent 1 /Length LEN >>\nstream\n\x80\nendstream",
         "10 0 0 10 50 50 cm", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.draws.clear();
        UInt64 pooled = 0;
        const ImageDrawn d = Render(std::string("0 0 1 rg q ") + c.cm + " /Im1 Do Q", kImageResources, {c.image}, nullptr,
                               false, [&](PageRenderContext& ctx) {
                                   // The pool is looked at after the page is drawn but while the
                                   // context still exists, as the pool is destroyed together with
                                   // its renderer. All of its buffers count, free or in use.
                                   LargeBufferPool& pool = ctx.mp_own_image_renderer->Pool();
                                   for (UInt32 i = 0; i < pool.GetBufferCount(); ++i)
                                       pooled += pool.GetBuffer(i).GetSize();
                               });
        EXPECT_TRUE(d.messages.empty()) << (d.messages.empty() ? "" : d.messages[0]);
        ASSERT_EQ(m_log.draws.size(), 1u);
        EXPECT_EQ(m_log.draws[0].is_mask, c.mask);
        // The limit is 4 MiB. At one bit per pixel the large image alone would take 1,250,000,000
        // bytes, so a buffer of its full size cannot go unnoticed.
        EXPECT_LT(pooled, 4u * 1048576u);
        if (!c.mask) {
            // The visible box: the page, or the 10 x 10 square at (50, 60).
            const bool page = std::string(c.what).rfind("1 x 1", 0) == 0;
            // The first image covers -400 to 600 and is cut to the page, 0 to 120. The small one
            // lies at user y 50 to 60, which is 60 to 70 after the flip.
            EXPECT_DOUBLE_EQ(m_log.draws[0].clip_box[0], page ? 0 : 50);
            EXPECT_DOUBLE_EQ(m_log.draws[0].clip_box[1], page ? 0 : 60);
            EXPECT_DOUBLE_EQ(m_log.draws[0].clip_box[2], page ? kImagePage : 60);
            EXPECT_DOUBLE_EQ(m_log.draws[0].clip_box[3], page ? kImagePage : 70);
        } else {
            // The mask has the size of the visible part, 10 x 10, and not that of the image.
            EXPECT_EQ(m_log.draws[0].target.m_width, 10u);
            EXPECT_EQ(m_log.draws[0].target.m_height, 10u);
        }
    }
}

TEST(ParallelImageRendererSizes, TheLevelStoreLimitOfThisBuild) {
    // A 100000 x 100000 image of four channels is far past it.
    CachedImage image;
    // 100,000 x 100,000 x 4 is 40,000,000,000, about 149 times the limit of 256 MiB checked below.
    image.m_width = image.m_height = 100000;
    image.m_output_channels = 4;
    EXPECT_GT(parallel_pipeline::GetLevelStoreSize(image), MaxPooledPyramidBytes());
    EXPECT_EQ(MaxPooledPyramidBytes(), 268435456u);
}

TEST(ParallelImageRendererSizes, QuadAreaOfTwoTriangles) {
    // The corners are listed in order around the square, so a diagonal splits it into two
    // triangles of 50 each.
    const double square[8] = {0, 10, 10, 10, 10, 0, 0, 0};
    EXPECT_DOUBLE_EQ(QuadArea(square), 100);
    // All four points lie on y = x, so both triangles are flat and the area is 0 although the
    // corners are far apart.
    const double line[8] = {0, 0, 10, 10, 20, 20, 5, 5};
    EXPECT_DOUBLE_EQ(QuadArea(line), 0);
}

}  // namespace
}  // namespace kzr::PDF

// The pool fill of the renderer factory on a renderer that counts what is
// done to it: reuse by assignment for the next image, growth, the renderer
// list, preparation, and the failures (block allocation, a failing copy).
#include "PDF/Render/PDFAGG/ImageSliceRendererPools.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Common/AllocSpy.h"
#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"

using namespace kzr;
using namespace kzr::PDF;

namespace {

struct PoolCounts {
    int copies = 0;
    int assignments = 0;
    int destroyed = 0;
    int copies_before_failure = -1;  // the copy constructor throws after this many
};

class CountingRenderer final : public ImageSliceRenderer {
public:
    CountingRenderer(PoolCounts& counts, int image) : mp_counts(&counts), m_image(image) {}
    CountingRenderer(const CountingRenderer& o)
        : ImageSliceRenderer(o), mp_counts(o.mp_counts), m_image(o.m_image), m_rows(o.m_rows)
    {
        if (mp_counts->copies_before_failure == 0) throw std::runtime_error("copy failed");
        if (mp_counts->copies_before_failure > 0) --mp_counts->copies_before_failure;
        ++mp_counts->copies;
    }
    CountingRenderer& operator=(const CountingRenderer& o)
    {
        ImageSliceRenderer::operator=(o);
        mp_counts = o.mp_counts;
        m_image = o.m_image;
        m_rows = o.m_rows;  // keeps its storage when it is large enough
        m_set_up = 0;
        ++mp_counts->assignments;
        return *this;
    }
    ~CountingRenderer() override { ++mp_counts->destroyed; }

    void PrepareImage() override { ++m_prepared; }
    Int32 RenderSlice(const ImageSlice&, const double*, const Int32*) override { return 0; }

    PoolCounts* mp_counts;
    int m_image;
    std::vector<UInt8> m_rows;
    int m_set_up = 0;
    int m_prepared = 0;
};

std::vector<CountingRenderer*> PoolPointers(FixedCapacityVector<CountingRenderer>& pool)
{
    std::vector<CountingRenderer*> out;
    for (CountingRenderer& r : pool) out.push_back(&r);
    return out;
}

void ExpectListIsPool(const std::vector<ImageSliceRenderer*>& list, FixedCapacityVector<CountingRenderer>& pool)
{
    ASSERT_EQ(list.size(), pool.size());
    for (UInt32 i = 0; i < pool.size(); ++i) EXPECT_EQ(list[i], &pool[i]) << i;
}

}  // namespace

TEST(ImageSliceRendererPools, SecondImageReusesTheRenderersByAssignment)
{
    PoolCounts counts;
    FixedCapacityVector<CountingRenderer> pool;
    std::vector<ImageSliceRenderer*> list;
    auto set_up = [](CountingRenderer& r) { ++r.m_set_up; };

    CountingRenderer first(counts, 1);
    first.m_rows.assign(100, 1);
    FillRendererPool(pool, first, 3, list, set_up);
    EXPECT_EQ(pool.capacity(), 3u);
    EXPECT_EQ(counts.copies, 3);
    EXPECT_EQ(counts.assignments, 0);
    ExpectListIsPool(list, pool);
    std::vector<const UInt8*> buffers;
    for (CountingRenderer& r : pool) {
        EXPECT_EQ(r.m_image, 1);
        EXPECT_EQ(r.m_set_up, 1);
        EXPECT_EQ(r.m_prepared, 1);
        buffers.push_back(r.m_rows.data());
    }

    // The next image of the same kind: assigned, not rebuilt; their buffers
    // stay; every one set up and prepared again.
    const std::vector<CountingRenderer*> before = PoolPointers(pool);
    CountingRenderer second(counts, 2);
    second.m_rows.assign(60, 2);
    FillRendererPool(pool, second, 3, list, set_up);
    EXPECT_EQ(PoolPointers(pool), before);
    EXPECT_EQ(counts.copies, 3);
    EXPECT_EQ(counts.assignments, 3);
    EXPECT_EQ(counts.destroyed, 0);
    ExpectListIsPool(list, pool);
    for (UInt32 i = 0; i < pool.size(); ++i) {
        EXPECT_EQ(pool[i].m_image, 2);
        EXPECT_EQ(pool[i].m_rows, std::vector<UInt8>(60, 2));
        EXPECT_EQ(pool[i].m_rows.data(), buffers[i]);
        EXPECT_EQ(pool[i].m_set_up, 1);
        EXPECT_EQ(pool[i].m_prepared, 2);
    }

    // Fewer workers: the pool keeps its size and all are reassigned.
    CountingRenderer third(counts, 3);
    FillRendererPool(pool, third, 1, list, set_up);
    EXPECT_EQ(pool.size(), 3u);
    EXPECT_EQ(counts.assignments, 6);
    ExpectListIsPool(list, pool);
    for (CountingRenderer& r : pool) EXPECT_EQ(r.m_image, 3);
}

TEST(ImageSliceRendererPools, MoreWorkersThanTheBlockHoldsReplaceIt)
{
    PoolCounts counts;
    FixedCapacityVector<CountingRenderer> pool;
    std::vector<ImageSliceRenderer*> list;
    CountingRenderer proto(counts, 1);
    FillRendererPool(pool, proto, 2, list);
    CountingRenderer next(counts, 2);
    FillRendererPool(pool, next, 5, list);
    EXPECT_EQ(counts.destroyed, 2);  // the old ones, before the new block
    EXPECT_EQ(pool.capacity(), 5u);  // exactly the count
    EXPECT_EQ(pool.size(), 5u);
    EXPECT_EQ(counts.copies, 7);
    EXPECT_EQ(counts.assignments, 0);
    ExpectListIsPool(list, pool);
    for (CountingRenderer& r : pool) {
        EXPECT_EQ(r.m_image, 2);
        EXPECT_EQ(r.m_prepared, 1);
    }
}

TEST(ImageSliceRendererPools, AFailedCopyKeepsTheCompletedRenderersAndGrowsWithinTheBlockLater)
{
    PoolCounts counts;
    FixedCapacityVector<CountingRenderer> pool;
    std::vector<ImageSliceRenderer*> list;
    CountingRenderer proto(counts, 1);
    counts.copies_before_failure = 2;
    EXPECT_THROW(FillRendererPool(pool, proto, 4, list), std::runtime_error);
    EXPECT_EQ(pool.size(), 2u);
    EXPECT_EQ(pool.capacity(), 4u);
    EXPECT_TRUE(list.empty());
    for (CountingRenderer& r : pool) EXPECT_EQ(r.m_prepared, 0);

    // The next fill assigns the two and adds two in the same block.
    counts.copies_before_failure = -1;
    CountingRenderer next(counts, 2);
    const CountingRenderer* block = pool.data();
    FillRendererPool(pool, next, 4, list);
    EXPECT_EQ(pool.data(), block);
    EXPECT_EQ(pool.size(), 4u);
    EXPECT_EQ(counts.assignments, 2);
    EXPECT_EQ(counts.copies, 4);
    ExpectListIsPool(list, pool);
}

TEST(ImageSliceRendererPools, ZeroCountOnAnEmptyPoolDoesNothing)
{
    PoolCounts counts;
    kzr::testing::ScopedAllocSpy spy;
    FixedCapacityVector<CountingRenderer> pool;
    std::vector<ImageSliceRenderer*> list;
    CountingRenderer proto(counts, 1);
    FillRendererPool(pool, proto, 0, list);
    EXPECT_EQ(spy.Calls(), 0);
    EXPECT_EQ(pool.capacity(), 0u);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(counts.copies, 0);
}

TEST(ImageSliceRendererPools, ABlockTooLargeIsReportedBeforeAnyRendererIsBuilt)
{
    PoolCounts counts;
    FixedCapacityVector<CountingRenderer> pool;
    std::vector<ImageSliceRenderer*> list;
    CountingRenderer proto(counts, 1);
    FillRendererPool(pool, proto, 2, list);
    ASSERT_EQ(list.size(), 2u);

    kzr::testing::ScopedAllocSpy spy;
    try {
        FillRendererPool(pool, proto, 0x10000000u, list);
        FAIL() << "no exception";
    } catch (const Common::BadAllocException& e) {
        EXPECT_STREQ(e.GetMessage(), "Bad Allocation");
    }
    EXPECT_EQ(spy.Calls(), 0);
    EXPECT_EQ(counts.copies, 2);
    EXPECT_EQ(counts.destroyed, 2);
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_TRUE(list.empty());  // no pointers into the freed block

    // The allocator refusing the block: the same report, nothing built.
    spy.FailFromNow();
    EXPECT_THROW(FillRendererPool(pool, proto, 3, list), Common::BadAllocException);
    EXPECT_EQ(counts.copies, 2);
    spy.Succeed();
    FillRendererPool(pool, proto, 3, list);
    EXPECT_EQ(list.size(), 3u);
}

TEST(ImageSliceRendererPools, PushingPastTheCapacityIsTheVectorReport)
{
    // The fill sizes the block first; a push past it is still caught.
    PoolCounts counts;
    FixedCapacityVector<CountingRenderer> pool;
    std::vector<ImageSliceRenderer*> list;
    CountingRenderer proto(counts, 1);
    FillRendererPool(pool, proto, 2, list);
    try {
        pool.push_back(proto);
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "vector capacity exceeded");
        EXPECT_STREQ(e.GetConditionalExpression(), "m_size<capacity()");
        EXPECT_STREQ(e.GetFunction(), "push_back");
    }
    EXPECT_EQ(pool.size(), 2u);
}

namespace {

struct PrototypeRig {
    PrototypeRig(Int32 width, Int32 height, UInt32 channels)
    {
        pixels.assign(size_t(width) * height * (channels + 1), 0);
        rbuf.Attach(pixels.data(), width, height, Int64(width) * (channels + 1));
        state.m_pixf = PixFmt(&rbuf, e_blend_normal, channels);
        image.m_width = 50;
        image.m_height = 25;
        state.mp_image = &image;
    }
    void Clip(double x1, double y1, double x2, double y2)
    {
        state.m_clip_box[0] = x1;
        state.m_clip_box[1] = y1;
        state.m_clip_box[2] = x2;
        state.m_clip_box[3] = y2;
    }
    std::vector<UInt8> pixels;
    RenderingBuffer rbuf;
    CachedImage image;
    ImageRenderState state;
};

}  // namespace

TEST(ImageSliceRendererPrototypes, ScaledBoundsWithinTheBitmapOrNot)
{
    struct Case {
        double clip[4];
        bool within;
        Int32 bounds[4];
    };
    const Case cases[] = {
        {{-3.5, 2.2, 120.7, 40.0}, true, {0, 2, 100, 40}},
        {{-3.5, 2.2, 120.7, 40.0}, false, {-4, 2, 121, 40}},
        {{10.5, 60.0, 20.0, 70.0}, true, {0, 0, 0, 0}},  // below the bitmap
        {{10.5, 60.0, 20.0, 70.0}, false, {10, 60, 20, 70}},
        {{0, 0, 100, 50}, true, {0, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        PrototypeRig rig(100, 50, 3);
        rig.Clip(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
        Int32 bounds[4] = {9, 9, 9, 9};
        ScaledRendererBounds(rig.state, c.within, bounds);
        EXPECT_EQ(std::vector<Int32>(bounds, bounds + 4), std::vector<Int32>(c.bounds, c.bounds + 4))
            << c.clip[0] << " " << c.within;
    }
}

TEST(ImageSliceRendererPrototypes, AxesOfTheScaledAndAccumulationRenderers)
{
    PrototypeRig rig(100, 50, 3);
    // 50 x 25 samples over 200 x 100 device pixels from (10, 300) upwards.
    const double m[6] = {200, 0, 0, -100, 10, 300};
    std::copy(m, m + 6, rig.state.m_image_matrix);
    const Int32 bounds[4] = {10, 200, 210, 300};
    SampleAxis x, y;
    ScaledRendererAxes(rig.state, bounds, x, y);
    EXPECT_EQ(x.scale, 4.0);
    EXPECT_EQ(x.offset, 10.0);
    EXPECT_EQ(x.first, 10u);
    EXPECT_EQ(x.end, 210u);
    EXPECT_EQ(y.scale, 4.0);
    EXPECT_EQ(y.offset, 200.0);  // the first row's edge
    EXPECT_EQ(y.first, 200u);
    EXPECT_EQ(y.end, 300u);

    // Half a pixel out and to the nearest, ties to even.
    rig.Clip(11.0, 2.5, 21.0, 7.5);
    ResampleAxis ax, ay;
    AccumulationAxes(rig.state, ax, ay);
    EXPECT_EQ(ax.scale, 4.0);
    EXPECT_EQ(ax.offset, 10.0);
    EXPECT_EQ(ax.first, 10);
    EXPECT_EQ(ax.end, 22);
    EXPECT_EQ(ay.scale, 4.0);
    EXPECT_EQ(ay.offset, 200.0);
    EXPECT_EQ(ay.first, 2);
    EXPECT_EQ(ay.end, 8);
}

TEST(ImageSliceRendererPrototypes, OverprintPreparation)
{
    struct Case {
        const char* what;
        UInt32 channels;
        bool enabled, suppressed, knockout, has_cs, fill_overprint;
        int opm;
        bool overprint, separate_alpha;
        Int32 paint_mode;
    };
    const Case cases[] = {
        {"overprint disabled", 4, false, false, false, true, true, 1, false, false, PixFmt::e_paint_normal},
        {"soft mask drawn", 4, true, true, false, true, true, 1, false, false, PixFmt::e_paint_normal},
        {"knockout group", 4, true, false, true, true, true, 1, false, false, PixFmt::e_paint_normal},
        {"no colour space", 4, true, false, false, false, true, 1, false, false, PixFmt::e_paint_normal},
        {"cmyk target", 4, true, false, false, true, true, 1, true, true, PixFmt::e_paint_overprint},
        {"bgra target", 3, true, false, false, true, true, 0, true, false, PixFmt::e_paint_normal},
        {"not overprinting", 4, true, false, false, true, false, 1, false, true, PixFmt::e_paint_normal},
    };
    UInt8 knockout = 0;
    for (const Case& c : cases) {
        PrototypeRig rig(4, 4, c.channels);
        PixFmt& pf = rig.state.m_pixf;
        pf.m_overprint = true;  // left from an earlier image
        pf.m_overprint_enabled = c.enabled;
        pf.m_overprint_suppressed = c.suppressed;
        pf.m_knockout = c.knockout ? &knockout : nullptr;
        GStateImpl gs;
        gs.SetFillOverprint(c.fill_overprint);
        gs.SetOverprintMode(c.opm);
        rig.state.mp_gstate = &gs;
        if (c.has_cs) rig.state.m_cs = ColorSpace::CreateDeviceCMYK();
        PrepareImageOverprint(rig.state);
        EXPECT_EQ(pf.m_overprint, c.overprint) << c.what;
        EXPECT_EQ(pf.m_separate_alpha, c.separate_alpha) << c.what;
        EXPECT_EQ(pf.m_paint_mode, c.paint_mode) << c.what;
        EXPECT_EQ(pf.m_spot_count, -1) << c.what;
    }
}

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
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/ImageSliceRendererFactory.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"
#include "AggShapeTestSupport.h"

using namespace kzr;
using namespace kzr::PDF;

namespace {

// One instance is shared through a pointer by a prototype and its copies, so it must outlive them:
// even their destructors write to it. With copies_before_failure at 2, two copies succeed and the
// third throws; the counter then stays at 0, and further copies throw until a test sets it back to
// -1.
struct PoolCounts {
    int copies = 0;
    int assignments = 0;
    int destroyed = 0;
    int copies_before_failure = -1;  // the copy constructor throws after this many
};

class CountingRenderer final : public ImageSliceRenderer {
public:
    CountingRenderer(PoolCounts& counts, int image) : mp_counts(&counts), m_image(image) {}
    // m_set_up and m_prepared are left out of the initializer list on purpose of the count: a copy
    // starts both at 0 whatever the prototype holds. A copy that throws is not added to copies,
    // and since its constructor did not finish, its destructor does not run and destroyed stays
    // unchanged as well.
    CountingRenderer(const CountingRenderer& o)
        : ImageSliceRenderer(o), mp_counts(o.mp_counts), m_image(o.m_image), m_rows(o.m_rows)
    {
        if (mp_counts->copies_before_failure == 0) throw std::runtime_error("copy failed");
        if (mp_counts->copies_before_failure > 0) --mp_counts->copies_before_failure;
        ++mp_counts->copies;
    }
    // m_set_up goes back to 0 while m_prepared is kept. After two fills of the same pool a
    // renderer therefore shows one set-up for the current image but two preparations over its
    // life, which tells a reused renderer from a rebuilt one.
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
    Int32 RenderSlice(const PDF::ImageSlice&, const double*, const Int32*) override { return 0; }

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

// The list must hold the pool's own addresses in pool order. The size check comes first and leaves
// this helper on a mismatch, so the loop cannot index past the end of the list.
void ExpectListIsPool(const std::vector<ImageSliceRenderer*>& list, FixedCapacityVector<CountingRenderer>& pool)
{
    ASSERT_EQ(list.size(), pool.size());
    for (UInt32 i = 0; i < pool.size(); ++i) EXPECT_EQ(list[i], &pool[i]) << i;
}

}  // namespace

// A pool, its renderer list and the prototype of a first image.
class ImageSliceRendererPools : public ::testing::Test {
protected:
    // Declared first so that it is destroyed last: the pool and the prototype still count their
    // destructions in it when the fixture is taken down.
    PoolCounts counts;
    FixedCapacityVector<CountingRenderer> pool;
    std::vector<ImageSliceRenderer*> list;
    CountingRenderer proto{counts, 1};
};

TEST_F(ImageSliceRendererPools, SecondImageReusesTheRenderersByAssignment)
{
    auto set_up = [](CountingRenderer& r) { ++r.m_set_up; };

    // The prototype has 100 bytes of rows and the next image only 60, so an assigned vector can
    // keep its storage. That is what the comparison of data pointers further down relies on.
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
    // Same count, so no block is requested and no renderer is copied or destroyed; three
    // assignments carry the new image in. The set-up function runs after the assignment, otherwise
    // the reset in operator= would leave m_set_up at 0.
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
    // Asking for 1 still reassigns the 3 renderers present, which takes the total from 3 to 6. The
    // list is also 3 long, so a caller must take the number of usable renderers from its own count
    // or from the list, not assume that the two agree.
    FillRendererPool(pool, third, 1, list, set_up);
    EXPECT_EQ(pool.size(), 3u);
    EXPECT_EQ(counts.assignments, 6);
    ExpectListIsPool(list, pool);
    for (CountingRenderer& r : pool) EXPECT_EQ(r.m_image, 3);
}

TEST_F(ImageSliceRendererPools, MoreWorkersThanTheBlockHoldsReplaceIt)
{
    FillRendererPool(pool, proto, 2, list);
    CountingRenderer next(counts, 2);
    // The block for 2 cannot hold 5, so the old renderers are destroyed rather than moved across,
    // and 5 fresh copies are made from the new prototype: 2 + 5 = 7 copies and no assignment.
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

TEST_F(ImageSliceRendererPools, AFailedCopyKeepsTheCompletedRenderersAndGrowsWithinTheBlockLater)
{
    counts.copies_before_failure = 2;
    // The third of four copies throws. The two finished renderers stay in the block of 4, but they
    // are neither prepared nor listed, because both steps wait until the copying is complete. A
    // caller that catches the error thus sees an empty list, not a half-filled one.
    EXPECT_THROW(FillRendererPool(pool, proto, 4, list), std::runtime_error);
    EXPECT_EQ(pool.size(), 2u);
    EXPECT_EQ(pool.capacity(), 4u);
    EXPECT_TRUE(list.empty());
    for (CountingRenderer& r : pool) EXPECT_EQ(r.m_prepared, 0);

    // The next fill assigns the two and adds two in the same block.
    counts.copies_before_failure = -1;
    CountingRenderer next(counts, 2);
    const CountingRenderer* block = pool.data();
    // Capacity 4 is already there, so the block keeps its address. Two assignments refresh the
    // survivors, and two more copies bring the total to 4.
    FillRendererPool(pool, next, 4, list);
    EXPECT_EQ(pool.data(), block);
    EXPECT_EQ(pool.size(), 4u);
    EXPECT_EQ(counts.assignments, 2);
    EXPECT_EQ(counts.copies, 4);
    ExpectListIsPool(list, pool);
}

TEST_F(ImageSliceRendererPools, ZeroCountOnAnEmptyPoolDoesNothing)
{
    // The spy counts requests to the allocator, so a zero count is shown to ask for no block at
    // all, not even an empty one.
    kzr::testing::ScopedAllocSpy spy;
    FillRendererPool(pool, proto, 0, list);
    EXPECT_EQ(spy.Calls(), 0);
    EXPECT_EQ(pool.capacity(), 0u);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(counts.copies, 0);
}

TEST_F(ImageSliceRendererPools, ABlockTooLargeIsReportedBeforeAnyRendererIsBuilt)
{
    FillRendererPool(pool, proto, 2, list);
    ASSERT_EQ(list.size(), 2u);

    kzr::testing::ScopedAllocSpy spy;
    try {
        // 0x10000000 is 268435456 renderers, which at a few dozen bytes apiece is more than 10 GB.
        // The size is refused before the allocator is asked, hence no calls on the spy. By then
        // the old pair is already destroyed and the list emptied, so a failed growth leaves an
        // empty pool, not the previous one.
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
    // This time the size is acceptable and the allocator itself fails. The copy count is still 2,
    // so nothing was constructed, and the fill after Succeed shows that the pool stays usable
    // after both kinds of failure.
    EXPECT_THROW(FillRendererPool(pool, proto, 3, list), Common::BadAllocException);
    EXPECT_EQ(counts.copies, 2);
    spy.Succeed();
    FillRendererPool(pool, proto, 3, list);
    EXPECT_EQ(list.size(), 3u);
}

TEST_F(ImageSliceRendererPools, PushingPastTheCapacityIsTheVectorReport)
{
    // The fill sizes the block first; a push past it is still caught.
    FillRendererPool(pool, proto, 2, list);
    try {
        // FillRendererPool sizes its block to the count exactly, so a pool of 2 has no spare room.
        // The push must throw before it constructs anything, which the unchanged size confirms.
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
    // The buffer points at pixels, and the state points at both the buffer and the image, so a rig
    // must stay where it was built: a copy would still refer to the first one. A pixel has one
    // byte more than the colour channels, and the size is computed in size_t from the first factor
    // on.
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
    // The lower edges round down and the upper edges round up, so partly covered pixels are
    // included: -3.5 becomes -4 and 120.7 becomes 121. With within set, the result is cut to the
    // 100 x 50 bitmap, giving 0 and 100. A box that misses the bitmap becomes four zeros, not a
    // box with its edges crossed.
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
        // The nines are results that no row expects, so an element the function leaves unwritten
        // shows up as a mismatch.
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
    // The scale is device pixels per sample: 200 / 50 = 4 across and 100 / 25 = 4 down. The matrix
    // starts at 300 and runs 100 upwards, so the first row lies at 300 - 100 = 200. The range of
    // device pixels is taken from the bounds passed in, not from the matrix.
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
    // Here the range comes from the clip box instead. In x, 11.0 - 0.5 = 10.5 goes to the even 10
    // and 21.0 + 0.5 = 21.5 to the even 22. In y, 2.5 and 7.5 become exactly 2 and 8. Rounding
    // halves away from zero would give 11 for the first one.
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
    // The first four rows each have one condition that bars overprinting, and with it the separate
    // alpha is off too. In the remaining rows separate alpha goes with the four-channel target
    // even when the fill does not overprint, while the overprint paint mode needs both the fill
    // setting and that target.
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
        // Starting from true proves that the function writes the flag in the barred cases as well.
        // Returning early without clearing it would let one image's overprint leak into the next.
        pf.m_overprint = true;  // left from an earlier image
        pf.m_overprint_enabled = c.enabled;
        pf.m_overprint_suppressed = c.suppressed;
        // Only whether the pointer is null tells a knockout group here; the byte it points to is 0
        // throughout.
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

namespace {

using ImageSliceRenderers::AccumulationRenderer;
using ImageSliceRenderers::AGGMaskRenderer;
using ImageSliceRenderers::GenericAGGRenderer;
using ImageSliceRenderers::SimpleScaledRenderer1;
using ImageSliceRenderers::SimpleScaledRenderer4;
using ImageSliceRenderers::SimpleScaledRenderer5;

// A factory whose current image is 50 x 25 samples drawn upright over
// 100 x 50 device pixels from (20, 120) up, into a 300 x 200 page.
struct FactoryRig {
    // The factory is the last member, so it is destroyed first, while the image and the buffer
    // that its state and renderers refer to still exist.
    explicit FactoryRig(UInt32 channels) : pixels(size_t(300) * 200 * (channels + 1), 0)
    {
        rbuf.Attach(pixels.data(), 300, 200, Int64(300) * (channels + 1));
        image.m_width = 50;
        image.m_height = 25;
        m_channels = channels;
    }
    // The returned reference is to a state the factory owns, and it is valid only until the next
    // NewImage, since SetRenderState deletes the previous state. The creators read the state when
    // they are called, so a test may go on changing it through the reference before that.
    ImageRenderState& NewImage(double x1, double y1, double x2, double y2)
    {
        auto state = std::make_unique<ImageRenderState>();
        state->mp_image = &image;
        state->m_pixf = PixFmt(&rbuf, e_blend_normal, m_channels);
        const double m[6] = {100, 0, 0, -50, 20, 120};
        std::copy(m, m + 6, state->m_image_matrix);
        // These are the matrix applied to (0,1), (1,1), (1,0) and (0,0): for (0,1), x = 20 and y =
        // 120 - 50 = 70. Matrix and corners are stored separately, so a change to one has to be
        // made to the other by hand.
        const double corners[8] = {20, 70, 120, 70, 120, 120, 20, 120};
        std::copy(corners, corners + 8, state->m_corners);
        const double clip[4] = {x1, y1, x2, y2};
        std::copy(clip, clip + 4, state->m_clip_box);
        ImageRenderState& ref = *state;
        factory.SetRenderState(std::move(state));
        return ref;
    }
    // A template because the pools hold different renderer types, whereas the factory's list holds
    // base pointers.
    template <class tPool>
    void ExpectListIsPool(tPool& pool)
    {
        ASSERT_EQ(factory.GetRenderers().size(), pool.size());
        for (UInt32 i = 0; i < pool.size(); ++i) EXPECT_EQ(factory.GetRenderers()[i], &pool[i]) << i;
    }

    std::vector<UInt8> pixels;
    RenderingBuffer rbuf;
    CachedImage image;
    UInt32 m_channels;
    ImageSliceRendererFactory factory;
};

// Turns the array into a vector so that four edges compare in one EXPECT_EQ and print together on
// failure.
std::vector<Int32> BoxOf(const Int32 box[4]) { return std::vector<Int32>(box, box + 4); }

}  // namespace

TEST(ImageSliceRendererCreators, ScaledPoolIsSetUpAndReusedForTheNextImage)
{
    FactoryRig rig(3);
    // The right edge at 400 lies beyond the 300-pixel page, so the expected box stops at 300. The
    // left edge 15.5 rounds down to 15.
    ImageRenderState& first = rig.NewImage(15.5, 70.0, 400.0, 120.0);
    rig.factory.CreateSimpleScaledRenderers4(3);
    auto& pool = rig.factory.m_scaled4_pool;
    ASSERT_EQ(pool.size(), 3u);
    rig.ExpectListIsPool(pool);
    // The creator marks the state's pixel format first and then copies it into the prototype, so
    // the renderers inherit the value. Their targets are separate objects that share just the
    // rendering buffer.
    EXPECT_EQ(first.m_pixf.m_fast_copy, 4u);  // set on the state's own pixel format
    for (SimpleScaledRenderer4& r : pool) {
        EXPECT_EQ(r.m_sampling_flags & ImageSliceRendererFactory::kSampleAntiAlias,
                  ImageSliceRendererFactory::kSampleAntiAlias);
        EXPECT_EQ(BoxOf(r.m_device_box), (std::vector<Int32>{15, 70, 300, 120}));  // within the page
        EXPECT_EQ(r.m_target.m_rbuf, &rig.rbuf);
        EXPECT_NE(&r.m_target, &first.m_pixf);
        EXPECT_EQ(r.m_target.m_fast_copy, 4u);
    }

    // The next image of the kind, for fewer workers: the same renderers,
    // all set up for it.
    const SimpleScaledRenderer4* block = pool.data();
    ImageRenderState& second = rig.NewImage(30.2, 80.0, 60.0, 99.5);
    // With a constant alpha of 100 and no alpha in the colour, whole rows can no longer be copied.
    // The pooled renderers still carry 4 from the first image, so the 0 expected below shows that
    // the assignment replaces the whole target.
    second.m_pixf.m_const_alpha = 100;
    second.m_pixf.m_alpha_in_colour = false;  // no fast rows now
    // Reset empties the list but leaves the pools alone, which is why the same block is found
    // again afterwards.
    rig.factory.Reset();
    rig.factory.CreateSimpleScaledRenderers4(2);
    EXPECT_EQ(pool.data(), block);
    ASSERT_EQ(pool.size(), 3u);
    rig.ExpectListIsPool(pool);
    for (SimpleScaledRenderer4& r : pool) {
        EXPECT_EQ(BoxOf(r.m_device_box), (std::vector<Int32>{30, 80, 60, 100}));
        EXPECT_EQ(r.m_target.m_const_alpha, 100);
        EXPECT_EQ(r.m_target.m_fast_copy, 0u);
    }

    // More workers than the block holds: a block of exactly that many.
    rig.NewImage(0, 0, 10, 10);
    // There is no Reset before this call, yet the list again matches the pool exactly: a fill
    // replaces the list and does not append to it.
    rig.factory.CreateSimpleScaledRenderers4(5);
    EXPECT_EQ(pool.capacity(), 5u);
    EXPECT_EQ(pool.size(), 5u);
    rig.ExpectListIsPool(pool);
    for (SimpleScaledRenderer4& r : pool) EXPECT_EQ(BoxOf(r.m_device_box), (std::vector<Int32>{0, 0, 10, 10}));
    EXPECT_TRUE(rig.factory.m_scaled5_pool.empty());
    EXPECT_TRUE(rig.factory.m_scaled1_pool.empty());
}

TEST(ImageSliceRendererCreators, FiveByteAndMaskPools)
{
    FactoryRig cmyk(4);
    // Four colour channels make 5-byte pixels. The left edge at -10 is cut to 0 by the page, and
    // the fast-copy size becomes 5 to match the pixel.
    cmyk.NewImage(-10.0, 70.0, 120.0, 120.0);
    cmyk.factory.CreateSimpleScaledRenderers5(2);
    auto& pool5 = cmyk.factory.m_scaled5_pool;
    ASSERT_EQ(pool5.size(), 2u);
    cmyk.ExpectListIsPool(pool5);
    for (SimpleScaledRenderer5& r : pool5) {
        EXPECT_EQ(BoxOf(r.m_device_box), (std::vector<Int32>{0, 70, 120, 120}));
        EXPECT_EQ(r.m_target.m_fast_copy, 5u);
    }
    EXPECT_TRUE(cmyk.factory.m_scaled4_pool.empty());

    // An image mask: the clip box is the mask's own, not cut by the page,
    // and the target is the mask buffer.
    FactoryRig page(3);
    ImageRenderState& mask = page.NewImage(0, 0, 400, 300);
    // The mask has 300 rows of 400 samples in a stride of 416, so it is larger than the 300 x 200
    // page. A box cut by the page would end at 300 and 200 and not at 400 and 300, which separates
    // the two behaviours.
    std::vector<UInt8> coverage(size_t(416) * 300);
    mask.m_is_mask = true;
    mask.m_mask_target = {300, 400, 1, 8, 416, coverage.data()};
    page.factory.CreateSimpleScaledRenderers1(2);
    auto& pool1 = page.factory.m_scaled1_pool;
    ASSERT_EQ(pool1.size(), 2u);
    page.ExpectListIsPool(pool1);
    EXPECT_EQ(mask.m_pixf.m_fast_copy, 0u);  // the page's pixel format is not touched
    for (SimpleScaledRenderer1& r : pool1) {
        EXPECT_EQ(BoxOf(r.m_device_box), (std::vector<Int32>{0, 0, 400, 300}));
        EXPECT_EQ(r.m_target.mp_row0, coverage.data());
        EXPECT_EQ(r.m_target.m_width, 400u);
        EXPECT_EQ(r.m_target.m_height, 300u);
        EXPECT_EQ(r.m_target.m_stride, 416u);
        EXPECT_EQ(r.m_target.m_bits, 8);
    }
    // A depth of 3 is stored as kBadBits rather than passed on. The call asks for one renderer,
    // but both in the pool are reassigned, so no stale valid depth is left behind.
    mask.m_mask_target.m_bits = 3;  // not a valid depth
    page.factory.CreateSimpleScaledRenderers1(1);
    for (SimpleScaledRenderer1& r : pool1) EXPECT_EQ(r.m_target.m_bits, SourceBitmap::kBadBits);
}

TEST(ImageSliceRendererCreators, NoStateCreatesNothing)
{
    ImageSliceRendererFactory factory;
    // The scaled creators must test for a missing state before they read from it. They return
    // without building a prototype, so the pool does not get a block either.
    factory.CreateSimpleScaledRenderers4(3);
    factory.CreateSimpleScaledRenderers5(3);
    factory.CreateSimpleScaledRenderers1(3);
    EXPECT_TRUE(factory.GetRenderers().empty());
    EXPECT_EQ(factory.m_scaled4_pool.capacity(), 0u);

    // A count of 0 on an empty pool: no block, an empty list.
    FactoryRig rig(3);
    rig.NewImage(0, 0, 10, 10);
    rig.factory.CreateSimpleScaledRenderers4(0);
    EXPECT_EQ(rig.factory.m_scaled4_pool.capacity(), 0u);
    EXPECT_TRUE(rig.factory.GetRenderers().empty());
}

TEST(ImageSliceRendererCreators, GenericPrototypeAndItsCopies)
{
    FactoryRig rig(3);
    // The clip box has a negative and a fractional edge to expose the rounding. The prototype
    // keeps these doubles as they are, and integers appear only in the pooled renderers' render
    // state.
    ImageRenderState& state = rig.NewImage(-0.5, 2.5, 10.2, 20.0);
    AggScanlineStorage clip;
    kzr::PDF::AggTest::Fill(clip, {{3, {kzr::PDF::AggTest::Solid(0, 20, 255)}}});
    state.m_has_clip = true;
    state.mp_clip_scanlines = &clip;
    state.m_cs = ColorSpace::CreateDeviceRGB();

    const GenericAGGRenderer proto = MakeGenericAGGPrototype(rig.factory, state);
    EXPECT_EQ(proto.SamplingFlags() & ImageSliceRendererFactory::kSampleAntiAlias,
              ImageSliceRendererFactory::kSampleAntiAlias);
    // The address is that of the state's own member, so the colour space is referred to and not
    // copied. The state has to stay alive for as long as renderers filled from this prototype use
    // it.
    EXPECT_EQ(proto.GetColorSpace(), &state.m_cs);
    EXPECT_EQ(std::vector<double>(proto.ClipBox(), proto.ClipBox() + 4),
              (std::vector<double>{-0.5, 2.5, 10.2, 20.0}));
    EXPECT_EQ(std::vector<double>(proto.Corners(), proto.Corners() + 8),
              std::vector<double>(state.m_corners, state.m_corners + 8));
    ASSERT_NE(proto.ClipMask(), nullptr);
    // The clip is copied, in contrast to the colour space, so a later change to the source
    // scanlines does not reach the prototype.
    EXPECT_NE(proto.ClipMask(), &clip);

    // Filled into a pool twice: every renderer owns its pixel format and
    // clip copy, and its renderer base draws into its own pixel format.
    FixedCapacityVector<GenericAGGRenderer> pool;
    std::vector<ImageSliceRenderer*> list;
    FillRendererPool(pool, proto, 3, list);
    for (GenericAGGRenderer& r : pool) {
        // x1, y1 toward zero, x2, y2 away from it.
        EXPECT_EQ(r.RenderState().X1(), 0);
        // Shown by the left and right edges: -0.5 becomes 0, where rounding down would give -1,
        // and 10.2 becomes 11. The scaled renderers' bounds differ here, as they round the lower
        // edges down.
        EXPECT_EQ(r.RenderState().Y1(), 2);
        EXPECT_EQ(r.RenderState().X2(), 11);
        EXPECT_EQ(r.RenderState().Y2(), 20);
    }
    auto expect_own = [&](const char* when, bool with_clip) {
        for (GenericAGGRenderer& r : pool) {
            // The renderer base holds a pointer to the pixel format inside the same object. A
            // memberwise copy would leave that pointer aimed at the prototype, so copy and
            // assignment both have to set it anew; this check runs after a fill of either kind.
            EXPECT_EQ(r.Renderer().GetPixFmt(), &r.GetPixFmt()) << when;
            EXPECT_EQ(r.GetPixFmt().m_rbuf, &rig.rbuf) << when;
            EXPECT_EQ(r.ClipMask() != nullptr, with_clip) << when;
            if (with_clip) {
                EXPECT_NE(r.ClipMask(), proto.ClipMask()) << when;
                // The addresses differ while the dumps agree, so the copy is deep and complete.
                // The cast is there because ClipMask returns a pointer to const.
                EXPECT_EQ(kzr::PDF::AggTest::Dump(*const_cast<AggScanlineStorage*>(r.ClipMask())),
                          kzr::PDF::AggTest::Dump(clip))
                    << when;
            }
        }
    };
    expect_own("first image", true);

    ImageRenderState& next = rig.NewImage(0, 0, 50, 50);
    next.m_has_clip = false;
    next.mp_clip_scanlines = &clip;  // not read without a stored clip
    const GenericAGGRenderer proto2 = MakeGenericAGGPrototype(rig.factory, next);
    // The new state has no colour space, and the prototype reports that as null, not as a pointer
    // to an empty one.
    EXPECT_EQ(proto2.GetColorSpace(), nullptr);
    EXPECT_EQ(proto2.ClipMask(), nullptr);
    // Two are asked for and three exist. The third is reassigned as well, so none keeps the clip
    // copy of the first image.
    FillRendererPool(pool, proto2, 2, list);
    EXPECT_EQ(pool.size(), 3u);
    expect_own("second image", false);
    for (GenericAGGRenderer& r : pool) {
        EXPECT_EQ(r.ClipBox()[2], 50.0);
        EXPECT_EQ(r.RenderState().X2(), 50);
    }
}

TEST(ImageSliceRendererCreators, OverprintPrototypeCopiesThePreparedPixelFormat)
{
    FactoryRig rig(4);
    ImageRenderState& state = rig.NewImage(0, 0, 50, 50);
    state.m_pixf.m_overprint_enabled = true;
    state.m_cs = ColorSpace::CreateDeviceCMYK();
    GStateImpl gs;
    gs.SetFillOverprint(true);
    state.mp_gstate = &gs;
    // This has to come before the prototype is made, because the prototype copies the pixel format
    // as it stands at that moment. Preparing afterwards would change the state's format and leave
    // the renderers without overprint.
    PrepareImageOverprint(state);
    const GenericAGGRenderer proto = MakeGenericAGGPrototype(rig.factory, state);
    FixedCapacityVector<GenericAGGRenderer> pool;
    std::vector<ImageSliceRenderer*> list;
    FillRendererPool(pool, proto, 2, list);
    for (GenericAGGRenderer& r : pool) {
        EXPECT_TRUE(r.GetPixFmt().m_overprint);
        EXPECT_EQ(r.GetPixFmt().m_paint_mode, PixFmt::e_paint_overprint);
    }
}

TEST(ImageSliceRendererCreators, AccumulationPrototypeIsPreparedInThePool)
{
    FactoryRig rig(3);
    ImageRenderState& state = rig.NewImage(20, 70, 120, 120);
    FixedCapacityVector<AccumulationRenderer> pool;
    std::vector<ImageSliceRenderer*> list;
    // The prototype is a temporary and is gone after this statement, which works because the pool
    // holds copies of its own.
    FillRendererPool(pool, MakeAccumulationPrototype(state), 2, list);
    ASSERT_EQ(list.size(), 2u);
    // A row of -1 means that no row has been started; row 0 would be a real one.
    for (AccumulationRenderer& r : pool) EXPECT_EQ(r.CurrentRow(), -1);

    std::vector<UInt8> coverage(16 * 4);
    state.m_is_mask = true;
    state.m_mask_target = {4, 16, 1, 8, 16, coverage.data()};
    // The same pool now takes an image whose output is a mask, so assignment has to switch a
    // renderer from the page to the mask target. The count of 2 is met by the existing renderers.
    FillRendererPool(pool, MakeAccumulationPrototype(state), 2, list);
    EXPECT_EQ(pool.size(), 2u);
}

TEST(ImageSliceRendererCreators, MaskPrototypeInItsPool)
{
    FactoryRig rig(3);
    ImageRenderState& state = rig.NewImage(0, 0, 16, 4);
    std::vector<UInt8> coverage(16 * 4);
    state.m_is_mask = true;
    state.m_mask_target = {4, 16, 1, 8, 16, coverage.data()};
    const AGGMaskRenderer proto = MakeAGGMaskPrototype(rig.factory, state);
    EXPECT_EQ(proto.SamplingFlags() & ImageSliceRendererFactory::kSampleAntiAlias,
              ImageSliceRendererFactory::kSampleAntiAlias);
    FixedCapacityVector<AGGMaskRenderer> pool;
    std::vector<ImageSliceRenderer*> list;
    FillRendererPool(pool, proto, 3, list);
    ASSERT_EQ(list.size(), 3u);
    const AGGMaskRenderer* block = pool.data();
    // The second fill uses a new prototype made from the same state. The unchanged block address
    // shows that AGGMaskRenderer can be assigned and is not rebuilt.
    FillRendererPool(pool, MakeAGGMaskPrototype(rig.factory, state), 3, list);
    EXPECT_EQ(pool.data(), block);
    for (AGGMaskRenderer& r : pool) EXPECT_EQ(r.SamplingFlags(), proto.SamplingFlags());
}

TEST(ImageSliceRendererCreators, PooledMaskRenderersPaintLikeTheirPrototype)
{
    // A 16 x 4 mask over the whole 16 x 4 buffer, one slice of all rows.
    FactoryRig rig(3);
    ImageRenderState& state = rig.NewImage(0, 0, 16, 4);
    const double corners[8] = {0, 0, 16, 0, 16, 4, 0, 4};
    std::copy(corners, corners + 8, state.m_corners);
    std::vector<UInt8> samples(16 * 4);
    // The values wrap at 256: sample 15 is 255 and sample 16 is 272 - 256 = 16. Neighbouring rows
    // therefore differ, and a renderer that read the wrong row or column would not give the same
    // bytes.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = UInt8(i * 17);
    PDF::ImageSlice slice;
    SourceBitmap& plane = slice.m_plane0;
    plane.m_rows = 4;
    plane.m_width = 16;
    plane.m_channels = 1;
    plane.m_bits = 8;
    plane.m_stride = 16;
    plane.mp_rows = samples.data();
    plane.m_image_rows = 4;
    plane.m_image_width = 16;
    // The slice holds the whole image, so its four edges are marked as the image's outline and
    // none as a seam to another slice.
    const Int32 kinds[4] = {kSliceEdgeOutline, kSliceEdgeOutline, kSliceEdgeOutline, kSliceEdgeOutline};

    std::vector<UInt8> by_proto(16 * 4, 0);
    state.m_mask_target = {4, 16, 1, 8, 16, by_proto.data()};
    MakeAGGMaskPrototype(rig.factory, state).RenderSlice(slice, corners, kinds);
    // Without this check the comparison below would also succeed if neither the prototype nor the
    // pooled renderers painted anything.
    ASSERT_NE(by_proto, std::vector<UInt8>(16 * 4, 0));

    // Copies made for the pool, then reassigned for a second image into the
    // same buffer, paint the same bytes.
    std::vector<UInt8> by_pool(16 * 4, 0);
    // The prototype takes its target from the state, so the new buffer must be in place before the
    // next call to MakeAGGMaskPrototype. Otherwise the pool would paint into by_proto.
    state.m_mask_target = {4, 16, 1, 8, 16, by_pool.data()};
    FixedCapacityVector<AGGMaskRenderer> pool;
    std::vector<ImageSliceRenderer*> list;
    FillRendererPool(pool, MakeAGGMaskPrototype(rig.factory, state), 2, list);
    // The first fill goes through the copy constructor and this one through assignment, so what is
    // painted below depends on both having carried over the renderer's internal pointers.
    FillRendererPool(pool, MakeAGGMaskPrototype(rig.factory, state), 2, list);
    ASSERT_EQ(list.size(), 2u);
    for (ImageSliceRenderer* r : list) {
        // Both renderers share one target buffer. Clearing it in between keeps the second from
        // passing on what the first one painted.
        std::fill(by_pool.begin(), by_pool.end(), 0);
        r->RenderSlice(slice, corners, kinds);
        EXPECT_EQ(by_pool, by_proto);
    }
}

// The kind dispatch: each kind fills its own pool and lists it; a kind
// above 6 creates nothing and leaves the pools as they are.
TEST(ImageSliceRendererCreators, EveryKindFillsItsOwnPool)
{
    FactoryRig rig(3);
    std::vector<UInt8> coverage(size_t(300) * 200);
    // A new state for each kind, since a mask kind needs a mask target and the others draw to the
    // page. The list's old contents are dropped by Reset in the loop, while the pools filled by
    // earlier kinds stay.
    const auto fresh = [&](bool mask) {
        ImageRenderState& state = rig.NewImage(0, 0, 300, 200);
        state.m_is_mask = mask;
        if (mask) state.m_mask_target = {200, 300, 1, 8, 300, coverage.data()};
    };
    struct Case {
        UInt32 kind;
        bool mask;
        UInt32 count;
    };
    // Kind 1 is absent because it writes 5-byte pixels and this rig's page has 4-byte ones; it
    // gets its own rig below. Kind 5 must follow kind 4 with the same count, or the comparison of
    // block addresses after the loop would not show reuse.
    const Case cases[] = {{0, false, 2}, {2, true, 3}, {3, true, 2}, {4, false, 4}, {5, false, 4}, {6, false, 2}};
    const ImageSliceRenderers::GenericAGGRenderer* generic_block = nullptr;
    for (const Case& c : cases) {
        fresh(c.mask);
        rig.factory.Reset();
        // CreateRenderers does not consult GetRenderType. The caller chooses the kind, so the pair
        // of image and kind has to fit already.
        EXPECT_EQ(rig.factory.CreateRenderers(c.kind, c.count), c.count) << "kind " << c.kind;
        switch (c.kind) {
            case 0: rig.ExpectListIsPool(rig.factory.m_scaled4_pool); break;
            case 2: rig.ExpectListIsPool(rig.factory.m_scaled1_pool); break;
            case 3: rig.ExpectListIsPool(rig.factory.m_mask_pool); break;
            case 4: case 5:
                rig.ExpectListIsPool(rig.factory.m_generic_pool);
                if (c.kind == 4) generic_block = rig.factory.m_generic_pool.data();
                break;
            case 6: rig.ExpectListIsPool(rig.factory.m_accumulation_pool); break;
            default: break;
        }
    }
    // Kinds 4 and 5 share one pool: the overprint fill reused kind 4's.
    EXPECT_EQ(rig.factory.m_generic_pool.data(), generic_block);

    FactoryRig cmyk(4);
    cmyk.NewImage(0, 0, 300, 200);
    EXPECT_EQ(cmyk.factory.CreateRenderers(1, 2), 2u);
    cmyk.ExpectListIsPool(cmyk.factory.m_scaled5_pool);

    // The list is copied, as a reference to it would compare equal to itself whatever happened.
    const std::vector<ImageSliceRenderer*> before = rig.factory.GetRenderers();
    // Unknown kinds are reported by a count of 0, not by an exception. The second value is the
    // largest UInt32, which is what -1 turns into, so the range check must hold at the very top as
    // well as just past 6.
    EXPECT_EQ(rig.factory.CreateRenderers(7, 3), 0u);
    EXPECT_EQ(rig.factory.CreateRenderers(0xFFFFFFFFu, 3), 0u);
    EXPECT_EQ(rig.factory.GetRenderers(), before);
    EXPECT_EQ(rig.factory.m_scaled4_pool.size(), 2u);
    EXPECT_EQ(rig.factory.m_accumulation_pool.size(), 2u);
}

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

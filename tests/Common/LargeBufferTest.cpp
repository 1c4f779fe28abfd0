/*
 * Exercises a byte buffer that takes its memory from the heap below a size threshold and from a
 * mapping at or above it, then a pool that hands out such buffers. The buffer cases take objects
 * through allocation, freeing, swapping and moving, and compare data pointers to tell kept memory
 * from replaced memory. The pool cases acquire blocks, release them all together and acquire
 * again, using buffer indexes, which follow creation order, to see which buffer was chosen.
 */
#include "Common/LargeBuffer.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"

namespace kzr {
namespace {

bool AlignedTo(const void* p, std::uintptr_t alignment) {
    return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

struct PlaceCase {
    UInt64 size;
    UInt32 threshold;
    bool mapped;
};

class LargeBufferPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(LargeBufferPlace, HeapBelowTheThresholdMappedFromIt) {
    const PlaceCase c = GetParam();
    LargeBuffer b(c.size, c.threshold);
    EXPECT_EQ(b.IsMapped(), c.mapped);
    EXPECT_EQ(b.GetSize(), c.size);
    ASSERT_NE(b.GetData(), nullptr);
    EXPECT_TRUE(AlignedTo(b.GetData(), 64));
    std::memset(b.GetData(), 0x3C, static_cast<std::size_t>(c.size));  // all of it is usable
}

// The sizes 4095 and 4096 sit on either side of the same threshold. With a threshold of 0 even 10
// bytes are mapped, which the out-of-memory test relies on.
INSTANTIATE_TEST_SUITE_P(Cases, LargeBufferPlace,
                         ::testing::Values(PlaceCase{1, LargeBuffer::kDefaultThreshold, false},
                                           PlaceCase{5000, LargeBuffer::kDefaultThreshold, false},
                                           PlaceCase{4095, 4096, false},
                                           PlaceCase{4096, 4096, true},   // at the threshold
                                           PlaceCase{100000, 4096, true},
                                           PlaceCase{10, 0, true}));

TEST(LargeBuffer, DefaultIsEmptyAndSizeZeroChangesNothing) {
    LargeBuffer b;
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.GetThreshold(), 0x40000000u);
    b.Allocate(0);
    EXPECT_EQ(b.GetData(), nullptr);

    b.Allocate(300);
    unsigned char* data = b.GetData();
    // A zero size is ignored, not treated as a release: the 300 bytes keep their address and size,
    // so a caller who wants them gone needs Free.
    b.Allocate(0);
    EXPECT_EQ(b.GetData(), data);
    EXPECT_EQ(b.GetSize(), 300u);

    LargeBuffer zero(0, 16);
    EXPECT_EQ(zero.GetData(), nullptr);
    EXPECT_FALSE(zero.IsMapped());
}

TEST(LargeBuffer, FreeReleasesTheHeapBlockOnly) {
    LargeBuffer heap(1000, 4096);
    heap.Free();
    EXPECT_EQ(heap.GetSize(), 0u);
    EXPECT_EQ(heap.GetData(), nullptr);

    LargeBuffer mapped(8192, 4096);
    unsigned char* data = mapped.GetData();
    // Free leaves a mapping alone. Dropping it takes an Allocate that lands on the heap, as the
    // next test does.
    mapped.Free();
    EXPECT_TRUE(mapped.IsMapped());
    EXPECT_EQ(mapped.GetData(), data);
    EXPECT_EQ(mapped.GetSize(), 8192u);
}

TEST(LargeBuffer, ReallocatingAMappedBufferOnTheHeapDropsTheMapping) {
    LargeBuffer b(8192, 4096);
    ASSERT_TRUE(b.IsMapped());
    // The threshold given at construction still rules later calls: 100 is below 4096 and goes to
    // the heap, 20000 is above it.
    b.Allocate(100);
    EXPECT_FALSE(b.IsMapped());
    EXPECT_EQ(b.GetSize(), 100u);
    std::memset(b.GetData(), 1, 100);
    b.Allocate(20000);  // the heap block goes, a new mapping takes its place
    EXPECT_TRUE(b.IsMapped());
    EXPECT_EQ(b.GetSize(), 20000u);
}

TEST(LargeBuffer, SwapExchangesEverythingAndMovesKeepTheMemory) {
    LargeBuffer a(100, 4096);
    LargeBuffer b(8192, 2048);
    unsigned char* a_data = a.GetData();
    unsigned char* b_data = b.GetData();
    // Here a is on the heap (100 < 4096) and b is mapped (8192 >= 2048). The mapped state must
    // travel with the pointer, or Free would treat a mapping as a heap block.
    a.Swap(b);
    EXPECT_EQ(a.GetData(), b_data);
    EXPECT_TRUE(a.IsMapped());
    EXPECT_EQ(a.GetThreshold(), 2048u);
    EXPECT_EQ(b.GetData(), a_data);
    EXPECT_EQ(b.GetThreshold(), 4096u);

    LargeBuffer c(std::move(a));
    EXPECT_EQ(c.GetData(), b_data);
    // The moved-from buffer must give up its pointer, so that c alone owns the mapping.
    EXPECT_EQ(a.GetData(), nullptr);
    // Since the swap b holds the 100-byte heap block, while c still holds the mapping that this
    // assignment replaces.
    c = std::move(b);
    EXPECT_EQ(c.GetData(), a_data);
    EXPECT_EQ(c.GetSize(), 100u);
}

TEST(LargeBuffer, NoMemoryAnywhereIsReported) {
    LargeBuffer b(1000, 0);  // everything is mapped
    try {
        b.Allocate(UInt64{1} << 50);  // past the address space
        FAIL() << "no throw";
    } catch (const Common::BadAllocException& e) {
        // The reported site is compared word for word, so a change to the line, file or function
        // text that the exception carries fails here.
        EXPECT_STREQ(e.GetConditionalExpression(), "failed to allocate");
        EXPECT_EQ(e.GetLineNumber(), 83);
        EXPECT_STREQ(e.GetFileName(), "LargeBuffer.cpp");
        EXPECT_STREQ(e.GetFunction(), "Allocate(UInt32 num_bytes)");
        EXPECT_STREQ(e.GetMessage(), "Bad Allocation");
        // The low 32 bits of 2^50 are all zero, so a plain cut would report 0 bytes.
        EXPECT_EQ(e.GetCode(), -1);  // the size does not fit in 32 bits
    }
    // Adding to the largest 64-bit number, as rounding up to pages would, wraps it to a small one.
    // The constructor must still throw.
    EXPECT_THROW(LargeBuffer(~UInt64{0}, 0), Common::BadAllocException);
}

TEST(LargeBufferPool, FirstAcquireRoundsToPages) {
    LargeBufferPool pool;
    const LargeBufferPool::Block block = pool.Acquire(5000);
    // The block reports the bytes asked for, while the buffer behind it holds two pages of 4096
    // bytes.
    EXPECT_EQ(block.size, 5000u);
    ASSERT_EQ(pool.GetBufferCount(), 1u);
    EXPECT_EQ(pool.GetBuffer(0).GetSize(), 8192u);
    EXPECT_FALSE(pool.GetBuffer(0).IsMapped());
    EXPECT_EQ(block.data, pool.GetBuffer(0).GetData());
    EXPECT_EQ(pool.GetInUseCount(), 1u);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
}

// Twelve buffers move the pool's list to larger blocks several times; the
// memory each buffer owns must move with it.
TEST(LargeBufferPool, InUseBuffersAreNotHandedOutTwice) {
    LargeBufferPool pool;
    std::vector<unsigned char*> handed;
    for (int i = 0; i < 12; ++i) {
        // Nothing is released in this loop, so each request needs a new buffer although all ask
        // for the same size.
        handed.push_back(pool.Acquire(4096).data);
        handed.back()[0] = static_cast<unsigned char>(i);
    }
    ASSERT_EQ(pool.GetBufferCount(), 12u);
    for (UInt32 i = 0; i < 12; ++i) {
        EXPECT_EQ(pool.GetBuffer(i).GetData(), handed[i]);
        EXPECT_EQ(handed[i][0], i);
        for (UInt32 j = 0; j < i; ++j) EXPECT_NE(handed[i], handed[j]);
    }
}

TEST(LargeBufferPool, BestFitThenLargestSmallerReallocated) {
    LargeBufferPool pool;
    // Both sizes are whole pages, so the buffers hold exactly what was asked for.
    pool.Acquire(4096);   // buffer 0
    pool.Acquire(16384);  // buffer 1
    pool.ReleaseAll();

    // 4096 and 16384 free: the smallest that holds 8000 bytes.
    EXPECT_EQ(pool.Acquire(8000).data, pool.GetBuffer(1).GetData());
    // Only 4096 free: taken and grown to 8192 bytes.
    const LargeBufferPool::Block block = pool.Acquire(8000);
    // Growing a free buffer that is too small comes before adding a third one to the list.
    EXPECT_EQ(pool.GetBufferCount(), 2u);
    EXPECT_EQ(pool.GetBuffer(0).GetSize(), 8192u);
    EXPECT_EQ(block.data, pool.GetBuffer(0).GetData());
    EXPECT_EQ(block.size, 8000u);
    std::memset(block.data, 0, 8000);
}

TEST(LargeBufferPool, ReleaseAllKeepsMemoryAndContents) {
    LargeBufferPool pool;
    LargeBufferPool::Block first = pool.Acquire(10000);
    std::memset(first.data, 0x77, 10000);
    pool.Acquire(20000);
    pool.ReleaseAll();
    EXPECT_EQ(pool.GetFreeCount(), 2u);
    EXPECT_EQ(pool.GetInUseCount(), 0u);

    // The buffers hold 12288 and 20480 bytes, so the first is again the best fit for 10000. Its
    // old bytes are still there: an acquired block is not cleared.
    LargeBufferPool::Block again = pool.Acquire(10000);
    EXPECT_EQ(again.data, first.data);
    EXPECT_EQ(again.data[0], 0x77);
    EXPECT_EQ(again.data[9999], 0x77);
    EXPECT_EQ(pool.GetBufferCount(), 2u);
}

TEST(LargeBufferPool, GigabyteRequestsAreMapped) {
    LargeBufferPool pool;
    const UInt64 gib = 0x40000000;
    LargeBufferPool::Block block = pool.Acquire(gib);
    ASSERT_TRUE(pool.GetBuffer(0).IsMapped());
    EXPECT_EQ(pool.GetBuffer(0).GetSize(), gib);
    // Touching the first and last byte checks both ends of the range without filling a whole
    // gigabyte.
    block.data[0] = 1;
    block.data[gib - 1] = 2;
}

TEST(LargeBufferPool, FreeIdleMemoryEmptiesHeapBuffersAndKeepsMappings) {
    LargeBufferPool pool;
    pool.Acquire(8192);        // heap
    pool.Acquire(0x40000000);  // mapped
    pool.Acquire(4096);        // heap, still in use below
    pool.ReleaseAll();
    pool.Acquire(4000);        // takes the 4096-byte buffer again
    pool.FreeIdleMemory();

    // The emptied buffer stays in the list with size 0, so the indexes of the others do not shift.
    EXPECT_EQ(pool.GetBuffer(0).GetSize(), 0u);
    EXPECT_TRUE(pool.GetBuffer(1).IsMapped());
    EXPECT_EQ(pool.GetBuffer(1).GetSize(), 0x40000000u);
    EXPECT_EQ(pool.GetBuffer(2).GetSize(), 4096u);  // in use: untouched

    // With the mapping taken, the emptied heap buffer is the only free one:
    // it is reallocated to the request's pages.
    EXPECT_EQ(pool.Acquire(0x40000000).data, pool.GetBuffer(1).GetData());
    const LargeBufferPool::Block regrown = pool.Acquire(12000);
    EXPECT_EQ(pool.GetBufferCount(), 3u);
    EXPECT_EQ(pool.GetBuffer(0).GetSize(), 12288u);
    EXPECT_EQ(regrown.data, pool.GetBuffer(0).GetData());
    std::memset(regrown.data, 0, 12000);
}

}  // namespace
}  // namespace kzr

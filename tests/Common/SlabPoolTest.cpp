/*
 * Tests a bump allocator that carves requests out of slabs, the pool those slabs can be borrowed
 * from, and a typed allocator that also destroys the objects it built. A request is rounded up to
 * 8 bytes and placed behind a 16-byte header; one that does not fit makes a new slab, chained in
 * front of the old one. When an allocator with a pool is reset or destroyed, slabs of the pool's
 * size go back there for the next allocator, so a pool has to outlive its allocators. The typed
 * tests record destructor calls in a log reached through a global pointer, which their fixture
 * sets and clears around each test.
 */
#include "Common/SlabPool.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"

namespace kzr {
namespace {

// Counts from the slab's first byte, header included, so the first object in a slab is at 16, not
// 0. The address must lie inside that slab, as subtracting pointers into different blocks is
// undefined.
std::ptrdiff_t OffsetIn(Slab* slab, void* address) {
    return static_cast<unsigned char*>(address) - slab->Bytes();
}

TEST(SlabAllocator, ZeroBytesOnAFreshAllocatorMakesTheFirstSlab) {
    SlabAllocator a(4096);
    EXPECT_EQ(a.GetCurrentSlab(), nullptr);
    // Even an empty request needs a slab, because the pointer returned has to lie in one.
    void* p = a.DoAllocate(0);
    Slab* slab = a.GetCurrentSlab();
    ASSERT_NE(slab, nullptr);
    EXPECT_EQ(slab->m_size, 4096u);
    EXPECT_EQ(OffsetIn(slab, p), 16);
    EXPECT_EQ(slab->m_free_offset, 16u);
    EXPECT_EQ(a.DoAllocate(0), p);  // nothing advanced
}

TEST(SlabAllocator, RoundsToEightAndBumps) {
    SlabAllocator a(4096);
    struct Step { std::size_t size; std::ptrdiff_t offset; };
    // Each offset is the previous one plus the previous size rounded up to 8: 13 takes 16 bytes,
    // so 32 is followed by 48. The empty request takes nothing, so the 24-byte one shares its
    // offset 48. The last 7 bytes take 8 and end at 80.
    const Step steps[] = {{1, 16}, {8, 24}, {13, 32}, {0, 48}, {24, 48}, {7, 72}};
    for (const Step& s : steps) {
        void* p = a.Allocate(s.size, __FILE__, __LINE__);
        EXPECT_EQ(OffsetIn(a.GetCurrentSlab(), p), s.offset) << s.size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
    }
    EXPECT_EQ(a.GetCurrentSlab()->m_free_offset, 80u);
}

TEST(SlabAllocator, AFullSlabIsChainedBehindANewOne) {
    SlabAllocator a(64);  // 48 usable bytes
    a.DoAllocate(40);
    Slab* first = a.GetCurrentSlab();
    a.DoAllocate(8);      // exactly fills it
    EXPECT_EQ(a.GetCurrentSlab(), first);
    // The slab is at 16 + 40 + 8 = 64 of 64 bytes, so even one byte more has to open a new slab.
    void* p = a.DoAllocate(1);
    Slab* second = a.GetCurrentSlab();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->m_next, first);
    EXPECT_EQ(OffsetIn(second, p), 16);
}

TEST(SlabAllocator, OversizedRequestGetsASlabOfExactlyItsSize) {
    SlabAllocator a(4096);
    void* p = a.DoAllocate(5000);
    EXPECT_EQ(a.GetCurrentSlab()->m_size, 5000u + 16u);
    std::memset(p, 0, 5000);
    // The previous slab has no spare room, and 4096 + 16 exceeds the normal slab size, so this
    // request is oversized too. The size before rounding would have given 4109.
    a.DoAllocate(4093);  // rounded to 4096
    EXPECT_EQ(a.GetCurrentSlab()->m_size, 4096u + 16u);
}

TEST(SlabAllocator, DeallocateKeepsTheMemory) {
    SlabAllocator a(4096);
    void* p = a.Allocate(16, __FILE__, __LINE__);
    a.Deallocate(p, __FILE__, __LINE__);
    // The 16 freed bytes at offset 16 are not handed out again; the next request starts behind
    // them at 32.
    EXPECT_EQ(OffsetIn(a.GetCurrentSlab(), a.DoAllocate(8)), 32);
}

TEST(SlabAllocator, ReallocateCopiesIntoANewPlace) {
    SlabAllocator a(4096);
    auto* p = static_cast<char*>(a.Allocate(8, __FILE__, __LINE__));
    // The eight bytes include the terminating zero, so the copy can be compared as a C string
    // although the other 56 bytes of the new block are not set here.
    std::memcpy(p, "slab!!!", 8);
    auto* q = static_cast<char*>(a.Reallocate(p, 8, 64, __FILE__, __LINE__));
    EXPECT_NE(p, q);
    EXPECT_STREQ(q, "slab!!!");
}

TEST(SlabAllocator, ResetKeepsItUsable) {
    SlabAllocator a(128);
    // 100 bytes round to 104 and a slab has 112 usable, so each request takes its own slab and
    // Reset gets a chain of 20.
    for (int i = 0; i < 20; ++i) a.DoAllocate(100);
    a.Reset();
    EXPECT_EQ(a.GetCurrentSlab(), nullptr);
    void* p = a.DoAllocate(10);
    EXPECT_EQ(OffsetIn(a.GetCurrentSlab(), p), 16);
}

TEST(SlabAllocator, RequestsPastThirtyTwoBitSlabsAreReported) {
    SlabAllocator a(4096);
    // The first size is 0xFFFFFFE9: it rounds to 0xFFFFFFF0, and the header brings it to 2^32, one
    // more than 32 bits hold. The last one would wrap to 0 if it were rounded up before being
    // checked, and pass for an empty request.
    for (std::size_t size : {std::size_t{0xFFFFFFFFu - 16 - 6}, std::size_t{0xFFFFFFFFu},
                             ~std::size_t{0}}) {
        EXPECT_THROW(a.DoAllocate(size), Common::BadAllocException) << size;
    }
    EXPECT_EQ(a.GetCurrentSlab(), nullptr);
}

TEST(SlabPool, SlabSizeMustExceedTheHeader) {
    try {
        SlabPool pool(16);
        FAIL() << "no throw";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetConditionalExpression(), "slab_size > Slab::SlabSize()");
        // This is the line of the check inside SlabPool.cpp; moving that check means changing the
        // number here.
        EXPECT_EQ(e.GetLineNumber(), 19);
        EXPECT_STREQ(e.GetFileName(), "SlabPool.cpp");
        EXPECT_STREQ(e.GetFunction(), "SlabPool");
        EXPECT_STREQ(e.GetMessage(), "Slab size must be greater than the size of the slab header");
    }
    EXPECT_THROW(SlabPool(0), Common::Exception);
    // One usable byte behind the header is the smallest size accepted.
    EXPECT_NO_THROW(SlabPool(17));
}

TEST(SlabPool, SlabsGoBackToThePoolAndAreReused) {
    // Declared ahead of the allocators so that it is destroyed after them; their destructors hand
    // slabs back to it.
    SlabPool pool(256);
    std::vector<Slab*> made;
    {
        SlabAllocator a(pool);
        EXPECT_EQ(a.GetSlabSize(), 256u);
        for (int i = 0; i < 3; ++i) {
            // 16 + 200 leaves 40 bytes of 256, too few for another 200, so each pass makes a slab.
            a.DoAllocate(200);
            made.push_back(a.GetCurrentSlab());
        }
    }
    EXPECT_EQ(pool.CountFree(), 3u);

    SlabAllocator b(pool);
    void* p = b.DoAllocate(24);
    Slab* reused = b.GetCurrentSlab();
    // Released newest first, so the oldest slab is the head of the pool.
    EXPECT_EQ(reused, made[0]);
    // The offset must have been set back to 16: this slab was left at 216 by its first user.
    EXPECT_EQ(reused->m_free_offset, 16u + 24u);
    EXPECT_EQ(reused->m_next, nullptr);
    EXPECT_EQ(OffsetIn(reused, p), 16);
    EXPECT_EQ(pool.CountFree(), 2u);
}

TEST(SlabPool, OversizedSlabsAreFreedNotPooled) {
    SlabPool pool(256);
    {
        SlabAllocator a(pool);
        a.DoAllocate(1000);
        EXPECT_EQ(a.GetCurrentSlab()->m_size, 1016u);
        // The oversized slab was made to measure and is full, so these 8 bytes open a slab of the
        // normal 256 bytes. That is the one counted below.
        a.DoAllocate(8);
    }
    EXPECT_EQ(pool.CountFree(), 1u);
}

TEST(SlabPool, PoolSlabsTooSmallForTheRequestStayInThePool) {
    SlabPool pool(64);
    {
        SlabAllocator a(pool);
        a.DoAllocate(8);
    }
    ASSERT_EQ(pool.CountFree(), 1u);
    SlabAllocator b(pool);
    // 56 + 16 = 72 bytes exceed the pooled slab's 64, so a separate slab is made and the pool is
    // left as it was.
    b.DoAllocate(56);  // 64 - 16 = 48 bytes fit in a pooled slab
    EXPECT_EQ(b.GetCurrentSlab()->m_size, 72u);
    EXPECT_EQ(pool.CountFree(), 1u);
    b.DoAllocate(48);  // this one fits
    EXPECT_EQ(b.GetCurrentSlab()->m_size, 64u);
    EXPECT_EQ(pool.CountFree(), 0u);
}

TEST(SlabPool, GiveBackIgnoresNull) {
    SlabPool pool(64);
    pool.GiveBack(nullptr);
    EXPECT_EQ(pool.CountFree(), 0u);
}

// Null except while a SpecificSlab test runs. The destructor of Logged writes through it
// unchecked, so a Logged must not be destroyed outside such a test.
std::vector<int>* g_destroyed_log = nullptr;

// Appends its id to g_destroyed_log when destroyed. No pointer member, so
// that sizes which are not a multiple of 8 can be had.
template <std::size_t PadBytes>
struct Logged {
    explicit Logged(int id) : m_id(id) {}
    ~Logged() { g_destroyed_log->push_back(m_id); }
    int m_id;
    unsigned char m_pad[PadBytes] = {};
};
static_assert(sizeof(Logged<8>) == 12, "placed 16 bytes apart");

template <class T>
class SpecificSlab : public ::testing::Test {
protected:
    void SetUp() override { g_destroyed_log = &log; }
    void TearDown() override { g_destroyed_log = nullptr; }
    std::vector<int> log;
};
using LoggedSizes = ::testing::Types<Logged<1>, Logged<4>, Logged<8>, Logged<100>>;
// The object sizes are 8, 8, 12 and 104 bytes. Only the 12-byte one is spaced wider than its size,
// 16 bytes apart, so finding its objects again by stepping sizeof would miss them.
TYPED_TEST_SUITE(SpecificSlab, LoggedSizes);

TYPED_TEST(SpecificSlab, DestroysEveryObjectOnceNewestFirst) {
    {
        SpecificSlabAllocator<TypeParam> a;
        EXPECT_EQ(a.GetSlabSize(), 4096u);
        // A slab has 4080 usable bytes, which is 510 of the smallest objects, so 1000 need at
        // least two slabs.
        for (int i = 0; i < 1000; ++i) a.New(i);  // several slabs
        EXPECT_NE(a.GetCurrentSlab()->m_next, nullptr);
    }
    // Checked after the block because the allocator's destructor fills the log. A wrong size ends
    // the test here, before the loop indexes past the end.
    ASSERT_EQ(this->log.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(this->log[i], 999 - i);
}

TYPED_TEST(SpecificSlab, ResetDestroysAndReturnsSlabsToThePool) {
    SlabPool pool(4096);
    SpecificSlabAllocator<TypeParam> a(pool);
    for (int i = 0; i < 600; ++i) a.New(i);
    a.Reset();
    EXPECT_EQ(this->log.size(), 600u);
    // Counted after Reset, as the slabs belong to the allocator until then. Even the 8-byte
    // objects fill 510 places of one slab and 90 of a second.
    const UInt32 pooled = pool.CountFree();
    EXPECT_GE(pooled, 2u);
    a.New(1000);
    EXPECT_EQ(pool.CountFree(), pooled - 1);
    a.Reset();
    EXPECT_EQ(this->log.back(), 1000);
}

struct ThrowsOnSecond {
    explicit ThrowsOnSecond(std::vector<int>* log, bool fail) : m_log(log) {
        if (fail) throw std::runtime_error("no");
    }
    // Runs only for objects whose constructor finished, so the log counts exactly those.
    ~ThrowsOnSecond() { m_log->push_back(1); }
    std::vector<int>* m_log;
};

TEST(SpecificSlabAllocator, AConstructorThatThrowsLeavesNothingToDestroy) {
    // Lives outside the block because the destructors write to it when the allocator goes.
    std::vector<int> log;
    {
        SpecificSlabAllocator<ThrowsOnSecond> a;
        a.New(&log, false);
        EXPECT_THROW(a.New(&log, true), std::runtime_error);
        // The failed object's 8 bytes were given back, leaving the end of the first object at 24.
        // Had the place been kept, the allocator would later destroy an object that was never
        // built.
        EXPECT_EQ(a.GetCurrentSlab()->m_free_offset, 16u + 8u);
        a.New(&log, false);
    }
    EXPECT_EQ(log.size(), 2u);
}

}  // namespace
}  // namespace kzr

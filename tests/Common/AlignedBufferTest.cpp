/*
 * Tests AlignedBuffer and the growth rules of the two storages behind FlexVector, one purely on
 * the heap and one that starts with inline room. ScopedAllocSpy replaces the allocator in many of
 * the tests and shows which block size was asked, or refuses it, so that limits near 4 GiB are
 * tested without using that much memory. Its counters are static, so one spy has to end before the
 * next begins. Failures are compared down to the texts, line and code of the exception.
 */
#include "Common/AlignedBuffer.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "Common/AlignedBufferStorage.h"
#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Common/StackBackedStorage.h"
#include "Common/AllocSpy.h"

namespace kzr {
namespace {

using testing::ScopedAllocSpy;

TEST(AlignedBuffer, AllocateZeroLeavesItEmptyWithoutCallingTheAllocator) {
    ScopedAllocSpy spy;
    AlignedBuffer<16> b;
    b.Allocate(40);
    // The count of 1 below belongs to Allocate(40). Asking for zero bytes has to drop that block
    // and return without a second call.
    b.Allocate(0);
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.GetCapacity(), 0u);
    EXPECT_EQ(b.GetAlignmentOffset(), 0);
    EXPECT_EQ(spy.Calls(), 1);
}

// The block is the size rounded up to 16 plus another 16, which leaves room to move the start
// forward: 17 becomes 32 + 16 = 48, and 100 becomes 112 + 16 = 128. The capacity stays at the size
// asked, not the rounded one.
TEST(AlignedBuffer, AsksRoundedSizePlusOneUnitAndAlignsTheStart) {
    struct Case { UInt32 asked; std::size_t block; };
    for (const Case c : {Case{1, 32}, Case{15, 32}, Case{16, 32}, Case{17, 48}, Case{100, 128}}) {
        ScopedAllocSpy spy;
        AlignedBuffer<16> b;
        b.Allocate(c.asked);
        EXPECT_EQ(spy.LastBytes(), c.block) << c.asked;
        EXPECT_EQ(b.GetCapacity(), c.asked);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.GetData()) % 16, 0u);
        EXPECT_GE(b.GetAlignmentOffset(), 0);
        EXPECT_LT(b.GetAlignmentOffset(), 16);
        b.GetData()[c.asked - 1] = 1;  // the whole area is usable
    }
}

TEST(AlignedBuffer, SwapExchangesTheBlocks) {
    AlignedBuffer<16> a;
    AlignedBuffer<16> b;
    a.Allocate(32);
    // Kept to show that Swap hands over the block itself and does not copy the bytes.
    unsigned char* const a_data = a.GetData();
    a.Swap(b);
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetCapacity(), 0u);
    EXPECT_EQ(b.GetData(), a_data);
    EXPECT_EQ(b.GetCapacity(), 32u);
    b.Free();
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.GetCapacity(), 0u);
}

// Compares every field of the report. The callers spell out the line numbers and texts as
// literals, so these are fixed parts of the expected behaviour. EXPECT_STREQ compares characters,
// not pointers.
void ExpectReport(const Common::Exception& e, const char* type, const char* condition, int line,
                  const char* file, const char* function, const char* message, int code) {
    EXPECT_STREQ(e.GetTypeName(), type);
    EXPECT_STREQ(e.GetConditionalExpression(), condition);
    EXPECT_EQ(e.GetLineNumber(), line);
    EXPECT_STREQ(e.GetFileName(), file);
    EXPECT_STREQ(e.GetFunction(), function);
    EXPECT_STREQ(e.GetMessage(), message);
    EXPECT_EQ(e.GetCode(), code);
}

TEST(AlignedBuffer, RefusedAllocationReportsBadAllocAndLeavesItEmpty) {
    ScopedAllocSpy spy;
    AlignedBuffer<16> b;
    // The buffer holds a block before the refusal, so the checks at the end show that a failed
    // Allocate does not keep the old one.
    b.Allocate(64);
    spy.FailFromNow();
    try {
        b.Allocate(kMaxAlignedBufferBytes);  // the spy refuses: nothing is really allocated
        FAIL() << "no exception";
    } catch (const Common::BadAllocException& e) {
        // 0xFFFFF000 + 16 asked, as a 32-bit pattern.
        ExpectReport(e, "BadAllocException", "allocated_array == 0", 223, "AlignedBuffer.cpp",
                     "Allocate(UInt32 num_bytes)", "Bad Allocation", -4080);
    }
    // The sum is expected as a size_t without wrapping. Read as a signed 32-bit number, 0xFFFFF010
    // is 0xFF0 = 4080 below 2^32, hence the code -4080 above.
    EXPECT_EQ(spy.LastBytes(), std::size_t{0xFFFFF010u});
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.GetCapacity(), 0u);
}

// The capacity rule of heap storage, without allocating.
struct HeapCapacityCase {
    const char* what;
    // Capacity, request and result count items, not bytes. The request is 64 bits wide so that a
    // value beyond 32 bits reaches the check without being cut.
    UInt32 item_bytes;
    UInt32 capacity;
    UInt64 required;
    UInt64 expected;  // 0: throws StorageCapacityException
};

class HeapCapacity : public ::testing::TestWithParam<HeapCapacityCase> {};

TEST_P(HeapCapacity, FollowsTheGrowthRule) {
    const HeapCapacityCase& c = GetParam();
    if (c.expected == 0) {
        try {
            // The answer is dropped because the call has to throw; returning at all leads to FAIL.
            NextHeapCapacity(c.item_bytes, c.capacity, c.required);
            FAIL() << c.what;
        } catch (const StorageCapacityException& e) {
            ExpectReport(e, "StorageCapacityException",
                         "HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", 71,
                         "AlignedBufferStorage.h", "GrowHeapArray",
                         "required buffer exceeds maximum size", 0);
        }
    } else {
        EXPECT_EQ(NextHeapCapacity(c.item_bytes, c.capacity, c.required), c.expected) << c.what;
    }
}

// A first block aims at 128 bytes, rounded up to whole items: 128 / 24 gives 6 and 128 / 48 gives
// 3. Later blocks double unless the request is larger. The limit applies to the doubled size:
// 0x7FFFF801 doubles to 0xFFFFF002 and throws, although the request itself would fit. From
// 0x80000000 bytes on, where doubling would reach 2^32, the largest block is taken instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeapCapacity,
    ::testing::Values(
        HeapCapacityCase{"first block of bytes", 1, 0, 1, 128},
        HeapCapacityCase{"first block of ints", 4, 0, 1, 32},
        HeapCapacityCase{"first block of 24-byte items rounds up", 24, 0, 1, 6},
        HeapCapacityCase{"first block of 48-byte items", 48, 0, 2, 3},
        HeapCapacityCase{"items of 128 bytes or more start at one", 200, 0, 1, 1},
        HeapCapacityCase{"a large first request is taken as is", 1, 0, 1000, 1000},
        HeapCapacityCase{"doubling", 1, 128, 129, 256},
        HeapCapacityCase{"a request above double", 8, 16, 100, 100},
        HeapCapacityCase{"exactly the largest block", 1, 0, 0xFFFFF000u, 0xFFFFF000u},
        HeapCapacityCase{"one byte past the largest block", 1, 0, 0xFFFFF001u, 0},
        HeapCapacityCase{"ints up to the largest block", 4, 0, 0x3FFFFC00u, 0x3FFFFC00u},
        HeapCapacityCase{"ints past the largest block", 4, 0, 0x3FFFFC01u, 0},
        HeapCapacityCase{"bytes from 2 GiB go to the largest block", 1, 0x80000000u, 0x80000001u,
                         0xFFFFF000u},
        HeapCapacityCase{"bytes from 2 GiB past the largest block", 1, 0x80000000u, 0xFFFFF001u, 0},
        HeapCapacityCase{"doubling just under 2 GiB passes the limit", 1, 0x7FFFF801u,
                         0x7FFFF802u, 0},
        HeapCapacityCase{"doubled ints pass the limit", 4, 0x20000000u, 0x20000001u, 0},
        HeapCapacityCase{"a 64-bit request", 1, 128, UInt64{1} << 33, 0}));

TEST(HeapStorage, SizeLimitThrowsBeforeAllocatingAndTheLimitItselfIsAllowed) {
    ScopedAllocSpy spy;
    // An inline count of 0 selects the storage that keeps its items on the heap from the first one
    // on.
    FlexVector<unsigned char, 0> v;
    v.PushBack('a');
    const int calls = spy.Calls();
    EXPECT_THROW(v.Reserve(0xFFFFF001u), StorageCapacityException);
    EXPECT_EQ(spy.Calls(), calls);

    spy.FailFromNow();  // reaching the allocator shows the size was accepted
    EXPECT_THROW(v.Reserve(0xFFFFF000u), Common::BadAllocException);
    EXPECT_EQ(spy.LastBytes(), std::size_t{0xFFFFF010u});
    // The refused growth has to leave the old block, its item and its capacity as they were.
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], 'a');
    EXPECT_EQ(v.capacity(), 128u);
}

TEST(StackBackedStorage, SizeLimitReportsBadAllocWithTheRequiredCount) {
    ScopedAllocSpy spy;
    FlexVector<unsigned char, 16> v;
    try {
        v.Reserve(0xFFFFF001u);
        FAIL() << "no exception";
    } catch (const Common::BadAllocException& e) {
        // The code is the requested count as a signed 32-bit number: 0xFFFFF001 is 4095 below
        // 2^32.
        ExpectReport(e, "BadAllocException",
                     "new_size is over the maximum capacity of AlignedBuffer.", 132,
                     "StackBackedStorage.h", "GrowHeapArray(UInt32 old_size, UInt32 new_size)",
                     "Bad Allocation", -4095);
    }
    EXPECT_EQ(spy.Calls(), 0);

    // With 4-byte items the code shows that items are reported and not bytes: 0x3FFFFC01 items
    // would need 0xFFFFF004 bytes, just over the limit.
    FlexVector<UInt32, 4> ints;
    try {
        ints.Reserve(0x3FFFFC01u);
        FAIL() << "no exception";
    } catch (const Common::BadAllocException& e) {
        EXPECT_EQ(e.GetCode(), 0x3FFFFC01);
    }

    spy.FailFromNow();
    try {
        v.Reserve(0xFFFFF000u);  // allowed: the refusal comes from the allocator
        FAIL() << "no exception";
    } catch (const Common::BadAllocException& e) {
        // The line tells the two refusals apart: 132 is the size check of the storage, 223 the
        // failed allocation in AlignedBuffer.
        EXPECT_EQ(e.GetLineNumber(), 223);
    }
    EXPECT_EQ(spy.LastBytes(), std::size_t{0xFFFFF010u});
    EXPECT_FALSE(v.HasHeapBlock());
}

// An item of a chosen size, for capacities that depend on the item's bytes.
template <UInt32 kBytes>
struct Blob {
    unsigned char bytes[kBytes];
};

TEST(StackBackedStorage, FirstHeapBlockIsTwiceTheInlineCountThenDoubles) {
    // Asks for one item more than fits, which forces exactly one growth step. It changes the
    // vector, so the second call on v16 further down starts at 32 and reaches 64.
    auto first_heap_capacity = [](auto& v) {
        v.Resize(v.capacity() + 1);
        return v.capacity();
    };
    FlexVector<unsigned char, 8> v8;
    FlexVector<unsigned char, 16> v16;
    FlexVector<unsigned char, 32> v32;
    FlexVector<unsigned char, 64> v64;
    FlexVector<unsigned char, 128> v128;
    FlexVector<unsigned char, 256> v256;
    FlexVector<unsigned char, 512> v512;
    FlexVector<Blob<16>, 4> blobs;
    EXPECT_EQ(first_heap_capacity(v8), 16u);
    EXPECT_EQ(first_heap_capacity(v16), 32u);
    EXPECT_EQ(first_heap_capacity(v32), 64u);
    EXPECT_EQ(first_heap_capacity(v64), 128u);
    EXPECT_EQ(first_heap_capacity(v128), 256u);
    EXPECT_EQ(first_heap_capacity(v256), 512u);
    EXPECT_EQ(first_heap_capacity(v512), 1024u);
    EXPECT_EQ(first_heap_capacity(blobs), 8u);
    EXPECT_EQ(first_heap_capacity(v16), 64u);  // then doubles
    v16.Resize(1000);                          // a request above double is taken as is
    EXPECT_EQ(v16.capacity(), 1000u);
}

TEST(HeapStorage, FirstBlockHoldsAbout128Bytes) {
    FlexVector<unsigned char> bytes;
    bytes.PushBack(1);
    EXPECT_EQ(bytes.capacity(), 128u);
    // Filling the block to its last byte must not grow it; the 129th item does.
    bytes.Resize(128);
    EXPECT_EQ(bytes.capacity(), 128u);
    bytes.PushBack(2);
    EXPECT_EQ(bytes.capacity(), 256u);

    FlexVector<UInt64> words;
    words.PushBack(1);
    // 128 bytes hold 16 items of 8 bytes; for the 48-byte records below, 128 / 48 rounds up to 3.
    EXPECT_EQ(words.capacity(), 16u);
    FlexVector<Blob<48>> records;
    records.PushBack(Blob<48>{});
    EXPECT_EQ(records.capacity(), 3u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(records.data()) % 16, 0u);
}

}  // namespace
}  // namespace kzr

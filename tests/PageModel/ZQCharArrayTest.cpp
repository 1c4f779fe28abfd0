// Character arrays and byte strings, on the heap and in a pool.
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQCharArray.h"

#include "VqnTestText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace kzr::PageModel;

namespace {

// Lays the entries edge to edge, each 5 units wide, so entry i runs from 5i to 5i + 5. The glyph
// is the code plus 1000, which keeps a mix-up of the two fields visible: 'b' (98) gets glyph 1098.
std::vector<ZQCharEntry> Entries(std::initializer_list<std::uint16_t> codes) {
    std::vector<ZQCharEntry> out;
    float x = 0;
    for (std::uint16_t code : codes) {
        ZQCharEntry e{};
        e.code = code;
        e.displayCode = code;
        e.glyph = code + 1000u;
        e.startX = x;
        e.endX = x + 5;
        x += 5;
        out.push_back(e);
    }
    return out;
}

// Goes by count, not capacity, and copies the codes out, so that arrays in different storage can
// be compared by value.
std::vector<std::uint16_t> Codes(const ZQCharArray* a) {
    std::vector<std::uint16_t> out;
    for (std::uint64_t i = 0; i < a->count; ++i) out.push_back(zqCharEntries(a)[i].code);
    return out;
}

// Lets a unique_ptr give the pool back however the test ends. The file and line passed on are
// those of this operator, not of the test that owned the pool.
struct ChainFree {
    void operator()(VqnChainBlock* chain) const { vqnChainFree(chain, __FILE__, __LINE__); }
};
using Chain = std::unique_ptr<VqnChainBlock, ChainFree>;

TEST(ZQCharArrayTest, MakeJoinDupAndFreeOnHeapAndPool) {
    const auto two = Entries({'a', 'b'});
    // The 0 in the middle shows that the length comes from the count: code that stopped at a zero
    // would lose the 'e'.
    const auto three = Entries({'c', 0, 'e'});
    ZQCharArray* a = zqCharArrayCreate(nullptr, two.data(), 2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->pooled, 0);
    EXPECT_EQ(a->capacity, 2u);
    EXPECT_EQ(zqCharEntries(a)[1].glyph, 'b' + 1000u);

    Chain pool(vqnChainCreate(4096));
    ZQCharArray* b = zqCharArrayCreate(pool.get(), three.data(), 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->pooled, 1);
    EXPECT_TRUE(vqnChainContains(pool.get(), b));

    ZQCharArray* joined = zqCharArrayJoin(a, b);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->pooled, 0);
    EXPECT_EQ(joined->count, 5u);
    EXPECT_EQ(joined->capacity, 5u);
    EXPECT_EQ(Codes(joined), (std::vector<std::uint16_t>{'a', 'b', 'c', 0, 'e'}));
    // Joining leaves positions as they were. Entry 4 is the third of b, which ended at 3 * 5 = 15;
    // moved along behind a it would end at 25.
    EXPECT_FLOAT_EQ(zqCharEntries(joined)[4].endX, 15.0f);
    EXPECT_EQ(zqCharArrayJoin(a, nullptr), nullptr);

    // istrdupcs writes a code 0 as a space.
    EXPECT_EQ(test::Owned(istrdupcs(joined, nullptr, "test")), u"abc e");

    // The pool argument decides where a copy lives, not the source: b is pooled and its copy is on
    // the heap, and the next copy goes the other way.
    ZQCharArray* copy = vqnCharArrayDup(b, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->pooled, 0);
    EXPECT_EQ(Codes(copy), Codes(b));
    ZQCharArray* pooledCopy = vqnCharArrayDup(a, pool.get());
    ASSERT_NE(pooledCopy, nullptr);
    EXPECT_EQ(pooledCopy->pooled, 1);
    const std::uint16_t* fromPool = istrdupcs(pooledCopy, pool.get(), nullptr);
    ASSERT_NE(fromPool, nullptr);
    EXPECT_TRUE(vqnChainContains(pool.get(), fromPool));

    // Freeing pooled arrays leaves the pool as it is; heap arrays go back
    // (LeakSanitizer reports any that did not).
    const VqnChainBlock before = *pool;
    zqCharArrayFree(b);
    zqCharArrayFree(pooledCopy);
    // Compares only the head record of the pool, byte for byte, so a free that moved a position or
    // a link held there would show.
    EXPECT_EQ(std::memcmp(&before, pool.get(), sizeof before), 0);
    zqCharArrayFree(nullptr);
    zqCharArrayFree(a);
    zqCharArrayFree(joined);
    zqCharArrayFree(copy);

    // A new array counts all of its entries as used from the start, each one zeroed.
    ZQCharArray* empty = zqCharArrayNew(nullptr, 4);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->count, 4u);
    EXPECT_EQ(zqCharEntries(empty)[3].code, 0);
    zqCharArrayFree(empty);
}

// A copy into an existing array keeps that array's own pooled byte and
// capacity, and refuses what does not fit instead of writing past it.
TEST(ZQCharArrayTest, CopyIntoAnArrayNeverExceedsItsCapacity) {
    Chain pool(vqnChainCreate(4096));
    const auto four = Entries({'w', 'x', 'y', 'z'});
    ZQCharArray* heapSrc = zqCharArrayCreate(nullptr, four.data(), 4);
    ZQCharArray* pooledDst = zqCharArrayNew(pool.get(), 6);
    ASSERT_EQ(vqnCharArrayCopy(pooledDst, heapSrc), 0);
    // The count drops from 6 to the source's 4 while the room for 6 stays.
    EXPECT_EQ(pooledDst->count, 4u);
    EXPECT_EQ(pooledDst->capacity, 6u);
    EXPECT_EQ(pooledDst->pooled, 1);
    EXPECT_EQ(Codes(pooledDst), Codes(heapSrc));

    ZQCharArray* small = zqCharArrayNew(nullptr, 2);
    EXPECT_EQ(vqnCharArrayCopy(small, heapSrc), kVqnBufferTooSmall);
    // The refused copy is not a partial one: the count is still 2 and the first code is not 'w'.
    EXPECT_EQ(small->count, 2u);
    EXPECT_EQ(zqCharEntries(small)[0].code, 0);
    zqCharArrayFree(small);
    zqCharArrayFree(heapSrc);

    // Counts beyond what memory can hold are refused before allocating.
    EXPECT_EQ(zqCharArrayNew(nullptr, UINT64_MAX / 2), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnNoMemory);
}

TEST(ZQStringTest, LengthsBytesAndTheFirstWord) {
    // The length has to be passed, since the text holds a zero and strlen would stop at 3.
    ZQString* s = zqStringCreate(nullptr, "abc\0def", 7);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(zqStringLength(s), 7u);
    // Eight bytes are compared, the seven of the text and the closing zero. A string comparison
    // would end at the inner zero.
    EXPECT_EQ(std::memcmp(zqStringBytes(s), "abc\0def", 8), 0);  // a zero follows the bytes
    EXPECT_EQ(s->word, 0u);
    zqStringSetWord(s, 0x12345678);
    EXPECT_EQ(s->word, 0x12345678u);
    EXPECT_EQ(zqStringLength(s), 7u);
    // A string made without a pool is one block that goes back with std::free; the pooled one
    // below is left to its pool.
    std::free(s);

    ZQString* empty = zqStringCreate(nullptr, nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(zqStringLength(empty), 0u);
    // Even with no source bytes the string has a readable address that holds the closing zero.
    ASSERT_NE(zqStringBytes(empty), nullptr);
    EXPECT_EQ(zqStringBytes(empty)[0], 0);
    std::free(empty);

    Chain pool(vqnChainCreate(256));
    ZQString* pooled = zqStringCreate(pool.get(), "xyz", 3);
    ASSERT_NE(pooled, nullptr);
    EXPECT_TRUE(vqnChainContains(pool.get(), pooled));
    EXPECT_EQ(pooled->word, 0u);
    EXPECT_EQ(zqStringLength(nullptr), 0u);
    EXPECT_EQ(zqStringBytes(static_cast<ZQString*>(nullptr)), nullptr);
    // This length leaves room for only five more bytes before a 64-bit size wraps round, so it
    // must be refused before "x" is read.
    EXPECT_EQ(zqStringCreate(nullptr, "x", UINT64_MAX - 5), nullptr);
}

}  // namespace

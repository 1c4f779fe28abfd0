// Character maps: forward lookups through parents, the cached mapped test,
// the reverse lookup on damaged maps (loops, huge ranges), the reverse
// table's slots, character-array conversion and the composite table.
#include "PageModel/ZQCMap.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"

using namespace kzr::PageModel;

namespace {

// Restarts the engine for each test and keeps every map from Make in m_maps, so tests need not
// free maps themselves, even when an assertion ends them early.
class ZQCMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        zqdTerm();
        ASSERT_EQ(zqdInit(), 0);
    }
    void TearDown() override {
        // The maps go while the engine is still up, since zqdTerm ends the global state that they
        // may have taken memory from.
        for (ZQCMap* m : m_maps) zqCMapFree(m);
        zqdTerm();
    }
    // The fixture owns the result. A test that frees a map itself must also take it out of m_maps,
    // or TearDown would free it twice.
    ZQCMap* Make(ZQDoc* doc = nullptr) {
        ZQCMap* m = zqCMapCreate(doc);
        EXPECT_NE(m, nullptr);
        m_maps.push_back(m);
        return m;
    }
    std::vector<ZQCMap*> m_maps;
};

// Writes each value high byte first, the order string entries are stored in: 0x263A becomes 26 3A.
// The second cast keeps just the low eight bits.
std::vector<std::uint8_t> BigEndian(std::initializer_list<std::uint16_t> values) {
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return bytes;
}

TEST_F(ZQCMapTest, ForwardLookupByKindAndThroughParent) {
    ZQCMap* base = Make();
    // A range entry counts upwards from its start value: 0x41 gives 0x20 + (0x41 - 0x20) = 0x41. A
    // single entry gives one value for all its codes, so 0x83 reads as 0x2022 just as 0x80 would.
    ASSERT_EQ(zqCMapAddEntry(base, kZQCMapRange, 0x20, 0x7E, 0x20), 0);
    ASSERT_EQ(zqCMapAddEntry(base, kZQCMapSingle, 0x80, 0x85, 0x2022), 0);
    ASSERT_EQ(zqCMapAddEntry(base, kZQCMapSingle, 0x90, 0x90, 0xFFFD), 0);
    ASSERT_EQ(zqCMapAddEntry(base, 9, 0xA0, 0xA0, 0x1234), 0);
    // The child has no entries of its own, so every answer below has to come through its parent.
    ZQCMap* child = Make();
    zqCMapSetParent(child, base);

    struct Case {
        std::uint32_t code;
        int count;
        std::uint16_t value;
    } const cases[] = {
        {0x41, 1, 0x41},   {0x7E, 1, 0x7E},
        {0x83, 1, 0x2022}, {0x90, 1, 0x90},  // a replacement character stands for the code itself
        {0xA0, 1, 0x20},                     // an unknown kind reads as a space
        {0x7F, 0, 0},      {0x1F, 0, 0},
    };
    for (const Case& c : cases) {
        std::uint16_t values[4] = {};
        EXPECT_EQ(zqCMapLookup(child, nullptr, values, 4, c.code), c.count) << std::hex << c.code;
        if (c.count) EXPECT_EQ(values[0], c.value) << std::hex << c.code;
    }
    // The child learnt from its parent and keeps the answer.
    EXPECT_EQ(child->isMappedLut[0x41], kZQCMapMapped);
    EXPECT_EQ(child->isMappedLut[0x7F], kZQCMapNotMapped);
    EXPECT_EQ(zqCMapIsMapped(nullptr, 0x41), 0);

    std::uint16_t values[4] = {};
    EXPECT_EQ(zqCMapLookupDefault(child, nullptr, values, 4, 0x7F), 1);
    EXPECT_EQ(values[0], 0x7F);
    // The fallback to the code itself fails with a capacity of 1, so its single value needs more
    // room than it fills.
    EXPECT_EQ(zqCMapLookupDefault(child, nullptr, values, 1, 0x7F), 0);
}

// A control character ends a text only when the text has more than three values here: 41 42 0A 43
// stops before the 0A and gives two, while 41 0A 43 is returned whole. A text longer than the
// output is cut to the capacity, so five values become three.
TEST_F(ZQCMapTest, StringEntries) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        int capacity;
        int count;
    } const cases[] = {
        {BigEndian({0x66, 0x69}), 8, 2},
        {BigEndian({0x41, 0x42, 0x0A, 0x43}), 8, 2},  // a control character ends a long text
        {BigEndian({0x41, 0x0A, 0x43}), 8, 3},        // but not a short one
        {BigEndian({0x41, 0x42, 0x43, 0x44, 0x45}), 3, 3},
        {{}, 8, 0},
        {{0x41}, 8, 0},  // half a value
    };
    for (const Case& c : cases) {
        // A new map for every row, because all rows define the same code, 5.
        ZQCMap* m = Make();
        ASSERT_EQ(zqCMapAddString(m, 5, 5, c.bytes.data(), c.bytes.size()), 0);
        std::uint16_t values[8] = {};
        EXPECT_EQ(zqCMapLookup(m, nullptr, values, c.capacity, 5), c.count) << c.bytes.size();
    }
}

TEST_F(ZQCMapTest, ParentLoopEndsEveryWalk) {
    ZQCMap* a = Make();
    ZQCMap* b = Make();
    ASSERT_EQ(zqCMapAddCodeRange(a, 0, 0xFF), 0);
    ASSERT_EQ(zqCMapAddCodeRange(b, 0, 0xFF), 0);
    ASSERT_EQ(zqCMapAddEntry(b, kZQCMapSingle, 0x10, 0x10, 0x263A), 0);
    // A usecmap loop: a -> b -> a, and one map naming itself.
    a->parent = b;
    b->parent = a;
    ZQCMap* self = Make();
    self->parent = self;
    ASSERT_EQ(zqCMapAddCodeRange(self, 0, 0xFF), 0);

    EXPECT_EQ(zqCMapIsMapped(a, 0x10), 1);
    // A code found nowhere is the hard case, since no hit ends the walk early. 0x10 above is found
    // in b, one step away, while 0x11 would send an unguarded walk round the loop for ever.
    EXPECT_EQ(zqCMapIsMapped(a, 0x11), 0);
    std::uint16_t values[4] = {};
    EXPECT_EQ(zqCMapLookup(a, nullptr, values, 4, 0x11), 0);
    EXPECT_EQ(zqCMapReverse(a, nullptr, 0x263A), 0x10);
    EXPECT_EQ(zqCMapReverse(a, nullptr, 0x4E00), -1);
    EXPECT_EQ(zqCMapIsMapped(self, 5), 0);
    EXPECT_EQ(zqCMapReverse(self, nullptr, 0x41), -1);
}

TEST_F(ZQCMapTest, HugeRangeIsClampedAndScannedOnce) {
    ZQCMap* m = Make();
    // Read literally, this range asks a reverse scan for 2^32 codes. The scan keeps to 16-bit
    // codes, which bounds the work for any map.
    ASSERT_EQ(zqCMapAddCodeRange(m, 0, 0xFFFFFFFFu), 0);
    ASSERT_EQ(zqCMapAddCodeRange(m, 0x10000, 0xFFFFFFFFu), 0);  // wholly above 16 bits
    ASSERT_EQ(zqCMapAddEntry(m, kZQCMapRange, 0x100, 0x1FF, 0x400), 0);
    // Ends on the largest 32-bit value, where a 32-bit counter tested with <= would wrap to 0 and
    // never stop.
    ASSERT_EQ(zqCMapAddEntry(m, kZQCMapSingle, 0xFFFFFFF0u, 0xFFFFFFFFu, 0x41), 0);

    // The entry is undone by hand as 0x410 - 0x400 + 0x100 = 0x110.
    EXPECT_EQ(zqCMapReverse(m, nullptr, 0x410), 0x110);
    // A miss scans the rest once; every later miss answers from the table.
    EXPECT_EQ(zqCMapReverse(m, nullptr, 0x9999), -1);
    EXPECT_EQ(m->revScanned, 1);
    // The visited marks serve only an unfinished scan and are gone once it is complete.
    EXPECT_EQ(m->revVisited, nullptr);
    const ZQCMapRevEntry* none = zqCMapRevLutGet(m, 0x9999);
    ASSERT_NE(none, nullptr);
    // A miss is itself recorded, with kZQCMapRevNone in the first slot, so a found table entry
    // does not yet mean that a code exists.
    EXPECT_EQ(none->codes[0], kZQCMapRevNone);
    EXPECT_EQ(zqCMapReverse(m, nullptr, 0x9999), -1);
    EXPECT_EQ(zqCMapReverse(m, nullptr, 0x8888), -1);
    // Codes recorded by the first scan still answer.
    EXPECT_EQ(zqCMapReverse(m, nullptr, 0x4FF), 0x1FF);
}

TEST_F(ZQCMapTest, ReverseFindsCompositesAndAnswersMissesFromTheTable) {
    ZQCMap* m = Make();
    ASSERT_EQ(zqCMapAddCodeRange(m, 0, 0xFF), 0);
    // The map holds the two letters f and i, but the reverse lookup is asked for the single
    // ligature character 0xFB01. It has to combine the letters to find code 0x30.
    const auto fi = BigEndian({'f', 'i'});
    ASSERT_EQ(zqCMapAddString(m, 0x30, 0x30, fi.data(), fi.size()), 0);
    ASSERT_EQ(zqCMapAddEntry(m, kZQCMapSingle, 0x31, 0x31, 0x2014), 0);
    EXPECT_EQ(zqCMapReverse(m, nullptr, 0xFB01), 0x30);
    EXPECT_EQ(zqCMapReverse(m, nullptr, 0x2014), 0x31);
    EXPECT_EQ(zqCMapReverse(m, nullptr, 0x2015), -1);
    // The second miss comes from the table: a new entry would not be seen.
    ASSERT_EQ(zqCMapAddEntry(m, kZQCMapSingle, 0x32, 0x32, 0x2015), 0);
    m->revScanned = 1;
    EXPECT_EQ(zqCMapReverse(m, nullptr, 0x2015), -1);
    EXPECT_EQ(zqCMapReverse(nullptr, nullptr, 0x41), -1);
}

TEST_F(ZQCMapTest, ReverseSlotsKeepTheFirstTwenty) {
    ZQCMap* m = Make();
    // One more than the 20 slots: codes 1 to 20 fill them in order and 21 is dropped. The repeated
    // 3 must not disturb them either.
    for (std::uint32_t code = 1; code <= 21; ++code) zqCMapRevLutSet(m, 0x41, code);
    zqCMapRevLutSet(m, 0x41, 3);  // already there
    const ZQCMapRevEntry* e = zqCMapRevLutGet(m, 0x41);
    ASSERT_NE(e, nullptr);
    for (int i = 0; i < kZQCMapRevSlots; ++i) EXPECT_EQ(e->codes[i], static_cast<std::uint32_t>(i + 1));
}

TEST_F(ZQCMapTest, ReverseEntriesComeFromTheDocumentPool) {
    // Only the pool is set; nothing else in the document is needed to create the map and record a
    // reverse entry.
    ZQDoc doc{};
    doc.pool = vqnChainCreate(4096);
    ASSERT_NE(doc.pool, nullptr);
    ZQCMap* m = Make(&doc);
    EXPECT_EQ(m->ownPool, nullptr);
    zqCMapRevLutSet(m, 0x41, 7);
    const ZQCMapRevEntry* e = zqCMapRevLutGet(m, 0x41);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(vqnChainContains(doc.pool, e));
    EXPECT_FALSE(vqnChainContains(zqGetGlobal()->chainPool, e));
    // The map goes before the pool that its entries live in, and m_maps is emptied so that
    // TearDown does not free it again.
    zqCMapFree(m);
    m_maps.clear();
    vqnChainFree(doc.pool, __FILE__, __LINE__);
}

TEST_F(ZQCMapTest, ConvertChars) {
    ZQCMap* m = Make();
    const auto fi = BigEndian({'f', 'i'});
    const auto ab = BigEndian({'A', 'B'});
    ASSERT_EQ(zqCMapAddString(m, 1, 1, fi.data(), fi.size()), 0);
    ASSERT_EQ(zqCMapAddString(m, 2, 2, ab.data(), ab.size()), 0);
    ASSERT_EQ(zqCMapAddEntry(m, kZQCMapSingle, 3, 3, 0x263A), 0);
    ZQCharEntry in[4] = {};
    const std::uint16_t codes[4] = {1, 2, 3, 9};
    // Each character gets a box 10 wide, so character i runs from 10 * i to 10 * i + 10 and the
    // expected positions can be read off directly.
    for (int i = 0; i < 4; ++i) {
        in[i].displayCode = codes[i];
        in[i].startX = 10.0f * static_cast<float>(i);
        in[i].endX = in[i].startX + 10;
        in[i].startY = 1;
        in[i].endY = 2;
    }
    ZQCharArray* chars = zqCharArrayCreate(nullptr, in, 4);
    ASSERT_NE(chars, nullptr);
    ZQCharArray* out = zqCMapConvertChars(m, nullptr, chars);
    ASSERT_NE(out, nullptr);
    // Four characters become five: code 1 joins into one ligature, code 2 splits into A and B, and
    // codes 3 and 9 give one each. A and B share the box from 10 to 20 equally, so they meet at
    // 15.
    ASSERT_EQ(out->count, 5u);
    const ZQCharEntry* e = zqCharEntries(out);
    EXPECT_EQ(e[0].displayCode, 0xFB01);
    EXPECT_EQ(e[0].code, 1);
    EXPECT_FLOAT_EQ(e[0].startX, 0);
    EXPECT_FLOAT_EQ(e[0].endX, 10);
    EXPECT_EQ(e[1].displayCode, 'A');
    EXPECT_EQ(e[2].displayCode, 'B');
    EXPECT_FLOAT_EQ(e[1].startX, 10);
    EXPECT_FLOAT_EQ(e[1].endX, 15);
    EXPECT_FLOAT_EQ(e[2].startX, 15);
    EXPECT_FLOAT_EQ(e[2].endX, 20);
    EXPECT_FLOAT_EQ(e[2].startY, 1);
    EXPECT_FLOAT_EQ(e[2].endY, 2);
    EXPECT_EQ(e[3].displayCode, 0x263A);
    EXPECT_EQ(e[4].displayCode, 9);  // unmapped: the code itself
    // The conversion returns a new array and leaves its input alone, so both have to be freed
    // here.
    zqCharArrayFree(out);
    zqCharArrayFree(chars);
}

TEST(ZQCompositeTest, FirstMatchingRow) {
    // The texts are bytes in a single-byte encoding, not UTF-8. The literal with the degree sign
    // is split in two because C would be read as a further hex digit of the escape.
    struct Case {
        const char* text;
        std::int32_t unicode;
    } const cases[] = {
        {"NJ", 0x01CA},
        {"DZ", 0x01C4},
        {"", 0xE502},
        {"fi", 0xFB01},
        {"L\x92", 0x013D},
        {"XII", 0x216B},
        {"xii", 0x217B},
        {"\xB0"
         "C",
         0x2103},
        {"9", 0x2079},
        {"zz", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(zqCompositeFind(c.text), c.unicode) << c.text;
    EXPECT_EQ(zqCompositeFind(nullptr), -1);
}

}  // namespace

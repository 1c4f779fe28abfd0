// The copy of a form-field script result: inline room and heap blocks of the
// copy, the items copied as they are, handles that never share their cached
// object, and a copy that fails part way leaving nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"
#include "PDF/FieldEventState.h"

namespace kzr::PDF {
namespace {

struct CountedCache : FieldScriptCache {
    explicit CountedCache(int& live) : m_live(live) { ++m_live; }
    ~CountedCache() override { --m_live; }
    int& m_live;
};

SDF::Obj* FakeField(int k) { return reinterpret_cast<SDF::Obj*>(static_cast<std::uintptr_t>(0x1000 + 16 * k)); }

FieldEventState Source(UInt32 rects, UInt32 pairs, UInt32 fields, int& live) {
    FieldEventState s;
    for (UInt32 k = 0; k < rects; ++k) s.m_rects.PushBack({k + 0.5, -1.0 * k, k * 2.0, 1e300, Int32(k) - 7});
    for (UInt32 k = 0; k < pairs; ++k) s.m_pairs.PushBack({~UInt64{k}, UInt64{k} << 40});
    for (UInt32 k = 0; k < fields; ++k) {
        FieldHandle handle(FakeField(int(k)));
        handle.mp_cache = std::make_unique<CountedCache>(live);
        s.m_fields.PushBack(std::move(handle));
    }
    s.m_value = -42;
    return s;
}

TEST(FieldEventStateTest, CopyKeepsEveryItemAndSizesItsBlocks) {
    const struct {
        UInt32 count;
        bool heap;
        UInt32 capacity;        // of the rectangles and pairs
        UInt32 field_capacity;  // of the handles
    } cases[] = {{0, false, 4, 0}, {3, false, 4, 8}, {4, false, 4, 8}, {5, true, 8, 8}, {8, true, 8, 8},
                 {9, true, 9, 9},  {20, true, 20, 20}};
    for (const auto& c : cases) {
        int live = 0;
        {
            const FieldEventState source = Source(c.count, c.count, c.count, live);
            const FieldEventState copy = CopyFieldScriptResult(source);
            EXPECT_EQ(copy.m_rects.HasHeapBlock(), c.heap) << c.count;
            EXPECT_EQ(copy.m_rects.capacity(), c.capacity) << c.count;
            EXPECT_EQ(copy.m_pairs.HasHeapBlock(), c.heap) << c.count;
            EXPECT_EQ(copy.m_pairs.capacity(), c.capacity) << c.count;
            EXPECT_EQ(copy.m_fields.capacity(), c.field_capacity) << c.count;
            ASSERT_EQ(copy.m_rects.size(), c.count);
            ASSERT_EQ(copy.m_pairs.size(), c.count);
            ASSERT_EQ(copy.m_fields.size(), c.count);
            for (UInt32 k = 0; k < c.count; ++k) {
                const FieldEventRect& a = source.m_rects[k];
                const FieldEventRect& b = copy.m_rects[k];
                EXPECT_TRUE(a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.m_value == b.m_value);
                EXPECT_EQ(copy.m_pairs[k].m_first, source.m_pairs[k].m_first);
                EXPECT_EQ(copy.m_pairs[k].m_second, source.m_pairs[k].m_second);
                EXPECT_EQ(copy.m_fields[k].mp_field, FakeField(int(k)));
                // The copy holds no cached object; the source keeps its own.
                EXPECT_EQ(copy.m_fields[k].mp_cache, nullptr);
                EXPECT_NE(source.m_fields[k].mp_cache, nullptr);
            }
            EXPECT_EQ(copy.m_value, -42);
            EXPECT_EQ(live, int(c.count));
        }
        EXPECT_EQ(live, 0);
    }
}

int g_allowed = 0;
void* Limited(std::size_t bytes) { return g_allowed-- > 0 ? std::malloc(bytes) : nullptr; }

// The source needs three blocks; each can be the one that fails. What was
// built is released (the leak checker of the sanitised build sees it) and
// the source is untouched.
TEST(FieldEventStateTest, CopyThatFailsLeavesNothingBehind) {
    int live = 0;
    const FieldEventState source = Source(6, 7, 3, live);
    for (int allowed = 0; allowed < 3; ++allowed) {
        g_allowed = allowed;
        AlignedBufferAllocFn old = SetAlignedBufferAllocator(&Limited);
        bool failed = false;
        try {
            FieldEventState copy = CopyFieldScriptResult(source);
        } catch (const Common::BadAllocException& e) {
            failed = true;
            EXPECT_STREQ(e.GetMessage(), "Bad Allocation");
        }
        SetAlignedBufferAllocator(old);
        EXPECT_TRUE(failed) << allowed;
    }
    EXPECT_EQ(live, 3);
    EXPECT_EQ(source.m_fields.size(), 3u);
    EXPECT_NE(source.m_fields[2].mp_cache, nullptr);
}

TEST(FieldEventStateTest, AssigningAHandleDropsItsOwnCache) {
    int live = 0;
    FieldHandle a(FakeField(1));
    a.mp_cache = std::make_unique<CountedCache>(live);
    FieldHandle b(FakeField(2));
    b.mp_cache = std::make_unique<CountedCache>(live);
    b = a;
    EXPECT_EQ(b.mp_field, FakeField(1));
    EXPECT_EQ(b.mp_cache, nullptr);
    EXPECT_EQ(live, 1);
}

}  // namespace
}  // namespace kzr::PDF

// Pools of working elements: slot order, reuse, the sweep and its marks,
// destruction order, and the pool set.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/MutableBox.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Paginate/ObjectPools.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PoolSet.h"

namespace kzr::Layout {
namespace {

std::vector<std::string> g_pool_test_destroyed;

// The least working element: a name, and a log of its destruction.
class PoolTestElement final : public iMutableElement {
public:
    PoolTestElement(MutableObjectPool* pool, PaginationContext& context, std::string name)
        : iMutableElement(pool, context), m_name(std::move(name)) {}
    ~PoolTestElement() override { g_pool_test_destroyed.push_back(m_name); }

    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
    void Mark() { SetStateBits(e_mutable_alive_mark); }

    std::string m_name;
    char m_payload[40] = {};
};

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override { g_pool_test_destroyed.clear(); }

    PoolTestElement* Make(ObjectPoolManager& manager, const std::string& name) {
        MutableObjectPool& block = manager.FindFreePool();
        void* storage = block.Allocate();
        return ::new (storage) PoolTestElement(&block, m_context, name);
    }

    PaginationContextCore m_core;
    PaginationContext m_context{m_core};
};

TEST_F(PoolTest, SlotsGoOutInOrderAndANewBlockFollowsTheTwelfth) {
    SpecificObjectPoolManager<PoolTestElement> manager;
    std::vector<PoolTestElement*> made;
    for (int i = 0; i < 13; ++i) made.push_back(Make(manager, std::to_string(i)));
    ASSERT_EQ(manager.BlockCount(), 2u);
    MutableObjectPool& first = manager.Block(0);
    for (UInt32 i = 0; i < 12; ++i) EXPECT_EQ(first.ElementAt(i), made[i]) << i;
    EXPECT_EQ(manager.Block(1).ElementAt(0), made[12]);
    EXPECT_EQ(first.FreeCount(), 0u);
    EXPECT_EQ(first.LiveCount(), 12u);
    EXPECT_EQ(first.Capacity(), 12u);
    EXPECT_EQ(first.ElementSize(), sizeof(PoolTestElement));
    EXPECT_GE(first.BlockSize(), 12 * sizeof(PoolTestElement));
    EXPECT_EQ(m_core.m_element_counter, 13u);
}

TEST_F(PoolTest, TheLastSlotFreedIsTheNextHandedOut) {
    SpecificObjectPoolManager<PoolTestElement> manager;
    PoolTestElement* a = Make(manager, "a");
    PoolTestElement* b = Make(manager, "b");
    Make(manager, "c");
    b->DestroySelf();
    a->DestroySelf();
    EXPECT_EQ(g_pool_test_destroyed, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(static_cast<void*>(Make(manager, "d")), static_cast<void*>(a));
    EXPECT_EQ(static_cast<void*>(Make(manager, "e")), static_cast<void*>(b));
    EXPECT_EQ(manager.BlockCount(), 1u);
}

TEST_F(PoolTest, SweepDestroysTheUnmarkedAndClearsTheMarks) {
    SpecificObjectPoolManager<PoolTestElement> manager;
    Make(manager, "a");
    PoolTestElement* b = Make(manager, "b");
    Make(manager, "c");
    b->Mark();
    MutableObjectPool& block = manager.Block(0);
    EXPECT_EQ(block.Sweep(), 2 * sizeof(PoolTestElement));
    EXPECT_EQ(g_pool_test_destroyed, (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(b->IsValid());
    EXPECT_FALSE(b->IsMarkedAlive());
    EXPECT_FALSE(block.IsLive(0));
    EXPECT_TRUE(block.IsLive(1));
    EXPECT_EQ(block.FreeCount(), 11u);
    // No new marking: the survivor goes too; then nothing is left to look at.
    EXPECT_EQ(block.Sweep(), sizeof(PoolTestElement));
    EXPECT_EQ(block.Sweep(), 0u);
    EXPECT_EQ(block.FreeCount(), 12u);
}

TEST_F(PoolTest, ANeverUsedSlotHoldsNothing) {
    SpecificObjectPoolManager<PoolTestElement> manager;
    MutableObjectPool& block = manager.AddPool();
    EXPECT_FALSE(block.IsLive(5));
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.ElementAt(5));
    EXPECT_EQ(bytes[0], 0xFF);  // filled, so a stray read shows as released
    EXPECT_EQ(block.Sweep(), 0u);
}

TEST_F(PoolTest, DestroyingTheManagerGoesFromTheLastBlockUp) {
    {
        SpecificObjectPoolManager<PoolTestElement> manager;
        for (int i = 0; i < 14; ++i) Make(manager, std::to_string(i));
        manager.Block(0).ElementAt(1)->DestroySelf();  // "1" is already gone
        g_pool_test_destroyed.clear();
    }
    std::vector<std::string> expected = {"12", "13", "0"};
    for (int i = 2; i < 12; ++i) expected.push_back(std::to_string(i));
    EXPECT_EQ(g_pool_test_destroyed, expected);
}

TEST_F(PoolTest, SearchPrefersTheCurrentBlockThenTheHint) {
    SpecificObjectPoolManager<PoolTestElement> manager;
    std::vector<PoolTestElement*> made;
    for (int i = 0; i < 36; ++i) made.push_back(Make(manager, std::to_string(i)));
    ASSERT_EQ(manager.BlockCount(), 3u);
    made[3]->DestroySelf();  // block 0 has room again and becomes current
    EXPECT_EQ(manager.CurrentPool(), &manager.Block(0));
    EXPECT_EQ(static_cast<void*>(Make(manager, "x")), static_cast<void*>(made[3]));
    // All full: a fourth block.
    Make(manager, "y");
    EXPECT_EQ(manager.BlockCount(), 4u);
    EXPECT_EQ(manager.SearchHint(), 3);
}

// Thousands of full blocks: the search from the hint still takes the highest
// block with room, across the words of its room list.
TEST_F(PoolTest, SearchFindsTheHighestBlockWithRoomAmongThousandsOfFullOnes) {
    SpecificObjectPoolManager<PoolTestElement> manager;
    constexpr UInt32 kBlocks = 5000;
    std::vector<PoolTestElement*> made;
    made.reserve(kBlocks * ObjectPool::kSlots);
    for (UInt32 i = 0; i < kBlocks * ObjectPool::kSlots; ++i) made.push_back(Make(manager, ""));
    ASSERT_EQ(manager.BlockCount(), kBlocks);
    auto slot_of_block = [&](UInt32 block) { return made[block * ObjectPool::kSlots + 5]; };
    for (UInt32 block : {4170u, 7u, 4100u}) slot_of_block(block)->DestroySelf();
    EXPECT_EQ(manager.CurrentPool(), &manager.Block(4100));  // the last to get room
    for (UInt32 block : {4100u, 4170u, 7u}) {
        EXPECT_EQ(static_cast<void*>(Make(manager, "x")), static_cast<void*>(slot_of_block(block))) << block;
        EXPECT_EQ(manager.SearchHint(), block == 4100 ? Int32{kBlocks - 1} : Int32(block));
    }
    Make(manager, "y");
    EXPECT_EQ(manager.BlockCount(), kBlocks + 1);
    EXPECT_EQ(manager.SearchHint(), Int32{kBlocks});
    // A sweep gives every slot back; the highest block is found first again.
    EXPECT_EQ(manager.Sweep(), UInt64{kBlocks * ObjectPool::kSlots + 1} * sizeof(PoolTestElement));
    EXPECT_EQ(&manager.FindFreePool(), manager.CurrentPool());
    for (UInt32 block : {kBlocks, kBlocks - 1, kBlocks - 2}) {
        MutableObjectPool& found = manager.FindFreePool();
        ASSERT_EQ(found.BlockIndex(), block);
        while (found.HasRoom()) ::new (found.Allocate()) PoolTestElement(&found, m_context, "z");
    }
}

TEST_F(PoolTest, ASetHasThirtySixEmptyManagersBoundOnFirstUse) {
    PoolManagerSet set;
    for (std::size_t i = 0; i < PoolManagerSet::kManagerCount; ++i) {
        EXPECT_EQ(set.ManagerAt(i).BlockCount(), 0u);
        EXPECT_FALSE(set.ManagerAt(i).IsBound());
    }
    EXPECT_EQ(set.LiveCount(), 0u);
    EXPECT_EQ(set.Sweep(), 0u);
    EXPECT_THROW(set.ManagerAt(0).AddPool(), LayoutAssertException);  // no type yet

    static_assert(PoolIndex<NullElement>::value == 0 && PoolIndex<MutableReference>::value == 35, "set order");
    ObjectPoolManager& boxes = set.Manager<MutableBox>();
    EXPECT_EQ(&boxes, &set.ManagerAt(PoolIndex<MutableBox>::value));
    EXPECT_EQ(boxes.BoundElementSize(), sizeof(MutableBox));
    EXPECT_EQ(&set.Manager<MutableBox>(), &boxes);  // bound once
    MutableObjectPool& block = set.FindFreePool<MutableBox>();
    EXPECT_EQ(block.ElementSize(), sizeof(MutableBox));
    EXPECT_EQ(set.BlockBytes(), block.BlockSize());
    // A manager never takes a second type.
    EXPECT_THROW(boxes.BindElementType(&MakeSpecificObjectPool<PoolTestElement>, sizeof(PoolTestElement)),
                 LayoutAssertException);
}

}  // namespace
}  // namespace kzr::Layout

// The dirty-entry set: growth points, marks and their counter, tombstones,
// and probing among keys that share their home slot.
#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "SDF/DirtyObjectRegistry.h"

namespace kzr::SDF {
namespace {

// Keys are addresses that the set never follows: any distinct values do.
const Indirect* Key(std::uintptr_t n) { return reinterpret_cast<const Indirect*>(n); }

std::set<const Indirect*> KeysOf(const DirtyObjectRegistry& r) {
    std::set<const Indirect*> out;
    r.ForEach([&](Indirect* e, bool) { out.insert(e); });
    return out;
}

TEST(DirtyObjectRegistry, GrowsOnTheInsertThatFindsHalfTheSlotsLessOneUsed) {
    DirtyObjectRegistry r;
    EXPECT_EQ(r.SlotCount(), 32u);
    for (std::uintptr_t i = 1; i <= 15; ++i) r.MarkDirty(Key(i * 16));
    EXPECT_EQ(r.SlotCount(), 32u);
    // Marking a present key again is no insert.
    r.MarkDirty(Key(16));
    EXPECT_EQ(r.SlotCount(), 32u);
    r.MarkDirty(Key(16 * 16));
    EXPECT_EQ(r.SlotCount(), 64u);
    EXPECT_EQ(r.KeyCount(), 16u);
    for (std::uintptr_t i = 1; i <= 16; ++i) EXPECT_TRUE(r.IsMarked(Key(i * 16))) << i;
}

TEST(DirtyObjectRegistry, UnmarkKeepsTheKeyAndCountsIt) {
    DirtyObjectRegistry r;
    r.MarkDirty(Key(0x1000));
    r.MarkDirty(Key(0x2000));
    r.UnmarkDirty(Key(0x1000));
    r.UnmarkDirty(Key(0x1000));  // already clear: counted once
    r.UnmarkDirty(Key(0x3000));  // missing: nothing
    EXPECT_EQ(r.KeyCount(), 2u);
    EXPECT_EQ(r.UnmarkedCount(), 1u);
    EXPECT_TRUE(r.Contains(Key(0x1000)));
    EXPECT_FALSE(r.IsMarked(Key(0x1000)));
    EXPECT_FALSE(r.Contains(Key(0x3000)));

    r.MarkDirty(Key(0x1000));
    EXPECT_EQ(r.UnmarkedCount(), 0u);
    EXPECT_TRUE(r.IsMarked(Key(0x1000)));

    r.Clear();
    EXPECT_EQ(r.KeyCount(), 0u);
    EXPECT_EQ(r.SlotCount(), 32u);
    EXPECT_FALSE(r.Contains(Key(0x2000)));
}

TEST(DirtyObjectRegistry, AlignedNeighbouringKeysAreAllFound) {
    DirtyObjectRegistry r;
    std::vector<const Indirect*> keys;
    // Aligned addresses, as entries have: their low bits are all zero.
    for (std::uintptr_t i = 1; i <= 40; ++i) keys.push_back(Key(i * 4096));
    for (const Indirect* k : keys) r.MarkDirty(k);
    EXPECT_EQ(r.KeyCount(), 40u);
    EXPECT_EQ(r.SlotCount(), 128u);
    for (const Indirect* k : keys) EXPECT_TRUE(r.IsMarked(k));
    EXPECT_EQ(KeysOf(r), std::set<const Indirect*>(keys.begin(), keys.end()));
    EXPECT_FALSE(r.Contains(Key(41 * 4096)));
}

TEST(DirtyObjectRegistry, ForgottenKeysLeaveTheProbeChainIntact) {
    DirtyObjectRegistry r;
    for (std::uintptr_t i = 1; i <= 10; ++i) r.MarkDirty(Key(i * 4096));
    r.UnmarkDirty(Key(3 * 4096));
    // Forgotten keys leave tombstones: keys probed past them stay reachable.
    r.Forget(Key(1 * 4096));
    r.Forget(Key(3 * 4096));
    r.Forget(Key(99 * 4096));  // missing: nothing
    EXPECT_EQ(r.KeyCount(), 8u);
    EXPECT_EQ(r.UnmarkedCount(), 0u);
    EXPECT_FALSE(r.Contains(Key(1 * 4096)));
    for (std::uintptr_t i = 4; i <= 10; ++i) EXPECT_TRUE(r.IsMarked(Key(i * 4096))) << i;
    EXPECT_EQ(KeysOf(r).size(), 8u);

    // A forgotten key can come back, and growth drops the tombstones.
    r.MarkDirty(Key(1 * 4096));
    for (std::uintptr_t i = 11; i <= 40; ++i) r.MarkDirty(Key(i * 4096));
    EXPECT_EQ(r.KeyCount(), 39u);
    EXPECT_EQ(KeysOf(r).size(), 39u);
    EXPECT_TRUE(r.Contains(Key(1 * 4096)));
    EXPECT_FALSE(r.Contains(Key(3 * 4096)));

    // Many tombstones among few keys: the next insert rebuilds the table.
    DirtyObjectRegistry t;
    for (std::uintptr_t round = 0; round < 100; ++round) {
        t.MarkDirty(Key((round + 1) * 16));
        t.Forget(Key((round + 1) * 16));
    }
    EXPECT_EQ(t.KeyCount(), 0u);
    EXPECT_EQ(t.SlotCount(), 32u);
}

}  // namespace
}  // namespace kzr::SDF

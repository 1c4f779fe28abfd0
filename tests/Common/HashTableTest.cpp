/*
 * Checks an open-addressing hash table with UInt32 keys through its slots as well as its answers.
 * The fixed cases use small tables and chosen keys, so the bucket count, the slot a key lands in
 * and the marks left by erasing can be worked out by hand. Tests that look at slot positions call
 * Rehash first, because a key's first slot depends on the bucket count. Many of the numbers follow
 * from one load rule: live and erased slots together stay below half of the buckets. A long random
 * run then compares the table with std::unordered_map.
 */
#include "Common/HashTable.h"

#include <random>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"

namespace kzr {
namespace {

using Set = HashTableProbing<UInt32, UInt8>;
using Map = HashTableProbing<UInt32, UInt32>;

struct RehashCase {
    // The expected count is the smallest power of two that is at least twice n: 3 gives 6, rounded
    // up to 8. An n of 0 follows its own rule, 16 buckets for a table without slots and twice the
    // present count otherwise.
    UInt32 start;  // Rehash argument that sizes the table first; 0 = no slots
    UInt32 n;
    UInt32 buckets;
};

class HashTableRehash : public ::testing::TestWithParam<RehashCase> {};

TEST_P(HashTableRehash, ChoosesThePowerOfTwo) {
    const RehashCase c = GetParam();
    Set t;
    if (c.start != 0) t.Rehash(c.start);
    t.Rehash(c.n);
    EXPECT_EQ(t.GetBucketCount(), c.buckets);
    for (UInt32 i = 0; i < t.GetBucketCount(); ++i) EXPECT_EQ(t.GetSlot(i).key, Set::kEmptyKey);
}

INSTANTIATE_TEST_SUITE_P(Cases, HashTableRehash,
                         ::testing::Values(RehashCase{0, 16, 32}, RehashCase{0, 256, 512},
                                           RehashCase{0, 1, 2}, RehashCase{0, 3, 8},
                                           RehashCase{0, 0, 16},    // a table without slots
                                           RehashCase{16, 0, 64},   // 32 buckets double
                                           RehashCase{256, 4, 8}));  // shrinks when empty

TEST(HashTable, ProbesTriangularly) {
    Set t;
    t.Rehash(16);
    // With 32 buckets these keys all have remainder 0, so each starts at slot 0 and steps past the
    // ones stored before it. A different first slot or step order fails here even if lookups would
    // still succeed.
    for (UInt32 key : {0u, 32u, 64u, 96u}) EXPECT_TRUE(t.Insert(key));
    // 0, 0+1, 0+3, 0+6
    EXPECT_EQ(t.GetSlot(0).key, 0u);
    EXPECT_EQ(t.GetSlot(1).key, 32u);
    EXPECT_EQ(t.GetSlot(3).key, 64u);
    EXPECT_EQ(t.GetSlot(6).key, 96u);
    EXPECT_EQ(t.GetSlot(3).value, 1);
    EXPECT_EQ(t.GetSlot(2).key, Set::kEmptyKey);
    EXPECT_EQ(t.GetSlot(2).value, 0);
    // Wrapping past the end: 31, then 31+1 = 0 is taken, 31+3 = 2.
    EXPECT_TRUE(t.Insert(31));
    EXPECT_TRUE(t.Insert(63));
    EXPECT_EQ(t.GetSlot(31).key, 31u);
    EXPECT_EQ(t.GetSlot(2).key, 63u);
}

TEST(HashTable, SixteenthKeyDoublesBeforeItIsStored) {
    Set t;
    t.Rehash(16);
    // Twice 15 is 30, still below 32. A sixteenth key would make it 32, and exactly half full
    // already breaks the load rule, so that insert has to grow the table to 64 first.
    for (UInt32 key = 0; key < 15; ++key) t.Insert(key * 7);
    EXPECT_EQ(t.GetBucketCount(), 32u);
    EXPECT_EQ(t.GetElementCount(), 15);
    t.Insert(1000);
    EXPECT_EQ(t.GetBucketCount(), 64u);
    EXPECT_EQ(t.GetElementCount(), 16);
    for (UInt32 key = 0; key < 15; ++key) EXPECT_TRUE(t.Contains(key * 7));
    EXPECT_TRUE(t.Contains(1000));
}

TEST(HashTable, FirstInsertSizesATableWithoutSlots) {
    Set t;
    EXPECT_FALSE(t.Contains(5));
    EXPECT_TRUE(t.Insert(5));
    EXPECT_EQ(t.GetBucketCount(), 16u);
    EXPECT_TRUE(t.Contains(5));
}

TEST(HashTable, RepeatedInsertChangesNothing) {
    Map t;
    t.Rehash(256);
    EXPECT_TRUE(t.Insert(42, 7));
    EXPECT_FALSE(t.Insert(42, 9));
    EXPECT_FALSE(t.Insert(42));
    EXPECT_EQ(t.GetElementCount(), 1);
    ASSERT_NE(t.Find(42), nullptr);
    EXPECT_EQ(*t.Find(42), 7u);
}

TEST(HashTable, TheEmptyMarkerIsNoKey) {
    Set t;
    t.Rehash(16);
    // Stored as a key, the marker would make its slot look unused, so Insert throws. Contains and
    // Erase simply answer false for it, and 0xFFFFFFFE is the largest usable key.
    EXPECT_THROW(t.Insert(0xFFFFFFFFu), Common::Exception);
    EXPECT_EQ(t.GetElementCount(), 0);
    EXPECT_FALSE(t.Contains(0xFFFFFFFFu));
    EXPECT_FALSE(t.Erase(0xFFFFFFFFu));
    EXPECT_TRUE(t.Insert(0xFFFFFFFEu));
    EXPECT_TRUE(t.Contains(0xFFFFFFFEu));
}

TEST(HashTable, RehashBelowTheElementCountStillHoldsThemAll) {
    Map t;
    t.Rehash(256);
    // Multiples of 1024 start at slot 0 in 512 buckets and in 256, so all hundred keys share one
    // probe path and collide again when they are moved. Rehash(1) alone would ask for 2 buckets;
    // the 100 keys held raise that to 256.
    for (UInt32 key = 0; key < 100; ++key) t.Insert(key * 1024, key);
    t.Rehash(1);
    EXPECT_EQ(t.GetBucketCount(), 256u);  // 100 < 256 / 2
    EXPECT_EQ(t.GetElementCount(), 100);
    for (UInt32 key = 0; key < 100; ++key) {
        ASSERT_NE(t.Find(key * 1024), nullptr);
        EXPECT_EQ(*t.Find(key * 1024), key);
    }
}

TEST(HashTable, OversizedSlotArraysAreRefusedAndTheTableKept) {
    Set t;
    t.Rehash(16);
    t.Insert(3);
    // 2^29 slots of 8 bytes pass the containers' limit; 2^32 and 2^33 slots
    // do not even fit the bucket count.
    for (UInt32 n : {0x10000000u, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_THROW(t.Rehash(n), StorageCapacityException) << n;
        // A refused size must leave the old slots and their key as they were, so nothing may be
        // dropped before the request is known to succeed.
        EXPECT_EQ(t.GetBucketCount(), 32u);
        EXPECT_TRUE(t.Contains(3));
    }
}

TEST(HashTable, EraseLeavesLaterKeysOfTheProbeReachable) {
    Map t;
    t.Rehash(16);
    for (UInt32 key : {0u, 32u, 64u, 96u}) t.Insert(key, key + 1);
    // Slot 1 is marked as erased, not emptied. Key 96 was stored by way of slots 0, 1, 3 and 6,
    // and an empty slot 1 would end its lookup too early.
    EXPECT_TRUE(t.Erase(32));
    EXPECT_FALSE(t.Erase(32));
    EXPECT_TRUE(t.IsErased(1));
    EXPECT_FALSE(t.Contains(32));
    ASSERT_NE(t.Find(96), nullptr);  // probe passes over slot 1
    EXPECT_EQ(*t.Find(96), 97u);
    EXPECT_EQ(t.GetElementCount(), 3);
    // A new key of the same probe reuses the erased slot.
    EXPECT_TRUE(t.Insert(128, 5));
    EXPECT_EQ(t.GetSlot(1).key, 128u);
    EXPECT_FALSE(t.IsErased(1));
}

TEST(HashTable, ChurnOfErasedKeysDoesNotGrowTheTable) {
    Set t;
    t.Rehash(256);
    // At most 51 keys are live at once, but each erase leaves a mark. Keys 0 to 255 touch 256
    // different slots, half of 512, so from there on the marks must be cleared without doubling
    // the table.
    for (UInt32 key = 0; key < 100000; ++key) {
        t.Insert(key);
        if (key >= 50) {
            ASSERT_TRUE(t.Erase(key - 50));
        }
    }
    EXPECT_EQ(t.GetBucketCount(), 512u);
    EXPECT_EQ(t.GetElementCount(), 50);
    for (UInt32 key = 100000 - 50; key < 100000; ++key) EXPECT_TRUE(t.Contains(key));
}

TEST(HashTable, ClearKeepsTheBuckets) {
    Set t;
    t.Rehash(16);
    for (UInt32 key = 0; key < 10; ++key) t.Insert(key);
    t.Erase(4);
    t.Clear();
    EXPECT_EQ(t.GetBucketCount(), 32u);
    EXPECT_EQ(t.GetElementCount(), 0);
    EXPECT_FALSE(t.Contains(1));
    // IsErased takes a slot index; key 4 sat in slot 4 of 32. Clear has to remove the marks along
    // with the keys, since marks count towards the load.
    EXPECT_FALSE(t.IsErased(4));
}

// Random inserts, erases and lookups against std::unordered_map, with keys
// drawn from a small range (many repeats) and from multiples of 4096 (long
// probes: they share their low bits).
TEST(HashTable, AgreesWithStdUnorderedMapOnRandomWork) {
    std::mt19937 rng(20240611u);
    Map table;
    table.Rehash(16);
    std::unordered_map<UInt32, UInt32> reference;

    auto draw_key = [&rng]() -> UInt32 {
        switch (rng() % 3) {
            case 0: return rng() % 2000;
            case 1: return (rng() % 500) * 4096u;
            // The remainder is at most 0xFFFFFFFE, so the empty marker, on which Insert throws, is
            // never drawn.
            default: return rng() % 0xFFFFFFFFu;
        }
    };

    for (int step = 0; step < 200000; ++step) {
        const UInt32 key = draw_key();
        const UInt32 op = rng() % 10;
        if (op < 5) {
            const UInt32 value = rng();
            const bool added = table.Insert(key, value);
            // emplace leaves the value of a key already present alone, as Insert does, so the two
            // keep holding the same values after a repeat.
            ASSERT_EQ(added, reference.emplace(key, value).second) << step;
        } else if (op < 8) {
            ASSERT_EQ(table.Erase(key), reference.erase(key) == 1) << step;
        } else {
            const UInt32* found = table.Find(key);
            const auto it = reference.find(key);
            ASSERT_EQ(found != nullptr, it != reference.end()) << step;
            if (found) {
                ASSERT_EQ(*found, it->second) << step;
            }
        }
        ASSERT_EQ(static_cast<std::size_t>(table.GetElementCount()), reference.size());

        if (step % 20000 == 0 || step == 199999) {
            std::size_t seen = 0;
            table.ForEach([&](UInt32 k, UInt32 v) {
                ++seen;
                const auto it = reference.find(k);
                // A failed ASSERT here returns from the callback only, and the walk goes on. The
                // count compared after it catches entries that were skipped or visited twice.
                ASSERT_NE(it, reference.end()) << k;
                EXPECT_EQ(it->second, v) << k;
            });
            EXPECT_EQ(seen, reference.size());
            // The probe's guarantee: fewer than half of the slots in use.
            UInt32 erased = 0;
            for (UInt32 i = 0; i < table.GetBucketCount(); ++i) erased += table.IsErased(i);
            EXPECT_LT(2 * (UInt64{seen} + erased), table.GetBucketCount());
        }
    }
}

}  // namespace
}  // namespace kzr

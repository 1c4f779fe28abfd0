/*
 * Exercises a set of names that keeps new entries in a short recent list and moves them into a
 * sorted part once there are more than eight. The tests add names, look them up and read the two
 * counts to see which part holds them. They cover near misses, duplicates, keys with zero bytes
 * and use from several threads.
 */
#include "Filters/SortedNameSet.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kzr::Filters {
namespace {

TEST(SortedNameSet, RecentEntriesMergeAfterTheEighth) {
    SortedNameSet set;
    EXPECT_FALSE(set.Contains("x"));  // empty
    const std::vector<std::string> names = {"Times", "Arial", "Courier", "Symbol", "Helvetica",
                                            "Zapf",  "Bold",  "Ar",      "Arial Black"};
    int objects[9];
    for (int i = 0; i < 8; ++i) set.Add(&objects[i], names[i]);
    EXPECT_TRUE(set.Contains("Courier"));
    EXPECT_EQ(set.GetSortedCount(), 0u);  // eight are only scanned
    EXPECT_EQ(set.GetRecentCount(), 8u);

    set.Add(&objects[8], names[8]);
    EXPECT_FALSE(set.Contains("Arial B"));  // a prefix of a key is no match
    EXPECT_EQ(set.GetSortedCount(), 9u);
    EXPECT_EQ(set.GetRecentCount(), 0u);
    for (const std::string& n : names) EXPECT_TRUE(set.Contains(n)) << n;
    for (const char* n : {"", "A", "Arial Blacker", "arial", "Zapf ", "Tim"}) EXPECT_FALSE(set.Contains(n)) << n;

    // Later entries are found while recent, and after the next merge.
    set.Add(&objects[0], "Wingdings");
    EXPECT_TRUE(set.Contains("Wingdings"));
    EXPECT_EQ(set.GetRecentCount(), 1u);
}

TEST(SortedNameSet, DuplicateKeysAreHarmless) {
    SortedNameSet set(false);
    // Two owners share one key, added six times; with the five other names that makes eleven
    // entries.
    int a, b;
    for (int i = 0; i < 6; ++i) set.Add(i % 2 ? &a : &b, "Same");
    for (const char* n : {"Other", "Same2", "Sam", "Z", "A"}) set.Add(&a, n);
    EXPECT_TRUE(set.Contains("Same"));
    // Duplicates are kept, not folded, and one lookup has moved all eleven across.
    EXPECT_EQ(set.GetSortedCount(), 11u);
    EXPECT_TRUE(set.Contains("Same"));
    EXPECT_FALSE(set.Contains("Samf"));
}

TEST(SortedNameSet, KeysWithZeroBytesAreFound) {
    // Keys that differ only after a zero byte must stay apart in the order.
    SortedNameSet set;
    std::vector<std::string> keys;
    // Adding from z down to a gives the merge 26 keys in reverse order. The length 2 is needed, or
    // the string would stop before its zero byte.
    for (char c = 'z'; c >= 'a'; --c) keys.push_back(std::string("k\0", 2) + c);
    for (const std::string& k : keys) set.Add(nullptr, k);
    for (const std::string& k : keys) EXPECT_TRUE(set.Contains(k)) << k.substr(2);
    // The literal is split because \00 would be read as one octal escape and the digit would be
    // lost.
    EXPECT_FALSE(set.Contains(std::string("k\0" "0", 3)));
    EXPECT_FALSE(set.Contains("k"));
}

TEST(SortedNameSet, ConcurrentAddsAndLookups) {
    SortedNameSet set;
    constexpr int kThreads = 4, kNames = 500;
    std::vector<std::vector<std::string>> names(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kNames; ++i) names[t].push_back("font-" + std::to_string(t) + "-" + std::to_string(i));
    }
    std::vector<int> misses(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value, since the loop goes on changing it. Each thread touches
        // only its own names and its own miss counter, which leaves the set as the one object they
        // contend for.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kNames; ++i) {
                set.Add(nullptr, names[t][i]);
                if (!set.Contains(names[t][i])) ++misses[t];
                // An older name must still be found after merges caused by other threads.
                if (i > 0 && !set.Contains(names[t][i / 2])) ++misses[t];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(misses[t], 0);
    // How the 2000 entries split between the parts depends on timing, so just the sum is fixed.
    EXPECT_EQ(set.GetSortedCount() + set.GetRecentCount(), std::size_t{kThreads * kNames});
}

}  // namespace
}  // namespace kzr::Filters

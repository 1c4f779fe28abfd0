#include "FontSupport/FontconfigFamilyIndex.h"

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontSupport/FontConfigLimits.h"

namespace kzr::PDF {
namespace {

// Walking a set from its last font to its first, as the set-up does, leaves
// each name with its lowest position; checked against a map over random
// sets with repeated names, at every step (pending and sorted entries alike).
TEST(FontconfigFamilyIndexTest, AgreesWithAMapThroughEveryConsolidation) {
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        const int fonts = 1 + static_cast<int>(rng() % 200);
        std::vector<std::vector<std::string>> families(fonts);
        for (auto& names : families) {
            const int count = 1 + static_cast<int>(rng() % 3);
            // Names that share prefixes, so that order and equality both matter.
            for (int k = 0; k < count; ++k) names.push_back("Fam" + std::string(rng() % 3, 'x') + std::to_string(rng() % 40));
        }
        FontconfigFamilyIndex index;
        index.Reserve(static_cast<UInt32>(fonts));
        std::map<std::string, UInt32> model;
        for (int pos = fonts - 1; pos >= 0; --pos) {
            for (const std::string& name : families[pos]) {
                index.Set(name, static_cast<UInt32>(pos));
                model[name] = static_cast<UInt32>(pos);
                ASSERT_LE(index.GetPendingCount(), kFamilyIndexPendingMax + 1);
                for (const auto& [n, p] : model) ASSERT_EQ(index.Find(n), p) << n;
            }
        }
        index.Consolidate();
        EXPECT_EQ(index.GetPendingCount(), 0u);
        EXPECT_EQ(index.GetSortedCount(), model.size());
        const auto& sorted = index.GetSorted();
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                                   [](const auto& a, const auto& b) { return a.name < b.name; }));
        EXPECT_EQ(index.Find("Fam"), -1);       // a prefix of names is no name
        EXPECT_EQ(index.Find("Famxxx99"), -1);  // never made
    }
}

TEST(FontconfigFamilyIndexTest, ShorterNameFirstOnACommonPrefixAndBytesCompared) {
    FontconfigFamilyIndex index;
    const char* names[] = {"DejaVu Sans Mono", "DejaVu Sans", "DejaVu", "dejavu sans", "DejaVu Sans\xC3\xA9"};
    UInt32 pos = 0;
    for (const char* n : names) index.Set(n, pos++);
    index.Consolidate();
    const auto& sorted = index.GetSorted();
    ASSERT_EQ(sorted.size(), 5u);
    EXPECT_EQ(sorted[0].name, StringRef("DejaVu"));
    EXPECT_EQ(sorted[1].name, StringRef("DejaVu Sans"));
    EXPECT_EQ(index.Find("dejavu sans"), 3);  // case matters
    EXPECT_EQ(index.Find("DejaVu Sans\xC3\xA9"), 4);
    index.Clear();
    EXPECT_EQ(index.Find("DejaVu"), -1);
}

}  // namespace
}  // namespace kzr::PDF

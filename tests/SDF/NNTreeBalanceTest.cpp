// Name and number trees grown by thousands of insertions in random order:
// after each step every node's "Limits" spans exactly the keys below it, the
// tree keeps its B-tree shape (leaves at one depth, node sizes within the
// split bounds, depth logarithmic in the key count), and the result reads
// back in key order through the iterator and by search.
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SDF/Indirect.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/NNTreeCheck.h"

namespace kzr::SDF {
namespace {

using test::BalancedAfterInsertion;
using test::CheckKey;
using test::ShapeOf;
using test::TreeShape;

constexpr int kInsertions = 5000;

// Every step up to this many insertions is checked (the first leaf, root
// and inner splits happen there), then every kSparseCheck-th.
constexpr int kDenseChecks = 600;
constexpr int kSparseCheck = 250;

std::string RandomBytes(std::mt19937& rng) {
    // Short keys over all byte values: 0x00 and 0xFF, prefixes of one
    // another and repeats are all common.
    std::string key(rng() % 9, '\0');
    for (char& c : key) c = static_cast<char>(rng() % 4 == 0 ? "\x00\x7F\x80\xFF"[rng() % 4] : 'a' + rng() % 6);
    return key;
}

double RandomNumber(std::mt19937& rng) {
    const int whole = static_cast<int>(rng() % 200001) - 100000;
    return rng() % 5 == 0 ? whole + 0.25 * (1 + rng() % 3) : whole;
}

struct Grown {
    std::map<CheckKey, double> model;  // key to the last value put
    std::string failure;               // first check that failed, with its step
};

void CheckStep(Obj* root, bool names, const Grown& g, int step, std::string& failure) {
    if (!failure.empty()) return;
    const TreeShape shape = ShapeOf(root, names);
    const ::testing::AssertionResult balanced = BalancedAfterInsertion(shape);
    if (!balanced) {
        failure = "step " + std::to_string(step) + ": " + balanced.message();
    } else if (shape.keys.size() != g.model.size()) {
        failure = "step " + std::to_string(step) + ": " + std::to_string(shape.keys.size()) + " keys, want " +
                  std::to_string(g.model.size());
    }
}

class NNTreeBalance : public ::testing::TestWithParam<bool> {};

TEST_P(NNTreeBalance, RandomInsertionsKeepLimitsShapeAndOrder) {
    const bool names = GetParam();
    SDFDoc doc;
    Indirect* root = SDFDoc::CreateIndirectDict(doc);
    std::mt19937 rng(names ? 2024 : 4202);
    Grown g;
    for (int i = 1; i <= kInsertions; ++i) {
        CheckKey key;
        if (names) {
            key.bytes = RandomBytes(rng);
            NNTreeIterator::PutNode(root, StringRef(key.bytes.data(), static_cast<UInt32>(key.bytes.size())),
                                    new Number(i));
        } else {
            key.is_number = true;
            key.number = RandomNumber(rng);
            NNTreeIterator::PutNode(root, Number(key.number), new Number(i));
        }
        g.model[key] = i;
        if (i <= kDenseChecks || i % kSparseCheck == 0 || i == kInsertions) CheckStep(root, names, g, i, g.failure);
    }
    EXPECT_EQ(g.failure, "");

    const TreeShape shape = ShapeOf(root, names);
    ASSERT_GE(*shape.leaf_depths.begin(), 2u) << "the run should grow inner levels";
    ASSERT_EQ(shape.keys.size(), g.model.size());

    // In order through the iterator, with the last value of each key.
    NNTreeIterator it = NNTreeIterator::Begin(root, names);
    for (const auto& [key, value] : g.model) {
        ASSERT_FALSE(it.IsEnd());
        EXPECT_EQ(test::ObjReader::KeyOf(*it.Key()), key) << key.Text();
        EXPECT_EQ(it.Value()->GetNumber(), value) << key.Text();
        it.Next();
    }
    EXPECT_TRUE(it.IsEnd());

    // And by search: every key present, neighbours absent.
    for (const auto& [key, value] : g.model) {
        NNTreeIterator hit;
        if (names) {
            hit = NNTreeIterator::FindImplNames(root, StringRef(key.bytes.data(), static_cast<UInt32>(key.bytes.size())));
            const std::string longer = key.bytes + '\x01';
            if (!g.model.count(CheckKey{false, 0, longer})) {
                EXPECT_TRUE(NNTreeIterator::FindImplNames(root, StringRef(longer.data(), static_cast<UInt32>(longer.size())))
                                .IsEnd());
            }
        } else {
            if (key.number != static_cast<Int32>(key.number)) continue;  // the search takes whole numbers
            hit = NNTreeIterator::FindImpl(root, static_cast<Int32>(key.number));
        }
        ASSERT_FALSE(hit.IsEnd()) << key.Text();
        EXPECT_EQ(hit.Value()->GetNumber(), value) << key.Text();
    }
    if (!names) {
        EXPECT_TRUE(NNTreeIterator::FindImpl(root, 100001).IsEnd());
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, NNTreeBalance, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Names" : "Numbers"; });

// Ascending and descending runs are the worst orders for a splitting tree:
// each split leaves one half that never grows again.
TEST(NNTreeBalanceOrder, SortedRunsStayWithinTheBounds) {
    for (const bool ascending : {true, false}) {
        SDFDoc doc;
        Indirect* root = SDFDoc::CreateIndirectDict(doc);
        for (int i = 0; i < 4000; ++i) {
            const int key = ascending ? i : 4000 - i;
            NNTreeIterator::PutNode(root, Number(key), new Number(key));
        }
        const TreeShape shape = ShapeOf(root, false);
        EXPECT_TRUE(BalancedAfterInsertion(shape)) << (ascending ? "ascending" : "descending");
        EXPECT_EQ(shape.keys.size(), 4000u);
    }
}

}  // namespace
}  // namespace kzr::SDF

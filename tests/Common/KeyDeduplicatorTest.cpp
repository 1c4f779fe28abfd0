#include "Common/KeyDeduplicator.h"

#include <functional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kzr {
namespace {

using StrPair = std::pair<std::string, std::string>;

struct StringCase {
    const char* name;
    std::string wanted;
    std::set<std::string> taken;
    std::string expected;
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class StringDedup : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringDedup, AnswersFirstFreeKey) {
    const StringCase& c = GetParam();
    SimpleStringDeduplicator dedup([&](const std::string& key) { return c.taken.count(key) != 0; });
    EXPECT_EQ(dedup.MakeUnique(c.wanted), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringDedup,
    ::testing::Values(
        StringCase{"FreeKeyUnchanged", "Note", {"Other", "Note_1"}, "Note"},
        StringCase{"SkipsTakenNumbers", "Note", {"Note", "Note_1"}, "Note_2"},
        // Each candidate is built from the wanted key, not the previous one.
        StringCase{"NoChainedSuffixes", "Note", {"Note", "Note_1", "Note_1_1"}, "Note_2"},
        StringCase{"GapIsFilled", "Note", {"Note", "Note_2"}, "Note_1"},
        StringCase{"EmptyKeyTaken", "", {""}, "_1"},
        StringCase{"EmptyKeyFree", "", {"_1"}, ""},
        StringCase{"KeyWithZeroByte", std::string("a\0b", 3), {std::string("a\0b", 3)},
                   std::string("a\0b_1", 5)},
        StringCase{"TenthNumber", "P", {"P", "P_1", "P_2", "P_3", "P_4", "P_5", "P_6", "P_7", "P_8", "P_9"},
                   "P_10"}));

TEST(KeyDeduplicator, TestSeesEachCandidateOnce) {
    std::vector<std::string> asked;
    SimpleStringDeduplicator dedup([&](const std::string& key) {
        asked.push_back(key);
        return asked.size() < 4;
    });
    EXPECT_EQ(dedup.MakeUnique("Sect"), "Sect_3");
    EXPECT_EQ(asked, (std::vector<std::string>{"Sect", "Sect_1", "Sect_2", "Sect_3"}));
}

TEST(KeyDeduplicator, RemembersNothingBetweenCalls) {
    std::set<std::string> structure{"Note"};
    SimpleStringDeduplicator dedup([&](const std::string& key) { return structure.count(key) != 0; });
    for (const char* expected : {"Note_1", "Note_2", "Note_3"}) {
        const std::string key = dedup.MakeUnique("Note");
        EXPECT_EQ(key, expected);
        structure.insert(key);
    }
    EXPECT_EQ(dedup.MakeUnique("Fresh"), "Fresh");
}

TEST(KeyDeduplicator, PairNumbersOnlyTheFirstString) {
    std::set<StrPair> taken{{"Caption", "P"}, {"Caption_1", "Div"}};
    StrMapKeyDeduplicator dedup([&](const StrPair& key) { return taken.count(key) != 0; });
    EXPECT_EQ(dedup.MakeUnique({"Caption", "P"}), StrPair("Caption_1", "P"));
    EXPECT_EQ(dedup.MakeUnique({"Caption", "Div"}), StrPair("Caption", "Div"));
    taken.insert({"Caption", "Div"});
    EXPECT_EQ(dedup.MakeUnique({"Caption", "Div"}), StrPair("Caption_2", "Div"));
    taken.insert({"", ""});
    EXPECT_EQ(dedup.MakeUnique({"", ""}), StrPair("_1", ""));
}

TEST(KeyDeduplicator, FailuresOfTheTestPassThrough) {
    SimpleStringDeduplicator empty_test{SimpleStringDeduplicator::TakenTest()};
    EXPECT_THROW(empty_test.MakeUnique("Note"), std::bad_function_call);

    int calls = 0;
    SimpleStringDeduplicator throwing([&](const std::string& key) -> bool {
        if (++calls == 3) throw std::runtime_error("lookup failed");
        return true;
    });
    EXPECT_THROW(throwing.MakeUnique(std::string(100, 'k')), std::runtime_error);
    EXPECT_EQ(calls, 3);
}

using ByteKey = FlexVector<unsigned char, 0u>;

ByteKey Bytes(const std::string& s) {
    ByteKey key;
    key.AssignBytes(s.data(), UInt32(s.size()));
    return key;
}

TEST(KeyDeduplicator, ByteKeysKeepZeroBytesAndGetSuffixBytes) {
    std::set<std::string> taken{std::string("ab\0c", 4), std::string("ab\0c_1", 6), "", "_1"};
    std::vector<std::string> asked;
    SimpleByteStrDeduplicator dedup([&](const ByteKey& key) {
        asked.push_back(key.AsStringRef().ToString());
        return taken.count(asked.back()) != 0;
    });

    const ByteKey answer = dedup.MakeUnique(Bytes(std::string("ab\0c", 4)));
    EXPECT_EQ(answer.AsStringRef().ToString(), std::string("ab\0c_2", 6));
    EXPECT_EQ(answer.data()[answer.size()], 0);  // still usable as text
    EXPECT_EQ(asked, (std::vector<std::string>{std::string("ab\0c", 4), std::string("ab\0c_1", 6),
                                               std::string("ab\0c_2", 6)}));

    EXPECT_EQ(dedup.MakeUnique(ByteKey()).AsStringRef().ToString(), "_2");
    EXPECT_EQ(dedup.MakeUnique(Bytes("free")).AsStringRef().ToString(), "free");

    // Longer than the first heap block: the candidate grows past it.
    const std::string long_key(200, 'x');
    taken.insert(long_key);
    EXPECT_EQ(dedup.MakeUnique(Bytes(long_key)).AsStringRef().ToString(), long_key + "_1");
}

TEST(KeyDeduplicator, ByteKeyGiveUpAnswersEmptyVector) {
    class NeverDedup : public KeyDeduplicator<ByteKey> {
    public:
        using KeyDeduplicator::KeyDeduplicator;

    protected:
        CandidateGenerator MakeCandidateGenerator(const ByteKey&) const override {
            return [](ByteKey&) { return false; };
        }
    };
    NeverDedup dedup([](const ByteKey&) { return true; });
    const ByteKey answer = dedup.MakeUnique(Bytes("taken"));
    EXPECT_TRUE(answer.empty());
}

// A generator that gives up makes the answer an empty key; an empty generator
// is a programming error reported by the standard library.
class LimitedDeduplicator : public KeyDeduplicator<std::string> {
public:
    LimitedDeduplicator(TakenTest test, int limit, bool empty_generator)
        : KeyDeduplicator(std::move(test)), m_limit(limit), m_empty(empty_generator) {}

protected:
    CandidateGenerator MakeCandidateGenerator(const std::string& wanted) const override {
        if (m_empty) return {};
        return [wanted, left = m_limit](std::string& candidate) mutable {
            if (left-- == 0) return false;
            candidate = wanted + "+";
            return true;
        };
    }

private:
    int m_limit;
    bool m_empty;
};

TEST(KeyDeduplicator, GeneratorGivingUpAnswersEmptyKey) {
    auto all_taken = [](const std::string&) { return true; };
    EXPECT_EQ(LimitedDeduplicator(all_taken, 3, false).MakeUnique("Key"), "");
    EXPECT_EQ(LimitedDeduplicator([](const std::string& k) { return k == "Key"; }, 3, false).MakeUnique("Key"),
              "Key+");
    EXPECT_THROW(LimitedDeduplicator(all_taken, 3, true).MakeUnique("Key"), std::bad_function_call);
    // A free wanted key never needs the generator.
    EXPECT_EQ(LimitedDeduplicator([](const std::string&) { return false; }, 0, true).MakeUnique("Key"), "Key");
}

TEST(KeyDeduplicator, SuffixIsPrintedAsSignedAndStopsBeforeRepeating) {
    struct SuffixCase {
        UInt32 counter;
        const char* text;
    };
    for (const SuffixCase& c : {SuffixCase{0, "_1"}, SuffixCase{41, "_42"}, SuffixCase{0x7FFFFFFE, "_2147483647"},
                                SuffixCase{0x7FFFFFFF, "_-2147483648"}, SuffixCase{0xFFFFFFFE, "_-1"}}) {
        UInt32 counter = c.counter;
        char text[16];
        UInt32 length = 0;
        ASSERT_TRUE(detail::NextKeySuffix(counter, text, length));
        EXPECT_EQ(std::string(text, length), c.text);
        EXPECT_EQ(counter, c.counter + 1);
    }
    // After 2^32 - 1 numbers the next would wrap to _0, _1, ... again.
    UInt32 counter = 0xFFFFFFFF;
    char text[16];
    UInt32 length = 0;
    EXPECT_FALSE(detail::NextKeySuffix(counter, text, length));
    EXPECT_EQ(counter, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kzr

#include "Common/FuzzyMatch.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "Common/TextMatchLimits.h"

namespace kzr {
namespace {

struct FuzzyCase {
    const char* pattern;
    const char* text;
    bool matched;
    Int32 score;
    Int32 run;
};

TEST(FuzzyMatchTest, ScoresOfTheDocumentedCases) {
    const FuzzyCase cases[] = {
        {"ab", "ab", true, 17, 2},     // 2 - 0, then 10 at the start and 5 adjacent
        {"z", "ab", false, -5, 0},     // 1 - 3, two unmatched, one pattern byte left
        {"", "ab", true, -4, 0},       // -2 and two unmatched
        {"ab", "", false, -4, 0},      // -2 and two pattern bytes left
        {"AB", "ab", true, 13, 2},     // the edit-distance term counts case
        {"a1", "a1", true, 27, 2},     // a digit after a lower-case letter: case change
        {"ab", "aB", true, 25, 2},     // an upper-case letter after a lower-case one
        {"ab", "a_b", true, 20, 1},    // the underscore's penalty counted at b
        {"ab", "a b", true, 20, 1},    // so is a space's
        {"b", "ab", true, -4, 1},      // one leading letter: -3
        {"e", "abcde", true, -16, 1},  // four leading letters: at most -9
        {"ab", "aab", true, 16, 3},    // the second a replaces no candidate of more
        {"\xC3\xA9", "\xC3\x89", true, 10, 1},  // code points fold; the byte term is 2 - 2
    };
    for (const FuzzyCase& c : cases) {
        FuzzyMatchWeights w;
        Int32 score = 12345;
        EXPECT_EQ(FuzzyMatch(w, c.pattern, c.text, score), c.matched) << c.pattern << " / " << c.text;
        EXPECT_EQ(score, c.score) << c.pattern << " / " << c.text;
        EXPECT_EQ(w.m_longest_run, c.run) << c.pattern << " / " << c.text;
    }
}

TEST(FuzzyMatchTest, WeightsStartAtTheirValues) {
    const FuzzyMatchWeights w;
    EXPECT_EQ(w.m_adjacency_bonus, 5);
    EXPECT_EQ(w.m_separator_bonus, 10);
    EXPECT_EQ(w.m_case_change_bonus, 10);
    EXPECT_EQ(w.m_leading_letter_penalty, -3);
    EXPECT_EQ(w.m_max_leading_letter_penalty, -9);
    EXPECT_EQ(w.m_unmatched_letter_penalty, -1);
    EXPECT_EQ(w.m_longest_run, 0);
}

TEST(FuzzyMatchTest, BothWaysIsSymmetricAndTakesTheBetterDirection) {
    FuzzyMatchWeights w;
    Int32 score = 0;
    EXPECT_TRUE(FuzzyScore(w, "z", "zab", score));  // only "z" in "zab" matches
    Int32 forward = 0;
    FuzzyMatchWeights once;
    FuzzyMatch(once, "z", "zab", forward);
    EXPECT_EQ(score, forward);
    EXPECT_EQ(w.m_longest_run, once.m_longest_run);

    const char* const names[] = {"Arial", "Arial Bold", "Helvetica", "Nimbus Sans", "DejaVu_Sans Mono", "TimesNewRoman",
                                 "Times New Roman", "", "ab", "\xC3\x89t\xC3\xA9", "\xFF\xFE", "Z"};
    for (const char* a : names) {
        for (const char* b : names) {
            FuzzyMatchWeights wa, wb;
            Int32 sa = 0, sb = 0;
            const bool ma = FuzzyScore(wa, a, b, sa);
            const bool mb = FuzzyScore(wb, b, a, sb);
            EXPECT_EQ(ma, mb) << a << " / " << b;
            EXPECT_EQ(sa, sb) << a << " / " << b;
            EXPECT_EQ(wa.m_longest_run, wb.m_longest_run) << a << " / " << b;
        }
    }
}

TEST(FuzzyMatchTest, WhatTheFontRankingReliesOn) {
    // Among names holding the asked one, the one closest as written wins.
    struct Row {
        const char* asked;
        const char* better;
        const char* worse;
    };
    const Row rows[] = {
        {"Arial", "Arial", "Arial Narrow"},
        {"Courier", "Courier New", "Liberation Mono"},
        {"Times New Roman", "Times New Roman", "TimesNewRomanPS"},
        {"Mono", "Nimbus Mono PS", "Monospace Fallback Font"},
    };
    for (const Row& row : rows) {
        FuzzyMatchWeights w;
        Int32 a = 0, b = 0;
        FuzzyScore(w, row.asked, row.better, a);
        FuzzyScore(w, row.asked, row.worse, b);
        EXPECT_GT(a, b) << row.asked << ": " << row.better << " / " << row.worse;
    }
}

TEST(FuzzyMatchTest, UndecodableAndLongTextsAreSafe) {
    FuzzyMatchWeights w;
    Int32 score = 0;
    // Stray bytes count as themselves: the same bytes match.
    EXPECT_TRUE(FuzzyMatch(w, "\xFF\xFE", "a\xFF\xFE", score));
    EXPECT_TRUE(FuzzyMatch(w, "\xC3", "\xC3", score));  // a sequence cut off by the end

    // Only the first kMaxFuzzyMatchCodepoints code points of each take part,
    // so a name found only past them is not found.
    const std::string head(kMaxFuzzyMatchCodepoints, 'x');
    EXPECT_FALSE(FuzzyMatch(w, "Arial", head + "Arial", score));
    const std::string huge(1u << 20, 'x');
    EXPECT_TRUE(FuzzyMatch(w, head, huge, score));
    EXPECT_EQ(w.m_longest_run, static_cast<Int32>(kMaxFuzzyMatchCodepoints));
    FuzzyMatchWeights same;
    Int32 cut = 0;
    FuzzyMatch(same, head, head, cut);
    EXPECT_EQ(score, cut);

    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string a, b;
        for (int i = random() % 12; i > 0; --i) a += static_cast<char>(random() % 256);
        for (int i = random() % 12; i > 0; --i) b += static_cast<char>(random() % 256);
        FuzzyMatchWeights wa, wb;
        Int32 sa = 0, sb = 0;
        EXPECT_EQ(FuzzyScore(wa, a, b, sa), FuzzyScore(wb, b, a, sb));
        EXPECT_EQ(sa, sb);
    }
}

}  // namespace
}  // namespace kzr

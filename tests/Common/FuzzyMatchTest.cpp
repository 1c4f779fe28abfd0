#include "Common/FuzzyMatch.h"

#include <cctype>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/TextMatchLimits.h"

namespace kzr {
namespace {

// The documented score of one placement of an ASCII pattern in an ASCII text
// (positions of the matched text characters), worked out directly.
int PlacementScore(const std::string& text, const std::vector<size_t>& at, int* longest) {
    int score = 100;
    int run = 0;
    *longest = 0;
    for (size_t i = 0; i < at.size(); ++i) {
        const size_t j = at[i];
        if (i > 0 && at[i - 1] + 1 == j) {
            score += 5;
            ++run;
        } else {
            run = 1;
        }
        if (run > *longest) *longest = run;
        if (j > 0 && (text[j - 1] == ' ' || text[j - 1] == '_')) {
            score += 10;
        } else if (j > 0 && std::islower(static_cast<unsigned char>(text[j - 1])) &&
                   std::isupper(static_cast<unsigned char>(text[j]))) {
            score += 10;
        }
    }
    const int leading = static_cast<int>(at[0]) * 3;
    score -= leading < 9 ? leading : 9;
    score -= static_cast<int>(text.size() - at.size());
    return score;
}

// Every placement tried: the best score and, among the best, the longest run.
void BruteForce(const std::string& pattern, const std::string& text, bool* matched, int* score, int* run) {
    *matched = false;
    *score = 0;
    *run = 0;
    std::vector<size_t> at;
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    std::function<void(size_t, size_t)> walk = [&](size_t i, size_t from) {
        if (i == pattern.size()) {
            int longest = 0;
            const int s = PlacementScore(text, at, &longest);
            if (!*matched || s > *score || (s == *score && longest > *run)) {
                *score = s;
                *run = longest;
            }
            *matched = true;
            return;
        }
        for (size_t j = from; j < text.size(); ++j) {
            if (lower(text[j]) != lower(pattern[i])) continue;
            at.push_back(j);
            walk(i + 1, j + 1);
            at.pop_back();
        }
    };
    walk(0, 0);
    if (*matched && *score < 1) *score = 1;
}

TEST(FuzzyMatchTest, BestPlacementAgreesWithTryingEveryPlacement) {
    // Small alphabets with separators and both cases, so that placements
    // compete on adjacency, separators and case changes.
    std::mt19937 rng(20240611);
    const std::string alphabet = "aAbB _c";
    for (int round = 0; round < 4000; ++round) {
        std::string pattern, text;
        const int m = 1 + static_cast<int>(rng() % 4);
        const int n = static_cast<int>(rng() % 10);
        for (int i = 0; i < m; ++i) pattern += alphabet[rng() % 4];  // letters only
        for (int i = 0; i < n; ++i) text += alphabet[rng() % alphabet.size()];
        bool matched;
        int score, run;
        BruteForce(pattern, text, &matched, &score, &run);
        bool identical = pattern.size() == text.size();
        for (size_t i = 0; identical && i < text.size(); ++i)
            identical = std::tolower(static_cast<unsigned char>(pattern[i])) ==
                        std::tolower(static_cast<unsigned char>(text[i]));
        if (identical) continue;  // scored above every placement, checked below
        const FuzzyMatchResult r = FuzzyMatchScore(pattern, text);
        ASSERT_EQ(r.matched, matched) << "'" << pattern << "' in '" << text << "'";
        ASSERT_EQ(r.score, score) << "'" << pattern << "' in '" << text << "'";
        ASSERT_EQ(r.longest_run, run) << "'" << pattern << "' in '" << text << "'";
    }
}

TEST(FuzzyMatchTest, WhatTheFontRankingReliesOn) {
    struct Row {
        const char* pattern;
        const char* better;
        const char* worse;
        const char* why;
    };
    const Row rows[] = {
        {"Arial", "Arial", "Arial Narrow", "an identical name scores highest"},
        {"ab", "ab", "a_b", "identical beats a placement with a separator bonus"},
        {"Serif", "DejaVu Serif", "DejaVu Sans Condensed Serif", "fewer unmatched letters"},
        {"Mono", "Nimbus Mono PS", "Liberation Mono", "fewer unmatched letters after the same lead"},
        {"Sans", "Foo Sans", "Fsoaonos", "one run of four beats four apart"},
        {"arial", "ARIAL", "Arial Black", "case does not matter"},
    };
    for (const Row& row : rows) {
        const FuzzyMatchResult a = FuzzyMatchScore(row.pattern, row.better);
        const FuzzyMatchResult b = FuzzyMatchScore(row.pattern, row.worse);
        EXPECT_TRUE(a.matched) << row.why;
        EXPECT_GT(a.score, b.score) << row.why;
    }
    EXPECT_EQ(FuzzyMatchScore("Mono", "Nimbus Mono PS").longest_run, 4);
    EXPECT_EQ(FuzzyMatchScore("Helvetica", "Nimbus Sans").matched, false);
    EXPECT_EQ(FuzzyMatchScore("Helvetica", "Nimbus Sans").score, 0);
    EXPECT_FALSE(FuzzyMatchScore("", "Arial").matched);
    EXPECT_FALSE(FuzzyMatchScore("Arial", "").matched);
    // Non-ASCII letters fold by their code points; bad UTF-8 counts byte by byte.
    EXPECT_TRUE(FuzzyMatchScore("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89").matched);
    EXPECT_TRUE(FuzzyMatchScore("\xFF\xFE", "a\xFF\xFE").matched);
}

TEST(FuzzyMatchTest, BothWaysTakesTheBetterDirection) {
    const FuzzyMatchResult r = FuzzyMatchScoreBothWays("Nimbus Mono PS", "Mono");
    EXPECT_TRUE(r.matched);
    EXPECT_EQ(r.score, FuzzyMatchScore("Mono", "Nimbus Mono PS").score);
    EXPECT_EQ(r.longest_run, 4);
    EXPECT_FALSE(FuzzyMatchScoreBothWays("Helvetica", "Nimbus Sans").matched);
}

TEST(FuzzyMatchTest, LongTextsAreCutNotScannedWhole) {
    // A name of a megabyte costs no more than its first code points.
    const std::string huge(1u << 20, 'x');
    const std::string tail = huge + "Arial";
    EXPECT_FALSE(FuzzyMatchScore("Arial", tail).matched);
    const FuzzyMatchResult r = FuzzyMatchScore(std::string(kMaxFuzzyMatchCodepoints, 'x'), huge);
    EXPECT_TRUE(r.matched);
    EXPECT_EQ(r.longest_run, static_cast<Int32>(kMaxFuzzyMatchCodepoints));
}

}  // namespace
}  // namespace kzr

#include "Common/FuzzyMatch.h"

#include <cstddef>
#include <vector>

#include "Common/CharMaps.h"
#include "Common/TextMatchLimits.h"

namespace kzr {

namespace {

constexpr Int32 kBaseScore = 100;
constexpr Int32 kAdjacencyBonus = 5;
constexpr Int32 kSeparatorBonus = 10;
constexpr Int32 kCamelBonus = 10;
constexpr Int32 kLeadingPenalty = 3;
constexpr Int32 kMaxLeadingPenalty = 9;
constexpr Int32 kUnmatchedPenalty = 1;
// Above any placement's bonuses: adjacency and one of separator or camel
// case for every character.
constexpr Int32 kIdenticalPerChar = kAdjacencyBonus + kSeparatorBonus;

struct Char {
    UInt32 cp;      // as written
    UInt32 folded;  // lower case
};

// UTF-8 with undecodable bytes taken one by one as their own value: names
// come from documents and need not be valid.
void Decode(StringRef text, std::vector<Char>& out) {
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end && out.size() < kMaxFuzzyMatchCodepoints) {
        UInt32 cp = *p;
        int extra = cp >= 0xF0 && cp < 0xF5 ? 3 : cp >= 0xE0 && cp < 0xF0 ? 2 : cp >= 0xC2 && cp < 0xE0 ? 1 : 0;
        if (extra && end - p > extra) {
            UInt32 value = cp & (0x3F >> extra);
            bool ok = true;
            for (int k = 1; k <= extra && ok; ++k) {
                ok = (p[k] & 0xC0) == 0x80;
                value = value << 6 | (p[k] & 0x3F);
            }
            if (ok) {
                cp = value;
                p += extra;
            }
        }
        ++p;
        out.push_back(Char{cp, LowerCaseCodePoint(cp)});
    }
}

bool IsSeparator(UInt32 cp) noexcept { return cp == ' ' || cp == '_'; }

// A case change in the written text: lower before, upper here.
bool IsCamelStep(UInt32 before, UInt32 here) noexcept {
    return LowerCaseCodePoint(here) != here && UpperCaseCodePoint(before) != before;
}

Int32 PositionBonus(const std::vector<Char>& text, std::size_t j) noexcept {
    if (j == 0) return 0;
    if (IsSeparator(text[j - 1].cp)) return kSeparatorBonus;
    if (IsCamelStep(text[j - 1].cp, text[j].cp)) return kCamelBonus;
    return 0;
}

struct Cell {
    bool valid = false;
    Int32 score = 0;
    Int32 run = 0;      // consecutive matches ending here
    Int32 longest = 0;  // longest run of the placement so far
};

bool Better(const Cell& a, const Cell& b) noexcept {
    if (!b.valid) return a.valid;
    if (!a.valid) return false;
    return a.score != b.score ? a.score > b.score : a.longest > b.longest;
}

// Whether the pattern is a subsequence of the text at all: a linear test
// that spares most pairs of names the full search.
bool IsSubsequence(const std::vector<Char>& p, const std::vector<Char>& t) noexcept {
    std::size_t i = 0;
    for (std::size_t j = 0; j < t.size() && i < p.size(); ++j)
        if (t[j].folded == p[i].folded) ++i;
    return i == p.size();
}

// The search's tables, kept per thread: names are compared by the hundred
// for each font request.
struct Scratch {
    std::vector<Char> a;
    std::vector<Char> b;
    std::vector<Cell> gap;
    std::vector<Cell> any;
};

Scratch& ThreadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

FuzzyMatchResult Score(const std::vector<Char>& p, const std::vector<Char>& t, Scratch& scratch) {
    FuzzyMatchResult result;
    const std::size_t m = p.size();
    const std::size_t n = t.size();
    if (m == 0 || n == 0 || m > n) return result;

    bool identical = m == n;
    for (std::size_t i = 0; identical && i < m; ++i) identical = p[i].folded == t[i].folded;
    if (identical) {
        result.matched = true;
        result.score = kBaseScore + kIdenticalPerChar * static_cast<Int32>(m);
        result.longest_run = static_cast<Int32>(m);
        return result;
    }

    if (!IsSubsequence(p, t)) return result;
    // gap[i][j]: the best placement of pattern[0..i] with i at text j and
    // i - 1 not at j - 1 (a run starts at j); any[i][j]: the best with i at
    // j whatever comes before. A run of r ending at j starts at a gap cell
    // r - 1 back, so enumerating r over the common stretch is exact for the
    // run as well as for the score.
    std::vector<Cell>& gap = scratch.gap;
    std::vector<Cell>& any = scratch.any;
    gap.assign(m * n, Cell());
    any.assign(m * n, Cell());
    for (std::size_t i = 0; i < m; ++i) {
        Cell prefix_best;  // best of any[i - 1][0 .. j - 2]
        for (std::size_t j = 0; j < n; ++j) {
            if (i > 0 && j >= 2 && Better(any[(i - 1) * n + j - 2], prefix_best)) prefix_best = any[(i - 1) * n + j - 2];
            if (p[i].folded != t[j].folded || j < i) continue;
            Cell& g = gap[i * n + j];
            if (i == 0) {
                const Int32 leading = static_cast<Int32>(j) * kLeadingPenalty;
                g = Cell{true, PositionBonus(t, j) - (leading < kMaxLeadingPenalty ? leading : kMaxLeadingPenalty), 1, 1};
            } else if (prefix_best.valid) {
                g = Cell{true, prefix_best.score + PositionBonus(t, j), 1, prefix_best.longest};
            }
            Cell best_here;
            Int32 tail = 0;  // adjacency and position bonuses after the run's start
            for (std::size_t r = 1; r <= i + 1 && r <= j + 1; ++r) {
                const std::size_t si = i + 1 - r;
                const std::size_t sj = j + 1 - r;
                if (p[si].folded != t[sj].folded) break;
                if (r > 1) tail += kAdjacencyBonus + PositionBonus(t, sj + 1);
                const Cell& start = gap[si * n + sj];
                if (!start.valid) continue;
                const Int32 run = static_cast<Int32>(r);
                const Cell cell{true, start.score + tail, run, run > start.longest ? run : start.longest};
                if (Better(cell, best_here)) best_here = cell;
            }
            any[i * n + j] = best_here;
        }
    }
    Cell best;
    for (std::size_t j = 0; j < n; ++j)
        if (Better(any[(m - 1) * n + j], best)) best = any[(m - 1) * n + j];
    if (!best.valid) return result;
    const Int32 score = kBaseScore + best.score - kUnmatchedPenalty * static_cast<Int32>(n - m);
    result.matched = true;
    result.score = score > 1 ? score : 1;
    result.longest_run = best.longest;
    return result;
}

}  // namespace

FuzzyMatchResult FuzzyMatchScore(StringRef pattern, StringRef text) {
    Scratch& scratch = ThreadScratch();
    Decode(pattern, scratch.a);
    Decode(text, scratch.b);
    return Score(scratch.a, scratch.b, scratch);
}

FuzzyMatchResult FuzzyMatchScoreBothWays(StringRef a, StringRef b) {
    Scratch& scratch = ThreadScratch();
    Decode(a, scratch.a);
    Decode(b, scratch.b);
    const FuzzyMatchResult one = Score(scratch.a, scratch.b, scratch);
    const FuzzyMatchResult two = Score(scratch.b, scratch.a, scratch);
    FuzzyMatchResult result;
    result.matched = one.matched || two.matched;
    result.score = one.score > two.score ? one.score : two.score;
    result.longest_run = one.longest_run > two.longest_run ? one.longest_run : two.longest_run;
    return result;
}

}  // namespace kzr

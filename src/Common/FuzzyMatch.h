#pragma once
// Fuzzy matching of names, as an editor's fuzzy file finder does it: the
// characters of a pattern are sought in order in a text (case folded per
// code point), with bonuses for adjacent matches, for matches after a
// separator (space or underscore) or at the start, and for matches at a
// change from lower to upper case, and penalties for text characters before
// the first match and for unmatched ones. The score starts with the length of
// the shorter text minus their insertion/deletion edit distance (bytes, case
// counts), so that among matching names the one closest as written wins.
//
// Both texts are UTF-8; a byte that does not decode counts as a code point of
// its own value. Only the first kMaxFuzzyMatchCodepoints code points of each
// take part. Nothing is thrown but allocation failures.
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {

struct FuzzyMatchWeights {
    FuzzyMatchWeights() noexcept;

    Int32 m_adjacency_bonus;          // a match right after a match
    Int32 m_separator_bonus;          // a match after a separator or at the start
    Int32 m_case_change_bonus;        // an upper-case match after a lower-case character
    Int32 m_leading_letter_penalty;   // per text character before the first match
    Int32 m_max_leading_letter_penalty;  // the most that penalty adds up to
    Int32 m_unmatched_letter_penalty;    // per unmatched text character
    // Output: the longest run of adjacent matches seen by the last call. A
    // weights record is written by each call, so it serves one thread.
    Int32 m_longest_run;
};

// True when every character of the pattern was found, in order, in the
// text. The score is written in every case; a pattern not used up loses its
// remaining length in bytes.
bool FuzzyMatch(FuzzyMatchWeights& weights, StringRef pattern, StringRef text, Int32& score);

// Both directions: the larger score, the longer run of the two, true when
// either direction matched. The same whichever name is passed first.
bool FuzzyScore(FuzzyMatchWeights& weights, StringRef a, StringRef b, Int32& score);

}  // namespace kzr

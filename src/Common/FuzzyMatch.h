#pragma once
// Fuzzy matching of a short pattern against a text, as used to rank font
// family names: every pattern character must appear in the text in order
// (case folded per code point); the best such placement is scored.
//
// Score of a placement: 100, plus 5 for each matched character that follows
// the previous matched one directly, plus 10 for a match right after a
// separator (space or underscore) or at a lower-to-upper case change, minus
// 3 per text character before the first match (at most 9), minus 1 per
// unmatched text character. A pattern equal to the text (case folded) scores
// above any placement in any other text: 100 + 15 per character. Matched
// scores are at least 1, so a match always beats no match (score 0).
//
// Both texts are UTF-8; bytes that do not decode count as themselves. Only
// the first kMaxFuzzyMatchCodepoints code points of each take part. Pure
// functions: no state, nothing thrown but allocation failures.
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {

struct FuzzyMatchResult {
    bool matched = false;
    Int32 score = 0;
    // The longest run of consecutive text characters of the best placement;
    // 0 without a match.
    Int32 longest_run = 0;
};

FuzzyMatchResult FuzzyMatchScore(StringRef pattern, StringRef text);

// Both directions: the larger score, the longer run of the two, matched when
// either direction matched.
FuzzyMatchResult FuzzyMatchScoreBothWays(StringRef a, StringRef b);

}  // namespace kzr

/*
 * Rates how well two names resemble each other, ignoring case, by looking for the code points of
 * one in order inside the other. One pass over the text adds bonuses and penalties to a start
 * value taken from the edit distance, and the two-way function runs that pass in both directions
 * and keeps the better result. The weights object is both input and output: each pass resets and
 * refills its longest run, so it must not be shared between concurrent calls.
 */
#include "Common/FuzzyMatch.h"

#include "Common/CharMaps.h"
#include "Common/TextMatchLimits.h"

namespace kzr {

namespace {

// One code point at byte `at` of the text: its length in bytes (0 at the
// end). Names come from documents and need not be valid UTF-8: a byte that
// does not start a whole sequence is taken alone as its own value.
UInt32 NextFuzzyCodePoint(StringRef text, UInt32 at, UInt32& cp) noexcept {
    if (at >= text.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
    const UInt32 available = text.size() - at;
    cp = p[0];
    // Bytes 0xC0, 0xC1 and 0xF5 upwards never start a valid sequence and stand alone. For E2 82
    // AC, extra is 2, the mask leaves 2, and the two following bytes make it 0x20AC, with length
    // 3.
    const UInt32 extra = cp >= 0xF0 && cp < 0xF5 ? 3 : cp >= 0xE0 && cp < 0xF0 ? 2 : cp >= 0xC2 && cp < 0xE0 ? 1 : 0;
    if (extra == 0 || available <= extra) return 1;
    UInt32 value = cp & (0x3Fu >> extra);
    for (UInt32 k = 1; k <= extra; ++k) {
        // cp still holds the first byte here, because the sequence is gathered in a separate
        // variable. Taking one byte keeps the callers' loops moving forward.
        if ((p[k] & 0xC0) != 0x80) return 1;
        value = value << 6 | (p[k] & 0x3F);
    }
    cp = value;
    return extra + 1;
}

// The front of the text that takes part: its first kMaxFuzzyMatchCodepoints
// code points.
StringRef FuzzyMatchPrefix(StringRef text) noexcept {
    UInt32 at = 0;
    UInt32 cp = 0;
    for (UInt32 n = 0; n < kMaxFuzzyMatchCodepoints; ++n) {
        const UInt32 used = NextFuzzyCodePoint(text, at, cp);
        if (used == 0) break;
        at += used;
    }
    return text.SubStr(0, at);
}

bool IsFuzzySeparator(UInt32 cp) noexcept { return cp == ' ' || cp == '_'; }

}  // namespace

// Penalties are negative because the matcher adds them. The limit for leading letters is therefore
// a floor, the lowest value that penalty can reach.
FuzzyMatchWeights::FuzzyMatchWeights() noexcept
    : m_adjacency_bonus(5),
      m_separator_bonus(10),
      m_case_change_bonus(10),
      m_leading_letter_penalty(-3),
      m_max_leading_letter_penalty(-9),
      m_unmatched_letter_penalty(-1),
      m_longest_run(0) {}

// True when the whole pattern prefix was found in order; the score is set either way. An empty
// pattern matches every text.
bool FuzzyMatch(FuzzyMatchWeights& weights, StringRef pattern_text, StringRef text_in, Int32& score_out) {
    const StringRef pattern = FuzzyMatchPrefix(pattern_text);
    const StringRef text = FuzzyMatchPrefix(text_in);
    weights.m_longest_run = 0;

    const UInt32 shorter = pattern.size() < text.size() ? pattern.size() : text.size();
    // Sizes of 3 and 5 bytes with an edit distance of 2 start at 1.
    Int32 score = static_cast<Int32>(shorter) - static_cast<Int32>(pattern.EditDistance(text, false));

    UInt32 pattern_at = 0;
    UInt32 pattern_cp = 0;
    // A length of 0 means that the pattern is used up; pattern_at is the byte offset of the code
    // point to find next.
    UInt32 pattern_used = NextFuzzyCodePoint(pattern, pattern_at, pattern_cp);
    Int32 run = 0;
    Int32 pending = 0;  // held back on separators until a match follows
    Int32 index = -1;
    // The bonus of the latest match is held here instead of being added at once, so that a later
    // occurrence of the same letter can replace it with a better one.
    bool has_best = false;
    UInt32 best_cp = 0;
    Int32 best_score = 0;
    // Lets a match on the very first code point earn the separator bonus.
    bool previous_separator = true;
    bool previous_lower = false;
    bool previous_matched = false;

    UInt32 at = 0;
    UInt32 c = 0;
    while (const UInt32 used = NextFuzzyCodePoint(text, at, c)) {
        at += used;
        ++index;
        const bool has_pattern = pattern_used != 0;
        const UInt32 lower = LowerCaseCodePoint(c);
        const bool next_match = has_pattern && LowerCaseCodePoint(pattern_cp) == lower;
        const bool rematch = has_best && LowerCaseCodePoint(best_cp) == lower;

        Int32 delta = 0;
        // Settles the held bonus once the pattern moves on, or when its next letter equals the
        // held one. Clearing best_score lets the new match be accepted below whatever its bonus.
        if (has_best && has_pattern && (LowerCaseCodePoint(best_cp) == LowerCaseCodePoint(pattern_cp) || next_match)) {
            delta = best_score;
            has_best = false;
            best_score = 0;
        }
        const bool separator = IsFuzzySeparator(c);
        if (next_match || rematch) {
            // True only for the first match: index 2 costs -6 with the default weights, and index
            // 5 would cost -15 but stops at -9.
            if (pattern_at == 0) {
                const Int32 leading = index * weights.m_leading_letter_penalty;
                const Int32 limit = weights.m_max_leading_letter_penalty;
                delta += leading > limit ? leading : limit;
            }
            Int32 s = 0;
            // A matched separator leaves run as it is, so runs count letters only but continue
            // across it.
            if (previous_matched && !separator) {
                ++run;
                s = weights.m_adjacency_bonus;
            } else if (!separator) {
                run = 1;
            }
            if (previous_separator) s += weights.m_separator_bonus;
            if (previous_lower && !separator && UpperCaseCodePoint(c) == c) s += weights.m_case_change_bonus;
            // A repeat of the held letter does not use up any pattern.
            if (next_match) {
                pattern_at += pattern_used;
                pattern_used = NextFuzzyCodePoint(pattern, pattern_at, pattern_cp);
            }
            previous_matched = true;
            // Ties go to the later occurrence, and the one replaced is charged as unmatched. For
            // pattern b in xb_b, the first b holds 0; the second earns 10 after the separator and
            // takes its place for -1.
            if (s >= best_score) {
                if (has_best) delta += weights.m_unmatched_letter_penalty;
                has_best = true;
                best_cp = c;
                best_score = s;
            }
        } else {
            if (run > weights.m_longest_run) weights.m_longest_run = run;
            run = 0;
            // Drops what earlier separators had gathered, so an unmatched letter after them costs
            // only its own penalty.
            pending = 0;
            previous_matched = false;
            delta += weights.m_unmatched_letter_penalty;
        }
        previous_lower = lower == c;
        if (separator) {
            pending += delta;
        } else {
            score += delta + pending;
            pending = 0;
        }
        previous_separator = separator;
    }
    // A run that reaches the end of the text was not closed by a mismatch in the loop.
    if (run > weights.m_longest_run) weights.m_longest_run = run;

    if (has_best) score += best_score;
    if (pattern_used != 0) {
        // Each pattern byte not reached costs one point: 3 of 5 bytes used takes off 2.
        score_out = score - static_cast<Int32>(pattern.size() - pattern_at);
        return false;
    }
    score_out = score;
    return true;
}

bool FuzzyScore(FuzzyMatchWeights& weights, StringRef a, StringRef b, Int32& score) {
    Int32 forward = 0;
    const bool forward_matched = FuzzyMatch(weights, a, b, forward);
    // Saved now because the second pass resets the longest run. The score and the run finally
    // reported may come from different directions.
    const Int32 forward_run = weights.m_longest_run;
    Int32 backward = 0;
    const bool backward_matched = FuzzyMatch(weights, b, a, backward);
    score = forward > backward ? forward : backward;
    if (forward_run > weights.m_longest_run) weights.m_longest_run = forward_run;
    return forward_matched || backward_matched;
}

}  // namespace kzr

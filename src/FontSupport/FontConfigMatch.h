#pragma once
// The choice of an installed font for a request among fontconfig's font set,
// by a scoring of our own rather than fontconfig's match (which always
// answers with some font): an exact family hit with the asked style wins at
// once; otherwise every font is scored on slant, weight, width, spacing,
// language, coverage and the distance of its family names to the asked one,
// and the lowest score wins. A request that allows no substitute can end
// with no font at all.
//
// The set, the index and the configuration are the caller's (the process
// state under the fontconfig mutex, or a test's own); nothing here locks.
// Patterns are read with fontconfig's getters, so a missing or mistyped
// value takes its default and nothing throws but allocation failures.
#include "Common/StringRef.h"
#include "Common/Types.h"

struct _FcCharSet;
struct _FcConfig;
struct _FcFontSet;
struct _FcPattern;

namespace kzr {
class FontRequest;
}

namespace kzr::PDF {

class FontconfigFamilyIndex;

namespace fc_impl {

// The score of a rejected font, and the weight field of a full-scan result.
inline constexpr Int32 kRejectedScore = 0x7FFFFFFF;
// Added for a font without the asked language: more than all the other
// penalties together, so a font with the language wins whenever one exists.
inline constexpr Int32 kLanguagePenalty = 1048576;

// The fontconfig weight of a request's weight index: 1 to 9 give 0, 40, 50,
// 100, 180, 200, 205, 210, 215 (THIN to EXTRABLACK); 0 and anything above 9
// the regular 80.
int FontConfigWeightOfIndex(UInt32 index) noexcept;

// The length of the longest word of a name, words being separated by space,
// underscore, hyphen, full stop or comma; 0 for an empty name.
UInt32 LongestWordLength(StringRef name) noexcept;
// That of a request's family: for a compact name ("TimesNewRoman") the
// smaller of it and that of the name split at its case changes.
UInt32 RequestWordLength(StringRef family);

struct Similarity {
    Int32 score = 0;
    Int32 run = 0;  // the longest run of matching characters
};
// The fuzzy similarity of an installed name n to the asked family F, both
// ways round; F "Helvetica" also compares n with "Arial He", an F beginning
// with "Arial" (not an "...nicode" one) with "Arimo a"; the best counts.
Similarity FamilySimilarity(StringRef family, StringRef name);
// The edit-distance form of the name penalty: the byte Levenshtein distance,
// less its share k / (k + e) for a common prefix of k bytes (rounded to
// nearest, ties to even).
Int32 EditDistancePenalty(StringRef family, StringRef name);

struct MatchResult {
    Int32 score = kRejectedScore;
    Int32 weight_penalty = kRejectedScore;
    Int64 position = -1;  // in the font set
    Int32 run = 0;        // the name run of the chosen font (-1: edit-distance form)
};

// The candidate selection over the set for an already substituted pattern.
MatchResult MatchPattern(const FontRequest& request, _FcPattern* pattern, _FcFontSet* set,
                         const FontconfigFamilyIndex& index, _FcCharSet* charset);

// The whole match: substitutes the pattern, selects, retries where the name
// match was weak with the configuration's alias that has the asked language
// and code points (strongly bound ones first), else with a generic family
// (the request's family then becomes that family), and applies the strict
// rules of a request without substitutes. The chosen font pattern (owned by
// the set), or null.
_FcPattern* ChooseBestPattern(FontRequest& request, _FcConfig* config, _FcPattern* pattern, _FcFontSet* set,
                              const FontconfigFamilyIndex& index, _FcCharSet* charset);

}  // namespace fc_impl
}  // namespace kzr::PDF

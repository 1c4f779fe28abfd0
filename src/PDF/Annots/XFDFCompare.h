#pragma once
// Generic pieces of the annotation merge's sameness test: counting the keys
// in which two dictionaries differ under caller-chosen rules, and comparing
// two rich-text markups token by token.
//
// Nothing here changes an object. The deep comparison is the object layer's
// (references followed, cycles ended, nesting bounded); its failures pass to
// the caller.
#include <map>
#include <string>

#include <string_view>
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Two numbers closer than this are the same value for the merge.
constexpr double kMergeNumberTolerance = 0.006;

// A rule for the two values of one key (either may be null: no entry).
using MergeValueRule = bool (*)(SDF::Obj* a, SDF::Obj* b);
// A rule that reads what it needs from the two whole dictionaries.
using MergeDictRule = bool (*)(SDF::Obj* a, SDF::Obj* b);
using MergeValueRules = std::map<std::string, MergeValueRule>;
using MergeDictRules = std::map<std::string, MergeDictRule>;

// The value an entry stands for: null for a missing or free one, else the
// object behind a reference.
SDF::Obj* MergeValue(SDF::Obj* obj);
// MergeValue of a dictionary's entry; null for no dictionary.
SDF::Obj* MergeEntry(SDF::Obj* dict, const char* key);

// Deep value equality with references followed and numbers within
// kMergeNumberTolerance; two nulls are equal, a null and an object are not.
bool MergeDeepEqual(const SDF::Obj* a, const SDF::Obj* b);

// The number of keys in which a (the document's dictionary) and b (the
// candidate) differ. Only keys named in keys (a null-terminated list, may
// be null), value_rules or dict_rules count, each at most once: a value
// rule gets the two entries, a dictionary rule the two dictionaries, and
// every other listed key compares by MergeDeepEqual. A dictionary rule
// runs only for a key one of the two has. Both must be dictionaries.
int CountDictionaryDifferences(SDF::Obj* a, SDF::Obj* b, const char* const* keys, const MergeValueRules& value_rules,
                               const MergeDictRules& dict_rules);

// Equal once tab, line feed, vertical tab, form feed, carriage return and
// space are removed from both.
bool EqualIgnoringWhitespace(std::string_view a, std::string_view b);

// Two UTF-8 markups cut into tokens at "<" (runs of "<" cut once): each
// token's tag (before its first ">") compares by EqualIgnoringWhitespace,
// its text (after it) without leading white space and otherwise exactly.
// Leading white space of a alone is dropped first.
bool EqualMarkup(std::string_view a, std::string_view b);

}  // namespace kzr::PDF

#pragma once
// Comparison of objects by value: the options of Obj::IsEqualValue and
// Obj::IsEqualValueIgnoring, the deep comparison with its full ignore set,
// and the helpers both comparisons share.
//
// Both walks are bounded: a pair of objects met again on the way is taken as
// equal (this ends reference cycles), and a walk deeper than
// kMaxNestingDepth (SDF/SDFLimits.h) fails with "Exceeds maximum nesting
// level". Failures of the objects compared (a load, a decode) pass through.
#include <set>
#include <utility>

#include "SDF/Obj.h"

namespace kzr::SDF {

// Pairs (first, second) of objects, ordered by the first then the second.
using ObjPairSet = std::set<std::pair<const Obj*, const Obj*>>;

// The tolerance the callers of the comparisons use (the number writer, form
// fields, the de-duplication of graphics states).
constexpr double kDefaultComparisonTolerance = 0.006;

struct ComparisonOptions {
    // Two streams stored at the same (non-zero) file offset are taken to hold
    // equal data without reading it. Read by the deep comparison only.
    bool same_offset_streams = false;
    // Two numbers are equal when their difference is strictly below this;
    // 0 makes no two distinct number objects equal.
    double tolerance = kDefaultComparisonTolerance;
    // Pairs the deep comparison found equal; it answers them at once and adds
    // to them, also across calls. The entries are addresses: clear the set
    // when objects compared before may have changed or been freed.
    ObjPairSet equal_pairs;
};

// The objects the deep comparison leaves out (dictionary values and array
// elements, matched by identity). With match_references set, a left-out
// value that is an indirect object is still matched: both sides must hold a
// left-out reference at the same point, to the same object number.
struct IgnoreSet {
    ObjSet objects;
    bool match_references = false;
};

// The deep comparison of first against second (Obj::IsEqualValueIgnoring is
// this with match_references off). by_content: indirect objects compare by
// their values, else by object number.
bool IsEqualValueIgnoring(const Obj& first, const Obj* second, const IgnoreSet& ignore,
                          bool by_content, ComparisonOptions& options);

// Reads the decoded data of both streams side by side in chunks of up to
// 1024 bytes: false at the first pair of chunks that differ in length or
// bytes, true when both end together.
bool CompareDecodedStreams(const Obj& a, const Obj& b);

// Advances from pos while the value of the entry there is in visited;
// returns the first entry whose value is not, or end.
ConstDictIterator SkipVisitedEntries(ConstDictIterator pos, ConstDictIterator end,
                                     const ObjSet& visited);

}  // namespace kzr::SDF

#pragma once
// Limits and small helpers shared by the navigation objects (bookmarks,
// destinations, actions, optional content). Every walk they make over
// document objects is bounded by one of the limits below, and objects are
// told apart by identity as described at ObjIdentity.
#include <cmath>
#include <cstdint>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Outline levels the loop check and the outline walk enter. Real outlines
// stay below a few dozen levels; the limit keeps the recursive check well
// inside the stack, and the items below it are cut as a loop is.
constexpr UInt32 kMaxOutlineDepth = 256;

// "Parent" links an open-count update follows up the outline: more than the
// levels of any outline the check accepts, so only a loop of "Parent" links
// reaches it.
constexpr UInt32 kMaxOutlineParentChain = kMaxOutlineDepth + 2;

// Actions of one "Next" chain that a comparison or the XML output walks.
// A chain that refers back to itself is caught by identity before this; the
// limit bounds what a comparison of two differently looping chains costs.
constexpr UInt32 kMaxActionChainLength = 1024;

// Nesting of visibility expressions of optional content ([/And [/Or ...]]):
// real files use two or three levels; an expression that contains itself
// fails here instead of recursing without end.
constexpr UInt32 kMaxVisibilityExpressionDepth = 64;

// Open marked-content sections an optional-content context keeps entries
// for. Real content nests a handful; a stream of unmatched BMC operators
// would otherwise grow the stack by one entry per operator.
constexpr UInt32 kMaxMarkedContentDepth = 1024;

// Nesting of embedded-go-to targets ("T" inside "T") that the comparison
// and the XML output follow.
constexpr UInt32 kMaxTargetDepth = 32;

// Bytes of a script stream that the comparison and the XML output read; a
// longer script is compared by identity and written cut at this size.
constexpr UInt64 kMaxScriptBytes = UInt64{16} << 20;

// The identity of an object as the navigation objects compare it: an
// indirect object stands for itself, and so does the loaded value of one
// (two references to one object are the same item, group or action); any
// other direct object is itself.
const SDF::Obj* ObjIdentity(const SDF::Obj* obj);

// A number cut toward zero to a signed 32-bit value; NaN gives 0 and values
// beyond the range give its ends.
inline Int32 TruncToInt32(double value) {
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    if (t >= 2147483647.0) return INT32_MAX;
    if (t <= -2147483648.0) return INT32_MIN;
    return static_cast<Int32>(t);
}

}  // namespace kzr::PDF

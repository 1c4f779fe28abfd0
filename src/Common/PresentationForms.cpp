/*
 * Expands presentation forms through constant tables and finds the ligature for a given sequence
 * by searching a second, sorted table. Both expansion routes for text rest on the single-unit
 * look-up, which applies the flags. Nothing here keeps mutable state, and the sequences handed out
 * point into the tables or at the caller's own unit.
 */
#include "Common/PresentationForms.h"

#include "Common/PresentationFormsTables.h"
#include "Common/UString.h"

namespace kzr {
namespace {

namespace T = PresentationFormsTables;

const T::Entry* FindEntry(Unicode u) {
    if (u >= T::kDenseFirst) {
        if (u > T::kDenseLast) return nullptr;
        const T::Entry& e = T::kDense[u - T::kDenseFirst];
        // The dense block has holes, marked by length 0, which count as unmapped.
        return e.length != 0 ? &e : nullptr;
    }
    for (UInt32 i = 0; i < T::kOutlierCount; ++i) {
        if (T::kOutlierUnits[i] == u) return &T::kOutliers[i];
        // The outlier units ascend, so the first larger one proves that u is absent.
        if (T::kOutlierUnits[i] > u) break;
    }
    return nullptr;
}

// Orders ligature sequences by length, then unit by unit.
int CompareSequence(const T::ComposeEntry& e, const Unicode* units, UInt32 count) {
    // Length decides before content, so every 2-unit sequence sorts ahead of every 3-unit one.
    // This must stay the order of kCompose, or the binary search misses entries.
    if (e.length != count) return e.length < count ? -1 : 1;
    const UInt16* seq = T::kPool + e.offset;
    for (UInt32 i = 0; i < count; ++i) {
        if (seq[i] != units[i]) return seq[i] < units[i] ? -1 : 1;
    }
    return 0;
}

}  // namespace

Int32 DecomposePresentationForm(const Unicode* unit, const Unicode** sequence, UInt32 flags) {
    const T::Entry* e = FindEntry(*unit);
    // The part number is the flag bit that selects it.
    if (e != nullptr && (flags & e->part) != 0) {
        *sequence = T::kPool + e->offset;
        return e->length;
    }
    *sequence = unit;
    return 1;
}

UStringRef DecomposePresentationForm(const Unicode* unit, UInt32 flags) {
    const Unicode* sequence = nullptr;
    const Int32 n = DecomposePresentationForm(unit, &sequence, flags);
    return UStringRef(sequence, static_cast<UInt32>(n));
}

void DecomposePresentationForms(UString& result, const UString& source, UInt32 flags) {
    // A second handle keeps the source's units alive and unchanged while
    // result is cut and refilled, also when both name the same string.
    const UString src(source);
    result = src;
    const Unicode* units = src.CGetBuffer();
    const Int32 length = src.GetLength();
    Int32 first = 0;
    const Unicode* sequence = nullptr;
    // A count of 1 does not prove that a unit is unmapped, since a form may stand for one other
    // unit; only the pointer coming back unchanged does.
    while (first < length && DecomposePresentationForm(units + first, &sequence, flags) == 1 &&
           sequence == units + first) {
        ++first;
    }
    if (first == length) return;
    // The unchanged prefix stays and the rest is rebuilt: with the first mapped unit at index 3 of
    // 10, result is cut to 3 units and the loop appends the expansions of units 3 to 9.
    result.Resize(first, 0);
    for (Int32 i = first; i < length; ++i) {
        const Int32 n = DecomposePresentationForm(units + i, &sequence, flags);
        for (Int32 k = 0; k < n; ++k) result.PushBack(sequence[k]);
    }
}

Unicode ComposeLigature(const Unicode* units, Int32 count) {
    // Other counts, including zero and negative ones, end here, so the cast below sees only
    // positive values. A table sequence of a new length would also need its case here.
    switch (count) {
        case 2: case 3: case 4: case 8: case 18: break;
        default: return 0;
    }
    UInt32 lo = 0;
    UInt32 hi = T::kComposeCount;
    // The match, if there is one, lies in [lo, hi); an empty range means no ligature.
    while (lo < hi) {
        const UInt32 mid = lo + (hi - lo) / 2;
        const int c = CompareSequence(T::kCompose[mid], units, static_cast<UInt32>(count));
        if (c == 0) return T::kCompose[mid].unit;
        if (c < 0) lo = mid + 1;
        else hi = mid;
    }
    return 0;
}

bool EndsWithHebrewOrArabic(const Unicode* units, Int32 count) {
    if (count <= 0) return false;
    const Unicode last = units[count - 1];
    // Presentation forms from U+FB00 up lie outside this range, so text ending in one gives false
    // unless it is decomposed first.
    return last >= 0x0591 && last <= 0x06FF;
}

}  // namespace kzr

#pragma once
// CodepointSet: the Unicode code points a font request must cover or a face
// covers, as an array of ranges (start, length) in ascending order of start.
//
// The builders from texts and arrays (AssignSortedCodepoints, AddCodepoints,
// AddText, Union of two non-empty sets, Difference) leave ranges sorted with
// adjacent and overlapping ones merged. FromString sorts but does not merge;
// AssignRaw takes stored ranges as they are. The queries are binary
// searches and merge walks that assume sorted ranges that do not overlap;
// for other sets they give wrong but safe answers.
//
// Ignorable code points (controls below 32, U+200B, U+F8FF, U+FEFF) count as
// present in every non-empty set and are left out by the text and array
// builders.
//
// Text notation: "U+20-7F,U+A0-100": hexadecimal starts, and for ranges of
// more than one code point "-" and the first code point after the range.
//
// Ranges come from stored data too, so every end (start + length) is worked
// out in 64 bits; merged ranges end at 2^32 at most. Expanding a set into
// single values (ToCodepoints and the operations on it) refuses more than
// kMaxExpandedCodepoints values with kzr::StorageCapacityException. Growth
// past the array limits throws kzr::StorageCapacityException or
// kzr::Common::BadAllocException; malformed UTF-8 throws
// kzr::Uni::UnicodeException. No locks: a set belongs to one thread at a time.
#include <string>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {

class UString;

struct CodepointRange {
    UInt32 start = 0;
    UInt32 length = 0;

    // The first code point after the range, in 64 bits.
    UInt64 End() const noexcept { return UInt64{start} + length; }
    friend bool operator==(const CodepointRange& a, const CodepointRange& b) noexcept {
        return a.start == b.start && a.length == b.length;
    }
    friend bool operator!=(const CodepointRange& a, const CodepointRange& b) noexcept { return !(a == b); }
};

class CodepointSet {
public:
    using Ranges = FlexVector<CodepointRange>;

    CodepointSet() noexcept = default;
    CodepointSet(const CodepointSet&) = default;
    CodepointSet(CodepointSet&&) noexcept = default;
    CodepointSet& operator=(const CodepointSet&) = default;
    CodepointSet& operator=(CodepointSet&&) noexcept = default;
    ~CodepointSet() = default;

    // Queries ---------------------------------------------------------------

    // False for an empty set; true for an ignorable code point in any other.
    bool Contains(UInt32 cp) const;
    // Every range of other lies inside one range of this set (an empty other
    // is always covered; an empty set covers nothing else).
    bool Covers(const CodepointSet& other) const;
    // Every code point of the UTF-8 text is contained; true for an empty
    // text, false for a text that ends inside a sequence.
    bool CoversText(StringRef utf8) const;
    // The sum of the range lengths (saturated at 0xFFFFFFFF for stored sets
    // whose ranges overlap).
    UInt32 GetCount() const noexcept;
    static bool IsIgnorableCodepoint(UInt32 cp) noexcept;

    bool IsEmpty() const noexcept { return m_ranges.empty(); }
    UInt32 GetRangeCount() const noexcept { return m_ranges.size(); }
    const CodepointRange* begin() const noexcept { return m_ranges.begin(); }
    const CodepointRange* end() const noexcept { return m_ranges.end(); }
    const CodepointRange& operator[](UInt32 i) const noexcept { return m_ranges[i]; }
    const Ranges& GetRanges() const noexcept { return m_ranges; }

    // The same ranges in the same order.
    friend bool operator==(const CodepointSet& a, const CodepointSet& b) noexcept;
    friend bool operator!=(const CodepointSet& a, const CodepointSet& b) noexcept { return !(a == b); }
    // Lexicographic over the (start, length) pairs; a proper prefix first.
    bool operator<(const CodepointSet& other) const noexcept;

    // Building ----------------------------------------------------------------

    // No ranges; the storage is kept.
    void Clear() noexcept;
    void Swap(CodepointSet& other) noexcept { m_ranges.Swap(other.m_ranges); }
    // Rebuilds the set from an ascending array: repeated values and 0 are
    // skipped, consecutive values joined into one range. A non-empty array of
    // nothing but zeros leaves the single empty range (0, 0).
    void AssignSortedCodepoints(const UInt32* cps, UInt32 count);
    // The bytes read as little-endian (start, length) pairs, byte count / 8
    // of them, kept as stored.
    void AssignRaw(StringRef bytes);
    // Appends one range as it is (for readers of stored sets).
    void AppendRange(UInt32 start, UInt32 length) { m_ranges.PushBack(CodepointRange{start, length}); }
    // Adds the values of the array that are not ignorable; nothing changes
    // when none above 31 is missing.
    void AddCodepoints(const UInt32* cps, UInt32 count);
    // Adds the code points of a UTF-8 text that are not ignorable; the set
    // is rebuilt sorted and merged (code point 0 dropped). A sequence cut
    // off by the end of the text ends it; an empty text changes nothing.
    void AddText(StringRef utf8);
    void AddText(const char* utf8) { AddText(StringRef(utf8)); }
    void AddText(const UString& text);
    // Merges other into this set.
    void Union(const CodepointSet& other);
    // This set becomes the code points of a that b does not contain (so with
    // a non-empty b the ignorable ones go too). a or b may be this set.
    void Difference(const CodepointSet& a, const CodepointSet& b);
    // A set from the text notation; malformed pieces become empty ranges
    // (0, 0). Sorted, not merged.
    static CodepointSet FromString(StringRef text);
    // The same ranges in the order written (pairs of lists stay aligned).
    static CodepointSet FromStringInOrder(StringRef text);

    // Conversions -------------------------------------------------------------

    // Every range expanded in order.
    FlexVector<UInt32> ToCodepoints() const;
    // Those code points as UTF-16 (surrogate pairs above U+FFFF).
    UString ToUString() const;
    // Those code points as UTF-8.
    std::string ToText() const;
    // The text notation; empty ranges write nothing.
    std::string ToString() const;
    void WriteString(iStringStream& out) const;

private:
    Ranges m_ranges;
};

}  // namespace kzr

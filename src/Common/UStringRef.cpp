/*
 * Gives read access to a run of UTF-16 units held elsewhere, as a pointer and a 32-bit count, so
 * the units must stay alive and in place while a view is used. Views come from a string, a pointer
 * pair or a zero-terminated text; slicing and trimming only move the pointer or lower the count.
 * Trimming is built on the searches, which answer with an index or npos. ToUtf8 is the one step
 * that returns new text.
 */
#include "Common/UStringRef.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Common/UString.h"
#include "Common/UnicodeUtils.h"

namespace kzr {

UStringRef::UStringRef(const UString& text) noexcept
    : m_data(text.CGetBuffer()), m_size(static_cast<UInt32>(text.GetLength())) {}

UStringRef::UStringRef(const Unicode* begin, const Unicode* end) : m_data(begin) {
    const std::ptrdiff_t n = end - begin;
    KZR_VERIFY(n >= 0 && static_cast<UInt64>(n) <= 0xFFFFFFFFu, "view of %td units", n);
    m_size = static_cast<UInt32>(n);
}

UStringRef UStringRef::FromZeroTerminated(const Unicode* text) noexcept {
    UStringRef view;
    view.m_data = text;
    // A null text gives an empty view that keeps the null pointer, so the count must be tested
    // before units are read.
    if (text) {
        const Unicode* p = text;
        while (*p) ++p;
        view.m_size = static_cast<UInt32>(p - text);
    }
    return view;
}

UStringRef UStringRef::SubRef(Int64 start, UInt32 count) const noexcept {
    // A negative start counts from the end: with 5 units, -2 becomes 3 and a count of 10 is cut to
    // 2, while -6 becomes -1 and gives an empty view.
    if (start < 0) start += m_size;
    if (start < 0 || start > static_cast<Int64>(m_size)) return UStringRef();
    const UInt32 from = static_cast<UInt32>(start);
    const UInt32 left = m_size - from;
    return UStringRef(m_data + from, count < left ? count : left);
}

bool operator==(UStringRef a, UStringRef b) noexcept {
    if (a.m_size != b.m_size) return false;
    // Equal counts are already known here; the zero test keeps null pointers of empty views away
    // from memcmp.
    if (a.m_data == b.m_data || a.m_size == 0) return true;
    return std::memcmp(a.m_data, b.m_data, std::size_t{a.m_size} * sizeof(Unicode)) == 0;
}

bool UStringRef::EndsWith(UStringRef other) const noexcept {
    if (other.m_size > m_size) return false;
    const UStringRef tail = SubRef(-static_cast<Int64>(other.m_size));
    if (tail.m_size != other.m_size) return false;
    if (tail.m_data == other.m_data || other.m_size == 0) return true;
    return std::memcmp(tail.m_data, other.m_data, std::size_t{other.m_size} * sizeof(Unicode)) == 0;
}

UInt32 UStringRef::Find(Unicode unit) const noexcept {
    for (UInt32 i = 0; i < m_size; ++i) {
        if (m_data[i] == unit) return i;
    }
    return npos;
}

UInt32 UStringRef::FindFirstOf(UStringRef set, UInt32 start) const {
    if (start >= m_size || set.empty()) return npos;
    if (set.m_size <= 8) {
        for (UInt32 i = start; i < m_size; ++i) {
            for (UInt32 j = 0; j < set.m_size; ++j) {
                if (m_data[i] == set.m_data[j]) return i;
            }
        }
        return npos;
    }
    // Larger sets: a sorted copy, and the OR of its members as a quick filter.
    FlexVector<Unicode, 128> sorted;
    sorted.AppendRange(set.begin(), set.end());
    std::sort(sorted.begin(), sorted.end());
    Unicode mask = 0;
    for (Unicode u : sorted) mask = static_cast<Unicode>(mask | u);
    for (UInt32 i = start; i < m_size; ++i) {
        const Unicode u = m_data[i];
        // A unit with a bit that no member has cannot be in the set. The reverse does not hold:
        // members 1 and 2 give mask 3, which lets 3 through, so the binary search still decides.
        if ((u & mask) != u) continue;
        const Unicode* hit = std::lower_bound(sorted.begin(), sorted.end(), u);
        if (hit != sorted.end() && *hit == u) return i;
    }
    return npos;
}

UStringRef UStringRef::TrimLeft(UStringRef set) const {
    UStringRef view = *this;
    while (!view.empty() && view.FindFirstOf(set, 0) == 0) view.Skip(1);
    return view;
}

// Looks up the last unit in set until one is not found; an empty set trims nothing.
UStringRef UStringRef::TrimRight(UStringRef set) const noexcept {
    UStringRef view = *this;
    while (!view.empty() && set.Find(view.m_data[view.m_size - 1]) != npos) --view.m_size;
    return view;
}

std::string UStringRef::ToUtf8() const {
    std::string out;
    Uni::FromUTF16Native(m_data, m_size, out);
    return out;
}

}  // namespace kzr

/*
 * Searches, compares, trims and splits text through views that hold a pointer and a size and own
 * no bytes, so every piece returned points into the caller's text and lives no longer than it. The
 * const methods return new views, while the Consume, Take and Pop methods move the view itself
 * past what they return or match. Most of the splitting rests on Find and SubStr, with npos as the
 * sign for "not found". StringRefTokenizer repeats the same steps over a remaining view, one token
 * for each Next.
 */
#include "Common/StringRef.h"

#include <algorithm>

#include <xxhash.h>

#include "Common/FlexVector.h"

namespace kzr {

namespace {

constexpr UInt32 kHashSeed = 0x0B3F21C0u;

bool InSet(StringRef set, char c) noexcept {
    // The size test keeps memchr from being given the null pointer of an empty view. An empty set
    // therefore contains nothing, and trimming with it changes nothing.
    return set.size() && std::memchr(set.data(), c, set.size()) != nullptr;
}

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

// Orders by content first, and by length only when one text begins with the other: "ab" comes
// before "abc", and "abc" before "b".
bool operator<(StringRef a, StringRef b) noexcept {
    const UInt32 common = a.size() < b.size() ? a.size() : b.size();
    if (common) {
        const int r = std::strncmp(a.data(), b.data(), common);
        if (r != 0) return r < 0;
    }
    return a.size() < b.size();
}

int StringRef::Compare(StringRef other) const noexcept {
    // Length decides before content, so "b" sorts before "aa" here, unlike under operator<. Use
    // this for equality or for any fixed order, not for alphabetical order.
    if (m_size != other.m_size) return m_size < other.m_size ? -1 : 1;
    if (m_size == 0 || m_data == other.m_data) return 0;
    return std::memcmp(m_data, other.m_data, m_size);
}

// Compares two texts as if the characters of the set were absent: with "-" in the set, "a-b"
// equals "ab". Both sides are trimmed first so that neither ends in an ignored character; whatever
// is left over on one side at the end is then a real difference.
bool StringRef::EqualsIgnoring(StringRef other, StringRef set) const noexcept {
    StringRef a = Trim(set);
    StringRef b = other.Trim(set);
    while (!b.empty()) {
        if (a.empty()) return false;
        if (a.m_data[0] == b.m_data[0]) {
            a.Skip(1);
            b.Skip(1);
            continue;
        }
        // The characters differ here. A side that stands on an ignored character steps over it and
        // the comparison goes on; if neither does, the texts differ.
        const bool skip_a = InSet(set, a.m_data[0]);
        const bool skip_b = InSet(set, b.m_data[0]);
        if (!skip_a && !skip_b) return false;
        if (skip_a) a.Skip(1);
        if (skip_b) b.Skip(1);
    }
    return a.empty();
}

UInt32 StringRef::CommonPrefixLength(StringRef other) const noexcept {
    const UInt32 n = m_size < other.m_size ? m_size : other.m_size;
    UInt32 i = 0;
    while (i < n && m_data[i] == other.m_data[i]) ++i;
    return i;
}

UInt32 StringRef::Hash() const noexcept {
    // An empty view hashes to 0 without its pointer being passed on.
    if (m_size == 0) return 0;
    return XXH32(m_data, m_size, kHashSeed);
}

UInt32 StringRef::Find(char c) const noexcept {
    if (m_size == 0) return npos;
    const void* p = std::memchr(m_data, c, m_size);
    return p ? static_cast<UInt32>(static_cast<const char*>(p) - m_data) : npos;
}

UInt32 StringRef::Find(char c, UInt32 from) const noexcept {
    if (from >= m_size) return npos;
    // The inner search counts from the shortened view, so its result is shifted back by from.
    const UInt32 found = StringRef(m_data + from, m_size - from).Find(c);
    return found == npos ? npos : found + from;
}

UInt32 StringRef::RFind(char c) const noexcept {
    // The index runs one above the byte tested, so the unsigned counter can stop at 0 without
    // wrapping.
    for (UInt32 i = m_size; i > 0; --i)
        if (m_data[i - 1] == c) return i - 1;
    return npos;
}

// Returns the offset of the first match. An empty needle matches at 0, even in an empty text.
// Short and long needles take different paths with the same result.
UInt32 StringRef::Find(StringRef needle) const noexcept {
    const UInt32 n = needle.m_size;
    if (n == 0) return 0;
    if (n > m_size) return npos;
    const char* const base = m_data;
    const char* const last_start = base + (m_size - n);
    if (n <= 4) {
        // Search for the needle's last byte, then compare the window ending there.
        const char last = needle.m_data[n - 1];
        // The first possible window ends at index n - 1. For "ab" in "xab" the scan starts at 1,
        // finds "b" at 2 and compares the window starting at 1.
        const char* p = base + n - 1;
        const char* const stop = base + m_size;
        while (p < stop) {
            p = static_cast<const char*>(std::memchr(p, last, static_cast<std::size_t>(stop - p)));
            if (!p) return npos;
            const char* start = p - (n - 1);
            // The last byte is already known to match, so only the n - 1 bytes before it are
            // compared; for a one-byte needle that is none.
            if (std::memcmp(start, needle.m_data, n - 1) == 0) return static_cast<UInt32>(start - base);
            ++p;
        }
        return npos;
    }
    // Longer needles: find the first byte, then keep a running sum of the byte
    // differences between the window and the needle; compare in full only when
    // it is zero.
    const char first = needle.m_data[0];
    // Only the m_size - n + 1 positions where the needle still fits are searched.
    const char* p = static_cast<const char*>(std::memchr(base, first, m_size - n + 1));
    if (!p) return npos;
    long sum = 0;
    for (UInt32 i = 0; i < n; ++i)
        sum += static_cast<unsigned char>(p[i]) - static_cast<long>(static_cast<unsigned char>(needle.m_data[i]));
    for (;;) {
        // A zero sum is necessary but not sufficient: "bacde" and "abcde" have equal byte sums, so
        // the bytes must still be compared.
        if (sum == 0 && *p == first && std::memcmp(p, needle.m_data, n) == 0)
            return static_cast<UInt32>(p - base);
        // This test must come before the slide, which reads p[n]; at the last window that byte
        // would be past the end of the text.
        if (p == last_start) return npos;
        // Sliding by one adds the byte that enters the window and takes off the one that leaves.
        // The needle's share of the sum stays the same.
        sum += static_cast<long>(static_cast<unsigned char>(p[n])) - static_cast<unsigned char>(p[0]);
        ++p;
    }
}

UInt32 StringRef::Find(StringRef needle, UInt32 from) const noexcept {
    // A start equal to the size is allowed, so an empty needle is found at the very end.
    if (from > m_size) return npos;
    const UInt32 found = SubStr(from).Find(needle);
    return found == npos ? npos : found + from;
}

UInt32 StringRef::Find(StringRef needle, UInt32 start, UInt32 limit) const noexcept {
    if (start > limit || start > m_size) return npos;
    // The limit is exclusive and the whole needle must lie before it: "bc" in "abcd" is found with
    // limit 3 but not with limit 2.
    const UInt32 end = limit < m_size ? limit : m_size;
    const UInt32 found = StringRef(m_data + start, end - start).Find(needle);
    return found == npos ? npos : found + start;
}

UInt32 StringRef::Count(char c) const noexcept {
    UInt32 count = 0;
    for (UInt32 i = 0; i < m_size; ++i) count += m_data[i] == c;
    return count;
}

StringRef StringRef::FindBetween(StringRef open, StringRef close, StringRef trim) const noexcept {
    const UInt32 at = Find(open);
    if (at == npos) return {};
    const StringRef rest = SubStr(static_cast<Int64>(at) + open.m_size);
    if (rest.empty()) return {};
    if (close.empty()) return rest;
    const UInt32 end = rest.Find(close);
    // A missing closing text gives an empty view, the same result as a missing opening one, so
    // callers cannot tell the two apart.
    if (end == npos) return {};
    return rest.SubStr(0, end).Trim(trim);
}

bool StringRef::Consume(char c) noexcept {
    if (!StartsWith(c)) return false;
    Skip(1);
    return true;
}

bool StringRef::Consume(StringRef prefix) noexcept {
    if (!StartsWith(prefix)) return false;
    Skip(prefix.m_size);
    return true;
}

bool StringRef::ConsumeBack(StringRef suffix) noexcept {
    if (!EndsWith(suffix)) return false;
    DropBack(suffix.m_size);
    return true;
}

// Returns the byte as 0 to 255, never negative. An empty view also gives 0, so check for emptiness
// first if the text may hold zero bytes.
unsigned StringRef::PopFront() noexcept {
    if (m_size == 0) return 0;
    const unsigned c = static_cast<unsigned char>(m_data[0]);
    Skip(1);
    return c;
}

StringRef StringRef::TakeFront(UInt32 n) noexcept {
    // The count is not clamped here, so n must not exceed the size; TakeUntil keeps to that.
    const StringRef front(m_data, n);
    Skip(n);
    return front;
}

// The separator stays at the front of the view, for the caller to consume.
StringRef StringRef::TakeUntil(char c) noexcept {
    const UInt32 at = Find(c);
    return TakeFront(at == npos ? m_size : at);
}

StringRef StringRef::SubStr(Int64 start, UInt32 count) const noexcept {
    // A negative start counts from the end: with size 5, -2 becomes 3, while -9 becomes -4 and is
    // then raised to 0.
    if (start < 0) start += m_size;
    if (start < 0) start = 0;
    if (start >= static_cast<Int64>(m_size)) return {};
    const UInt32 from = static_cast<UInt32>(start);
    const UInt32 left = m_size - from;
    // Comparing the count with what is left, instead of adding it to the start, cannot overflow
    // even for the largest count.
    return StringRef(m_data + from, count < left ? count : left);
}

StringRef StringRef::Trim(char c) const noexcept {
    // The second loop stops at b, so a text made only of c gives an empty view rather than a
    // negative length.
    UInt32 b = 0, e = m_size;
    while (b < e && m_data[b] == c) ++b;
    while (e > b && m_data[e - 1] == c) --e;
    return StringRef(m_data + b, e - b);
}

StringRef StringRef::TrimLeft(StringRef set) const noexcept {
    UInt32 b = 0;
    while (b < m_size && InSet(set, m_data[b])) ++b;
    return StringRef(m_data + b, m_size - b);
}

StringRef StringRef::TrimRight(StringRef set) const noexcept {
    UInt32 e = m_size;
    while (e > 0 && InSet(set, m_data[e - 1])) --e;
    return StringRef(m_data, e);
}

std::pair<StringRef, StringRef> StringRef::SplitAt(char separator) const noexcept {
    const UInt32 at = Find(separator);
    if (at == npos) return {*this, {}};
    return {SubStr(0, at), SubStr(static_cast<Int64>(at) + 1)};
}

std::pair<StringRef, StringRef> StringRef::SplitAt(StringRef separator) const noexcept {
    // An empty separator puts everything in the second part; a separator that is not found puts
    // everything in the first.
    if (separator.empty()) return {{}, *this};
    const UInt32 at = Find(separator);
    if (at == npos) return {*this, {}};
    return {SubStr(0, at), SubStr(static_cast<Int64>(at) + separator.m_size)};
}

std::pair<StringRef, StringRef> StringRef::SplitAtCaseChange() const noexcept {
    for (UInt32 i = 1; i < m_size; ++i) {
        const bool lower_upper = IsLower(m_data[i - 1]) && IsUpper(m_data[i]);
        // Splits before the last capital of a run, so "XMLFile" gives "XML" and "File"; the other
        // test splits "fooBar" into "foo" and "Bar". Starting at 1 keeps the first part from being
        // empty.
        const bool upper_lower = i + 1 < m_size && IsUpper(m_data[i]) && IsLower(m_data[i + 1]);
        if (lower_upper || upper_lower) return {SubStr(0, i), SubStr(i)};
    }
    return {*this, {}};
}

std::vector<StringRef> StringRef::Split(char separator) const {
    std::vector<StringRef> pieces;
    UInt32 start = 0;
    for (;;) {
        const UInt32 at = Find(separator, start);
        if (at == npos) {
            // A separator at the very end makes no final empty piece, but an
            // empty view is one empty piece.
            if (start < m_size || pieces.empty()) pieces.push_back(SubStr(start));
            return pieces;
        }
        // Neighbouring separators give empty pieces: "a,,b" makes "a", an empty piece and "b",
        // while "a,b," makes just "a" and "b".
        pieces.push_back(StringRef(m_data + start, at - start));
        start = at + 1;
    }
}

StringRefTokenizer::StringRefTokenizer(StringRef text, StringRef delimiter, StringRef trim_set, UInt32 flags)
    : m_rest(text), m_delimiter(delimiter), m_trim(trim_set), m_flags(flags) {
    m_rest = m_rest.TrimLeft(m_trim);
    if (m_flags & kSkipLeadingDelimiters) {
        // Without kMergeDelimiters one leading delimiter at most is dropped, and a second one
        // yields an empty first token.
        if (m_rest.Consume(m_delimiter) && (m_flags & kMergeDelimiters))
            while (m_rest.Consume(m_delimiter)) {
            }
    }
    // The first token is read here, so it is available before any call to Next.
    m_has_token = Next();
}

bool StringRefTokenizer::Next() {
    // The delimiter must not be empty: it would be found at 0 each time and the rest would never
    // get shorter.
    const UInt32 at = m_rest.Find(m_delimiter);
    if (at == StringRef::npos) {
        // Nothing after the last delimiter means no further token, so "a," gives one. A rest made
        // only of trimmed characters still gives an empty token.
        if (m_rest.empty()) {
            m_token = StringRef();
            m_rest = StringRef();
            return false;
        }
        m_token = m_rest.Trim(m_trim);
        m_rest = StringRef();
        return true;
    }
    m_token = m_rest.SubStr(0, at).Trim(m_trim);
    m_rest.Skip(at + m_delimiter.size());
    // Only delimiters that touch are merged. In "a, ,b" the space stands between them, so an empty
    // token comes out even when spaces are trimmed.
    if (m_flags & kMergeDelimiters)
        while (m_rest.Consume(m_delimiter)) {
        }
    return true;
}

// ------------------------------------------------------------- byte sets

UInt32 StringRef::FindFirstOf(StringRef set, UInt32 start) const {
    if (set.empty() || start >= m_size) return npos;
    if (set.m_size <= 8) {
        // Separator and whitespace sets: no set-up at all.
        for (UInt32 i = start; i < m_size; ++i) {
            for (UInt32 j = 0; j < set.m_size; ++j) {
                if (m_data[i] == set.m_data[j]) return i;
            }
        }
        return npos;
    }
    // Larger sets: a sorted copy, and the OR of its members as a quick filter.
    FlexVector<unsigned char, 128> sorted;
    sorted.AppendRange(reinterpret_cast<const unsigned char*>(set.begin()),
                       reinterpret_cast<const unsigned char*>(set.end()));
    // Sorted as unsigned bytes, the same type the binary search compares, so bytes above 127 are
    // in the order it expects.
    std::sort(sorted.begin(), sorted.end());
    unsigned mask = 0;
    for (unsigned char c : sorted) mask |= c;
    for (UInt32 i = start; i < m_size; ++i) {
        const unsigned char c = static_cast<unsigned char>(m_data[i]);
        // A byte with a bit that no member has cannot be in the set. With members 0x21 and 0x42
        // the mask is 0x63: 0x10 is dropped at once, while 0x61 passes and is left to the binary
        // search.
        if ((c & mask) != c) continue;
        if (std::binary_search(sorted.begin(), sorted.end(), c)) return i;
    }
    return npos;
}

// Drops members of the set before the first token and the whole run after it, so with a space as
// the set, "  a  b" gives "a" and "b". A text made only of members gives two empty views.
std::pair<StringRef, StringRef> StringRef::SplitAtAnyOf(StringRef set) const {
    StringRef rest = *this;
    while (!rest.empty() && InSet(set, rest.m_data[0])) rest.Skip(1);
    const UInt32 end = rest.FindFirstOf(set, 0);
    if (end == npos) return {rest, StringRef()};
    const StringRef token(rest.m_data, end);
    rest.Skip(end + 1);
    while (!rest.empty() && InSet(set, rest.m_data[0])) rest.Skip(1);
    return {token, rest};
}

// Stops in front of the member it finds. Unless the caller consumes that byte, the next call with
// the same set returns an empty view and makes no progress.
StringRef StringRef::ConsumeUntilAnyOf(StringRef set) {
    const UInt32 end = FindFirstOf(set, 0);
    if (end == npos) {
        const StringRef token = *this;
        Skip(m_size);
        return token;
    }
    const StringRef token(m_data, end);
    Skip(end);
    return token;
}

}  // namespace kzr

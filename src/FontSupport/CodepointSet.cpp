/*
 * Builds, combines, queries and prints sets of code points held as one array of (start, length)
 * ranges. The merging builders gather their input in local arrays or span lists before m_ranges is
 * replaced, so the set's own ranges can be part of that input. Ends are handled in 64 bits because
 * a range may end at 2^32, which 32 bits cannot hold. Contains and Covers rely on ascending order,
 * so ranges stored unsorted by AssignRaw or FromStringInOrder do not suit them.
 */
#include "FontSupport/CodepointSet.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Common/StringStream.h"
#include "Common/UString.h"
#include "Common/UnicodeUtils.h"
#include "FontSupport/FontRequestLimits.h"

namespace kzr {

namespace {

// Code points are 32-bit values: no range reaches past 2^32.
constexpr UInt64 kCodeSpaceEnd = UInt64{1} << 32;

// A run of code points [start, end) in 64 bits, for the builders.
struct Span {
    UInt64 start;
    UInt64 end;
};

// A total order on the pairs: ranges with equal starts are ordered by length, so an empty range
// comes before a longer one at the same start.
bool RangeLess(const CodepointRange& a, const CodepointRange& b) noexcept {
    return a.start != b.start ? a.start < b.start : a.length < b.length;
}

// Stored ranges can run past the code space: start 0xFFFFFFFF with length 5 is cut to end at 2^32.
UInt64 ClippedEnd(const CodepointRange& r) noexcept { return std::min(r.End(), kCodeSpaceEnd); }

// A range from a span that fits 32 bits (the largest length is 2^32 - 1).
CodepointRange ToRange(UInt64 start, UInt64 end) noexcept {
    // Needs end >= start, or the subtraction wraps. The span from 0 to 2^32 has one value more
    // than a 32-bit length can hold and is shortened by that one.
    const UInt64 length = std::min<UInt64>(end - start, 0xFFFFFFFFu);
    return CodepointRange{static_cast<UInt32>(start), static_cast<UInt32>(length)};
}

// The set of the code points of the spans, as AssignSortedCodepoints makes
// it from their distinct values in ascending order: consecutive values in
// one range, code point 0 dropped, and the single empty range (0, 0) when 0
// was the only value.
template <UInt32 N>
void AssignSpans(FlexVector<Span, N>& spans, CodepointSet::Ranges& out) {
    // The output is emptied first, so a caller that wants its old ranges kept must already have
    // copied them into the spans, as AddText does.
    out.Resize(0);
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.start < b.start; });
    bool any = false;
    for (const Span& s : spans) {
        if (s.end <= s.start) continue;
        // Remembers that some code point was given even if it is dropped below; this tells a lone
        // 0, which leaves (0, 0), from no input, which leaves no range.
        any = true;
        // Cuts code point 0 off the front: the span [0, 5) becomes the range (1, 4), and [0, 1)
        // has nothing left.
        UInt64 start = s.start == 0 ? 1 : s.start;
        if (start >= s.end) continue;
        if (!out.empty()) {
            CodepointRange& last = out.back();
            const UInt64 last_end = last.End();
            // Touching counts as joining: after (1, 4), which ends at 5, the span [5, 8) gives (1,
            // 7). A span that ends inside the last range adds nothing.
            if (start <= last_end) {
                if (s.end > last_end) last = ToRange(last.start, s.end);
                continue;
            }
        }
        out.PushBack(ToRange(start, s.end));
    }
    if (any && out.empty()) out.PushBack(CodepointRange{0, 0});
}

// Sorts the spans and joins those that overlap or touch; empty ones go.
template <UInt32 N>
void MergeSpans(FlexVector<Span, N>& spans) {
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    UInt32 kept = 0;
    for (UInt32 i = 0; i < spans.size(); ++i) {
        // Taken by value because the array is compacted in place. The write position never passes
        // the read position, so no unread span is overwritten.
        const Span s = spans[i];
        if (s.end <= s.start) continue;
        if (kept && s.start <= spans[kept - 1].end) {
            spans[kept - 1].end = std::max(spans[kept - 1].end, s.end);
        } else {
            spans[kept++] = s;
        }
    }
    spans.Resize(kept);
}

// Decodes the UTF-8 text into spans of one code point each, leaving out the
// ignorable ones. Returns false when the text ends inside a sequence.
template <UInt32 N>
bool CollectText(StringRef text, FlexVector<Span, N>& spans) {
    while (!text.empty()) {
        UInt32 cp = 0;
        // The spans collected before a cut-off sequence stay in the list; the caller decides
        // whether to use them.
        if (text.ConsumeCodePoint(cp) == 0) return false;
        if (!CodepointSet::IsIgnorableCodepoint(cp)) spans.PushBack(Span{cp, UInt64{cp} + 1});
    }
    return true;
}

// Overlapping ranges are counted once per range, which matches the number of values ToCodepoints
// appends.
UInt64 TotalCount(const CodepointSet::Ranges& ranges) noexcept {
    UInt64 total = 0;
    for (const CodepointRange& r : ranges) total += ClippedEnd(r) - std::min<UInt64>(r.start, ClippedEnd(r));
    return total;
}

// Digits come out lowest first and are then copied in reverse: 0x20 yields '0', '2' and is written
// as "20". The loop runs at least once so that 0 is written as "0", and 16 digits are enough for
// 64 bits.
void WriteHex(iStringStream& out, UInt64 value) {
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value);
    char* to = out.Extend(static_cast<UInt32>(n));
    for (int i = 0; i < n; ++i) to[i] = digits[n - 1 - i];
}

}  // namespace

// ------------------------------------------------------------------ queries

bool CodepointSet::IsIgnorableCodepoint(UInt32 cp) noexcept {
    return cp < 32 || cp == 0x200B || cp == 0xF8FF || cp == 0xFEFF;
}

bool CodepointSet::Contains(UInt32 cp) const {
    if (m_ranges.empty()) return false;
    // Must follow the empty test, since an ignorable code point is not contained in a set without
    // ranges.
    if (IsIgnorableCodepoint(cp)) return true;
    const CodepointRange key{cp, 1};
    // Finds the first range not below (cp, 1). A range starting at cp is found directly; one that
    // starts earlier and reaches over cp is the entry before. With (0x20, 95) and (0xA0, 96),
    // looking for 0x41 lands on the second, and the first, ending at 0x7F, holds it.
    const CodepointRange* at = std::lower_bound(m_ranges.begin(), m_ranges.end(), key, RangeLess);
    if (at != m_ranges.end() && at->start <= cp && cp < at->End()) return true;
    if (at != m_ranges.begin()) {
        const CodepointRange& before = at[-1];
        if (before.start <= cp && cp < before.End()) return true;
    }
    return false;
}

bool CodepointSet::Covers(const CodepointSet& other) const {
    if (other.m_ranges.empty()) return true;
    if (m_ranges.empty()) return false;
    const CodepointRange* p = m_ranges.begin();
    const CodepointRange* const p_end = m_ranges.end();
    for (const CodepointRange& q : other.m_ranges) {
        // Both sets ascend, so p never has to move back: a range that ends at or before this start
        // cannot cover a later one either.
        while (p->End() <= q.start) {
            if (++p == p_end) return false;
        }
        // Neighbouring ranges are not added together here. Unmerged (0x20, 16) and (0x30, 16) do
        // not cover (0x28, 16), while the merged (0x20, 32) does.
        if (q.start < p->start || q.End() > p->End()) return false;
    }
    return true;
}

bool CodepointSet::CoversText(StringRef utf8) const {
    // Per code point for texts of every length, so that the answer does not
    // depend on how long the text is.
    while (!utf8.empty()) {
        UInt32 cp = 0;
        if (utf8.ConsumeCodePoint(cp) == 0) return false;
        // Line breaks and other ignorable characters in the text pass for any set that has a
        // range, because Contains accepts them.
        if (!Contains(cp)) return false;
    }
    return true;
}

UInt32 CodepointSet::GetCount() const noexcept {
    UInt64 total = 0;
    for (const CodepointRange& r : m_ranges) total += r.length;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(total);
}

// Compares the stored form, not the code points: (1, 4) differs from (1, 2), (3, 2) although both
// hold 1 to 4.
bool operator==(const CodepointSet& a, const CodepointSet& b) noexcept {
    const UInt32 n = a.m_ranges.size();
    if (n != b.m_ranges.size()) return false;
    for (UInt32 i = 0; i < n; ++i) {
        if (a.m_ranges[i] != b.m_ranges[i]) return false;
    }
    return true;
}

bool CodepointSet::operator<(const CodepointSet& other) const noexcept {
    // Uses the same pair order as the sorting, so two sets of which neither is less are also equal
    // under operator==.
    return std::lexicographical_compare(m_ranges.begin(), m_ranges.end(), other.m_ranges.begin(),
                                        other.m_ranges.end(), RangeLess);
}

// ----------------------------------------------------------------- building

void CodepointSet::Clear() noexcept { m_ranges.Resize(0); }

void CodepointSet::AssignSortedCodepoints(const UInt32* cps, UInt32 count) {
    Ranges built;
    if (count) {
        built.Reserve(1);
        // An empty range stands in until the first value other than 0 replaces it, so back() is
        // valid throughout. The values 0, 65, 66, 66, 70 become (65, 2), (70, 1).
        built.PushBack(CodepointRange{0, 0});
        UInt32 previous = 0;
        for (UInt32 i = 0; i < count; ++i) {
            const UInt32 c = cps[i];
            if (c == previous || c == 0) continue;
            CodepointRange& last = built.back();
            if (last.length == 0) {
                last = CodepointRange{c, 1};
            } else if (UInt64{c} == last.End()) {
                // Cannot overflow: with 0 skipped, at most 2^32 - 1 consecutive values exist.
                ++last.length;
            } else {
                built.PushBack(CodepointRange{c, 1});
            }
            previous = c;
        }
    }
    m_ranges.Swap(built);
}

void CodepointSet::AssignRaw(StringRef bytes) {
    Ranges built;
    // Left-over bytes that do not fill a pair are ignored: 20 bytes give two ranges.
    const UInt32 n = bytes.size() / 8;
    built.Reserve(n);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (UInt32 i = 0; i < n; ++i, p += 8) {
        // Assembled byte by byte, so the result depends neither on the alignment of the data nor
        // on the byte order of the machine.
        const UInt32 start = UInt32{p[0]} | UInt32{p[1]} << 8 | UInt32{p[2]} << 16 | UInt32{p[3]} << 24;
        const UInt32 length = UInt32{p[4]} | UInt32{p[5]} << 8 | UInt32{p[6]} << 16 | UInt32{p[7]} << 24;
        built.PushBack(CodepointRange{start, length});
    }
    m_ranges.Swap(built);
}

void CodepointSet::AddCodepoints(const UInt32* cps, UInt32 count) {
    bool missing = false;
    // Stops at the first missing value, and skips the sorting and merging when there is none. On
    // an empty set U+200B counts as missing here, but the filter below drops it and the set stays
    // empty.
    for (UInt32 i = 0; i < count && !missing; ++i) missing = cps[i] > 31 && !Contains(cps[i]);
    if (!missing) return;
    FlexVector<UInt32, 32> values;
    for (UInt32 i = 0; i < count; ++i) {
        if (!IsIgnorableCodepoint(cps[i])) values.PushBack(cps[i]);
    }
    std::sort(values.begin(), values.end());
    UInt32* last = std::unique(values.begin(), values.end());
    CodepointSet scratch;
    scratch.AssignSortedCodepoints(values.data(), static_cast<UInt32>(last - values.begin()));
    Union(scratch);
}

void CodepointSet::AddText(StringRef utf8) {
    if (utf8.empty()) return;
    FlexVector<Span, 32> spans;
    CollectText(utf8, spans);  // a cut-off sequence ends the text
    // The existing ranges join the new ones as spans, since AssignSpans clears m_ranges before
    // filling it. Malformed text throws in the decoding above, while the set is still unchanged.
    for (const CodepointRange& r : m_ranges) spans.PushBack(Span{r.start, ClippedEnd(r)});
    AssignSpans(spans, m_ranges);
}

void CodepointSet::AddText(const UString& text) {
    if (text.Empty()) return;
    const std::string utf8 = text.ConvertToUtf8();
    AddText(StringRef(utf8));
}

void CodepointSet::Union(const CodepointSet& other) {
    if (other.m_ranges.empty()) return;
    if (m_ranges.empty()) {
        // Copied as they stand, without sorting or merging.
        m_ranges = other.m_ranges;
        return;
    }
    Ranges built;
    built.Reserve(m_ranges.size() + other.m_ranges.size() + 1);
    built.PushBack(CodepointRange{0, 0});
    // Extends the last range when r touches or overlaps it, else starts a new one. After (0x20,
    // 32), which ends at 0x40, adding (0x30, 32) gives (0x20, 48). This needs the ranges to arrive
    // in ascending order, which the walk below provides for sorted inputs.
    auto add = [&built](const CodepointRange& r) {
        CodepointRange& last = built.back();
        const UInt64 last_end = last.End();
        if (r.length != 0 && last.length == 0) {
            last = r;
        } else if (UInt64{r.start} == last_end) {
            last = ToRange(last.start, std::min(last_end + r.length, kCodeSpaceEnd));
        } else if (last.start <= r.start && r.start < last_end) {
            if (r.End() > last_end) last = ToRange(last.start, std::min(r.End(), kCodeSpaceEnd));
        } else {
            built.PushBack(r.length ? r : CodepointRange{0, 0});
        }
    };
    const CodepointRange* a = m_ranges.begin();
    const CodepointRange* const a_end = m_ranges.end();
    const CodepointRange* b = other.m_ranges.begin();
    const CodepointRange* const b_end = other.m_ranges.end();
    while (a != a_end && b != b_end) {
        if (b->start <= a->start) {
            add(*b++);
        } else {
            add(*a++);
        }
    }
    while (a != a_end) add(*a++);
    while (b != b_end) add(*b++);
    // Both inputs are read to the end before the swap, so other may be this set.
    m_ranges.Swap(built);
}

void CodepointSet::Difference(const CodepointSet& a, const CodepointSet& b) {
    // The removed code points: b's ranges, and the ignorable ones when b is
    // not empty (b contains those), in ascending order and merged.
    FlexVector<Span, 32> removed;
    if (!b.m_ranges.empty()) {
        for (const CodepointRange& r : b.m_ranges) removed.PushBack(Span{r.start, ClippedEnd(r)});
        // These four spans mirror IsIgnorableCodepoint and have to change along with it.
        removed.PushBack(Span{0, 32});
        removed.PushBack(Span{0x200B, 0x200C});
        removed.PushBack(Span{0xF8FF, 0xF900});
        removed.PushBack(Span{0xFEFF, 0xFF00});
        MergeSpans(removed);
    }
    // a's code points as ascending merged spans, then each cut by the
    // removed ones.
    FlexVector<Span, 32> own;
    for (const CodepointRange& r : a.m_ranges) own.PushBack(Span{r.start, ClippedEnd(r)});
    MergeSpans(own);
    FlexVector<Span, 32> left;
    // Moves forward only, which is why both lists are merged and ascending. It stays on a cut that
    // reaches past the current span, because that cut may also take from the next one.
    const Span* cut = removed.begin();
    for (const Span& s : own) {
        UInt64 start = s.start;
        while (start < s.end) {
            while (cut != removed.end() && cut->end <= start) ++cut;
            if (cut == removed.end() || cut->start >= s.end) {
                left.PushBack(Span{start, s.end});
                break;
            }
            // Keeps the part before the cut and goes on behind it: [0x41, 0x5B) without 0x45
            // leaves [0x41, 0x45) and [0x46, 0x5B), that is (0x41, 4) and (0x46, 21).
            if (cut->start > start) left.PushBack(Span{start, cut->start});
            start = cut->end;
        }
    }
    Ranges built;
    AssignSpans(left, built);
    m_ranges.Swap(built);
}

CodepointSet CodepointSet::FromString(StringRef text) {
    CodepointSet set = FromStringInOrder(text);
    // The lookups need ascending starts; the (0, 0) of malformed pieces move to the front.
    std::sort(set.m_ranges.begin(), set.m_ranges.end(), RangeLess);
    return set;
}

CodepointSet CodepointSet::FromStringInOrder(StringRef text) {
    CodepointSet set;
    while (!text.empty()) {
        const UInt32 comma = text.Find(',');
        const StringRef piece = comma == StringRef::npos ? text : text.SubStr(0, comma);
        text = comma == StringRef::npos ? StringRef() : text.SubStr(comma + 1);
        if (piece.empty()) continue;  // leading and repeated commas
        const std::pair<StringRef, StringRef> parts = piece.SplitAt('-');
        UInt32 start = 0;
        // The first try also strips leading zeros, which would take the whole of "U+0"; the second
        // leaves them for the parser.
        bool ok = parts.first.TrimLeft(" +U0").ToUIntFromHex(start) ||
                  parts.first.TrimLeft(" +U").ToUIntFromHex(start);
        // Without a "-" part the piece is a single code point. The written end is already
        // exclusive, so "U+20-7F" becomes (0x20, 95).
        UInt64 end = UInt64{start} + 1;
        if (ok && !parts.second.empty()) {
            UInt32 end32 = 0;
            ok = parts.second.TrimLeft(" +U0").ToUIntFromHex(end32);
            end = end32;
        }
        // An end before the start would wrap into a range of billions.
        if (ok && end >= start) {
            set.m_ranges.PushBack(ToRange(start, end));
        } else {
            // Holds the place of the malformed piece, so later ranges keep their position relative
            // to a parallel list.
            set.m_ranges.PushBack(CodepointRange{0, 0});
        }
    }
    return set;
}

// -------------------------------------------------------------- conversions

FlexVector<UInt32> CodepointSet::ToCodepoints() const {
    const UInt64 total = TotalCount(m_ranges);
    // Checked before anything is reserved, since a few stored bytes can describe a range of
    // billions.
    if (total > kMaxExpandedCodepoints) {
        KZR_THROW(StorageCapacityException, "total <= kMaxExpandedCodepoints",
                  "a code-point set of %llu code points is too large to expand",
                  static_cast<unsigned long long>(total));
    }
    FlexVector<UInt32> out;
    out.Reserve(static_cast<UInt32>(total));
    for (const CodepointRange& r : m_ranges) {
        const UInt64 end = ClippedEnd(r);
        // The counter has 64 bits because the end can be 2^32; a 32-bit one would wrap to 0 and
        // never reach it.
        for (UInt64 cp = r.start; cp < end; ++cp) out.PushBack(static_cast<UInt32>(cp));
    }
    return out;
}

UString CodepointSet::ToUString() const {
    const FlexVector<UInt32> cps = ToCodepoints();
    return UString(cps.data(), static_cast<int>(cps.size()));
}

std::string CodepointSet::ToText() const {
    const FlexVector<UInt32> cps = ToCodepoints();
    std::string out;
    // One byte per code point is the least needed; text beyond ASCII makes the string grow.
    out.reserve(cps.size());
    char buffer[8];
    for (UInt32 cp : cps) {
        const StringRef bytes = Uni::CodePointToUTF8Ref(cp, buffer);
        out.append(bytes.data(), bytes.size());
    }
    return out;
}

std::string CodepointSet::ToString() const {
    StdStringStream out;
    WriteString(out);
    return out.TakeString();
}

void CodepointSet::WriteString(iStringStream& out) const {
    bool first = true;
    for (const CodepointRange& r : m_ranges) {
        // The separator goes before every range but the first, written or not.
        const bool separate = !first;
        first = false;
        // The flag above is already cleared, so (0, 0), (0x41, 1) is written as ",U+41".
        // FromString skips the leading comma and reads back the one range.
        if (r.length == 0) continue;
        if (separate) out.Write(",");
        out.Write("U+");
        WriteHex(out, r.start);
        if (r.length > 1) {
            out.Write("-");
            // Writes the exclusive end, as the parser expects: (0x20, 95) gives "U+20-7F".
            WriteHex(out, r.End());
        }
    }
}

}  // namespace kzr

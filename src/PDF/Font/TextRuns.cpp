#include "PDF/Font/TextRuns.h"

#include <algorithm>

#include "Common/UStringImpl.h"

namespace kzr::PDF {

namespace {

constexpr Unicode kTextRunsLF = 0x0A;
constexpr Unicode kTextRunsCR = 0x0D;

bool IsTextRunsBreak(Unicode c) noexcept { return c == kTextRunsLF || c == kTextRunsCR; }

bool IsTextRunsSpaceLike(Unicode c) noexcept {
    return (c >= 0x01 && c <= 0x20) || c == 0xA0 || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
           (c >= 0x206A && c <= 0x206F);
}

bool IsTextRunsSeparator(Unicode c) noexcept {
    return IsTextRunsSpaceLike(c) || c == ',' || c == '.' || c == 0xFF0C || c == 0xFF0E || c == 0x060C;
}

bool IsTextRunsHighSurrogate(Unicode c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
bool IsTextRunsLowSurrogate(Unicode c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }

// CR and LF become LF; in a row of breaks only the units equal to the row's
// first count, so CR LF, LF CR and CR LF LF give one break, CR CR two.
UString NormaliseTextRunBreaks(const UString& text) {
    const Unicode* units = text.CGetBuffer();
    const int n = text.GetLength();
    UString out;
    out.Reserve(n);
    Unicode row_first = 0;
    for (int i = 0; i < n; ++i) {
        const Unicode c = units[i];
        if (!IsTextRunsBreak(c)) {
            row_first = 0;
            out.PushBack(c);
            continue;
        }
        if (row_first == 0) row_first = c;
        if (c == row_first) out.PushBack(kTextRunsLF);
    }
    return out;
}

}  // namespace

Int32 CountTextLines(const UString& text) {
    const Unicode* units = text.CGetBuffer();
    const int n = text.GetLength();
    Int32 lines = 1;
    for (int i = 0; i < n; ++i) {
        if (IsTextRunsBreak(units[i])) ++lines;
    }
    return lines;
}

std::pair<const Unicode*, Int32> GetTextLine(UString& text, Int32 n) {
    text.GetImpl().MakeUnique();
    const Unicode* units = text.CGetBuffer();
    const int length = text.GetLength();
    const Int32 wanted = std::max<Int32>(n, 0);
    int start = 0;
    Int32 ends = 0;
    int stop = length;
    for (int i = 0; i < length; ++i) {
        if (!IsTextRunsBreak(units[i])) continue;
        if (ends++ == wanted) {
            stop = i;
            break;
        }
        start = i + 1;
    }
    if (stop <= start) return {nullptr, 0};
    return {units + start, stop - start};
}

void AppendTextRun(const UString& text, Int32 start, Int32 length, std::vector<UString>& out, bool single_chars) {
    const int size = text.GetLength();
    if (start < 0 || length <= 0 || start >= size) return;
    const int end = static_cast<int>(std::min<Int64>(Int64{start} + length, size));
    const Unicode* units = text.CGetBuffer();
    if (end - start == 1 && IsTextRunsBreak(units[start])) {
        out.emplace_back(units[start]);
        return;
    }
    if (!single_chars) {
        out.push_back(text.SubStr(start, end - start));
        return;
    }
    // A surrogate pair is one character: split, each half would be a
    // malformed text of its own.
    for (int i = start; i < end; ++i) {
        const bool pair = i + 1 < end && IsTextRunsHighSurrogate(units[i]) && IsTextRunsLowSurrogate(units[i + 1]);
        out.push_back(text.SubStr(i, pair ? 2 : 1));
        if (pair) ++i;
    }
}

void SplitTextIntoRuns(const UString& text, std::vector<UString>& out, bool single_chars) {
    if (text.Empty()) return;
    const UString norm = NormaliseTextRunBreaks(text);
    const Unicode* units = norm.CGetBuffer();
    const int m = norm.GetLength();
    int s = 0;
    bool in_word = false;
    int i = 0;
    while (i < m) {
        const Unicode c = units[i];
        const bool last = i == m - 1;
        const bool separator = IsTextRunsSeparator(c);
        if (separator && c == kTextRunsLF) {
            // A break ends whatever is pending and is a run of its own.
            if (i > s) AppendTextRun(norm, s, i - s, out, single_chars);
            AppendTextRun(norm, i, 1, out, single_chars);
            s = i + 1;
            in_word = false;
            ++i;
            continue;
        }
        if (!in_word) {
            if (!separator) {
                if (i > s) AppendTextRun(norm, s, i - s, out, single_chars);
                s = i;
                if (last) {
                    AppendTextRun(norm, s, m - s, out, single_chars);
                } else {
                    in_word = true;
                }
            } else if (last) {
                AppendTextRun(norm, s, m - s, out, single_chars);
            }
            ++i;
            continue;
        }
        if (!separator || last) {
            if (last) AppendTextRun(norm, s, m - s, out, single_chars);
            ++i;
            continue;
        }
        // A word takes the separator after it, and one space-like unit after
        // that separator.
        const Unicode d = units[i + 1];
        const int end = (IsTextRunsSpaceLike(d) && d != kTextRunsLF) ? i + 2 : i + 1;
        AppendTextRun(norm, s, end - s, out, single_chars);
        s = end;
        i = end;
        in_word = false;
    }
}

std::vector<UString> SplitAtDots(const UString& text) {
    // Split on the units themselves: a dot is never part of a longer UTF-8
    // or UTF-16 sequence, so the parts are those of the UTF-8 text, with no
    // round trip and no limit of a 32-bit byte view.
    std::vector<UString> parts;
    const Unicode* units = text.CGetBuffer();
    const int n = text.GetLength();
    int start = 0;
    for (int i = 0; i <= n; ++i) {
        if (i < n && units[i] != '.') continue;
        if (i > start) parts.push_back(text.SubStr(start, i - start));
        start = i + 1;
    }
    return parts;
}

}  // namespace kzr::PDF

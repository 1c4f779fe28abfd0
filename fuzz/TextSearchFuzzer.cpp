// Fuzz target for the text search's match step and the link finder over
// untrusted page text and patterns.
// Input: byte 0 and byte 1 the search mode (bits 0x01 regular expression,
// 0x02 case-sensitive, 0x04 whole word, 0x08 backwards, 0x20 highlights,
// 0x40 ambient text, 0x80 raw text; from byte 1: 0x01 the text is UTF-16
// pairs, 0x02 glyph offsets shuffled), byte 2 the pattern's length in bytes,
// the pattern (UTF-8), then the page text: one unit per byte, with bytes
// 0x80 to 0x87 standing for the typographic quotes, hyphens, the no-break
// space and a Greek letter; or UTF-16 pairs.
// Every match of the pattern is taken in turn as the search's Run does, then
// the link pattern's matcher and link gate run over the same page text.
// Contract: returns normally for every input, or the toolkit's exception
// for a pattern the search refuses; no sanitizer report; bounded time
// (plain matching linear in the text, regular expressions within the
// engine's state limit, which ends matching on the page with a warning).
// Traps when a match lies outside the buffer, is empty, goes against the
// direction of the search, or its highlights or ambient positions are out
// of range, or when a link target is anything but http, https or mailto.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Text/LinkPattern.h"
#include "PDF/Text/TextSearch.h"

namespace {

using kzr::Int32;
using kzr::UInt16;
using kzr::UInt32;
using kzr::UString;
using kzr::PDF::Highlights;
using kzr::PDF::TextSearch;

constexpr UInt16 kSpecialUnits[8] = {0x201C, 0x201D, 0x2019, 0x2010, 0x00AD, 0x00A0, 0x03A3, 0xFF0D};

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void RunMatches(TextSearch& search, UInt32 mode) {
    const Int32 n = Int32(search.GetSearchText().size());
    const bool backwards = (mode & TextSearch::e_search_up) != 0;
    Int32 previous = backwards ? n + 1 : -1;
    for (Int32 guard = 0; guard <= n + 1; ++guard) {
        UString result;
        UString ambient;
        Int32 start = 0;
        Int32 end = 0;
        Int32 ambient_start = 0;
        Int32 ambient_end = 0;
        Highlights highlights;
        search.Match(result, start, end, ambient, ambient_start, ambient_end, highlights);
        if (start >= n) return;
        Check(start >= 0 && end > start && end <= n);
        Check(backwards ? end <= previous : start >= previous);
        Check(result.GetLength() <= Int32(search.GetRawText().size()));
        if ((mode & TextSearch::e_ambient_string) && !ambient.Empty()) {
            Check(ambient_start >= 0 && ambient_start <= ambient.GetLength());
            Check(ambient_end >= -1 && ambient_end < ambient.GetLength());
        }
        for (highlights.Begin(); highlights.HasNext(); highlights.Next()) {
            const Highlights::Entry entry = highlights.GetCurrent();
            Check(entry.m_page == 1 && entry.m_start >= 0 && entry.m_length > 0);
        }
        if (backwards) {
            previous = start;
            search.SetCursor(start == 0 ? n : start - 1);
        } else {
            previous = end;
            search.SetCursor(end);
        }
    }
    __builtin_trap();  // more matches than units
}

void FindLinks(const std::vector<UInt16>& text) {
    for (bool ignore_case : {true, false}) {
        const std::vector<kzr::PDF::LinkMatch> matches = kzr::PDF::FindLinkMatches(text.data(), text.size(), ignore_case);
        std::size_t previous_end = 0;
        kzr::PDF::LinkFinder finder;
        finder.Reset();
        for (const kzr::PDF::LinkMatch& m : matches) {
            Check(m.m_begin < m.m_end && m.m_end <= text.size() && m.m_begin >= previous_end);
            previous_end = m.m_end;
            const std::string target = kzr::PDF::LinkTargetOf(text.data() + m.m_begin, m.m_end - m.m_begin, m.m_kind);
            Check(target.empty() || target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 ||
                  target.rfind("mailto:", 0) == 0);
            if (!target.empty()) {
                const double quad[8] = {0, 0, 1, 0, 1, 1, 0, 1};
                finder.AddLink(nullptr, quad, target);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || size > 65536) return 0;
    const UInt32 mode = data[0] & 0xEF;  // no page stops: there is no document
    const bool wide = (data[1] & 1) != 0;
    const bool shuffled = (data[1] & 2) != 0;
    const std::size_t pattern_bytes = std::min<std::size_t>(data[2], size - 3);
    const std::string pattern_utf8(reinterpret_cast<const char*>(data + 3), pattern_bytes);
    std::vector<UInt16> text;
    const std::uint8_t* p = data + 3 + pattern_bytes;
    const std::size_t rest = size - 3 - pattern_bytes;
    if (wide) {
        for (std::size_t i = 0; i + 1 < rest; i += 2) text.push_back(UInt16(p[i] | p[i + 1] << 8));
    } else {
        for (std::size_t i = 0; i < rest; ++i) text.push_back(p[i] >= 0x80 && p[i] < 0x88 ? kSpecialUnits[p[i] - 0x80] : p[i]);
    }
    std::vector<Int32> offsets(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == 0x0A) offsets[i] = -2;
        else if (text[i] == 0x20) offsets[i] = -1;
        else offsets[i] = shuffled ? Int32((text[i] * 7u + i) % (text.size() + 1)) : Int32(i);
    }

    UString pattern;
    try {
        pattern = UString::FromStdStringUtf8(pattern_utf8);
    } catch (const kzr::Common::Exception&) {
        // Malformed UTF-8: one unit per byte.
        std::vector<UInt16> units(pattern_utf8.begin(), pattern_utf8.end());
        pattern = UString(units.data(), int(units.size()));
    }
    TextSearch search;
    search.LoadTextForTest({}, nullptr, mode);
    if (search.SetPattern(pattern)) {
        search.LoadTextForTest(text, &offsets, mode);
        Check(search.GetRawIndex().size() == search.GetSearchText().size());
        RunMatches(search, mode);
    }
    FindLinks(text);
    return 0;
}

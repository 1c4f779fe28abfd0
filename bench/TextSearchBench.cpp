// The text search's match step over one page of a million characters:
// every match taken in turn as TextSearch::Run does, for a plain word (also
// as a whole word, and backwards), a regular expression (forwards and
// backwards), the link pattern through the regular-expression engine beside
// the link pattern's own linear matcher, and a catastrophic expression,
// (a+)+$ over a page of a's, which the engine's state limit ends. The page
// buffer (line breaks, spaces, hyphens, quotes, lower case) is built in
// BM_SearchBuffer; the match cases build it outside the timing.
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "PDF/Text/LinkPattern.h"
#include "PDF/Text/TextSearch.h"

namespace {

using kzr::Int32;
using kzr::UInt16;
using kzr::UInt32;
using kzr::UString;
using kzr::PDF::Highlights;
using kzr::PDF::TextSearch;

constexpr std::size_t kPageChars = 1000000;

// Prose of short lines, with hyphenated line ends, typographic quotes and,
// every 40 words or so, a web or e-mail address.
std::vector<UInt16> ProsePage(std::size_t length) {
    std::u16string out;
    out.reserve(length + 64);
    std::mt19937 rng(42);
    static const char16_t* const kWords[] = {u"the",  u"page",   u"text", u"of",    u"a",
                                             u"document", u"and", u"links,", u"see", u"more.",
                                             u"\u201Cquoted\u201D", u"it\u2019s", u"exam-\nple", u"Search"};
    static const char16_t* const kLinks[] = {u"http://example.com/a/b?c=d", u"www.example.org.",
                                             u"jane.doe@mail.example.com,", u"(https://en.example.org/wiki/Foo_(bar))"};
    std::size_t line = 0;
    while (out.size() < length) {
        const std::size_t before = out.size();
        out += (rng() % 40 == 0) ? kLinks[rng() % 4] : kWords[rng() % 14];
        line += out.size() - before;
        if (line > 70) {
            out += u'\n';
            line = 0;
        } else {
            out += u' ';
        }
    }
    out.resize(length);
    return std::vector<UInt16>(out.begin(), out.end());
}

std::vector<UInt16> Page(int shape) {
    if (shape == 1) {
        std::vector<UInt16> page(kPageChars, u'a');
        page.back() = u'b';
        return page;
    }
    return ProsePage(kPageChars);
}

struct Case {
    const char* name;
    const char* pattern;
    UInt32 mode;
    int page;  // 0 prose, 1 all a's
};

const Case kCases[] = {
    {"plain word", "document", 0, 0},
    {"plain whole word", "document", TextSearch::e_whole_word, 0},
    {"plain backwards", "document", TextSearch::e_search_up, 0},
    {"plain phrase", "a document and", TextSearch::e_highlight, 0},
    {"regex", "d[a-z]+t\\b", TextSearch::e_reg_expression, 0},
    {"regex backwards", "d[a-z]+t\\b", TextSearch::e_reg_expression | TextSearch::e_search_up, 0},
    {"link pattern", nullptr, TextSearch::e_reg_expression | TextSearch::e_highlight, 0},
    {"catastrophic (a+)+$", "(a+)+$", TextSearch::e_reg_expression, 1},
};

UString Pattern(const Case& c) { return c.pattern ? UString(c.pattern) : UString(kzr::PDF::kLinkPattern); }

// Matches the loaded page from its start as Run does; the match count.
std::size_t MatchPage(TextSearch& search, UInt32 mode) {
    const Int32 n = Int32(search.GetSearchText().size());
    search.SetCursor((mode & TextSearch::e_search_up) ? n - 1 : 0);
    std::size_t found = 0;
    UString result;
    UString ambient;
    Highlights highlights;
    for (;;) {
        Int32 start = 0;
        Int32 end = 0;
        Int32 as = 0;
        Int32 ae = 0;
        search.Match(result, start, end, ambient, as, ae, highlights);
        if (start >= n) break;
        ++found;
        if (mode & TextSearch::e_search_up) search.SetCursor(start == 0 ? n : start - 1);
        else search.SetCursor(end);
    }
    return found;
}

void BM_SearchMatch(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    state.SetLabel(c.name);
    const std::vector<UInt16> page = Page(c.page);
    TextSearch search;
    search.LoadTextForTest({}, nullptr, c.mode);
    if (!search.SetPattern(Pattern(c))) {
        state.SkipWithError("pattern refused");
        return;
    }
    std::size_t found = 0;
    kzr::Common::WarningCapture warnings;
    for (auto _ : state) {
        state.PauseTiming();
        search.LoadTextForTest(page, nullptr, c.mode);
        state.ResumeTiming();
        found = MatchPage(search, c.mode);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * std::int64_t(page.size()));
    state.counters["matches"] = static_cast<double>(found);
    state.counters["gave_up"] = search.RegexGaveUp() ? 1 : 0;
}
BENCHMARK(BM_SearchMatch)->DenseRange(0, int(sizeof kCases / sizeof kCases[0]) - 1)->Unit(benchmark::kMillisecond);

// The link pattern's own matcher on the same page, for comparison.
void BM_LinkMatcher(benchmark::State& state) {
    const std::vector<UInt16> page = ProsePage(kPageChars);
    std::size_t found = 0;
    for (auto _ : state) {
        found = kzr::PDF::FindLinkMatches(page.data(), page.size(), true).size();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * std::int64_t(page.size()));
    state.counters["matches"] = static_cast<double>(found);
}
BENCHMARK(BM_LinkMatcher)->Unit(benchmark::kMillisecond);

// Building the search buffer of the page, plain mode with highlights.
void BM_SearchBuffer(benchmark::State& state) {
    const std::vector<UInt16> page = ProsePage(kPageChars);
    TextSearch search;
    search.LoadTextForTest({}, nullptr, TextSearch::e_highlight);
    search.SetPattern(UString("document"));
    for (auto _ : state) {
        search.LoadTextForTest(page, nullptr, TextSearch::e_highlight);
        benchmark::DoNotOptimize(search.GetSearchText().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * std::int64_t(page.size()));
}
BENCHMARK(BM_SearchBuffer)->Unit(benchmark::kMillisecond);

}  // namespace

// The link pattern's matcher over one page of text of up to a million
// characters: ordinary prose with addresses in it, and texts built to make
// a backtracking engine retry from every position (a local part that never
// reaches "@", a web address whose tail is all closing punctuation, open
// parentheses that never close, domains whose labels end in hyphens). The
// time per character should stay flat from 128 K to 1 M characters.
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "PDF/Text/LinkPattern.h"

namespace {

enum Shape { kProse = 0, kLocalNoAt = 1, kWebTail = 2, kOpenParens = 3, kHyphenLabels = 4, kDottedLocal = 5 };

std::vector<kzr::Unicode> MakeText(Shape shape, std::size_t length) {
    std::string out;
    out.reserve(length + 64);
    std::mt19937 rng(42);
    static const char* const kWords[] = {"the", "page", "text", "of", "a", "document", "and", "links,", "see", "more."};
    static const char* const kLinks[] = {"http://example.com/a/b?c=d", "www.example.org.", "jane.doe@mail.example.com,",
                                         "(https://en.example.org/wiki/Foo_(bar))"};
    while (out.size() < length) {
        switch (shape) {
            case kProse:
                out += (rng() % 40 == 0) ? kLinks[rng() % 4] : kWords[rng() % 10];
                out += ' ';
                break;
            case kLocalNoAt: out += "abcdefgh"; break;
            case kWebTail: out += out.empty() ? "www." : "-.?!:,"; break;
            case kOpenParens: out += out.empty() ? "http://" : "(-(a"; break;
            case kHyphenLabels: out += out.empty() ? "x@" : "a-.b-."; break;
            case kDottedLocal: out += "a.b.c."; break;
        }
    }
    out.resize(length);
    return std::vector<kzr::Unicode>(out.begin(), out.end());
}

void BM_LinkPatternPage(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const auto length = static_cast<std::size_t>(state.range(1));
    const std::vector<kzr::Unicode> text = MakeText(shape, length);
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<kzr::PDF::LinkMatch> matches = kzr::PDF::FindLinkMatches(text.data(), text.size(), true);
        found = matches.size();
        benchmark::DoNotOptimize(matches.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(1));
    state.counters["matches"] = static_cast<double>(found);
}
BENCHMARK(BM_LinkPatternPage)
    ->ArgNames({"shape", "chars"})
    ->ArgsProduct({{kProse, kLocalNoAt, kWebTail, kOpenParens, kHyphenLabels, kDottedLocal}, {1 << 17, 1000000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

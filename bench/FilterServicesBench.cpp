// Throughput of the XML text escaping and the bit writer (both written into a
// counting filter, so only the producer is measured), and lookups in the
// sorted name set with and without pending recent entries.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Filters/BitStreamWriter.h"
#include "Filters/CountFilter.h"
#include "Filters/FilterWriter.h"
#include "Filters/SortedNameSet.h"
#include "Filters/XmlWriter.h"

namespace {

using namespace kzr::Filters;

// Whole chunks are appended until the text reaches 64 KiB, so no UTF-8 sequence is cut at the end:
// 2,341 plain chunks of 28 bytes give 65,548 bytes, 3,450 multibyte ones of 19 give 65,550.
std::string Sample(bool multibyte) {
    std::string chunk = multibyte ? "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC & <tag> " : "Plain annotation text, line ";
    std::string text;
    while (text.size() < 64 * 1024) text += chunk;
    return text;
}

void BM_XmlEscapeText(benchmark::State& state) {
    const std::string text = Sample(state.range(0) != 0);
    CountFilter sink;
    FilterWriter w(&sink);
    for (auto _ : state) kzr::XmlText::WriteEscapedText(w, text.data(), text.size());
    w.Commit();
    // Counts the input bytes, not the longer escaped output.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_XmlEscapeText)->Arg(0)->Arg(1);

void BM_BitWriter(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    CountFilter sink;
    BitStreamFltWriter w(&sink);
    w.SetWidth(width);
    // Runs on across iterations, so at width 3 the values pass 7 from the ninth call and Write
    // also gets numbers with bits above the width.
    kzr::UInt32 v = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1024; ++i) w.Write(v++);
    }
    w.Flush();
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_BitWriter)->Arg(3)->Arg(13)->Arg(32);

void BM_SortedNameSetContains(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::string> names;
    // 100003 is prime and exceeds the largest count, so the names are distinct but out of order: i
    // = 12 gives 95028, i = 13 gives 2944. The largest product, 99999 * 7919, still fits an int.
    for (int i = 0; i < count; ++i) names.push_back("Font-" + std::to_string(i * 7919 % 100003));
    SortedNameSet set;
    for (const std::string& n : names) set.Add(nullptr, n);
    set.Contains("");  // merge once
    std::size_t i = 0;
    // Cycles through the names in the order they were added, so each lookup is for a name in the
    // set.
    for (auto _ : state) benchmark::DoNotOptimize(set.Contains(names[i++ % names.size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SortedNameSetContains)->Arg(16)->Arg(1000)->Arg(100000);

}  // namespace

// The XML pull parser over two shapes of document: one element whose
// attribute value grows from 64 KiB to 16 MiB (time per byte stays flat:
// the document reaches Expat whole, since fed in blocks a token spanning
// them is scanned again with every block), and many small elements walked
// level by level. Reports bytes parsed per second.
#include <benchmark/benchmark.h>

#include <string>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "XMLParserGen/XMLParser.h"

namespace {

using namespace kzr;

void Walk(const std::string& doc) {
    Filters::ExtBufInputFilter filter(reinterpret_cast<const unsigned char*>(doc.data()), doc.size());
    Filters::FilterReader reader(&filter);
    XML::XMLParser parser(&reader, false);
    for (;;) {
        if (parser.Advance()) {
            if (parser.IsElementOpen()) parser.SetLevel(parser.GetLevel() + 1);
            continue;
        }
        parser.SetLevel(parser.GetLevel() - 1);
        if (parser.GetLevel() < 0) break;
    }
}

void BM_LongAttribute(benchmark::State& state) {
    const std::string doc = "<r a=\"" + std::string(static_cast<std::size_t>(state.range(0)), 'x') + "\"/>";
    for (auto _ : state) Walk(doc);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_LongAttribute)->RangeMultiplier(4)->Range(64 << 10, 16 << 20);

void BM_ManyElements(benchmark::State& state) {
    std::string doc = "<r>";
    for (int i = 0; i < 100000; ++i) doc += "<e k=\"v\"><f>t</f></e>";
    doc += "</r>";
    for (auto _ : state) Walk(doc);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_ManyElements);

}  // namespace

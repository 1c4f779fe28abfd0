// The XML binding runtime over the tests' small schema: reading a tree of
// many typed elements and writing it back, as the document grows (time per
// byte stays flat: reading only appends to the level lists), and two
// hostile shapes that must stay linear too: unknown elements with thousands
// of attributes each, and an element that preserves space with a great many
// children (xml:space is set again at every flush of text into it).
// Reports bytes read or written per second.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/XMLParserGen/BindingTestSchema.h"

namespace {

using namespace kzr::XML::testschema;

std::string TypedDocument(int items) {
    std::string doc = "<doc xmlns=\"urn:test:a\">";
    for (int i = 0; i < items; ++i)
        doc += "<item name=\"n" + std::to_string(i) + "\" on=\"1\" count=\"" + std::to_string(i) +
               "\" color=\"00ABCD\"><note>text &amp; more</note><item/></item>";
    return doc + "</doc>";
}

void BM_ReadTypedTree(benchmark::State& state) {
    const std::string doc = TypedDocument(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Root root;
        ParseInto(root, doc);
        benchmark::DoNotOptimize(root.LevelSize(1));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_ReadTypedTree)->RangeMultiplier(8)->Range(1 << 10, 1 << 16);

void BM_WriteTypedTree(benchmark::State& state) {
    Root root;
    ParseInto(root, TypedDocument(static_cast<int>(state.range(0))));
    std::size_t written = 0;
    for (auto _ : state) written += WriteToString(root).size();
    state.SetBytesProcessed(static_cast<int64_t>(written));
}
BENCHMARK(BM_WriteTypedTree)->RangeMultiplier(8)->Range(1 << 10, 1 << 16);

void BM_ManyAttributesPerTag(benchmark::State& state) {
    std::string tag = "<zzz";
    for (int i = 0; i < 4096; ++i) tag += " a" + std::to_string(i) + "=\"v\"";
    tag += "/>";
    std::string doc = "<doc xmlns=\"urn:test:a\">";
    for (int i = 0; i < state.range(0); ++i) doc += tag;
    doc += "</doc>";
    for (auto _ : state) {
        Root root;
        ParseInto(root, doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_ManyAttributesPerTag)->RangeMultiplier(4)->Range(4, 256);

void BM_PreservedSpaceManyChildren(benchmark::State& state) {
    std::string doc = "<doc xmlns=\"urn:test:a\"><zzz xml:space=\"preserve\"";
    for (int i = 0; i < 4000; ++i) doc += " a" + std::to_string(i) + "=\"v\"";
    doc += ">";
    for (int i = 0; i < state.range(0); ++i) doc += "<c/> ";
    doc += "</zzz></doc>";
    for (auto _ : state) {
        Root root;
        ParseInto(root, doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_PreservedSpaceManyChildren)->RangeMultiplier(8)->Range(1 << 10, 1 << 16);

}  // namespace

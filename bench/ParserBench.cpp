// The tokenizer's costs: operands read as raw stack values (a content-stream
// style run of numbers, names and operators), objects built from a large
// dictionary of arrays, deeply nested arrays, and the repair scan over
// object headers.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "Filters/ExtBufInputFilter.h"
#include "SDF/ObjParser.h"
#include "SDF/Parser.h"

namespace {

using namespace kzr;

// Each round adds three operators, cm, Tf and g, with six, two and one operands. The trailing
// space keeps the g of one round apart from the first number of the next.
std::string Operators(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "1 0 0 1 " + std::to_string(i) + " 720.5 cm /F1 12 Tf 0.25 g ";
    return text;
}

// Every key is distinct, and its array mixes five kinds of value: a reference, a name, a literal
// string, a hex string and a real number. For i = 7 the entry is /Key7 [7 0 R /Type (text)
// <41424344> 1.5].
std::string BigDict(int count) {
    std::string text = "<<";
    for (int i = 0; i < count; ++i) {
        text += " /Key" + std::to_string(i) + " [" + std::to_string(i) + " 0 R /Type (text) <41424344> 1.5]";
    }
    return text + " >>";
}

std::string Headers(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += std::to_string(i) + " 0 obj\n<< /Length 10 /Filter /FlateDecode >>\nendobj\n";
    }
    return text;
}

void BM_NextOperator(benchmark::State& state) {
    const std::string text = Operators(2000);
    for (auto _ : state) {
        // The filter and the parser are rebuilt in each iteration because the loop below reads to
        // the end of the input. Their setup is therefore part of the measured time, while building
        // the text is not.
        Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        SDF::Parser parser(nullptr, &input);
        // Counting stops at the first operator returned as an empty string. The 2000 rounds of
        // text hold 6000 operators.
        int operators = 0;
        while (*parser.NextOperator()) ++operators;
        benchmark::DoNotOptimize(operators);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_NextOperator);

void BM_DictionaryOfArrays(benchmark::State& state) {
    const std::string text = BigDict(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        SDF::ObjParser parser(nullptr, &input);
        parser.GetObj();
        // The unique_ptr deletes the dictionary at the end of the iteration, so the time covers
        // destroying the tree as well as building it.
        std::unique_ptr<SDF::Obj> dict(parser.TakeTopObj());
        benchmark::DoNotOptimize(dict->Size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DictionaryOfArrays)->Arg(100)->Arg(10000);

// Arrays nested as deep as the tokenizer allows, each with one number.
void BM_DeepNesting(benchmark::State& state) {
    std::string text;
    // All the arrays open first and close together at the end: a depth of 3 gives "[1 [1 [1 ]]]".
    // That makes four bytes a level, 3996 bytes for a depth of 999.
    for (int64_t i = 0; i < state.range(0); ++i) text += "[1 ";
    text.append(static_cast<size_t>(state.range(0)), ']');
    for (auto _ : state) {
        Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        SDF::Parser parser(nullptr, &input);
        benchmark::DoNotOptimize(parser.GetObj());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DeepNesting)->Arg(100)->Arg(999);

void BM_ScanToKeyword(benchmark::State& state) {
    const std::string text = Headers(5000);
    for (auto _ : state) {
        Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        SDF::Parser parser(nullptr, &input);
        // The scan ends when the first member of the returned pair is an empty string.
        int found = 0;
        while (*parser.ScanToKeyword().first) ++found;
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ScanToKeyword);

}  // namespace

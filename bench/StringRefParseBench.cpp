// What the string-view parsers and decoders cost: the strict decimal parser
// against strtoul, the stack-copying strtod parser, Base64 decoding and case
// mapping per byte, and reference resolution on text dense with references
// (one pass, so time stays linear in the length).
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "Common/StringRef.h"
#include "Common/StringStream.h"
#include "Common/XMLUtils.h"

namespace {

// Shared by the two integer benchmarks so that their rates compare. Both report 6 items per
// iteration as a literal, which must change with the length of this list.
const char* const kNumbers[] = {"0", "42", "  1234", "4294967295", "65535 ", "007"};

void BM_ToUInt(benchmark::State& state) {
    for (auto _ : state)
        for (const char* text : kNumbers) {
            kzr::UInt32 value = 0;
            benchmark::DoNotOptimize(kzr::StringRef(text).ToUInt(value));
            benchmark::DoNotOptimize(value);
        }
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_ToUInt);

void BM_Strtoul(benchmark::State& state) {
    // Base 10 is explicit, so the leading zeros of "007" do not select octal. The null end pointer
    // means that the blank after 65535 goes unnoticed.
    for (auto _ : state)
        for (const char* text : kNumbers) benchmark::DoNotOptimize(std::strtoul(text, nullptr, 10));
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_Strtoul);

void BM_ToDouble(benchmark::State& state) {
    // Built once outside the loop, unlike the views in BM_ToUInt, so only the parsing is timed.
    const kzr::StringRef texts[] = {"0.5", "-12.75", "1e3", "3.14159265358979"};
    for (auto _ : state)
        for (kzr::StringRef text : texts) {
            double value = 0;
            benchmark::DoNotOptimize(text.ToDouble(value));
            benchmark::DoNotOptimize(value);
        }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_ToDouble);

void BM_Base64Decoded(benchmark::State& state) {
    std::string text;
    // Each group of four characters decodes to the three bytes "ABC" without padding: argument 64
    // gives 16 groups and 48 decoded bytes. The rate below counts the encoded characters.
    for (int i = 0; i < state.range(0) / 4; ++i) text += "QUJD";
    kzr::StdStringStream stream;
    for (auto _ : state) {
        stream.Clear();
        benchmark::DoNotOptimize(kzr::StringRef(text).Base64Decoded(stream).data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Base64Decoded)->Arg(64)->Arg(64 << 10);

void BM_ToLower(benchmark::State& state) {
    // Each unit is 15 bytes with two two-byte UTF-8 letters, and whole units are added, so
    // argument 32 gives 45 bytes. The literal is split after \x9f because the following "e" would
    // otherwise be read as a further hex digit.
    std::string text;
    while (text.size() < static_cast<std::size_t>(state.range(0))) text += "Stra\xc3\x9f" "e \xc3\x84PFEL ";
    // The 45-byte text fits in the 256 inline bytes; the 64 KB one does not.
    kzr::FlexStringStream<256> stream;
    for (auto _ : state) {
        stream.Clear();
        benchmark::DoNotOptimize(kzr::StringRef(text).ToLower(stream).data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ToLower)->Arg(32)->Arg(64 << 10);

void BM_XMLUnescape(benchmark::State& state) {
    // Each 26-byte unit mixes named, decimal and hexadecimal references with a bare "&" that
    // begins none. Argument 1024 gives 40 units, 1040 bytes.
    std::string text;
    while (text.size() < static_cast<std::size_t>(state.range(0))) text += "&lt;a&amp;&#233;&#x20AC;& ";
    for (auto _ : state) benchmark::DoNotOptimize(kzr::XMLUnescape(text).data());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_XMLUnescape)->Arg(1 << 10)->Arg(1 << 20);

}  // namespace

// Rebuilding the table from a scan: files of many tiny object headers (each
// ending the one before, as in a file without "endobj"), of complete small
// objects with references, and of streams.
#include <cstdio>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "Filters/ExtBufInputFilter.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/XRefRebuilder.h"

namespace {

using namespace kzr;
using namespace kzr::SDF;

// Object n's header is cut short by that of n + 1, and the one "endobj" at the end closes just the
// last object.
std::string HeadersOnly(int64_t count) {
    std::string file = "%PDF-1.7\n";
    char line[32];
    for (int64_t n = 1; n <= count; ++n) {
        std::snprintf(line, sizeof line, "%lld 0 obj\n", static_cast<long long>(n));
        file += line;
    }
    return file + "endobj\n";
}

std::string SmallObjects(int64_t count) {
    std::string file = "%PDF-1.7\n";
    char line[96];
    for (int64_t n = 1; n <= count; ++n) {
        // The /P target n / 2 + 1 never exceeds n, so each reference names an object in the file:
        // 1 gives 1, 2 gives 2, 10 gives 6.
        std::snprintf(line, sizeof line, "%lld 0 obj\n<</Type/Annot/P %lld 0 R/Rect[0 0 10 10]>>\nendobj\n",
                      static_cast<long long>(n), static_cast<long long>(n / 2 + 1));
        file += line;
    }
    return file + "trailer\n<</Size 2>>\n";
}

std::string Streams(int64_t count) {
    std::string file = "%PDF-1.7\n";
    // The 200 here must match the /Length written below; the newline before "endstream" is not
    // counted in it.
    const std::string data(200, 'x');
    char line[64];
    for (int64_t n = 1; n <= count; ++n) {
        std::snprintf(line, sizeof line, "%lld 0 obj\n<</Length 200>>\nstream\n", static_cast<long long>(n));
        file += line;
        file += data;
        file += "\nendstream\nendobj\n";
    }
    return file;
}

// Each iteration needs a new document, because the rebuild fills the table of the one it is given.
// Only the rebuild and the size read are timed.
void Rebuild(benchmark::State& state, const std::string& file) {
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<SDFDoc>();
        SDFDocImpl& impl = *doc->GetImpl();
        impl.m_source.m_input = std::make_unique<Filters::ExtBufInputFilter>(
            reinterpret_cast<const unsigned char*>(file.data()), file.size());
        // The parser takes a raw pointer to the input, so m_input has to be set first.
        impl.SetParser(std::unique_ptr<ObjParser, ObjParserDeleter>(new ObjParser(&impl, impl.m_source.m_input.get())));
        state.ResumeTiming();
        RebuildXRef(impl);
        benchmark::DoNotOptimize(impl.m_xref.size());
        state.PauseTiming();
        // Without this reset the document would be destroyed at the end of the loop body, after
        // timing resumes, and its teardown would be measured.
        doc.reset();
        state.ResumeTiming();
    }
    // range(0) is the object count, so the rate reads as objects per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

// The file is built once, before the timing loop, and the temporary lives until Rebuild returns.
void BM_RebuildHeadersOnly(benchmark::State& state) { Rebuild(state, HeadersOnly(state.range(0))); }
BENCHMARK(BM_RebuildHeadersOnly)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RebuildSmallObjects(benchmark::State& state) { Rebuild(state, SmallObjects(state.range(0))); }
BENCHMARK(BM_RebuildSmallObjects)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_RebuildStreams(benchmark::State& state) { Rebuild(state, Streams(state.range(0))); }
BENCHMARK(BM_RebuildStreams)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

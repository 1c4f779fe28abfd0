// FlateDecode against a plain zlib inflate loop on the same streams: every
// Flate stream of the development corpus that zlib decodes to its end.
// Throughput is of decoded bytes. FlateDecode is expected at 0.9x the plain
// loop or better (it adds only the filter windows around zlib).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "../tests/Filters/PdfStreamScan.h"
#include "CorpusBench.h"
#include "Filters/Flate.h"

namespace {

using namespace kzr::Filters;
using namespace kzr::Filters::testing;

// The views in streams point into the strings in files, so files must stay unchanged for as long
// as streams is used.
struct Corpus {
    std::vector<std::string> files;
    std::vector<std::string_view> streams;
    std::size_t decoded = 0;
};

const Corpus& GetCorpus() {
    // Built on the first call only; both benchmarks and all their buffer sizes then share one list
    // of streams.
    static const Corpus corpus = [] {
        Corpus c;
        const auto dir = kzr::bench::CorpusDir();
        // A missing folder leaves the corpus empty, which the benchmarks report as an error.
        if (!std::filesystem::is_directory(dir)) return c;
        // Every file is loaded before the first view is taken, since growing the vector later
        // could move a short string's characters.
        for (const auto& f : PdfFiles(dir)) c.files.push_back(ReadFile(f));
        std::string out;
        for (const auto& pdf : c.files) {
            for (std::string_view run : StreamRuns(pdf)) {
                bool ended = false;
                PlainInflate(run, 64u << 20, out, &ended);
                if (!ended) continue;
                c.streams.push_back(run);
                c.decoded += out.size();
            }
        }
        std::fprintf(stderr, "corpus: %zu streams, %.1f MB decoded\n", c.streams.size(), c.decoded / 1e6);
        return c;
    }();
    return corpus;
}

void BM_FlateDecode(benchmark::State& state) {
    const Corpus& c = GetCorpus();
    if (c.streams.empty()) return state.SkipWithError("no PDF corpus (set KZR_CORPUS_DIR)");
    const auto buf_size = static_cast<kzr::UInt64>(state.range(0));
    for (auto _ : state) {
        std::size_t total = 0;
        for (std::string_view s : c.streams) {
            // A new decoder for each stream keeps its setup in the timing, as inflateInit is in
            // the plain loop.
            FlateDecode d(MemorySource(s), buf_size);
            while (const kzr::UInt64 n = d.Size()) {
                benchmark::DoNotOptimize(d.Begin());
                d.Consume(n);
                total += n;
            }
        }
        benchmark::DoNotOptimize(total);
    }
    // The rate uses the corpus total found at loading; the total counted in the loop only keeps
    // the work from being optimized away.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.decoded));
}
BENCHMARK(BM_FlateDecode)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

// The plain loop: inflateInit, inflate into one output buffer until the end.
void BM_ZlibInflateLoop(benchmark::State& state) {
    const Corpus& c = GetCorpus();
    if (c.streams.empty()) return state.SkipWithError("no PDF corpus (set KZR_CORPUS_DIR)");
    // Allocated once, outside the timing, and reused for every stream.
    std::vector<unsigned char> out(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::size_t total = 0;
        for (std::string_view s : c.streams) {
            // Zeroed because inflateInit reads the allocator fields, where null selects zlib's
            // own, and the input fields.
            z_stream zs{};
            inflateInit(&zs);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
            zs.avail_in = static_cast<uInt>(s.size());
            int result;
            do {
                // Each pass overwrites the last one's output. With a 4,096-byte buffer, 10,000
                // decoded bytes come as 4,096, 4,096 and 1,808, the last with Z_STREAM_END.
                zs.next_out = out.data();
                zs.avail_out = static_cast<uInt>(out.size());
                result = inflate(&zs, Z_NO_FLUSH);
                benchmark::DoNotOptimize(out.data());
                total += out.size() - zs.avail_out;
            } while (result == Z_OK);
            inflateEnd(&zs);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.decoded));
}
// Same sizes as for FlateDecode, so the results pair up.
BENCHMARK(BM_ZlibInflateLoop)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace

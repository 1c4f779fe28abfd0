// The byte sources under the parser: reading a file through StdFile, through
// MappedFile (four chunk handles, 16 KiB windows) and through a thread-safe
// family over a file stream; and writing into a growing MemoryFilter, whose
// doubling keeps the copying linear in the bytes written.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "Filters/FilterWriter.h"
#include "Filters/MappedFile.h"
#include "Filters/MemoryFilter.h"
#include "Filters/StdFile.h"
#include "Filters/ThreadSafeFilter.h"

namespace {

using namespace kzr;
using namespace kzr::Filters;

// A 24 MiB file (three chunks) in a private folder, made once.
const std::string& SampleFile() {
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string dir = std::string(base && *base ? base : "/tmp") + "/kzr-bench-XXXXXX";
        if (!mkdtemp(&dir[0])) std::abort();
        const std::string file = dir + "/sample.bin";
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
        std::FILE* out = std::fopen(file.c_str(), "wb");
        for (int i = 0; i < 24; ++i) std::fwrite(block.data(), 1, block.size(), out);
        std::fclose(out);
        std::atexit([] {
            std::remove(SampleFile().c_str());
            rmdir(SampleFile().substr(0, SampleFile().rfind('/')).c_str());
        });
        return file;
    }();
    return path;
}

UInt64 Drain(Filter& f) {
    UInt64 total = 0, sum = 0;
    while (UInt64 n = f.Size()) {
        sum += f.Begin()[n - 1];
        f.Consume(n);
        total += n;
    }
    benchmark::DoNotOptimize(sum);
    return total;
}

void BM_ReadStdFile(benchmark::State& state) {
    for (auto _ : state) {
        StdFile f(SampleFile().c_str(), StdFile::e_read_mode, 65536);
        state.SetBytesProcessed(state.bytes_processed() + static_cast<Int64>(Drain(f)));
    }
}
BENCHMARK(BM_ReadStdFile)->Unit(benchmark::kMillisecond);

void BM_ReadMappedFile(benchmark::State& state) {
    for (auto _ : state) {
        MappedFile f(SampleFile().c_str(), 0);
        state.SetBytesProcessed(state.bytes_processed() + static_cast<Int64>(Drain(f)));
    }
}
BENCHMARK(BM_ReadMappedFile)->Unit(benchmark::kMillisecond);

void BM_ReadThreadSafeFamily(benchmark::State& state) {
    for (auto _ : state) {
        ThreadSafeFilter f(std::make_unique<StdFile>(SampleFile().c_str(), StdFile::e_read_mode, 65536), nullptr);
        state.SetBytesProcessed(state.bytes_processed() + static_cast<Int64>(Drain(f)));
    }
}
BENCHMARK(BM_ReadThreadSafeFamily)->Unit(benchmark::kMillisecond);

// Small writes (as a saver makes) into a memory filter that starts small.
void BM_WriteMemoryFilter(benchmark::State& state) {
    const UInt64 total = static_cast<UInt64>(state.range(0));
    const char chunk[] = "12 0 obj\n<< /Length 34 >>\n";
    for (auto _ : state) {
        MemoryFilter f(64, false);
        FilterWriter w(&f);
        for (UInt64 written = 0; written < total; written += sizeof chunk - 1) w.WriteBuffer(chunk, sizeof chunk - 1);
        w.Commit();
        benchmark::DoNotOptimize(f.GetBuffer());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<Int64>(total));
}
BENCHMARK(BM_WriteMemoryFilter)->Arg(1 << 16)->Arg(1 << 24)->Unit(benchmark::kMicrosecond);

}  // namespace

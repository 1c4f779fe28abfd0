// Throughput of the predictor decoders and the image downsamplers over a
// megabyte of rows held in memory.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "Filters/FilterReader.h"
#include "Filters/ImageHalfDownsample.h"
#include "Filters/Predictor.h"

namespace {

using namespace kzr;

// Serves a string in pieces of at most m_buf_size bytes. m_pos only moves forward and Flush does
// nothing, so one instance gives its data once and every iteration below builds a new one.
class MemorySource : public Filters::BufFilter {
public:
    explicit MemorySource(const std::string& data) : BufFilter(nullptr, 65536), m_data(data) {}
    const char* GetName() const override { return "MemorySource"; }
    void Flush() override {}
    UInt64 Process() override {
        // At the end of the data the remainder is 0, so Process returns 0, and keeps doing so on
        // later calls.
        const UInt64 n = std::min<UInt64>(m_data.size() - m_pos, m_buf_size);
        std::memcpy(mp_buf_begin, m_data.data() + m_pos, n);
        m_pos += n;
        return n;
    }

private:
    // A reference, not a copy: the string must outlive the filter chain, which holds because each
    // benchmark declares data before its loop.
    const std::string& m_data;
    std::size_t m_pos = 0;
};

// Pulls the filter to its end, which Read reports as 0. The static buffer is shared by all calls,
// so two threads must not drain at once.
UInt64 Drain(Filters::Filter& f) {
    Filters::FilterReader r(&f);
    static unsigned char buf[65536];
    UInt64 total = 0;
    while (UInt64 n = r.Read(buf, sizeof buf)) total += n;
    return total;
}

// 341 rows of 3072 bytes are 1,047,552 bytes, just under 1 MiB.
constexpr int kColumns = 1024;  // RGB rows of 3072 bytes
constexpr int kRows = 341;

void BM_PNGPredictorDecode(benchmark::State& state) {
    const int tag = static_cast<int>(state.range(0));
    std::string data;
    for (int y = 0; y < kRows; ++y) {
        // PNG puts a filter type byte before each row, so a row takes 3073 bytes here; types 1 to
        // 4 are Sub, Up, Average and Paeth.
        data += static_cast<char>(tag);
        for (int x = 0; x < kColumns * 3; ++x) data += static_cast<char>(x * 7 + y);
    }
    for (auto _ : state) {
        Filters::PNGPredictorDecode d(std::make_unique<MemorySource>(data), kColumns, 3, 8, 256);
        benchmark::DoNotOptimize(Drain(d));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_PNGPredictorDecode)->DenseRange(1, 4);

void BM_TIFFPredictorDecode(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    // The size follows the sample depth: 523,776 bytes at 4 bits, 2,095,104 at 16.
    const std::string data(std::size_t(kRows) * kColumns * 3 * bits / 8, '\x03');
    for (auto _ : state) {
        Filters::TIFFPredictorDecode d(std::make_unique<MemorySource>(data), kColumns, 3, bits);
        benchmark::DoNotOptimize(Drain(d));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_TIFFPredictorDecode)->Arg(4)->Arg(8)->Arg(16);

void BM_ImageHalfDownsampleGrayscale(benchmark::State& state) {
    const std::string data(1024 * 1024, '\x40');
    for (auto _ : state) {
        Filters::ImageHalfDownsampleGrayscale d(std::make_unique<MemorySource>(data), 1024, 1024, 1024);
        benchmark::DoNotOptimize(Drain(d));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_ImageHalfDownsampleGrayscale);

void BM_ImageHalfDownsample(benchmark::State& state) {
    const std::string data(1024 * 1024, '\x40');
    const int levels = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Filters::ImageHalfDownsample d(std::make_unique<MemorySource>(data), 4, 256, 1024, 1024, levels);
        benchmark::DoNotOptimize(Drain(d));
    }
    // Counts the bytes fed in, not those Drain returns, so the rates for 1 and 3 levels share one
    // base.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_ImageHalfDownsample)->Arg(1)->Arg(3);

}  // namespace

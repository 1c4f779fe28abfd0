// Throughput of the digest and the stream cipher over whole stream contents.
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/Crypto/MD5.h"
#include "Common/Crypto/RC4.h"

namespace {

// Measures MD5, RC4 and the RC4 key schedule separately, so that the fixed cost of a key can be
// told from the cost per byte. The first two run over 64 bytes, 4 KiB and 1 MiB, with buffers
// filled before timing starts.
void BM_ComputeMD5(benchmark::State& state) {
    std::vector<kzr::UInt8> data(size_t(state.range(0)), 0x5a);
    kzr::UInt8 digest[kzr::kMD5DigestSize];
    for (auto _ : state) {
        kzr::ComputeMD5(data.data(), kzr::UInt32(data.size()), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComputeMD5)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_RC4Crypt(benchmark::State& state) {
    std::vector<kzr::UInt8> data(size_t(state.range(0)), 0x5a);
    const kzr::UInt8 key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    kzr::RC4State rc4;
    kzr::RC4SetKey(rc4, key, 16);
    for (auto _ : state) {
        // The buffer is encrypted in place and the cipher state runs on from one iteration to the
        // next, so the key schedule is not part of this figure. The changing contents do not alter
        // the work done.
        kzr::RC4Crypt(rc4, data.data(), data.data(), data.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RC4Crypt)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_RC4SetKey(benchmark::State& state) {
    const kzr::UInt8 key[5] = {1, 2, 3, 4, 5};
    kzr::RC4State rc4;
    for (auto _ : state) {
        kzr::RC4SetKey(rc4, key, 5);
        benchmark::DoNotOptimize(rc4);
    }
}
BENCHMARK(BM_RC4SetKey);

}  // namespace

// The custom security scheme's cost per byte: the XOR filter alone (whole
// 16-byte groups, then words) against RC4 over the same data, and the
// handler's whole decrypting chain (AES-256, XOR, RC4).
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "Filters/CryptoFilter.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/VantrelCustomDecryptFilter.h"
#include "SDF/CustomSecurityHandler.h"

namespace {

using kzr::UInt64;
using kzr::UInt8;
namespace F = kzr::Filters;

// Compares decrypting filters by pulling data through them until they run dry. Reader wraps a byte
// vector as the source, a filter or chain is put on top, and Drain empties it. Filters are built
// anew inside the timed loops because each can be drained only once, so their construction counts
// towards the figures and weighs more at 4 KiB than at 1 MiB. The key's initialiser sets four
// bytes and leaves the other 28 zero.
const UInt8 kKey[32] = {0x42, 0x17, 0x99, 0x03};

// Touches only the first byte of each window, enough to keep the result in use without adding a
// pass over the data. Size is asked again after each Consume, and zero ends the loop.
UInt64 Drain(F::Filter& f) {
    UInt64 total = 0;
    for (UInt64 n; (n = f.Size()) != 0;) {
        benchmark::DoNotOptimize(*f.Begin());
        f.Consume(n);
        total += n;
    }
    return total;
}

// The source is given a pointer into the vector, so the vector should outlive the filter and stay
// unresized; the callers here declare it outside their loops.
F::FilterPtr Reader(const std::vector<UInt8>& data) {
    return std::make_unique<F::ExtBufInputFilter>(data.data(), data.size());
}

void BM_CustomXorFilter(benchmark::State& state) {
    const std::vector<UInt8> data(std::size_t(state.range(0)), 0x5a);
    for (auto _ : state) {
        F::VantrelCustomDecryptFilter filter(Reader(data), 0x12345678u, F::VantrelCustomDecryptFilter::kBufferSize);
        benchmark::DoNotOptimize(Drain(filter));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CustomXorFilter)->Arg(4096)->Arg(1 << 20);

void BM_RC4FilterForComparison(benchmark::State& state) {
    const std::vector<UInt8> data(std::size_t(state.range(0)), 0x5a);
    for (auto _ : state) {
        F::CryptoFilter filter(Reader(data), kKey, 32);
        benchmark::DoNotOptimize(Drain(filter));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RC4FilterForComparison)->Arg(4096)->Arg(1 << 20);

void BM_CustomDecryptingChain(benchmark::State& state) {
    kzr::SDF::VantrelCustomCryptHandler handler(kKey, 6, 7);
    const std::vector<UInt8> plain(std::size_t(state.range(0)), 0x5a);
    std::vector<UInt8> cipher;
    {
        // Encrypting happens once, before timing. The arguments 5, 0 are the same as in the
        // decrypting call below, so the timed chain reads data made for it.
        F::FilterPtr chain = handler.MakeEncryptingFilter(Reader(plain), 5, 0);
        for (UInt64 n; (n = chain->Size()) != 0;) {
            // The window has to be copied out before Consume gives it up.
            cipher.insert(cipher.end(), chain->Begin(), chain->Begin() + n);
            chain->Consume(n);
        }
    }
    for (auto _ : state) {
        F::FilterPtr chain = handler.MakeDecryptingFilter(Reader(cipher), 5, 0);
        benchmark::DoNotOptimize(Drain(*chain));
    }
    // Counts plaintext bytes, not the size of the encrypted data, in line with the other two
    // benchmarks.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CustomDecryptingChain)->Arg(4096)->Arg(1 << 20);

}  // namespace

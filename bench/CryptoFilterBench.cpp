// AES-CBC decryption throughput: through the decrypting filter (1024-byte
// buffer, IV taken from the stream, padding removed) against one OpenSSL EVP
// call over the same bytes, for AES-128 and AES-256. The gap is the cost of
// the filter framing.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "Filters/CryptoFilter.h"
#include "Filters/ExtBufInputFilter.h"

namespace {

using kzr::UInt8;

// Builds one encrypted stream per benchmark and decrypts it repeatedly by two routes, the filter
// chain and plain EVP calls. MakeStream runs before the timed loop and its result is only read
// afterwards, so both routes see identical input for a given key size and length. Both set up the
// key inside the loop and both report plaintext bytes, which keeps their figures comparable.
struct Stream {
    std::vector<UInt8> key;
    std::vector<UInt8> bytes;  // IV, then ciphertext with padding
};

Stream MakeStream(int key_size, std::size_t length) {
    Stream s;
    s.key.assign(std::size_t(key_size), 0x42);
    std::vector<UInt8> plain(length, 0x5a);
    s.bytes.assign(16, 0x17);
    // Room for the IV, the data and one block of padding. CBC padding adds 1 to 16 bytes, and a
    // whole block when the length is a multiple of 16: 4096 bytes of plaintext need 16 + 4096 + 16
    // = 4128.
    s.bytes.resize(16 + length + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, key_size == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc(), nullptr, s.key.data(),
                       s.bytes.data());
    int n = 0, tail = 0;
    EVP_EncryptUpdate(ctx, s.bytes.data() + 16, &n, plain.data(), int(length));
    // The final call writes the padded last block right behind the n bytes already produced, so n
    // has to be added to the offset.
    EVP_EncryptFinal_ex(ctx, s.bytes.data() + 16 + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    // Trims the buffer to what was really written, since any spare bytes at the end would be read
    // as ciphertext.
    s.bytes.resize(std::size_t(16 + n + tail));
    return s;
}

void BM_AESDecryptFilter(benchmark::State& state) {
    const Stream s = MakeStream(int(state.range(0)), std::size_t(state.range(1)));
    for (auto _ : state) {
        kzr::Filters::FilterPtr f = kzr::Filters::MakeAESDecryptFilter(
            std::make_unique<kzr::Filters::ExtBufInputFilter>(s.bytes.data(), s.bytes.size()), s.key.data(),
            kzr::UInt32(s.key.size()));
        kzr::UInt64 total = 0;
        // Size gives the bytes ready at Begin, and Consume releases them so that the next call can
        // offer more; zero means the end. A drained filter has nothing left, so each iteration
        // makes a new one.
        while (kzr::UInt64 n = f->Size()) {
            benchmark::DoNotOptimize(f->Begin());
            f->Consume(n);
            total += n;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * state.range(1));
}

void BM_AESDecryptEVP(benchmark::State& state) {
    const Stream s = MakeStream(int(state.range(0)), std::size_t(state.range(1)));
    // As large as IV plus ciphertext, which leaves one block more than the ciphertext, the margin
    // EVP_DecryptUpdate asks for in its output buffer.
    std::vector<UInt8> out(s.bytes.size());
    const EVP_CIPHER* cipher = state.range(0) == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0, tail = 0;
        // Starting again with key and IV resets the chaining state left by the previous iteration;
        // the context itself is reused.
        EVP_DecryptInit_ex(ctx, cipher, nullptr, s.key.data(), s.bytes.data());
        EVP_DecryptUpdate(ctx, out.data(), &n, s.bytes.data() + 16, int(s.bytes.size() - 16));
        EVP_DecryptFinal_ex(ctx, out.data() + n, &tail);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(state.iterations() * state.range(1));
}

// Crosses both key sizes with both lengths, four runs per benchmark. The order of the pair
// matters: the key size in bytes is range(0) and the plaintext length is range(1).
void Sizes(benchmark::internal::Benchmark* b) {
    for (int key : {16, 32})
        for (int length : {4096, 1 << 20}) b->Args({key, length});
}

BENCHMARK(BM_AESDecryptFilter)->Apply(Sizes);
BENCHMARK(BM_AESDecryptEVP)->Apply(Sizes);

}  // namespace

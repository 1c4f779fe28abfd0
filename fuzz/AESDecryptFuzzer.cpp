// Fuzz target for the AES decrypting filter. Input: one control byte (bit 0:
// AES-128 or AES-256; bits 1-7: the source's window size), then the key (16
// or 32 bytes), then the stream (IV and ciphertext, any length).
// Checks: the output is the same at every window size, never longer than the
// data after the IV, a prefix of OpenSSL's unpadded decryption when the data
// is whole blocks, and an input iterator made halfway delivers the same rest.
// Contract: returns for every input (damage only warns); a failed check
// aborts; no sanitizer report; input capped at 1 MiB, so time is bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <openssl/evp.h>

#include "Common/Exception.h"
#include "Filters/CryptoFilter.h"
#include "Filters/ExtBufInputFilter.h"
#include "FuzzFilters.h"

namespace {

using kzr::UInt64;
using kzr::UInt8;
namespace F = kzr::Filters;

std::string ReadUpTo(F::Filter& f, UInt64 limit) {
    std::string out;
    while (out.size() < limit) {
        UInt64 n = f.Size();
        if (n == 0) break;
        if (n > limit - out.size()) n = limit - out.size();
        out.append(reinterpret_cast<const char*>(f.Begin()), n);
        f.Consume(n);
    }
    return out;
}

// OpenSSL's CBC decryption of whole blocks, no padding removed.
std::string Reference(const UInt8* key, std::size_t key_size, const UInt8* stream, std::size_t size) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const EVP_CIPHER* cipher = key_size == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key, stream) != 1) std::abort();
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    std::string out(size - 16, '\0');
    int n = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(&out[0]), &n, stream + 16,
                          static_cast<int>(size - 16)) != 1)
        std::abort();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > kzr::fuzz::kMaxInput) return 0;
    const std::size_t key_size = (data[0] & 1) ? 32 : 16;
    const UInt64 window = kzr::fuzz::WindowFrom(data[0] >> 1);
    if (size < 1 + key_size) return 0;
    const UInt8* key = data + 1;
    const UInt8* stream = key + key_size;
    const std::size_t stream_size = size - 1 - key_size;
    try {
        F::FilterPtr windowed = F::MakeAESDecryptFilter(
            std::make_unique<kzr::fuzz::WindowSource>(stream, stream_size, window), key, key_size);
        const std::string out = ReadUpTo(*windowed, ~UInt64{0});

        const std::size_t body = stream_size > 16 ? stream_size - 16 : 0;
        if (out.size() > body) std::abort();
        if (body >= 16 && body % 16 == 0) {
            const std::string plain = Reference(key, key_size, stream, stream_size);
            if (plain.compare(0, out.size(), out) != 0) std::abort();
        }

        // The same stream from memory, split by an iterator part way through.
        F::FilterPtr whole = F::MakeAESDecryptFilter(std::make_unique<F::ExtBufInputFilter>(stream, stream_size),
                                                     key, key_size);
        const std::string head = ReadUpTo(*whole, window % (out.size() + 1));
        F::FilterPtr it = whole->CreateInputIterator();
        const std::string rest_it = ReadUpTo(*it, ~UInt64{0});
        const std::string rest = ReadUpTo(*whole, ~UInt64{0});
        if (head + rest != out || rest_it != rest) std::abort();
    } catch (const kzr::Common::Exception&) {
        // Only an allocation failure can end up here.
    }
    return 0;
}

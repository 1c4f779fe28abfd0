// Fuzz target for the custom scheme's XOR filter and the decrypting chain
// built on it. Input: a control byte for the filter's buffer size, one for
// the source's window size, four bytes of the handed-over word (least
// significant first), then the data.
// Checks: the filter's output is byte k XOR key byte k mod 4 for every
// buffer and window size, and a second pass gives the data back. The same
// data is then decrypted as a stream and as a string by the custom crypt
// handler (AES, XOR, RC4 under a key taken from the data), which must only
// return.
// Contract: returns for every input (damaged cipher text only warns); a
// failed check aborts; no sanitizer report; input capped at 1 MiB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/VantrelCustomDecryptFilter.h"
#include "FuzzFilters.h"
#include "SDF/CustomSecurityHandler.h"

namespace {

using kzr::UInt32;
using kzr::UInt64;
using kzr::UInt8;
namespace F = kzr::Filters;

std::string ReadAllOf(F::Filter& f) {
    std::string out;
    for (UInt64 n; (n = f.Size()) != 0;) {
        out.append(reinterpret_cast<const char*>(f.Begin()), n);
        f.Consume(n);
    }
    return out;
}

// Small sizes (every phase of the key at a buffer's end) most of the time.
UInt64 BufferSizeFrom(UInt8 bits) { return bits < 200 ? bits % 20 : 4096 + (bits - 200); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6 || size > kzr::fuzz::kMaxInput) return 0;
    const UInt64 buffer = BufferSizeFrom(data[0]);
    const UInt64 window = kzr::fuzz::WindowFrom(data[1]);
    const UInt32 value = UInt32{data[2]} | UInt32{data[3]} << 8 | UInt32{data[4]} << 16 | UInt32{data[5]} << 24;
    const UInt8* body = data + 6;
    const std::size_t body_size = size - 6;
    try {
        F::VantrelCustomDecryptFilter filter(std::make_unique<kzr::fuzz::WindowSource>(body, body_size, window),
                                             value, buffer);
        const std::string out = ReadAllOf(filter);
        const UInt32 key = value ^ F::GetVantrelCustomKeyConstant();
        const std::size_t expected_size = buffer == 0 ? 0 : body_size;
        if (out.size() != expected_size) std::abort();
        for (std::size_t k = 0; k < out.size(); ++k) {
            if (static_cast<UInt8>(out[k]) != (body[k] ^ static_cast<UInt8>(key >> (8 * (k % 4))))) std::abort();
        }
        F::VantrelCustomDecryptFilter back(
            std::make_unique<F::ExtBufInputFilter>(reinterpret_cast<const unsigned char*>(out.data()), out.size()),
            value, F::VantrelCustomDecryptFilter::kBufferSize);
        if (ReadAllOf(back) != std::string(reinterpret_cast<const char*>(body), out.size())) std::abort();

        // The handler's decrypting chain over the data as cipher text.
        UInt8 file_key[32] = {};
        std::memcpy(file_key, body, body_size < 32 ? body_size : 32);
        kzr::SDF::VantrelCustomCryptHandler handler(file_key, 6, static_cast<kzr::Int32>(value));
        F::FilterPtr chain =
            handler.MakeDecryptingFilter(std::make_unique<kzr::fuzz::WindowSource>(body, body_size, window), value, 0);
        const std::string plain = ReadAllOf(*chain);
        if (plain.size() > body_size) std::abort();
        kzr::SDF::ByteBuffer string;
        string.AssignBytes(body, static_cast<UInt32>(body_size));
        handler.DecryptStringInPlace(string, value, 0);
        if (string.size() > body_size) std::abort();
    } catch (const kzr::Common::Exception&) {
        // Only an allocation failure can end up here.
    }
    return 0;
}

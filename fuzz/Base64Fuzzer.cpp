// Fuzz target for the lenient Base64 decoder (embedded stream data of
// imported annotations) and the encoder.
// Contract: returns normally for every input; no sanitizer report; time and
// memory linear in the input size. Traps when re-encoding what was decoded
// does not decode to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const kzr::StringRef text(reinterpret_cast<const char*>(data), static_cast<kzr::UInt32>(size));
    const std::string bytes = kzr::DecodeBase64(text);
    if (bytes.size() > size / 4 * 3 + 2) __builtin_trap();
    const std::string again = kzr::EncodeBase64(bytes.data(), bytes.size());
    if (kzr::DecodeBase64(again) != bytes) __builtin_trap();
    return 0;
}

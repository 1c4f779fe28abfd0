// Fuzz target for the LZMA decoder: property bytes (including dictionary
// sizes up to and beyond the limit) and raw LZMA data.
// Input: one control byte (source window size; its top bit picks the
// decoder's buffer size), then the stream: 5 property bytes and the data.
// Contract: returns, or throws kzr::Common::Exception (short properties, a
// dictionary above kMaxLZMADictionarySize, damaged data), which is caught
// here; no sanitizer report; at most one dictionary of the limit's size is
// allocated and output read is capped at kMaxOutput.
#include <cstddef>
#include <cstdint>

#include "Common/Exception.h"
#include "FuzzFilters.h"
#include "Filters/LZMADecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size < 1 || size > fuzz::kMaxInput) return 0;
    const std::uint8_t control = data[0];
    auto source = std::make_unique<fuzz::WindowSource>(data + 1, size - 1, fuzz::WindowFrom(control));
    Filters::LZMADecode d(std::move(source), (control >> 7) ? 16384 : 5);
    try {
        volatile UInt64 sink = fuzz::Drain(d);
        (void)sink;
    } catch (const Common::Exception&) {
    }
    return 0;
}

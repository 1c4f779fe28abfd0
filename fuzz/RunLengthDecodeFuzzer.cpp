// Fuzz target for the RunLength decoder (copy and repeat runs, cut-off runs).
// Input: one control byte (source window size; its top bit picks the
// decoder's buffer size), then the encoded data.
// Contract: returns normally for every input (damaged data ends the stream
// quietly); no sanitizer report; output read is capped at kMaxOutput, so time
// and memory are bounded.
#include <cstddef>
#include <cstdint>

#include "FuzzFilters.h"
#include "Filters/RunLengthDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size < 1 || size > fuzz::kMaxInput) return 0;
    const std::uint8_t control = data[0];
    auto source = std::make_unique<fuzz::WindowSource>(data + 1, size - 1, fuzz::WindowFrom(control & 0x7F));
    Filters::RunLengthDecode d(std::move(source), 1 + (control >> 7) * 255);
    volatile UInt64 sink = fuzz::Drain(d);
    (void)sink;
    return 0;
}

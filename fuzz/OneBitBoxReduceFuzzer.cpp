// Fuzz target for the shrinking of one-bit rows (Filters::OneBitBoxReduce).
// Input: 12 header bytes, then the source rows.
//   byte 0: the source window (bits 1-7); bytes 1-4: width, bytes 5-8:
//   height (big-endian, any value); byte 9: the factor's exponent (its low
//   4 bits; 13 and up are refused), bit 7 of it for a factor of 3; bytes
//   10 and 11: the bytes of a 0 and a 1 bit.
// Contract: returns, or throws kzr::Common::Exception for a factor or a row
// beyond the limits of FilterLimits.h (caught here); no sanitizer report;
// allocation is bounded by the rows' limit. The output read is capped.
#include <cstddef>
#include <cstdint>

#include "Common/Exception.h"
#include "Filters/OneBitBoxReduce.h"
#include "FuzzFilters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size < 12 || size > fuzz::kMaxInput) return 0;
    const auto u32 = [&](std::size_t at) {
        return (UInt32{data[at]} << 24) | (UInt32{data[at + 1]} << 16) | (UInt32{data[at + 2]} << 8) | data[at + 3];
    };
    const UInt32 width = u32(1), height = u32(5);
    const UInt32 factor = (data[9] & 0x80) ? 3 : UInt32{1} << (data[9] & 15);
    try {
        auto source = std::make_unique<fuzz::WindowSource>(data + 12, size - 12, fuzz::WindowFrom(data[0] >> 1));
        Filters::OneBitBoxReduce d(std::move(source), width, height, factor, data[10], data[11]);
        volatile UInt64 sink = fuzz::Drain(d, UInt64{256} << 10);
        (void)sink;
    } catch (const Common::Exception&) {
    }
    return 0;
}

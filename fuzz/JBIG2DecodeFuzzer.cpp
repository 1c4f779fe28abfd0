// Fuzz target for the JBIG2 decoder on jbig2dec, with a globals stream.
// Input: the image width and height (two bytes each, big-endian), the length
// of the globals stream (two bytes), the globals, then the page's embedded
// stream.
// Contract: returns normally or throws kzr::Common::Exception; jbig2dec's
// allocations stay within its budget; no sanitizer report; output read is
// capped at kMaxOutput.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Common/Exception.h"
#include "Filters/JBIG2Decode.h"
#include "FuzzFilters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size < 6 || size > fuzz::kMaxInput) return 0;
    const UInt32 width = (UInt32{data[0]} << 8) | data[1];
    const UInt32 height = (UInt32{data[2]} << 8) | data[3];
    const std::size_t globals = std::min<std::size_t>((std::size_t{data[4]} << 8) | data[5], size - 6);
    auto global_source = std::make_unique<fuzz::WindowSource>(data + 6, globals, 4096);
    auto source = std::make_unique<fuzz::WindowSource>(data + 6 + globals, size - 6 - globals, 4096);
    try {
        Filters::JBIG2Decode d(std::move(source), globals ? std::move(global_source) : nullptr, width, height);
        volatile UInt64 sink = fuzz::Drain(d);
        (void)sink;
    } catch (const Common::Exception&) {
    }
    return 0;
}

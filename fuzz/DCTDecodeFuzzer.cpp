// Fuzz target for the DCT (JPEG) decoder on libjpeg-turbo.
// Input: one control byte (source window size), one byte whose value mod 3
// less 1 is the ColorTransform (-1, 0, 1), then the JPEG data.
// Contract: returns normally or throws kzr::Common::Exception (libjpeg's
// errors and oversized headers); libjpeg never exits or longjmps past us; no
// sanitizer report; output read is capped at kMaxOutput.
#include <cstddef>
#include <cstdint>

#include "Common/Exception.h"
#include "Filters/DCTDecode.h"
#include "FuzzFilters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size < 2 || size > fuzz::kMaxInput) return 0;
    auto source = std::make_unique<fuzz::WindowSource>(data + 2, size - 2, fuzz::WindowFrom(data[0]));
    try {
        Filters::DCTDecode d(std::move(source), data[1] % 3 - 1);
        volatile UInt64 sink = fuzz::Drain(d);
        (void)sink;
    } catch (const Common::Exception&) {
    }
    return 0;
}

// Fuzz target for the preparation of a stored JPEG for copying (the header
// walk, the JFIF density and the dropping of APP1 and APP13 segments).
// Input: one byte (the resolution in dots per inch), then the JPEG bytes.
// Contract: returns normally for every input; a result, when there is one,
// starts with the start-of-image marker; no sanitizer report; the work is
// linear in the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzFilters.h"
#include "PDF/Image/JpegCopy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size < 1 || size > fuzz::kMaxInput) return 0;
    const std::vector<UInt8> jpeg(data + 1, data + size);
    volatile bool progressive = PDF::IsProgressiveJpeg(jpeg);
    (void)progressive;
    const std::vector<UInt8> copy = PDF::SetJpegDensity(jpeg, data[0] * 3.0);
    if (!copy.empty() && (copy.size() < 2 || copy[0] != 0xFF || copy[1] != 0xD8)) std::abort();
    return 0;
}

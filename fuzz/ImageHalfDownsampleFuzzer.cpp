// Fuzz target for the image downsamplers.
// Input: 16 header bytes, then the source rows.
//   byte 0: bit 0 picks the grayscale filter; bits 1-7 the source window.
//   byte 1: components (0 to 8); bytes 2-3: width (to 4095); bytes 4-5:
//   height; byte 6: bit 7 set gives rows of byte 7 bytes, else rows of
//   width x components plus byte 7 mod 8 bytes; byte 8: levels (-1 to 4).
//   With byte 0's value 0xFF, components, width, height, row bytes and
//   levels are instead raw 32-bit numbers at bytes 1-15 (levels the low
//   byte of byte 15), to try the size limits.
// Contract: returns, or throws kzr::Common::Exception for sizes beyond the
// limits of FilterLimits.h (caught here); no sanitizer report; allocation is
// bounded by kMaxDownsampleBandBytes. Each output sample averages up to
// 2^(2 x levels) source samples, so the sizes of ordinary runs are kept
// small and the output read is capped at 256 KiB.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Common/Exception.h"
#include "FuzzFilters.h"
#include "Filters/ImageHalfDownsample.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size < 16 || size > fuzz::kMaxInput) return 0;
    const bool gray = data[0] & 1;
    int components = data[1] % 9;
    int width = (data[2] << 8 | data[3]) & 0xFFF;
    int height = data[4] << 8 | data[5];
    int row_bytes = (data[6] & 0x80) ? data[7] : width * components + data[7] % 8;
    int levels = data[8] % 6 - 1;
    if (data[0] == 0xFF) {
        std::int32_t raw[3];
        std::memcpy(raw, data + 1, sizeof raw);
        components = static_cast<std::int8_t>(data[13]);
        width = raw[0];
        height = raw[1];
        row_bytes = raw[2];
        levels = static_cast<std::int8_t>(data[15]);
        // Raw sizes only probe the limits: read just the first rows.
    }
    const UInt64 limit = data[0] == 0xFF ? 4096 : UInt64{256} << 10;
    try {
        auto source = std::make_unique<fuzz::WindowSource>(data + 16, size - 16, fuzz::WindowFrom(data[0] >> 1));
        if (gray) {
            Filters::ImageHalfDownsampleGrayscale d(std::move(source), width, height, row_bytes);
            volatile UInt64 sink = fuzz::Drain(d, limit);
            (void)sink;
        } else {
            Filters::ImageHalfDownsample d(std::move(source), components, width, height, row_bytes, levels);
            volatile UInt64 sink = fuzz::Drain(d, limit);
            (void)sink;
        }
    } catch (const Common::Exception&) {
    }
    return 0;
}

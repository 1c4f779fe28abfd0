// Fuzz target for the fixed-size image scaling.
// Input: 12 header bytes, then the source buffer.
//   byte 0: bits per component (low 3 bits index 1, 2, 4, 8, 16, 3, 0, 32);
//   byte 1: components (0 to 7); bytes 2-3: width (to 255, 0 allowed);
//   byte 4: height; byte 5: row padding in bytes (a value of 255 gives a
//   stride one byte short of the row); bytes 6-7: requested width (to 1023);
//   bytes 8-9: requested height (to 1023); bytes 10-11: unused.
// With byte 0's bit 7 set, the width is the 16-bit value of bytes 2-3 and
// the requested sides go to 4096, to try the limits (the requested size is
// the caller's, not the file's: it bounds the output and the replication).
// Contract: returns, or throws kzr::Common::Exception (caught here); after a
// return the output holds exactly height x packed rows of the new width and
// depth, the new sizes are positive, and the depth is 1, 8 or the source's
// (abort otherwise); no sanitizer report; memory bounded by the image limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Image/ImageResample.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size < 12 || size > 64 * 1024) return 0;
    static const int kDepths[8] = {1, 2, 4, 8, 16, 3, 0, 32};
    const bool raw = (data[0] & 0x80) != 0;
    PDF::ImageBufferInfo info;
    info.bpc = kDepths[data[0] & 7];
    info.components = data[1] % 8;
    info.w = raw ? (data[2] << 8 | data[3]) : data[3];
    info.h = data[4];
    int out_w = data[6] << 8 | data[7];
    int out_h = data[8] << 8 | data[9];
    out_w %= raw ? 4097 : 1024;
    out_h %= raw ? 4097 : 1024;
    const long long row = (static_cast<long long>(info.w) * info.components * (info.bpc > 0 ? info.bpc : 1) + 7) / 8;
    const long long stride = data[5] == 255 ? row - 1 : row + data[5];
    info.stride = static_cast<int>(stride);
    std::vector<UInt8> source(data + 12, data + size);
    // The buffer of the sizes the header claims, when the input holds less.
    const long long want = stride * info.h;
    if (want > 0 && want <= (1 << 20) && static_cast<long long>(source.size()) < want) {
        source.resize(static_cast<std::size_t>(want), 0x5A);
    }
    const int bpc = info.bpc;
    const int components = info.components;
    std::vector<UInt8> out;
    try {
        PDF::ImageResample(source, info, info.stride, components, out_w, out_h, out);
    } catch (const Common::Exception&) {
        return 0;
    }
    if (info.w <= 0 || info.h <= 0) std::abort();
    if (info.bpc != bpc && info.bpc != 8) std::abort();
    const unsigned long long out_row = (static_cast<unsigned long long>(info.w) * components * info.bpc + 7) / 8;
    if (out.size() != out_row * static_cast<unsigned long long>(info.h)) std::abort();
    return 0;
}

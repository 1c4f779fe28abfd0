// Fuzz target for the conversion of EMF device-independent bitmaps into BMP
// files and of 1-bit masks into 32-bit rows.
// Input: a 16-byte prefix (flags, header byte count, stated size, size limit,
// background), then the header block, then the pixel bytes.
// Contract: returns normally or throws kzr::Common::Exception; no sanitizer
// report; a produced file states its own size and pixel offset inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/DIBToBMP.h"
#include "Common/Exception.h"

namespace {

std::uint32_t DibFuzzU32(const std::uint8_t* p) {
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr::Common;
    if (size < 16) return 0;
    const std::uint8_t flags = data[0];
    std::size_t header_bytes = data[2] | static_cast<std::size_t>(data[3]) << 8;
    const std::uint32_t stated = DibFuzzU32(data + 4);
    const auto limit = static_cast<std::int32_t>(DibFuzzU32(data + 8));
    const std::uint32_t background = DibFuzzU32(data + 12);
    data += 16;
    size -= 16;
    if (header_bytes > size) header_bytes = size;
    // Separate copies, so that reading past either block is caught.
    std::vector<std::uint8_t> header(data, data + header_bytes);
    std::vector<std::uint8_t> bits(data + header_bytes, data + size);

    DIBSource source;
    source.header = header.empty() ? nullptr : header.data();
    source.header_bytes = header.size();
    source.bits = bits.data();
    source.bits_bytes = bits.size();
    source.stated_size = stated;
    const DIBPalette logical = (flags & 4) ? DIBPalette{0x000000FFu, 0x0000FF00u, 0x00FF0000u} : DIBPalette{};
    DIBPaletteCache cache;
    if (flags & 8) cache[8] = {0x00102030u, 0x00405060u};
    for (int pass = 0; pass < 2; ++pass) {
        kzr::AlignedBuffer<16> bmp;
        try {
            ConvertDIBToBMP(source, logical, (flags & 1) != 0, background, (flags & 2) != 0, limit, cache, bmp);
        } catch (const Exception&) {
            continue;
        }
        if (bmp.GetCapacity() == 0) continue;
        const std::uint8_t* b = bmp.GetData();
        if (bmp.GetCapacity() < 54 || b[0] != 'B' || b[1] != 'M' || DibFuzzU32(b + 2) != bmp.GetCapacity() ||
            DibFuzzU32(b + 10) > bmp.GetCapacity()) {
            std::abort();
        }
    }
    if (header.size() >= 12) {
        const auto width = static_cast<std::int32_t>(DibFuzzU32(header.data() + 4));
        const auto height = static_cast<std::int32_t>(DibFuzzU32(header.data() + 8));
        const long long rows = height < 0 ? -static_cast<long long>(height) : height;
        const unsigned long long out_bytes = 4ull * static_cast<std::uint32_t>(width) * static_cast<unsigned long long>(rows);
        if (width >= 0 && out_bytes <= 32ull * bits.size() + 64) {
            std::vector<std::uint8_t> out(out_bytes);
            try {
                ConvertMonochromeMask(bits.data(), bits.size(), width, height, out.data(), out.size(), flags & 16);
            } catch (const Exception&) {
            }
        }
    }
    return 0;
}

#pragma once
// Device-independent bitmaps (a 40-byte information header, a colour table or
// channel masks, and separate pixel rows, as EMF records carry them) turned
// into complete BMP files in memory.
//
// 1-, 4-, 8- and 16-bit pixels become 32-bit pixels (uncompressed 8-bit too);
// 24- and 32-bit pixels and compressed 8-bit data are copied. The result keeps
// the source's height and its sign, so bottom-up rows stay bottom-up.
//
// Every count read from the header is checked against the bytes given before
// anything is allocated: a header, colour table or pixel block shorter than
// the bitmap needs, a negative width, an unsupported bit count or a result
// beyond kMaxAlignedBufferBytes throws kzr::Common::Exception.
#include <cstddef>
#include <map>
#include <vector>

#include "Common/AlignedBuffer.h"
#include "Common/Types.h"

namespace kzr::Common {

// The last colour table seen for each bit count, kept for a whole picture so
// that later bitmaps whose tables hold palette indices can be resolved.
using DIBPalette = std::vector<UInt32>;  // blue, green, red, reserved; low byte first
using DIBPaletteCache = std::map<UInt32, DIBPalette>;

struct DIBSource {
    const unsigned char* header = nullptr;  // null: no image
    std::size_t header_bytes = 0;           // header plus colour table or masks
    const unsigned char* bits = nullptr;    // the pixel rows
    std::size_t bits_bytes = 0;             // bytes present at `bits`
    UInt32 stated_size = 0;                 // the pixel byte count the record states
};

// Fills `bmp` with the BMP file, or leaves it empty for no header and for an
// uncompressed 24- or 32-bit bitmap larger than a positive `size_limit`.
// `logical_palette` resolves colour tables of palette indices (with
// `use_cache` off); `background` (low byte first) replaces pixels of zero
// alpha when `source_alpha` is set.
void ConvertDIBToBMP(const DIBSource& source, const DIBPalette& logical_palette, bool use_cache, UInt32 background,
                     bool source_alpha, Int32 size_limit, DIBPaletteCache& cache, AlignedBuffer<16>& bmp);

// 1-bit rows (4-byte padded) to 32-bit black and white rows, with the row
// order flipped; `out` takes 4 × width × |height| bytes.
void ConvertMonochromeMask(const unsigned char* bits, std::size_t bits_bytes, Int32 width, Int32 height,
                           unsigned char* out, std::size_t out_bytes, bool invert);

}  // namespace kzr::Common

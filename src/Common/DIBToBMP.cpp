/*
 * Builds a complete BMP image in one buffer from a separate header and pixel block, and expands
 * 1-bit masks into memory the caller supplies. ConvertDIBToBMP decodes the header, resolves the
 * colour table, works out every size, checks those sizes against the bytes present, and then
 * allocates and fills the buffer. The pixel loops test palette indices but not source or output
 * positions, so they rest on those earlier checks. The caller's palette cache carries state from
 * one call to the next, so the order in which bitmaps are converted can change their colours.
 */
#include "Common/DIBToBMP.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"

namespace kzr::Common {
namespace {

constexpr std::size_t kDibInfoHeaderBytes = 40;
constexpr UInt32 kDibFileHeaderBytes = 14;

// Each byte is widened before its shift, so a high byte of 0x80 or more does not shift into the
// sign bit of an int. Reading bytewise also allows unaligned input and gives the same value on any
// host.
UInt32 DibReadU32(const unsigned char* p) {
    return static_cast<UInt32>(p[0]) | static_cast<UInt32>(p[1]) << 8 | static_cast<UInt32>(p[2]) << 16 |
           static_cast<UInt32>(p[3]) << 24;
}
UInt32 DibReadU16(const unsigned char* p) { return static_cast<UInt32>(p[0]) | static_cast<UInt32>(p[1]) << 8; }
Int32 DibReadI32(const unsigned char* p) { return static_cast<Int32>(DibReadU32(p)); }

void DibWriteU32(unsigned char* p, UInt32 v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
void DibWriteU16(unsigned char* p, UInt32 v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// Sizes come from untrusted headers: a product past 64 bits is bad input.
UInt64 DibMul(UInt64 a, UInt64 b) {
    UInt64 r = 0;
    if (__builtin_mul_overflow(a, b, &r)) KZR_FAIL("bitmap dimensions are too large");
    return r;
}

// The padded source row of `bit_count` bits per pixel.
UInt64 DibStride(UInt32 bit_count, Int32 width) {
    // Rounds the row up to whole 32-bit words: 24 bits by 5 pixels is 120 bits, (120 + 31) / 32 =
    // 4 words, so 16 bytes. Callers must rule out a negative width first, as the cast would turn
    // it into a huge count.
    return (DibMul(bit_count, static_cast<UInt64>(width)) + 31) / 32 * 4;
}

// Widening before the negation lets the lowest Int32, which has no positive counterpart in 32
// bits, give 2147483648.
UInt64 DibAbsHeight(Int32 height) { return height < 0 ? 0 - static_cast<UInt64>(static_cast<Int64>(height)) : height; }

void DibNeedBytes(UInt64 needed, std::size_t present, const char* what) {
    if (needed > present) {
        KZR_FAIL("bitmap %s is too short: %llu bytes needed, %llu present", what,
                 static_cast<unsigned long long>(needed), static_cast<unsigned long long>(present));
    }
}

// Palette entries picked by the 16-bit indices of the colour table; indices
// outside `from` are skipped.
DIBPalette DibPaletteFromIndices(const unsigned char* table, UInt64 entries, const DIBPalette& from) {
    // The result can be shorter than `entries`, because a skipped index leaves no gap. The pixel
    // loops therefore compare with palette.size() and not with the table's stated length.
    DIBPalette palette;
    for (UInt64 i = 0; i < entries; ++i) {
        const UInt32 index = DibReadU16(table + 2 * i);
        if (index < from.size()) palette.push_back(from[index]);
    }
    return palette;
}

// Equal low three bytes count as grey, whatever the top byte holds: 0x00FFFFFF passes and
// 0x000000FF does not.
bool DibIsGrey(UInt32 entry) {
    return (entry & 0xFF) == ((entry >> 8) & 0xFF) && (entry & 0xFF) == ((entry >> 16) & 0xFF);
}

void DibPutEntry(unsigned char* out, UInt32 entry) { DibWriteU32(out, entry); }

// 1-bit rows to 32-bit pixels. A palette of two or more entries is used as
// the source states it, except that a table which is not black and white is
// read with its entries swapped; without one, set bits are white.
void DibOneBitRows(const unsigned char* bits, UInt64 stride, Int32 width, UInt64 rows, const DIBPalette& palette,
                   bool invert, bool flip, unsigned char* out) {
    UInt32 colours[2];
    if (palette.size() >= 2) {
        const bool straight = DibIsGrey(palette[0]) && DibIsGrey(palette[1]);
        for (UInt32 b = 0; b < 2; ++b) {
            UInt32 entry = palette[straight ? b : 1 - b];
            // Table bytes of 1 stand for full intensity.
            for (int k = 0; k < 32; k += 8) {
                // An entry of 0x00010101 becomes 0x00FFFFFF; bytes other than 1 stay as they are.
                if (((entry >> k) & 0xFF) == 1) entry |= 0xFFu << k;
            }
            colours[b] = entry;
        }
    } else {
        // `invert` matters only on this path; a palette of two or more entries overrides it.
        colours[1] = invert ? 0xFF000000u : 0xFFFFFFFFu;
        colours[0] = invert ? 0xFFFFFFFFu : 0xFF000000u;
    }
    const UInt64 out_row = 4 * static_cast<UInt64>(width);
    if (width == 0) return;  // no pixels, however many rows
    for (UInt64 r = 0; r < rows; ++r) {
        const unsigned char* src = bits + r * stride;
        // With `flip` and 3 rows, source row 0 lands in output row 2 and row 2 in row 0.
        unsigned char* dst = out + (flip ? rows - 1 - r : r) * out_row;
        for (Int32 x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1, shifted
            // right by 5.
            const UInt32 bit = (src[x >> 3] >> (7 - (x & 7))) & 1;
            DibPutEntry(dst + 4 * static_cast<UInt64>(x), colours[bit]);
        }
    }
}

}  // namespace

void ConvertDIBToBMP(const DIBSource& source, const DIBPalette& logical_palette, bool use_cache, UInt32 background,
                     bool source_alpha, Int32 size_limit, DIBPaletteCache& cache, AlignedBuffer<16>& bmp) {
    // Freed before anything can return or throw, so a caller does not find the previous image
    // after an early exit.
    bmp.Free();
    if (!source.header) return;
    DibNeedBytes(kDibInfoHeaderBytes, source.header_bytes, "header");
    const unsigned char* h = source.header;
    const Int32 width = DibReadI32(h + 4);
    const Int32 height = DibReadI32(h + 8);
    const UInt32 planes = DibReadU16(h + 12);
    const UInt32 bit_count = DibReadU16(h + 14);
    const UInt32 compression = DibReadU32(h + 16);
    const Int32 x_ppm = DibReadI32(h + 24);
    const Int32 y_ppm = DibReadI32(h + 28);
    const UInt32 colours_used = DibReadU32(h + 32);
    const UInt32 colours_important = DibReadU32(h + 36);
    if (width < 0) KZR_FAIL("bitmap width %d is negative", width);
    if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 16 && bit_count != 24 && bit_count != 32) {
        KZR_FAIL("bitmap bit count %u is not supported", bit_count);
    }
    const unsigned char* table = h + kDibInfoHeaderBytes;
    const std::size_t table_present = source.header_bytes - kDibInfoHeaderBytes;

    UInt64 table_entries = colours_used;
    // A count of zero means a full table for the low depths, such as 256 entries or 1024 bytes at
    // 8 bits. At 16 bits and above it means no table.
    if (table_entries == 0 && bit_count <= 15) table_entries = UInt64{1} << bit_count;
    const UInt64 table_bytes = 4 * table_entries;

    DIBPalette palette;
    if (table_bytes > 0) {
        const auto cached = cache.find(bit_count);
        // The same table bytes are read in one of two ways. With a cached or logical palette they
        // are 2-byte indices into it; otherwise they are 4-byte colours, which then replace the
        // cache entry for this bit count. The cache is tried before the logical palette, and 1-bit
        // tables are always read as colours.
        if (use_cache && bit_count >= 2 && bit_count <= 31 && cached != cache.end()) {
            DibNeedBytes(2 * table_entries, table_present, "colour table");
            palette = DibPaletteFromIndices(table, table_entries, cached->second);
        } else if (!logical_palette.empty() && bit_count >= 2 && bit_count <= 15) {
            DibNeedBytes(2 * table_entries, table_present, "colour table");
            palette = DibPaletteFromIndices(table, table_entries, logical_palette);
        } else {
            // Checked before the resize, so a huge stated count fails here instead of asking for a
            // huge vector.
            DibNeedBytes(table_bytes, table_present, "colour table");
            palette.resize(table_entries);
            for (UInt64 i = 0; i < table_entries; ++i) palette[i] = DibReadU32(table + 4 * i);
            cache[bit_count] = palette;
        }
    }

    // Channel masks of the 56-byte header, each stored with its low three
    // bytes reversed.
    UInt32 masks[4] = {0x0000FF00u, 0x00FF0000u, 0x000000FFu, 0xFF000000u};
    if (table_bytes == 0 && bit_count == 32 && compression == 3) {
        DibNeedBytes(16, table_present, "channel masks");
        const int from[4] = {8, 4, 0, 12};
        for (int i = 0; i < 4; ++i) {
            const unsigned char* w = table + from[i];
            // The words at offsets 8, 4 and 0 fill masks 0, 1 and 2. Stored bytes FF 00 00 00 give
            // 0x00FF0000, and the fourth byte is not read.
            masks[i] = static_cast<UInt32>(w[0]) * 65536 + static_cast<UInt32>(w[1]) * 256 + w[2];
        }
    }

    const bool compressed_8 = bit_count == 8 && compression != 0;
    const UInt32 header_size = compressed_8 ? 40 : 56;
    // The pixels start after 14 + 56 = 70 bytes, or after the copied table for compressed 8-bit
    // data: 14 + 40 + 1024 = 1078 with 256 entries.
    const UInt64 pixel_offset = compressed_8 ? kDibFileHeaderBytes + 40 + table_bytes : 70;
    UInt32 bits_written = 32;
    UInt32 compression_written = 0;
    if (bit_count == 1 || bit_count == 4 || compressed_8) compression_written = compression;
    if (compressed_8) bits_written = 8;
    if (bit_count == 24) bits_written = 24;

    const UInt64 rows = DibAbsHeight(height);
    const UInt64 stride = DibStride(bit_count, width);
    const UInt64 converted_bytes = DibMul(DibMul(4, static_cast<UInt64>(width)), rows);
    const UInt64 s = source.stated_size;
    UInt64 image_size = 0;
    if (compression == 0 || s == 0) {
        // Scales the padded source rows to 32 bits per pixel, so the size can exceed the converted
        // pixels. At 4 bits, 5 by 2 pixels, the stride is 4 and the size 2 * 8 * 4 = 64, while the
        // pixels fill 40 bytes.
        image_size = DibMul(DibMul(rows, 32 / bit_count), stride);
    } else {
        DibNeedBytes(s, source.bits_bytes, "pixel data");
        switch (bit_count) {
        case 1: image_size = std::max(32 * s, converted_bytes); break;
        case 4: image_size = std::max(8 * s, converted_bytes); break;
        case 16: image_size = 2 * s; break;
        default: image_size = s; break;
        }
    }

    const bool copied = bit_count == 24 || (bit_count == 32 && !source_alpha);
    // This exit comes before the pixel data is checked, so an oversized bitmap with missing pixels
    // still returns quietly. The palette cache has already been updated by then.
    if (copied && size_limit > 0 && static_cast<UInt64>(size_limit) < image_size && compression == 0) return;

    // Every byte read is present and every byte written fits, before allocating.
    const bool converted = bit_count == 1 || bit_count == 4 || bit_count == 16 || (bit_count == 8 && !compressed_8);
    if (converted) {
        DibNeedBytes(DibMul(rows, stride), source.bits_bytes, "pixel data");
        // Conversion writes converted_bytes whatever size the record states. At 16 bits the buffer
        // is twice the stated size, so a small statement must stop here.
        if (converted_bytes > image_size) KZR_FAIL("bitmap stated size %u is too small for its rows", source.stated_size);
    } else if (bit_count == 32 && source_alpha) {
        DibNeedBytes(std::min(converted_bytes, image_size), source.bits_bytes, "pixel data");
    } else {
        DibNeedBytes(image_size, source.bits_bytes, "pixel data");
        // The raw table is copied at 4 bytes per entry below, but a palette resolved through
        // indices has had only 2 bytes per entry checked.
        if (compressed_8) DibNeedBytes(table_bytes, table_present, "colour table");
    }
    const UInt64 total = pixel_offset + image_size;
    if (total > kMaxAlignedBufferBytes) {
        KZR_FAIL("bitmap of %llu bytes is too large", static_cast<unsigned long long>(total));
    }

    bmp.Allocate(static_cast<UInt32>(total));
    unsigned char* out = bmp.GetData();
    // Clears the bytes that conversion leaves unwritten, such as the surplus after the last
    // converted pixel.
    std::memset(out, 0, static_cast<std::size_t>(total));
    out[0] = 'B';
    out[1] = 'M';
    DibWriteU32(out + 2, static_cast<UInt32>(total));
    DibWriteU32(out + 6, 0);
    DibWriteU32(out + 10, static_cast<UInt32>(pixel_offset));
    unsigned char* info = out + kDibFileHeaderBytes;
    DibWriteU32(info, header_size);
    DibWriteU32(info + 4, static_cast<UInt32>(width));
    DibWriteU32(info + 8, static_cast<UInt32>(height));
    DibWriteU16(info + 12, planes);
    DibWriteU16(info + 14, bits_written);
    DibWriteU32(info + 16, compression_written);
    DibWriteU32(info + 20, static_cast<UInt32>(image_size));
    DibWriteU32(info + 24, static_cast<UInt32>(x_ppm == 0 ? 2835 : x_ppm));
    DibWriteU32(info + 28, static_cast<UInt32>(y_ppm == 0 ? 2835 : y_ppm));
    DibWriteU32(info + 32, colours_used);
    DibWriteU32(info + 36, colours_important);
    if (header_size == 56) {
        for (int i = 0; i < 4; ++i) DibWriteU32(info + 40 + 4 * i, masks[i]);
    }

    unsigned char* pixels = out + pixel_offset;
    const unsigned char* src = source.bits;
    const UInt64 out_row = 4 * static_cast<UInt64>(width);
    constexpr UInt32 kWhite = 0xFFFFFFFFu;
    // Converted rows of no pixels: nothing to walk, however many rows.
    if (converted && width == 0) return;
    switch (bit_count) {
    case 1: DibOneBitRows(src, stride, width, rows, palette, false, false, pixels); break;
    case 4:
        for (UInt64 r = 0; r < rows; ++r) {
            const unsigned char* row = src + r * stride;
            unsigned char* dst = pixels + r * out_row;
            for (Int32 x = 0; x < width; ++x) {
                // Even columns use the high half of the byte: x = 3 reads the low half of byte 1.
                const UInt32 index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
                DibPutEntry(dst + 4 * static_cast<UInt64>(x),
                            index < palette.size() ? (palette[index] | 0xFF000000u) : kWhite);
            }
        }
        break;
    case 8:
        if (compressed_8) {
            if (table_bytes > 0) std::memcpy(out + kDibFileHeaderBytes + 40, table, static_cast<std::size_t>(table_bytes));
            if (image_size > 0) std::memcpy(pixels, src, static_cast<std::size_t>(image_size));
            break;
        }
        for (UInt64 r = 0; r < rows; ++r) {
            const unsigned char* row = src + r * stride;
            unsigned char* dst = pixels + r * out_row;
            for (Int32 x = 0; x < width; ++x) {
                const UInt32 index = row[x];
                // The entry's fourth byte is kept as the table has it, whereas the 4-bit loop sets
                // it to 255.
                DibPutEntry(dst + 4 * static_cast<UInt64>(x), index < palette.size() ? palette[index] : kWhite);
            }
        }
        break;
    case 16:
        for (UInt64 r = 0; r < rows; ++r) {
            const unsigned char* row = src + r * stride;
            unsigned char* dst = pixels + r * out_row;
            for (Int32 x = 0; x < width; ++x) {
                const UInt32 c = DibReadU16(row + 2 * static_cast<UInt64>(x));
                unsigned char* p = dst + 4 * static_cast<UInt64>(x);
                // Each 5-bit channel is widened by repeating its top three bits at the bottom, so
                // 31 gives 248 + 7 = 255 and 16 gives 128 + 4 = 132. Bit 15 alone decides the
                // alpha byte.
                p[0] = static_cast<unsigned char>(((c & 31) * 8) + ((c >> 2) & 7));
                p[1] = static_cast<unsigned char>((((c >> 5) & 31) * 8) + ((c >> 7) & 7));
                p[2] = static_cast<unsigned char>((((c >> 10) & 31) * 8) + ((c >> 12) & 7));
                p[3] = (c & 0x8000) ? 255 : 0;
            }
        }
        break;
    default:
        if (bit_count == 32 && source_alpha) {
            // Takes the smaller size because a stated size may differ from width times rows; this
            // bound matches the byte check made before allocating.
            const UInt64 n = std::min(converted_bytes, image_size) / 4;
            for (UInt64 i = 0; i < n; ++i) {
                const unsigned char* p = src + 4 * i;
                unsigned char* d = pixels + 4 * i;
                if (p[3] != 0) {
                    std::memcpy(d, p, 4);
                } else {
                    d[0] = static_cast<unsigned char>(background);
                    d[1] = static_cast<unsigned char>(background >> 8);
                    d[2] = static_cast<unsigned char>(background >> 16);
                    d[3] = 255;
                }
            }
        } else if (image_size > 0) {
            std::memcpy(pixels, src, static_cast<std::size_t>(image_size));
        }
        break;
    }
}

// Rows are flipped whatever the sign of the height. A mask of 10 by -3 has a stride of 4, so it
// needs 12 source bytes and 120 output bytes.
void ConvertMonochromeMask(const unsigned char* bits, std::size_t bits_bytes, Int32 width, Int32 height,
                           unsigned char* out, std::size_t out_bytes, bool invert) {
    if (width < 0) KZR_FAIL("bitmap width %d is negative", width);
    const UInt64 rows = DibAbsHeight(height);
    const UInt64 stride = DibStride(1, width);
    DibNeedBytes(DibMul(rows, stride), bits_bytes, "mask data");
    DibNeedBytes(DibMul(DibMul(4, static_cast<UInt64>(width)), rows), out_bytes, "mask output");
    // The empty palette selects plain black and white, which is what lets `invert` take effect.
    DibOneBitRows(bits, stride, width, rows, DIBPalette{}, invert, true, out);
}

}  // namespace kzr::Common

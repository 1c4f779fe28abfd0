/*
 * Computes row sizes and plane addresses of image buffers, widens packed index bytes through a
 * table and remaps an index between two counts. Row expansion takes its length from IndexRowBytes,
 * whose -1 makes it fail, and its sample size from SampleSizeForCode. Where a routine returns
 * false, its outputs are untouched.
 */
#include "PDF/Render/PDFAGG/ImageBufferHelpers.h"

#include <cstdint>
#include <cstring>

namespace kzr::PDF {

Int64 IndexRowBytes(const BitmapDescription& source) noexcept {
    // Width times components fits 64 bits; the third factor may not.
    const UInt64 wc = UInt64{source.m_width} * source.m_components;
    const UInt64 bits = source.m_bits_per_component;
    // Dividing the limit tests the product without forming it, as it could wrap. Ten one-bit
    // samples pass and give (10 + 7) / 8 = 2 bytes.
    if (wc > (UInt64(1) << 62) || (bits != 0 && wc > (UInt64(1) << 62) / bits)) return -1;
    return static_cast<Int64>((wc * bits + 7) / 8);
}

Int32 SampleSizeForCode(UInt32 code) noexcept {
    switch (code) {
        case 0: case 1: case 2: case 4: case 8: case 16: return static_cast<Int32>(code);
        default: return -16;
    }
}

bool ExpandIndexRows(const BitmapDescription& source, const IndexTarget& target, IndexImageDesc& out) noexcept {
    const Int64 row_bytes = IndexRowBytes(source);
    const BitmapDescription& t = target.m_bitmap;
    if (row_bytes < 0 || target.mp_table == nullptr) return false;
    if (source.m_height > 0 && row_bytes > 0) {
        if (source.mp_data == nullptr || t.mp_data == nullptr) return false;
        // Each packed byte, not each pixel, becomes 8 bytes, so a 2-byte source row needs a target
        // stride of at least 16.
        if (source.m_stride < row_bytes || t.m_stride < row_bytes * 8) return false;
    }
    for (Int64 r = 0; r < Int64{source.m_height} && row_bytes > 0; ++r) {
        const UInt8* src = source.mp_data + r * source.m_stride;
        UInt8* dst = t.mp_data + r * t.m_stride;
        // The source byte is the index as it stands, so the table needs an entry for all 256
        // values.
        for (Int64 k = 0; k < row_bytes; ++k) std::memcpy(dst + 8 * k, &target.mp_table[src[k]].m_words[0], 8);
    }
    out.m_bitmap = t;
    out.m_sample_size = SampleSizeForCode(t.m_bits_per_component);
    return true;
}

bool GetLevelPlanes(const LevelPlaneImage& image, UInt32 rows, UInt8** begins, UInt8** ends,
                    UInt32 count) noexcept {
    const Int32 first = image.m_first_level, last = image.m_last_level;
    if (begins == nullptr || ends == nullptr) return false;
    if (first < 0 || last < first || last > 31 || UInt32(last - first) >= count) return false;
    if (image.m_width < 0 || image.m_height < 0 || image.m_pixel_size < 0) return false;
    // Without a block only the slots of the first and last level are written; those between keep
    // the caller's values.
    if (image.mp_block == nullptr) {
        begins[0] = image.mp_first_plane[0];
        ends[0] = image.mp_first_plane[1];
        begins[last - first] = image.mp_last_plane[0];
        ends[last - first] = image.mp_last_plane[1];
        return true;
    }
    if (image.mp_offsets == nullptr) return false;
    const UInt64 r = rows != 0 ? rows : UInt64(UInt32(image.m_height));
    for (Int32 i = first; i <= last; ++i) {
        // Level sizes round up: 5 rows become (5 + 1) >> 1 = 3 at level 1.
        const UInt64 level_rows = (r + (UInt64(1) << i) - 1) >> i;
        const UInt64 level_width = (UInt64(UInt32(image.m_width)) + (UInt64(1) << i) - 1) >> i;
        // With this flag set, level 0 takes m_pixel_size in bits; otherwise it counts bytes.
        const UInt64 m = (i == 0 && (image.m_flags & 2u) != 0) ? 1 : 8;
        const UInt64 bytes = (level_width * UInt32(image.m_pixel_size) * m + 7) / 8;
        const UInt64 row_bytes = (bytes + 15) & ~UInt64(15);
        UInt8* start = image.mp_block + image.mp_offsets[i];
        begins[i - first] = start;
        ends[i - first] = start + static_cast<UInt32>(level_rows * row_bytes);
    }
    return true;
}

Int64 MapDisplayListIndex(Int64 a, Int64 n, Int64 c) noexcept {
    if (a < 0 || c <= 0 || (c != n && c != n - 1)) return -1;
    // With c = n the index stays; with c = n - 1 it drops by one, so for n = 5, c = 4 index 3
    // becomes 2 and index 0 gives -1.
    const Int64 mapped = a + c - n;
    return mapped >= 0 && mapped < c ? mapped : -1;
}

}  // namespace kzr::PDF

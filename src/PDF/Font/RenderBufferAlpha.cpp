/*
 * Turns premultiplied colours into straight ones in place, once the output mutex is held, and
 * returns early for a buffer without pixels.
 */
#include "PDF/Font/RenderBufferAlpha.h"

namespace kzr::PDF {

void UnpremultiplyBuffer(const RenderBufferView& buffer, std::mutex& output_mutex, UInt8& lock_request)
{
    __atomic_store_n(&lock_request, UInt8(1), __ATOMIC_RELAXED);
    std::lock_guard<std::mutex> lock(output_mutex);
    __atomic_store_n(&lock_request, UInt8(0), __ATOMIC_RELAXED);
    const Int32 size = buffer.pixel_size;
    if (size != 4 && size != 5) return;
    if (!buffer.pixels || buffer.width <= 0 || buffer.height <= 0) return;
    const UInt64 row_bytes = UInt64(buffer.stride < 0 ? -buffer.stride : buffer.stride);
    const UInt64 width = UInt64(buffer.width);
    for (UInt64 y = 0; y < UInt64(buffer.height); ++y) {
        // Rows are walked upwards in memory whatever the stride's sign, so pixels must address the
        // lowest row.
        UInt8* p = buffer.pixels + y * row_bytes;
        for (UInt64 x = 0; x < width; ++x, p += size) {
            const UInt32 a = p[size - 1];
            if (a == 0 || a == 255) continue;
            // Colour 64 at alpha 128 becomes 64 * 255 / 128 = 127.
            for (Int32 c = 0; c + 1 < size; ++c) p[c] = UInt8(UInt32(p[c]) * 255u / a);
        }
    }
}

}  // namespace kzr::PDF

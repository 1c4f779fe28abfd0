#include "FDF/ByteGrid.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"

namespace kzr::FDF {

void ByteGrid::Resize(Int32 width, Int32 height, Int32 dx, Int32 dy) {
    if (width == m_width && height == m_height) return;
    // A negative size would turn into a huge unsigned byte count.
    KZR_VERIFY(width >= 0 && height >= 0, "Negative byte grid size %d x %d", width, height);
    const UInt64 count = UInt64(UInt32(width)) * UInt64(UInt32(height));
    AlignedBufferStorage<unsigned char> fresh;
    // Growth from an empty storage zeroes every byte of the new block.
    if (count) fresh.GrowHeapArray(0, count);

    if (m_byte_count && count) {
        // The overlap in 64 bits: offsets near the Int32 limits must not wrap.
        const Int64 x0 = std::max<Int64>(dx, 0);
        const Int64 y0 = std::max<Int64>(dy, 0);
        const Int64 n = std::min<Int64>(width, Int64(m_width) + dx) - x0;
        const Int64 m = std::min<Int64>(height, Int64(m_height) + dy) - y0;
        if (n > 0 && m > 0) {
            const unsigned char* from = m_cells.Data();
            unsigned char* to = fresh.Data();
            for (Int64 i = 0; i < m; ++i) {
                const Int64 src = (y0 - dy + i) * m_width + (x0 - dx);
                const Int64 dst = (y0 + i) * width + x0;
                std::memcpy(to + dst, from + src, std::size_t(n));
            }
        }
    }
    m_cells.SwapHeap(fresh);
    m_width = width;
    m_height = height;
    m_byte_count = UInt32(count);
}

}  // namespace kzr::FDF

#pragma once
// A plane of bytes, one per cell, stored row by row (cell (x, y) at byte
// y * width + x). The rasteriser keeps coverage and alpha planes in it and
// moves them with Resize as a layer's bounding box grows in any direction.
//
// The grid owns its block (16-byte aligned heap storage) and frees it when it
// is resized or destroyed. A size whose byte count passes the largest block
// throws kzr::StorageCapacityException, a failed allocation
// kzr::Common::BadAllocException, a negative size kzr::Common::Exception;
// the grid is unchanged after each.
#include "Common/AlignedBufferStorage.h"
#include "Common/Types.h"

namespace kzr::FDF {

class ByteGrid {
public:
    ByteGrid() noexcept = default;
    ByteGrid(const ByteGrid&) = delete;
    ByteGrid& operator=(const ByteGrid&) = delete;

    // Gives the grid the size width x height and keeps the old cells that
    // still fit, moved by (dx, dy); new cells are 0. The same size keeps the
    // contents where they are, whatever the offset.
    void Resize(Int32 width, Int32 height, Int32 dx, Int32 dy);

    Int32 GetWidth() const noexcept { return m_width; }
    Int32 GetHeight() const noexcept { return m_height; }
    // width * height; 0 for an empty grid.
    UInt32 GetByteCount() const noexcept { return m_byte_count; }
    // The cells, or null for an empty grid.
    unsigned char* GetData() const noexcept { return m_cells.Data(); }
    unsigned char* Row(Int32 y) const noexcept { return m_cells.Data() + UInt32(y) * UInt32(m_width); }

private:
    Int32 m_width = 0;
    Int32 m_height = 0;
    UInt32 m_byte_count = 0;
    AlignedBufferStorage<unsigned char> m_cells;
};

}  // namespace kzr::FDF

#pragma once
// The raster output file of a page render: a headerless RGBA raster, height
// rows of width pixels of 4 bytes, one row after the other without padding
// (pixel (x, y) at byte (y * width + x) * 4). The page composition writes it
// row by row through RasterOutputStreamRGBA; rows already in the file are
// read back first, so that renderings of parts of the page compose onto what
// is there, and rows past the end of the file start as opaque white.
//
// The stream owns its file and closes it. Offsets are 64-bit; a raster whose
// byte size does not fit a signed 64-bit offset is refused when made. A row
// buffer that cannot be had throws kzr::Common::BadAllocException ("Bad
// Allocation"); a short write throws "Write of %u bytes to raster file
// failed".
#include <cstdio>
#include <memory>

#include "Common/AlignedBuffer.h"
#include "Common/RGBAPixRowIterator.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "SDF/Rect.h"

namespace kzr::PDF {

// The integer rectangle is the COS layer's.
using IntRect = SDF::IntRect;

class RasterOutputStreamRGBA final : public iRGBAPixRowIterator {
public:
    // Over the open file (owned from now on, also when this throws). With
    // swap, the renderer's rows are BGRA: bytes 0 and 2 of each pixel are
    // exchanged on the way to the file, which holds RGBA, and on the way
    // back, so that the row buffer is always in the renderer's order.
    RasterOutputStreamRGBA(std::FILE* file, UInt32 width, UInt32 height, bool swap);
    RasterOutputStreamRGBA(const RasterOutputStreamRGBA&) = delete;
    RasterOutputStreamRGBA& operator=(const RasterOutputStreamRGBA&) = delete;
    ~RasterOutputStreamRGBA() override;

    // Row 0, loaded; measures the file and makes the row buffer. False for
    // a raster without rows.
    bool Begin() override;
    bool Next() override;
    bool AtEnd() const override { return m_row >= m_height; }
    const UInt8* GetConstRow(UInt32& pixels) override;
    UInt8* GetRow(UInt32& pixels) override;
    // Writes the current row at its place, extending the file to the row's
    // end first when it is shorter (the gap reads as zeros), and flushes.
    void FlushRow() override;

    UInt32 GetCurrentRow() const noexcept { return m_row; }
    Int64 GetFileLength() const noexcept { return m_file_length; }

private:
    UInt64 RowBytes() const noexcept { return UInt64{m_width} * 4; }
    Int64 RowOffset(UInt32 row) const noexcept { return static_cast<Int64>(RowBytes() * row); }
    void LoadRow();
    void SwapRow() noexcept;

    UInt32 m_row = 0;
    UInt32 m_height;
    UInt32 m_width;
    Int64 m_file_length = 0;
    AlignedBuffer<16> m_buffer;
    std::FILE* mp_file;
    bool m_swap;
};

// Opens the raster output file at path for reading and writing: an existing
// file as it is ("r+b"), else created ("w+b"). Throws "Unable to open file
// for raster output" (condition "fstream") when neither works. The caller
// owns the handle.
std::FILE* PlatformFileOpen(const UString& path);

// A stream over the file at path (PlatformFileOpen).
std::unique_ptr<RasterOutputStreamRGBA> OpenRasterOutputStream(const UString& path, UInt32 width, UInt32 height,
                                                               bool swap);

}  // namespace kzr::PDF

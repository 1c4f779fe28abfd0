#pragma once
// The output pixels of a page render or a group: rows of pixels one stride
// apart. The buffer is borrowed; whoever attaches it keeps it alive while
// the pixel format writes. Strides are positive (a flipped output is made
// by the device matrix, not by a negative stride).
//
// A pixel's address is row-0 pointer + row x stride + column x pixel size;
// the one-byte planes beside it are indexed by column + row x width.

#include "Common/Types.h"

namespace kzr { namespace PDF {

struct RenderingBuffer
{
    UInt8* start = nullptr;  // first byte of the buffer
    UInt8* row0 = nullptr;   // first byte of row 0
    Int32 width = 0;         // pixels per row
    Int32 height = 0;        // rows
    Int64 stride = 0;        // bytes from one row to the next

    RenderingBuffer() = default;
    RenderingBuffer(UInt8* buf, Int32 w, Int32 h, Int64 row_stride) { Attach(buf, w, h, row_stride); }

    void Attach(UInt8* buf, Int32 w, Int32 h, Int64 row_stride)
    {
        start = row0 = buf;
        width = w;
        height = h;
        stride = row_stride;
    }

    UInt8* RowPtr(Int32 y) const { return row0 + Int64(y) * stride; }
};

}}  // namespace kzr::PDF

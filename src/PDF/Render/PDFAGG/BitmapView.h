#pragma once
// A view of pixels someone else owns: rows of width pixels, stride bytes
// apart. The pixel size belongs to the user of the view; a stride of 0 means
// rows of width x pixel size bytes.

#include "Common/Types.h"

namespace kzr { namespace PDF {

struct BitmapView
{
    UInt8* data = nullptr;
    UInt32 width = 0;
    UInt32 height = 0;
    Int32 stride = 0;

    Int64 RowBytes(UInt32 pixel_bytes) const { return stride != 0 ? Int64(stride) : Int64(width) * pixel_bytes; }
    UInt8* Row(UInt32 y, UInt32 pixel_bytes) const { return data + Int64(y) * RowBytes(pixel_bytes); }
    bool IsEmpty() const { return data == nullptr || width == 0 || height == 0; }
};

}}  // namespace kzr::PDF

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

// The buffer as 5-byte pixels for the group renderer: the buffer itself
// when its pitch holds 5 bytes a pixel (|pitch / width| = 5, or the padded
// one- and two-pixel rows of pitch 8 and 12); otherwise a view without
// data, of pitch 5 x width, and *in_place (when given) becomes false: the
// caller makes a 5-byte copy. *in_place is left as it is in the other cases.
BitmapView MakePix5View(BitmapView& out, const BitmapView& buffer, bool* in_place);

}}  // namespace kzr::PDF

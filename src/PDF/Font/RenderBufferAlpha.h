#pragma once
// Straight alpha for a finished page buffer: the rasteriser composes with
// premultiplied colours, some callers want them divided back out.
#include <mutex>

#include "Common/Types.h"

namespace kzr::PDF {

// A page buffer: rows |stride| bytes apart, pixels of colour bytes followed
// by one alpha byte.
struct RenderBufferView {
    UInt8* pixels = nullptr;
    Int32 width = 0;
    Int32 height = 0;
    Int64 stride = 0;  // its sign is the row order; only its size is used
    Int32 pixel_size = 0;  // 4 (three colours) or 5 (four colours)
};

// Divides every colour byte of a pixel with 0 < alpha < 255 by its alpha
// (c * 255 / a, truncated, low 8 bits kept). Other pixel sizes are left
// alone. Runs under the context's output mutex; lock_request tells a flush
// in progress that a thread waits for it.
void UnpremultiplyBuffer(const RenderBufferView& buffer, std::mutex& output_mutex, UInt8& lock_request);

}  // namespace kzr::PDF

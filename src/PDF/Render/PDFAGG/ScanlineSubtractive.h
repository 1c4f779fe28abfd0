#pragma once
// The span of separation-plane colours: for each pixel of a row, the tint
// of every plane under the alpha of a colour bitmap, as the scanline
// renderers take it for the planes.

#include "Common/Types.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"

namespace kzr { namespace PDF {

class PlaneList;

// One pixel of the span: a byte per plane (at most 32), then the alpha at
// byte n, n being the number of planes used.
struct SubtractiveItem
{
    static constexpr UInt32 kMaxPlanes = 32;
    UInt8 v[kMaxPlanes + 1];
};

struct SubtractiveSpanSource
{
    Int32 x_offset = 0, y_offset = 0;
    const RenderingBuffer* alpha_buffer = nullptr;  // the colour bitmap
    UInt32 bytes_per_pixel = 4;
    UInt32 alpha_offset = 3;                        // of the alpha in a pixel
    const PlaneList* planes = nullptr;              // one byte per pixel each
};

// Writes len items for the pixels (x, y) .. (x + len - 1, y) moved by the
// offsets: plane j's byte v becomes 255 - div255((255 - v) x a), a being the
// alpha there, 0 for a plane without pixels; byte n is a. Planes past the
// 32nd are left out. The caller keeps the pixels inside the bitmap and the
// planes, which cover it.
void ScanlineSubtractiveRow(const SubtractiveSpanSource& src, SubtractiveItem* out, Int32 x, Int32 y, Int32 len);

}}  // namespace kzr::PDF

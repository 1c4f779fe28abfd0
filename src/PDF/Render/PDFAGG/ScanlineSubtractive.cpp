/*
 * Turns a row of separation-plane bytes and the colour bitmap's alpha into one item per pixel,
 * walking the plane pointers along the row beside the alpha.
 */
#include "PDF/Render/PDFAGG/ScanlineSubtractive.h"

#include "PDF/Render/PDFAGG/RasterMath.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"

namespace kzr { namespace PDF {

void ScanlineSubtractiveRow(const SubtractiveSpanSource& src, SubtractiveItem* out, Int32 x, Int32 y, Int32 len)
{
    if (len <= 0 || !src.alpha_buffer) return;
    const UInt32 count = src.planes ? src.planes->Count() : 0;
    const UInt32 n = count < SubtractiveItem::kMaxPlanes ? count : SubtractiveItem::kMaxPlanes;
    const Int64 px = Int64(x) + src.x_offset, py = Int64(y) + src.y_offset;

    const UInt8* read[SubtractiveItem::kMaxPlanes];
    for (UInt32 j = 0; j < n; ++j) {
        const SeparationPlane* plane = src.planes->At(j);
        read[j] = plane && plane->HasPixels() ? plane->data.data() + py * Int64(plane->width) + px : nullptr;
    }
    const UInt8* alpha = src.alpha_buffer->RowPtr(Int32(py)) + px * src.bytes_per_pixel + src.alpha_offset;
    for (Int32 k = 0; k < len; ++k, alpha += src.bytes_per_pixel) {
        const UInt32 a = *alpha;
        UInt8* item = out[k].v;
        for (UInt32 j = 0; j < n; ++j) {
            if (!read[j]) {
                item[j] = 0;
                continue;
            }
            // Scales the complement of the byte, so alpha 255 returns it unchanged and alpha 0
            // gives 255: byte 55 under alpha 51 is 200 * 51 = 10200, divided by 255 is 40, giving
            // 215.
            item[j] = UInt8(255 - Rast::Div255((255u - *read[j]) * a));
            ++read[j];
        }
        // The alpha follows the last plane used, so a reader needs the same n to find it.
        item[n] = UInt8(a);
    }
}

}}  // namespace kzr::PDF

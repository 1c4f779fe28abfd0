/*
 * Both entry points run one row loop that differs only in the bytes written per pixel. Output rows
 * are packed without padding, so the write position never passes the read position, even when both
 * buffers are the same.
 */
#include "Tesselink/MaskRows.h"

namespace kzr::tesselink {

namespace {

template <UInt32 kOut>
void LuminosityRows(const UInt8* in, UInt64 in_row_bytes, UInt32 width, UInt32 rows, const UInt8* transfer,
                    UInt8* out) {
    for (UInt32 y = 0; y < rows; ++y) {
        const UInt8* src = in + UInt64(y) * in_row_bytes;
        UInt8* dst = out + UInt64(y) * width * kOut;
        for (UInt32 x = 0; x < width; ++x, src += 4, dst += kOut) {
            const UInt32 b = src[0], g = src[1], r = src[2], a = src[3];
            UInt8 l = 0;
            // Tested before the table is applied, since a table may map 0 to a nonzero value.
            if (a != 0) {
                // The weights sum to 256: white stays 255, pure red gives 77 * 255 >> 8 = 76.
                l = static_cast<UInt8>((77 * r + 150 * g + 29 * b) >> 8);
                if (transfer) l = transfer[l];
            }
            for (UInt32 i = 0; i + 1 < kOut; ++i) dst[i] = 0;
            dst[kOut - 1] = l;
        }
    }
}

}  // namespace

void LuminosityToAlpha2(const UInt8* in, UInt64 in_row_bytes, UInt32 width, UInt32 rows, const UInt8* transfer,
                        UInt8* out) {
    LuminosityRows<2>(in, in_row_bytes, width, rows, transfer, out);
}

void LuminosityToAlpha4(const UInt8* in, UInt64 in_row_bytes, UInt32 width, UInt32 rows, const UInt8* transfer,
                        UInt8* out) {
    LuminosityRows<4>(in, in_row_bytes, width, rows, transfer, out);
}

}  // namespace kzr::tesselink

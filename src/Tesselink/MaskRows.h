#pragma once
// Rendered mask pixels turned into mask image rows: the rows of a render
// (4 bytes per pixel, blue, green, red, alpha) give the alpha of black, the
// luminosity (77 R + 150 G + 29 B) >> 8 of each pixel, through a transfer
// table when one is given; a pixel of alpha 0 gives a transparent result.
#include "Common/Types.h"

namespace kzr::tesselink {

// rows rows of in_row_bytes (at least 4 x width) into rows of 2 x width
// bytes (gray 0, alpha) or 4 x width bytes (0, 0, 0, alpha). out may be in:
// every byte is read before a byte at or after it is written.
void LuminosityToAlpha2(const UInt8* in, UInt64 in_row_bytes, UInt32 width, UInt32 rows, const UInt8* transfer,
                        UInt8* out);
void LuminosityToAlpha4(const UInt8* in, UInt64 in_row_bytes, UInt32 width, UInt32 rows, const UInt8* transfer,
                        UInt8* out);

}  // namespace kzr::tesselink

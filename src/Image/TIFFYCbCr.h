#pragma once
// YCbCr samples of a TIFF page (not JPEG-compressed) to interleaved RGB of
// the same depth (8 or 16 bits, 16-bit most significant byte first).
// Subsampled data comes in units of h x v luma samples then Cb and Cr.
// Factors other than 1, 2, 4 and data shorter than the units the size
// needs fail; the buffer is then unchanged.
#include <vector>

#include "Common/Types.h"

namespace kzr::Img {

void ConvertYCbCrToRGB(std::vector<unsigned char>& samples, UInt64& length, UInt64 height, UInt64 width, int bits,
                       int h_subsample, int v_subsample);

}  // namespace kzr::Img

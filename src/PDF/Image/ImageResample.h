#pragma once
// Scaling a packed image buffer to a requested size, for images exported at
// a fixed size. Each component is scaled as a gray plane by the Leptonica
// scaler (linear interpolation when enlarging, area mapping when reducing);
// an enlargement by more than three times first replicates every pixel into
// a block, in place, so the interpolation only smooths the block edges.
//
// The sizes come from image dictionaries: every size is checked in 64 bits
// (CheckedImageDataSize) before a buffer grows, and a buffer shorter than
// its rows fails. Failures are kzr::Common::Exception from
// "Common/ImageResample".
#include <vector>

#include "Common/Types.h"

namespace kzr::PDF {

// The layout of a buffer of samples: rows of stride bytes, components
// interleaved per pixel, samples of fewer than 8 bits packed from the most
// significant bit of each byte, 16-bit samples high byte first.
struct ImageBufferInfo {
    int bpc = 0;  // bits per component: 1, 2, 4, 8 or 16
    int components = 0;
    int w = 0;
    int h = 0;
    int stride = 0;
};

// Scales the samples of source (laid out as info says, with the given
// stride and components) to output_width by output_height into output,
// which is resized and overwritten. Afterwards info has the new width,
// height and bits per component: the scaler gives 8-bit samples for 2, 4
// and 16 bits whenever it changes the size, and keeps 1 bit. The stride in
// info is left for the caller (output rows are packed: width x components x
// bits, rounded up to bytes). Source may be grown and rewritten by the
// replication. Fails with "Failed to downsample image." when the scaler
// gives nothing (a side of 0, a requested side of 0).
void ImageResample(std::vector<UInt8>& source, ImageBufferInfo& info, int stride, int components,
                   int output_width, int output_height, std::vector<UInt8>& output);

}  // namespace kzr::PDF

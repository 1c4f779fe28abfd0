#pragma once
// The row buffer of the image compressors: wide enough for the row the
// caller hands (bytes_per_row) and for the row the library reads
// (library_row_bytes, from the width and the sample layout), zero-filled, and
// checked against kMaxImageRowBytes before it is allocated.
#include <vector>

#include "Common/Exception.h"
#include "Common/Types.h"
#include "Filters/FilterLimits.h"

namespace kzr::Filters {

inline std::vector<unsigned char> MakeCompressRowBuffer(UInt64 bytes_per_row, UInt64 library_row_bytes) {
    const UInt64 size = bytes_per_row > library_row_bytes ? bytes_per_row : library_row_bytes;
    KZR_VERIFY(size <= kMaxImageRowBytes, "Image row of %llu bytes is over the limit of %llu bytes",
               static_cast<unsigned long long>(size), static_cast<unsigned long long>(kMaxImageRowBytes));
    return std::vector<unsigned char>(static_cast<std::size_t>(size), 0);
}

// Bytes of one row of width samples-per-pixel x bits samples, in 64 bits.
inline UInt64 PackedRowBytes(UInt32 width, UInt64 samples_per_pixel, UInt64 bits) {
    return (UInt64{width} * samples_per_pixel * bits + 7) / 8;
}

}  // namespace kzr::Filters

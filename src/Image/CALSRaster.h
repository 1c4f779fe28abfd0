#pragma once
// CALS type 1 rasters: a 2,048-byte text header of sixteen 128-byte records,
// then one CCITT Group 4 image. The compressed data is wrapped, unchanged,
// in a one-strip TIFF file built in memory, which the TIFF importer reads.
//
// Trust: only the "rpelcnt" record (pixels per line, lines) is read. The
// import checks the size it states in 64 bits against the import limits and
// against the data present before anything is copied; the G4 data itself is
// left to the TIFF importer, which keeps the rows that decode.
#include <memory>
#include <vector>

#include "Common/Types.h"
#include "Image/Image.h"

namespace kzr::Img {

// Bytes of the text header; the compressed data starts behind it.
inline constexpr UInt64 kCALSHeaderBytes = 2048;

// The size stated by a header's "rpelcnt" record. Numbers are read as the C
// library's base-10 conversion reads them (leading white space, a sign),
// saturated far beyond any import limit; a missing number reads 0.
struct CALSRasterSize {
    bool found = false;  // a record with the key "rpelcnt" exists
    Int64 width = 0;
    Int64 height = 0;
};

// Reads the header records of `data` (at most its first 2,048 bytes).
CALSRasterSize ReadCALSRasterSize(const unsigned char* data, UInt64 length);

// The TIFF file that wraps the raster's compressed data: little-endian, the
// data at offset 8, then one directory of 11 entries (one strip of every
// line, Group 4, MinIsWhite). Empty when `length` is not above 2,048. Sizes
// of more than 16 bits are written as LONG values rather than cut.
std::vector<unsigned char> CALS2TIFF(const unsigned char* data, UInt64 length);

// Reads `input` whole, checks the header and builds the TIFF importer over
// the wrapped file (page 0). Throws kzr::Common::Exception for a raster
// without data, without a usable "rpelcnt" record, with a size beyond the
// import limits or with more lines than its data can code.
std::unique_ptr<Image> CreateCALSImage(Filters::FilterPtr input, const ImportOptions& options);

}  // namespace kzr::Img

#pragma once
// PNG encodings handed over whole: an output filter that derives from
// PngDeferringSink may take the rows of a PNGCompress call and have them
// encoded later (on another thread), its bytes placed where the call would
// have written them. PNGCompress reads every row first, on the calling
// thread; it hands over only encodings whose settings libpng accepts, so
// that an encoding done later cannot fail other than for memory.
#include <vector>

#include "Common/Types.h"
#include "Filters/Filter.h"

namespace kzr::Filters {

class FilterWriter;

// Everything that decides the bytes of one PNG file.
struct PngRows {
    UInt32 height = 0;
    UInt32 width = 0;
    int color_type = 0;  // libpng's
    double dpi = 0;
    int bit_depth = 8;
    std::vector<unsigned char> palette;       // RGB triples (palette images)
    std::vector<unsigned char> transparency;  // one alpha per entry
    int level = -1;
    UInt64 row_bytes = 0;             // the bytes libpng takes of each row
    std::vector<unsigned char> rows;  // height rows of row_bytes
};

class PngDeferringSink : public BufFilter {
public:
    explicit PngDeferringSink(UInt64 buf_size) : BufFilter(nullptr, buf_size, false) {}
    // Whether it takes an encoding of row_bytes bytes of rows now; when not,
    // PNGCompress writes the file through the filter as usual.
    virtual bool TakesPng(UInt64 row_bytes) = 0;
    // The file of these rows follows the bytes written so far.
    virtual void DeferPng(PngRows rows) = 0;
};

// Writes the PNG file of rows a sink took, as PNGCompress would have; any
// thread, one call per output.
void PNGCompressRows(FilterWriter& out, const PngRows& rows);

}  // namespace kzr::Filters

#pragma once
// JBIG2Decode: a JBIG2 embedded stream (behind the segments of its
// /JBIG2Globals stream, when there is one) into the one-bit bitmap of the
// image's width and height, delivered one row of (width + 7) / 8 bytes per
// window, straight from the bitmap. A 1 bit is white, as PDF reads the
// filter's output with the default /Decode.
//
// Everything is read and decoded on the first window; only the first page
// counts. jbig2dec decodes, behind allocation hooks that refuse overflowing
// sizes; its headers stay in the .cpp. An intermediate generic region that
// an immediate refinement region refines, which jbig2dec cannot decode, is
// rewritten into segments it can where that leaves the page the same. A
// zero size, a bitmap above kMaxJBIG2Bytes (Filters/FilterLimits.h), data
// that yields no page, or a segment jbig2dec fails on throws "An error
// occurred while decoding JBIG2 stream" (with jbig2dec's message when it
// gave one); a page region that ends early keeps what was decoded (the
// rest white) with a warning report.
#include <memory>

#include "Filters/Filter.h"

namespace kzr::Filters {

class JBIG2Decode : public BufFilter {
public:
    // Takes ownership of both filters; globals may be null.
    JBIG2Decode(FilterPtr source, FilterPtr globals, UInt32 width, UInt32 height);
    ~JBIG2Decode() override;

    const char* GetName() const override { return "JBIG2Decode"; }
    void Flush() override {}
    UInt64 Process() override;

private:
    void Decode();

    FilterPtr m_globals;
    std::unique_ptr<unsigned char[]> m_bitmap;
    UInt32 m_width;
    UInt32 m_height;
    UInt64 m_row_length;
    UInt64 m_stride;
    UInt64 m_row = 0;  // rows handed out so far
    bool m_decoded = false;
};

}  // namespace kzr::Filters

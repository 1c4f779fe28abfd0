#pragma once
// OneBitBoxReduce: rows of one bit a pixel (the first pixel in the most
// significant bit, each row padded to a byte) shrunk by a power of two in
// both directions into rows of 8-bit samples, one output row per Process
// call: each sample the average, rounded to nearest, of the pixels of its
// box, a 0 bit counting as `zero` and a 1 bit as `one` (a bi-level image
// read at the resolution a page needs, without its full-size 8-bit rows).
// Boxes at the right and bottom edges average the pixels they hold. When the
// source ends early, the rows read make a last output row, and the filter
// ends there.
//
// Width and height come from the image's dictionary: a factor that is no
// power of two or above 2^kMaxDownsampleLevels, or a source row above
// kMaxImageRowBytes (FilterLimits.h), throws from the constructor. Time is
// one count of the set bits per source byte for factors of 8 and more.
#include <vector>

#include "Filters/Filter.h"
#include "Filters/FilterReader.h"

namespace kzr::Filters {

class OneBitBoxReduce : public BufFilter {
public:
    OneBitBoxReduce(FilterPtr source, UInt32 width, UInt32 height, UInt32 factor, UInt8 zero, UInt8 one);

    const char* GetName() const override { return "OneBitBoxReduce"; }
    void Flush() override {}
    bool IsInputFilter() override { return true; }
    UInt64 Process() override;

    UInt32 GetOutputWidth() const noexcept { return m_out_width; }
    UInt32 GetOutputHeight() const noexcept { return m_out_height; }

    // The size of a side of `side` pixels shrunk by factor (rounded up).
    static UInt32 ReducedSide(UInt32 side, UInt32 factor) noexcept;

private:
    FilterReader m_reader;
    UInt32 m_width;
    UInt32 m_height;
    UInt32 m_factor;
    UInt32 m_out_width;
    UInt32 m_out_height;
    UInt32 m_rows_produced = 0;
    UInt8 m_zero;
    UInt8 m_one;
    std::vector<UInt8> m_row;     // one source row
    std::vector<UInt32> m_ones;   // set bits per box of the band
    bool m_end = false;
};

}  // namespace kzr::Filters

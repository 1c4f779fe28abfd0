#pragma once
// Box-averaging shrinkers of 8-bit image rows, for the reduced copies of an
// image pyramid. Both read the source image row by row and hand out one
// output row per Process call; the right column and the bottom row are
// repeated where the image does not fill the last box. They stop quietly
// when the source ends.
//
// Sizes come from the image's dictionary. The output buffer is one output
// row, and the rows held at once are checked against kMaxDownsampleBandBytes
// (FilterLimits.h) before they are allocated; a larger image, or more than
// kMaxDownsampleLevels halvings, throws from the constructor.
#include "Common/AlignedBuffer.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"

namespace kzr::Filters {

// Any number of interleaved 8-bit components, shrunk by 2^levels in both
// directions; each output sample is the average rounded half up.
class ImageHalfDownsample : public BufFilter {
public:
    // Negative sizes count by their absolute value; levels below 1 count as 1.
    ImageHalfDownsample(FilterPtr source, int components, int width, int height, int source_row_bytes,
                        int levels);

    const char* GetName() const override { return "ImageHalfDownsample"; }
    void Flush() override {}
    bool IsInputFilter() override { return true; }
    UInt64 Process() override;

    UInt32 GetOutputWidth() const noexcept { return m_out_width; }
    UInt32 GetOutputHeight() const noexcept { return m_out_height; }

private:
    FilterReader m_reader;
    UInt32 m_factor;
    UInt32 m_components;
    UInt32 m_width;
    UInt32 m_height;
    UInt32 m_source_row_bytes;
    UInt32 m_rows_consumed = 0;
    UInt32 m_out_width;
    UInt32 m_out_height;
    UInt32 m_rows_produced = 0;
    int m_shift;
    UInt64 m_band_row_size;  // bytes of each of the factor rows of a band
    AlignedBuffer<16> m_band;
    bool m_end = false;
};

// One 8-bit component shrunk by 2; each output sample is the truncated
// average of its 2 x 2 box.
class ImageHalfDownsampleGrayscale : public BufFilter {
public:
    ImageHalfDownsampleGrayscale(FilterPtr source, int width, int height, int source_row_bytes);

    const char* GetName() const override { return "ImageHalfDownsampleGrayscale"; }
    void Flush() override {}
    bool IsInputFilter() override { return true; }
    UInt64 Process() override;

    UInt32 GetOutputWidth() const noexcept { return m_out_width; }
    UInt32 GetOutputHeight() const noexcept { return m_out_height; }

private:
    FilterReader m_reader;
    UInt32 m_width;
    UInt32 m_height;
    UInt32 m_source_row_bytes;
    UInt32 m_rows_consumed = 0;
    UInt32 m_out_width;
    UInt32 m_out_height;
    UInt64 m_row_size;  // bytes of each of the two source rows held
    AlignedBuffer<16> m_rows;
    bool m_end = false;
};

}  // namespace kzr::Filters

#pragma once
// BitStreamReader: samples of 1 to 32 bits, most significant bit first, read
// from a filter (image samples, sampled functions, shadings). It owns nothing
// and reads through its own cursor; a sample cut off by the end of the data
// throws "BitsPerSample per sample is not valid.".
#include "Common/Types.h"
#include "Filters/FilterReader.h"

namespace kzr::Filters {

class BitStreamReader {
public:
    BitStreamReader(Filter* filter, int bits_per_sample) noexcept;

    // The next sample of the current width.
    UInt32 GetSample();
    // The next sample of `bits` bits (1 to 32); `bits` becomes the current width.
    UInt32 GetSample(int bits);

    int GetBitsPerSample() const noexcept { return m_bits_per_sample; }
    UInt32 GetMask() const noexcept { return m_mask; }

private:
    FilterReader m_reader;
    int m_bits_per_sample;
    UInt32 m_mask;
    unsigned m_current_byte = 0;
    int m_bits_left = 0;
};

}  // namespace kzr::Filters

#pragma once
// BitStreamReader: samples of 1 to 32 bits, most significant bit first, read
// across byte boundaries from a filter (image samples, sampled functions and
// shadings, the TIFF predictor). The bytes come through the FilterReader this
// class is; a sample that the data ends inside throws "BitsPerSample per
// sample is not valid." after taking what bits there were.
#include "Common/Types.h"
#include "Filters/FilterReader.h"

namespace kzr::Filters {

class BitStreamReader : public FilterReader {
public:
    BitStreamReader(Filter* source, int bits_per_sample) noexcept
        : FilterReader(source), m_bits_per_sample(bits_per_sample) {}

    // The next sample of the stored width.
    UInt32 GetSample();
    // The next sample of n bits; n becomes the stored width. Wider samples
    // consume all their bits and keep the low 32; n of 0 or less gives 0 and
    // consumes nothing.
    UInt32 GetSample(int n);

    int GetBitsPerSample() const noexcept { return m_bits_per_sample; }
    void SetBitsPerSample(int n) noexcept { m_bits_per_sample = n; }

    // Drops the unused bits of the current byte: the next sample starts at a
    // byte boundary.
    void ClearPendingBits() noexcept {
        m_current = 0;
        m_bits_left = 0;
    }
    int GetPendingBitCount() const noexcept { return m_bits_left; }

private:
    UInt32 Take(int n);

    int m_bits_per_sample;
    UInt32 m_current = 0;  // the byte being taken apart
    int m_bits_left = 0;   // its bits not yet used (0 to 7)
};

}  // namespace kzr::Filters

#pragma once
// The weight table of a separable image filter: for each of 256 sub-pixel
// phases, the 14-bit integer weights (16384 = 1.0) of the filter's taps,
// stored tap by tap (entry tap * 256 + phase).
//
// Use: ReallocLut(radius), then the caller writes the filter's values into
// Weights() (diameter * 256 entries), then Normalize(), which makes every
// phase sum to exactly 16384 so resampled colours do not drift.
//
// The radius must be positive and at most kMaxImageFilterRadius; anything
// else is the error report (a radius of 0 would leave no taps to normalise).

#include <cstdint>
#include <memory>

namespace kzr { namespace PDF {

class AggImageFilterLut
{
public:
    static constexpr unsigned kSubpixelShift = 8;
    static constexpr unsigned kSubpixelScale = 1u << kSubpixelShift;  // phases
    static constexpr unsigned kWeightShift = 14;
    static constexpr int kWeightScale = 1 << kWeightShift;            // 1.0
    // The filters of the renderers have radius 1; AGG's widest stock
    // filters reach 8. 64 keeps the table at 128 taps (32 KiB of weights).
    static constexpr double kMaxImageFilterRadius = 64.0;
    // Normalize rescales a phase again while its sum is off; real filters
    // settle after one or two passes.
    static constexpr unsigned kMaxNormalizePasses = 32;

    AggImageFilterLut() = default;
    AggImageFilterLut(const AggImageFilterLut&) = delete;
    AggImageFilterLut& operator=(const AggImageFilterLut&) = delete;

    // Sizes the table for radius: diameter 2 * ceil(radius), start
    // 1 - ceil(radius). The array is replaced (contents not kept) only when
    // it is too small.
    void ReallocLut(double radius);

    // Makes each phase sum to kWeightScale, then mirrors the lower half of
    // the table onto the upper and sets entry 0 to the last entry. A phase
    // that cannot be brought to the sum (it sums to 0, or keeps missing it)
    // is the error report.
    void Normalize();

    double Radius() const { return m_radius; }
    uint32_t Diameter() const { return m_diameter; }
    int32_t Start() const { return m_start; }
    int16_t* Weights() { return m_weights.get(); }
    const int16_t* Weights() const { return m_weights.get(); }
    uint32_t Capacity() const { return m_capacity; }
    uint32_t Size() const { return m_diameter * kSubpixelScale; }

private:
    double m_radius = 0;
    uint32_t m_diameter = 0;
    int32_t m_start = 0;
    std::unique_ptr<int16_t[]> m_weights;
    uint32_t m_capacity = 0;
};

}}  // namespace kzr::PDF

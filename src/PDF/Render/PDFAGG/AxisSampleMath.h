#pragma once
// The two-tap sampling of one axis of a scaled image, shared by the tables of
// the scaled slice renderers and of the accumulation renderer: a destination
// pixel centre at u source samples takes the sample it falls in ("own") and
// the nearer of that sample's neighbours, weighted in 1/256 by distance.
//
// An entry holds the own index in bits 0..29 and the neighbour code in bits
// 30..31 (0 previous, 1 none, 2 next; neighbour = own + code - 1); a weights
// word holds the own weight in the low and the neighbour's in the high 16
// bits.

#include <cmath>
#include <cstdint>

namespace kzr { namespace PDF {

constexpr uint32_t kSampleIndexMask = 0x3FFFFFFF;
constexpr unsigned kSampleCodeShift = 30;
constexpr uint32_t kSamplePrevious = 0, kSampleAlone = 1, kSampleNext = 2;

inline uint32_t SampleOwn(uint32_t entry) { return entry & kSampleIndexMask; }
inline uint32_t SampleCode(uint32_t entry) { return entry >> kSampleCodeShift; }
inline uint32_t SampleNeighbour(uint32_t entry) { return SampleOwn(entry) + SampleCode(entry) - 1; }
inline uint32_t MakeSampleEntry(uint32_t own, uint32_t code) { return own | code << kSampleCodeShift; }

// The last sample index of a source of size samples at mip level `level`
// (ceil(size / 2^level) - 1), worked out in 64 bits so that sizes near 2^32
// do not wrap. Sources of 0 samples give 0, so no index can leave the table
// range; indices are capped at kSampleIndexMask, the most an entry holds.
inline uint32_t LastSampleIndex(uint32_t size, uint32_t level)
{
    const uint64_t count =
        level >= 32 ? uint64_t(size != 0) : (uint64_t(size) + (uint64_t(1) << level) - 1) >> level;
    const uint64_t last = count ? count - 1 : 0;
    return last > kSampleIndexMask ? kSampleIndexMask : uint32_t(last);
}

// 1 / (2^level * scale), in source samples at the level per destination
// pixel. (Levels past 1100 give the same infinite 2^level.)
inline double SampleStep(double scale, uint32_t level)
{
    return 1.0 / (std::ldexp(1.0, int(level > 1100 ? 1100 : level)) * scale);
}

// The entry and weights of the pixel centre at u, with an own index beyond
// last clamped to last alone, and a next neighbour beyond last dropped. With
// lone_first_sample, the previous neighbour of sample 0 is dropped too (the
// scaled renderers read both taps; the accumulation renderer keeps it).
inline void SampleAxisPoint(double u, uint32_t last, bool lone_first_sample, uint32_t& entry, uint32_t& weights)
{
    uint32_t own = 0, code = kSamplePrevious;
    if (!(u > 0)) {  // also NaN
        weights = 128u << 16 | 128u;
    } else {
        const double whole = std::trunc(u);
        double f = u - whole;
        if (!(f < 1)) f = 0;  // u infinite: no fraction, like any huge u
        uint32_t wo, wn;
        if (f > 0.5) {
            wo = uint32_t(std::trunc(256 * (1.5 - f) + 0.5));
            wn = uint32_t(std::trunc(256 * (f - 0.5) + 0.5));
            code = wn ? kSampleNext : kSampleAlone;
        } else {
            wo = uint32_t(std::trunc(256 * (f + 0.5) + 0.5));
            wn = uint32_t(std::trunc(256 * (0.5 - f) + 0.5));
            code = wn ? kSamplePrevious : kSampleAlone;
        }
        weights = wn << 16 | wo;
        if (whole > double(last)) {
            own = last;
            code = kSampleAlone;
        } else {
            own = uint32_t(whole);
        }
    }
    if (code == kSampleNext && own == last) code = kSampleAlone;
    if (lone_first_sample && code == kSamplePrevious && own == 0) code = kSampleAlone;
    entry = MakeSampleEntry(own, code);
}

}}  // namespace kzr::PDF

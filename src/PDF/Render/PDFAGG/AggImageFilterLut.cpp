#include "PDF/Render/PDFAGG/AggImageFilterLut.h"

#include <cmath>

#include "Common/Exception.h"

namespace kzr { namespace PDF {

void AggImageFilterLut::ReallocLut(double radius)
{
    // (The negated test also turns NaN away.)
    if (!(radius > 0 && radius <= kMaxImageFilterRadius)) {
        KZR_FAIL("image filter radius %g is outside (0, %g]", radius, kMaxImageFilterRadius);
    }
    const uint32_t half = static_cast<uint32_t>(std::ceil(radius));
    m_radius = radius;
    m_diameter = half * 2;
    m_start = 1 - static_cast<int32_t>(half);
    const uint32_t size = m_diameter * kSubpixelScale;
    if (size > m_capacity) {
        m_weights.reset();
        m_capacity = 0;
        m_weights.reset(new int16_t[size]);  // uninitialised: the caller fills it
        m_capacity = size;
    }
}

void AggImageFilterLut::Normalize()
{
    KZR_VERIFY(m_diameter > 0 && m_weights, "image filter table used before it was sized");
    int16_t* const w = m_weights.get();
    const uint32_t d = m_diameter;
    // The corrections alternate around the centre tap, and the side they
    // start on carries over from phase to phase.
    unsigned flip = 1;
    for (uint32_t i = 0; i < kSubpixelScale; ++i) {
        for (unsigned pass = 0;; ++pass) {
            int32_t sum = 0;
            for (uint32_t j = 0; j < d; ++j) sum += w[j * kSubpixelScale + i];
            if (sum == kWeightScale) break;
            if (sum == 0 || pass == kMaxNormalizePasses) {
                KZR_FAIL("image filter weights of phase %u sum to %d and cannot be normalised", i, sum);
            }
            const double k = double(kWeightScale) / double(sum);
            sum = 0;
            for (uint32_t j = 0; j < d; ++j) {
                int16_t& v = w[j * kSubpixelScale + i];
                // |v * k| <= 32768 * 16384: within int32. Default rounding is
                // to nearest with ties to even; the int16 store wraps.
                v = static_cast<int16_t>(static_cast<int32_t>(std::nearbyint(v * k)));
                sum += v;
            }
            int32_t excess = sum - kWeightScale;
            const int inc = excess > 0 ? -1 : 1;
            for (uint32_t j = 0; j < d && excess != 0; ++j) {
                flip ^= 1;
                const uint32_t idx = flip ? d / 2 + j / 2 : d / 2 - j / 2;
                int16_t& v = w[idx * kSubpixelScale + i];
                if (v < kWeightScale) {
                    v = static_cast<int16_t>(v + inc);
                    excess += inc;
                }
            }
        }
    }

    const uint32_t pivot = d << (kSubpixelShift - 1);
    for (uint32_t i = 0; i < pivot; ++i) w[pivot + i] = w[pivot - i];
    w[0] = w[d * kSubpixelScale - 1];
}

}}  // namespace kzr::PDF

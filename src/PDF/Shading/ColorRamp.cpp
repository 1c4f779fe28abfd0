/*
 * Maps a shading parameter to the nearest entry of an evenly spaced ramp and an entry back to its
 * parameter; both directions rely on the constructor keeping the entry count at 1 or more.
 */
#include "PDF/Shading/ColorRamp.h"

#include <algorithm>
#include <cmath>

#include "PDF/Shading/ShadingImpl.h"
#include "PDF/Shading/ShadingLimits.h"

namespace kzr::PDF::Shd {

ColorRamp::ColorRamp(const ShadingImpl& shading, Int32 entries, const iRampColorConverter* converter,
                     Int32 setting0, Int32 setting1, double domain_start, double domain_length)
    : m_shading(shading),
      mp_converter(converter),
      m_setting0(setting0),
      m_setting1(setting1),
      m_cs(shading.GetColorSpace()),
      m_domain_length(domain_length),
      m_domain_start(domain_start),
      m_entries(std::clamp(entries, Int32{1}, ShadingLimits::kMaxRampEntries)) {}

Int32 ColorRamp::IndexOf(double t) const noexcept {
    const double last = m_entries - 1;
    // A range of length 0 has one colour; dividing by it would give
    // infinities, and converting those to an index is undefined.
    if (m_entries == 1 || !(m_domain_length != 0.0) || !std::isfinite(m_domain_length)) return 0;
    // With 5 entries over 0 to 1, t = 0.6 gives 2.4 and so entry 2, whose parameter is 0.5. A
    // negative length works too, as the signs cancel.
    const double pos = (t - m_domain_start) / m_domain_length * last;
    if (!(pos > 0.0)) return 0;  // also NaN
    // Tested before rounding, so a huge or infinite position is never converted to an integer.
    if (pos >= last) return m_entries - 1;
    return static_cast<Int32>(std::lround(pos));
}

double ColorRamp::ParamOf(Int32 i) const noexcept {
    // A single entry would make the division below 0 / 0.
    if (m_entries == 1) return m_domain_start;
    const Int32 k = std::clamp(i, Int32{0}, m_entries - 1);
    return m_domain_start + m_domain_length * (double(k) / double(m_entries - 1));
}

}  // namespace kzr::PDF::Shd

/*
 * Assembles samples from single bytes: Take first uses up the m_bits_left low bits of m_current,
 * then fetches bytes until n bits are gathered, and leaves the rest of the last byte for the next
 * call.
 */
#include "Filters/BitStreamReader.h"

#include "Common/Exception.h"

namespace kzr::Filters {

namespace {

// The 64-bit shift keeps n = 32 valid.
UInt32 LowBits(UInt32 value, int n) { return value & static_cast<UInt32>((UInt64{1} << n) - 1); }

}  // namespace

UInt32 BitStreamReader::GetSample() { return Take(m_bits_per_sample); }

UInt32 BitStreamReader::GetSample(int n) {
    m_bits_per_sample = n;
    return Take(n);
}

UInt32 BitStreamReader::Take(int n) {
    if (n <= 0) return 0;
    UInt32 result = 0;
    if (m_bits_left > 0) {
        if (m_bits_left >= n) {
            m_bits_left -= n;
            return LowBits(m_current >> m_bits_left, n);
        }
        result = LowBits(m_current, m_bits_left);
        n -= m_bits_left;
        m_bits_left = 0;
    }
    // With 12-bit samples the bytes AB CD EF give ABC, leaving 4 bits of CD, and then DEF.
    for (;;) {
        const int byte = Get();
        if (byte < 0) {
            m_bits_left = 0;
            // A fixed line: callers may show the report as it stands.
            Common::ReportText({"false", 109, __FILE__, "GetSample"}, "BitsPerSample per sample is not valid.");
        }
        m_current = static_cast<UInt32>(byte);
        if (n < 8) {
            m_bits_left = 8 - n;
            return (result << n) | (m_current >> m_bits_left);
        }
        result = (result << 8) | m_current;
        n -= 8;
        if (n == 0) return result;
    }
}

}  // namespace kzr::Filters

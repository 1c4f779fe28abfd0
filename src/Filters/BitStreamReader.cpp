#include "Filters/BitStreamReader.h"

#include "Common/Exception.h"

namespace kzr::Filters {
namespace {

UInt32 MaskOf(int bits) {
    if (bits <= 0) return 0;
    if (bits >= 32) return 0xFFFFFFFFu;
    return (UInt32{1} << bits) - 1;
}

}  // namespace

BitStreamReader::BitStreamReader(Filter* filter, int bits_per_sample) noexcept
    : m_reader(filter), m_bits_per_sample(bits_per_sample), m_mask(MaskOf(bits_per_sample)) {}

UInt32 BitStreamReader::GetSample() { return GetSample(m_bits_per_sample); }

UInt32 BitStreamReader::GetSample(int bits) {
    KZR_VERIFY(bits >= 1 && bits <= 32, "Invalid sample width %d", bits);
    if (bits != m_bits_per_sample) {
        m_bits_per_sample = bits;
        m_mask = MaskOf(bits);
    }
    if (m_bits_left >= bits) {
        m_bits_left -= bits;
        return (m_current_byte >> m_bits_left) & m_mask;
    }
    // The rest of the current byte is the high part; whole bytes follow.
    UInt64 result = m_current_byte & MaskOf(m_bits_left);
    int needed = bits - m_bits_left;
    m_bits_left = 0;
    while (needed > 0) {
        const int byte = m_reader.Get();
        if (byte < 0) KZR_FAIL("BitsPerSample per sample is not valid.");
        if (needed >= 8) {
            result = (result << 8) | static_cast<unsigned>(byte);
            needed -= 8;
        } else {
            result = (result << needed) | (static_cast<unsigned>(byte) >> (8 - needed));
            m_current_byte = static_cast<unsigned>(byte);
            m_bits_left = 8 - needed;
            needed = 0;
        }
    }
    return static_cast<UInt32>(result);
}

}  // namespace kzr::Filters

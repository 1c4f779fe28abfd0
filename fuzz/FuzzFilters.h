#pragma once
// Shared helpers of the filter fuzz targets: a source that hands the fuzzer's
// bytes out in windows of a chosen size (so that every decoder meets data
// split at every place), and a bounded drain of a filter chain.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Filters/Filter.h"
#include "Filters/FilterReader.h"

namespace kzr::fuzz {

// Input sizes beyond this teach the fuzzer nothing new and only slow it.
inline constexpr std::size_t kMaxInput = std::size_t{1} << 20;
// Output read from one input: decoders stream, so more only costs time.
inline constexpr UInt64 kMaxOutput = UInt64{4} << 20;

class WindowSource : public Filters::BufFilter {
public:
    // The bytes must outlive the source; each window is a copy in a buffer
    // of exactly `window` bytes, so reading past it is caught.
    WindowSource(const std::uint8_t* data, std::size_t size, UInt64 window)
        : BufFilter(nullptr, window ? window : 1), m_data(data), m_left(size) {}
    const char* GetName() const override { return "WindowSource"; }
    void Flush() override {}
    UInt64 Process() override {
        const UInt64 n = std::min<UInt64>(m_left, m_buf_size);
        if (n) std::memcpy(mp_buf_begin, m_data, n);
        m_data += n;
        m_left -= n;
        return n;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_left;
};

// Reads the filter to its end or to `limit` bytes; returns a digest of what
// was read so the reads cannot be optimised away.
inline UInt64 Drain(Filters::Filter& filter, UInt64 limit = kMaxOutput) {
    Filters::FilterReader reader(&filter);
    unsigned char buf[4096];
    UInt64 total = 0, digest = 0;
    while (total < limit) {
        const UInt64 n = reader.Read(buf, sizeof buf);
        if (n == 0) break;
        for (UInt64 i = 0; i < n; i += 97) digest = digest * 31 + buf[i];
        total += n;
    }
    return digest + total;
}

// Window size from seven control bits: small windows most of the time.
inline UInt64 WindowFrom(unsigned bits) {
    bits &= 0x7F;
    return bits < 100 ? 1 + bits % 16 : 1 + (bits - 100) * 1024;
}

}  // namespace kzr::fuzz

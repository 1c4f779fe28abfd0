/*
 * Walks the windows a filter offers by moving mp_cur towards mp_end, and reports used bytes to the
 * filter only when the window is given up. Every refill goes through NextBuffer, which settles the
 * old window before it asks for a new one. Until then the filter's own position lags behind the
 * cursor, so Commit has to come before the filter is used directly.
 */
#include "Filters/FilterReader.h"

#include <cstdint>
#include <cstring>

namespace kzr::Filters {

UInt64 FilterRWBase::NextBuffer() {
    if (mp_cur && m_filter) m_filter->Consume(static_cast<UInt64>(mp_cur - mp_start));
    // Collapsing the window to its end keeps a repeated call at the end of the stream from
    // consuming the same bytes twice: the next difference is 0.
    mp_cur = mp_start = mp_end;
    if (!m_filter) return 0;
    const UInt64 size = m_filter->Size();
    // An empty window is the end: asking Begin would only run Process again.
    if (size == 0) return 0;
    unsigned char* begin = m_filter->Begin();
    mp_cur = mp_start = begin;
    mp_end = begin + size;
    return size;
}

void FilterRWBase::Commit() {
    if (mp_cur && m_filter) m_filter->Consume(static_cast<UInt64>(mp_cur - mp_start));
    mp_cur = mp_start = mp_end = nullptr;
}

UInt64 FilterReader::Read(unsigned char* buffer, UInt64 n) {
    UInt64 copied = 0;
    while (copied < n) {
        if (mp_cur == mp_end && NextBuffer() == 0) break;
        UInt64 chunk = static_cast<UInt64>(mp_end - mp_cur);
        if (chunk > n - copied) chunk = n - copied;
        std::memcpy(buffer + copied, mp_cur, chunk);
        mp_cur += chunk;
        copied += chunk;
    }
    return copied;
}

UInt64 FilterReader::ReadAll(FlexVector<UInt8>& out, UInt64 max_bytes) {
    constexpr UInt32 kBlock = 2048;
    const UInt32 start = out.size();
    UInt32 size = start;
    for (;;) {
        // The array doubles and reports its own limit, which lies more
        // than a block below the 32-bit count's.
        out.Resize(size + kBlock);
        const UInt64 got = Read(out.data() + size, kBlock);
        size += static_cast<UInt32>(got);
        // A short block means the filter has ended. With max_bytes 3000, the first 2048 bytes pass
        // and the second block, making 4096, stops the loop.
        if (got < kBlock || size - start > max_bytes) break;
    }
    out.Resize(size);
    return size - start;
}

bool FilterReader::TryRead(unsigned char* buffer, UInt64 n) {
    if (mp_cur == mp_end) NextBuffer();
    // Leftover bytes are not joined with the following window: 3 bytes left and n of 4 give false
    // and consume nothing.
    if (static_cast<UInt64>(mp_end - mp_cur) < n) return false;
    if (n) std::memcpy(buffer, mp_cur, n);
    mp_cur += n;
    return true;
}

const unsigned char* FilterReader::PeekBuffer(int n) {
    if (mp_cur == mp_end) NextBuffer();
    if (n < 1 || mp_end - mp_cur < n) return nullptr;
    return mp_cur;
}

int FilterReader::Skip(const unsigned char flags[256]) {
    for (;;) {
        if (mp_cur == mp_end && NextBuffer() == 0) return -1;
        if (flags[0]) {
            // Runs of zero bytes pass eight at a time at aligned addresses.
            while (mp_cur + 8 <= mp_end && *mp_cur == 0 &&
                   (reinterpret_cast<std::uintptr_t>(mp_cur) & 7) == 0) {
                std::uint64_t word;
                std::memcpy(&word, mp_cur, 8);
                if (word != 0) break;
                mp_cur += 8;
            }
        }
        while (mp_cur != mp_end) {
            if (!flags[*mp_cur]) return *mp_cur;
            ++mp_cur;
        }
    }
}

}  // namespace kzr::Filters

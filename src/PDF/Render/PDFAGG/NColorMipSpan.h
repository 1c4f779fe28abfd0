#pragma once
// The span source of a slice drawn from two mip levels: two image span
// generators sample the same pixels on the finer level (A) and the coarser
// one (B), and the leading bytes of their records are mixed by the level
// weight w (0 gives B exactly, 255 gives A within one unit). Bytes from the
// byte count on are left as the caller's buffer held them.
//
// The run buffers belong to the source and keep their storage from run to
// run; the generators are borrowed. One thread at a time.

#include <cstdint>
#include <vector>

#include "PDF/Render/PDFAGG/NColor.h"

namespace kzr { namespace PDF {

template <class Generator>
class tNColorMipSpan
{
public:
    tNColorMipSpan(Generator& a, Generator& b, uint64_t byte_count, int32_t weight)
        : m_a(a), m_b(b), m_byte_count(byte_count > sizeof(NColor) ? sizeof(NColor) : byte_count), m_weight(weight)
    {
    }

    void Generate(NColor* colours, int32_t x, int32_t y, uint32_t len)
    {
        // Grown records start zeroed; shrinking keeps the storage.
        m_run_a.resize(len);
        m_run_b.resize(len);
        m_a.Generate(m_run_a.data(), x, y, len);
        m_b.Generate(m_run_b.data(), x, y, len);
        for (uint32_t i = 0; i < len; ++i) {
            const UInt8* a = m_run_a[i].Data();
            const UInt8* b = m_run_b[i].Data();
            UInt8* out = colours[i].Data();
            for (uint64_t j = 0; j < m_byte_count; ++j) {
                const int32_t d = (int32_t(a[j]) - int32_t(b[j])) * m_weight;
                // Arithmetic shifts: the mix rounds toward minus infinity.
                out[j] = UInt8(int32_t(b[j]) + ((d + (d >> 8)) >> 8));
            }
        }
    }

    uint64_t ByteCount() const { return m_byte_count; }
    int32_t Weight() const { return m_weight; }

private:
    Generator& m_a;
    Generator& m_b;
    uint64_t m_byte_count;
    int32_t m_weight;
    std::vector<NColor> m_run_a;
    std::vector<NColor> m_run_b;
};

}}  // namespace kzr::PDF

#pragma once
// A small page for the pixel-format tests: a zeroed pixel buffer with its
// rendering buffer and a pixel format of n channels attached to it, and the
// byte arithmetic the tests compare with, written from doubles.

#include <cmath>
#include <cstring>
#include <vector>

#include "PDF/Render/PDFAGG/NColor.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"

namespace kzr { namespace PDF { namespace testing {

// a x b / 255 rounded to nearest; no product of two bytes lies half-way.
inline unsigned RefMul(unsigned a, unsigned b) { return unsigned(std::lround(double(a) * double(b) / 255.0)); }
inline unsigned RefUnion(unsigned a, unsigned b) { return a + b - RefMul(a, b); }

struct PixFmtTestPage
{
    PixFmtTestPage(Int32 w, Int32 h, UInt32 n, Int64 padding = 0)
        : pixels(size_t((Int64(w) * (n + 1) + padding) * h), 0)
    {
        rbuf.Attach(pixels.data(), w, h, Int64(w) * (n + 1) + padding);
        pf.SetLayout(n);
        pf.Attach(&rbuf);
    }

    UInt8* At(Int32 x, Int32 y) { return rbuf.RowPtr(y) + Int64(x) * pf.m_pix_width; }
    std::vector<UInt8> Pixel(Int32 x, Int32 y) { return std::vector<UInt8>(At(x, y), At(x, y) + pf.m_pix_width); }
    void SetPixel(Int32 x, Int32 y, const std::vector<UInt8>& v) { std::memcpy(At(x, y), v.data(), v.size()); }
    // A plane of one byte per pixel of this page.
    std::vector<UInt8> Plane(UInt8 fill = 0) const { return std::vector<UInt8>(size_t(rbuf.width) * rbuf.height, fill); }

    std::vector<UInt8> pixels;
    RenderingBuffer rbuf;
    PixFmt pf;
};

// A colour of n channels all equal to c, with alpha a.
inline NColor MakeColour(UInt32 n, UInt8 c, UInt8 a)
{
    NColor col{};
    for (UInt32 k = 0; k < n; ++k) col[k] = c;
    col[n] = a;
    return col;
}

inline NColor MakeColour(const std::vector<UInt8>& bytes)
{
    NColor col{};
    for (size_t k = 0; k < bytes.size(); ++k) col[UInt32(k)] = bytes[k];
    return col;
}

}}}  // namespace kzr::PDF::testing

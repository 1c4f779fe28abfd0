/*
 * Converts YCbCr samples to RGB, in place when each pixel has its own Cb and Cr, or through a new
 * buffer when a block of pixels shares them. The entry point at the end checks the factors and
 * caps the length, then picks a depth type and, for subsampled data, a block shape as template
 * arguments. Both paths share one per-pixel formula, which reads and writes through the depth
 * type.
 */
#include "Image/TIFFYCbCr.h"

#include <cmath>

#include "Common/Exception.h"

namespace kzr::Img {

namespace {

// Depth policy for the templates below. Get and Put index by sample, not byte, so only size checks
// and allocations need kBytes. Put truncates, so its value must already be rounded and within 0 to
// kMax.
struct Depth8 {
    static constexpr double kOffset = 127.5;
    static constexpr double kMax = 255;
    static constexpr UInt64 kBytes = 1;
    static double Get(const unsigned char* p, UInt64 i) { return p[i]; }
    static void Put(unsigned char* p, UInt64 i, double v) { p[i] = static_cast<unsigned char>(v); }
};

struct Depth16 {
    static constexpr double kOffset = 32767.5;
    static constexpr double kMax = 65535;
    static constexpr UInt64 kBytes = 2;
    // Bytes 0x12 0x34 read as 0x1234, or 4660, whatever the host's byte order.
    static double Get(const unsigned char* p, UInt64 i) { return (UInt32(p[2 * i]) << 8) | p[2 * i + 1]; }
    static void Put(unsigned char* p, UInt64 i, double v) {
        const UInt32 u = static_cast<UInt32>(v);
        p[2 * i] = static_cast<unsigned char>(u >> 8);
        p[2 * i + 1] = static_cast<unsigned char>(u);
    }
};

template <class D>
double Clamp(double v) {
    // Limits come before rounding because converting an out-of-range double to an integer is
    // undefined.
    if (v >= D::kMax) return D::kMax;
    if (v <= 0) return 0;
    return std::nearbyint(v);  // the default rounding mode: halves to even
}

template <class D>
void ToRGB(double y, double cb, double cr, unsigned char* out, UInt64 index) {
    const double o = D::kOffset;
    D::Put(out, index, Clamp<D>(y + 1.402 * (cr - o)));
    D::Put(out, index + 1, Clamp<D>(y - 0.344 * (cb - o) - 0.714 * (cr - o)));
    D::Put(out, index + 2, Clamp<D>(y + 1.772 * (cb - o)));
}

template <class D>
void InPlace(unsigned char* buf, UInt64 length, UInt64 height, UInt64 width) {
    const UInt64 row = width * 3;
    for (UInt64 y = 0; y < height; ++y) {
        const UInt64 first = y * row;
        // first and row count samples while length counts bytes: a 10-pixel row at 16 bits takes
        // 60 bytes.
        if ((first + row) * D::kBytes > length) return;
        for (UInt64 x = 0; x < width; ++x) {
            const UInt64 i = first + 3 * x;
            ToRGB<D>(D::Get(buf, i), D::Get(buf, i + 1), D::Get(buf, i + 2), buf, i);
        }
    }
}

template <class D, int H, int V>
void Subsampled(std::vector<unsigned char>& samples, UInt64& length, UInt64 height, UInt64 width) {
    constexpr UInt64 unit = H * V + 2;
    // Partial blocks at the right and bottom edges are stored whole, so both counts round up. A 5
    // x 3 page at 2 x 2 has 3 x 2 blocks of 6 samples, 36 bytes at 8 bits.
    const UInt64 blocks_x = (width + H - 1) / H;
    const UInt64 blocks_y = (height + V - 1) / V;
    const UInt64 expected = blocks_y * blocks_x * unit * D::kBytes;
    if (expected > length || length > samples.size())
        Common::ReportText(KZR_SITE("expected_size <= orig_buf.size()", "ConvertYCbCrToRGBTypedSubsample"),
                           "Unexpected YCbCr pixel format");
    std::vector<unsigned char> out(width * height * 3 * D::kBytes, 0);
    const unsigned char* in = samples.data();
    for (UInt64 by = 0; by < blocks_y; ++by) {
        for (UInt64 bx = 0; bx < blocks_x; ++bx) {
            // In that page, block (2, 1) starts at sample 30, with its luma at 30 to 33, Cb at 34
            // and Cr at 35.
            const UInt64 first = (by * blocks_x + bx) * unit;
            const double cb = D::Get(in, first + H * V), cr = D::Get(in, first + H * V + 1);
            for (int i = 0; i < V; ++i) {
                const UInt64 py = by * V + i;
                if (py >= height) break;
                for (int k = 0; k < H; ++k) {
                    const UInt64 px = bx * H + k;
                    // Drops the padding luma of an edge block; writing it would land in the next
                    // row.
                    if (px >= width) break;
                    ToRGB<D>(D::Get(in, first + UInt64(i) * H + k), cb, cr, out.data(), (py * width + px) * 3);
                }
            }
        }
    }
    // The result differs in size from the input, 45 bytes against 36 in the example, so length
    // must follow the swap.
    samples.swap(out);
    length = samples.size();
}

template <class D>
void Dispatch(std::vector<unsigned char>& s, UInt64& length, UInt64 height, UInt64 width, int h, int v) {
    // The factors become one decimal key, 2 x 4 giving 24. The caller handles 1 x 1 itself.
    switch (h * 10 + v) {
        case 12: Subsampled<D, 1, 2>(s, length, height, width); break;
        case 14: Subsampled<D, 1, 4>(s, length, height, width); break;
        case 21: Subsampled<D, 2, 1>(s, length, height, width); break;
        case 22: Subsampled<D, 2, 2>(s, length, height, width); break;
        case 24: Subsampled<D, 2, 4>(s, length, height, width); break;
        case 41: Subsampled<D, 4, 1>(s, length, height, width); break;
        case 42: Subsampled<D, 4, 2>(s, length, height, width); break;
        case 44: Subsampled<D, 4, 4>(s, length, height, width); break;
        default: break;
    }
}

}  // namespace

void ConvertYCbCrToRGB(std::vector<unsigned char>& samples, UInt64& length, UInt64 height, UInt64 width, int bits,
                       int h, int v) {
    if (!(h == 4 || h == 2 || h == 1))
        Common::ReportText(KZR_SITE("h_subsample == 4 || h_subsample == 2 || h_subsample == 1", "ConvertYCbCrToRGB"),
                           "Unexpected YCbCr horizontal subsampling");
    if (!(v == 4 || v == 2 || v == 1))
        Common::ReportText(KZR_SITE("v_subsample == 4 || v_subsample == 2 || v_subsample == 1", "ConvertYCbCrToRGB"),
                           "Unexpected YCbCr vertical subsampling");
    // InPlace gets a bare pointer and has only length as its bound, so the cap must come first.
    if (length > samples.size()) length = samples.size();
    if (h == 1 && v == 1) {
        if (bits == 8) InPlace<Depth8>(samples.data(), length, height, width);
        else if (bits == 16) InPlace<Depth16>(samples.data(), length, height, width);
        return;
    }
    if (bits == 8) Dispatch<Depth8>(samples, length, height, width, h, v);
    else Dispatch<Depth16>(samples, length, height, width, h, v);
}

}  // namespace kzr::Img

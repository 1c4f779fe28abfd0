#include "Image/BMPImage.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Image/ImageLimits.h"

namespace kzr::Img {

namespace {

constexpr UInt32 kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

// Decoded bytes (RGBA) one byte of pixel data may stand for. Uncompressed
// 1-bit rows give 32; the rest allows a pixel area cut to a 64th of its
// size. RLE end-of-line and delta codes skip whole rows in two or four
// bytes, hence the wide bound; both keep a few-byte file from allocating
// gigabytes.
constexpr UInt64 kMaxPlainExpansion = 32 * 64;
constexpr UInt64 kMaxRleExpansion = UInt64(1) << 16;

[[noreturn]] void BmpFail(const char* condition) {
    Common::ReportText(KZR_SITE(condition, "InitData"), "BMP decoding failed!");
}

struct BmpBytes {
    const unsigned char* data;
    UInt64 size;
    bool Has(UInt64 at, UInt64 n) const { return at <= size && n <= size - at; }
    UInt32 U16(UInt64 at) const { return UInt32(data[at]) | UInt32(data[at + 1]) << 8; }
    UInt32 U32(UInt64 at) const { return U16(at) | U16(at + 2) << 16; }
};

// One channel of a mask: the shift to its lowest bit and its largest value.
struct BmpChannel {
    UInt32 mask = 0;
    int shift = 0;
    UInt32 max = 0;
    explicit BmpChannel(UInt32 m = 0) : mask(m) {
        if (!m) return;
        while (!(m & 1)) {
            m >>= 1;
            ++shift;
        }
        max = m;
    }
    // Scaled to 0..255 (truncated); a channel without mask bits is 0.
    unsigned char Get(UInt32 pixel) const {
        if (!max) return 0;
        const UInt64 v = (pixel & mask) >> shift;
        return static_cast<unsigned char>(v * 255 / max);
    }
};

struct BmpDib {
    UInt64 width = 0, height = 0;
    bool top_down = false;
    int bpp = 0;
    UInt32 compression = kBiRgb;
    BmpChannel r, g, b, a;
    bool masks = false;
    std::vector<unsigned char> palette;  // RGB, 256 entries (missing ones black)
    UInt64 pixels_at = 0;                // offset of the pixel area in the file
};

// Reads the header and colour table at `at`; the pixel area starts at
// `pixels_at`, or after the table when that is 0 or outside the file.
// `height_halves` for icons, whose stated height covers the mask as well.
BmpDib BmpReadDib(const BmpBytes& f, UInt64 at, UInt64 pixels_at, bool height_halves) {
    BmpDib d;
    if (!f.Has(at, 4)) BmpFail("header size present");
    const UInt64 header = f.U32(at);
    if (!f.Has(at, std::max<UInt64>(header, 12))) BmpFail("header present");
    UInt64 palette_entry = 4;
    Int64 height = 0;
    UInt32 colours = 0;
    if (header == 12) {
        d.width = f.U16(at + 4);
        height = f.U16(at + 6);
        d.bpp = int(f.U16(at + 10));
        palette_entry = 3;
    } else if (header >= 16) {
        d.width = f.U32(at + 4);
        height = Int64(Int32(f.U32(at + 8)));
        d.bpp = int(f.U16(at + 14));
        if (header >= 20) d.compression = f.U32(at + 16);
        if (header >= 36) colours = f.U32(at + 32);
        // OS/2 2.x headers use 3 and 4 for their own codings.
        if (header < 40 || (header == 64 && d.compression >= kBiBitfields)) {
            if (d.compression != kBiRgb && d.compression != kBiRle8 && d.compression != kBiRle4) BmpFail("known coding");
        }
    } else {
        BmpFail("known header size");
    }
    if (height < 0) {
        d.top_down = true;
        height = -height;
    }
    if (Int32(d.width) <= 0 || height <= 0) BmpFail("width > 0 && height > 0");
    d.height = UInt64(height);
    if (height_halves) d.height = std::max<UInt64>(d.height / 2, 1);

    UInt64 table = at + header;
    const bool masked = d.compression == kBiBitfields || d.compression == kBiAlphaBitfields;
    if (masked) {
        if (d.bpp != 16 && d.bpp != 32) BmpFail("masks with 16 or 32 bits");
        // An INFO header is followed by the masks; V2 and later hold them.
        UInt64 masks_at = at + 40;
        if (header == 40) table += d.compression == kBiAlphaBitfields ? 16 : 12;
        const bool alpha_mask = d.compression == kBiAlphaBitfields || header >= 56;
        if (!f.Has(masks_at, alpha_mask ? 16 : 12)) BmpFail("masks present");
        d.r = BmpChannel(f.U32(masks_at));
        d.g = BmpChannel(f.U32(masks_at + 4));
        d.b = BmpChannel(f.U32(masks_at + 8));
        if (alpha_mask) d.a = BmpChannel(f.U32(masks_at + 12));
        d.masks = true;
    } else if (d.bpp == 16) {
        d.r = BmpChannel(0x7C00);
        d.g = BmpChannel(0x03E0);
        d.b = BmpChannel(0x001F);
        d.masks = true;
    }
    switch (d.bpp) {
        case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
        default: BmpFail("known bit count");
    }
    if ((d.compression == kBiRle8 && d.bpp != 8) || (d.compression == kBiRle4 && d.bpp != 4) ||
        (d.compression > kBiBitfields && d.compression != kBiAlphaBitfields))
        BmpFail("known coding");

    d.palette.assign(256 * 3, 0);
    if (d.bpp <= 8) {
        UInt64 count = colours ? colours : UInt64(1) << d.bpp;
        count = std::min<UInt64>(count, 256);
        // The table ends where the pixels begin, or with the file.
        const UInt64 end = pixels_at > table && pixels_at <= f.size ? pixels_at : f.size;
        count = std::min<UInt64>(count, end > table ? (end - table) / palette_entry : 0);
        for (UInt64 i = 0; i < count; ++i) {
            const unsigned char* e = f.data + table + i * palette_entry;
            d.palette[i * 3] = e[2];
            d.palette[i * 3 + 1] = e[1];
            d.palette[i * 3 + 2] = e[0];
        }
        table += std::min<UInt64>(colours ? colours : UInt64(1) << d.bpp, 1 << 16) * palette_entry;
    }
    d.pixels_at = pixels_at != 0 && pixels_at < f.size ? pixels_at : table;
    if (d.width > kMaxImportSide || d.height > kMaxImportSide) BmpFail("width, height <= kMaxImportSide");
    const UInt64 out = d.width * d.height * 4;
    const UInt64 present = f.size > d.pixels_at ? f.size - d.pixels_at : 0;
    const bool rle = d.compression == kBiRle8 || d.compression == kBiRle4;
    if (out > kMaxImportSampleBytes || out > 4294967294ull ||
        out > (present + 64) * (rle ? kMaxRleExpansion : kMaxPlainExpansion))
        Common::Report(KZR_SITE("width * height * 4 <= limit", "InitData"),
                       "BMP decoding failed! (%llu x %llu pixels claim more than the file can hold)",
                       static_cast<unsigned long long>(d.width), static_cast<unsigned long long>(d.height));
    return d;
}

void BmpPutIndex(const BmpDib& d, unsigned char* px, UInt32 index) {
    std::memcpy(px, &d.palette[(index & 0xFF) * 3], 3);
    px[3] = 255;
}

UInt64 BmpStride(UInt64 width, int bpp) { return (width * UInt64(bpp) + 31) / 32 * 4; }

// Rows of the file in order; whole rows only, so a cut-off area leaves the
// rows it did not reach zero.
// Answers whether the file's pixels carry alpha.
bool BmpDecodePlain(const BmpBytes& f, const BmpDib& d, unsigned char* out) {
    const UInt64 stride = BmpStride(d.width, d.bpp);
    const UInt64 present = f.size > d.pixels_at ? f.size - d.pixels_at : 0;
    const UInt64 rows = std::min<UInt64>(d.height, present / stride);
    for (UInt64 r = 0; r < rows; ++r) {
        const unsigned char* src = f.data + d.pixels_at + r * stride;
        const UInt64 y = d.top_down ? r : d.height - 1 - r;
        unsigned char* dst = out + y * d.width * 4;
        for (UInt64 x = 0; x < d.width; ++x, dst += 4) {
            if (d.bpp <= 8) {
                const UInt64 bit = x * d.bpp;
                BmpPutIndex(d, dst, (src[bit / 8] >> (8 - d.bpp - bit % 8)) & ((1u << d.bpp) - 1));
            } else if (d.bpp == 24) {
                dst[0] = src[x * 3 + 2];
                dst[1] = src[x * 3 + 1];
                dst[2] = src[x * 3];
                dst[3] = 255;
            } else {
                const UInt32 pixel = d.bpp == 16 ? f.U16(UInt64(src - f.data) + x * 2) : f.U32(UInt64(src - f.data) + x * 4);
                if (d.masks) {
                    dst[0] = d.r.Get(pixel);
                    dst[1] = d.g.Get(pixel);
                    dst[2] = d.b.Get(pixel);
                    dst[3] = d.a.mask ? d.a.Get(pixel) : 255;
                } else {
                    dst[0] = static_cast<unsigned char>(pixel >> 16);
                    dst[1] = static_cast<unsigned char>(pixel >> 8);
                    dst[2] = static_cast<unsigned char>(pixel);
                    dst[3] = static_cast<unsigned char>(pixel >> 24);
                }
            }
        }
    }
    // The fourth byte of plain 32-bit pixels was reserved before it held
    // alpha: all zero means a file that does not use it.
    if (d.bpp == 32 && !d.masks) {
        bool any = false;
        for (UInt64 i = 3; i < d.width * d.height * 4 && !any; i += 4) any = out[i] != 0;
        if (!any)
            for (UInt64 i = 3; i < d.width * d.height * 4; i += 4) out[i] = 255;
        return any;
    }
    return d.a.mask != 0;
}

// RLE8 and RLE4: runs, absolute runs, end of line, end of bitmap and
// deltas. Pixels outside the image are dropped; decoding ends with the data.
void BmpDecodeRle(const BmpBytes& f, const BmpDib& d, unsigned char* out) {
    const bool four = d.compression == kBiRle4;
    UInt64 pos = d.pixels_at, x = 0, y = 0;  // y counts rows in file order
    auto put = [&](UInt32 index) {
        if (x < d.width && y < d.height) {
            const UInt64 row = d.top_down ? y : d.height - 1 - y;
            BmpPutIndex(d, out + (row * d.width + x) * 4, index);
        }
        ++x;
    };
    while (y < d.height && f.Has(pos, 2)) {
        const UInt32 count = f.data[pos], value = f.data[pos + 1];
        pos += 2;
        if (count) {
            const UInt32 n = UInt32(std::min<UInt64>(count, d.width > x ? d.width - x : 0));
            for (UInt32 i = 0; i < n; ++i) put(four ? (i % 2 ? value & 15 : value >> 4) : value);
            x += count - n;
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (!f.Has(pos, 2)) break;
            x += f.data[pos];
            y += f.data[pos + 1];
            pos += 2;
        } else {
            const UInt64 bytes = four ? (value + 1) / 2 : value;
            const UInt64 have = std::min<UInt64>(bytes, f.size - pos);
            for (UInt64 i = 0; i < value; ++i) {
                if ((four ? i / 2 : i) >= have) break;
                const unsigned char byte = f.data[pos + (four ? i / 2 : i)];
                put(four ? (i % 2 ? byte & 15 : byte >> 4) : byte);
            }
            pos += bytes + (bytes & 1);
        }
    }
}

// The AND mask after an icon's pixels: set bits are transparent.
void ApplyIconMask(const BmpBytes& f, const BmpDib& d, unsigned char* out) {
    const UInt64 mask_at = d.pixels_at + BmpStride(d.width, d.bpp) * d.height;
    const UInt64 stride = BmpStride(d.width, 1);
    for (UInt64 r = 0; r < d.height && f.Has(mask_at + r * stride, stride); ++r) {
        const unsigned char* src = f.data + mask_at + r * stride;
        const UInt64 y = d.top_down ? r : d.height - 1 - r;
        for (UInt64 x = 0; x < d.width; ++x)
            if (src[x / 8] & (0x80 >> (x % 8))) out[(y * d.width + x) * 4 + 3] = 0;
    }
}

// The entry of an icon directory to import: the largest, then the deepest.
UInt64 PickIconEntry(const BmpBytes& f) {
    const UInt64 count = f.U16(4);
    if (count == 0 || !f.Has(6, count * 16)) BmpFail("icon directory present");
    UInt64 best = 0, best_area = 0, best_bpp = 0;
    for (UInt64 i = 0; i < count; ++i) {
        const unsigned char* e = f.data + 6 + i * 16;
        const UInt64 area = UInt64(e[0] ? e[0] : 256) * (e[1] ? e[1] : 256), bpp = BmpBytes{e, 16}.U16(6);
        if (i == 0 || area > best_area || (area == best_area && bpp > best_bpp)) {
            best = i;
            best_area = area;
            best_bpp = bpp;
        }
    }
    const UInt64 offset = f.U32(6 + best * 16 + 12);
    if (!f.Has(offset, 8)) BmpFail("icon entry present");
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (std::memcmp(f.data + offset, kPng, 8) == 0)
        Common::ReportText(KZR_SITE("bitmap entry", "InitData"), "BMP decoding failed! (PNG icon entries are not read)");
    return offset;
}

}  // namespace

BMPImage::BMPImage(Filters::FilterPtr input) : RGBAImage(std::move(input)) { InitData(); }

BMPImage::~BMPImage() = default;

void BMPImage::InitData() {
    const BmpBytes f{m_file_data.data(), m_file_data.size()};
    const bool icon = f.size >= 6 && f.data[0] == 0 && f.data[1] == 0 && f.U16(2) == 1;
    BmpDib d;
    if (icon) {
        d = BmpReadDib(f, PickIconEntry(f), 0, true);
    } else {
        if (!f.Has(0, 14) || f.data[0] != 'B' || f.data[1] != 'M') BmpFail("file header present");
        d = BmpReadDib(f, 14, f.U32(10), false);
    }
    m_pixels.assign(d.width * d.height * 4, 0);
    bool file_alpha = false;
    if (d.compression == kBiRle8 || d.compression == kBiRle4) BmpDecodeRle(f, d, m_pixels.data());
    else file_alpha = BmpDecodePlain(f, d, m_pixels.data());
    if (icon && !file_alpha) ApplyIconMask(f, d, m_pixels.data());

    // A 32-bit file keeps its fourth byte even when all opaque; an icon
    // only when its mask or alpha leaves a pixel transparent.
    SettlePixels(d.width, d.height, d.bpp == 32 && !icon, icon);
}

}  // namespace kzr::Img

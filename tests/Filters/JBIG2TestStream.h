#pragma once
// JBIG2 embedded streams written for tests, segment by segment: page
// information, generic regions coded with MMR (T.6, made by our Group 4
// encoder, whose output poppler reads in CCITTFaxTest) and generic
// refinement regions of template 1 (arithmetic coded by our JBIG2 encoder's
// MQ coder), with the bitmaps they are made from. Bitmaps are rows of one
// bit a pixel, 1 black, each row padded to a byte.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Filters/CCITTFaxEncode.h"
#include "Filters/FilterWriter.h"
#include "Filters/JBIG2Coder.h"
#include "TestFilters.h"

namespace kzr::Filters::testing {

inline std::string U32(UInt32 v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// One segment header (one-byte page association; referred-to segments of
// numbers below 256, at most four) followed by its data.
inline std::string Segment(UInt32 number, int type, int page, const std::string& data,
                           const std::vector<UInt32>& referred = {}) {
    std::string refs(1, static_cast<char>(referred.size() << 5));
    for (UInt32 r : referred) refs += static_cast<char>(r);
    return U32(number) + static_cast<char>(type) + refs + static_cast<char>(page) + U32(data.size()) + data;
}

// Page information: default pixel 0 (white), combination operator OR.
inline std::string PageInfo(UInt32 number, int page, UInt32 width, UInt32 height) {
    return Segment(number, 48, page, U32(width) + U32(height) + U32(0) + U32(0) + '\0' + std::string(2, '\0'));
}

inline std::string EndOfPage(UInt32 number, int page) { return Segment(number, 49, page, ""); }

// The region segment information field; op 0 OR, 1 AND, 2 XOR, 3 XNOR, 4 REPLACE.
inline std::string RegionInfo(UInt32 width, UInt32 height, UInt32 x, UInt32 y, int op = 0) {
    return U32(width) + U32(height) + U32(x) + U32(y) + static_cast<char>(op);
}

inline std::string Mmr(const std::string& rows, int width) {
    auto sink = std::make_unique<StringSink>(64);
    StringSink* out = sink.get();
    CCITTFaxEncode enc(std::move(sink), width);
    FilterWriter writer(&enc);
    writer.WriteBuffer(rows.data(), rows.size());
    writer.Flush();
    return out->m_out;
}

// A generic region segment (type 36 intermediate, 38 immediate, 39
// immediate lossless), MMR coded.
inline std::string GenericRegion(UInt32 number, int type, int page, const std::string& rows, UInt32 width,
                                 UInt32 height, UInt32 x = 0, UInt32 y = 0, int op = 0) {
    return Segment(number, type, page, RegionInfo(width, height, x, y, op) + '\x01' + Mmr(rows, static_cast<int>(width)));
}

// An immediate lossless generic region covering the page from its corner.
inline std::string Region(UInt32 number, int page, const std::string& rows, UInt32 width, UInt32 height) {
    return GenericRegion(number, 39, page, rows, width, height);
}

inline jbig2::ByteBitmap Unpacked(const std::string& rows, UInt32 width, UInt32 height) {
    jbig2::ByteBitmap b;
    b.width = width;
    b.height = height;
    const UInt32 row = (width + 7) / 8;
    for (UInt32 y = 0; y < height; ++y)
        for (UInt32 x = 0; x < width; ++x)
            b.px.push_back(static_cast<unsigned char>((static_cast<unsigned char>(rows[y * row + x / 8]) >> (7 - x % 8)) & 1));
    return b;
}

// A generic refinement region segment (type 40 intermediate, 42 immediate,
// 43 immediate lossless) of template 1 without typical prediction: target
// coded against reference, which is the bitmap of the referred-to segment
// (or the page under the region when none is referred to), same size, no
// offset.
inline std::string RefinementRegion(UInt32 number, int type, int page, const std::vector<UInt32>& referred,
                                    const std::string& target, const std::string& reference, UInt32 width,
                                    UInt32 height, UInt32 x = 0, UInt32 y = 0, int op = 0) {
    const jbig2::ByteBitmap t = Unpacked(target, width, height);
    const jbig2::ByteBitmap r = Unpacked(reference, width, height);
    jbig2::MQEncoder mq;
    std::vector<unsigned char> contexts(1024, 0);
    for (Int64 py = 0; py < height; ++py) {
        for (Int64 px = 0; px < width; ++px) {
            // The ten pixels of template 1: four coded ones of the target,
            // six of the reference around the pixel's own.
            const unsigned cx = t.At(px - 1, py) | t.At(px + 1, py - 1) << 1 | t.At(px, py - 1) << 2 |
                                t.At(px - 1, py - 1) << 3 | r.At(px + 1, py + 1) << 4 | r.At(px, py + 1) << 5 |
                                r.At(px + 1, py) << 6 | r.At(px, py) << 7 | r.At(px - 1, py) << 8 |
                                r.At(px, py - 1) << 9;
            mq.Encode(t.At(px, py), contexts[cx]);
        }
    }
    const std::vector<unsigned char> coded = mq.Finish();
    return Segment(number, type, page,
                   RegionInfo(width, height, x, y, op) + '\x01' + std::string(coded.begin(), coded.end()), referred);
}

// About a quarter of the pixels black; bits past the last column white.
inline std::string Bitmap(UInt32 width, UInt32 height, unsigned seed) {
    std::mt19937 rng(seed);
    const UInt32 row = (width + 7) / 8;
    std::string bits(static_cast<std::size_t>(row) * height, '\0');
    for (char& c : bits) c = static_cast<char>(rng() & rng());
    if (width % 8) {
        const auto mask = static_cast<unsigned char>(0xFF << (8 - width % 8));
        for (std::size_t i = row - 1; i < bits.size(); i += row) bits[i] = static_cast<char>(bits[i] & mask);
    }
    return bits;
}

// The bitmap with every n-th pixel flipped, both ways.
inline std::string Flipped(std::string bits, UInt32 width, UInt32 height, UInt32 n) {
    const UInt32 row = (width + 7) / 8;
    for (UInt32 i = 0; i < width * height; i += n) {
        const UInt32 x = i % width, y = i / width;
        bits[y * row + x / 8] = static_cast<char>(bits[y * row + x / 8] ^ (0x80 >> (x % 8)));
    }
    return bits;
}

// A page of width x height, white but for the bitmap placed at (x, y).
inline std::string Placed(const std::string& bits, UInt32 w, UInt32 h, UInt32 x, UInt32 y, UInt32 width,
                          UInt32 height) {
    const UInt32 row = (width + 7) / 8, from = (w + 7) / 8;
    std::string page(static_cast<std::size_t>(row) * height, '\0');
    for (UInt32 py = 0; py < h; ++py) {
        for (UInt32 px = 0; px < w; ++px) {
            if (!((static_cast<unsigned char>(bits[py * from + px / 8]) >> (7 - px % 8)) & 1)) continue;
            char& byte = page[(y + py) * row + (x + px) / 8];
            byte = static_cast<char>(byte | (0x80 >> ((x + px) % 8)));
        }
    }
    return page;
}

// PDF's reading of a bitmap: 1 white, and white past the last column.
inline std::string Inverted(std::string bits, UInt32 width) {
    const UInt32 row = (width + 7) / 8;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        bits[i] = static_cast<char>(~bits[i]);
        if (width % 8 && i % row == row - 1) bits[i] = static_cast<char>(bits[i] | (0xFF >> (width % 8)));
    }
    return bits;
}

// A page whose region (of `width` x `height` at (x, y)) is an intermediate
// generic region refined by the immediate refinement region after it:
// `reference` coded as segment 1, `target` as segment 2 against it.
inline std::string RefinedIntermediateRegionPage(const std::string& reference, const std::string& target,
                                                 UInt32 width, UInt32 height, UInt32 x, UInt32 y, UInt32 page_width,
                                                 UInt32 page_height, int refinement_op = 0) {
    return PageInfo(0, 1, page_width, page_height) + GenericRegion(1, 36, 1, reference, width, height, x, y) +
           RefinementRegion(2, 42, 1, {1}, target, reference, width, height, x, y, refinement_op) + EndOfPage(3, 1);
}

}  // namespace kzr::Filters::testing

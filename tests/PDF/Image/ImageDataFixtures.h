#pragma once
// Image XObjects whose data the road tests (the rasteriser's and the
// converter's) draw: a JBIG2 page refined from an intermediate region, a
// one-pixel JPEG, and a one-bit image too large for full-size rows, each
// with what it holds. The data goes hex-encoded before its own filter, so
// that nothing in it can end the stream.
#include <memory>
#include <string>

#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/Flate.h"
#include "Filters/ImageCompress.h"
#include "Filters/JBIG2TestStream.h"
#include "Filters/MemoryFilter.h"

namespace kzr::PDF::testing {

inline std::string Hex(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2 + 1);
    for (unsigned char b : bytes) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex + ">";
}

// An image XObject of the entries whose data is decoded by `filter`.
inline std::string EncodedImageObj(const std::string& entries, const std::string& filter, const std::string& data) {
    return "<< /Type /XObject /Subtype /Image " + entries + " /Filter [/ASCIIHexDecode /" + filter +
           "] /Length LEN >>\nstream\n" + Hex(data) + "\nendstream";
}

inline std::string Drained(Filters::MemoryFilter& memory) {
    return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), memory.Count());
}

// Whether pixel (x, y) of rows of one bit a pixel is set.
inline bool BitAt(const std::string& rows, UInt32 width, UInt32 x, UInt32 y) {
    return (static_cast<unsigned char>(rows[y * ((width + 7) / 8) + x / 8]) >> (7 - x % 8)) & 1;
}

// A JBIG2 page of width x height whose one region is an intermediate
// generic region (reference) refined by the immediate refinement region
// after it (target: the reference with every 5th pixel flipped), as
// pdfjs/bitmap-refine.pdf is coded. `target` receives the page's rows (1
// black).
inline std::string RefinedJBIG2Page(UInt32 width, UInt32 height, std::string& target) {
    const std::string reference = Filters::testing::Bitmap(width, height, 17);
    target = Filters::testing::Flipped(reference, width, height, 5);
    return Filters::testing::RefinedIntermediateRegionPage(reference, target, width, height, 0, 0, width, height);
}

// A JBIG2 page jbig2dec cannot decode: an intermediate generic region that
// nothing refines.
inline std::string UndecodableJBIG2Page(UInt32 width, UInt32 height) {
    using namespace Filters::testing;
    return PageInfo(0, 1, width, height) + GenericRegion(1, 36, 1, Bitmap(width, height, 2), width, height) +
           EndOfPage(2, 1);
}

// A baseline JPEG of one pixel of the colour.
inline std::string OnePixelJpeg(UInt8 r, UInt8 g, UInt8 b) {
    const UInt8 pixel[3] = {r, g, b};
    Filters::MemoryFilter samples(3, true);
    std::memcpy(samples.GetBuffer(), pixel, 3);
    Filters::FilterReader reader(&samples);
    Filters::MemoryFilter jpeg(4096, false);
    Filters::JPEGCompress(jpeg, reader, 1, 1, 3, 1, 0, 8, 95, false);
    return Drained(jpeg);
}

// Flate data of a one-bit image of width x height (width a multiple of 16):
// the upper half black on its left half, the lower half black on its right
// half (0 bits are black in DeviceGray).
inline std::string HalvesOneBitFlate(UInt32 width, UInt32 height) {
    auto memory = std::make_unique<Filters::MemoryFilter>(1 << 20, false);
    Filters::MemoryFilter* out = memory.get();
    Filters::FlateEncode flate(std::move(memory), 1);
    Filters::FilterWriter writer(&flate);
    const std::size_t half = width / 16, row = width / 8;
    const std::string upper = std::string(half, '\0') + std::string(row - half, '\xFF');
    const std::string lower = std::string(half, '\xFF') + std::string(row - half, '\0');
    for (UInt32 y = 0; y < height; ++y) {
        const std::string& r = y < height / 2 ? upper : lower;
        writer.WriteBuffer(reinterpret_cast<const UInt8*>(r.data()), r.size());
    }
    writer.Flush();
    return Drained(*out);
}

}  // namespace kzr::PDF::testing

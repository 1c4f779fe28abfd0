// The post-process map drawn from an image.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "PDF/Render/BuiltInRasterizer.h"

namespace post_process_map_test {

using namespace kzr;
using namespace kzr::PDF;

// Checks how the built-in rasterizer turns an image into its 256-entry post-process colour map.
// Each test lays out image bytes in memory, wraps them in an input filter, hands that filter to
// SetPostProcessMapFromImage and reads the mode, count or entries back from the rasterizer. The
// good images are small TIFFs written low byte first, so the expected colour of an entry follows
// from its column number. The call empties the caller's pointer on success and on a throw, so each
// call needs a filter of its own.
void Put16(std::string& s, unsigned v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}

void Put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// An uncompressed little-endian RGB TIFF of width x height; pixel(x, y)
// gives its red, green and blue.
template <class Pixel>
std::string MakeTiff(unsigned width, unsigned height, Pixel pixel) {
    const unsigned entries = 10;
    const std::uint32_t ifd = 8;
    // The offsets follow the order of writing below: 8 + 2 + 10 * 12 + 4 puts the bit depths at
    // 134, and their 6 bytes put the pixels at 140. An added entry must also raise the entry
    // count, or both offsets point to the wrong place.
    const std::uint32_t bits = ifd + 2 + entries * 12 + 4;
    const std::uint32_t data = bits + 6;
    std::string s = "II*";
    s.push_back('\0');
    Put32(s, ifd);
    Put16(s, entries);
    auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        Put16(s, tag);
        Put16(s, type);
        Put32(s, count);
        // A single 16-bit value sits in the first half of the 4-byte field and is padded. Three of
        // them do not fit, so BitsPerSample stores an offset instead.
        if (type == 3 && count == 1) {
            Put16(s, value);
            Put16(s, 0);
        } else {
            Put32(s, value);
        }
    };
    entry(256, 4, 1, width);                     // ImageWidth
    entry(257, 4, 1, height);                    // ImageLength
    entry(258, 3, 3, bits);                      // BitsPerSample 8, 8, 8
    entry(259, 3, 1, 1);                         // no compression
    entry(262, 3, 1, 2);                         // RGB
    entry(273, 4, 1, data);                      // StripOffsets
    entry(277, 3, 1, 3);                         // SamplesPerPixel
    entry(278, 4, 1, height);                    // RowsPerStrip
    entry(279, 4, 1, width * height * 3);        // StripByteCounts
    entry(284, 3, 1, 1);                         // chunky
    Put32(s, 0);
    for (int i = 0; i < 3; ++i) Put16(s, 8);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const auto rgb = pixel(x, y);
            for (int c = 0; c < 3; ++c) s.push_back(char(rgb[c]));
        }
    }
    return s;
}

// Red rises and green falls with the column; 255 - x would wrap for columns past 255.
struct Gradient {
    std::array<unsigned, 3> operator()(unsigned x, unsigned) const { return {x, 255 - x, 128}; }
};

Filters::FilterPtr Source(const std::string& bytes) {
    return std::make_unique<Filters::ExtBufInputFilter>(reinterpret_cast<const UInt8*>(bytes.data()),
                                                        bytes.size());
}

TEST(PostProcessMapFromImage, TakesTheSourceAndSetsAMapOf256OpaqueEntries) {
    const std::string tiff = MakeTiff(256, 3, Gradient());
    BuiltInRasterizer rast;
    Filters::FilterPtr source = Source(tiff);
    rast.SetPostProcessMapFromImage(source);
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(rast.GetPostProcessMode(), RasterizerBase::e_postprocess_colour_map);
    ASSERT_EQ(rast.GetPostProcessMapCount(), 256u);
    const UInt32* map = rast.GetPostProcessMap();
    // The paper is opaque: every entry keeps alpha 255, whatever is drawn.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(map[i] >> 24, 0xFFu) << i;
}

TEST(PostProcessMapFromImage, AnImageThatCannotBeReadLeavesTheMapAsItWas) {
    BuiltInRasterizer rast;
    const UInt32 entries[2] = {7, 8};
    rast.SetPostProcessMap(entries, 2);
    // A successful call switches to the colour map mode, so starting from none makes a mode
    // changed by a failed call visible.
    rast.SetPostProcessMode(RasterizerBase::e_postprocess_none);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"no bytes", ""}, {"not an image", "%PDF-1.4 not an image"}};
    for (const auto& c : cases) {
        Filters::FilterPtr source = Source(c.bytes);
        EXPECT_THROW(rast.SetPostProcessMapFromImage(source), Common::Exception) << c.what;
        EXPECT_EQ(source, nullptr) << c.what;
        EXPECT_EQ(rast.GetPostProcessMode(), RasterizerBase::e_postprocess_none) << c.what;
        ASSERT_EQ(rast.GetPostProcessMapCount(), 2u) << c.what;
        EXPECT_EQ(rast.GetPostProcessMap()[1], 8u) << c.what;
    }
}

TEST(PostProcessMapFromImage, TheMapIsTheImageStretchedTo256Columns) {
    const std::string tiff = MakeTiff(64, 5, [](unsigned x, unsigned) {
        return std::array<unsigned, 3>{x * 4, 255 - x * 4, 128};
    });
    BuiltInRasterizer rast;
    Filters::FilterPtr source = Source(tiff);
    rast.SetPostProcessMapFromImage(source);
    ASSERT_EQ(rast.GetPostProcessMapCount(), 256u);
    const UInt32* map = rast.GetPostProcessMap();
    for (int i = 0; i < 256; ++i) {
        const unsigned b = map[i] & 0xFF, g = (map[i] >> 8) & 0xFF, r = (map[i] >> 16) & 0xFF;
        // Each of the 64 columns covers 4 entries: entry 130 falls in column 32, so red is near
        // 128 and green near 127. The tolerance of 4 is one column's step, which leaves room for
        // blending between neighbours.
        const unsigned column = unsigned(i) / 4;
        EXPECT_NEAR(double(r), column * 4.0, 4.0) << i;
        EXPECT_NEAR(double(g), 255 - column * 4.0, 4.0) << i;
        EXPECT_NEAR(double(b), 128.0, 1.0) << i;
    }
}

}  // namespace post_process_map_test

// JPXDecode and JPXEncode: round trips through our encoder (reversible, so
// samples come back exactly), the properties read from the boxes and SIZ,
// both ways out (components or RGB), damaged and oversized data, and
// agreement with the opj_decompress command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "DecodeTestUtil.h"
#include "JP2TestFile.h"
#include "PnmTestUtil.h"
#include "Filters/FilterReader.h"
#include "Filters/JPXDecode.h"
#include "Filters/MemoryFilter.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/ScratchDir.h"
#include "TestFilters.h"
#include "Support/Missing.h"

namespace kzr::Filters {
namespace {

using testing::DecodeAll;
using testing::Source;

std::string Samples(int width, int height, int components) {
    std::string s;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) s.push_back(static_cast<char>((x * 7 + y * 13 + c * 60) & 0xFF));
        }
    }
    return s;
}

std::string EncodeJPX(const std::string& samples, int width, int height, int components, int color_code) {
    auto in = Source(samples, 100);
    FilterReader reader(in.get());
    std::unique_ptr<MemoryFilter> out = JPXEncode(reader, width, height, width * components, color_code, components, true);
    return DecodeAll(*out);
}

// The contiguous codestream box of a JP2 file: a raw codestream.
std::string Codestream(const std::string& jp2) {
    const std::size_t at = jp2.find("jp2c");
    return at == std::string::npos ? "" : jp2.substr(at + 4);
}

std::string Decode(const std::string& data, int expected, bool four = false, int bits = 8, bool expand = false) {
    JPXDecode f(Source(data, 333), expected, four, bits, expand);
    return DecodeAll(f);
}

TEST(JPXDecodeTest, RoundTripsAndProperties) {
    struct Case {
        const char* name;
        int components;
        int color_code;  // given to the encoder
        bool raw;        // the bare codestream
        JPXImageProperties expected;
    } cases[] = {
        {"gray", 1, 0, false, {21, 9, 1, 1, 8, e_jpx_gray, 17, -1}},
        {"rgb", 3, 2, false, {21, 9, 3, 3, 8, e_jpx_srgb, 16, -1}},
        {"cmyk", 4, 4, false, {21, 9, 4, 4, 8, e_jpx_cmyk, 12, -1}},
        {"raw_codestream", 3, 2, true, {21, 9, 3, 0, 8, e_jpx_raw, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string samples = Samples(21, 9, c.components);
        std::string data = EncodeJPX(samples, 21, 9, c.components, c.color_code);
        if (c.raw) data = Codestream(data);
        JPXImageProperties p;
        ASSERT_TRUE(JPXDecode::GetImagePropertiesWithOffset(Source("pad" + data), 3, p));
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
        EXPECT_EQ(p.num_components, c.expected.num_components);
        EXPECT_EQ(p.color_channels, c.expected.color_channels);
        EXPECT_EQ(p.bits_per_component, c.expected.bits_per_component);
        EXPECT_EQ(p.color_code, c.expected.color_code);
        EXPECT_EQ(p.enum_cs, c.expected.enum_cs);
        EXPECT_EQ(p.alpha_component, -1);
        JPXDecode f(Source(data), c.components, false, 8, false);
        EXPECT_FALSE(f.IsRGBOutput());
        EXPECT_EQ(f.GetRowSize(), 21u * c.components);
        EXPECT_EQ(DecodeAll(f), samples);
    }
}

// Without the expected components the rows are in the colour space that
// the image takes from the header (grey, CMYK, else RGB; Image's colour
// space): a grey file as one sample a pixel, not three (the image was
// drawn three times across). The four-channel option asks for RGB.
TEST(JPXDecodeTest, ConvertedRowsWhenTheComponentsDoNotMatch) {
    const std::string gray = Samples(10, 4, 1);
    std::string tripled;
    for (char v : gray) tripled += std::string(3, v);
    const std::string gray_jp2 = EncodeJPX(gray, 10, 4, 1, 0);
    // No colour space, and one of three components.
    for (int expected : {-1, 3}) {
        SCOPED_TRACE(expected);
        JPXDecode f(Source(gray_jp2, 333), expected, false, 8, false);
        EXPECT_EQ(f.GetConvertedColours(), 1);
        EXPECT_EQ(DecodeAll(f), gray);
    }
    // A grey channel with an opacity channel: the grey alone.
    const std::vector<std::string> planes = {gray, std::string(gray.size(), '\x40')};
    const std::string gray_alpha = testing::MakeJP2(testing::Interleave(planes), 10, 4, 2, 17, {{0, 0, 1}, {1, 1, 0}});
    EXPECT_EQ(Decode(gray_alpha, -1), gray);
    // CMYK as CMYK.
    const std::string cmyk = Samples(10, 4, 4);
    EXPECT_EQ(Decode(EncodeJPX(cmyk, 10, 4, 4, 4), -1), cmyk);
    // With the four-channel option every pixel gets a fourth byte of 255.
    const std::string four = Decode(gray_jp2, 3, true);
    ASSERT_EQ(four.size(), 10u * 4 * 4);
    EXPECT_EQ(four.substr(0, 4), tripled.substr(0, 3) + "\xFF");
    // sRGB through the converted way is unchanged.
    const std::string rgb = Samples(10, 4, 3);
    EXPECT_EQ(Decode(EncodeJPX(rgb, 10, 4, 3, 2), 1), rgb);

    if (!support::HaveTool("opj_decompress")) KZR_SKIP_MISSING("opj_decompress (libopenjp2-tools)");
    EXPECT_EQ(testing::OpjPlanes(gray_jp2, 1, gray.size()), std::vector<std::string>{gray});
    EXPECT_EQ(testing::OpjPlanes(gray_alpha, 2, gray.size()), planes);
}

TEST(JPXDecodeTest, LowPrecisionExpands) {
    // 8-bit samples asked for at 1 bit: the top bit, then 0 becomes 127 and 1 255.
    const std::string gray("\x00\x7F\x80\xFF", 4);
    const std::string out = Decode(EncodeJPX(gray, 4, 1, 1, 0), 1, false, 1, true);
    EXPECT_EQ(out, std::string("\x7F\x7F\xFF\xFF", 4));
    EXPECT_EQ(Decode(EncodeJPX(gray, 4, 1, 1, 0), 1, false, 1, false), std::string("\x00\x00\x01\x01", 4));
}

TEST(JPXDecodeTest, FailuresAndLimits) {
    struct Case {
        const char* name;
        std::string data;
        const char* message;
        bool readable;  // GetImagePropertiesWithOffset reads the header
    };
    std::string huge = Codestream(EncodeJPX(Samples(8, 8, 1), 8, 8, 1, 0));
    // SIZ claims 100000 x 100000 in one tile: refused before OpenJPEG
    // allocates anything.
    for (int i : {8, 12, 24, 28}) {
        huge[i] = '\x00';
        huge[i + 1] = '\x01';
        huge[i + 2] = '\x86';
        huge[i + 3] = '\xA0';
    }
    // SIZ with an image area of no width: a row of no bytes.
    std::string narrow = Codestream(EncodeJPX(Samples(8, 8, 1), 8, 8, 1, 0));
    for (int i = 8; i < 12; ++i) narrow[i] = '\x00';
    const Case cases[] = {
        {"no_jpeg2000", "certainly not a JPEG 2000 file", "unable to read JPX codestream", false},
        {"empty", "", "unable to read JPX codestream", false},
        {"signature_only", std::string("\0\0\0\x0CjP  \r\n\x87\n", 12), "unable to read JPX codestream", false},
        {"size_beyond_limit", huge, "too large", true},
        {"width_zero", narrow, "Invalid JPXDecode buffer size requested", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Decode(c.data, 1);
            FAIL() << "no exception";
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::string(e.GetMessage()).find(c.message), std::string::npos) << e.GetMessage();
        }
        JPXImageProperties p;
        EXPECT_EQ(JPXDecode::GetImagePropertiesWithOffset(Source(c.data), 0, p), c.readable);
    }
    EXPECT_THROW(JPXDecode(nullptr, 1, false, 8, false), Common::Exception);
}

TEST(JPXDecodeTest, TruncatedDataKeepsItsSizeWithoutThrowing) {
    const std::string samples = Samples(64, 64, 3);
    const std::string jp2 = EncodeJPX(samples, 64, 64, 3, 2);
    Common::WarningCapture warnings;
    const std::string out = Decode(jp2.substr(0, jp2.size() * 2 / 3), 3);
    EXPECT_EQ(out.size(), samples.size());
    EXPECT_NE(out, samples);
}

// The JP2 file with a channel definition box appended to its header that
// marks the last of `components` as the opacity of the whole image.
std::string WithOpacityChannel(std::string jp2, int components) {
    const std::size_t tag = jp2.find("jp2h");
    if (tag == std::string::npos || tag < 4) return "";
    const std::size_t start = tag - 4;
    UInt32 length = 0;
    for (int i = 0; i < 4; ++i) length = length << 8 | static_cast<unsigned char>(jp2[start + i]);
    const auto u16 = [](int v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; };
    std::string cdef = u16(components);
    for (int c = 0; c < components; ++c) {
        const bool opacity = c == components - 1;
        cdef += u16(c) + u16(opacity ? 1 : 0) + u16(opacity ? 0 : c + 1);
    }
    const UInt32 box = static_cast<UInt32>(8 + cdef.size());
    cdef = std::string{'\0', '\0', static_cast<char>(box >> 8), static_cast<char>(box & 0xFF)} + "cdef" + cdef;
    jp2.insert(start + length, cdef);
    length += box;
    for (int i = 3; i >= 0; --i, length >>= 8) jp2[start + i] = static_cast<char>(length & 0xFF);
    return jp2;
}

// pdfjs/jpx_smaskindata.pdf: RGB and an opacity channel in one codestream;
// the image's colour is the three colour components, never the opacity.
TEST(JPXDecodeTest, OpacityChannelIsNoColour) {
    const std::string samples = Samples(5, 3, 4);
    const std::string jp2 = WithOpacityChannel(EncodeJPX(samples, 5, 3, 4, 2), 4);
    ASSERT_FALSE(jp2.empty());
    JPXImageProperties p;
    ASSERT_TRUE(JPXDecode::GetImagePropertiesWithOffset(Source(jp2), 0, p));
    EXPECT_EQ(p.num_components, 4);
    EXPECT_EQ(p.color_channels, 3);
    EXPECT_EQ(p.color_code, e_jpx_srgb);
    EXPECT_EQ(p.alpha_component, 3);
    std::string colour;
    for (std::size_t i = 0; i < samples.size(); i += 4) colour += samples.substr(i, 3);
    // The image's colour space has three components, the codestream four.
    JPXDecode f(Source(jp2), 3, false, 8, false);
    EXPECT_TRUE(f.IsRGBOutput());
    EXPECT_EQ(DecodeAll(f), colour);

    if (!support::HaveTool("opj_decompress")) KZR_SKIP_MISSING("opj_decompress (libopenjp2-tools)");
    // opj_decompress writes each component as a PGX file: a text line, then the samples.
    support::ScratchDir dir;
    const support::CommandResult r = support::RunCommand(
        {"opj_decompress", "-i", dir.Write("in.jp2", jp2), "-o", dir.File("out.pgx")}, support::ErrorOutput::e_discard);
    ASSERT_EQ(r.status, 0) << r.output;
    std::string planes[3];
    for (int c = 0; c < 3; ++c) {
        const std::string pgx = support::ReadFile(dir.File("out_" + std::to_string(c) + ".pgx"));
        const std::size_t eol = pgx.find('\n');
        ASSERT_NE(eol, std::string::npos);
        planes[c] = pgx.substr(eol + 1);
        ASSERT_EQ(planes[c].size(), 15u);
    }
    std::string theirs;
    for (std::size_t i = 0; i < 15; ++i) theirs += std::string{planes[0][i], planes[1][i], planes[2][i]};
    EXPECT_EQ(colour, theirs);
}

enum Plane { R = testing::e_red, G = testing::e_green, B = testing::e_blue, A = testing::e_opacity };

struct ChannelCase {
    const char* name;
    std::vector<int> layout;  // the plane each codestream component holds
    std::vector<testing::ChannelDefinition> cdef;
    std::vector<int> components;  // the planes of the components way out, in order
    std::vector<int> rgb;         // the planes of the RGB way out
    int opacity;                  // the opacity component, -1 for none
    bool opj;                     // opj_decompress reads the same colours
};

// The channel definition box says which component is which colour: the
// colours come in its order whatever the codestream's, an opacity channel
// anywhere is no colour. Definitions that contradict themselves keep the
// codestream's order.
TEST(JPXDecodeTest, ChannelDefinitionsOrderTheColours) {
    constexpr int kWidth = 7, kHeight = 5;
    const std::vector<std::string> planes = testing::RGBAPlanes(kWidth, kHeight);
    const std::vector<ChannelCase> cases = {
        {"opacity first", {A, R, G, B}, {{0, 1, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}}, {R, G, B, A}, {R, G, B}, 0, true},
        {"opacity last", {R, G, B, A}, {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 0}}, {R, G, B, A}, {R, G, B}, 3, true},
        {"colours reversed", {B, G, R}, {{0, 0, 3}, {1, 0, 2}, {2, 0, 1}}, {R, G, B}, {R, G, B}, -1, true},
        {"premultiplied opacity among shuffled colours", {G, A, B, R}, {{0, 0, 2}, {1, 2, 0}, {2, 0, 3}, {3, 0, 1}},
         {R, G, B, A}, {R, G, B}, 1, true},
        {"definitions listed out of order", {B, R, G}, {{2, 0, 2}, {0, 0, 3}, {1, 0, 1}}, {R, G, B}, {R, G, B}, -1, true},
        // Contradictions: the codestream's order stands.
        {"one colour twice", {B, G, R}, {{0, 0, 1}, {1, 0, 1}, {2, 0, 3}}, {B, G, R}, {B, G, R}, -1, false},
        {"a channel past the components", {B, G, R}, {{9, 0, 1}, {1, 0, 2}, {2, 0, 3}}, {B, G, R}, {B, G, R}, -1, false},
        {"a colour missing", {B, G, R}, {{0, 0, 1}, {1, 0, 3}}, {B, G, R}, {B, G, R}, -1, false},
        {"opacity past the components", {R, G, B}, {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {5, 1, 0}}, {R, G, B}, {R, G, B},
         -1, false},
    };
    for (const ChannelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.layout.size());
        const std::string jp2 = testing::PlanesJP2(planes, c.layout, kWidth, kHeight, c.cdef);
        const auto pick = [&](const std::vector<int>& which) {
            std::vector<std::string> out;
            for (int plane : which) out.push_back(planes[static_cast<std::size_t>(plane)]);
            return testing::Interleave(out);
        };
        JPXImageProperties p;
        ASSERT_TRUE(JPXDecode::GetImagePropertiesWithOffset(Source(jp2), 0, p));
        EXPECT_EQ(p.alpha_component, c.opacity);

        JPXDecode as_components(Source(jp2), n, false, 8, false);
        EXPECT_FALSE(as_components.IsRGBOutput());
        EXPECT_EQ(DecodeAll(as_components), pick(c.components));
        JPXDecode as_rgb(Source(jp2), -1, false, 8, false);
        EXPECT_TRUE(as_rgb.IsRGBOutput());
        EXPECT_EQ(DecodeAll(as_rgb), pick(c.rgb));
        if (c.opacity >= 0) {
            // The image's soft mask in its data: the opacity channel alone.
            JPXDecode opacity(Source(jp2), -1, false, 8, false, JPXOutput::e_opacity);
            EXPECT_EQ(opacity.GetRowSize(), static_cast<UInt64>(kWidth));
            EXPECT_EQ(DecodeAll(opacity), planes[A]);
        } else {
            EXPECT_EQ(support::MessageOf([&] { JPXDecode(Source(jp2), -1, false, 8, false, JPXOutput::e_opacity); }),
                      "JPX image has no opacity channel");
        }
        if (!c.opj) continue;
        if (!support::HaveTool("opj_decompress")) {
            std::printf("SKIPPED: opj_decompress (libopenjp2-tools) is not installed\n");
            continue;
        }
        const std::vector<std::string> theirs = testing::OpjPlanes(jp2, n, kWidth * kHeight);
        ASSERT_EQ(theirs.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(testing::Interleave({theirs[0], theirs[1], theirs[2]}), pick(c.rgb));
        if (c.opacity >= 0) {
            EXPECT_EQ(theirs[3], planes[A]);
        }
    }
    if (!support::HaveTool("opj_decompress")) KZR_SKIP_MISSING("opj_decompress (libopenjp2-tools)");
}

// A one-component JP2 of palette indices with a palette (pclr) of 8-bit
// RGB entries and a mapping (cmap) of the three channels to its columns;
// `pclr_cut` bytes cut off the palette's end, `cmap_component` the
// component every channel looks up.
std::string PaletteJP2(const std::string& indices, int width, int height,
                       const std::vector<std::array<int, 3>>& entries, std::size_t pclr_cut = 0,
                       int cmap_component = 0) {
    using testing::BigEndian;
    std::string pclr = BigEndian(static_cast<UInt32>(entries.size()), 2) + std::string("\x03\x07\x07\x07", 4);
    for (const auto& e : entries)
        for (int v : e) pclr.push_back(static_cast<char>(v));
    pclr.resize(pclr.size() - pclr_cut);
    std::string cmap;
    for (int c = 0; c < 3; ++c) cmap += BigEndian(static_cast<UInt32>(cmap_component), 2) + "\x01" + static_cast<char>(c);
    const std::string header =
        testing::JP2Box("ihdr", BigEndian(static_cast<UInt32>(height), 4) + BigEndian(static_cast<UInt32>(width), 4) +
                                    std::string("\0\x01\x07\x07\0\0", 6)) +
        testing::JP2Box("colr", std::string("\x01\0\0\0\0\0\x10", 7)) + testing::JP2Box("pclr", pclr) +
        testing::JP2Box("cmap", cmap);
    return std::string("\0\0\0\x0CjP  \r\n\x87\n", 12) + testing::JP2Box("ftyp", std::string("jp2 \0\0\0\0jp2 ", 12)) +
           testing::JP2Box("jp2h", header) + testing::JP2Box("jp2c", testing::ReversibleCodestream(indices, width, height, 1));
}

// Without a colour space of the image's own, a palette image gives the
// palette's colours; with an indexed colour space of one component it gives
// the indices. A mapping that does not fit the codestream is not used.
TEST(JPXDecodeTest, PaletteImagesGiveThePaletteColours) {
    constexpr int kWidth = 9, kHeight = 4;
    const std::vector<std::array<int, 3>> entries = {{255, 0, 0}, {0, 200, 0}, {10, 20, 250}, {7, 7, 7}, {90, 80, 70}};
    std::string indices;
    for (int i = 0; i < kWidth * kHeight; ++i) indices.push_back(static_cast<char>(i % 7));  // 5 and 6 past the end
    std::string colours, gray;
    for (char index : indices) {
        const auto& e = entries[std::min<std::size_t>(static_cast<unsigned char>(index), entries.size() - 1)];
        for (int v : e) colours.push_back(static_cast<char>(v));
        gray += std::string(3, index);
    }
    const std::string jp2 = PaletteJP2(indices, kWidth, kHeight, entries);
    JPXDecode rgb(Source(jp2), -1, false, 8, false);
    EXPECT_TRUE(rgb.IsRGBOutput());
    EXPECT_EQ(DecodeAll(rgb), colours);
    EXPECT_EQ(Decode(jp2, 1), indices);
    // A mapping that names no component of the codestream: no palette.
    EXPECT_EQ(Decode(PaletteJP2(indices, kWidth, kHeight, entries, 0, 1), -1), gray);
    // Entries past the palette box's end: the header does not read.
    EXPECT_EQ(support::MessageOf([&] { Decode(PaletteJP2(indices, kWidth, kHeight, entries, 2), -1); })
                  .rfind("unable to read JPX codestream", 0),
              0u);

    if (!support::HaveTool("opj_decompress")) KZR_SKIP_MISSING("opj_decompress (libopenjp2-tools)");
    // opj_decompress applies the palette itself.
    const std::vector<std::string> theirs = testing::OpjPlanes(jp2, 3, kWidth * kHeight);
    ASSERT_EQ(theirs.size(), 3u);
    EXPECT_EQ(testing::Interleave(theirs), colours);
}

// The whole top-level box of that type (header included) of a JP2 file.
std::string TopBox(const std::string& file, const char* type) {
    const std::size_t at = file.find(type);
    if (at == std::string::npos || at < 4) return "";
    UInt32 length = 0;
    for (std::size_t i = at - 4; i < at; ++i) length = length << 8 | static_cast<unsigned char>(file[i]);
    return file.substr(at - 4, length);
}

// A Motion JPEG 2000 file of one frame: its tracks are a sound track, then
// a video track (when `video`) whose sample entry carries the JP2 header
// and whose one sample, in the media data box, is the codestream box.
std::string MJ2File(const std::string& jp2, bool video) {
    using testing::BigEndian;
    using testing::JP2Box;
    const std::string zero4(4, '\0');
    const auto handler = [&](const char* type) { return JP2Box("hdlr", zero4 + zero4 + type + std::string(13, '\0')); };
    const std::string sound = JP2Box("trak", JP2Box("mdia", handler("soun") + JP2Box("minf", JP2Box("stbl", ""))));
    const std::string sample = TopBox(jp2, "jp2c");
    const std::string head = std::string("\0\0\0\x0CjP  \r\n\x87\n", 12) + JP2Box("ftyp", "mjp2" + zero4 + "mjp2");
    const auto movie = [&](UInt32 offset) {
        const std::string stsd = JP2Box("stsd", zero4 + BigEndian(1, 4) +
                                                    JP2Box("mjp2", std::string(78, '\0') + TopBox(jp2, "jp2h")));
        const std::string stsz = JP2Box("stsz", zero4 + zero4 + BigEndian(1, 4) + BigEndian(UInt32(sample.size()), 4));
        const std::string stco = JP2Box("stco", zero4 + BigEndian(1, 4) + BigEndian(offset, 4));
        const std::string track =
            JP2Box("trak", JP2Box("mdia", handler("vide") + JP2Box("minf", JP2Box("stbl", stsd + stsz + stco))));
        return JP2Box("moov", sound + (video ? track : ""));
    };
    const UInt32 offset = UInt32(head.size() + movie(0).size() + 8);
    return head + movie(offset) + JP2Box("mdat", sample);
}

// A Motion JPEG 2000 file reads as the first frame of its first video track.
TEST(JPXDecodeTest, MotionFilesGiveTheirFirstFrame) {
    const std::string samples = Samples(13, 6, 3);
    const std::string jp2 = EncodeJPX(samples, 13, 6, 3, 2);
    const std::string mj2 = MJ2File(jp2, true);
    ASSERT_EQ(mj2.find("jp2c"), mj2.find("mdat") + 8);
    JPXImageProperties p;
    ASSERT_TRUE(JPXDecode::GetImagePropertiesWithOffset(Source(mj2), 0, p));
    EXPECT_EQ(p.width, 13);
    EXPECT_EQ(p.height, 6);
    EXPECT_EQ(p.color_code, e_jpx_srgb);
    EXPECT_EQ(Decode(mj2, 3), samples);
    // Sound alone: nothing to read.
    const std::string silent = MJ2File(jp2, false);
    EXPECT_FALSE(JPXDecode::GetImagePropertiesWithOffset(Source(silent), 0, p));
    EXPECT_EQ(support::MessageOf([&] { Decode(silent, 3); }), "unable to read JPX codestream");
}

TEST(JPXDecodeTest, AgreesWithOpjDecompress) {
    if (!support::HaveTool("opj_decompress")) KZR_SKIP_MISSING("opj_decompress (libopenjp2-tools)");
    support::ScratchDir dir;
    for (int components : {1, 3}) {
        SCOPED_TRACE(components);
        const std::string jp2 = EncodeJPX(Samples(37, 11, components), 37, 11, components, components == 1 ? 0 : 2);
        const std::string out = dir.File(components == 1 ? "out.pgm" : "out.ppm");
        const support::CommandResult r =
            support::RunCommand({"opj_decompress", "-i", dir.Write("in.jp2", jp2), "-o", out}, support::ErrorOutput::e_discard);
        ASSERT_EQ(r.status, 0) << r.output;
        const testing::Pnm pnm = testing::ReadPnm(support::ReadFile(out));
        EXPECT_EQ(pnm.width, 37);
        EXPECT_EQ(pnm.height, 11);
        EXPECT_EQ(Decode(jp2, components), pnm.pixels);
    }
}

}  // namespace
}  // namespace kzr::Filters

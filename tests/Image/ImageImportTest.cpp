// Image-file import: recognition, the shared sample utilities, the TIFF
// helpers, and the PNG, TIFF and JPEG decoders on files written by netpbm
// and libtiff's tools, whose pixels we know.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/PnmTestUtil.h"
#include "Image/Image.h"
#include "Image/JPEGImage.h"
#include "Image/PhotoshopResources.h"
#include "Image/PNGImage.h"
#include "Image/TIFFImage.h"
#include "Image/TIFFYCbCr.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::Img {
namespace {

using Bytes = std::vector<unsigned char>;

// A plain literal passed here ends at its first zero byte, because it becomes a std::string on the
// way. Inputs with zeros in the middle need the std::string constructor that takes a length, as
// the table of kinds below uses.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Drain(Filters::Filter& f) {
    Filters::FilterReader reader(&f);
    Bytes out;
    ReadFilterToBuffer(reader, out, 4096);
    return out;
}

// Goes through Image::Create, so these tests cover the choice of decoder as well as the decoding.
// An unrecognised file comes back as null and a broken one as an exception, so callers check for
// null before they use the result.
std::unique_ptr<Image> Import(const Bytes& file, ImportOptions options = {}) {
    return Image::Create(std::make_unique<Filters::ExtBufInputFilter>(file.data(), file.size()), nullptr, options);
}

TEST(ImageFileKind, FirstBytesDecideTheDecoder) {
    const struct {
        // Entries with zero bytes state their length, since the literal alone would be cut short.
        // The trailing zeros matter: the two six-byte icon entries differ only in the fifth byte,
        // and only the one that is 1 counts as an image.
        std::string bytes;
        int kind;
    } cases[] = {
        {"\xFF", e_unknown_file},  // the second byte is missing
        {"\xFF\xD8", e_jpeg_file},
        {std::string("\0\0\0\x0CjP  ", 8), e_jp2_file},
        {"\x89PNG\r\n\x1A\n", e_png_file},
        {"II\xBC\x01", e_hdphoto_file},
        {std::string("II*\0", 4), e_tiff_file},
        {std::string("MM\0*", 4), e_tiff_file},
        {"BM", e_bmp_file},
        {std::string("\0\0\1\0\1\0", 6), e_bmp_file},  // an icon directory
        {std::string("\0\0\1\0\0\0", 6), e_unknown_file},
        {"srcdocid:", e_cals_file},
        {"srcdocid", e_unknown_file},
        {"GIF89a", e_gif_file},
        {"%PDF", e_unknown_file},
        {"", e_unknown_file},
    };
    for (const auto& c : cases) {
        const Bytes b = B(c.bytes);
        // For the empty entry the length is zero and data() may be null, so detection has to test
        // the length before it reads a byte.
        EXPECT_EQ(DetectImageFileKind(b.data(), b.size()), c.kind) << c.bytes;
    }
}

TEST(ImageFileKind, KindsWithoutDecoderGiveNoneAndBrokenFilesFail) {
    // "BM" is recognised as a bitmap, yet the import throws, while the unrecognised text on the
    // next line gives null. Callers rely on that difference.
    EXPECT_THROW(Import(B("BM and more")), Common::Exception);
    EXPECT_EQ(Import(B("%PDF-1.7")), nullptr);
    // A PNG signature followed by nothing usable: libpng refuses it.
    try {
        Import(B("\x89PNG\r\n\x1A\n\0\0\0\rIHDR"));
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        // The message is compared here, which EXPECT_THROW cannot do, so a different failure with
        // the same exception type would be noticed. FAIL() above covers the case where nothing is
        // thrown.
        EXPECT_STREQ(e.GetMessage(), "Failed to embed PNG image");
    }
    EXPECT_THROW(Import(B("\xFF\xD8\xFF\xE0 not a header")), Common::Exception);
}

// A decoder that only describes.
class Described : public Image {
public:
    // Fills in the members that GetChannelName answers from, so the naming rules can be tested
    // without an image file. The pixel getters can return null because names never need samples.
    Described(UInt16 components, bool alpha, UInt32 kind) {
        m_components = components;
        m_has_alpha = alpha;
        m_color_kind = kind;
    }
    Filters::FilterPtr GetEncodedData() override { return nullptr; }
    Filters::FilterPtr GetSampleData() override { return nullptr; }
    int GetImageType() const override { return e_unknown_file; }
};

TEST(ImageChannelNames, FollowComponentsAndColourKind) {
    const struct {
        UInt16 comps;
        bool alpha;
        UInt32 kind;
        // An empty string marks an index that has no name. Without a colour kind the component
        // count decides, so four components without alpha read as CMYK. With a kind given, alpha
        // takes the index after the colours: 3 for RGB, 4 for CMYK, 1 for gray.
        std::vector<std::string> names;  // indices 0 to 4
    } cases[] = {
        {3, true, e_img_no_color, {"Red", "Green", "Blue", "Alpha", ""}},
        {4, false, e_img_no_color, {"Cyan", "Magenta", "Yellow", "Black", ""}},
        {4, true, e_img_rgb, {"Red", "Green", "Blue", "Alpha", ""}},  // RGBA counts its alpha
        {5, true, e_img_cmyk, {"Cyan", "Magenta", "Yellow", "Black", "Alpha"}},
        {2, true, e_img_gray, {"", "Alpha", "", "", ""}},
    };
    for (const auto& c : cases) {
        const Described d(c.comps, c.alpha, c.kind);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(d.GetChannelName(i), c.names[i]) << c.comps << " " << i;
    }
}

TEST(ImageSampleUtilities, ExpandSamplesTo8Bit) {
    Bytes out;
    const Bytes four = {0xF1};
    // Samples are shifted up and the low bits are not filled: 0xF1 splits into 15 and 1, which
    // become 15 * 16 = 240 and 1 * 16 = 16. Full scale at 4 bits is therefore 240, not 255.
    ExpandSamplesTo8Bit(out, four.data(), four.size(), 2, 4, 1);
    EXPECT_EQ(out, (Bytes{240, 16}));
    const Bytes sixteen = {0x12, 0x34, 0xAB, 0xCD};
    // Only the high byte of each big-endian sample is kept, so 0x1234 gives 0x12. The vector is
    // reused between calls, and each call must replace its old contents.
    ExpandSamplesTo8Bit(out, sixteen.data(), sixteen.size(), 2, 16, 1);
    EXPECT_EQ(out, (Bytes{0x12, 0xAB}));
    // Rows of three 1-bit samples each start at a fresh byte.
    const Bytes bits = {0xBF, 0x5F};
    // 0xBF starts with bits 1, 0, 1 and 0x5F with 0, 1, 0. The five low bits of each byte are
    // padding; reading them as samples would shift the second row.
    ExpandSamplesTo8Bit(out, bits.data(), bits.size(), 3, 1, 1);
    EXPECT_EQ(out, (Bytes{128, 0, 128, 0, 128, 0}));
    // Data that ends inside a row: the missing samples are zero, one byte each.
    const Bytes short_row = {0xFF};
    ExpandSamplesTo8Bit(out, short_row.data(), short_row.size(), 3, 4, 1);
    EXPECT_EQ(out, (Bytes{240, 240, 0}));
}

TEST(ImageSampleUtilities, UnpremultiplyAlphaChecksFirst) {
    const struct {
        Bytes in, out;
    } cases[] = {
        {{200, 10, 10, 100}, {200, 10, 10, 100}},  // colour above alpha: not premultiplied
        {{50, 10, 10, 100}, {127, 25, 25, 100}},
        {{0, 0, 0, 0}, {255, 255, 255, 0}},
        {{9, 9, 9, 255}, {9, 9, 9, 255}},
    };
    for (const auto& c : cases) {
        Bytes b = c.in;
        // The result is colour * 255 / alpha, rounded down: 50 * 255 / 100 = 127.5 gives 127, and
        // 10 gives 25. Alpha 0 would divide by zero, so those pixels become white with alpha still
        // 0.
        UnpremultiplyAlpha(b.data(), b.size(), 1, 1, 8, 4, true);
        EXPECT_EQ(b, c.out);
    }
    // 16-bit samples are big-endian.
    Bytes wide = {0x40, 0x00, 0x80, 0x00};
    // Gray 0x4000 under alpha 0x8000 is half of full scale, 32767 or 0x7FFF, so the first byte is
    // 0x7F. Reading the bytes in the other order would give another value. The alpha itself is not
    // changed.
    UnpremultiplyAlpha(wide.data(), wide.size(), 1, 1, 16, 2, true);
    EXPECT_EQ(wide[0], 0x7F);
    EXPECT_EQ(wide[2], 0x80);
}

TEST(ImageSampleUtilities, SeparateAlphaAndInvert) {
    Bytes rgba = {1, 2, 3, 255, 4, 5, 6, 255};
    Bytes alpha;
    UInt64 length = rgba.size();
    // The colours are packed together in place and the length drops from 8 to 2 * 3 = 6. The
    // vector keeps its size, so only the first six bytes are compared. The result is true because
    // both alpha values are 255.
    EXPECT_TRUE(SeparateES(alpha, rgba.data(), length, 2, 1, 8, 4, 1, false));
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(Bytes(rgba.begin(), rgba.begin() + 6), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(alpha, (Bytes{255, 255}));
    Bytes one_off = {1, 2, 3, 254};
    length = one_off.size();
    // One alpha of 254 is enough to make the result false, which tells the caller that the alpha
    // can't be dropped as fully opaque.
    EXPECT_FALSE(SeparateES(alpha, one_off.data(), length, 1, 1, 8, 4, 1, false));
    // One pixel of four 8-bit samples needs 4 bytes, so a length of 3 has to be refused.
    length = 3;
    EXPECT_THROW(SeparateES(alpha, one_off.data(), length, 1, 1, 8, 4, 1, false), Common::Exception);

    // Gray with alpha, 4 bits, two pixels in one byte: gray inverted, alpha kept.
    Bytes packed = {0x1E, 0x2D};
    // 0x1E holds gray 1 and alpha 14. Gray becomes 15 - 1 = 14 and alpha stays, which gives 0xEE.
    // An empty channel list means every colour channel.
    InvertSamples(packed.data(), packed.size(), 1, 2, 4, 2, true, {});
    EXPECT_EQ(packed, (Bytes{0xEE, 0xDD}));
    Bytes channels = {10, 20, 30, 40, 50, 60};
    // With a list, only the channels named in it change: index 1 turns 20 into 235 and 50 into
    // 205, and the others pass through.
    InvertSamples(channels.data(), channels.size(), 1, 2, 8, 3, false, {1});
    EXPECT_EQ(channels, (Bytes{10, 235, 30, 40, 205, 60}));

    Bytes rgbe = {128, 64, 0, 129};
    length = rgbe.size();
    // The fourth byte is a shared exponent with a bias of 128, so 129 doubles the mantissas taken
    // as fractions of 256. 128 becomes 1.0 and then 255, and 64 becomes 0.5 and then 127 after
    // rounding down. Four bytes per pixel shrink to three, and the length follows.
    RgbeToByte(rgbe.data(), length);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(Bytes(rgbe.begin(), rgbe.begin() + 3), (Bytes{255, 127, 0}));
}

TEST(TIFFYCbCr, ConvertsPixelsAndUnits) {
    const struct {
        Bytes ycc, rgb;
    } pixels[] = {
        {{128, 128, 128}, {129, 127, 129}},
        {{255, 128, 255}, {255, 164, 255}},
        {{0, 0, 0}, {0, 135, 0}},
    };
    for (const auto& p : pixels) {
        Bytes b = p.ycc;
        UInt64 length = b.size();
        ConvertYCbCrToRGB(b, length, 1, 1, 8, 1, 1);
        EXPECT_EQ(b, p.rgb);
    }
    // 3 x 3 with 2 x 2 subsampling: four units of six samples.
    Bytes units;
    // A unit is four lumas followed by one pair of chroma samples. Three pixels need two units in
    // each direction, so there are 24 bytes in, and lumas that fall outside the 3 x 3 picture are
    // dropped.
    for (int u = 0; u < 4; ++u) units.insert(units.end(), {UInt8(10 * u), 1, 2, 3, 128, 128});
    Bytes buf = units;
    UInt64 length = buf.size();
    // The output of 27 bytes is larger than the 24 read, so the conversion must be able to grow
    // the vector. That is why it takes the vector itself and not a pointer.
    ConvertYCbCrToRGB(buf, length, 3, 3, 8, 2, 2);
    ASSERT_EQ(length, 27u);
    // Red is luma + 0.701 with neutral chroma.
    EXPECT_EQ(buf[3 * 2], 11);  // pixel (2, 0): first luma of the second unit
    EXPECT_EQ(buf[3 * 8], 31);  // pixel (2, 2): first luma of the last unit
    EXPECT_EQ(buf[3 * 4], 4);   // pixel (1, 1): the fourth luma of the first unit
    Bytes shorter(units.begin(), units.end() - 1);
    length = shorter.size();
    try {
        ConvertYCbCrToRGB(shorter, length, 3, 3, 8, 2, 2);
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Unexpected YCbCr pixel format");
    }
    // A refused buffer keeps its size, so the caller still has the data it passed in.
    EXPECT_EQ(shorter.size(), units.size() - 1);
    EXPECT_THROW(ConvertYCbCrToRGB(buf, length, 3, 3, 8, 3, 1), Common::Exception);
    EXPECT_THROW(ConvertYCbCrToRGB(buf, length, 3, 3, 8, 1, 8), Common::Exception);
    // A buffer one byte short of its last row leaves that row as it was.
    Bytes two_rows = {128, 128, 128, 128, 128};
    length = two_rows.size();
    // Each row here is one three-byte pixel. The first is converted and the two bytes left over
    // stay 128. Without subsampling short data is tolerated, unlike the subsampled case above,
    // which throws.
    ConvertYCbCrToRGB(two_rows, length, 2, 1, 8, 1, 1);
    EXPECT_EQ(two_rows, (Bytes{129, 127, 129, 128, 128}));
}

// Builds one resource: signature, big-endian id, name with a length byte, big-endian data length,
// data. The name length is stored in one byte, so a name must stay under 256 bytes.
Bytes Block(UInt16 id, const Bytes& name, const Bytes& data) {
    Bytes b = B("8BIM");
    b.push_back(UInt8(id >> 8));
    b.push_back(UInt8(id));
    b.push_back(UInt8(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    // The six bytes before the name field are even in number, so the parity of the whole block is
    // that of the name with its length byte. An empty name thus takes two bytes.
    if (b.size() % 2) b.push_back(0);
    const UInt32 n = UInt32(data.size());
    b.insert(b.end(), {UInt8(n >> 24), UInt8(n >> 16), UInt8(n >> 8), UInt8(n)});
    b.insert(b.end(), data.begin(), data.end());
    // The padding byte is not counted in the stored length, so a parser has to round odd lengths
    // up to find the next block.
    if (data.size() % 2) b.push_back(0);
    return b;
}

TEST(PhotoshopResources, NamesAndLabColours) {
    // Two names whose counts include a terminating zero unit.
    const Bytes names = {0, 0, 0, 3, 0, 'A', 0, 'b', 0, 0, 0, 0, 0, 2, 0, 'Z', 0, 0};
    // After a four-byte header, each entry takes 14 bytes, and its components are signed 16-bit
    // numbers in hundredths: 0x1388 is 5000 or 50.00, 0xF830 is -2000 or -20.00, and 0x0DDE is
    // 3550 or 35.50.
    const Bytes spots = {0, 1, 0, 2,
                         0, 0, 0, 1, 0, 7, 0x13, 0x88, 0xF8, 0x30, 0x0D, 0xDE, 0, 0,
                         0, 0, 0, 2, 0, 7, 0x27, 0x10, 0, 0, 0, 0, 0, 0};
    // An unrelated resource comes first, with three data bytes and so one of padding. The two
    // wanted blocks are found only if the parser steps over that padding.
    Bytes tag = Block(1000, B("skip me"), {1, 2, 3});
    const Bytes n = Block(1045, {}, names), s = Block(1067, {}, spots);
    tag.insert(tag.end(), n.begin(), n.end());
    tag.insert(tag.end(), s.begin(), s.end());
    PhotoshopResources r;
    ParsePhotoshopResources(tag.data(), tag.size(), r);
    EXPECT_EQ(r.alpha_names, (std::vector<std::string>{"Ab", "Z"}));
    ASSERT_EQ(r.lab_table.size(), 2u);
    EXPECT_DOUBLE_EQ(r.lab_table[0].L, 50.0);
    EXPECT_DOUBLE_EQ(r.lab_table[0].a, -20.0);
    EXPECT_DOUBLE_EQ(r.lab_table[0].b, 35.5);
    EXPECT_DOUBLE_EQ(r.lab_table[1].L, 100.0);

    // A count past the resource's end ends the list; short or foreign tags give nothing.
    PhotoshopResources cut;
    // The count claims nine units but only one follows, so not even a partial name may be stored.
    const Bytes lying = {0, 0, 0, 9, 0, 'A'};
    ParseUnicodeAlphaNames(cut, lying.data(), lying.size());
    EXPECT_TRUE(cut.alpha_names.empty());
    // Eleven bytes end inside the name of the first block, before any data length can be read.
    ParsePhotoshopResources(tag.data(), 11, cut);
    const Bytes foreign = B("8BIX and then twelve");
    ParsePhotoshopResources(foreign.data(), foreign.size(), cut);
    EXPECT_TRUE(cut.alpha_names.empty());
    EXPECT_TRUE(cut.lab_table.empty());
}

// Files written by independent tools: netpbm and libtiff's tiffcp.
class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // All four tools are checked before each test, including tests that run only one of them.
        for (const char* tool : {"pnmtopng", "pnmtotiff", "tiffcp", "pnmtojpeg"})
            if (!support::HaveTool(tool)) KZR_SKIP_MISSING(std::string(tool) + " (netpbm, libtiff-tools)");
    }
    // A PNM with `channels` 1 or 3 at maxval 255 or 65535, pixel values from a pattern.
    std::string Pnm(int w, int h, int channels, int maxval, int colours) {
        std::string s = (channels == 3 ? "P6\n" : "P5\n") + std::to_string(w) + " " + std::to_string(h) + "\n" +
                        std::to_string(maxval) + "\n";
        for (int i = 0; i < w * h * channels; ++i) {
            // Here `colours` is the number of levels a sample can take, not of RGB triples. It
            // must not exceed maxval, or the step is 0 and the picture black. With 3 levels the
            // step is 255 / 3 = 85, so sample 7 is (259 + 1) % 3 * 85 = 170.
            const int v = (i * 37 + i / 7) % colours * (maxval / colours);
            // PNM stores samples above 255 as two bytes, high byte first.
            if (maxval > 255) s.push_back(char(v >> 8));
            s.push_back(char(v));
        }
        return s;
    }
    Bytes Run(std::vector<std::string> argv, const std::string& input_name, const std::string& input) {
        // The input path goes last on the command line, and the image is read from the tool's
        // standard output. Error text is discarded, so it can't mix with the image bytes.
        argv.push_back(m_dir.Write(input_name, input));
        const auto result = support::RunCommand(argv, support::ErrorOutput::e_discard);
        // The ASSERT macros need a function that returns void, so a failed tool is only recorded
        // here and the caller goes on with whatever was printed.
        EXPECT_EQ(result.status, 0) << argv[0];
        return B(result.output);
    }
    Bytes Tiffcp(const std::vector<std::string>& options, const Bytes& tiff) {
        std::vector<std::string> argv = {"tiffcp"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(m_dir.Write("in.tif", std::string(tiff.begin(), tiff.end())));
        argv.push_back(m_dir.File("out.tif"));
        EXPECT_EQ(support::RunCommand(argv, support::ErrorOutput::e_discard).status, 0);
        // The result is read from a file rather than from standard output. Both file names are
        // fixed, so each call overwrites the files of the one before.
        return B(support::ReadFile(m_dir.File("out.tif")));
    }
    // The samples of `image` with every palette index replaced by its RGB entry.
    static std::string Pixels(Image& image) {
        const Bytes samples = Drain(*image.GetSampleData());
        if (image.GetColorKind() != e_img_indexed) return std::string(samples.begin(), samples.end());
        std::string rgb;
        const auto& pal = image.GetPalette();
        const int bits = image.GetBitsPerComponent();
        // Rows are padded to whole bytes: 13 pixels at 2 bits are 26 bits and take 4 bytes.
        const UInt64 row = (UInt64(image.GetWidth()) * bits + 7) / 8;
        for (UInt64 y = 0; y < image.GetHeight(); ++y)
            for (UInt64 x = 0; x < image.GetWidth(); ++x) {
                const UInt64 bit = x * bits;
                // The leftmost pixel sits in the high bits. For x = 5 at 2 bits, the bit offset is
                // 10, so byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3. This holds
                // for depths of 1, 2, 4 and 8, where an index never crosses a byte.
                const int index = (samples[y * row + bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
                // Assumes three bytes per palette entry, so this helper doesn't suit palettes
                // whose entries carry alpha.
                rgb.append(reinterpret_cast<const char*>(&pal[UInt64(index) * 3]), 3);
            }
        return rgb;
    }
    support::ScratchDir m_dir;
};

TEST_F(ImageFiles, PngDecodesToTheToolsPixels) {
    const struct {
        const char* what;
        int channels, maxval, colours;
        std::vector<std::string> options;
        UInt32 kind;
        int bits;
    } cases[] = {
        {"gray", 1, 255, 200, {}, e_img_gray, 8},
        {"rgb", 3, 255, 251, {"-force"}, e_img_rgb, 8},
        {"palette", 3, 255, 3, {}, e_img_indexed, 0},
        {"gray16", 1, 65535, 999, {}, e_img_gray, 16},
        {"interlaced", 3, 255, 251, {"-interlace", "-force"}, e_img_rgb, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An odd width makes rows of packed palette indices end inside a byte, which tests the row
        // padding.
        const std::string pnm = Pnm(13, 7, c.channels, c.maxval, c.colours);
        std::vector<std::string> argv = {"pnmtopng"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        auto image = Import(Run(argv, "in.pnm", pnm));
        ASSERT_NE(image, nullptr);
        // A few colours may come as a palette.
        if (image->GetColorKind() != e_img_indexed) EXPECT_EQ(image->GetColorKind(), c.kind);
        // A depth of 0 in the table means unchecked, since the tool picks the depth of a palette
        // image.
        if (c.bits) EXPECT_EQ(image->GetBitsPerComponent(), c.bits);
        // Comparing inside EXPECT_TRUE keeps a failure from printing the raw pixel bytes.
        EXPECT_TRUE(Pixels(*image) == Filters::testing::ReadPnm(pnm).pixels);
    }
}

TEST_F(ImageFiles, PngAlphaKeyAndResolution) {
    const std::string pnm = Pnm(5, 4, 3, 255, 251);
    // Two levels give mask values 0 and 127, so the alpha is never fully opaque.
    const std::string mask = Pnm(5, 4, 1, 255, 2);
    m_dir.Write("alpha.pgm", mask);
    // The size option gives pixels per metre: 11811 * 0.0254 = 299.9994, which is reported as 300
    // dots per inch.
    auto rgba = Import(Run({"pnmtopng", "-alpha", m_dir.File("alpha.pgm"), "-size=11811 11811 1", "-force"}, "in.ppm", pnm));
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->GetComponents(), 4);
    EXPECT_TRUE(rgba->HasAlpha());
    EXPECT_EQ(rgba->GetHorizontalResolution(), 300);
    const Bytes samples = Drain(*rgba->GetSampleData());
    ASSERT_EQ(samples.size(), 5u * 4 * 4);
    // The mask ends with its 5 * 4 = 20 pixels, so this offset is its first one, to match the
    // alpha of the first RGBA pixel.
    EXPECT_EQ(samples[3], UInt8(mask[mask.size() - 20]));

    // Many colours, one of them transparent: RGB with a colour key.
    std::string many = Pnm(20, 20, 3, 255, 251);
    // The last 1200 bytes are the 20 * 20 * 3 samples, so this paints the first pixel black and
    // the transparent colour surely occurs.
    many.replace(many.size() - 1200, 3, std::string(3, '\0'));
    auto keyed = Import(Run({"pnmtopng", "-transparent", "=rgb:00/00/00"}, "in.ppm", many));
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(keyed->GetColorKind(), e_img_rgb);
    EXPECT_TRUE(keyed->HasAlpha());
    EXPECT_EQ(keyed->GetColorKey(), (std::vector<UInt16>{0, 0, 0}));
    // Few colours: a palette whose entries carry alpha.
    std::string few = Pnm(6, 6, 3, 255, 2);
    few.replace(few.size() - 3, 3, std::string(3, '\0'));
    auto indexed = Import(Run({"pnmtopng", "-transparent", "=rgb:00/00/00"}, "in.ppm", few));
    ASSERT_NE(indexed, nullptr);
    EXPECT_EQ(indexed->GetColorKind(), e_img_indexed);
    EXPECT_TRUE(indexed->HasAlpha());
    EXPECT_EQ(indexed->GetPalette().size() % 4, 0u);
}

TEST_F(ImageFiles, TruncatedPngKeepsItsFirstRowsWithAWarning) {
    const std::string pnm = Pnm(64, 64, 1, 255, 200);
    // Without compression the file grows evenly with its rows, each 64 pixels plus a filter byte.
    // Half the file therefore holds about half the rows, well beyond the 16 compared below.
    const Bytes png = Run({"pnmtopng", "-compression", "0"}, "in.pgm", pnm);
    const Bytes cut(png.begin(), png.begin() + png.size() / 2);
    // Has to exist before the import, or the warning would not be counted.
    Common::WarningCapture warnings;
    auto image = Import(cut);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(warnings.Count(), 1u);
    const Bytes samples = Drain(*image->GetSampleData());
    // The sample data keeps its full size although the file was cut, and the rows that could not
    // be read are zero, as the last byte shows.
    ASSERT_EQ(samples.size(), 64u * 64);
    const std::string pixels = Filters::testing::ReadPnm(pnm).pixels;
    EXPECT_TRUE(std::string(samples.begin(), samples.begin() + 64 * 16) == pixels.substr(0, 64 * 16));
    EXPECT_EQ(samples.back(), 0);
}

TEST_F(ImageFiles, PngClaimingMoreThanItHoldsFails) {
    // IHDR of 1,000,000 x 1,000,000 RGBA at 16 bits over a few bytes.
    Bytes png = Run({"pnmtopng"}, "in.pgm", Pnm(1, 1, 1, 255, 2));
    const UInt32 side = 1000000;
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 4; ++k) png[16 + 4 * i + k] = UInt8(side >> (24 - 8 * k));
    // The signature, chunk length and chunk type take 16 bytes, so width is at 16, height at 20,
    // bit depth at 24 and colour type at 25. These values claim 8 bytes for each of 10^12 pixels,
    // which must fail without trying to fill such a buffer.
    png[24] = 16;
    png[25] = 6;
    // The IHDR CRC no longer matches: critical-chunk CRC errors are ignored.
    EXPECT_THROW(Import(png), Common::Exception);
}

TEST_F(ImageFiles, TiffDecodesToTheToolsPixels) {
    const struct {
        const char* what;
        int channels, colours;
        std::vector<std::string> options;
        bool tiled;
    } cases[] = {
        {"gray lzw", 1, 250, {"-lzw"}, false},
        {"gray flate", 1, 250, {"-flate"}, false},
        {"rgb packbits", 3, 251, {"-packbits", "-truecolor"}, false},
        {"rgb none", 3, 251, {"-none", "-truecolor", "-rowsperstrip", "2"}, false},
        {"palette", 3, 5, {"-lzw"}, false},
        {"rgb tiled", 3, 251, {"-lzw", "-truecolor"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 37 x 21 fits neither the strips nor the tiles: strips of two rows leave one row over,
        // and 16 x 16 tiles leave 5 columns and 5 rows, so the partial blocks at the edges are
        // tested too.
        const std::string pnm = Pnm(37, 21, c.channels, 255, c.colours);
        std::vector<std::string> argv = {"pnmtotiff"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        Bytes tiff = Run(argv, "in.pnm", pnm);
        if (c.tiled) tiff = Tiffcp({"-t", "-w", "16", "-l", "16"}, tiff);
        auto image = Import(tiff);
        ASSERT_NE(image, nullptr);
        const std::string expected = Filters::testing::ReadPnm(pnm).pixels;
        EXPECT_TRUE(Pixels(*image) == expected);
    }
}

TEST_F(ImageFiles, BilevelFaxTiffIsMinIsWhite) {
    std::string pbm = "P4\n37 21\n";
    // 37 one-bit pixels take 5 bytes per row.
    for (int i = 0; i < 5 * 21; ++i) pbm.push_back(char(i * 73));
    auto image = Import(Run({"pnmtotiff", "-g4"}, "in.pbm", pbm));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetBitsPerComponent(), 1);
    EXPECT_EQ(image->GetColorKind(), e_img_gray);
    const Bytes samples = Drain(*image->GetSampleData());
    ASSERT_EQ(samples.size(), 5u * 21);
    // PBM's 1 is black; our gray samples have black 0. Padding bits aside,
    // every byte is the inverse.
    for (UInt64 i = 0; i < samples.size(); ++i) {
        // The last byte of a row holds 37 - 32 = 5 pixels in its high bits, hence the mask 0xF8.
        const UInt8 mask = i % 5 == 4 ? 0xF8 : 0xFF;
        // The PBM header is 9 bytes long. The ~ works on an int and sets its upper bits, and the
        // mask clears them again before the comparison.
        EXPECT_EQ(samples[i] & mask, ~UInt8(pbm[9 + i]) & mask) << i;
    }
}

TEST_F(ImageFiles, JpegIsDescribedAndPassedThrough) {
    const Bytes jpeg = Run({"pnmtojpeg", "-density", "300x300dpi"}, "in.ppm", Pnm(19, 11, 3, 255, 251));
    auto image = Import(jpeg);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetImageType(), e_jpeg_file);
    EXPECT_EQ(image->GetWidth(), 19u);
    EXPECT_EQ(image->GetHeight(), 11u);
    EXPECT_EQ(image->GetComponents(), 3);
    EXPECT_EQ(image->GetColorKind(), e_img_rgb);
    EXPECT_EQ(image->GetHorizontalResolution(), 300);
    // The encoded data must be the input byte for byte, so a JPEG can be embedded without a second
    // lossy pass.
    EXPECT_EQ(Drain(*image->GetEncodedData()), jpeg);
    EXPECT_EQ(Drain(*image->GetSampleData()).size(), 19u * 11 * 3);
    EXPECT_THROW(image->GetICCProfile(), Common::Exception);
    // Cut inside its scan, it is still described.
    auto cut = Import(Bytes(jpeg.begin(), jpeg.end() - 12));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->GetHeight(), 11u);
    auto gray = Import(Run({"pnmtojpeg"}, "in.pgm", Pnm(8, 8, 1, 255, 200)));
    ASSERT_NE(gray, nullptr);
    EXPECT_EQ(gray->GetColorKind(), e_img_gray);
    EXPECT_EQ(gray->GetHorizontalResolution(), 96);  // JFIF aspect ratio only
}

// An EXIF segment (APP1) with orientation 6 and 72 x 72 dots per `unit`
// (2 inch, 3 centimetre), little-endian.
Bytes ExifSegment(int unit, UInt32 dpi) {
    // Eight bytes of TIFF header, whose last four point to the directory at offset 8, then the
    // entry count of 4. Offsets count from the "II", not from the start of the segment.
    Bytes t = {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 4, 0};
    auto entry = [&](UInt16 tag, UInt16 type, UInt32 value) {
        t.insert(t.end(), {UInt8(tag), UInt8(tag >> 8), UInt8(type), 0, 1, 0, 0, 0, UInt8(value), UInt8(value >> 8),
                           UInt8(value >> 16), UInt8(value >> 24)});
    };
    entry(274, 3, 6);
    // A resolution is a fraction too large for the entry, so the value is an offset: 8 + 2 + 4 *
    // 12 + 4 = 62, just after the directory and its closing link. Both directions share the one
    // fraction.
    entry(282, 5, 62);
    entry(283, 5, 62);
    entry(296, 3, UInt32(unit));
    // Four zeros end the chain of directories, then comes dpi / 1. Only the low byte of dpi is
    // written, so it must be below 256.
    t.insert(t.end(), {0, 0, 0, 0, UInt8(dpi), 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    Bytes seg = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    seg.insert(seg.end(), t.begin(), t.end());
    // The stored length counts its own two bytes but not the marker: the segment has 84 bytes, so
    // 82 is written, high byte first.
    seg[2] = UInt8((seg.size() - 2) >> 8);
    seg[3] = UInt8(seg.size() - 2);
    return seg;
}

TEST_F(ImageFiles, JpegExifDensityAndProgressive) {
    const Bytes jpeg = Run({"pnmtojpeg", "-density", "300x300dpi"}, "in.pgm", Pnm(8, 8, 1, 255, 200));
    // After SOI and the 18-byte JFIF APP0.
    auto with_exif = [&](int unit, UInt32 dpi) {
        Bytes b(jpeg.begin(), jpeg.begin() + 20);
        const Bytes seg = ExifSegment(unit, dpi);
        b.insert(b.end(), seg.begin(), seg.end());
        b.insert(b.end(), jpeg.begin() + 20, jpeg.end());
        return b;
    };
    auto inch = Import(with_exif(2, 72));
    ASSERT_NE(inch, nullptr);
    // The JFIF header still says 300, so this shows that the EXIF density wins over it.
    EXPECT_EQ(inch->GetHorizontalResolution(), 72);
    EXPECT_EQ(inch->GetOrientation(), 6);
    // 28 dots per centimetre are 28 * 2.54 = 71.12 per inch.
    EXPECT_NEAR(Import(with_exif(3, 28))->GetVerticalResolution(), 71.12, 1e-9);

    Bytes rewritten = with_exif(2, 72);
    unsigned char* data = rewritten.data();
    UInt64 size = rewritten.size();
    SetJpegDensity(data, size, 96);
    // Back at the original size, the EXIF segment is gone. Left in place, its 72 would override
    // the new density, as the import above shows.
    EXPECT_EQ(size, jpeg.size());
    EXPECT_EQ(data[13], 1);  // units: dots per inch
    EXPECT_EQ((Bytes(data + 14, data + 18)), (Bytes{0, 96, 0, 96}));
    EXPECT_TRUE(Bytes(data + 20, data + size) == Bytes(jpeg.begin() + 20, jpeg.end()));

    EXPECT_FALSE(IsProgressiveJpeg(jpeg.data(), jpeg.size()));
    const Bytes progressive = Run({"pnmtojpeg", "-progressive"}, "in.pgm", Pnm(8, 8, 1, 255, 200));
    EXPECT_TRUE(IsProgressiveJpeg(progressive.data(), progressive.size()));
}

}  // namespace
}  // namespace kzr::Img

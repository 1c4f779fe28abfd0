// The image object: answers read from the image dictionary, the compression
// code of the /Filter entry, the colour space chosen, masks against the
// image, and the checked size of the samples.
#include "PDF/Image/Image.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Filters/JP2TestFile.h"
#include "ImageTestUtil.h"
#include "JPXImagePage.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Image/ImageConverters.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using support::CatchReport;
using support::MessageOf;
using testing::Bytes;
using testing::ColorSpaceDoc;
using testing::ImageObj;

TEST(PdfImage, CompressionCodeFollowsTheFilterEntry) {
    const struct {
        const char* filter;
        int code;
    } cases[] = {
        {"", e_no_image_compression},
        {"/Filter /DCTDecode", e_dct},
        {"/Filter /JBIG2Decode", e_jbig2},
        {"/Filter /CCITTFaxDecode", e_ccitt},
        {"/Filter /RunLengthDecode", e_runlength},
        {"/Filter /ASCII85Decode", e_no_image_compression},
        {"/Filter [/FlateDecode /DCTDecode]", e_dct},
        {"/Filter [/DCTDecode /FlateDecode]", e_dct},  // an image codec ends the walk
        {"/Filter [/ASCII85Decode /FlateDecode]", e_flate},
        {"/Filter [/LZWDecode /FlateDecode]", e_flate},  // the last general filter wins
        {"/Filter [/FlateDecode /LZWDecode]", e_lzw},
        {"/Filter []", e_no_image_compression},
        {"/Filter [1 (x) /JPXDecode]", e_jpx},  // elements that are no names are skipped
        {"/Filter 5", e_no_image_compression},
    };
    for (const auto& c : cases) {
        ColorSpaceDoc doc({{5, std::string("<< /Width 1 /Height 1 ") + c.filter + " >>"}});
        EXPECT_EQ(Image(doc.Obj(5)).GetCompressionType(), c.code) << c.filter;
    }
    EXPECT_EQ(Image(nullptr).GetCompressionType(), e_no_image_compression);
}

TEST(PdfImage, DictionaryAnswers) {
    ColorSpaceDoc doc({
        {5, "<< /Width 10.9 /Height 2 /BitsPerComponent 4 /ColorSpace /DeviceRGB /Interpolate true "
            "/Intent /Perceptual /Decode [1 0 1 0 1 0] /Mask [0 1 0 1 0 1] /SMask 6 0 R >>"},
        {6, ImageObj("/Width 10 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", Bytes(20, 0))},
        {7, "<< /Width 3 /Height 2 /ImageMask true /BitsPerComponent 8 /Intent /Colorimetric >>"},
        {8, "<< /Width 3 /Height 2 /Intent /Saturation /ColorSpace [/ICCBased 6 0 R] >>"},
    });
    const Image rgb(doc.Obj(5));
    EXPECT_EQ(rgb.GetImageWidth(), 10);
    EXPECT_EQ(rgb.GetImageHeight(), 2);
    EXPECT_EQ(rgb.GetBitsPerComponent(), 4);
    EXPECT_EQ(rgb.GetComponentNum(), 3);
    EXPECT_TRUE(rgb.IsImageInterpolate());
    EXPECT_FALSE(rgb.IsImageMask());
    EXPECT_EQ(rgb.GetImageRenderingIntent(), 3);
    EXPECT_EQ(rgb.GetImageDataSize(), 2 * 15);
    ASSERT_NE(rgb.GetDecodeArray(), nullptr);
    EXPECT_EQ(rgb.GetDecodeArray()->Size(), 6u);
    ASSERT_NE(rgb.GetMask(), nullptr);
    EXPECT_TRUE(rgb.GetMask()->IsArray());
    ASSERT_NE(rgb.GetSoftMask(), nullptr);
    EXPECT_TRUE(rgb.GetSoftMask()->IsStream());
    EXPECT_EQ(rgb.GetSDFObj(), doc.Obj(5));

    // An image mask: one bit, one gray component, whatever it says.
    const Image mask(doc.Obj(7));
    EXPECT_EQ(mask.GetBitsPerComponent(), 1);
    EXPECT_EQ(mask.GetComponentNum(), 1);
    EXPECT_EQ(mask.GetImageColorSpace().GetType(), ColorSpace::e_device_gray);
    EXPECT_EQ(mask.GetImageRenderingIntent(), 4);
    EXPECT_EQ(mask.GetImageDataSize(), 2);  // 3 one-bit pixels a row: one byte
    EXPECT_EQ(mask.GetMask(), nullptr);
    EXPECT_EQ(mask.GetDecodeArray(), nullptr);

    const Image absent(doc.Obj(8));
    EXPECT_EQ(absent.GetBitsPerComponent(), 1);  // /BitsPerComponent missing
    EXPECT_EQ(absent.GetImageRenderingIntent(), 2);
    EXPECT_FALSE(absent.IsImageInterpolate());
}

TEST(PdfImage, ColourSpaceAndItsFailures) {
    ColorSpaceDoc doc({
        {5, "<< /Width 2 /Height 2 /BitsPerComponent 8 >>"},
        {6, "<< /Width 2 /Height 2 /BitsPerComponent 1 >>"},
        {7, "<< /Width 2 /Height 2 /BitsPerComponent 8 /Filter /JPXDecode /Decode [0 1] >>"},
        {8, "<< /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceCMYK >>"},
        {9, "<< /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceCMYK >>"},
        {10, "<< /Width 2 /Height 2 /ImageMask (yes) >>"},
    });
    const auto bad_cs = CatchReport([&] { Image(doc.Obj(5)).GetImageColorSpace(); });
    EXPECT_EQ(bad_cs.message, "Bad cs");
    EXPECT_EQ(bad_cs.function, "GetImageColorSpace");
    EXPECT_EQ(Image(doc.Obj(6)).GetImageColorSpace().GetType(), ColorSpace::e_device_gray);
    EXPECT_EQ(Image(doc.Obj(8)).GetImageColorSpace().GetType(), ColorSpace::e_device_cmyk);

    // A JPX image without /ColorSpace: 8 bits and no Decode array whatever
    // the dictionary says; with an unreadable header, DeviceRGB.
    const Image jpx(doc.Obj(7));
    EXPECT_EQ(jpx.GetBitsPerComponent(), 8);
    EXPECT_EQ(jpx.GetDecodeArray(), nullptr);
    EXPECT_EQ(jpx.GetImageColorSpace().GetType(), ColorSpace::e_device_rgb);

    EXPECT_EQ(MessageOf([&] { Image(doc.Obj(9)).GetImageWidth(); }),
              "The dictionary does not contain required key: Width");
    EXPECT_NE(MessageOf([&] { Image(doc.Obj(10)).IsImageMask(); }), "");
}

// A JPX header reader standing in for the JPEG 2000 decoder's.
JPXHeaderInfo g_header;
bool FakeJPXHeader(Filters::Filter&, JPXHeaderInfo& out) {
    out = g_header;
    return true;
}

TEST(PdfImage, JPXColourSpaceComesFromTheHeaderWhenTheDictionaryDisagrees) {
    ColorSpaceDoc doc({
        {5, "<< /Width 2 /Height 2 /Filter /JPXDecode /ColorSpace /DeviceRGB /Length 0 >>\nstream\n\nendstream"},
        {6, "<< /Width 2 /Height 2 /Filter /JPXDecode /Length 0 >>\nstream\n\nendstream"},
        {7, "<< /Width 2 /Height 2 /Filter /JPXDecode /ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>] "
            "/Length 0 >>\nstream\n\nendstream"},
    });
    SetJPXHeaderReader(&FakeJPXHeader);
    const struct {
        unsigned obj;
        JPXHeaderInfo header;
        int kind;
    } cases[] = {
        {5, {1, 1, 3}, ColorSpace::e_device_gray},  // one-component gray: not the dictionary's RGB
        {5, {3, 3, 2}, ColorSpace::e_device_rgb},   // counts agree, but DeviceRGB is not kept: the header's RGB
        {6, {4, 4, 1}, ColorSpace::e_device_cmyk},
        {6, {3, 3, 0}, ColorSpace::e_device_rgb},
        {7, {1, 3, 4}, ColorSpace::e_indexed},      // palette of three colours over one component
        {7, {1, 1, 4}, ColorSpace::e_device_rgb},
    };
    for (const auto& c : cases) {
        g_header = c.header;
        EXPECT_EQ(Image(doc.Obj(c.obj)).GetImageColorSpace().GetType(), c.kind) << c.obj;
    }
    SetJPXHeaderReader(nullptr);
}

TEST(PdfImage, MaskedSizeComparesImageAndMask) {
    ColorSpaceDoc doc({
        {5, "<< /Width 100 /Height 50 /SMask 10 0 R >>"},
        {6, "<< /Width 100 /Height 50 /SMask 11 0 R >>"},
        {7, "<< /Width 100 /Height 50 /Mask [0 0] >>"},
        {8, "<< /Width 100 /Height 50 >>"},
        {9, "<< /Width 100 /Height 50 /Mask 12 0 R >>"},
        {10, "<< /Width 200 /Height 100 >>"},
        {11, "<< /Width 200 /Height 25 >>"},
        {12, "<< /Width 10 /Height 5 >>"},
        {13, "<< /Width 100 /Height 50 /SMask 15 0 R >>"},
        {14, "<< /Width 100 /Height 50 /SMask 16 0 R >>"},
        {15, "<< /Width -10 /Height 25 >>"},
        {16, "<< /Width 200 /Height -1 >>"},
    });
    const struct {
        unsigned obj;
        bool result;
        double width, height;
    } cases[] = {
        {5, true, 200, 100},
        {6, false, -1, -1},  // larger one way, smaller the other
        {7, true, -1, -1},   // a colour key leaves the outputs alone
        {8, false, -1, -1},
        {9, true, 100, 50},  // a smaller mask: the image's size
        // A negative side is no size, never a huge unsigned one.
        {13, true, 100, 50},
        {14, false, -1, -1},  // wider, and "lower" at -1
    };
    for (const auto& c : cases) {
        double w = -1, h = -1;
        EXPECT_EQ(Image::GetMaskedImageSize(Image(doc.Obj(c.obj)), w, h), c.result) << c.obj;
        EXPECT_EQ(w, c.width) << c.obj;
        EXPECT_EQ(h, c.height) << c.obj;
    }
}

// A JPEG 2000 image with /SMaskInData 1 or 2 and an opacity channel has
// that channel as its soft mask; 0 or no entry ignores it, an /SMask wins,
// and so does an image without one.
TEST(PdfImage, SoftMaskInDataIsTheOpacityChannel) {
    using namespace Filters::testing;
    constexpr int kSide = 8;
    const std::vector<std::string> planes = RGBAPlanes(kSide, kSide);
    const std::string last = PlanesJP2(planes, {e_red, e_green, e_blue, e_opacity}, kSide, kSide,
                                       {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 0}});
    const std::string first = PlanesJP2(planes, {e_opacity, e_red, e_green, e_blue}, kSide, kSide,
                                        {{0, 2, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}});
    const std::string opaque = PlanesJP2(planes, {e_red, e_green, e_blue}, kSide, kSide, {});
    const auto jpx = [&](const std::string& entries, const std::string& jp2) {
        return testing::JPXImageObj(entries, kSide, kSide, jp2);
    };
    ColorSpaceDoc doc({
        {5, jpx("/SMaskInData 1", last)},
        {6, jpx("/SMaskInData 2 /ColorSpace /DeviceRGB", first)},
        {7, jpx("/SMaskInData 0", last)},
        {8, jpx("", last)},
        {9, jpx("/SMaskInData 1 /SMask 12 0 R", last)},
        {10, jpx("/SMaskInData 1", opaque)},
        {11, ImageObj("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMaskInData 1", {0x80})},
        {12, ImageObj("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", {0x80})},
        {13, jpx("/SMaskInData 3", last)},
    });
    const struct {
        unsigned obj;
        bool in_data;
        const char* what;
    } cases[] = {
        {5, true, "opacity last, 1"},
        {6, true, "premultiplied opacity first, 2"},
        {7, false, "0: ignored"},
        {8, false, "no entry"},
        {9, false, "an /SMask wins"},
        {10, false, "no opacity channel"},
        {11, false, "not JPEG 2000"},
        {13, false, "no such code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Image image(doc.Obj(c.obj));
        EXPECT_EQ(image.HasSoftMaskInData(), c.in_data);
        Filters::FilterPtr mask = image.GetSoftMaskInData();
        ASSERT_EQ(mask != nullptr, c.in_data);
        if (!mask) continue;
        const Bytes alpha = testing::Drain(*mask);
        EXPECT_EQ(std::string(alpha.begin(), alpha.end()), planes[e_opacity]);
        // The colour is the colour channels still, whichever comes first.
        Image2RGB rgb(doc.Obj(c.obj));
        const Bytes colour = testing::Drain(rgb);
        EXPECT_EQ(std::string(colour.begin(), colour.end()),
                  Interleave({planes[e_red], planes[e_green], planes[e_blue]}));
    }
    // opj_decompress finds the same opacity channel.
    const std::vector<std::string> theirs = OpjPlanes(first, 4, planes[0].size());
    if (theirs.empty()) KZR_SKIP_MISSING("opj_decompress (libopenjp2-tools)");
    EXPECT_EQ(theirs[3], planes[e_opacity]);
}

// The page of such an image as the readers draw it: mutool draw paints the
// colour with the opacity channel as its soft mask, as the image layer
// gives them; with /SMaskInData 0 pdftoppm paints the colour alone. (This
// pdftoppm misreads the samples of an image it masks by its data, and mutool
// masks by the opacity channel whatever /SMaskInData says, so each reader
// is asked about the case it reads.)
TEST(PdfImage, SoftMaskInDataAgreesWithTheReaders) {
    using namespace Filters::testing;
    constexpr int kSide = 8;
    const std::vector<std::string> planes = RGBAPlanes(kSide, kSide);
    const std::string jp2 = PlanesJP2(planes, {e_red, e_green, e_blue, e_opacity}, kSide, kSide,
                                      {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 0}});
    const struct {
        const char* entries;
        testing::PdfReader reader;
    } cases[] = {
        {"/SMaskInData 1 /ColorSpace /DeviceRGB", testing::PdfReader::e_mutool},
        {"/SMaskInData 0 /ColorSpace /DeviceRGB", testing::PdfReader::e_pdftoppm},
    };
    int compared = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        const std::string pdf = testing::JPXImagePage(c.entries, kSide, kSide, jp2);
        SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(pdf.data()), pdf.size(), false, 0);
        const Image image(doc.GetObj(5));
        Image2RGB rgb(doc.GetObj(5));
        const Bytes colour = testing::Drain(rgb);
        std::string expected(colour.begin(), colour.end());
        if (Filters::FilterPtr mask = image.GetSoftMaskInData()) {
            const Bytes alpha = testing::Drain(*mask);
            expected = testing::OverBlue(expected, std::string(alpha.begin(), alpha.end()));
        }
        const std::string cells = testing::RenderCells(c.reader, pdf, kSide, kSide);
        if (cells.empty()) continue;
        ++compared;
        EXPECT_LE(testing::MaxDifference(cells, expected), 3) << testing::PdfReaderName(c.reader);
    }
    if (compared == 0) KZR_SKIP_MISSING("mutool and pdftoppm");
}

// A greyscale JPEG 2000 image whose dictionary gives no colour space, or
// one of another component count, is DeviceGray from its header: its
// samples were decoded as RGB, three bytes a pixel read as three grey
// pixels, and the image was drawn three times across. Each sample is now
// its grey, as both readers draw it (pdftoppm reads the samples of the
// second as RGB, as the dictionary says, and is not asked about it).
TEST(PdfImage, GreyJPEG2000IsOneSampleAPixel) {
    constexpr int kSide = 8;
    std::string gray;
    for (int i = 0; i < kSide * kSide; ++i) gray.push_back(static_cast<char>(i * 4));
    const std::string jp2 = Filters::testing::MakeJP2(gray, kSide, kSide, 1, 17, {});
    std::string rgb;
    for (char v : gray) rgb += std::string(3, v);
    int compared = 0;
    for (const std::string entries : {"", "/ColorSpace /DeviceRGB"}) {
        SCOPED_TRACE(entries);
        const std::string pdf = testing::JPXImagePage(entries, kSide, kSide, jp2);
        SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(pdf.data()), pdf.size(), false, 0);
        EXPECT_EQ(Image(doc.GetObj(5)).GetImageColorSpace().GetType(), ColorSpace::e_device_gray);
        Image2RGB converted(doc.GetObj(5));
        const Bytes colour = testing::Drain(converted);
        EXPECT_EQ(std::string(colour.begin(), colour.end()), rgb);
        for (testing::PdfReader reader : {testing::PdfReader::e_pdftoppm, testing::PdfReader::e_mutool}) {
            if (reader == testing::PdfReader::e_pdftoppm && !entries.empty()) continue;
            const std::string cells = testing::RenderCells(reader, pdf, kSide, kSide);
            if (cells.empty()) continue;
            ++compared;
            EXPECT_LE(testing::MaxDifference(cells, rgb), 3) << testing::PdfReaderName(reader);
        }
    }
    if (compared == 0) KZR_SKIP_MISSING("mutool and pdftoppm");
}

TEST(PdfImage, SetMaskChecksTheRoles) {
    ColorSpaceDoc doc({
        {5, "<< /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>"},
        {6, "<< /Width 1 /Height 1 /ImageMask true >>"},
        {7, "<< /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>"},
    });
    Image image(doc.Obj(5));
    Image stencil(doc.Obj(6));
    const auto bad = CatchReport([&] { image.SetMask(Image(doc.Obj(7))); });
    EXPECT_EQ(bad.message, "Bad params");
    EXPECT_EQ(bad.condition, "!IsImageMask() && image_mask.IsImageMask()");
    EXPECT_EQ(image.GetMask(), nullptr);
    EXPECT_EQ(MessageOf([&] { stencil.SetSoftMask(image); }), "Bad params");

    image.SetMask(stencil);
    EXPECT_EQ(image.GetMask()->Resolve(true), doc.Obj(6)->Resolve(true));
    image.SetSoftMask(Image(doc.Obj(7)));
    EXPECT_EQ(image.GetSoftMask()->Resolve(true), doc.Obj(7)->Resolve(true));
}

TEST(PdfImage, CheckedSizeRefusesWhatTheLimitsForbid) {
    EXPECT_EQ(CheckedImageDataSize(3, 2, 1, 1), 2u);
    EXPECT_EQ(CheckedImageDataSize(5, 1, 2, 1), 2u);
    EXPECT_EQ(CheckedImageDataSize(65536, 65536, 8, 1), 4294967296u);  // exactly at the limit
    const struct {
        long long w, h;
        int bpc, n;
    } refused[] = {
        {0, 5, 8, 1}, {5, -1, 8, 1}, {65536, 65537, 8, 1},  // 4 GiB and a row more
        {1LL << 30, 1, 8, 1}, {100, 100, 0, 1}, {100, 100, 33, 1}, {100, 100, 8, 33}, {100, 100, 8, 0},
        {2147483647, 2147483647, 16, 32},  // wraps in 32 (and 64) bits unless checked by factor
    };
    for (const auto& c : refused) {
        EXPECT_NE(MessageOf([&] { CheckedImageDataSize(c.w, c.h, c.bpc, c.n); }).find("Bad image size"),
                  std::string::npos)
            << c.w << " x " << c.h;
    }
}

}  // namespace
}  // namespace kzr::PDF

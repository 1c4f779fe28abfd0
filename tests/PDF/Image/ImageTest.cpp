// The image object: answers read from the image dictionary, the compression
// code of the /Filter entry, the colour space chosen, masks against the
// image, and the checked size of the samples.
#include "PDF/Image/Image.h"

#include <string>

#include <gtest/gtest.h>

#include "ImageTestUtil.h"
#include "PDF/Color/ColorSpace.h"
#include "SDF/Obj.h"
#include "Support/ExceptionText.h"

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

// Cached images: the record the rasteriser builds for an image or its mask
// (flags, counts, depth, Decode array, the shared sample filter), the
// converter chosen for it, and its release once fully cached.
#include "PDF/Image/CachedImage.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Filters/ExtBufInputFilter.h"
#include "ImageTestUtil.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageConverters.h"
#include "SDF/Obj.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF {
namespace {

using support::CatchReport;
using testing::Bytes;
using testing::ColorSpaceDoc;
using testing::ImageObj;

// Builds CachedImage records from small image dictionaries and checks what Init stores, which
// converter a record leads to, and what remains after release or reopening. The tests share one
// document, made by Doc, and mostly get their records from Cache, which runs Init on a numbered
// object. Samples are these 64 zero bytes, more than the images need, because the checks concern
// bookkeeping and not colours. Filters are also built directly on this buffer, so it has to
// outlive them.
const Bytes kData(64, 0);

// The document is built at the first call and then lives until the program ends, so records may
// keep pointers to its objects. Tests should not modify it, since the others see the same objects.
ColorSpaceDoc& Doc() {
    // Objects 5 to 15 are images, 20 to 22 their masks, and 30 and 31 functions. Objects 5 and 6
    // differ only in the mask's Matte, all zero against one component of 0.5. Object 23 names a
    // filter that does not exist, so it can be fetched but not decoded.
    static ColorSpaceDoc doc({
        {5, ImageObj("/Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 20 0 R", kData)},
        {6, ImageObj("/Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 21 0 R", kData)},
        {7, ImageObj("/Width 8 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray /Mask [0 0]", kData)},
        {8, ImageObj("/Width 4 /Height 2 /BitsPerComponent 3 /ColorSpace /DeviceGray", kData)},
        {9, ImageObj("/Width 8 /Height 2 /ImageMask true /Interpolate true", kData)},
        {10, ImageObj("/Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceCMYK /Mask 22 0 R", kData)},
        {11, ImageObj("/Width 4 /Height 2 /BitsPerComponent 4 /ColorSpace [/Indexed /DeviceGray 1 <00FF>]", kData)},
        {12, ImageObj("/Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace [/DeviceN [/A /B] /DeviceGray 31 0 R]", kData)},
        {14, ImageObj("/Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace [/Separation /None /DeviceGray 30 0 R]", kData)},
        {15, ImageObj("/Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 1 0 1 0 1]", kData)},
        {20, ImageObj("/Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Matte [0 0 0] "
                      "/Decode [1 0] /Interpolate true", kData)},
        {21, ImageObj("/Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Matte [0 0 0.5]", kData)},
        {22, ImageObj("/Width 8 /Height 2 /ImageMask true", kData)},
        {23, "<< /Filter /NoSuchDecode /Length 4 >>\nstream\nABCD\nendstream"},
        {30, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"},
        {31, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] /Length LEN >>\nstream\n{ pop }\nendstream"},
    });
    return doc;
}

// With image_mode false the record describes the object's mask instead of the image itself. The
// parameter process is the number of process colour channels wanted; the output may have fewer, as
// for gray, or one more, as with a colour key. The local Image is gone when the record is
// returned.
CachedImagePtr Cache(unsigned obj, bool image_mode = true, int process = 3, bool spot = false,
                     SDF::Obj* transfer = nullptr) {
    CachedImagePtr record(new CachedImage);
    const Image image(Doc().Obj(obj));
    record->Init(image, Doc().Obj(obj), transfer, process, image_mode, spot);
    return record;
}

TEST(CachedImage, FlagsFromTheImageAndItsMasks) {
    using C = CachedImage;
    // Flags are compared as a whole, so an unexpected extra flag fails as well. Object 5 shows the
    // two modes: drawn as an image it has no e_interpolate, since only its mask asks for that,
    // while with image_mode false the flag appears. Object 7 has one component but 4 output
    // channels, 3 for colour and one for the key.
    const struct {
        unsigned obj;
        bool image_mode;
        UInt32 flags;
        int components, bpc, channels;
    } cases[] = {
        {5, true, C::e_soft_masked | C::e_matte_zero, 3, 8, 3},
        {6, true, C::e_soft_masked, 3, 8, 3},
        {7, true, C::e_gray | C::e_color_key, 1, 1, 4},  // a colour key is no one-bit gray any more
        {9, true, C::e_stencil | C::e_one_bit | C::e_interpolate, 1, 1, 1},
        {10, true, C::e_explicit_mask, 4, 8, 3},
        {11, true, C::e_indexed | C::e_gray, 1, 4, 1},
        {12, true, 0, 2, 8, 3},
        {14, true, C::e_colorant_none, 1, 8, 3},
        {5, false, C::e_mask_image | C::e_gray | C::e_interpolate, 1, 8, 1},  // the soft mask, drawn as gray
        {10, false, C::e_stencil | C::e_one_bit, 1, 1, 1},                     // the /Mask stream, a stencil
    };
    for (const auto& c : cases) {
        const CachedImagePtr r = Cache(c.obj, c.image_mode);
        EXPECT_EQ(r->m_flags, c.flags) << c.obj << " " << c.image_mode;
        EXPECT_EQ(r->m_components, c.components) << c.obj;
        EXPECT_EQ(r->m_raw_bits_per_comp, c.bpc) << c.obj;
        EXPECT_EQ(r->m_output_channels, c.channels) << c.obj;
        EXPECT_NE(r->m_lock, nullptr);
    }
    const CachedImagePtr keyed = Cache(7);
    ASSERT_NE(keyed->m_color_key, nullptr);
    // A colour key holds a minimum and a maximum per component, so one gray component gives 2
    // entries.
    EXPECT_EQ(keyed->m_color_key->Size(), 2u);
    const CachedImagePtr smask = Cache(5, false);
    EXPECT_EQ(smask->m_cs.GetType(), ColorSpace::e_device_gray);
    ASSERT_NE(smask->m_decode, nullptr);  // the soft mask's own Decode array
    EXPECT_EQ(smask->m_decode->Size(), 2u);
    // Both sides are resolved first, because the image names its mask by reference and a reference
    // would not be the same pointer as the object.
    EXPECT_EQ(smask->m_source->Resolve(true), Doc().Obj(20)->Resolve(true));
    EXPECT_EQ(smask->m_width, 4);
    ASSERT_NE(smask->m_decode_filter, nullptr);
    // With spot set, the two DeviceN colorants are kept as 2 output channels. The same object gave
    // 3 channels in the table above, where they were converted to process colour.
    const CachedImagePtr spot = Cache(12, true, 4, true);
    EXPECT_EQ(spot->m_spot_components, 2);
    EXPECT_EQ(spot->m_output_channels, 2);
}

TEST(CachedImage, RefusesWhatItCannotDraw) {
    const auto depth = CatchReport([] { Cache(8); });
    EXPECT_EQ(depth.message, "Disallowed bit depth");
    // The function name pins down where the refusal happens, so an error with the same text from
    // elsewhere would not pass.
    EXPECT_EQ(depth.function, "SetColorFlags");
    EXPECT_EQ(CatchReport([] { Cache(7, false); }).message, "No mask to cache");  // only a colour key
    // Object 12 has neither /Mask nor /SMask, whereas object 7 above has a /Mask that is an array
    // and not a stream.
    EXPECT_EQ(CatchReport([] { Cache(12, false); }).message, "No mask to cache");
}

TEST(CachedImage, InlineImagesAndTransferFunctions) {
    CachedImagePtr record(new CachedImage);
    // An inline image has no stream object of its own, which the null second argument stands for.
    record->Init(Image(Doc().Obj(12)), nullptr, Doc().Obj(30), 3, true, false);
    EXPECT_EQ(record->m_source, nullptr);
    EXPECT_EQ(record->m_transfer, Doc().Obj(30));
    // A transfer function given as the name /Identity changes nothing, so the record stores null,
    // just as if none had been given.
    ColorSpaceDoc names({{5, "/Identity"}});
    record.reset(new CachedImage);
    record->Init(Image(Doc().Obj(12)), nullptr, names.Obj(5), 3, true, false);
    EXPECT_EQ(record->m_transfer, nullptr);
}

// An image element whose samples come from a JPEG decoder (by its name).
class JpegFilter : public Filters::ExtBufInputFilter {
public:
    // The bytes are the zeros of kData and no JPEG at all. That is enough because the component
    // count comes from the installed reader and not from the data.
    JpegFilter() : Filters::ExtBufInputFilter(kData.data(), kData.size()) {}
    const char* GetName() const override { return "DCTDecode"; }
};
class JpegElement : public Image {
public:
    using Image::Image;
    // Init obtains the samples through this virtual method, which is how the fake filter reaches
    // it.
    Filters::FilterPtr GetImageData() const override { return std::make_unique<JpegFilter>(); }
};
int OneComponent(Filters::Filter&) { return 1; }

TEST(CachedImage, OneChannelJpegIsDrawnAsGray) {
    // The reader is installed through a free function and not on the record, so it is set back to
    // null after Init to keep it from affecting other tests.
    SetJPEGComponentReader(&OneComponent);
    CachedImagePtr record(new CachedImage);
    // The dictionary of object 12 declares two DeviceN colorants, and without the reader it yields
    // 2 components and 3 channels. Here the count of 1 reported for the JPEG overrides the
    // dictionary, colour space included.
    record->Init(JpegElement(Doc().Obj(12)), Doc().Obj(12), nullptr, 3, true, false);
    SetJPEGComponentReader(nullptr);
    EXPECT_EQ(record->m_components, 1);
    EXPECT_EQ(record->m_cs.GetType(), ColorSpace::e_device_gray);
    EXPECT_EQ(record->m_flags, UInt32(CachedImage::e_one_channel_jpeg | CachedImage::e_gray));
    EXPECT_EQ(record->m_output_channels, 1);
}

TEST(CachedImage, ConverterChoice) {
    // The labels count output channels, not the process argument: with a colour key, process 3
    // gives 4 channels and process 2 gives 3. Gray, stencil and spot records get Image2DeviceN
    // whatever the process count in their row.
    const struct {
        const char* what;
        unsigned obj;
        int process;
        bool spot;
        const char* name;  // null: no converter
    } cases[] = {
        {"RGB to 3 channels", 5, 3, false, "Image2RGB"},
        {"RGB to 4 channels", 5, 4, false, "Image2CMYK"},
        {"RGB to 5 channels", 5, 5, false, nullptr},
        {"gray", 11, 3, false, "Image2DeviceN"},
        {"stencil", 9, 3, false, "Image2DeviceN"},
        {"spots", 12, 4, true, "Image2DeviceN"},
        {"colour key, 4 channels", 15, 3, false, "Image2RGBA"},
        {"colour key, 5 channels", 15, 4, false, "Image2CMYKA"},
        {"colour key, 3 channels", 15, 2, false, nullptr},
    };
    for (const auto& c : cases) {
        const CachedImagePtr r = Cache(c.obj, true, c.process, c.spot);
        Filters::FilterPtr converter =
            CreateImageConverter(*r, std::make_unique<Filters::ExtBufInputFilter>(kData.data(), kData.size()),
                                 r->m_height, r->m_cs, 0);
        if (c.name == nullptr) {
            EXPECT_EQ(converter, nullptr) << c.what;
            continue;
        }
        // Null was ruled out as an expected result above, and the next check dereferences the
        // pointer, so this one must stop the test.
        ASSERT_NE(converter, nullptr) << c.what;
        EXPECT_STREQ(converter->GetName(), c.name) << c.what;
    }
    // 3 channels without key is BGR; a key with 4 channels is BGRA.
    const CachedImagePtr rgb = Cache(5, true, 3);
    auto bgr = CreateImageConverter(*rgb, std::make_unique<Filters::ExtBufInputFilter>(kData.data(), kData.size()), 2,
                                    rgb->m_cs, 0);
    // The name cannot show the channel order: the same object and process count reported
    // "Image2RGB" in the table. Only the dynamic type tells that the converter is the BGR one.
    EXPECT_NE(dynamic_cast<Image2BGR*>(bgr.get()), nullptr);
    const CachedImagePtr keyed = Cache(15, true, 3);
    auto bgra = CreateImageConverter(*keyed, std::make_unique<Filters::ExtBufInputFilter>(kData.data(), kData.size()),
                                     2, keyed->m_cs, 0);
    EXPECT_NE(dynamic_cast<Image2BGRA*>(bgra.get()), nullptr);
    // A stencil's converter with no colour space falls back to gray.
    const CachedImagePtr stencil = Cache(9);
    auto gray = CreateImageConverter(*stencil, std::make_unique<Filters::ExtBufInputFilter>(kData.data(), kData.size()),
                                     2, ColorSpace(), 0);
    // The stencil is 8 x 2 pixels at one bit each, and the converter delivers one byte per pixel,
    // hence 16.
    EXPECT_EQ(testing::Drain(*gray).size(), 16u);
}

TEST(CachedImage, FullyCachedReleasesTheSamples) {
    CachedImagePtr r = Cache(5);
    // A weak pointer watches the filter without owning it, so it expires only if the record held
    // the last reference and let go of it.
    const std::weak_ptr<Filters::Filter> filter = r->m_decode_filter;
    MarkFullyCached(*r);
    EXPECT_TRUE(filter.expired());
    EXPECT_TRUE(r->m_cs.IsEmpty());
    EXPECT_NE(r->m_flags & CachedImage::e_fully_cached, 0u);
    // Deleting a null record must do nothing; a dereference would crash the test here.
    CachedImageDeleter()(nullptr);
}

// Another pass over an image reads its samples from the start through a
// fresh filter; the block rows only grow.
TEST(CachedImage, ReopeningGivesAFreshFilterAndKeepsTheLargestBlockRows) {
    CachedImagePtr r = Cache(5);
    // Reading the first filter to its end makes the later check meaningful: a filter that carried
    // on from there would deliver nothing, while a fresh one gives all 64 bytes again.
    ASSERT_EQ(testing::Drain(*r->m_decode_filter).size(), kData.size());
    const std::weak_ptr<Filters::Filter> first = r->m_decode_filter;
    // A holder of the old filter keeps it; the record's goes to the new one.
    std::shared_ptr<Filters::Filter> held = r->m_decode_filter;
    r->ReopenSourceData(5);
    // Because held keeps the old filter alive, the new one cannot happen to occupy the same
    // address, and different pointers really mean different filters.
    EXPECT_NE(r->m_decode_filter, held);
    EXPECT_EQ(testing::Drain(*r->m_decode_filter).size(), kData.size());
    held.reset();
    EXPECT_TRUE(first.expired());
    // The steps build on each other and on the 5 set above: 3 leaves 5, 9 raises it, 0 leaves 9.
    // The last value is the largest UInt32, which a signed comparison would take for -1 and
    // ignore.
    const struct {
        UInt32 rows;
        UInt32 kept;
    } steps[] = {{3, 5}, {9, 9}, {0, 9}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto& step : steps) {
        r->ReopenSourceData(step.rows);
        EXPECT_EQ(r->m_block_rows, step.kept) << step.rows;
    }
}

// A record fully cached or without a source is left as it is, and so is
// one whose source cannot be decoded (the failure goes to the caller).
TEST(CachedImage, ReopeningLeavesRecordsThatCannotReopen) {
    CachedImagePtr cached = Cache(5);
    MarkFullyCached(*cached);
    // Starting from 4 and asking for 8 makes a wrongly applied update visible.
    cached->m_block_rows = 4;
    cached->ReopenSourceData(8);
    EXPECT_EQ(cached->m_decode_filter, nullptr);
    EXPECT_EQ(cached->m_block_rows, 4u);

    CachedImagePtr sourceless = Cache(7);
    sourceless->m_source = nullptr;
    const std::shared_ptr<Filters::Filter> kept = sourceless->m_decode_filter;
    sourceless->ReopenSourceData(8);
    EXPECT_EQ(sourceless->m_decode_filter, kept);
    EXPECT_EQ(sourceless->m_block_rows, 0u);

    CachedImagePtr broken = Cache(7);
    broken->m_source = Doc().Obj(23);
    const std::shared_ptr<Filters::Filter> before = broken->m_decode_filter;
    // The source fails to decode, and the checks below require the old filter and row count to
    // survive. ReopenSourceData therefore has to open the new filter before it changes either
    // member.
    EXPECT_TRUE(CatchReport([&] { broken->ReopenSourceData(8); }).thrown);
    EXPECT_EQ(broken->m_decode_filter, before);
    EXPECT_EQ(broken->m_block_rows, 0u);
}

}  // namespace
}  // namespace kzr::PDF

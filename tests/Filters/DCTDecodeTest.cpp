// DCTDecode against JPEG data written here by libjpeg's own encoder: colour
// handling by ColorTransform and markers, stray and missing bytes, failures
// of libjpeg and of the source, and header sizes beyond the limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "DecodeTestUtil.h"
#include "Filters/DCTDecode.h"
#include "TestFilters.h"

namespace kzr::Filters {
namespace {

using testing::DecodeAll;
using testing::Source;

struct JpegSpec {
    int width = 16;
    int height = 8;
    int components = 3;
    J_COLOR_SPACE stored = JCS_YCbCr;  // the colour space written into the file
    bool jfif = true;
    bool adobe = false;
    bool progressive = false;
};

// Pixels: a smooth gradient per component, so that JPEG keeps them closely.
std::string Pixels(const JpegSpec& s) {
    std::string p;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            for (int c = 0; c < s.components; ++c) p.push_back(static_cast<char>(40 + 8 * x + 4 * y + 50 * c));
        }
    }
    return p;
}

std::string EncodeJpeg(const JpegSpec& s) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = s.width;
    cinfo.image_height = s.height;
    cinfo.input_components = s.components;
    cinfo.in_color_space = s.components == 1 ? JCS_GRAYSCALE : s.components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_set_colorspace(&cinfo, s.stored);
    cinfo.write_JFIF_header = s.jfif;
    cinfo.write_Adobe_marker = s.adobe;
    if (s.progressive) jpeg_simple_progression(&cinfo);
    // No chroma subsampling: samples come back nearly unchanged.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    const std::string pixels = Pixels(s);
    const std::size_t row = static_cast<std::size_t>(s.width) * s.components;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = reinterpret_cast<JSAMPROW>(const_cast<char*>(pixels.data())) + cinfo.next_scanline * row;
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string data(reinterpret_cast<char*>(out), size);
    std::free(out);
    return data;
}

int MaxDifference(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        worst = std::max(worst, std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
    }
    return worst;
}

TEST(DCTDecodeTest, ColourTransformAndMarkersDecideTheColourSpace) {
    struct Case {
        const char* name;
        JpegSpec spec;
        int color_transform;
        bool close;  // samples come back within a few levels
    };
    JpegSpec gray;
    gray.components = 1;
    gray.stored = JCS_GRAYSCALE;
    JpegSpec ycc;  // JFIF YCbCr
    JpegSpec rgb_plain;  // RGB samples stored with neither JFIF nor Adobe marker
    rgb_plain.stored = JCS_RGB;
    rgb_plain.jfif = false;
    JpegSpec cmyk;
    cmyk.components = 4;
    cmyk.stored = JCS_CMYK;
    cmyk.jfif = false;
    JpegSpec cmyk_adobe = cmyk;  // the Adobe marker says "no transform" itself
    cmyk_adobe.adobe = true;
    JpegSpec ycck = cmyk;
    ycck.stored = JCS_YCCK;
    ycck.adobe = true;
    JpegSpec progressive = ycc;
    progressive.progressive = true;
    const Case cases[] = {
        {"gray", gray, -1, true},
        {"ycc_default", ycc, -1, true},
        {"rgb_with_transform_0", rgb_plain, 0, true},
        // Without the parameter three components are taken as YCbCr: the
        // RGB samples come out converted, far from what was stored.
        {"rgb_taken_as_ycc_by_default", rgb_plain, -1, false},
        {"cmyk_default", cmyk, -1, true},
        {"cmyk_with_transform_1_is_ycck", cmyk, 1, false},
        {"cmyk_adobe_marker_wins", cmyk_adobe, 1, true},
        {"ycck_adobe", ycck, -1, true},
        {"progressive", progressive, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DCTDecode f(Source(EncodeJpeg(c.spec), 13), c.color_transform);
        EXPECT_EQ(f.GetNumComponents(), c.spec.components);
        EXPECT_EQ(f.GetWidth(), 16u);
        EXPECT_EQ(f.GetHeight(), 8u);
        const std::string out = DecodeAll(f);
        ASSERT_EQ(out.size(), Pixels(c.spec).size());
        if (c.close) {
            EXPECT_LE(MaxDifference(out, Pixels(c.spec)), 4);
        } else {
            EXPECT_GT(MaxDifference(out, Pixels(c.spec)), 20);
        }
    }
}

TEST(DCTDecodeTest, HeaderFirstThenRowByRowThenSourceBehindTheImage) {
    const std::string jpeg = EncodeJpeg(JpegSpec{});
    auto source = Source("junk\xFF" + jpeg + "TAIL", 4096);
    Filter* raw = source.get();
    DCTDecode f(std::move(source));
    EXPECT_EQ(f.GetNumComponents(), 3);
    EXPECT_EQ(f.Size(), 48u);  // the first row
    FilterReader reader(&f);
    std::string all = DecodeAll(f);
    EXPECT_EQ(all.size(), 16u * 8 * 3);
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_EQ(f.Size(), 0u);
    // The source stands just behind the end-of-image marker.
    EXPECT_EQ(DecodeAll(*raw), "TAIL");
}

TEST(DCTDecodeTest, TruncatedDataDecodesToFullHeightWithAWarning) {
    JpegSpec big;
    big.width = 64;
    big.height = 64;
    const std::string jpeg = EncodeJpeg(big);
    Common::WarningCapture warnings;
    DCTDecode f(Source(jpeg.substr(0, jpeg.size() / 2), 100));
    EXPECT_EQ(DecodeAll(f).size(), 64u * 64 * 3);
    EXPECT_TRUE(warnings.Contains("Premature end of JPEG data"));
}

// A source that fails on its second window.
class FailingSource : public testing::ChunkSource {
public:
    using ChunkSource::ChunkSource;
    UInt64 Process() override {
        if (m_process_calls == 1) KZR_FAIL("device gone");
        return ChunkSource::Process();
    }
};

TEST(DCTDecodeTest, FailuresBecomeOurExceptions) {
    // libjpeg's own error: no JPEG at all.
    {
        DCTDecode f(Source("this is no JPEG"));
        try {
            f.Size();
            FAIL() << "no exception";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetFunction(), "Initialize");
            EXPECT_NE(std::string(e.GetMessage()).find("JPEG"), std::string::npos) << e.GetMessage();
        }
    }
    // The source's failure comes through unchanged, across libjpeg.
    {
        DCTDecode f(std::make_unique<FailingSource>(EncodeJpeg(JpegSpec{}), 20));
        try {
            DecodeAll(f);
            FAIL() << "no exception";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "device gone");
        }
    }
}

TEST(DCTDecodeTest, HeaderSizesBeyondTheLimitFailBeforeDecoding) {
    // The frame header of a 16 x 8 image made to claim 65000 x 65000.
    std::string jpeg = EncodeJpeg(JpegSpec{});
    const std::size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    jpeg[sof + 5] = jpeg[sof + 7] = static_cast<char>(65000 >> 8);
    jpeg[sof + 6] = jpeg[sof + 8] = static_cast<char>(65000 & 0xFF);
    DCTDecode f(Source(jpeg, 4096));
    EXPECT_THROW(f.GetNumComponents(), Common::Exception);
}

}  // namespace
}  // namespace kzr::Filters

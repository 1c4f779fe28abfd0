// The blends of a render onto the rows of a raster output stream: empty and
// painted stream pixels over each paper, unpremultiplication, the
// separation tints, cancelling, a stream that cannot begin, and the
// checkerboard's squares.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceFixture.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RenderBufferConvert.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"

namespace render_stream_blend_test {

using namespace kzr;
using namespace kzr::PDF;
using Bytes = std::vector<UInt8>;

// Rows of 4-byte pixels in memory; the stored rows are counted.
class MemoryRows : public iRGBAPixRowIterator {
public:
    // The pixel vector has to hold width * height * 4 bytes, because GetRow indexes it without a
    // check.
    MemoryRows(UInt32 width, UInt32 height, Bytes pixels) : m_width(width), m_height(height), m_pixels(std::move(pixels)) {}
    // Rewinds to the first row. With a height of zero it returns false, which is how the test
    // further down gets a stream that cannot begin.
    bool Begin() override {
        m_row = 0;
        return m_height > 0 && m_can_begin;
    }
    // The row index stops at m_height, so further calls after the last row keep returning false
    // and AtEnd stays true.
    bool Next() override {
        if (m_row < m_height) ++m_row;
        return m_row < m_height;
    }
    bool AtEnd() const override { return m_row >= m_height; }
    const UInt8* GetConstRow(UInt32& pixels) override { return GetRow(pixels); }
    // The returned pointer leads straight into m_pixels, so a blend changes the stored bytes
    // before any flush. It may be called only while a row is current: at the end the index lies
    // past the vector.
    UInt8* GetRow(UInt32& pixels) override {
        pixels = m_width;
        return &m_pixels[size_t(m_row) * m_width * 4];
    }
    // Nothing needs copying, since writes already went to m_pixels. The count is what tells a
    // finished row from one that was abandoned.
    void FlushRow() override { ++m_flushed; }

    UInt32 m_width, m_height, m_row = 0;
    Bytes m_pixels;
    UInt32 m_flushed = 0;
    bool m_can_begin = true;
};

// The band borrows the vector's memory, so the vector must outlive it. The stride is in bytes.
RenderBand Band(const Bytes& pixels, Int32 w, Int32 h, Int64 stride) { return {pixels.data(), w, h, stride}; }

TEST(PutBGRAOnBGRABlendRow, EmptyAndPaintedStreamPixelsOverEachPaper) {
    // Render pixels: opaque red, half-alpha blue (premultiplied), empty.
    const Bytes render = {0, 0, 255, 255, 128, 0, 0, 128, 0, 0, 0, 0};
    struct Case {
        const char* what;
        StreamBackground bg;
        UInt32 flags;
        Bytes stream, want;
    };
    StreamBackground solid;
    solid.kind = kBackgroundSolid;
    const UInt8 paper[4] = {20, 40, 60, 255};  // blue, green, red
    std::copy(paper, paper + 4, solid.bgra);
    StreamBackground checker;
    checker.kind = kBackgroundChecker;
    checker.x = 1;  // column 1 is the first of a 204 square, column 0 lies in a 253 one
    // A stream pixel with alpha above zero is blended over the background colour, not over its own
    // colour: the solid case starts from white pixels yet gives blue 128 + mul(20, 127) = 138.
    // Where the stream is empty no paper is added, and where the render is empty the stream pixel
    // stays as it was, such as 9, 9, 9, 100. Unpremultiplying divides by the united alpha: 127 *
    // 255 / 178 = 181, while blue is held at 255.
    const std::vector<Case> cases = {
        {"onto empty pixels", {}, 0, Bytes(12, 0), {0, 0, 255, 255, 128, 0, 0, 128, 0, 0, 0, 0}},
        {"empty, unpremultiplied", {}, kStreamUnpremultiply, Bytes(12, 0),
         {0, 0, 255, 255, 255, 0, 0, 128, 0, 0, 0, 0}},
        // White paper: mul(255, 127) = 127 added.
        {"white paper", {}, 0, Bytes(12, 255), {0, 0, 255, 255, 255, 127, 127, 255, 255, 255, 255, 255}},
        {"solid paper", solid, 0, Bytes(12, 255), {0, 0, 255, 255, 138, 20, 30, 255, 255, 255, 255, 255}},
        {"checkerboard", checker, 0, Bytes(12, 255), {0, 0, 255, 255, 230, 102, 102, 255, 255, 255, 255, 255}},
        // Over a stream pixel of alpha 100: union(128, 100) = 178.
        {"translucent stream pixel", {}, 0, {9, 9, 9, 100, 9, 9, 9, 100, 9, 9, 9, 100},
         {0, 0, 255, 255, 255, 127, 127, 178, 9, 9, 9, 100}},
        {"translucent, unpremultiplied", {}, kStreamUnpremultiply, {9, 9, 9, 100, 9, 9, 9, 100, 9, 9, 9, 100},
         {0, 0, 255, 255, 255, 181, 181, 178, 9, 9, 9, 100}},
    };
    for (const Case& c : cases) {
        MemoryRows rows(3, 1, c.stream);
        PutBGRAOnBGRABlendRow(rows, Band(render, 3, 1, 12), 0, c.bg, nullptr, c.flags, nullptr, nullptr);
        EXPECT_EQ(rows.m_pixels, c.want) << c.what;
        EXPECT_EQ(rows.m_flushed, 1u) << c.what;
    }
}

TEST(PutBGRAOnBGRABlendRow, RowsFromTheFirstBandRowUntilEitherEnds) {
    // Three band rows of one pixel, gray levels 10, 20, 30.
    const Bytes render = {10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255};
    // The stream has four rows, but starting at band row 1 leaves two to blend. The last two
    // stream rows must stay zero and unflushed.
    MemoryRows rows(1, 4, Bytes(16, 0));
    PutBGRAOnBGRABlendRow(rows, Band(render, 1, 3, 4), 1, {}, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(rows.m_pixels, (Bytes{20, 20, 20, 255, 30, 30, 30, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(rows.m_flushed, 2u);

    // The flag is set before the call, so not even the first row may be flushed.
    const CancelFlag cancel = 1;
    MemoryRows cancelled(1, 4, Bytes(16, 0));
    PutBGRAOnBGRABlendRow(cancelled, Band(render, 1, 3, 4), 0, {}, nullptr, 0, nullptr, &cancel);
    EXPECT_EQ(cancelled.m_flushed, 0u) << "the row in progress is not stored";

    for (bool cmyka : {false, true}) {
        MemoryRows none(1, 0, {});
        try {
            if (cmyka)
                PutCMYKAOnBGRABlendRow(none, Band(render, 1, 3, 4), 0, {}, nullptr, 0, nullptr, nullptr);
            else
                PutBGRAOnBGRABlendRow(none, Band(render, 1, 3, 4), 0, {}, nullptr, 0, nullptr, nullptr);
            // Reached when the call returns without throwing; the test then fails here instead of
            // passing silently.
            ADD_FAILURE() << "a stream without rows is reported";
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::string(e.GetMessage()).find("Unable to initialize file for raster output"),
                      std::string::npos);
        }
    }
}

// Each render pixel has five bytes, four inks and alpha, so three take 15 bytes and one padding
// byte makes the stride of 16.
TEST(PutCMYKAOnBGRABlendRow, InksConvertedIntoFileOrder) {
    // Complemented inks premultiplied: full cyan opaque; half-alpha magenta
    // (ink 255 at alpha 128: value 0); empty.
    const Bytes render = {0, 255, 255, 255, 255, 128, 0, 128, 128, 128, 0, 0, 0, 0, 0, 0};
    UInt8 white_inks[4];
    BackgroundToCMYK(StreamBackground{}, white_inks);
    ASSERT_EQ(Bytes(white_inks, white_inks + 4), Bytes(4, 0)) << "white paper has no ink";
    // Takes plain inks, not complemented ones, and returns red, green, blue. Expected colours come
    // from the library's own conversion, so the test checks the blend and not particular CMYK
    // values.
    auto rgb_of = [](std::initializer_list<UInt8> inks) {
        const Bytes k(inks);
        UInt8 rgb[3];
        ColorSpace::CreateDeviceCMYK().Convert2RGB(k.data(), 4, rgb);
        return Bytes(rgb, rgb + 3);
    };
    // Rounded a * b / 255 without a division: mul(255, 127) has t = 32513, and (32513 + 127) >> 8
    // = 127.
    auto mul = [](UInt32 a, UInt32 b) { const UInt32 t = a * b + 128; return UInt8((t + (t >> 8)) >> 8); };
    const Bytes cyan = rgb_of({255, 0, 0, 0});
    const Bytes magenta = rgb_of({0, 255, 0, 0});
    // Over white paper: ink 255 - p - mul(255, 127) of the magenta pixel = 0, 128, 0, 0.
    const Bytes half_magenta = rgb_of({0, 128, 0, 0});

    // On an empty stream the converted colour is scaled by the render's alpha of 128 and no paper
    // shows through.
    MemoryRows empty(3, 1, Bytes(12, 0));
    PutCMYKAOnBGRABlendRow(empty, Band(render, 3, 1, 16), 0, {}, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(empty.m_pixels, (Bytes{cyan[0], cyan[1], cyan[2], 255, mul(magenta[0], 128), mul(magenta[1], 128),
                                     mul(magenta[2], 128), 128, 0, 0, 0, 0}));

    MemoryRows divided(3, 1, Bytes(12, 0));
    PutCMYKAOnBGRABlendRow(divided, Band(render, 3, 1, 16), 0, {}, nullptr, kStreamUnpremultiply, nullptr, nullptr);
    // The division works on the already rounded product, so a colour may not come back exactly:
    // 254 becomes 127 at alpha 128, then 253.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(divided.m_pixels[size_t(4 + c)], std::min(255, mul(magenta[size_t(c)], 128) * 255 / 128)) << c;

    // White paper makes the result opaque, so the unpremultiply flag leaves the colours as they
    // are.
    MemoryRows painted(3, 1, Bytes(12, 255));
    PutCMYKAOnBGRABlendRow(painted, Band(render, 3, 1, 16), 0, {}, nullptr, kStreamUnpremultiply, nullptr, nullptr);
    EXPECT_EQ(painted.m_pixels, (Bytes{cyan[0], cyan[1], cyan[2], 255, half_magenta[0], half_magenta[1],
                                       half_magenta[2], 255, 255, 255, 255, 255}));
}

TEST(ConvertRenderBuffer, AStreamTakesTheRenderWithTheSeparationTints) {
    // The function is linear between C0 and C1, so full tint gives RGB 1, 0.2, 0. On white that is
    // stored as blue 0, green 51, red 255.
    kzr::PDF::testing::ColorSpaceDoc doc(
        {{5, "[/Separation /Gold /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0.2 0] /N 1 >>]"}});
    // Two opaque white render pixels; Gold at full tint on the second.
    const Bytes render(8, 255);
    RenderingBuffer rbuf(const_cast<UInt8*>(render.data()), 2, 1, 8);
    PlaneList planes;
    auto plane = std::make_unique<SeparationPlane>();
    plane->name = "Gold";
    plane->colour_space = ColorSpace(doc.Obj(5));
    plane->component = 0;
    // The plane has one tint byte per pixel. They are assigned after Resize, and before the plane
    // is moved into the list, which leaves the local pointer null.
    plane->Resize(2, 1);
    plane->data = {0, 255};
    planes.Append(std::move(plane));
    PixFmt pf;
    pf.Attach(&rbuf);
    // The pixel format keeps a plain pointer to the list, so the list must live as long as it is
    // used.
    pf.m_planes = &planes;

    MemoryRows rows(2, 1, Bytes(8, 0));
    RenderBufferOutput out;
    out.width = 2;
    out.height = 1;
    RenderBufferSource src{render.data(), 2, 1, 8, kRenderBGRA};
    RenderBufferOptions o;
    o.stream = &rows;
    o.separations = &pf;
    ASSERT_TRUE(ConvertRenderBuffer(out, src, o)) << "no output buffer is needed with a stream";
    EXPECT_EQ(rows.m_pixels, (Bytes{255, 255, 255, 255, 0, 51, 255, 255}));
    EXPECT_EQ(planes.Count(), 1u) << "the conversion leaves the planes";

    o.stream = nullptr;
    EXPECT_FALSE(ConvertRenderBuffer(out, src, o)) << "no buffer and no stream";
}

TEST(CheckerGray, SquaresFromTheOrigin) {
    struct Case {
        Int32 x, y;
        UInt8 want;
    };
    // With the origin at 3, 5 the squares are 7 wide: columns 3 to 9 and rows 5 to 11 form the
    // first 204 one. Crossing one edge gives 253, crossing both gives 204 again. Column 2 checks
    // that offsets left of the origin round down: -1 / 7 cut towards zero would join the first
    // square.
    const std::vector<Case> cases = {{3, 5, 204}, {10, 5, 253}, {2, 5, 253}, {10, 12, 204}, {9, 11, 204}, {9, 12, 253}};
    for (const Case& c : cases) EXPECT_EQ(CheckerGray(c.x, c.y, 3, 5), c.want) << c.x << ", " << c.y;
}

}  // namespace render_stream_blend_test

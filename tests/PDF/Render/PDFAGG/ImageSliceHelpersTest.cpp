// The shared pieces of the image-slice renderers: the blend-weight rounding,
// the level row blends (vector and byte paths against the formula), the
// test for a second drawable plane, the sampling source and colour cache set-up, and the
// image renderer's option flags.
#include "PDF/Render/PDFAGG/ImageSliceHelpers.h"

#include <gtest/gtest.h>

#include <vector>

#include "Common/Matrix2D.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Render/PDFAGG/ImageRenderer.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderer.h"
#include "PDF/Render/PDFAGG/PixFmt.h"

using namespace kzr;
using namespace kzr::PDF;

namespace {

// The weight w counts 256ths of the lower row and must not exceed 256, or 256 - w would wrap. Both
// products together reach at most 256 * 255, so the shifted sum fits a byte. The division
// truncates: w = 255 with lower 255 and upper 0 gives 65025 >> 8 = 254.
UInt8 SliceBlendRef(UInt32 w, UInt8 lower, UInt8 upper) { return UInt8((w * lower + (256 - w) * upper) >> 8); }

// 16-byte aligned rows with room for an offset start.
struct AlignedRow {
    // The 48 spare bytes cover up to 15 lost to alignment plus the offset, so n bytes stay in
    // bounds for offsets up to 33.
    explicit AlignedRow(size_t n) : bytes(n + 48) {}
    UInt8* At(size_t offset)
    {
        // Rounds the start up to a multiple of 16 before adding the offset. An address ending in 8
        // moves on by 8; an aligned one gives (16 - 0) & 15 = 0 and stays. An offset of 3 is
        // therefore certain to be misaligned.
        auto p = reinterpret_cast<std::uintptr_t>(bytes.data());
        return bytes.data() + ((16 - (p & 15)) & 15) + offset;
    }
    std::vector<UInt8> bytes;
};

// A plane that passes as drawable, for tests to spoil or adjust one field at a time. A row uses 3
// x 4 = 12 of its 16 stride bytes. The plane points at the caller's data, which must outlive it.
SourceBitmap DrawablePlane(const UInt8* data)
{
    SourceBitmap p;
    p.m_rows = 2;
    p.m_width = 3;
    p.m_channels = 4;
    p.m_bits = 8;
    p.m_stride = 16;
    p.mp_rows = data;
    return p;
}

}  // namespace

TEST(RoundBlendWeight, HalvesGoAwayFromZero)
{
    struct Case {
        double x;
        float f;
        UInt32 i;
    };
    // Negative inputs fix the integer half as the rounded value wrapped to 32 bits: -0.5 rounds to
    // -1, stored as 0xFFFFFFFF. For -0.49 the float may be either zero, since -0.0 compares equal
    // to 0.0.
    const Case cases[] = {
        {0.0, 0.0f, 0u},       {-0.0, 0.0f, 0u},        {0.49, 0.0f, 0u},      {0.5, 1.0f, 1u},
        {127.5, 128.0f, 128u}, {127.49, 127.0f, 127u},  {254.5, 255.0f, 255u}, {255.0, 255.0f, 255u},
        {2.5, 3.0f, 3u},       {-0.5, -1.0f, 0xFFFFFFFFu}, {-1.5, -2.0f, 0xFFFFFFFEu}, {-0.49, 0.0f, 0u},
    };
    for (const Case& c : cases) {
        const RoundedWeight r = RoundBlendWeight(c.x);
        EXPECT_EQ(r.m_float, c.f) << c.x;
        EXPECT_EQ(r.m_int, c.i) << c.x;
    }
}

TEST(BlendLevelRows, WeightEnds)
{
    AlignedRow lo(32), up(32), out(32);
    for (int i = 0; i < 32; ++i) {
        lo.At(0)[i] = 255;
        up.At(0)[i] = 0;
    }
    // Weight 1 becomes 255 and not 256, so even at this end the upper row keeps 1/256 of the say.
    // Eight pixels of 4 channels fill the 32 bytes checked.
    BlendLevelRows4(1.0f, lo.At(0), up.At(0), out.At(0), 8);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out.At(0)[i], 254) << i;  // (255 * 255) >> 8

    for (int i = 0; i < 32; ++i) {
        lo.At(0)[i] = UInt8(i * 7);
        up.At(0)[i] = UInt8(250 - i * 3);
    }
    // Weight 0 is exact, unlike the other end: 256 * upper >> 8 is upper again. Neither pattern
    // wraps in 32 bytes, as they end at 217 and 157.
    BlendLevelRows1(0.0f, lo.At(0), up.At(0), out.At(0), 32);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out.At(0)[i], up.At(0)[i]) << i;
    // Weights past the ends are taken as the ends.
    BlendLevelRows1(-3.0f, lo.At(0), up.At(0), out.At(0), 32);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out.At(0)[i], up.At(0)[i]) << i;
    // Weight 7 is held to 1, so the reference uses 255; unclamped it would be 1785 and 256 - w
    // would wrap.
    BlendLevelRows1(7.0f, lo.At(0), up.At(0), out.At(0), 32);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out.At(0)[i], SliceBlendRef(255, lo.At(0)[i], up.At(0)[i])) << i;
}

TEST(BlendLevelRows, VectorAndBytePathsGiveTheFormula)
{
    // 4 x 5 pixels is 16 bytes by vector and 4 singly; the offset rows take
    // the byte path for all of them.
    const float weights[] = {0.0f, 0.1f, 0.5f, 0.498f, 0.75f, 1.0f};
    // The counts include an empty row, where the calls must simply return, and lengths that are no
    // multiple of 16 bytes, which leave a tail after the vector part.
    const UInt64 pixel_counts[] = {0, 1, 3, 5, 16, 37};
    for (int channels : {1, 4, 5}) {
        for (UInt64 pixels : pixel_counts) {
            const size_t n = size_t(pixels) * channels;
            for (size_t offset : {size_t(0), size_t(3)}) {
                for (float wt : weights) {
                    AlignedRow lo(n), up(n), out(n);
                    // Both patterns wrap modulo 256, so long rows still vary from byte to byte.
                    // The lower one climbs and the upper one falls, which shows up swapped
                    // arguments.
                    for (size_t i = 0; i < n; ++i) {
                        lo.At(offset)[i] = UInt8(i * 37 + 11);
                        up.At(offset)[i] = UInt8(255 - i * 13);
                    }
                    if (channels == 1) BlendLevelRows1(wt, lo.At(offset), up.At(offset), out.At(offset), pixels);
                    if (channels == 4) BlendLevelRows4(wt, lo.At(offset), up.At(offset), out.At(offset), pixels);
                    if (channels == 5) BlendLevelRows5(wt, lo.At(offset), up.At(offset), out.At(offset), pixels);
                    // The expected weight goes through the same rounding as the blend: 0.5 gives
                    // 127.5 and so 128, while 0.498 gives about 126.99 and so 127.
                    const UInt32 w = RoundBlendWeight(255.0 * wt).m_int;
                    for (size_t i = 0; i < n; ++i) {
                        ASSERT_EQ(out.At(offset)[i], SliceBlendRef(w, lo.At(offset)[i], up.At(offset)[i]))
                            << "channels " << channels << " pixels " << pixels << " offset " << offset << " weight "
                            << wt << " byte " << i;
                    }
                    // Into the lower row itself.
                    std::vector<UInt8> expect(out.At(offset), out.At(offset) + n);
                    // The expected bytes were copied out beforehand because this call overwrites
                    // the lower row. It holds only if each block is read before its result is
                    // stored. The upper row stays untouched.
                    if (channels == 4) {
                        BlendLevelRows4(wt, lo.At(offset), up.At(offset), lo.At(offset), pixels);
                        EXPECT_EQ(std::vector<UInt8>(lo.At(offset), lo.At(offset) + n), expect);
                    }
                }
            }
        }
    }
}

TEST(ImageSliceSecondPlane, EachPlaneNeedsBitsDataAndAUsableFormat)
{
    const UInt8 data[64] = {};
    struct Case {
        const char* what;
        void (*spoil)(SourceBitmap&);
    };
    // The format limits lie on both sides of zero: 127 is accepted below, 128 is not, and -128
    // arrives as the unsigned 4294967168.
    const Case cases[] = {
        {"no bits", [](SourceBitmap& p) { p.m_bits = 0; }},
        {"no data", [](SourceBitmap& p) { p.mp_rows = nullptr; }},
        {"format 128", [](SourceBitmap& p) { p.m_format = 128; }},
        {"format -128", [](SourceBitmap& p) { p.m_format = static_cast<UInt32>(-128); }},
    };
    ImageSlice slice;
    slice.m_plane0 = DrawablePlane(data);
    slice.m_plane1 = DrawablePlane(data);
    slice.m_plane1.m_format = 127;
    slice.m_plane1.m_bits = 3;  // an odd depth still has bits
    // The unspoiled pair has to pass first; otherwise the failures below would prove nothing about
    // the single field each case changes.
    EXPECT_TRUE(slice.HasSecondPlane());
    for (const Case& c : cases) {
        for (int which = 0; which < 2; ++which) {
            // A fresh copy for each plane and case keeps one spoiled field from hiding the effect
            // of the next.
            ImageSlice s = slice;
            c.spoil(which == 0 ? s.m_plane0 : s.m_plane1);
            EXPECT_FALSE(s.HasSecondPlane()) << c.what << " in plane " << which;
        }
    }
}

TEST(SetUpSpanSource, CopiesThePlaneAndMapsDevicePixels)
{
    const UInt8 data[64] = {};
    PixFmt pixf;  // 3 channels
    SourceBitmap plane = DrawablePlane(data);
    // A depth of 12 is not passed on; the source must report kBadBits in its place.
    plane.m_bits = 12;
    plane.m_first_row = 40;
    plane.m_image_rows = 90;
    plane.m_image_width = 30;
    plane.m_format = 9;
    // Each plane pixel is 2 device pixels wide and 4 high.
    const double scale[6] = {2, 0, 0, 4, 10, 20};
    std::copy(scale, scale + 6, plane.m_matrix);

    SliceSpanSource src;
    // A leftover count, so that the zero expected after set-up shows that a reused source is
    // cleared.
    src.m_counters[1] = 5;
    SetUpSpanSource(src, plane, pixf, nullptr);
    EXPECT_EQ(src.m_rows, 2u);
    EXPECT_EQ(src.m_width, 3u);
    EXPECT_EQ(src.m_channels, 4u);
    EXPECT_EQ(src.m_bits, SourceBitmap::kBadBits);
    EXPECT_EQ(src.m_stride, 16u);
    EXPECT_EQ(src.mp_data, data);
    EXPECT_EQ(src.m_first_row, 40u);
    EXPECT_EQ(src.m_image_rows, 90u);
    EXPECT_EQ(src.m_counters[1], 0u);
    EXPECT_TRUE(src.m_has_alpha);
    EXPECT_EQ(src.m_offset_x, 0.5);
    EXPECT_EQ(src.m_offset_y_sub, 128);
    // The inverse of the plane matrix: device x = 2 * px + 10 gives px = x / 2 - 5, and device y =
    // 4 * py + 20 gives py = y / 4 - 5.
    EXPECT_DOUBLE_EQ(src.m_device_to_plane.sx, 0.5);
    EXPECT_DOUBLE_EQ(src.m_device_to_plane.sy, 0.25);
    EXPECT_DOUBLE_EQ(src.m_device_to_plane.tx, -5.0);
    EXPECT_DOUBLE_EQ(src.m_device_to_plane.ty, -5.0);
    // Steps are in 1/256 of a plane pixel for one device pixel to the right: 0.5 * 256 = 128 along
    // the row and none across rows. The half-pixel offset of 128 above uses the same unit.
    EXPECT_DOUBLE_EQ(src.m_step_x, 128.0);
    EXPECT_DOUBLE_EQ(src.m_step_y, 0.0);

    // A quarter turn: one device pixel right is half a plane row up.
    const double turn[6] = {0, 2, -2, 0, 0, 0};
    // This matrix maps plane (px, py) to device (-2 * py, 2 * px), so py = -x / 2 and the row step
    // is -0.5 * 256 = -128.
    std::copy(turn, turn + 6, plane.m_matrix);
    plane.m_format = 8;
    SetUpSpanSource(src, plane, pixf, nullptr);
    EXPECT_NEAR(src.m_step_x, 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(src.m_step_y, -128.0);
    // Format 8 must switch off the alpha flag that format 9 set on this same source.
    EXPECT_FALSE(src.m_has_alpha);

    // With no image width the steps fall back to 1 and 1 whatever the matrix says; the quarter
    // turn still in place would otherwise give 0 and -128.
    plane.m_image_width = 0;
    SetUpSpanSource(src, plane, pixf, nullptr);
    EXPECT_EQ(src.m_step_x, 1.0);
    EXPECT_EQ(src.m_step_y, 1.0);
}

TEST(SetUpSpanSource, FixedPixelByChannelCount)
{
    const UInt8 data[16] = {};
    PixFmt pixf;
    struct Case {
        UInt32 channels;
        UInt8 fixed[5];
    };
    const Case cases[] = {
        {3, {255, 0, 255, 255, 0}},
        {4, {0, 255, 0, 255, 255}},
        {1, {0, 255, 0, 0, 0}},
        {5, {0, 255, 0, 0, 0}},
    };
    // The destination keeps its 3 channels throughout, so the plane's channel count alone picks
    // the pixel. All five bytes are compared, also those past the plane's own channels.
    for (const Case& c : cases) {
        SourceBitmap plane = DrawablePlane(data);
        plane.m_channels = c.channels;
        SliceSpanSource src;
        SetUpSpanSource(src, plane, pixf, nullptr);
        EXPECT_EQ(std::vector<UInt8>(src.m_fixed_pixel, src.m_fixed_pixel + 5), std::vector<UInt8>(c.fixed, c.fixed + 5))
            << c.channels;
    }
}

TEST(SetUpColourCache, TableUnlessTheDestinationPaintsSpots)
{
    SliceColourCache cache;
    SetUpColourCache(cache, 3, nullptr, false);
    ASSERT_TRUE(cache.m_table.has_value());
    EXPECT_EQ(cache.m_table->GetEntrySize(), 3);
    // This check has to come before GetEntry, which fills the entry it returns and would make
    // value 200 fail here.
    for (int v = 0; v < 256; ++v) ASSERT_FALSE(cache.m_table->IsFilled(UInt8(v)));
    const UInt8* e = cache.m_table->GetEntry(200);  // no space: gray levels
    EXPECT_EQ(e[0], 200);
    EXPECT_EQ(e[2], 200);
    EXPECT_TRUE(cache.m_table->IsFilled(200));

    // Spot planes must drop the table left by the first set-up. With a null colour space neither
    // base flag may be set.
    SetUpColourCache(cache, 3, nullptr, true);
    EXPECT_TRUE(cache.m_spot_planes);
    EXPECT_FALSE(cache.m_separation_base);
    EXPECT_FALSE(cache.m_devicen_base);
    EXPECT_FALSE(cache.m_table.has_value());

    // Set up again after a use: every value unfilled.
    SetUpColourCache(cache, 4, nullptr, false);
    ASSERT_TRUE(cache.m_table.has_value());
    EXPECT_FALSE(cache.m_table->IsFilled(200));
    // With 4 channels and no colour space the last byte is the complement of the value: 255 - 10 =
    // 245.
    EXPECT_EQ(cache.m_table->GetEntry(10)[3], 245);

    // The span source sizes its cache by the destination's channels and
    // asks about spots through the destination's spot colorant count.
    const UInt8 data[16] = {};
    PixFmt pixf;
    pixf.SetLayout(4);
    SliceSpanSource src;
    SetUpSpanSource(src, DrawablePlane(data), pixf, nullptr);
    ASSERT_TRUE(src.m_cache.m_table.has_value());
    EXPECT_EQ(src.m_cache.m_table->GetEntrySize(), 4);
    // Only the spot count changes between the two set-ups, so it alone must make the reused source
    // give up its table.
    pixf.m_spot_count = 2;
    SetUpSpanSource(src, DrawablePlane(data), pixf, nullptr);
    EXPECT_FALSE(src.m_cache.m_table.has_value());
}

namespace {

// Stubs for the virtual methods, just enough to create an object; the flag handling under test is
// inherited from ImageRenderer.
class FlagsOnlyImageRenderer final : public ImageRenderer {
public:
    explicit FlagsOnlyImageRenderer(UInt32 flags) : ImageRenderer(flags) {}
    bool RenderImage(const Common::Matrix2D&, Element&) override { return true; }
    ImageRenderer* SetElementSource(IElementReader*) override { return this; }
    ImageRenderer* GetImpl() override { return this; }
    const char* GetName() const override { return "flags only"; }
    void TrimMemory() override {}
    void ReleaseMemory() override {}
};

}  // namespace

TEST(ImageRenderer, SetFlagSetsOrClearsTheMaskBits)
{
    FlagsOnlyImageRenderer r(0x5);
    ImageRenderer& base = r;
    // Setting ORs the mask in: 0x05 with 0x22 is 0x27. Clearing 0x21 then removes bits 0 and 5 and
    // leaves 0x06.
    base.SetFlag(0x22, true);
    EXPECT_EQ(base.GetFlags(), 0x27u);
    base.SetFlag(0x21, false);
    EXPECT_EQ(base.GetFlags(), 0x06u);
    // Bit 1 is already set, so setting it again must change nothing, which a toggle would fail.
    // The empty mask below is likewise a no-op.
    base.SetFlag(0x2, true);
    EXPECT_EQ(base.GetFlags(), 0x06u);
    base.SetFlag(0x0, false);
    EXPECT_EQ(base.GetFlags(), 0x06u);
}

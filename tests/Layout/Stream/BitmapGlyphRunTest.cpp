// Glyph runs of the bitmap output handler: the font-instance map, and runs
// drawn in colour into attached sinks (placement against the baseline, sinks
// that hold only part of a run, glyphs the face lacks, hostile sizes).
#include "Layout/Stream/BitmapWritingContentStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FontSupport/FontRequest.h"
#include "Layout/Paginate/LayoutFontFixture.h"
#include "Layout/Stream/LayoutBitmapSink.h"
#include "Layout/Stream/PixArrayAlphaSink.h"
#include "Layout/Stream/PixArrayBGRASink.h"

namespace kzr::Layout {
namespace {

TEST(BitmapFontInstanceMap, ProbesFindEveryKeyAndTheTableDoublesAtHalfLessOne) {
    BitmapFontInstanceMap map(1024);
    EXPECT_EQ(map.Slots(), 2048u);
    EXPECT_EQ(map.Find(7), -1);
    EXPECT_EQ(map.Find(BitmapFontInstanceMap::kEmptyKey), -1);
    EXPECT_THROW(map.Insert(BitmapFontInstanceMap::kEmptyKey, 1), Common::Exception);
    // Every key on the same home slot: the probes must still reach them all.
    for (Int32 i = 0; i < 1023; ++i) map.Insert(UInt64(i) * 4096 + 5, i);
    EXPECT_EQ(map.Count(), 1023u);
    EXPECT_EQ(map.Slots(), 2048u);
    map.Insert(5, 77);  // present: replaced, no growth
    EXPECT_EQ(map.Count(), 1023u);
    EXPECT_EQ(map.Slots(), 2048u);
    map.Insert(3, 1023);  // the count is 2048 / 2 - 1: doubles first
    EXPECT_EQ(map.Slots(), 4096u);
    EXPECT_EQ(map.Find(5), 77);
    for (Int32 i = 1; i < 1023; ++i) ASSERT_EQ(map.Find(UInt64(i) * 4096 + 5), i) << i;
    EXPECT_EQ(map.Find(3), 1023);
    EXPECT_EQ(map.Find(4096), -1);
    map.Clear();
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(map.Find(3), -1);
}

// A colour sink over white pixels whose area may start anywhere.
struct GlyphTestSink {
    GlyphTestSink(Int32 x, Int32 y, Int32 w, Int32 h)
        : m_x(x), m_y(y), m_w(w), m_h(h), m_pixels(size_t(w) * h, 0xFFFFFFFFu), m_sink(m_pixels.data(), x, y, w, h, w) {}
    // Sink coordinates; white outside the area.
    UInt32 At(Int32 x, Int32 y) const { return m_sink.At(x, y, 0xFFFFFFFFu); }
    Int32 m_x, m_y, m_w, m_h;
    std::vector<UInt32> m_pixels;
    PixArrayBGRASink m_sink;
};

class BitmapGlyphRun : public test::LayoutFontFixture {
protected:
    void SetUp() override {
        test::LayoutFontFixture::SetUp();
        if (IsSkipped()) return;
        m_face = MakeFace();
    }
    // Text state and font as the layout sends them: the size in the state,
    // the face at the layout's own size.
    void SetText(BitmapWritingContentStream& out, double points, UInt32 color, FT::FreeTypeFace* face = nullptr) {
        TextState state;
        state.m_font_size = static_cast<Int32>(points * 40);
        state.m_fill_color = color;
        out.SetTextState(state);
        FontRequest request;
        const Int32 metrics[3] = {0, 0, 0};
        out.SetFont(request, metrics, reinterpret_cast<FreeTypeFace*>(face ? face : m_face.get()));
    }
    // "HHH" from the face's map, 10 pt apart at any size.
    std::vector<PositionedGlyph> Run(const char* text = "HHH") const {
        std::vector<PositionedGlyph> run;
        Int32 x = 0;
        for (const char* c = text; *c; ++c) {
            PositionedGlyph g;
            g.m_x = x;
            g.m_glyph = static_cast<Int32>(m_face->GetGlyphIndex(UInt32(*c)));
            g.m_advance = 400;
            g.m_character = *c;
            g.m_byte_count = 1;
            x += 400;
            run.push_back(g);
        }
        return run;
    }
    static void Draw(BitmapWritingContentStream& out, const std::vector<PositionedGlyph>& run) {
        out.AddGlyphs(PositionedGlyphSpan{run.data(), static_cast<UInt32>(run.size())});
    }

    FT::FreeTypeFacePtr m_face;
};

bool GlyphInk(UInt32 pixel) { return (pixel & 0xFFFFFF) != 0xFFFFFF; }

TEST_F(BitmapGlyphRun, RunsSitOnTheBaselineInTheTextColour) {
    // 72 dpi: one pixel is 40 units; 20 pt text with its baseline at y = 40.
    BitmapWritingContentStream out(nullptr, nullptr, 72);
    LayoutBitmapSink& canvas = out.AttachPageCanvases();
    out.BeginPage(120 * 40, 60 * 40);
    SetText(out, 20, 0xFFFF0000u);
    out.MoveTo(10 * 40, 40 * 40);
    Draw(out, Run());
    out.EndPage();
    const PixelRegion view = canvas.CanvasView(0);
    ASSERT_EQ(view.m_width, 120);
    ASSERT_EQ(view.m_height, 60);
    Int32 top = 60, bottom = -1, left = 120, right = -1;
    bool red = true;
    for (Int32 y = 0; y < 60; ++y)
        for (Int32 x = 0; x < 120; ++x) {
            const UInt8* p = view.mp_data + Int64(y) * view.m_stride + x * 4;
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
            top = std::min(top, y), bottom = std::max(bottom, y);
            left = std::min(left, x), right = std::max(right, x);
            if (p[2] < 250 || p[0] != p[1]) {  // B, G, R: red blended over white
                if (red) ADD_FAILURE() << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
                red = false;
            }
        }
    // DejaVu's H: cap height 0.729 em, flat on the baseline, 0.1 em from
    // its left; three of them 10 pt apart.
    EXPECT_EQ(bottom, 39);
    EXPECT_NEAR(top, 40 - 14.6, 1.0);
    EXPECT_NEAR(left, 10 + 2, 1.0);
    EXPECT_NEAR(right, 10 + 20 + 13, 1.5);
    EXPECT_TRUE(red) << "a pixel is not red over white";
}

TEST_F(BitmapGlyphRun, EachPageHasItsOwnCanvasClearedToWhite) {
    BitmapWritingContentStream out(nullptr, nullptr, 72);
    LayoutBitmapSink& canvas = out.AttachPageCanvases();
    EXPECT_EQ(&canvas, out.PageCanvases());
    out.BeginPage(40 * 40, 30 * 40);
    out.EndPage();
    out.BeginPage(50 * 40, 20 * 40);
    SetText(out, 12, 0xFF000000u);
    out.MoveTo(2 * 40, 15 * 40);
    Draw(out, Run());
    out.EndPage();
    ASSERT_EQ(canvas.PageCount(), 2);
    auto inked = [&canvas](Int32 page) {
        const PixelRegion v = canvas.CanvasView(page);
        Int32 white = 0, ink = 0;
        for (Int32 y = 0; y < v.m_height; ++y)
            for (Int32 x = 0; x < v.m_width; ++x) {
                const UInt8* p = v.mp_data + Int64(y) * v.m_stride + x * 4;
                (p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255 ? white : ink) += 1;
            }
        return std::vector<Int32>{v.m_width, v.m_height, ink, white};
    };
    const std::vector<Int32> first = inked(0), second = inked(1);
    EXPECT_EQ((std::vector<Int32>{40, 30, 0, 1200}), first);
    EXPECT_EQ(50, second[0]);
    EXPECT_EQ(20, second[1]);
    EXPECT_GT(second[2], 30);
    // Detaching drops the owned canvases.
    out.AttachColorSink(nullptr);
    EXPECT_EQ(nullptr, out.PageCanvases());
}

TEST_F(BitmapGlyphRun, SinkHoldingPartOfTheRunGetsTheSamePixels) {
    // Off the pixel grid at 96 dpi, so that the sub-pixel offsets matter.
    auto draw = [this](GlyphTestSink& sink) {
        BitmapWritingContentStream out(nullptr, nullptr, 96);
        out.AttachColorSink(&sink.m_sink);
        SetText(out, 24, 0xFF000000u);
        out.MoveTo(413, 1517);
        Draw(out, Run("HgH"));
        out.EndPage();
    };
    GlyphTestSink whole(0, 0, 100, 80), part(37, 41, 50, 30);
    draw(whole);
    draw(part);
    Int32 inked = 0;
    for (Int32 y = part.m_y; y < part.m_y + part.m_h; ++y)
        for (Int32 x = part.m_x; x < part.m_x + part.m_w; ++x) {
            ASSERT_EQ(part.At(x, y), whole.At(x, y)) << x << "," << y;
            inked += GlyphInk(whole.At(x, y));
        }
    EXPECT_GT(inked, 20);
}

TEST_F(BitmapGlyphRun, ClipRectangleBoundsTheRunLikePaths) {
    auto draw = [this](GlyphTestSink& sink, const PixelRect* clip) {
        BitmapWritingContentStream out(nullptr, clip, 96);
        out.AttachColorSink(&sink.m_sink);
        SetText(out, 24, 0xFF000000u);
        out.MoveTo(413, 1517);
        Draw(out, Run("HgH"));
    };
    GlyphTestSink whole(0, 0, 100, 80), clipped(0, 0, 100, 80);
    const PixelRect clip{20, 30, 15, 12};
    draw(whole, nullptr);
    draw(clipped, &clip);
    Int32 inked = 0;
    for (Int32 y = 0; y < 80; ++y)
        for (Int32 x = 0; x < 100; ++x) {
            const bool inside = x >= 19 && x < 36 && y >= 29 && y < 43;  // one pixel of margin
            ASSERT_EQ(clipped.At(x, y), inside ? whole.At(x, y) : 0xFFFFFFFFu) << x << "," << y;
            inked += inside && GlyphInk(whole.At(x, y));
        }
    EXPECT_GT(inked, 10);
}

TEST_F(BitmapGlyphRun, GlyphsTheFaceLacksAreLeftOutAndTheRestDraws) {
    auto draw = [this](const std::vector<PositionedGlyph>& run) {
        auto sink = std::make_unique<GlyphTestSink>(0, 0, 80, 40);
        BitmapWritingContentStream out(nullptr, nullptr, 72);
        out.AttachColorSink(&sink->m_sink);
        SetText(out, 16, 0xFF000000u);
        out.MoveTo(200, 1200);
        Draw(out, run);
        return sink;
    };
    std::vector<PositionedGlyph> bad = Run(), good = Run();
    bad[1].m_glyph = 0x7FFFFFF0;  // far past the face's glyphs
    good.erase(good.begin() + 1);
    const auto drawn = draw(bad), expected = draw(good);
    EXPECT_EQ(drawn->m_pixels, expected->m_pixels);
    EXPECT_NE(std::count_if(drawn->m_pixels.begin(), drawn->m_pixels.end(), GlyphInk), 0);
}

TEST_F(BitmapGlyphRun, InstancesPerFaceAndSizeAndNothingWithoutAColourOutput) {
    std::vector<UInt8> coverage(40 * 40, 0);
    PixArrayAlphaSink alpha(coverage.data(), 0, 0, 40, 40, 40);
    BitmapWritingContentStream out(&alpha, nullptr, 72);
    SetText(out, 12, 0xFF000000u);
    out.MoveTo(0, 800);
    Draw(out, Run());
    SetText(out, 12, 0xFF000000u);
    Draw(out, Run());
    EXPECT_EQ(out.FontInstanceCount(), 1u);
    SetText(out, 13, 0xFF000000u);
    EXPECT_EQ(out.FontInstanceCount(), 2u);
    const FT::FreeTypeFacePtr other = MakeFace();
    SetText(out, 12, 0xFF000000u, other.get());  // the same font data
    EXPECT_EQ(out.FontInstanceCount(), 2u);
    out.EndPage();
    for (UInt8 c : coverage) ASSERT_EQ(c, 0);  // runs never reach the coverage sink
    // Sizes no page can show, and none at all, make no instance.
    SetText(out, 1e7, 0xFF000000u);
    SetText(out, 0, 0xFF000000u);
    SetText(out, -3, 0xFF000000u);
    EXPECT_EQ(out.FontInstanceCount(), 2u);
}

TEST_F(BitmapGlyphRun, TransparentTextAndFarPensDrawNothing) {
    struct Case {
        const char* name;
        UInt32 color;
        Int32 x, y;
    } cases[] = {
        {"alpha 0", 0x00000000u, 400, 1200},
        {"far right", 0xFF000000u, 2147480000, 1200},
        {"far left and up", 0xFF000000u, -2147480000, -2147480000},
    };
    for (const Case& c : cases) {
        GlyphTestSink sink(0, 0, 60, 40);
        BitmapWritingContentStream out(nullptr, nullptr, 144);
        out.AttachColorSink(&sink.m_sink);
        SetText(out, 16, c.color);
        out.MoveTo(c.x, c.y);
        Draw(out, Run());
        EXPECT_EQ(std::count_if(sink.m_pixels.begin(), sink.m_pixels.end(), GlyphInk), 0) << c.name;
    }
    // Glyph offsets and advances at the ends of their range are held, not
    // wrapped: the run lands far off the sink.
    {
        GlyphTestSink sink(0, 0, 60, 40);
        BitmapWritingContentStream out(nullptr, nullptr, 600);
        out.AttachColorSink(&sink.m_sink);
        SetText(out, 16, 0xFF000000u);
        out.MoveTo(400, 1200);
        std::vector<PositionedGlyph> run = Run();
        run[0].m_x = INT32_MAX, run[0].m_advance = INT32_MAX;
        run[1].m_y = INT32_MIN, run[1].m_x = INT32_MIN;
        run[2].m_y = INT32_MAX;
        Draw(out, run);
        EXPECT_EQ(std::count_if(sink.m_pixels.begin(), sink.m_pixels.end(), GlyphInk), 0);
    }
    // Detached: nothing more is written to the sink.
    GlyphTestSink sink(0, 0, 60, 40);
    BitmapWritingContentStream out(nullptr, nullptr, 72);
    out.AttachColorSink(&sink.m_sink);
    out.AttachColorSink(nullptr);
    SetText(out, 16, 0xFF000000u);
    out.MoveTo(400, 1200);
    Draw(out, Run());
    EXPECT_EQ(std::count_if(sink.m_pixels.begin(), sink.m_pixels.end(), GlyphInk), 0);
}

}  // namespace
}  // namespace kzr::Layout

// The set-up around a page drawing: the pixel size a page composes in, the
// drawing object's background fills and the adapter's bottom-up buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CMS/LittleCMS.h"
#include "Common/Exception.h"
#include "PDF/Color/BGRABitmapConvert.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/RasterizerBase.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"

namespace draw_setup_test {

using namespace kzr;
using namespace kzr::PDF;

// Returned as a temporary, which C++17 builds directly in the caller's variable, so PDFDoc needs
// to be neither copied nor moved.
PDFDoc Open(const std::string& bytes) { return PDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size()); }

// Colour management in the given mode for the scope; off again after it.
struct ColourManagement {
    explicit ColourManagement(int mode) { CMS::SetColorManagement(mode); }
    // Goes back to none and not to the mode found at the start, so these scopes must not be
    // nested: the end of an inner one would switch the outer one off.
    ~ColourManagement() { CMS::SetColorManagement(CMS::kColorManagementNone); }
};

// The answer is 4 for a group in DeviceRGB or an ICC profile of 3 components, and 5 for DeviceCMYK
// or a profile of 4 or 1. What is left, such as DeviceGray, Lab, CalRGB, a missing /CS or one that
// cannot be read, gets the fallback, 5 with overprint and 4 without. A row with two different
// numbers is therefore a fallback row.
TEST(PageGroupComponentCount, TheGroupSpaceDecidesOnlyWithColourManagement) {
    struct Case {
        const char* what;
        const char* page;  // the dictionary given as object 10
        int with_overprint, without_overprint;
    };
    const Case cases[] = {
        {"no group", "<< /Type /Page >>", 5, 4},
        {"DeviceRGB", "<< /Group << /S /Transparency /CS /DeviceRGB >> >>", 4, 4},
        {"DeviceCMYK", "<< /Group << /S /Transparency /CS /DeviceCMYK >> >>", 5, 5},
        {"ICCBased of 3", "<< /Group << /CS [/ICCBased 20 0 R] >> >>", 4, 4},
        {"ICCBased of 4", "<< /Group << /CS [/ICCBased 21 0 R] >> >>", 5, 5},
        {"ICCBased of 1", "<< /Group << /CS [/ICCBased 22 0 R] >> >>", 5, 5},
        {"DeviceGray", "<< /Group << /CS /DeviceGray >> >>", 5, 4},
        {"Lab", "<< /Group << /CS /Lab >> >>", 5, 4},
        {"CalRGB", "<< /Group << /CS [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >> >>", 5, 4},
        {"group without CS", "<< /Group << /S /Transparency >> >>", 5, 4},
        {"group not a dictionary", "<< /Group [/CS /DeviceCMYK] >>", 5, 4},
        {"group through a reference", "<< /Group 23 0 R >>", 5, 5},
        {"group a free object", "<< /Group 30 0 R >>", 5, 4},
        {"space that cannot be read", "<< /Group << /CS /NoSuchSpace >> >>", 5, 4},
    };
    for (const Case& c : cases) {
        SDF::testing::PdfFixture pdf;
        pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        pdf.Obj(10, c.page);
        // The three profiles have empty streams and differ in /N alone, so the component count has
        // to come from that entry.
        pdf.Obj(20, "<< /N 3 /Length LEN >>\nstream\n\nendstream");
        pdf.Obj(21, "<< /N 4 /Length LEN >>\nstream\n\nendstream");
        pdf.Obj(22, "<< /N 1 /Length LEN >>\nstream\n\nendstream");
        pdf.Obj(23, "<< /CS /DeviceCMYK >>");
        PDFDoc doc = Open(pdf.Build("/Root 1 0 R"));
        // Object 10 is fetched by its number because the page tree is empty. Object 30, which one
        // case refers to, is defined nowhere in the fixture.
        SDF::Obj* page = doc.GetSDFDoc()->GetObj(10);
        {
            // The inner braces end this scope before the next two expectations, which need colour
            // management off.
            ColourManagement on(CMS::kColorManagementOn);
            EXPECT_EQ(GetPageGroupComponentCount(page, true), c.with_overprint) << c.what;
            EXPECT_EQ(GetPageGroupComponentCount(page, false), c.without_overprint) << c.what;
        }
        // Without colour management the fallback answers for every page.
        EXPECT_EQ(GetPageGroupComponentCount(page, true), 5) << c.what;
        EXPECT_EQ(GetPageGroupComponentCount(page, false), 4) << c.what;
    }
    ColourManagement on(CMS::kColorManagementOn);
    // A null page gets the fallback even with colour management on.
    EXPECT_EQ(GetPageGroupComponentCount(nullptr, true), 5);
    EXPECT_EQ(GetPageGroupComponentCount(nullptr, false), 4);
}

// A page of width x height points whose content is `content`.
struct SmallPage {
    SmallPage(const std::string& content, const std::string& media)
        : bytes(Build(content, media)), doc(Open(bytes)), page(doc.GetPageIterator().Current().GetSDFObj()) {}
    // Static, because it runs in the constructor's initialiser list before there are members to
    // use.
    static std::string Build(const std::string& content, const std::string& media) {
        SDF::testing::PdfFixture pdf;
        pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [" + media + "] /Contents 4 0 R >>");
        pdf.Obj(4, "<< /Length LEN >>\nstream\n" + content + "\nendstream");
        return pdf.Build("/Root 1 0 R");
    }
    // Declared in the order they depend on each other: doc is opened from bytes, and page refers
    // to an object of doc. Reordering them would initialise one from another that does not exist
    // yet.
    std::string bytes;
    PDFDoc doc;
    Page page;
};

// A copy of the size bytes of pixel (x, y). The stride is in bytes and unsigned, so rows must run
// downwards in memory.
std::vector<UInt8> Pixel(const UInt8* buffer, UInt64 stride, int x, int y, int size) {
    const UInt8* p = buffer + UInt64(y) * stride + UInt64(x) * size;
    return std::vector<UInt8>(p, p + size);
}

// The alpha counts only on a transparent background that is not asked to be opaque; otherwise it
// is stored as 255. Premultiplying scales and rounds each colour: 100 x 128 / 255 = 50.2 becomes
// 50. With an alpha of 0 the colours are cleared too, even without premultiplication.
TEST(PDFDrawBackground, BGRAFillsByTransparencyOpacityAndPremultiplication) {
    SmallPage p("", "0 0 3 2");
    struct Case {
        const char* what;
        bool transparent, premultiply, opaque;
        UInt8 r, g, b, a;
        std::vector<UInt8> pixel;  // blue, green, red, alpha
    };
    const Case cases[] = {
        {"opaque page", false, true, false, 10, 20, 30, 128, {30, 20, 10, 255}},
        {"opaque asked", true, true, true, 10, 20, 30, 128, {30, 20, 10, 255}},
        {"straight alpha", true, false, false, 255, 0, 200, 128, {200, 0, 255, 128}},
        {"premultiplied 255 at 128", true, true, false, 255, 255, 255, 128, {128, 128, 128, 128}},
        {"premultiplied 100 at 128", true, true, false, 100, 0, 0, 128, {0, 0, 50, 128}},
        {"premultiplied at 255", true, true, false, 255, 17, 3, 255, {3, 17, 255, 255}},
        {"no alpha is all zero", true, false, false, 255, 255, 255, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        PDFDraw draw(true, 72);
        draw.SetTransparentBackground(c.transparent);
        draw.SetBackgroundColor(c.r, c.g, c.b, c.a);
        // Has to come before the fill, which takes its size from it: 3 x 2 points at 72 dpi are 3
        // x 2 pixels, so rows of 12 bytes and 24 bytes in total.
        draw.CalcDevMtx(p.page);
        const UInt8* buffer = draw.FillBackgroundBGRA(c.premultiply, c.opaque);
        ASSERT_NE(buffer, nullptr) << c.what;
        // The returned pointer is the drawing's own buffer, so the caller does not free it and
        // must not use it after draw is gone.
        EXPECT_EQ(buffer, draw.GetBuffer()) << c.what;
        EXPECT_EQ(draw.GetStride(), 12u) << c.what;
        EXPECT_EQ(draw.GetBufferSize(), 24u) << c.what;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(Pixel(buffer, 12, x, y, 4), c.pixel) << c.what << " " << x << y;
    }
}

TEST(PDFDrawBackground, APageIsDrawnOnItsPaper) {
    // An empty page shows the background as the drawing's format has it.
    SmallPage p("", "0 0 3 2");
    struct Case {
        const char* what;
        Int32 format;
        bool transparent;
        std::vector<UInt8> pixel;
    };
    const Case cases[] = {
        {"BGRA", PDFDraw::e_bgra, false, {40, 20, 10, 255}},
        {"BGRA on a transparent background", PDFDraw::e_bgra, true, {0, 0, 0, 0}},
        {"RGBA on a transparent background", PDFDraw::e_rgba, true, {0, 0, 0, 0}},
        {"RGB ignores transparency", PDFDraw::e_rgb, true, {10, 20, 40}},
        {"BGR ignores transparency", PDFDraw::e_bgr, true, {40, 20, 10}},
    };
    for (const Case& c : cases) {
        PDFDraw draw(true, 72);
        // An alpha of 0 makes the difference visible: opaque BGRA has to store 255 all the same,
        // while the transparent formats come out as zeros.
        draw.SetBackgroundColor(10, 20, 40, 0);
        draw.SetTransparentBackground(c.transparent);
        draw.DrawPage(p.page, c.format, false, false, false);
        const int size = int(c.pixel.size());
        // Rows are packed without padding: 9 bytes for three RGB pixels, 12 for BGRA.
        ASSERT_EQ(draw.GetStride(), UInt64(3 * size)) << c.what;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(Pixel(draw.GetBuffer(), draw.GetStride(), x, y, size), c.pixel) << c.what << " " << x << y;
    }
}

TEST(PDFDrawFormats, EveryPixelOfEveryFormatIsItsBGRAPixelRearranged) {
    // Columns of many colours and heights on a transparent page 37 pixels
    // wide: neither a multiple of the conversion's blocks nor of its
    // four-pixel words, and 37 rows of such, so that rows run on into one
    // another.
    std::string content;
    // The modulo is taken before the division, so each component lies between 0 and 1: column 1
    // gets 7 / 10, 3 / 6 and 5 / 12, written with two decimals as 0.70, 0.50 and 0.41. Heights run
    // from 33 to 37, so the top rows of some columns stay transparent and the alpha varies as
    // well.
    for (int x = 0; x < 37; ++x) {
        content += std::to_string((x * 7) % 11 / 10.0).substr(0, 4) + " " + std::to_string((x * 3) % 7 / 6.0).substr(0, 4) +
                   " " + std::to_string((x * 5) % 13 / 12.0).substr(0, 4) + " rg " + std::to_string(x) + " 0 1 " +
                   std::to_string(37 - x % 5) + " re f ";
    }
    SmallPage p(content, "0 0 37 37");
    // Hands its results back through references because the ASSERT macros need a function
    // returning void. The pixels are copied out, as the buffer belongs to the local drawing.
    const auto draw_in = [&](Int32 format, std::vector<UInt8>& out, UInt64& stride) {
        PDFDraw draw(true, 72);
        draw.SetBackgroundColor(200, 100, 50, 0);
        draw.SetTransparentBackground(true);
        draw.DrawPage(p.page, format, false, false, false);
        ASSERT_EQ(draw.GetWidth(), 37);
        ASSERT_EQ(draw.GetHeight(), 37);
        stride = draw.GetStride();
        out.assign(draw.GetBuffer(), draw.GetBuffer() + stride * 37);
    };
    std::vector<UInt8> bgra;
    UInt64 bgra_stride = 0;
    draw_in(PDFDraw::e_bgra, bgra, bgra_stride);
    ASSERT_EQ(bgra_stride, 37u * 4);
    bool varied = false;
    // Compares the blue and alpha of the later pixels with those of the first. Without this check
    // a blank page would pass the format comparisons below.
    for (size_t i = 4; i < bgra.size(); i += 4) varied = varied || bgra[i] != bgra[0] || bgra[i + 3] != bgra[3];
    ASSERT_TRUE(varied) << "the page drew nothing";

    // The gray of the bitmap conversion: the drawing has no rule of its own.
    const auto gray = [](const UInt8* q) { return Color::BGRAGray(q[2], q[1], q[0]); };
    struct Case {
        const char* what;
        Int32 format;
        int size;
    };
    for (const Case& c : {Case{"RGBA", PDFDraw::e_rgba, 4}, Case{"RGB", PDFDraw::e_rgb, 3},
                          Case{"BGR", PDFDraw::e_bgr, 3}, Case{"gray", PDFDraw::e_gray, 1},
                          Case{"gray and alpha", PDFDraw::e_gray_alpha, 2}}) {
        SCOPED_TRACE(c.what);
        std::vector<UInt8> out;
        UInt64 stride = 0;
        draw_in(c.format, out, stride);
        ASSERT_EQ(stride, 37u * c.size);
        // RGB, BGR and gray ignore transparency: their page is drawn
        // opaque, so they are compared with an opaque BGRA drawing.
        std::vector<UInt8> ref = bgra;
        if (c.format == PDFDraw::e_rgb || c.format == PDFDraw::e_bgr || c.format == PDFDraw::e_gray) {
            PDFDraw draw(true, 72);
            draw.SetBackgroundColor(200, 100, 50, 0);
            // Drawn without SetTransparentBackground, so the paper is opaque although its alpha is
            // given as 0. The page is the same, so bgra_stride fits this buffer too.
            draw.DrawPage(p.page, PDFDraw::e_bgra, false, false, false);
            ref.assign(draw.GetBuffer(), draw.GetBuffer() + bgra_stride * 37);
        }
        int wrong = 0;
        for (int y = 0; y < 37; ++y) {
            for (int x = 0; x < 37; ++x) {
                const UInt8* q = &ref[size_t(y) * bgra_stride + size_t(x) * 4];
                std::vector<UInt8> want;
                switch (c.format) {
                    case PDFDraw::e_rgba: want = {q[2], q[1], q[0], q[3]}; break;
                    case PDFDraw::e_rgb: want = {q[2], q[1], q[0]}; break;
                    case PDFDraw::e_bgr: want = {q[0], q[1], q[2]}; break;
                    case PDFDraw::e_gray: want = {gray(q)}; break;
                    default: want = {gray(q), q[3]}; break;
                }
                // The counter goes up only for a pixel that differs, so wrong ends as the full
                // number while at most three pixels are listed.
                if (Pixel(out.data(), stride, x, y, c.size) != want && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The error report of a page that stops midway: it cancels the drawing
// through the flag, or throws.
struct Stopper {
    // Given to the drawing as its cancel flag; Report sets it to 1 from inside the drawing.
    CancelFlag flag = 0;
    bool throws = false;
    int reports = 0;
    // Static, to serve as a plain callback; data must be the Stopper registered with it. When
    // throws is set, the exception leaves before the flag is touched, so a page stops in one way
    // or the other.
    static void Report(const char*, void* data) {
        Stopper& s = *static_cast<Stopper*>(data);
        ++s.reports;
        if (s.throws) Common::ReportText({"stop", __LINE__, "DrawSetupTest", "Report"}, "stopped");
        s.flag = 1;
    }
};

TEST(PDFDrawBuffers, ADrawingKeptBetweenPagesDrawsWhatAFreshOneDraws) {
    // One drawing object through pages of other sizes, formats and
    // backgrounds, and through pages that stop midway, each compared with a
    // fresh object drawing that page alone. From its second page on the
    // kept object packs into its second buffer, putting the background back
    // under what it drew, and skips the fill where the background is
    // there: a pixel left from an earlier page, or a chunk of the output
    // taken for blank that is not, shows here.
    const std::string ink = "0.2 0.4 0.6 rg 1 1 7 5 re f 1 0 0 rg 20 3 9 12 re f 0 0.5 0 RG 2 w 0 0 m 36 22 l S";
    SmallPage small_ink(ink, "0 0 37 23");
    // The same size as small_ink, so a blank drawing after an inked one reuses rows of equal
    // length and old ink would stay where it was.
    SmallPage small_blank("", "0 0 37 23");
    SmallPage large_ink("0 0 1 rg 90 70 9 9 re f 0.5 g 0 0 3 80 re f", "0 0 100 80");
    SmallPage tiny_ink("1 0 0 rg 0 0 2 2 re f", "0 0 11 7");
    // Ink, then a text end with no text (reported), then more ink.
    SmallPage stops(ink + " ET 0 0 1 rg 0 0 37 23 re f", "0 0 37 23");
    struct Step {
        const char* what;
        // Points into the SmallPage objects above, which must outlive the table.
        const Page* page;
        Int32 format;
        UInt8 r, g, b, a;
        bool transparent, premultiply;
        int stop;  // 0 none, 1 cancels, 2 throws
    };
    // The order is part of the test, as a step checks what the steps before it left in kept: going
    // from 100 x 80 down to 37 x 23 and up again, changing the paper with the format kept, and a
    // blank page right after each stop. Sorting or dropping steps loses such transitions.
    const Step steps[] = {
        {"first page", &small_ink.page, PDFDraw::e_rgb, 255, 255, 255, 255, false, false, 0},
        {"blank after ink", &small_blank.page, PDFDraw::e_rgb, 255, 255, 255, 255, false, false, 0},
        {"ink again", &small_ink.page, PDFDraw::e_rgb, 255, 255, 255, 255, false, false, 0},
        {"larger page", &large_ink.page, PDFDraw::e_rgb, 255, 255, 255, 255, false, false, 0},
        {"smaller blank page", &small_blank.page, PDFDraw::e_rgb, 255, 255, 255, 255, false, false, 0},
        {"larger blank page", &large_ink.page, PDFDraw::e_rgb, 255, 255, 255, 255, false, false, 0},
        {"tiny page", &tiny_ink.page, PDFDraw::e_rgb, 255, 255, 255, 255, false, false, 0},
        {"gray", &small_ink.page, PDFDraw::e_gray, 255, 255, 255, 255, false, false, 0},
        {"gray blank", &small_blank.page, PDFDraw::e_gray, 255, 255, 255, 255, false, false, 0},
        {"BGR", &small_ink.page, PDFDraw::e_bgr, 255, 255, 255, 255, false, false, 0},
        {"coloured paper", &small_ink.page, PDFDraw::e_rgb, 10, 200, 30, 255, false, false, 0},
        {"coloured paper blank", &small_blank.page, PDFDraw::e_rgb, 10, 200, 30, 255, false, false, 0},
        {"white paper blank", &small_blank.page, PDFDraw::e_rgb, 255, 255, 255, 255, false, false, 0},
        {"coloured paper blank again", &small_blank.page, PDFDraw::e_rgb, 10, 200, 30, 255, false, false, 0},
        {"BGR on the same paper", &small_blank.page, PDFDraw::e_bgr, 10, 200, 30, 255, false, false, 0},
        {"RGBA transparent", &small_ink.page, PDFDraw::e_rgba, 10, 200, 30, 128, true, true, 0},
        {"RGBA straight", &small_blank.page, PDFDraw::e_rgba, 10, 200, 30, 128, true, false, 0},
        {"gray and alpha clear", &small_ink.page, PDFDraw::e_gray_alpha, 10, 200, 30, 0, true, false, 0},
        {"white again", &small_blank.page, PDFDraw::e_rgb, 255, 255, 255, 255, false, false, 0},
        {"cancelled midway", &stops.page, PDFDraw::e_rgb, 255, 255, 255, 255, false, false, 1},
        {"blank after the cancel", &small_blank.page, PDFDraw::e_rgb, 255, 255, 255, 255, false, false, 0},
        {"thrown midway", &stops.page, PDFDraw::e_rgb, 255, 255, 255, 255, false, false, 2},
        {"blank after the throw", &small_blank.page, PDFDraw::e_rgb, 255, 255, 255, 255, false, false, 0},
        {"BGRA hands out the buffer", &small_ink.page, PDFDraw::e_bgra, 255, 255, 255, 255, false, false, 0},
        {"blank after BGRA", &small_blank.page, PDFDraw::e_rgb, 255, 255, 255, 255, false, false, 0},
        {"CMYK", &tiny_ink.page, PDFDraw::e_cmyk, 255, 255, 255, 255, false, false, 0},
        {"blank after CMYK", &small_blank.page, PDFDraw::e_rgb, 255, 255, 255, 255, false, false, 0},
    };
    // Declared before kept and so destroyed after it, since kept holds pointers to this object and
    // its flag.
    Stopper kept_stop;
    PDFDraw kept(true, 72);
    kept.GetRasterizer().SetErrorReportProc(&Stopper::Report, &kept_stop);
    kept.SetCancelFlag(&kept_stop.flag);
    // Draws one step and returns whether it threw. The flag is cleared first: left at 1 by the
    // cancelled step, it would stop the pages that follow on the kept object.
    const auto draw = [](PDFDraw& d, Stopper& stop, const Step& s) {
        stop.flag = 0;
        stop.throws = s.stop == 2;
        d.SetBackgroundColor(s.r, s.g, s.b, s.a);
        d.SetTransparentBackground(s.transparent);
        try {
            d.DrawPage(*s.page, s.format, s.premultiply, false, false);
        } catch (const Common::Exception&) {
            return true;
        }
        return false;
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Stopper fresh_stop;
        // Set up exactly as kept is, so the two differ only in their history.
        PDFDraw fresh(true, 72);
        fresh.GetRasterizer().SetErrorReportProc(&Stopper::Report, &fresh_stop);
        fresh.SetCancelFlag(&fresh_stop.flag);
        const bool fresh_threw = draw(fresh, fresh_stop, s);
        const bool kept_threw = draw(kept, kept_stop, s);
        // Both must take the same way out before their buffers can be compared.
        ASSERT_EQ(kept_threw, fresh_threw);
        if (s.stop == 2) {
            EXPECT_TRUE(kept_threw) << "the page did not throw";
            // A page left by an exception has no finished output to compare; the next step shows
            // whether kept has recovered from it.
            continue;
        }
        // Unlike the thrown page, the cancelled one is compared further down: both objects stop at
        // the same report and must hold the same partial page.
        if (s.stop == 1) EXPECT_EQ(kept_stop.flag, 1) << "the page did not stop";
        ASSERT_EQ(kept.GetWidth(), fresh.GetWidth());
        ASSERT_EQ(kept.GetHeight(), fresh.GetHeight());
        ASSERT_EQ(kept.GetStride(), fresh.GetStride());
        const UInt64 bytes = kept.GetStride() * UInt64(kept.GetHeight());
        ASSERT_NE(kept.GetBuffer(), nullptr);
        // Sizes and strides are known to be equal here, so comparing stride times height bytes
        // covers the whole output.
        EXPECT_TRUE(std::equal(kept.GetBuffer(), kept.GetBuffer() + bytes, fresh.GetBuffer()));
    }
}

TEST(PDFDrawBackground, CMYKRowsArePaddedToFourBytesAndWhiteIsNoInk) {
    SmallPage p("", "0 0 3 2");
    PDFDraw draw(true, 72);
    draw.CalcDevMtx(p.page);
    draw.FillBackgroundCMYK();
    // 15 bytes of pixels rounded to 16.
    EXPECT_EQ(draw.GetStride(), 16u);
    EXPECT_EQ(draw.GetBufferSize(), 32u);
    // White paper is zero in the four inks; the fifth byte is the alpha, 255.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Pixel(draw.GetBuffer(), 16, x, y, 5), (std::vector<UInt8>{0, 0, 0, 0, 255})) << x << y;

    // The alpha of the background plays no part.
    draw.SetBackgroundColor(255, 0, 0, 0);
    draw.SetTransparentBackground(true);
    draw.FillBackgroundCMYK();
    // The last pixel of the last row, bytes 26 to 30 of 32, so the fill is seen to reach the end.
    const std::vector<UInt8> red = Pixel(draw.GetBuffer(), 16, 2, 1, 5);
    EXPECT_EQ(red[0], 0);
    // Red takes no cyan and a lot of magenta and yellow. The exact amounts depend on the
    // conversion, so they are only bounded from below.
    EXPECT_GT(red[1], 200);
    EXPECT_GT(red[2], 200);
    EXPECT_EQ(red[4], 255);
}

TEST(PDFDrawBackground, ACMYKPageOfOddWidthIsDrawnWithinItsBuffer) {
    // The page entry rounds every row to 4 bytes: a buffer of 15-byte rows
    // would be overrun by the last one.
    SmallPage p("0 0 0 1 k 0 0 1 4 re f", "0 0 3 4");
    PDFDraw draw(true, 72);
    draw.DrawPage(p.page, PDFDraw::e_cmyk, false, false, false);
    EXPECT_EQ(draw.GetWidth(), 3);
    EXPECT_EQ(draw.GetHeight(), 4);
    // Four rows of 16 bytes, the 15 bytes of three pixels rounded up.
    EXPECT_EQ(draw.GetBufferSize(), 64u);
    // Packed to 4 bytes a pixel afterwards.
    EXPECT_EQ(draw.GetStride(), 12u);
}

TEST(PDFRasterizerStride, ANegativeStrideDrawsTheRowsBottomUp) {
    // Black over the lowest 3 of 10 points.
    SmallPage p("0 g 0 0 10 3 re f", "0 0 10 10");
    // Flips the page so that the points from 0 to 3 fall in device rows 7 to 9.
    const Common::Matrix2D page_mtx(1, 0, 0, -1, 0, 10);
    for (const Int32 sign : {1, -1}) {
        PDFRasterizer adapter(true, PDFRasterizer::e_builtin);
        std::vector<UInt8> buffer(10 * 40, 0xFF);
        // The start of the buffer is passed for both signs; the adapter itself finds the first row
        // when the stride is negative. A caller that already pointed at the last row would be off
        // by nearly a whole buffer.
        ASSERT_TRUE(adapter.Rasterize(p.page, buffer.data(), 10, 10, sign * 40, 4, false, page_mtx, nullptr,
                                      nullptr, nullptr, nullptr));
        for (int row = 0; row < 10; ++row) {
            // Top-down: rows 7..9 in memory are black; bottom-up: rows 0..2.
            const bool black = sign > 0 ? row >= 7 : row < 3;
            // Column 5 is in the middle of the row, and green stands for the pixel since black and
            // white differ in every colour byte.
            EXPECT_EQ(Pixel(buffer.data(), 40, 5, row, 4)[1], black ? 0 : 255) << sign << " " << row;
        }
    }
}

}  // namespace draw_setup_test

// The drawing object's device matrix, output size and buffer, and its
// rasterizer adapter.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Common/Exception.h"
#include "Filters/JP2TestFile.h"
#include "PDF/DispCache/DispCache.h"
#include "PDF/Image/ImageDataFixtures.h"
#include "PDF/DispCache/HybridReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/RenderLimits.h"
#include "SDF/PdfFixture.h"

namespace pdf_draw_test {

using namespace kzr;
using namespace kzr::PDF;

struct LetterPage {
    explicit LetterPage(const std::string& page_extra = "", const std::string& media = "0 0 612 792")
        : bytes(Build(page_extra, media)),
          doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size()),
          page(doc.GetPageIterator().Current().GetSDFObj())
    {
    }
    static std::string Build(const std::string& page_extra, const std::string& media)
    {
        SDF::testing::PdfFixture pdf;
        pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [" + media + "] " + page_extra + " >>");
        return pdf.Build("/Root 1 0 R");
    }
    std::string bytes;
    PDFDoc doc;
    Page page;
};

// The rows of the last drawing, padding included.
std::string Pixels(const PDFDraw& d)
{
    return std::string(reinterpret_cast<const char*>(d.GetBuffer()), std::size_t(d.GetStride() * d.GetHeight()));
}

// A document of two pages of the given media boxes and contents.
std::string TwoPages(const char* box1, const char* box2, const char* content1, const char* content2)
{
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.Obj(3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [") + box1 + "] /Contents 5 0 R >>");
    pdf.Obj(4, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [") + box2 + "] /Contents 6 0 R >>");
    pdf.Obj(5, std::string("<< /Length LEN >>\nstream\n") + content1 + "\nendstream");
    pdf.Obj(6, std::string("<< /Length LEN >>\nstream\n") + content2 + "\nendstream");
    return pdf.Build("/Root 1 0 R");
}

void ExpectMatrix(const Common::Matrix2D& m, double a, double b, double c, double d, double h, double v)
{
    EXPECT_NEAR(m.a, a, 1e-9);
    EXPECT_NEAR(m.b, b, 1e-9);
    EXPECT_NEAR(m.c, c, 1e-9);
    EXPECT_NEAR(m.d, d, 1e-9);
    EXPECT_NEAR(m.h, h, 1e-9);
    EXPECT_NEAR(m.v, v, 1e-9);
}

TEST(PDFDraw, LetterPageAtSeveralResolutions)
{
    LetterPage p;
    struct Case { double dpi; Int32 w, h; };
    // At 92 DPI the products fall just below 782 and 1012.
    const Case cases[] = {{72, 612, 792}, {150, 1275, 1650}, {96, 816, 1056}, {92, 781, 1011}};
    for (const Case& c : cases) {
        PDFDraw draw(true, c.dpi);
        const Common::Matrix2D m = draw.CalcDevMtx(p.page);
        EXPECT_EQ(draw.GetWidth(), c.w) << c.dpi;
        EXPECT_EQ(draw.GetHeight(), c.h) << c.dpi;
        EXPECT_DOUBLE_EQ(draw.GetEffectiveDPI(), c.dpi);
        if (c.dpi == 72) ExpectMatrix(m, 1, 0, 0, -1, 0, 792);
    }
}

TEST(PDFDraw, RotatedPageSwapsTheSides)
{
    LetterPage p("/Rotate 90");
    PDFDraw draw(true, 72);
    draw.CalcDevMtx(p.page);
    EXPECT_EQ(draw.GetWidth(), 792);
    EXPECT_EQ(draw.GetHeight(), 612);
}

TEST(PDFDraw, ReportsAndTinyAreas)
{
    LetterPage p;
    PDFDraw zero(true, 0);
    try {
        zero.CalcDevMtx(p.page);
        FAIL() << "no report";
    } catch (const Common::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("DPI must be larger than 0."), std::string::npos);
    }
    PDFDraw none(true, 72);
    EXPECT_THROW(none.CalcDevMtx(Page()), Common::Exception);

    PDFDraw tiny(true, 72);
    tiny.SetDrawingArea(Rect(10, 10, 10.1, 10.1));
    tiny.CalcDevMtx(p.page);
    EXPECT_EQ(tiny.GetWidth(), 1);
    EXPECT_EQ(tiny.GetHeight(), 1);

    // A page box far beyond any device is refused, not allocated.
    LetterPage huge("", "0 0 1000000000000 1000000000000");
    PDFDraw big(true, 72);
    EXPECT_THROW(big.CalcDevMtx(huge.page), Common::Exception)
        << huge.page.GetBox(1).x2 << " " << big.GetWidth() << " x " << big.GetHeight();
    LetterPage large("", "0 0 200000 200000");
    PDFDraw wide(true, 72);
    try {
        wide.DrawPage(large.page, PDFDraw::e_bgra, false, false, false);
        FAIL() << "no report";
    } catch (const Common::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Requested output dimensions too high."), std::string::npos);
    }
    EXPECT_EQ(wide.GetBuffer(), nullptr);
}

TEST(PDFDraw, SizeBasedMatrices)
{
    LetterPage p;
    {
        PDFDraw draw(true, 72);
        draw.SetImageSize(100, 0, true, false);
        EXPECT_EQ(draw.GetDPI(), -100);
        draw.CalcDevMtx(p.page);
        EXPECT_EQ(draw.GetWidth(), 100);
        EXPECT_EQ(draw.GetHeight(), 129);
        EXPECT_NEAR(draw.GetEffectiveDPI(), 72.0 * 100 / 612, 1e-9);
    }
    {
        // The height decides: 154 pixels wide, centred at x 23.
        PDFDraw draw(true, 72);
        draw.SetImageSize(200, 200, true, false);
        const Common::Matrix2D m = draw.CalcDevMtx(p.page);
        EXPECT_EQ(draw.GetWidth(), 200);
        EXPECT_EQ(draw.GetHeight(), 200);
        EXPECT_NEAR(m.h, 23, 1e-9);
        PDFDraw back(true, 72);
        back.SetImageSize(200, 200, true, true);
        const Common::Matrix2D mb = back.CalcDevMtx(p.page);
        EXPECT_EQ(back.GetWidth(), 154);
        EXPECT_EQ(back.GetHeight(), 200);
        EXPECT_NEAR(mb.h, 0, 1e-9);
    }
    {
        PDFDraw draw(true, 72);
        draw.SetImageSize(256, 3, false, false);
        const Common::Matrix2D m = draw.CalcDevMtx(p.page);
        EXPECT_NEAR(m.a, 256.0 / 612, 1e-12);
        EXPECT_NEAR(m.d, -3.0 / 792, 1e-12);
        EXPECT_EQ(draw.GetWidth(), 256);
        EXPECT_EQ(draw.GetHeight(), 3);
    }
    {
        PDFDraw draw(true, 72);
        draw.SetMaxSize(100, 100);
        const Common::Matrix2D m = draw.CalcDevMtx(p.page);
        EXPECT_EQ(draw.GetWidth(), 100);
        EXPECT_EQ(draw.GetHeight(), 100);
        ExpectMatrix(m, 1, 0, 0, -1, 0, 792);
    }
}

TEST(PDFDraw, BufferIsKeptWhileItsSizeHolds)
{
    PDFDraw draw(true, 72);
    draw.SetRequiredSize(4096);
    UInt8* first = draw.AllocBuffer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    EXPECT_EQ(draw.AllocBuffer(), first);
    EXPECT_EQ(draw.GetBufferSize(), 4096u);
    // Smaller sizes reuse the buffer and report their own size; only a
    // larger one replaces it.
    draw.SetRequiredSize(100);
    EXPECT_EQ(draw.AllocBuffer(), first);
    EXPECT_EQ(draw.GetBufferSize(), 100u);
    draw.SetRequiredSize(4096);
    EXPECT_EQ(draw.AllocBuffer(), first);
    draw.SetRequiredSize(8192);
    UInt8* larger = draw.AllocBuffer();
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(larger) % 16, 0u);
    EXPECT_EQ(draw.GetBufferSize(), 8192u);
    larger[8191] = 1;  // all of it is there
    // Page-sized buffers are set up differently (on large pages); they
    // hold their size all the same, and a larger one grows in place with
    // the bytes of the smaller.
    UInt8* first_page = nullptr;
    for (UInt64 size : {UInt64(5) << 20, (UInt64(6) << 20) + 12, UInt64(9) << 20}) {
        draw.SetRequiredSize(size);
        UInt8* page = draw.AllocBuffer();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % 16, 0u);
        EXPECT_EQ(draw.GetBufferSize(), size);
        if (first_page) {
            EXPECT_EQ(page, first_page);
            EXPECT_EQ(page[0], 7);
            EXPECT_EQ(page[(UInt64(5) << 20) - 1], 7);
        }
        first_page = page;
        std::memset(page, 7, std::size_t(size));
        EXPECT_EQ(page[size - 1], 7);
    }
    EXPECT_EQ(draw.GetBufferCapacity(), UInt64(9) << 20);
    // A buffer above what is kept between pages is not held for the
    // smaller pages after it; below that, the largest is kept.
    draw.SetRequiredSize(kMaxKeptBufferBytes + 4096);
    ASSERT_NE(draw.AllocBuffer(), nullptr);
    EXPECT_EQ(draw.GetBufferCapacity(), kMaxKeptBufferBytes + 4096);
    draw.SetRequiredSize(8192);
    ASSERT_NE(draw.AllocBuffer(), nullptr);
    EXPECT_EQ(draw.GetBufferCapacity(), 8192u);
    draw.SetRequiredSize(4096);
    ASSERT_NE(draw.AllocBuffer(), nullptr);
    EXPECT_EQ(draw.GetBufferCapacity(), 8192u);
    draw.SetRequiredSize(0);
    EXPECT_EQ(draw.AllocBuffer(), nullptr);
    EXPECT_EQ(draw.GetBufferSize(), 0u);
    EXPECT_EQ(draw.GetBufferCapacity(), 0u);
}

TEST(PDFRasterizer, RefusesTheOtherRasterizerTypeAndTracksObjects)
{
    try {
        PDFRasterizer other(true, PDFRasterizer::e_gdiplus);
        FAIL() << "no report";
    } catch (const Common::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("GDI+ rasterizer is not supported on this platform."), std::string::npos);
    }
    LetterPage p;
    PDFRasterizer adapter(true, PDFRasterizer::e_builtin);
    SDF::Obj* page_obj = p.page.GetSDFObj();
    adapter.TrackObject(page_obj);
    adapter.TrackObject(nullptr);
    auto& map = adapter.GetRasterizer().GetObjectMap();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->second.second, 3);
    adapter.UntrackObject(page_obj);
    EXPECT_TRUE(map.empty());
}

// Drawings other than the toolkit's own read through the hybrid reader, and
// tell the document's display cache the number of the page they draw before
// they draw it; the toolkit's own drawings read content and leave the cache
// alone. The adapter's switch replaces the reader either way.
TEST(PDFDraw, CachedDrawingsReadThroughTheDisplayCacheAndNameTheirPage)
{
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 20 20] >>");
    for (int k = 3; k <= 5; ++k) pdf.Obj(k, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
    pdf.Obj(6, "<< /Length LEN >>\nstream\n0 0 10 10 re f\nendstream");
    const std::string bytes = pdf.Build("/Root 1 0 R");
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());

    PDFDraw cached(false, 36);
    PDFDraw own(true, 36);
    EXPECT_NE(dynamic_cast<HybridReader*>(&cached.GetRasterizerAdapter().GetReader()), nullptr);
    EXPECT_EQ(dynamic_cast<HybridReader*>(&own.GetRasterizerAdapter().GetReader()), nullptr);

    ASSERT_TRUE(cached.DrawPage(doc.GetPageIterator(2).Current(), PDFDraw::e_bgra, false, false, false));
    DispCache* cache = EnsureDispCache(*doc.GetSDFDoc());
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetCurrentPage(), 2);
    ASSERT_TRUE(cached.DrawPage(doc.GetPageIterator(3).Current(), PDFDraw::e_bgra, false, false, false));
    EXPECT_EQ(cache->GetCurrentPage(), 3);
    ASSERT_TRUE(own.DrawPage(doc.GetPageIterator(1).Current(), PDFDraw::e_bgra, false, false, false));
    EXPECT_EQ(cache->GetCurrentPage(), 3);

    cached.GetRasterizerAdapter().SetDispListCaching(false);
    EXPECT_EQ(dynamic_cast<HybridReader*>(&cached.GetRasterizerAdapter().GetReader()), nullptr);
    own.GetRasterizerAdapter().SetDispListCaching(true);
    EXPECT_NE(dynamic_cast<HybridReader*>(&own.GetRasterizerAdapter().GetReader()), nullptr);
}

// A drawing starts the page's list job before it fills the buffer and lets
// go of it before it draws: in every format the page's list ends idle (no
// use of it left), and a drawing whose clip misses the page, which never
// opens the list, starts no job.
TEST(PDFDraw, EarlyListJobsLeaveNoUseAndStartOnlyWhenTheListIsRead)
{
    std::string content;
    for (int i = 0; i < 700; ++i) content += std::to_string(i % 20) + " 0 1 1 re f\n";
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 20 20] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n" + content + "endstream");
    const std::string bytes = pdf.Build("/Root 1 0 R");
    const auto settled = [](DispCache& cache) {
        for (int i = 0; i < 2000 && cache.GetRunningJobs() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return cache.GetRunningJobs() == 0;
    };
    const struct {
        PDFDraw::PixelFormat format;
        bool second;
    } cases[] = {{PDFDraw::e_rgba, false}, {PDFDraw::e_bgra, false}, {PDFDraw::e_rgb, false},
                 {PDFDraw::e_bgr, false},  {PDFDraw::e_gray, false}, {PDFDraw::e_gray_alpha, true},
                 {PDFDraw::e_cmyk, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        PDFDraw draw(false, 72);
        for (int round = 0; round < 2; ++round)
            ASSERT_TRUE(draw.DrawPage(doc.GetPageIterator().Current(), c.format, false, false, c.second));
        DispCache* cache = EnsureDispCache(*doc.GetSDFDoc());
        ASSERT_NE(cache, nullptr);
        ASSERT_TRUE(settled(*cache));
        EXPECT_EQ(cache->GetDispCount(), 1u);
        EXPECT_EQ(cache->GetIdleCount(), 1u);
    }
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    PDFDraw draw(false, 72);
    draw.SetClipRect(Rect(100, 100, 120, 120));
    EXPECT_FALSE(draw.DrawPage(doc.GetPageIterator().Current(), PDFDraw::e_rgb, false, false, false));
    DispCache* cache = EnsureDispCache(*doc.GetSDFDoc());
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetDispCount(), 0u);
}

// Images whose entries the display cache keeps: a JPEG 2000 image masked
// by its own opacity channel (/SMaskInData 1) keeps that mask under a key of
// its own, and a one-bit image too large for full-size rows is kept read
// shrunk for the resolution drawn, and read again for another.
TEST(PDFDraw, ImagesReadThroughTheDisplayCache)
{
    using namespace Filters::testing;
    std::string rgba;
    for (int i = 0; i < 16; ++i) rgba += std::string("\xFF\0\0", 3) + static_cast<char>(i < 8 ? 0 : 255);
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 120 120] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject << /J 5 0 R /H 6 0 R >> >> >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n0 0 1 rg 0 0 120 120 re f q 40 0 0 40 10 70 cm /J Do Q "
               "q 100 0 0 10 10 20 cm /H Do Q\nendstream");
    pdf.Obj(5, PDF::testing::EncodedImageObj("/Width 4 /Height 4 /ColorSpace /DeviceRGB /SMaskInData 1", "JPXDecode",
                                            MakeJP2(rgba, 4, 4, 4, 16, {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 0}})));
    pdf.Obj(6, PDF::testing::EncodedImageObj("/Width 100000 /Height 5000 /ColorSpace /DeviceGray /BitsPerComponent 1",
                                            "FlateDecode", PDF::testing::HalvesOneBitFlate(100000, 5000)));
    const std::string bytes = pdf.Build("/Root 1 0 R");
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    for (double dpi : {36.0, 144.0, 36.0}) {
        SCOPED_TRACE(dpi);
        PDFDraw draw(false, dpi);
        ASSERT_TRUE(draw.DrawPage(doc.GetPageIterator().Current(), PDFDraw::e_bgra, false, false, false));
        const double k = dpi / 72;
        // Within 8 of the colour at (x, y) of page space.
        const auto near = [&](double x, double y, int r, int g, int b) {
            const UInt8* p = draw.GetBuffer() + static_cast<UInt64>((120 - y) * k) * draw.GetStride() +
                             static_cast<UInt64>(x * k) * 4;
            return std::abs(p[2] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[0] - b) <= 8;
        };
        // The upper half of the JPEG 2000 image is clear, the lower red.
        EXPECT_TRUE(near(30, 105, 0, 0, 255));
        EXPECT_TRUE(near(30, 75, 255, 0, 0));
        // Black on the left of the upper half, on the right of the lower.
        EXPECT_TRUE(near(30, 27.5, 0, 0, 0));
        EXPECT_TRUE(near(90, 27.5, 255, 255, 255));
        EXPECT_TRUE(near(30, 22.5, 255, 255, 255));
        EXPECT_TRUE(near(90, 22.5, 0, 0, 0));
    }
}

// A drawing packs its later pages from the pixels the rasterizer may have
// written and puts the background back there only: a page after others must
// come out as from a fresh drawing, also where an earlier page drew and it
// does not, and through a group, an image and an annotation.
TEST(PDFDraw, LaterPagesDrawAsFromAFreshDrawing)
{
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 12 0 R] /Count 3 /MediaBox [0 0 600 150] >>");
    const std::string resources = "/Resources << /XObject << /G 7 0 R /I 8 0 R >> >>";
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R " + resources + " /Annots [10 0 R] >>");
    pdf.Obj(4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R " + resources + " /Annots [11 0 R] >>");
    // The first page: ink nearly everywhere. The second: a little of it in
    // other colours, each part on rows of its own (a row is more than two
    // chunks of the packing), where the first page drew.
    pdf.Obj(5, "<< /Length LEN >>\nstream\n0.2 0.4 0.6 rg 0 0 600 150 re f 1 0 0 RG 4 w 0 0 m 600 150 l S "
               "q 1 0 0 1 20 20 cm /G Do Q q 80 0 0 60 410 80 cm /I Do Q\nendstream");
    pdf.Obj(6, "<< /Length LEN >>\nstream\n0 1 0 rg 150 10 30 20 re f q 0.3 0 0 0.3 505 100 cm /G Do Q "
               "q 10 0 0 10 300 60 cm /I Do Q\nendstream");
    pdf.Obj(7, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /I true >> "
               "/Resources << /ExtGState << /H << /ca 0.5 >> >> >> /Length LEN >>\nstream\n"
               "/H gs 1 1 0 rg 0 0 100 100 re f 0 0 1 rg 30 30 40 40 re f\nendstream");
    pdf.Obj(8, "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
               "/Filter /ASCIIHexDecode /Length LEN >>\nstream\nFF0000 00FF00 0000FF 808080>\nendstream");
    pdf.Obj(9, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length LEN >>\nstream\n"
               "1 0 1 rg 0 0 10 10 re f\nendstream");
    pdf.Obj(10, "<< /Type /Annot /Subtype /Square /Rect [5 5 595 145] /AP << /N 9 0 R >> >>");
    pdf.Obj(11, "<< /Type /Annot /Subtype /Square /Rect [500 40 520 50] /AP << /N 9 0 R >> >>");
    // The third page draws nothing: what the others left would show.
    pdf.Obj(12, "<< /Type /Page /Parent 2 0 R >>");
    const std::string bytes = pdf.Build("/Root 1 0 R");
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    struct Case {
        PDFDraw::PixelFormat format;
        bool annotations;
    };
    for (const Case c : {Case{PDFDraw::e_rgb, true}, Case{PDFDraw::e_rgba, true}, Case{PDFDraw::e_gray, false},
                         Case{PDFDraw::e_rgb, false}}) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " annotations " << c.annotations);
        std::string fresh[3];
        for (int k = 0; k < 3; ++k) {
            PDFDraw d(true, 72);
            d.GetRasterizer().SetDrawAnnotations(c.annotations);
            ASSERT_TRUE(d.DrawPage(doc.GetPageIterator(k + 1).Current(), c.format, false, false, false));
            fresh[k] = Pixels(d);
        }
        ASSERT_NE(fresh[0], fresh[1]);
        if (c.annotations) {
            PDFDraw bare(true, 72);
            bare.GetRasterizer().SetDrawAnnotations(false);
            ASSERT_TRUE(bare.DrawPage(doc.GetPageIterator(1).Current(), c.format, false, false, false));
            EXPECT_NE(Pixels(bare), fresh[0]) << "the annotation draws";
        }
        PDFDraw d(true, 72);
        d.GetRasterizer().SetDrawAnnotations(c.annotations);
        // Less ink after more, the same page again, none, more after none.
        for (int k : {0, 1, 1, 2, 0, 2, 1, 2}) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(d.DrawPage(doc.GetPageIterator(k + 1).Current(), c.format, false, false, false));
            EXPECT_EQ(Pixels(d), fresh[k]);
        }
    }
}

// Pages of megabytes grow the buffers in place, keeping what the smaller
// pages left in them: the background the drawing buffer was put back to
// and the output that holds it; so do buffers from a few hundred KiB on.
// A larger page after a smaller one, and a smaller one after it, still draw
// as from a fresh drawing.
TEST(PDFDraw, LargerPagesDrawAsFromAFreshDrawing)
{
    const std::string bytes = TwoPages("0 0 600 150", "0 0 600 300",
                                       "1 0 0 rg 10 10 50 50 re f 0 0 1 RG 3 w 0 0 m 600 150 l S",
                                       "0 0.5 0 rg 500 200 90 90 re f 0 0 m 600 300 l S");
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    // 300 dpi: 2500 x 625 and 2500 x 1250 pixels, 6.25 and 12.5 MB drawn;
    // 100 dpi: 833 x 208 and 833 x 416, 693 KB drawn and an RGB output of
    // 520 KB, then twice as much.
    struct Case {
        double dpi;
        PDFDraw::PixelFormat format;
    };
    for (const Case c : {Case{300, PDFDraw::e_rgb}, Case{300, PDFDraw::e_gray}, Case{100, PDFDraw::e_rgb}}) {
        const double dpi = c.dpi;
        const PDFDraw::PixelFormat format = c.format;
        SCOPED_TRACE(::testing::Message() << dpi << " dpi, format " << format);
        std::string fresh[2];
        for (int k = 0; k < 2; ++k) {
            PDFDraw d(true, dpi);
            ASSERT_TRUE(d.DrawPage(doc.GetPageIterator(k + 1).Current(), format, false, false, false));
            fresh[k] = Pixels(d);
        }
        PDFDraw d(true, dpi);
        // The second small page packs into an output of its size; the large
        // one grows both buffers.
        for (int k : {0, 0, 1, 0, 1, 1}) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(d.DrawPage(doc.GetPageIterator(k + 1).Current(), format, false, false, false));
            EXPECT_EQ(Pixels(d), fresh[k]);
        }
    }
}

// The second buffer's region backs the part the packing writes, the huge
// page where it ends with small pages while it holds only a little of it.
// A page packed to more bytes a pixel than the one before at the same size
// uses more of the buffer without growing it; a larger page after it still
// finds the output of the smaller where it was written. 2048 x 1026 pixels
// pack to 4 KB past one huge page in gray and to 12 KB past three in RGB.
TEST(PDFDraw, PagesOfOtherFormatsAndSizesKeepTheOutputTheyWrote)
{
    const std::string bytes = TwoPages("0 0 2048 1026", "0 0 2048 1100",
                                       "1 0 0 rg 10 10 50 50 re f 0 0 1 RG 3 w 0 0 m 2048 1026 l S",
                                       "0 0.5 0 rg 1900 900 90 90 re f");
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    struct Step {
        int page;
        PDFDraw::PixelFormat format;
    };
    const Step steps[] = {{0, PDFDraw::e_gray}, {0, PDFDraw::e_gray}, {0, PDFDraw::e_rgb},
                          {1, PDFDraw::e_rgb},  {0, PDFDraw::e_rgb},  {1, PDFDraw::e_gray}};
    PDFDraw d(true, 72);
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "page " << step.page << ", format " << step.format);
        PDFDraw fresh(true, 72);
        ASSERT_TRUE(fresh.DrawPage(doc.GetPageIterator(step.page + 1).Current(), step.format, false, false, false));
        ASSERT_TRUE(d.DrawPage(doc.GetPageIterator(step.page + 1).Current(), step.format, false, false, false));
        EXPECT_EQ(Pixels(d), Pixels(fresh));
    }
}

}  // namespace pdf_draw_test

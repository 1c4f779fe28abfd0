// The span generator of function-based shadings: its colours against the
// shading's function written out by hand at the mapped pixel centres, the
// edges of the domain, and a whole painted page against pdftoppm and mutool.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "PDF/Function/FunctionTestUtil.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggRenderScanlinesSpan.h"
#include "PDF/Render/PDFAGG/AggTransAffine.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "PDF/Render/PDFAGG/FunctionShadingSpanGen.h"
#include "PDF/Shading/Shading.h"
#include "PDF/Shading/ShadingImpl.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::function_span_test {

using Common::Matrix2D;
using fill_testing::FillPage;
using testing::FunctionDoc;

// RGB = (x, y, 1 - x) of the shading's (x, y): every channel is a plain
// formula of the point, so a colour tells where it was evaluated.
const char kRgbFunction[] =
    "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length LEN >>\nstream\n"
    "{ 1 index 1 exch sub }\nendstream";

std::string FunctionShadingDict(const std::string& domain, const std::string& matrix, int function_obj)
{
    return "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [" + domain + "] /Matrix [" + matrix +
           "] /Function " + std::to_string(function_obj) + " 0 R >>";
}

// Blue, green, red, coverage of the colour at (x, y), as the conversion
// rounds (floor(255 v + 0.5)).
std::vector<int> Expected(double x, double y)
{
    auto byte = [](double v) { return int(std::floor(255 * v + 0.5)); };
    return {byte(1 - x), byte(y), byte(x), 255};
}

std::vector<int> Bytes(const NColor& c) { return {c[0], c[1], c[2], c[3]}; }

AggTransAffine Affine(const Matrix2D& m) { return AggTransAffine(m.a, m.b, m.c, m.d, m.h, m.v); }

struct Generator
{
    Generator(Shading shading, const AggTransAffine& device_to_shading) : m_shading(shading), m_matrix(device_to_shading)
    {
        m_pixf.SetLayout(3);
        gen.mp_matrix = &m_matrix;
        gen.mp_shading = m_shading.GetImpl();
        gen.m_cs = m_shading.GetColorSpace();
        double x0, x1, y0, y1;
        m_shading.GetImpl()->GetDomain(x0, x1, y0, y1);
        gen.m_x0 = x0, gen.m_x1 = x1, gen.m_y0 = y0, gen.m_y1 = y1;
        gen.mp_pixf = &m_pixf;
    }
    Shading m_shading;
    AggTransAffine m_matrix;
    PixFmt m_pixf;
    FunctionShadingSpanGen gen;
};

// Every pixel of a run takes the function's colour at its mapped centre
// inside the domain, the outside colour elsewhere; the mapping is the
// inverse of the shading's matrix followed by a flipped, scaled device one.
TEST(FunctionShadingSpanGen, ColoursAreTheFunctionAtMappedPixelCentres)
{
    FunctionDoc doc({FunctionShadingDict("0.1 0.9 0.2 0.8", "40 10 -8 30 5 7", 3), kRgbFunction});
    const Matrix2D device(1.5, 0, 0, -1.5, 0, 60);
    const Matrix2D to_device = device * Matrix2D(40, 10, -8, 30, 5, 7);
    const Matrix2D to_shading = to_device.Inverse();
    Generator g(Shading(doc.Get(2)), Affine(to_shading));
    NColor outside{};
    outside[0] = 1, outside[1] = 2, outside[2] = 3, outside[3] = 4;
    g.gen.m_outside = outside;
    int inside = 0, outside_count = 0;
    std::vector<NColor> colours(64);
    for (int y = -2; y < 62; ++y) {
        g.gen.Generate(colours.data(), -3, y, 64);
        for (int i = 0; i < 64; ++i) {
            double sx = -3 + i + 0.5, sy = y + 0.5;
            to_shading.Mult(sx, sy);
            const double margin = 1e-9;
            const bool in = sx >= 0.1 + margin && sx <= 0.9 - margin && sy >= 0.2 + margin && sy <= 0.8 - margin;
            const bool out = sx < 0.1 - margin || sx > 0.9 + margin || sy < 0.2 - margin || sy > 0.8 + margin;
            SCOPED_TRACE("pixel " + std::to_string(-3 + i) + ", " + std::to_string(y));
            if (in) {
                ++inside;
                const std::vector<int> want = Expected(sx, sy), got = Bytes(colours[size_t(i)]);
                for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[size_t(k)], want[size_t(k)], 1) << k;
            } else if (out) {
                ++outside_count;
                EXPECT_EQ(Bytes(colours[size_t(i)]), Bytes(outside));
            }
        }
    }
    EXPECT_GT(inside, 500);
    EXPECT_GT(outside_count, 500);
}

// A colour that repeats along a run takes the conversion made for it, and
// programs of numbers alone are evaluated for a block of pixels at once:
// the run is the same, byte for byte, as evaluating and converting every
// pixel anew. Over runs of 150 pixels that start and end outside the
// domain and cross blocks: a checkerboard whose colours repeat in runs and
// change at cell edges, a gray space with a colour that is -0 in one cell
// and 0 in the next (a branch: pixel by pixel), a gray that changes by
// less than a byte from pixel to pixel, and one function per component
// (one of them a sampled function: pixel by pixel).
TEST(FunctionShadingSpanGen, RepeatedColoursGiveTheSameBytesAsConvertingEachPixel)
{
    const std::string per_component = "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] /Length LEN >>\nstream\n";
    const std::vector<std::vector<std::string>> cases = {
        {"/DeviceRGB", "3 0 R",
         "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length LEN >>\nstream\n"
         "{ 4 mul floor exch 4 mul floor add 2 mod dup 0.5 mul 1 index 0.25 mul }\nendstream"},
        {"/DeviceGray", "3 0 R",
         "<< /FunctionType 4 /Domain [0 1 0 1] /Range [-1 1] /Length LEN >>\nstream\n"
         "{ 6 mul floor 2 mod 0 eq { pop 0 } { pop 0 neg } ifelse }\nendstream"},
        {"/DeviceGray", "3 0 R",
         "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] /Length LEN >>\nstream\n{ pop 0.1 mul }\nendstream"},
        {"/DeviceRGB", "[3 0 R 4 0 R 5 0 R]", per_component + "{ 2 copy mul 3 1 roll add 2 div sub abs }\nendstream",
         per_component + "{ exch 360 mul sin 1 add 2 div mul }\nendstream",
         per_component + "{ pop 2 mul 1 1 index sub 0 index pop }\nendstream"},
        {"/DeviceRGB", "[3 0 R 4 0 R 5 0 R]", per_component + "{ add 2 div }\nendstream",
         "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8 /Length LEN >>\nstream\n"
         "\x01\x40\x80\xff\nendstream",
         per_component + "{ mul }\nendstream"},
    };
    for (size_t f = 0; f < cases.size(); ++f) {
        const std::vector<std::string>& c = cases[f];
        std::vector<std::string> objects = {"<< /ShadingType 1 /ColorSpace " + c[0] +
                                            " /Domain [0 1 0 1] /Matrix [120 0 0 50 3 2] /Function " + c[1] + " >>"};
        objects.insert(objects.end(), c.begin() + 2, c.end());
        FunctionDoc doc(objects);
        const Matrix2D to_shading = Matrix2D(120, 0, 0, 50, 3, 2).Inverse();
        Generator g(Shading(doc.Get(2)), Affine(to_shading));
        std::vector<NColor> colours(150);
        for (int y = 0; y < 56; y += 3) {
            g.gen.Generate(colours.data(), -10, y, 150);
            for (int i = 0; i < 150; ++i) {
                double sx = -10 + i + 0.5, sy = y + 0.5;
                g.m_matrix.Transform(sx, sy);
                NColor want = g.gen.m_outside;
                if (sx >= 0 && sx <= 1 && sy >= 0 && sy <= 1) {
                    Common::ColorComponents colour, scratch;
                    g.gen.mp_shading->GetColor(sx, sy, colour);
                    g.m_pixf.ConvertColor(g.gen.m_cs, colour, scratch, want.Data(), false, 1.0, 1, nullptr, nullptr);
                }
                ASSERT_EQ(std::vector<UInt8>(colours[size_t(i)].v, colours[size_t(i)].v + 33),
                          std::vector<UInt8>(want.v, want.v + 33))
                    << "case " << f << " pixel " << i << ", " << y;
            }
        }
    }
}

// The domain is inclusive on all four sides, the centre of a pixel is
// mapped, a position that is no number is outside, and without an outside
// colour the pixels outside are 33 zero bytes.
TEST(FunctionShadingSpanGen, DomainEdgesAndPixelCentres)
{
    const NColor none{};
    struct Case
    {
        const char* what;
        AggTransAffine matrix;
        int32_t x, y;
        std::vector<std::vector<int>> want;  // one per pixel; empty: 33 zero bytes
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"identity: pixel 0 at (0.5, 0.5), pixel 1 at 1.5 outside", AggTransAffine(), 0, 0,
         {Expected(0.5, 0.5), {}}},
        {"x' = 0.75 and exactly 1 inside, 1.25 outside", AggTransAffine(0.25, 0, 0, 0, -0.125, 0.5), 3, 0,
         {Expected(0.75, 0.5), Expected(1, 0.5), {}}},
        {"x' = 1.0001 outside", AggTransAffine(0.25, 0, 0, 0, -0.1249, 0.5), 4, 0, {{}}},
        {"x' = 0 exactly inside, below it outside", AggTransAffine(0.25, 0, 0, 0, -0.375, 0.5), 0, 0,
         {{}, Expected(0, 0.5)}},
        {"y' = 0 exactly inside", AggTransAffine(0, 0, 0, 0.5, 0.5, -0.25), 0, 0, {Expected(0.5, 0)}},
        {"y' = 1 exactly inside", AggTransAffine(0, 0, 0, 0.5, 0.5, -0.25), 0, 2, {Expected(0.5, 1)}},
        {"y' above 1 outside", AggTransAffine(0, 0, 0, 0.5, 0.5, -0.25), 0, 3, {{}}},
        {"a singular matrix inverted: no number, outside", AggTransAffine(nan, nan, nan, nan, nan, nan), 0, 0,
         {{}, {}}},
    };
    FunctionDoc doc({FunctionShadingDict("0 1 0 1", "1 0 0 1 0 0", 3), kRgbFunction});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Generator g(Shading(doc.Get(2)), c.matrix);
        std::vector<NColor> colours(c.want.size());
        for (NColor& col : colours)
            for (UInt8& b : col.v) b = 0xEE;
        g.gen.Generate(colours.data(), c.x, c.y, uint32_t(c.want.size()));
        for (size_t i = 0; i < c.want.size(); ++i) {
            if (c.want[i].empty())
                EXPECT_EQ(std::vector<UInt8>(colours[i].v, colours[i].v + 33), std::vector<UInt8>(none.v, none.v + 33))
                    << i;
            else
                EXPECT_EQ(Bytes(colours[i]), c.want[i]) << i;
        }
    }
}

// Only function-based shadings answer the two-input colour: another kind
// fails at the first pixel inside the domain, through its own report.
TEST(FunctionShadingSpanGen, OtherShadingKindsFail)
{
    FunctionDoc doc({"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 "
                     "/Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>"});
    Shading axial(doc.Get(2));
    AggTransAffine identity;
    PixFmt pixf;
    pixf.SetLayout(3);
    FunctionShadingSpanGen gen;
    gen.mp_matrix = &identity;
    gen.mp_shading = axial.GetImpl();
    gen.m_cs = axial.GetColorSpace();
    gen.mp_pixf = &pixf;
    NColor colours[2];
    gen.m_x0 = 2, gen.m_x1 = 3;  // nothing inside: no evaluation
    gen.Generate(colours, 0, 0, 2);
    gen.m_x0 = 0, gen.m_x1 = 1;
    EXPECT_EQ(testing::FailureOf([&] { gen.Generate(colours, 0, 0, 2); }),
              "GetColor() can't be applied to this shading type");
}

// A binary PPM (P6, maxval 255): RGB rows, top first; empty when not one.
std::vector<UInt8> ReadPpm(const std::string& bytes, int want_w, int want_h)
{
    std::istringstream in(bytes);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    if (magic != "P6" || w != want_w || h != want_h || maxval != 255) return {};
    in.get();
    std::vector<UInt8> rgb(size_t(w) * size_t(h) * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    if (in.gcount() != std::streamsize(rgb.size())) return {};
    return rgb;
}

// A page of 200 x 160 points painted with one function-based shading by the
// sh operator, drawn by the tools at 72 dpi and by us: the page rectangle
// swept and painted through the anti-aliased and the aliased span routine
// with the generator. Pixels more than two pixels from the domain's edge
// agree within 3 levels in every channel (the tools evaluate the function
// at the pixel's corner or interpolate it; the function changes by under
// 2 levels a pixel), outside the domain all stay white.
TEST(FunctionShadingSpanGen, PageAgreesWithPdftoppmAndMutool)
{
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    constexpr int kW = 200, kH = 160;
    const std::string shading = FunctionShadingDict("0 1 0 1", "150 0 0 120 25 20", 6);
    kzr::SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 160] /Resources << /Shading << /Sh0 5 0 R >> >>"
               " /Contents 4 0 R >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n/Sh0 sh\nendstream");
    pdf.Obj(5, shading);
    pdf.Obj(6, kRgbFunction);
    const std::string bytes = pdf.Build("/Root 1 0 R");

    kzr::support::ScratchDir dir("kzr-function-span");
    const std::string file = dir.Write("page.pdf", bytes);
    const auto pop = kzr::support::RunCommand(
        {"pdftoppm", "-r", "72", "-singlefile", file, dir.File("pop")}, kzr::support::ErrorOutput::e_discard);
    const auto mu = kzr::support::RunCommand(
        {"mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", dir.File("mu.ppm"), file},
        kzr::support::ErrorOutput::e_discard);
    ASSERT_EQ(pop.status, 0);
    ASSERT_EQ(mu.status, 0);
    const std::vector<UInt8> pop_rgb = ReadPpm(kzr::support::ReadFile(dir.File("pop.ppm")), kW, kH);
    const std::vector<UInt8> mu_rgb = ReadPpm(kzr::support::ReadFile(dir.File("mu.ppm")), kW, kH);
    ASSERT_FALSE(pop_rgb.empty());
    ASSERT_FALSE(mu_rgb.empty());

    kzr::SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), false, 0);
    const Matrix2D device(1, 0, 0, -1, 0, kH);
    const Matrix2D to_shading = (device * Matrix2D(150, 0, 0, 120, 25, 20)).Inverse();
    for (bool aa : {true, false}) {
        SCOPED_TRACE(aa ? "anti-aliased" : "aliased");
        Generator g(Shading(doc.GetObj(5)), Affine(to_shading));
        FillPage page(kW, kH);
        g.m_pixf.Attach(&page.rbuf);
        AggRasterizer ras;
        ras.MoveTo(0, 0);
        ras.LineTo(0, kH);
        ras.LineTo(kW, kH);
        ras.LineTo(kW, 0);
        ras.ClosePolygon();
        ASSERT_TRUE(ras.RewindScanlines());
        AggScanlineP8 sl;
        sl.reset(ras.MinX(), ras.MaxX());
        SpanColorAllocator alloc;
        while (ras.SweepScanline(sl)) {
            if (aa)
                AggRenderScanlineAA(sl, page.ren, alloc, g.gen);
            else
                AggRenderScanlineAliased(sl, page.ren, alloc, g.gen);
        }
        for (const auto* tool : {&pop_rgb, &mu_rgb}) {
            SCOPED_TRACE(tool == &pop_rgb ? "pdftoppm" : "mutool");
            int compared = 0, agreeing = 0, max_diff = 0;
            std::string first;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    // The domain is x 25 .. 175 and y 20 .. 140 in pixels.
                    const bool near_edge = (x > 22 && x < 178 && (std::abs(y - 20) < 3 || std::abs(y - 140) < 3)) ||
                                           (y > 17 && y < 143 && (std::abs(x - 25) < 3 || std::abs(x - 175) < 3));
                    if (near_edge) continue;
                    const size_t p = size_t(y) * kW + size_t(x);
                    const int ours[3] = {page.pixels[p * 4 + 2], page.pixels[p * 4 + 1], page.pixels[p * 4]};
                    int diff = 0;
                    for (int k = 0; k < 3; ++k) diff = std::max(diff, std::abs(ours[k] - int((*tool)[p * 3 + size_t(k)])));
                    ++compared;
                    if (diff <= 3) {
                        ++agreeing;
                    } else if (first.empty()) {
                        first = std::to_string(x) + "," + std::to_string(y);
                    }
                    max_diff = std::max(max_diff, diff);
                }
            EXPECT_EQ(agreeing, compared) << "max diff " << max_diff << ", first at " << first;
            EXPECT_GT(compared, 25000);
        }
    }
}

}  // namespace kzr::PDF::function_span_test

// The transformed-image slice renderer drawing real images, against
// pdftoppm's and mutool's renders of a one-page PDF that places the same
// image with the same matrix at 72 dpi.
//
// Our image rows come from the toolkit's colour converters (so 16-bit and
// 1-bit samples arrive as the pipeline hands them over: one byte a sample),
// are drawn by GenericAGGRenderer into a transparent BGRA page and are then
// composited over white. Per case:
// - the outline: the painted coverage adds up to the parallelogram's area,
//   every pixel lying a pixel or more inside it is fully covered and every
//   pixel a pixel or more outside it is untouched, and both tools agree on
//   which of those pixels carry the image;
// - the colours of the pixels inside: the share within 8 of the tool's
//   pixel, and the share within 24 of it or one of its 8 neighbours (a
//   pixel centre near an image pixel's edge may pick the neighbour), printed
//   and held to floors set just under what was measured.
// Beside them: a clip path as stored scanlines, slices meeting at seams,
// singular matrices, the weight between two mip levels, and four-ink and
// gray pages against mutool's CMYK and gray renders.
#include "PDF/Render/PDFAGG/GenericAGGRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Filters/PnmTestUtil.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Image/ImageConverters.h"
#include "PDF/Image/ImageTestUtil.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/PixFmtTestPage.h"
#include "PDF/Render/PageCompareSupport.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

using namespace kzr;
using namespace kzr::PDF;
using kzr::PDF::ImageSliceRenderers::GenericAGGRenderer;

namespace generic_agg_image_test {

constexpr int kPage = 64;  // points, and pixels at 72 dpi

// An image as the PDF holds it and as the renderer gets it.
struct TestImage
{
    int width = 0, height = 0;
    int bpc = 8;
    const char* space = "/DeviceRGB";
    int components = 3;
    std::vector<UInt8> samples;  // the PDF's samples
    std::vector<UInt8> alpha;    // an 8-bit soft mask, or empty
    bool interpolate = false;

    // One byte a sample from the toolkit's converters: B, G, R for colour,
    // one byte for gray; with a soft mask B, G, R premultiplied and alpha.
    int channels = 0;
    std::vector<UInt8> rows;
};

void Convert(TestImage& im)
{
    const ColorSpace cs = im.components == 1   ? ColorSpace::CreateDeviceGray()
                          : im.components == 4 ? ColorSpace::CreateDeviceCMYK()
                                               : ColorSpace::CreateDeviceRGB();
    std::vector<UInt8> out;
    if (im.components == 4) {
        // Inks, as the four-ink destination takes them.
        Image2CMYK f(im.width, im.height, im.bpc, 4, false, cs, nullptr, kzr::PDF::testing::Source(im.samples));
        im.rows = kzr::PDF::testing::Drain(f);
        im.channels = 4;
        ASSERT_EQ(im.rows.size(), size_t(im.width) * im.height * 4);
        return;
    }
    if (im.components == 1) {
        Image2Gray f(im.width, im.height, im.bpc, 1, false, cs, nullptr, kzr::PDF::testing::Source(im.samples));
        out = kzr::PDF::testing::Drain(f);
        im.channels = 1;
    } else {
        Image2BGR f(im.width, im.height, im.bpc, 3, false, cs, nullptr, kzr::PDF::testing::Source(im.samples));
        out = kzr::PDF::testing::Drain(f);
        im.channels = 3;
    }
    ASSERT_EQ(out.size(), size_t(im.width) * im.height * im.channels);
    if (im.alpha.empty()) {
        im.rows = out;
        return;
    }
    im.channels = 4;
    im.rows.clear();
    for (size_t i = 0; i < size_t(im.width) * im.height; ++i) {
        const unsigned a = im.alpha[i];
        for (int c = 0; c < 3; ++c) im.rows.push_back(UInt8((out[i * 3 + c] * a + 127) / 255));
        im.rows.push_back(UInt8(a));
    }
}

// 8 x 6 saturated colours, each unlike its neighbours; nothing near white.
TestImage SmallRgb(int bpc = 8)
{
    TestImage im;
    im.width = 8;
    im.height = 6;
    im.bpc = bpc;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            const int rgb[3] = {(x * 97 + y * 31) % 200, (x * 43 + y * 71 + 60) % 200, ((x + y) % 2) * 150 + 20};
            for (int c = 0; c < 3; ++c) {
                if (bpc == 16) {
                    // The low byte differs: only the high byte should count.
                    im.samples.push_back(UInt8(rgb[c]));
                    im.samples.push_back(UInt8((x * 37 + c * 11) & 0xFF));
                } else {
                    im.samples.push_back(UInt8(rgb[c]));
                }
            }
        }
    Convert(im);
    return im;
}

// 8 x 6 DeviceGray samples of the depth.
TestImage Gray(int bpc, std::vector<UInt8> samples)
{
    TestImage im;
    im.width = 8;
    im.height = 6;
    im.bpc = bpc;
    im.space = "/DeviceGray";
    im.components = 1;
    im.samples = std::move(samples);
    Convert(im);
    return im;
}

TestImage SmallGray()
{
    std::vector<UInt8> samples;
    for (int i = 0; i < 48; ++i) samples.push_back(UInt8((i * 67) % 190 + 10));
    return Gray(8, samples);
}

TestImage OneBitGray() { return Gray(1, {0xA5, 0x3C, 0xF0, 0x0F, 0x99, 0x66}); }

TestImage SmallRgbWithAlpha()
{
    TestImage im = SmallRgb();
    for (int i = 0; i < 48; ++i) im.alpha.push_back(UInt8(i % 3 == 0 ? 255 : (i % 3 == 1 ? 160 : 70)));
    Convert(im);
    return im;
}

// 64 x 48 smooth colours, for minification.
TestImage LargeRgb()
{
    TestImage im;
    im.width = 64;
    im.height = 48;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            im.samples.push_back(UInt8(20 + x * 3));
            im.samples.push_back(UInt8(30 + y * 4));
            im.samples.push_back(UInt8(100 + 80 * std::sin(x * 0.2 + y * 0.15)));
        }
    Convert(im);
    return im;
}

std::string Hex(const std::vector<UInt8>& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < bytes.size(); ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
        if (i % 32 == 31) s += '\n';
    }
    return s + ">";
}

// A PDF matrix (a b c d e f) placing the unit square; clip is a path in
// user space (x, y pairs) or empty.
std::string PagePdf(const TestImage& im, const double m[6], const std::vector<double>& clip)
{
    char cm[200];
    std::snprintf(cm, sizeof cm, "%.6f %.6f %.6f %.6f %.6f %.6f cm", m[0], m[1], m[2], m[3], m[4], m[5]);
    std::string content = "q\n";
    if (!clip.empty()) {
        for (size_t i = 0; i + 1 < clip.size(); i += 2)
            content += std::to_string(clip[i]) + " " + std::to_string(clip[i + 1]) + (i == 0 ? " m\n" : " l\n");
        content += "h W n\n";
    }
    content += std::string(cm) + "\n/Im0 Do\nQ";
    std::vector<std::string> extra;
    std::string image = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(im.width) + " /Height " +
                        std::to_string(im.height) + " /ColorSpace " + im.space + " /BitsPerComponent " +
                        std::to_string(im.bpc) + (im.interpolate ? " /Interpolate true" : "") +
                        (im.alpha.empty() ? "" : " /SMask 6 0 R") +
                        " /Filter /ASCIIHexDecode /Length LEN >>\nstream\n" + Hex(im.samples) + "\nendstream";
    extra.push_back(image);
    if (!im.alpha.empty()) {
        extra.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(im.width) + " /Height " +
                        std::to_string(im.height) +
                        " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /ASCIIHexDecode /Length LEN >>\n"
                        "stream\n" +
                        Hex(im.alpha) + "\nendstream");
    }
    return PDF::testing::SquarePagePdf(kPage, content, "<< /XObject << /Im0 5 0 R >> >>", extra);
}

// Device pixels from user space: y runs down from the page's top.
void ToDevice(double x, double y, double& dx, double& dy)
{
    dx = x;
    dy = kPage - y;
}

// The plane's matrix: pixel (column, row) to device space.
void SliceMatrix(const TestImage& im, const double m[6], double out[6])
{
    const double w = im.width, h = im.height;
    out[0] = m[0] / w;
    out[1] = -m[1] / w;
    out[2] = -m[2] / h;
    out[3] = m[3] / h;
    out[4] = m[2] + m[4];
    out[5] = kPage - m[3] - m[5];
}

// The unit square's (0,1), (1,1), (1,0), (0,0) in device space.
void Corners(const double m[6], double q[8])
{
    const double u[4] = {0, 1, 1, 0}, v[4] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) ToDevice(m[0] * u[i] + m[2] * v[i] + m[4], m[1] * u[i] + m[3] * v[i] + m[5], q[2 * i], q[2 * i + 1]);
}

SourceBitmap Plane(const TestImage& im, const std::vector<UInt8>& rows, int width, int height, const double m[6],
                   int first_row = 0, int row_count = -1)
{
    SourceBitmap p;
    p.m_rows = UInt32(row_count < 0 ? height : row_count);
    p.m_width = UInt32(width);
    p.m_channels = UInt32(im.channels);
    p.m_bits = 8;
    p.m_stride = UInt64(width) * im.channels;
    p.mp_rows = rows.data() + size_t(first_row) * p.m_stride;
    TestImage scaled = im;
    scaled.width = width;
    scaled.height = height;
    SliceMatrix(scaled, m, p.m_matrix);
    // The slice's rows start further down the image.
    p.m_matrix[4] += p.m_matrix[2] * first_row;
    p.m_matrix[5] += p.m_matrix[3] * first_row;
    p.m_first_row = UInt32(first_row);
    p.m_image_rows = UInt32(height);
    p.m_image_width = width;
    p.m_format = im.alpha.empty() ? 0 : SourceBitmap::kFormatHasAlpha;
    return p;
}

// The 2 x 2 box reduction of an image's rows (even sizes).
std::vector<UInt8> Halve(const TestImage& im)
{
    const int w = im.width / 2, h = im.height / 2, n = im.channels;
    std::vector<UInt8> out(size_t(w) * h * n);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c) {
                const auto at = [&](int xx, int yy) { return int(im.rows[(size_t(yy) * im.width + xx) * n + c]); };
                out[(size_t(y) * w + x) * n + c] =
                    UInt8((at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) / 4);
            }
    return out;
}

struct Drawn
{
    explicit Drawn(UInt32 channels = 3) : page(kPage, kPage, channels) {}
    PDF::testing::PixFmtTestPage page;
    int result = 0;
};

enum class Levels { e_one, e_two };

// Draws the image with the matrix as one slice (or as the slices given by
// their first rows) with the sampling flags.
void Draw(Drawn& out, const TestImage& im, const double m[6], UInt32 flags, const AggScanlineStorage* clip,
          Levels levels = Levels::e_one, float weight = 1.0f, const std::vector<int>& cuts = {})
{
    double corners[8];
    Corners(m, corners);
    double box[4] = {1e9, 1e9, -1e9, -1e9};
    for (int i = 0; i < 4; ++i) {
        box[0] = std::min(box[0], corners[2 * i]);
        box[1] = std::min(box[1], corners[2 * i + 1]);
        box[2] = std::max(box[2], corners[2 * i]);
        box[3] = std::max(box[3], corners[2 * i + 1]);
    }
    box[0] = std::max(box[0], 0.0);
    box[1] = std::max(box[1], 0.0);
    box[2] = std::min(box[2], double(kPage));
    box[3] = std::min(box[3], double(kPage));
    const ColorSpace gray = ColorSpace::CreateDeviceGray();
    GenericAGGRenderer proto;
    proto.SetImage(flags, im.channels == 1 ? &gray : nullptr, out.page.pf, box, corners, clip);

    std::vector<UInt8> half;
    if (levels == Levels::e_two) half = Halve(im);
    std::vector<int> firsts = {0};
    firsts.insert(firsts.end(), cuts.begin(), cuts.end());
    // One worker (a copy of the prototype) per slice, all at once.
    std::vector<std::unique_ptr<GenericAGGRenderer>> workers;
    std::vector<std::thread> threads;
    std::vector<int> results(firsts.size(), 0);
    for (size_t s = 0; s < firsts.size(); ++s) {
        const int first = firsts[s];
        const int last = s + 1 < firsts.size() ? firsts[s + 1] : im.height;
        ImageSlice slice;
        slice.m_plane0 = Plane(im, im.rows, im.width, im.height, m, first, last - first);
        if (levels == Levels::e_two) {
            slice.m_plane1 = Plane(im, half, im.width / 2, im.height / 2, m);
            slice.m_blend_weight = weight;
        }
        // The slice's device quadrilateral from its plane matrix.
        const double* p = slice.m_plane0.m_matrix;
        const double w = im.width, rows = last - first;
        const double pts[4][2] = {{0, 0}, {w, 0}, {w, rows}, {0, rows}};
        std::array<double, 8> quad;
        for (int i = 0; i < 4; ++i) {
            quad[2 * i] = p[0] * pts[i][0] + p[2] * pts[i][1] + p[4];
            quad[2 * i + 1] = p[1] * pts[i][0] + p[3] * pts[i][1] + p[5];
        }
        // Slices are handed out top down: each leaves its lower seam to the
        // next one, which paints it.
        const std::array<Int32, 4> kinds = {s == 0 ? 4 : 8, 4, s + 1 == firsts.size() ? 4 : 2, 4};
        workers.push_back(std::make_unique<GenericAGGRenderer>(proto));
        GenericAGGRenderer* worker = workers.back().get();
        threads.emplace_back([worker, slice, quad, kinds, &results, s] {
            results[s] = worker->RenderSlice(slice, quad.data(), kinds.data());
        });
    }
    for (std::thread& t : threads) t.join();
    out.result = *std::min_element(results.begin(), results.end());
}

// Signed distance of a pixel centre inside the parallelogram (or polygon,
// corners in order): negative outside.
double Inside(const std::vector<double>& poly, double px, double py)
{
    const size_t n = poly.size() / 2;
    double area = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        area += poly[2 * i] * poly[2 * j + 1] - poly[2 * j] * poly[2 * i + 1];
    }
    const double sign = area > 0 ? 1 : -1;
    double d = 1e9;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const double ex = poly[2 * j] - poly[2 * i], ey = poly[2 * j + 1] - poly[2 * i + 1];
        const double len = std::hypot(ex, ey);
        d = std::min(d, sign * (ex * (py - poly[2 * i + 1]) - ey * (px - poly[2 * i])) / len);
    }
    return d;
}

double PolygonArea(const std::vector<double>& poly)
{
    double area = 0;
    const size_t n = poly.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        area += poly[2 * i] * poly[2 * j + 1] - poly[2 * j] * poly[2 * i + 1];
    }
    return std::fabs(area) / 2;
}

struct Comparison
{
    double coverage = 0;       // painted alpha / 255
    long inside = 0;           // pixels a pixel or more inside
    long inside_unpainted = 0;  // of those, not fully covered by us
    long outside_painted = 0;   // pixels a pixel or more outside that we touched
    long tool_disagrees = 0;    // of both kinds, pdftoppm shows the other
    double same_share = 0;      // inside pixels within 8 of the tool's pixel (percent)
    double near_share = 0;      // inside pixels within 24 of the tool's pixel or a neighbour
};

// shapes: the outline and, with a clip, the clip polygon (device space);
// a pixel is inside when it is inside all of them.
Comparison Compare(Drawn& d, const PDF::testing::RgbImage& tool, const std::vector<std::vector<double>>& shapes,
                   bool ink_test)
{
    Comparison c;
    long matched = 0, same = 0;
    for (int y = 0; y < kPage; ++y)
        for (int x = 0; x < kPage; ++x) {
            const UInt8* p = d.page.At(x, y);
            c.coverage += p[3] / 255.0;
            double inside = 1e9;
            for (const auto& shape : shapes) inside = std::min(inside, Inside(shape, x + 0.5, y + 0.5));
            const UInt8* t = tool.At(x, y);
            const bool tool_white = t[0] > 250 && t[1] > 250 && t[2] > 250;
            if (inside <= -1.0) {
                c.outside_painted += p[3] != 0;
                c.tool_disagrees += !tool_white;
                continue;
            }
            if (inside < 1.0) continue;
            ++c.inside;
            c.inside_unpainted += p[3] != 255;
            if (ink_test) c.tool_disagrees += tool_white;
            // Ours over white, as R, G, B.
            const int ours[3] = {p[2] + 255 - p[3], p[1] + 255 - p[3], p[0] + 255 - p[3]};
            same += std::abs(ours[0] - t[0]) <= 8 && std::abs(ours[1] - t[1]) <= 8 && std::abs(ours[2] - t[2]) <= 8;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= kPage || yy >= kPage) continue;
                    const UInt8* q = tool.At(xx, yy);
                    near = std::abs(ours[0] - q[0]) <= 24 && std::abs(ours[1] - q[1]) <= 24 &&
                           std::abs(ours[2] - q[2]) <= 24;
                }
            matched += near;
        }
    c.near_share = c.inside ? 100.0 * matched / c.inside : 100;
    c.same_share = c.inside ? 100.0 * same / c.inside : 100;
    return c;
}

std::vector<double> DeviceOutline(const double m[6])
{
    double q[8];
    Corners(m, q);
    return std::vector<double>(q, q + 8);
}

const double kC30 = std::cos(M_PI / 6), kS30 = std::sin(M_PI / 6);

struct Placement
{
    const char* name;
    double m[6];
};
const Placement kIdentity{"identity", {8, 0, 0, 6, 20, 30}};
const Placement kScale{"scale 6", {48, 0, 0, 36, 8, 14}};
const Placement kRotate{"rotate 30", {40 * kC30, 40 * kS30, -30 * kS30, 30 * kC30, 25, 4}};
const Placement kShear{"shear", {40, 0, 15, 30, 4, 16}};
const Placement kFlip{"flipped rows", {48, 0, 0, -36, 8, 50}};

// The sampling flags of the renderer's kinds.
constexpr UInt32 kNearestFlags = GenericAGGRenderer::kAntiAliased | GenericAGGRenderer::kNearest;
constexpr UInt32 kBilinearFlags = GenericAGGRenderer::kAntiAliased;
constexpr UInt32 kResampleFlags = GenericAGGRenderer::kAntiAliased | GenericAGGRenderer::kAreaResample;

// Floors in percent of the inside pixels: within 8 of the tool's pixel,
// and within 24 of it or a neighbour.
struct Floors
{
    double same, near;
};

struct Case
{
    const char* what;
    TestImage (*image)();
    Placement placement;
    UInt32 flags;
    Levels levels;
    Floors poppler, mupdf;
};

// Both tools' renders of the page; empty images when a tool failed.
PDF::testing::ToolRenders RenderPage(const support::ScratchDir& dir, const std::string& name,
                                     const std::string& pdf)
{
    PDF::testing::ToolRenders r = PDF::testing::RenderWithBothTools(dir, name, pdf);
    EXPECT_EQ(r.poppler.width, kPage);
    EXPECT_EQ(r.poppler.height, kPage);
    EXPECT_EQ(r.mupdf.width, kPage);
    EXPECT_EQ(r.mupdf.height, kPage);
    return r;
}

// Nothing painted outside, the tools agree on what carries the image, and
// the colour shares reach their floors.
void ExpectAgreement(const Comparison& p, const Comparison& m, const Floors& poppler, const Floors& mupdf)
{
    EXPECT_EQ(p.outside_painted, 0);
    EXPECT_EQ(p.tool_disagrees, 0);
    EXPECT_EQ(m.tool_disagrees, 0);
    EXPECT_GE(p.same_share, poppler.same);
    EXPECT_GE(p.near_share, poppler.near);
    EXPECT_GE(m.same_share, mupdf.same);
    EXPECT_GE(m.near_share, mupdf.near);
}

TestImage Rgb8() { return SmallRgb(8); }
TestImage Rgb16() { return SmallRgb(16); }
TestImage GrayInterpolated()
{
    TestImage im = SmallGray();
    im.interpolate = true;
    return im;
}
TestImage RgbInterpolated()
{
    TestImage im = SmallRgb(8);
    im.interpolate = true;
    return im;
}

}  // namespace generic_agg_image_test
using namespace generic_agg_image_test;

TEST(GenericAGGRendererImage, MatchesTheToolsUnderEachMatrix)
{
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    // pdftoppm draws an image at 1:1 with a resampling of its own (each
    // pixel a blend of neighbours, one row and column wider), and its
    // interpolated upscaling takes another phase than the pixel centres:
    // there its floors are low. mutool samples pixel centres as we do.
    const Case cases[] = {
        {"rgb nearest", Rgb8, kIdentity, kNearestFlags, Levels::e_one, {0, 0}, {100, 100}},
        {"rgb nearest", Rgb8, kScale, kNearestFlags, Levels::e_one, {100, 100}, {100, 100}},
        {"rgb nearest", Rgb8, kRotate, kNearestFlags, Levels::e_one, {88, 100}, {99, 100}},
        {"rgb nearest", Rgb8, kShear, kNearestFlags, Levels::e_one, {92, 100}, {100, 100}},
        {"rgb nearest", Rgb8, kFlip, kNearestFlags, Levels::e_one, {85, 100}, {100, 100}},
        {"gray nearest", SmallGray, kScale, kNearestFlags, Levels::e_one, {100, 100}, {100, 100}},
        {"gray nearest", SmallGray, kRotate, kNearestFlags, Levels::e_one, {88, 100}, {99, 100}},
        {"alpha nearest", SmallRgbWithAlpha, kScale, kNearestFlags, Levels::e_one, {100, 100}, {100, 100}},
        {"alpha nearest", SmallRgbWithAlpha, kShear, kNearestFlags, Levels::e_one, {92, 100}, {100, 100}},
        {"16-bit nearest", Rgb16, kRotate, kNearestFlags, Levels::e_one, {88, 100}, {99, 100}},
        {"1-bit nearest", OneBitGray, kScale, kNearestFlags, Levels::e_one, {100, 100}, {100, 100}},
        {"1-bit nearest", OneBitGray, kShear, kNearestFlags, Levels::e_one, {94, 100}, {100, 100}},
        {"rgb bilinear", RgbInterpolated, kScale, kBilinearFlags, Levels::e_one, {0, 65}, {100, 100}},
        {"rgb bilinear", RgbInterpolated, kRotate, kBilinearFlags, Levels::e_one, {0, 40}, {100, 100}},
        {"gray bilinear", GrayInterpolated, kShear, kBilinearFlags, Levels::e_one, {17, 95}, {100, 100}},
        {"rgb filtered", LargeRgb, {"minify 3", {21, 0, 0, 16, 20, 24}}, kResampleFlags, Levels::e_one, {4, 100},
         {100, 100}},
        {"rgb filtered", LargeRgb, {"minify rotated", {21 * kC30, 21 * kS30, -16 * kS30, 16 * kC30, 25, 20}},
         kResampleFlags, Levels::e_one, {54, 100}, {100, 100}},
        {"rgb two levels", LargeRgb, {"minify 3", {21, 0, 0, 16, 20, 24}}, kBilinearFlags, Levels::e_two, {3, 100},
         {100, 100}},
    };
    support::ScratchDir dir("generic-agg");
    int n = 0;
    std::printf("%-15s %-15s %8s %8s %6s %6s %6s | %-8s %6s %6s | %-8s %6s %6s\n", "case", "matrix", "coverage",
                "area", "inside", "unpnt", "out", "pdftoppm", "same", "near", "mutool", "same", "near");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + c.placement.name);
        const TestImage im = c.image();
        const std::string name = "case" + std::to_string(n++);
        const PDF::testing::ToolRenders tools = RenderPage(dir, name, PagePdf(im, c.placement.m, {}));
        if (tools.poppler.width != kPage || tools.mupdf.width != kPage) continue;
        Drawn d;
        Draw(d, im, c.placement.m, c.flags, nullptr, c.levels, 0.5f);
        EXPECT_EQ(d.result, 1);
        const std::vector<double> outline = DeviceOutline(c.placement.m);
        const Comparison p = Compare(d, tools.poppler, {outline}, im.bpc != 1);
        const Comparison m = Compare(d, tools.mupdf, {outline}, im.bpc != 1);
        const double area = PolygonArea(outline);
        std::printf("%-15s %-15s %8.2f %8.2f %6ld %6ld %6ld | %-8s %6.2f %6.2f | %-8s %6.2f %6.2f\n", c.what,
                    c.placement.name, p.coverage, area, p.inside, p.inside_unpainted, p.outside_painted, "",
                    p.same_share, p.near_share, "", m.same_share, m.near_share);
        // Anti-aliased edges add up to the exact area within a fraction
        // of a cover step per edge pixel.
        if (im.alpha.empty()) {
            EXPECT_NEAR(p.coverage, area, area * 0.002 + 0.5);
            EXPECT_EQ(p.inside_unpainted, 0);
        }
        ExpectAgreement(p, m, c.poppler, c.mupdf);
    }
}

TEST(GenericAGGRendererImage, ClipPathCutsTheImage)
{
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    // A triangle clip in user space over the rotated and the sheared
    // image, given to the renderer as the clip stack's stored scanlines.
    const std::vector<double> triangle = {6, 8, 60, 20, 22, 60};
    std::vector<double> device;
    for (size_t i = 0; i < triangle.size(); i += 2) {
        double x, y;
        ToDevice(triangle[i], triangle[i + 1], x, y);
        device.push_back(x);
        device.push_back(y);
    }
    AggRasterizer ras;
    ras.MoveTo(device[0], device[1]);
    ras.LineTo(device[2], device[3]);
    ras.LineTo(device[4], device[5]);
    ras.ClosePolygon();
    AggScanlineStorage clip;
    AggScanlineP8 sl;
    ras.RenderToStorage(sl, clip);
    ASSERT_GT(clip.NumRows(), 0u);

    struct ClipCase {
        const char* what;
        TestImage (*image)();
        Placement placement;
        UInt32 flags;
        Floors poppler, mupdf;
    };
    const ClipCase cases[] = {
        {"rgb nearest", Rgb8, kRotate, kNearestFlags, {88, 100}, {99, 100}},
        {"gray bilinear", GrayInterpolated, kShear, kBilinearFlags, {17, 95}, {100, 100}},
        {"alpha nearest", SmallRgbWithAlpha, kScale, kNearestFlags, {100, 100}, {100, 100}},
    };
    support::ScratchDir dir("generic-agg-clip");
    int n = 0;
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + c.placement.name);
        const TestImage im = c.image();
        const std::string name = "clip" + std::to_string(n++);
        const PDF::testing::ToolRenders tools = RenderPage(dir, name, PagePdf(im, c.placement.m, triangle));
        if (tools.poppler.width != kPage || tools.mupdf.width != kPage) continue;
        Drawn d;
        Draw(d, im, c.placement.m, c.flags, &clip);
        const std::vector<std::vector<double>> shapes = {DeviceOutline(c.placement.m), device};
        const Comparison p = Compare(d, tools.poppler, shapes, true);
        const Comparison m = Compare(d, tools.mupdf, shapes, true);
        std::printf("clip %-15s %-12s inside %4ld unpainted %3ld outside %3ld | pdftoppm %6.2f %6.2f | mutool %6.2f %6.2f\n",
                    c.what, c.placement.name, p.inside, p.inside_unpainted, p.outside_painted, p.same_share,
                    p.near_share, m.same_share, m.near_share);
        EXPECT_GT(p.inside, 300);
        if (im.alpha.empty()) EXPECT_EQ(p.inside_unpainted, 0);
        ExpectAgreement(p, m, c.poppler, c.mupdf);
    }
}

TEST(GenericAGGRendererImage, SlicesMeetingAtSeamsPaintEachPixelOnce)
{
    // A uniformly translucent image drawn as one slice and as four, one
    // worker each, all at once: a pixel painted twice would carry more
    // alpha than 128 (the union), one left out none.
    TestImage im = SmallRgb();
    im.alpha.assign(48, 128);
    Convert(im);
    const std::vector<int> cuts = {2, 3, 5};
    for (const Placement& pl : {kRotate, kShear, kScale}) {
        SCOPED_TRACE(pl.name);
        Drawn whole, cut;
        Draw(whole, im, pl.m, kNearestFlags, nullptr);
        Draw(cut, im, pl.m, kNearestFlags, nullptr, Levels::e_one, 1.0f, cuts);
        // Distance of a pixel centre from the nearest seam (device space).
        double sm[6];
        SliceMatrix(im, pl.m, sm);
        const auto seam_distance = [&](double px, double py) {
            double d = 1e9;
            for (int r : cuts) {
                const double x0 = sm[2] * r + sm[4], y0 = sm[3] * r + sm[5];
                const double ex = sm[0] * im.width, ey = sm[1] * im.width;
                d = std::min(d, std::fabs(ex * (py - y0) - ey * (px - x0)) / std::hypot(ex, ey));
            }
            return d;
        };
        long inside = 0, differ = 0;
        for (int y = 0; y < kPage; ++y)
            for (int x = 0; x < kPage; ++x) {
                const UInt8* a = whole.page.At(x, y);
                const UInt8* b = cut.page.At(x, y);
                EXPECT_EQ(a[3], b[3]) << x << "," << y;
                inside += a[3] != 0;
                if (std::memcmp(a, b, 4) == 0) continue;
                ++differ;
                // A seam pixel whose centre lies on the neighbour's rows
                // takes the nearest row of its own slice.
                EXPECT_LT(seam_distance(x + 0.5, y + 0.5), 1.5) << x << "," << y;
            }
        EXPECT_GT(inside, 1000);
        std::printf("seams %-10s painted %ld, colour differs on %ld seam pixels\n", pl.name, inside, differ);
    }
}

TEST(GenericAGGRendererImage, SingularOrBrokenMatrixDrawsNothing)
{
    const TestImage im = SmallRgb();
    const double nan = std::nan("");
    const Placement cases[] = {
        {"rows onto one line", {40, 20, 20, 10, 5, 5}},
        {"zero matrix", {0, 0, 0, 0, 30, 30}},
        {"not a number", {40, 0, 0, nan, 5, 5}},
    };
    for (const Placement& pl : cases) {
        for (UInt32 flags : {kNearestFlags, kBilinearFlags, kResampleFlags}) {
            SCOPED_TRACE(std::string(pl.name) + " flags " + std::to_string(flags));
            Drawn d;
            Draw(d, im, pl.m, flags, nullptr);
            EXPECT_EQ(d.result, 1);
            EXPECT_TRUE(std::all_of(d.page.pixels.begin(), d.page.pixels.end(), [](UInt8 v) { return v == 0; }));
        }
    }
}

TEST(GenericAGGRendererImage, MipWeightPicksTheLevels)
{
    // Weight above 1 draws plane 0 alone, below 0 plane 1 alone, each as
    // the single-level bilinear drawing of that plane would.
    const TestImage im = LargeRgb();
    const Placement pl{"minify rotated", {21 * kC30, 21 * kS30, -16 * kS30, 16 * kC30, 25, 20}};
    Drawn fine_only;
    Draw(fine_only, im, pl.m, kBilinearFlags, nullptr);
    TestImage half = im;
    half.rows = Halve(im);
    half.width /= 2;
    half.height /= 2;
    Drawn coarse_only;
    Draw(coarse_only, half, pl.m, kBilinearFlags, nullptr);
    EXPECT_NE(fine_only.page.pixels, coarse_only.page.pixels);

    Drawn high, low, mid;
    Draw(high, im, pl.m, kBilinearFlags, nullptr, Levels::e_two, 1.7f);
    Draw(low, im, pl.m, kBilinearFlags, nullptr, Levels::e_two, -0.2f);
    Draw(mid, im, pl.m, kBilinearFlags, nullptr, Levels::e_two, 0.5f);
    // 255 gives the finer level within one unit, 0 the coarser exactly.
    for (size_t i = 0; i < high.page.pixels.size(); ++i)
        ASSERT_LE(std::abs(int(high.page.pixels[i]) - int(fine_only.page.pixels[i])), 1) << i;
    EXPECT_EQ(low.page.pixels, coarse_only.page.pixels);
    // Half way: each byte between the two levels'.
    long outside = 0;
    for (size_t i = 0; i < mid.page.pixels.size(); ++i) {
        const int a = fine_only.page.pixels[i], b = coarse_only.page.pixels[i], v = mid.page.pixels[i];
        outside += v < std::min(a, b) - 1 || v > std::max(a, b) + 1;
    }
    EXPECT_EQ(outside, 0);
    EXPECT_NE(mid.page.pixels, fine_only.page.pixels);
    EXPECT_NE(mid.page.pixels, coarse_only.page.pixels);
}

namespace generic_agg_image_test {

// 8 x 6 inks, each pixel unlike its neighbours.
TestImage SmallCmyk()
{
    TestImage im;
    im.width = 8;
    im.height = 6;
    im.space = "/DeviceCMYK";
    im.components = 4;
    for (int i = 0; i < 48; ++i) {
        const UInt8 ink[4] = {UInt8((i * 37) % 200), UInt8((i * 53) % 200 + 20), UInt8((i * 11) % 200), UInt8((i * 7) % 90)};
        im.samples.insert(im.samples.end(), ink, ink + 4);
    }
    Convert(im);
    return im;
}

// mutool's CMYK render (a PAM of four inks a pixel), empty on failure.
std::vector<UInt8> MutoolCmyk(const support::ScratchDir& dir, const std::string& name, const std::string& pdf)
{
    const std::string in = dir.Write(name + ".pdf", pdf), out = dir.File(name + ".pam");
    const support::CommandResult r = support::RunCommand(
        {"mutool", "draw", "-q", "-r", "72", "-c", "cmyk", "-o", out, in}, support::ErrorOutput::e_discard);
    if (r.status != 0) return {};
    const std::string bytes = support::ReadFile(out);
    const size_t end = bytes.find("ENDHDR\n");
    if (end == std::string::npos || bytes.find("DEPTH 4") == std::string::npos) return {};
    std::vector<UInt8> inks(bytes.begin() + long(end + 7), bytes.end());
    if (inks.size() != size_t(kPage) * kPage * 4) return {};
    return inks;
}

}  // namespace generic_agg_image_test

TEST(GenericAGGRendererImage, FourInkDestinationMatchesMutool)
{
    // The page holds the complements of the inks; mutool without colour
    // management passes DeviceCMYK inks through as they are.
    KZR_REQUIRE_TOOL("mutool");
    TestImage interpolated = SmallCmyk();
    interpolated.interpolate = true;
    struct InkCase {
        const char* what;
        TestImage image;
        Placement placement;
        UInt32 flags;
        double same_floor;
    };
    const InkCase cases[] = {
        {"nearest", SmallCmyk(), kRotate, kNearestFlags, 99},
        {"nearest", SmallCmyk(), kShear, kNearestFlags, 100},
        {"bilinear", interpolated, kScale, kBilinearFlags, 100},
    };
    support::ScratchDir dir("generic-agg-cmyk");
    int n = 0;
    for (const InkCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + c.placement.name);
        const std::vector<UInt8> tool = MutoolCmyk(dir, "ink" + std::to_string(n++), PagePdf(c.image, c.placement.m, {}));
        ASSERT_FALSE(tool.empty());
        Drawn d(4);
        Draw(d, c.image, c.placement.m, c.flags, nullptr);
        const std::vector<double> outline = DeviceOutline(c.placement.m);
        long inside = 0, same = 0, outside_painted = 0, tool_outside = 0;
        for (int y = 0; y < kPage; ++y)
            for (int x = 0; x < kPage; ++x) {
                const UInt8* p = d.page.At(x, y);
                const UInt8* t = &tool[(size_t(y) * kPage + x) * 4];
                const double in = Inside(outline, x + 0.5, y + 0.5);
                if (in <= -1.0) {
                    outside_painted += p[4] != 0;
                    tool_outside += (t[0] | t[1] | t[2] | t[3]) != 0;
                    continue;
                }
                if (in < 1.0) continue;
                ++inside;
                EXPECT_EQ(p[4], 255);
                bool all = true;
                // Over paper: the complement plus what alpha leaves, as ink.
                for (int k = 0; k < 4; ++k) all &= std::abs(int(p[4]) - int(p[k]) - int(t[k])) <= 8;
                same += all;
            }
        const double share = inside ? 100.0 * same / inside : 0;
        std::printf("cmyk %-9s %-12s inside %4ld outside %ld/%ld same %6.2f\n", c.what, c.placement.name, inside,
                    outside_painted, tool_outside, share);
        EXPECT_GT(inside, 1000);
        EXPECT_EQ(outside_painted, 0);
        EXPECT_EQ(tool_outside, 0);
        EXPECT_GE(share, c.same_floor);
    }
}

TEST(GenericAGGRendererImage, GrayDestinationMatchesMutool)
{
    // Gray samples through the lookup into a page of one channel and alpha,
    // against mutool's gray render.
    KZR_REQUIRE_TOOL("mutool");
    TestImage interpolated = SmallGray();
    interpolated.interpolate = true;
    struct GrayCase {
        const char* what;
        TestImage image;
        Placement placement;
        UInt32 flags;
        double same_floor;
    };
    const GrayCase cases[] = {
        {"nearest", SmallGray(), kRotate, kNearestFlags, 99},
        {"bilinear", interpolated, kShear, kBilinearFlags, 99},
        {"1-bit nearest", OneBitGray(), kScale, kNearestFlags, 100},
    };
    support::ScratchDir dir("generic-agg-gray");
    int n = 0;
    for (const GrayCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + c.placement.name);
        const std::string name = "gray" + std::to_string(n++);
        const std::string in = dir.Write(name + ".pdf", PagePdf(c.image, c.placement.m, {}));
        const std::string out = dir.File(name + ".pgm");
        const support::CommandResult run = support::RunCommand(
            {"mutool", "draw", "-q", "-r", "72", "-c", "gray", "-o", out, in}, support::ErrorOutput::e_discard);
        ASSERT_EQ(run.status, 0);
        const Filters::testing::Pnm tool = Filters::testing::ReadPnm(support::ReadFile(out));
        ASSERT_EQ(tool.channels, 1);
        ASSERT_EQ(tool.width, kPage);
        ASSERT_GE(tool.pixels.size(), size_t(kPage) * kPage);
        Drawn d(1);
        Draw(d, c.image, c.placement.m, c.flags, nullptr);
        const std::vector<double> outline = DeviceOutline(c.placement.m);
        long inside = 0, same = 0, outside_painted = 0;
        for (int y = 0; y < kPage; ++y)
            for (int x = 0; x < kPage; ++x) {
                const UInt8* p = d.page.At(x, y);
                const int t = UInt8(tool.pixels[size_t(y) * kPage + x]);
                const double where = Inside(outline, x + 0.5, y + 0.5);
                if (where <= -1.0) {
                    outside_painted += p[1] != 0;
                    EXPECT_EQ(t, 255);
                    continue;
                }
                if (where < 1.0) continue;
                ++inside;
                EXPECT_EQ(p[1], 255);
                same += std::abs(int(p[0]) + 255 - int(p[1]) - t) <= 8;
            }
        const double share = inside ? 100.0 * same / inside : 0;
        std::printf("gray %-13s %-12s inside %4ld outside %ld same %6.2f\n", c.what, c.placement.name, inside,
                    outside_painted, share);
        EXPECT_GT(inside, 1000);
        EXPECT_EQ(outside_painted, 0);
        EXPECT_GE(share, c.same_floor);
    }
}

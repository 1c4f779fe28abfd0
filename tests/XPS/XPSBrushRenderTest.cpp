// Every brush kind in one package, in both flavours: solid colours, linear
// and radial gradients with every spread method, image brushes on PNG and
// JPEG parts, visual brushes with every tile mode and opacity masks. Both
// independent readers render each page without an error or warning, with
// ink where the brushes paint; and our reader reads the package back into
// elements that write the same markup again.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include "Support/ScratchDir.h"
#include "XPS/Brushes.h"
#include "XPS/FixedPage.h"
#include "XPS/Package.h"
#include "XPS/TextHelpers.h"
#include "XPS/VisualData.h"
#include "XPS/XPSContext.h"
#include "XPS/XPSReader.h"
#include "XpsReadSupport.h"
#include "XpsRenderCheck.h"
#include "Support/Missing.h"

namespace kzr::xps {
namespace {

using testing::Renderer;

// An XPS unit is 1/96 inch, so a page rendered at 96 dpi has one pixel per unit and is 240 pixels
// wide.
constexpr double kPageSize = 240;
const char* const kPngPart = "/Documents/1/Resources/Images/1.png";
const char* const kJpegPart = "/Documents/1/Resources/Images/2.jpg";

// A 4 x 4 PNG: red and blue quarters.
std::string MakePng() {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, which then frees both structures and
    // returns an empty string. The test asserts that the result is not empty before using it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::string();
    }
    // The encoder emits its output in pieces; the callback gets the string back through the io
    // pointer and appends each one.
    png_set_write_fn(
        png, &out, [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, 4, 4, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < 4; ++y) {
        png_byte row[12];
        for (int x = 0; x < 4; ++x) {
            // Red where both comparisons agree: the top left (true, true) and bottom right (false,
            // false) quarters. The other two are blue.
            const bool red = (x < 2) == (y < 2);
            row[3 * x] = red ? 255 : 0, row[3 * x + 1] = 0, row[3 * x + 2] = red ? 0 : 255;
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An 8 x 8 JPEG of one green.
std::string MakeJpeg() {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The compressor keeps a pointer to err, so err has to live as long as c. The standard handler
    // ends the process on a fatal error, so there is no failure path here.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one itself. The pointer and size are final only after
    // jpeg_finish_compress.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = 8;
    c.image_height = 8;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that must be set before this call.
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    JSAMPLE row[24];
    for (int x = 0; x < 8; ++x) row[3 * x] = 0, row[3 * x + 1] = 160, row[3 * x + 2] = 0;
    for (int y = 0; y < 8; ++y) {
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    // The bytes are copied out before the buffer goes. Destroying the compressor does not release
    // it, so it is freed separately.
    std::string out(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

const URI kBase("/Documents/1/Pages/1.fpage");

// Builds a filled square from its top left corner with relative moves and takes over the brush.
// Square(10, 10, 60, ...) runs through 10,10, 70,10, 70,70 and 10,70, and Z draws the left side.
std::unique_ptr<Path> Square(double x, double y, double size, std::unique_ptr<Brush> fill) {
    auto path = std::make_unique<Path>();
    PathGeometry g;
    g.Append('M', {x, y});
    g.Append('h', {size});
    g.Append('v', {size});
    g.Append('h', {-size});
    g.Append('Z', {});
    path->SetPathData(&g);
    path->SetFill(std::move(fill));
    return path;
}

std::vector<GradientStop> RedToBlue() { return {{Color("#FF0000", kBase), 0}, {Color("#0000FF", kBase), 1}}; }

// Wraps a body in the declaration and the page element and returns the markup as text. The
// read-back check compares this text exactly, so it has to write the declaration in the same way
// before its page.
std::string Page(XPSContext& context, const std::function<void(Filters::FilterWriter&)>& body) {
    return testing::Written([&](Filters::FilterWriter& out) {
        WriteXMLDeclaration(out);
        FixedPageHeader header("en-US", kPageSize, kPageSize);
        header.WriteStart(context, out);
        body(out);
        header.WriteEnd(context, out);
    });
}

// Row 1: linear gradients (Pad, Reflect, Repeat) over 60 units, the ramp
// between x+20 and x+30; row 2: radial gradients; row 3: a solid colour with
// a gradient opacity mask and a keyed solid colour.
std::string GradientsPage(XPSContext& context) {
    return Page(context, [&](Filters::FilterWriter& out) {
        for (int spread : {e_Pad, e_Reflect, e_Repeat}) {
            // The spread code doubles as the column number: Pad, Reflect and Repeat are 0, 1 and
            // 2, giving squares at x = 10, 90 and 170. The expected areas rely on these values.
            const double x = 10 + 80 * spread;
            auto linear = std::make_unique<LinearGradientBrush>();
            // The ramp takes up only 10 of the 60 units, leaving 20 before it and 30 after it
            // where the spread method decides the colour.
            linear->SetGradientOrigin(Point{x + 20, 0});
            linear->SetGradientEnd(Point{x + 30, 0});
            linear->SetSpreadType(spread);
            linear->SetGradientStops(RedToBlue());
            Square(x, 10, 60, std::move(linear))->Write(context, out);
            auto radial = std::make_unique<RadialGradientBrush>();
            // Centre and origin coincide in the middle of the square, which spans 90 to 150 in y.
            // With a radius of 10, the spread method paints from there to the edges.
            radial->SetGradientEnd(Point{x + 30, 120});
            radial->SetGradientOrigin(Point{x + 30, 120});
            radial->SetRadialXRadius(10);
            radial->SetRadialYRadius(10);
            radial->SetSpreadType(spread);
            radial->SetGradientStops(RedToBlue());
            Square(x, 90, 60, std::move(radial))->Write(context, out);
        }
        auto masked = Square(10, 170, 60, std::make_unique<SolidColorBrush>(Color("#000000", kBase)));
        auto mask = std::make_unique<LinearGradientBrush>();
        mask->SetGradientOrigin(Point{10, 0});
        mask->SetGradientEnd(Point{70, 0});
        // Both stops are black and differ only in alpha, the leading pair of digits. At x = 30,
        // where the checked area ends, the mask has gone a third of the way and is still about two
        // thirds opaque.
        mask->SetGradientStops({{Color("#FF000000", kBase), 0}, {Color("#00000000", kBase), 1}});
        masked->SetOpacityMask(std::move(mask));
        masked->Write(context, out);
        Square(90, 170, 60, std::make_unique<SolidColorBrush>(Color("#80008000", kBase)))->Write(context, out);
    });
}

// Image brushes (PNG stretched, JPEG tiled) in row 1; visual brushes with
// every tile mode in rows 2 and 3 (a 10-unit tile holding a smaller square),
// and one whose viewbox lies away from the origin.
std::string ImagesVisualsPage(XPSContext& context) {
    return Page(context, [&](Filters::FilterWriter& out) {
        auto png = std::make_unique<ImageBrush>();
        png->SetImageSource(URI(kPngPart));
        png->SetViewBox(Rect{0, 0, 4, 4});
        // The rectangle is given by its corners, so the 4 x 4 image is stretched over exactly the
        // square being filled.
        png->SetViewPort(Rect{10, 10, 70, 70});
        Square(10, 10, 60, std::move(png))->Write(context, out);
        auto jpeg = std::make_unique<ImageBrush>();
        jpeg->SetImageSource(URI(kJpegPart));
        jpeg->SetViewBox(Rect{0, 0, 8, 8});
        // A tile of 20 units, so three by three of them cover the square.
        jpeg->SetViewPort(Rect{90, 10, 110, 30});
        jpeg->SetTileMode(e_Tile);
        Square(90, 10, 60, std::move(jpeg))->Write(context, out);
        for (int mode : {e_TileNone, e_Tile, e_FlipX, e_FlipY, e_FlipXY}) {
            // The tile mode picks the place: modes 0 to 2 fill the second row and 3 and 4 the
            // third. e_FlipXY is 4, so it lands at x = 10 + 80 * 1 = 90, y = 170.
            const double x = 10 + 80 * (mode % 3), y = mode < 3 ? 90 : 170;
            auto visual = std::make_unique<VisualBrush>();
            visual->SetViewBox(Rect{0, 0, 10, 10});
            // Ten units of content are shown on 20, so the inner square of 6 paints 12. Without
            // tiling, ink reaches only from 10 to 22 in x and from 90 to 102 in y, and the rest of
            // the 60-unit square stays blank.
            visual->SetViewPort(Rect{x, y, x + 20, y + 20});
            visual->SetTileMode(mode);
            auto content = std::make_unique<VisualData>();
            content->AddElement(Square(0, 0, 6, std::make_unique<SolidColorBrush>(Color("#0000A0", kBase))));
            visual->SetVisualData(std::move(content));
            Square(x, y, 60, std::move(visual))->Write(context, out);
        }
        // A viewbox away from the origin, which the writer moves there.
        auto away = std::make_unique<VisualBrush>();
        away->SetViewBox(Rect{300, 500, 310, 510});
        // This uses the free third place of the last row. The content starts at the viewbox corner
        // and is doubled in size, so it paints from 170 to 182 and leaves 184 to 189 blank.
        away->SetViewPort(Rect{170, 170, 190, 190});
        auto content = std::make_unique<VisualData>();
        content->AddElement(Square(300, 500, 6, std::make_unique<SolidColorBrush>(Color("#0000A0", kBase))));
        away->SetVisualData(std::move(content));
        Square(170, 170, 20, std::move(away))->Write(context, out);
    });
}

// A rectangle of the page by two corners, whether it must show ink, and a label for the failure
// message.
struct Area {
    double x0, y0, x1, y1;
    bool ink;
    const char* what;
};

// The outer index is the page, counted from 0. Areas inside a square stay two units off its edges,
// for example 12 to 68 for one from 10 to 70, so blended edge pixels do not decide the result.
const std::vector<std::vector<Area>> kExpected = {
    {{12, 12, 28, 68, true, "linear pad"},
     {92, 12, 148, 68, true, "linear reflect"},
     {172, 12, 228, 68, true, "linear repeat"},
     {12, 92, 68, 148, true, "radial pad"},
     {92, 92, 148, 148, true, "radial reflect"},
     {172, 92, 228, 148, true, "radial repeat"},
     {12, 172, 30, 228, true, "opaque end of the masked square"},
     {92, 172, 148, 228, true, "translucent solid"},
     {73, 5, 87, 235, false, "between the columns"},
     {160, 165, 235, 235, false, "empty corner"}},
    {{12, 12, 68, 68, true, "PNG image"},
     {92, 12, 148, 68, true, "tiled JPEG image"},
     {12, 92, 15, 95, true, "visual, first tile"},
     {40, 120, 68, 148, false, "visual without tiling, beyond its viewport"},
     {92, 92, 148, 148, true, "visual tiled"},
     {172, 92, 228, 148, true, "visual flipped in x"},
     {12, 172, 68, 228, true, "visual flipped in y"},
     {92, 172, 148, 228, true, "visual flipped in both"},
     {172, 172, 180, 180, true, "visual whose viewbox is away from the origin"},
     {184, 184, 189, 189, false, "that visual beyond its square"},
     {195, 160, 235, 235, false, "empty corner"}},
};

// The parameter chooses the flavour: true for OpenXPS, false for XPS.
class XPSBrushRender : public ::testing::TestWithParam<bool> {};

TEST_P(XPSBrushRender, EveryBrushRendersAndReadsBack) {
    const bool openxps = GetParam();
    XPSContext context;
    context.SetOpenXPS(openxps);
    // The images are stored under the two fixed part names, so the markup has to refer to them
    // unchanged instead of by fresh numbered names.
    context.SetKeepSourceNames(true);
    std::vector<testing::TestPage> pages(2);
    pages[0].markup = GradientsPage(context);
    pages[1].markup = ImagesVisualsPage(context);
    pages[1].required_resources = {kPngPart, kJpegPart};
    const std::string png = MakePng(), jpeg = MakeJpeg();
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(jpeg.empty());
    const std::string package = testing::BuildPackage(
        openxps, pages, {{kPngPart, png, "image/png", false}, {kJpegPart, jpeg, "image/jpeg", false}});

    // Read back through the ZIP archive: each page writes the same markup.
    Package read(std::vector<unsigned char>(package.begin(), package.end()));
    XPSReader reader(read);
    EXPECT_EQ(openxps, reader.IsOpenXPS());
    // Has to hold before the loop, which uses the index of each written page to ask the reader for
    // its counterpart.
    ASSERT_EQ(pages.size(), reader.GetPages().size());
    EXPECT_EQ("image/jpeg", read.GetContentType(kJpegPart));
    for (size_t i = 0; i < pages.size(); ++i) {
        auto page = reader.ReadPage(i);
        const std::string again = testing::Written([&](Filters::FilterWriter& out) {
            WriteXMLDeclaration(out);
            // The page is written with the same context that made the first markup, so the flavour
            // and the naming of sources are equal and any difference comes from reading.
            WriteFixedPage(*page, context, out);
        });
        EXPECT_EQ(pages[i].markup, again) << "page " << i + 1;
    }

    support::ScratchDir dir("xps-brushes");
    const std::string path = dir.Write(openxps ? "brushes.oxps" : "brushes.xps", package);
    for (Renderer renderer : {Renderer::e_xpstopng, Renderer::e_mutool}) {
        if (!testing::HaveRenderer(renderer)) KZR_SKIP_MISSING(RendererName(renderer));
        for (size_t page = 0; page < kExpected.size(); ++page) {
            SCOPED_TRACE(std::string(RendererName(renderer)) + ", page " + std::to_string(page + 1));
            // The renderers count pages from 1, the table from 0.
            const testing::Render render =
                testing::RenderPage(renderer, path, static_cast<int>(page + 1), 96, dir.Path().string());
            // Without a rendered image the ink checks would mean nothing, so the test stops here
            // and shows the log.
            ASSERT_TRUE(render.ran) << render.log;
            EXPECT_TRUE(testing::CleanLog(render.log)) << render.log;
            for (const Area& a : kExpected[page])
                EXPECT_EQ(render.HasInk(a.x0, a.y0, a.x1, a.y1), a.ink) << a.what << "\n" << pages[page].markup;
            // Only the first page has gradients; the colour samples below belong to its top row.
            if (page != 0) continue;
            // Pad keeps the end colour past the ramp; Repeat starts over (red again).
            double pad[3], repeat[3];
            // The padded ramp ends at x = 40, so the sample from 55 to 68 must be the end colour.
            render.MeanColor(55, 30, 68, 50, pad);
            // The ramp from 190 to 200 repeats every 10 units, so 215 to 218 lies at 0.5 to 0.8 of
            // a repeat. Red and blue are mixed there, which is why their sum is tested and not red
            // alone.
            render.MeanColor(215, 30, 218, 50, repeat);
            EXPECT_GT(pad[2], pad[0]) << "pad: blue past the end";
            EXPECT_GT(repeat[0] + repeat[2], 100.0) << "repeat: painted past the end";
        }
    }
}

// The generator puts the flavour's name into the test name, where gtest would otherwise show a
// bare index.
INSTANTIATE_TEST_SUITE_P(Flavours, XPSBrushRender, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("OpenXPS") : std::string("XPS");
                         });

}  // namespace
}  // namespace kzr::xps

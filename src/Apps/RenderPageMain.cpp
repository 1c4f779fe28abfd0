// render-page: one page of a PDF into a PNG (RGB over a white background)
// through the drawing object. A measuring tool of the rasteriser, built
// with the program and not installed.
//   render-page [--password P] [--thin-lines] [--no-annotations | --print]
//               FILE PAGE DPI OUT.png
// --thin-lines turns on the rasteriser's thin-line hinting and stroke
// adjustment (off by default), which snaps thin strokes to whole pixels.
// The page's annotations are drawn as on screen (by their no-view flag);
// --print draws those marked for printing instead, --no-annotations none.
// --help (-h) writes the usage; a failure is one line "render-page: ..." on
// standard error. Exit status: 0 drawn (also after --help), 1 bad
// arguments, 2 the document or page could not be read, 3 the page could not
// be drawn or written.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "Apps/ToolMain.h"
#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"

namespace {

constexpr const char* kName = "render-page";
constexpr const char* kUsage =
    "Usage: render-page [--password P] [--thin-lines] [--no-annotations | --print] FILE PAGE DPI OUT.png";

void PrintRasterError(const char* message, void*) { std::cerr << "render-page: " << message << "\n"; }

bool WritePng(const std::string& path, const kzr::UInt8* rgb, kzr::Int32 width, kzr::Int32 height,
              kzr::UInt64 stride)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::cerr << "render-page: cannot write " << path << ": " << std::strerror(errno) << "\n";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png))) ok = false;
    else if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (kzr::Int32 y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(rgb + kzr::UInt64(y) * stride));
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::cerr << "render-page: cannot write " << path << "\n";
    return ok;
}

int Run(int argc, char** argv)
{
    using namespace kzr;
    std::string password;
    int i = 1;
    bool has_password = false;
    bool thin_lines = false;
    bool no_annotations = false;
    bool print = false;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != 0; ++i) {
        const std::string opt = argv[i];
        if (Apps::IsHelpOption(opt)) return Apps::ShowUsage(kUsage);
        bool* flag = opt == "--password" ? &has_password
                     : opt == "--thin-lines" ? &thin_lines
                     : opt == "--no-annotations" ? &no_annotations
                     : opt == "--print" ? &print
                     : nullptr;
        if (!flag) return Apps::ArgumentError(kName, "unknown option " + opt);
        if (*flag) return Apps::ArgumentError(kName, opt + " is given twice");
        *flag = true;
        if (no_annotations && print)
            return Apps::ArgumentError(kName, "--no-annotations and --print exclude each other");
        if (flag == &has_password) {
            if (++i == argc) return Apps::ArgumentError(kName, opt + " needs a value");
            password = argv[i];
        }
    }
    if (argc - i != 4) return Apps::UsageError(kUsage);
    const std::string file = argv[i], out = argv[i + 3];
    char* end = nullptr;
    const long page_number = std::strtol(argv[i + 1], &end, 10);
    if (*end || page_number < 1) return Apps::ValueError(kName, "PAGE is a page number from 1", argv[i + 1]);
    const double dpi = std::strtod(argv[i + 2], &end);
    if (*end || !(dpi > 0) || dpi > 10000)
        return Apps::ValueError(kName, "DPI is a resolution above 0 and at most 10000", argv[i + 2]);

    const std::unique_ptr<PDF::PDFDoc> opened = Apps::OpenDocument(kName, file, password);
    if (!opened) return Apps::kToolUnreadable;
    PDF::PDFDoc& doc = *opened;
    if (page_number > doc.GetPageCount()) {
        std::cerr << "render-page: " << file << " has " << doc.GetPageCount() << " pages\n";
        return 2;
    }
    PDF::Page page(doc.GetPageIterator(int(page_number)).Current().GetSDFObj());
    PDF::PDFDraw draw(false, dpi);
    draw.GetRasterizer().SetErrorReportProc(&PrintRasterError, nullptr);
    draw.SetBackgroundColor(255, 255, 255, 255);
    if (thin_lines) draw.GetRasterizer().SetThinLineAdjustment(true, true);
    draw.GetRasterizer().SetDrawAnnotations(!no_annotations);
    draw.GetRasterizer().SetAnnotationPrintMode(print);
    if (!draw.DrawPage(page, PDF::PDFDraw::e_rgb, false, false, false)) return 3;
    return WritePng(out, draw.GetBuffer(), draw.GetWidth(), draw.GetHeight(), draw.GetStride()) ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv)
{
    return kzr::Apps::RunTool(kName, &Run, argc, argv);
}

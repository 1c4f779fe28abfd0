// render-page: one page of a PDF into a PNG (RGB over a white background)
// through the drawing object. A measuring tool of the rasteriser, built
// with the program and not installed.
//   render-page [--password P] [--thin-lines] [--no-annotations | --print]
//               FILE PAGE DPI OUT.png
// --thin-lines turns on the rasteriser's thin-line hinting and stroke
// adjustment (off by default), which snaps thin strokes to whole pixels.
// The page's annotations are drawn as on screen (by their no-view flag);
// --print draws those marked for printing instead, --no-annotations none.
// Exit status: 0 drawn, 1 bad arguments, 2 the document or page could not
// be read, 3 the page could not be drawn or written.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "Apps/ToolMain.h"
#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"

namespace {

int Usage()
{
    std::cerr << "Usage: render-page [--password P] [--thin-lines] [--no-annotations | --print] FILE PAGE DPI "
                 "OUT.png\n";
    return 1;
}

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
    for (;;) {
        if (argc - i > 1 && std::string(argv[i]) == "--password" && !has_password) {
            password = argv[i + 1];
            has_password = true;
            i += 2;
        } else if (i < argc && std::string(argv[i]) == "--thin-lines" && !thin_lines) {
            thin_lines = true;
            ++i;
        } else if (i < argc && std::string(argv[i]) == "--no-annotations" && !no_annotations && !print) {
            no_annotations = true;
            ++i;
        } else if (i < argc && std::string(argv[i]) == "--print" && !no_annotations && !print) {
            print = true;
            ++i;
        } else {
            break;
        }
    }
    if (argc - i != 4) return Usage();
    const std::string file = argv[i], out = argv[i + 3];
    char* end = nullptr;
    const long page_number = std::strtol(argv[i + 1], &end, 10);
    if (*end || page_number < 1) return Usage();
    const double dpi = std::strtod(argv[i + 2], &end);
    if (*end || !(dpi > 0) || dpi > 10000) return Usage();

    PDF::PDFDoc doc(UString::FromStdStringUtf8(file));
    if (!Apps::UnlockDocument(doc, "render-page", file, has_password ? password : std::string())) return 2;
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
    return kzr::Apps::RunTool("render-page", &Run, argc, argv);
}

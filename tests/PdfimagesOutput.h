#pragma once
// Reading what poppler's pdfimages says of a file: the rows of
// `pdfimages -list` and the PNGs of `pdfimages -png` as 8-bit RGB. Header
// only; its users link libpng.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Support/Command.h"

namespace kzr::test {

// pdfimages gets this long per file: a decompression bomb of the corpus
// keeps it busy for many minutes; that file's images then go unchecked.
inline const char* const kPdfimagesListSeconds = "20";
inline const char* const kPdfimagesPngSeconds = "600";

// One row of `pdfimages -list`, in its order: page by page, each page's
// images as they are drawn.
struct PdfimagesRow {
    int page = 0;
    int num = 0;  // the NNN of img-NNN.png
    std::string type, color, enc;
    int width = 0, height = 0;
    unsigned object = 0;  // 0 for an inline image ("[inline]")
};

inline std::vector<PdfimagesRow> PdfimagesList(const std::string& path, const std::string& password) {
    std::vector<std::string> argv = {"timeout", kPdfimagesListSeconds, "pdfimages", "-list"};
    if (!password.empty()) argv.insert(argv.end(), {"-upw", password});
    argv.push_back(path);
    const support::CommandResult r = support::RunCommand(argv, support::ErrorOutput::e_discard);
    std::vector<PdfimagesRow> out;
    std::istringstream lines(r.output);
    std::string line;
    for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
    }
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        PdfimagesRow l;
        std::string comp, bpc, interp, object;
        if (!(f >> l.page >> l.num >> l.type >> l.width >> l.height >> l.color >> comp >> bpc >> l.enc >> interp >>
              object))
            continue;
        l.object = static_cast<unsigned>(std::strtoul(object.c_str(), nullptr, 10));
        out.push_back(l);
    }
    return out;
}

// Runs `pdfimages -png` into prefix-NNN.png files; false when it did not end
// in time or failed.
inline bool PdfimagesPng(const std::string& path, const std::string& password, const std::string& prefix) {
    std::vector<std::string> argv = {"timeout", kPdfimagesPngSeconds, "pdfimages", "-png"};
    if (!password.empty()) argv.insert(argv.end(), {"-upw", password});
    argv.insert(argv.end(), {path, prefix});
    const support::CommandResult r = support::RunCommand(argv, support::ErrorOutput::e_discard);
    return r.ran && r.status == 0;
}

// The file name pdfimages gives image num under the prefix's base name.
inline std::string PdfimagesPngName(const char* base, int num) {
    char name[64];
    std::snprintf(name, sizeof name, "%s-%03d.png", base, num);
    return name;
}

// A PNG read as 8-bit RGB (gray expanded, alpha dropped); empty on failure.
inline std::vector<unsigned char> ReadPngRGB(const std::string& path, int& width, int& height) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<unsigned char> pixels;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
        png_read_update_info(png, info);
        width = static_cast<int>(png_get_image_width(png, info));
        height = static_cast<int>(png_get_image_height(png, info));
        const std::size_t row = png_get_rowbytes(png, info);
        if (row == static_cast<std::size_t>(width) * 3) {
            pixels.resize(row * height);
            std::vector<png_bytep> rows(height);
            for (int y = 0; y < height; ++y) rows[y] = pixels.data() + row * y;
            png_read_image(png, rows.data());
        }
    } else {
        pixels.clear();
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return pixels;
}

// How far two equally long RGB buffers lie apart.
struct PixelDifference {
    int worst = 0;              // largest difference of one byte
    std::size_t differing = 0;  // bytes that differ
    double psnr = 0;            // dB; infinite when equal
};

inline PixelDifference ComparePixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    PixelDifference d;
    double squares = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int diff = std::abs(int(a[i]) - int(b[i]));
        if (diff > d.worst) d.worst = diff;
        squares += double(diff) * diff;
        d.differing += diff != 0;
    }
    const double mse = a.empty() ? 0 : squares / a.size();
    d.psnr = mse == 0 ? 1e9 : 10 * std::log10(255.0 * 255.0 / mse);
    return d;
}

}  // namespace kzr::test

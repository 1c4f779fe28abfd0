#pragma once
// A JPEG 2000 image XObject for the image tests, on a one-page file that
// the independent readers render: the page is filled blue and the image
// drawn over all of it, one sample to a point, so that each sample's cell
// shows its colour (over blue where the image is transparent).
#include <algorithm>
#include <string>

#include "Filters/PnmTestUtil.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::testing {

// The image stream object: the JP2 bytes hex-encoded before JPXDecode, so
// that nothing in them can be taken for the end of the stream.
inline std::string JPXImageObj(const std::string& entries, int width, int height, const std::string& jp2) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : jp2) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
           std::to_string(height) + " " + entries +
           " /Filter [/ASCIIHexDecode /JPXDecode] /Length LEN >>\nstream\n" + hex + ">\nendstream";
}

// The one-page file; the image is object 5.
inline std::string JPXImagePage(const std::string& entries, int width, int height, const std::string& jp2) {
    SDF::testing::PdfFixture pdf;
    const std::string w = std::to_string(width), h = std::to_string(height);
    const std::string content = "0 0 1 rg 0 0 " + w + " " + h + " re f q " + w + " 0 0 " + h + " 0 0 cm /Im Do Q";
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
                   "] /Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n" + content + "\nendstream");
    pdf.Obj(5, JPXImageObj(entries, width, height, jp2));
    return pdf.Build("/Root 1 0 R");
}

enum class PdfReader { e_pdftoppm, e_mutool };

inline const char* PdfReaderName(PdfReader reader) { return reader == PdfReader::e_pdftoppm ? "pdftoppm" : "mutool"; }

// The pixels per sample each reader is asked for: pdftoppm smooths an image
// drawn at its own size, mutool draw smooths one it enlarges, so pdftoppm
// draws each sample as a 10 x 10 cell (at 720 dpi) whose centre is read and
// mutool one pixel per sample (at 72 dpi).
inline int CellPixels(PdfReader reader) { return reader == PdfReader::e_pdftoppm ? 10 : 1; }

// The reader's render of the file's page, as the colour (3 bytes) of each
// sample's cell, rows top-down; empty when the reader is missing or fails.
inline std::string RenderCells(PdfReader reader, const std::string& pdf, int width, int height) {
    const char* tool = reader == PdfReader::e_pdftoppm ? "pdftoppm" : "mutool";
    if (!support::HaveTool(tool)) return "";
    const int cell = CellPixels(reader);
    const std::string dpi = std::to_string(72 * cell);
    support::ScratchDir dir("kzr-jpx-page");
    const std::string in = dir.Write("page.pdf", pdf), out = dir.File("page.ppm");
    const support::CommandResult r =
        reader == PdfReader::e_pdftoppm
            ? support::RunCommand({"pdftoppm", "-r", dpi, "-singlefile", in, dir.File("page")},
                                  support::ErrorOutput::e_discard)
            : support::RunCommand({"mutool", "draw", "-q", "-r", dpi, "-o", out, in, "1"},
                                  support::ErrorOutput::e_discard);
    if (r.status != 0) return "";
    const Filters::testing::Pnm pnm = Filters::testing::ReadPnm(support::ReadFile(out));
    if (pnm.channels != 3 || pnm.width < width * cell || pnm.height < height * cell) return "";
    std::string cells;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y * cell + cell / 2) * pnm.width +
                                    static_cast<std::size_t>(x * cell + cell / 2)) * 3;
            cells += pnm.pixels.substr(at, 3);
        }
    }
    return cells;
}

// The largest difference of two byte strings of one length, 256 when the
// lengths differ.
inline int MaxDifference(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        most = std::max(most, d < 0 ? -d : d);
    }
    return most;
}

// The colour of each pixel drawn with its opacity over the page's blue.
inline std::string OverBlue(const std::string& rgb, const std::string& opacity) {
    std::string out;
    for (std::size_t i = 0; i < opacity.size(); ++i) {
        const int a = static_cast<unsigned char>(opacity[i]);
        for (int c = 0; c < 3; ++c) {
            const int v = static_cast<unsigned char>(rgb[3 * i + c]);
            const int under = c == 2 ? 255 : 0;
            out.push_back(static_cast<char>((v * a + under * (255 - a) + 127) / 255));
        }
    }
    return out;
}

}  // namespace kzr::PDF::testing

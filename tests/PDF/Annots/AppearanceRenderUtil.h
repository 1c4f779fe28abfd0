#pragma once
// Generated appearances read back and shown by independent tools: the
// decoded content of an annotation's normal appearance, the saved file
// checked by qpdf, and the page rendered by pdftoppm or mutool for pixel
// checks at page coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/UString.h"
#include "Filters/PnmTestUtil.h"
#include "PDF/Annot.h"
#include "PDF/Content/WriterTestUtil.h"
#include "PDF/PDFDoc.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Annots::appearance_test {

// The decoded data of a stream.
inline std::string DecodedText(SDF::Obj* stream) { return PDF::testing::StreamText(stream); }

// The normal appearance's content, "" when there is none.
inline std::string NormalContent(SDF::Obj* annot) {
    SDF::Obj* ap = Annot(annot).GetAppearance();
    return ap ? DecodedText(ap) : std::string();
}

// How often the operator stands in the content as a word of its own.
inline int CountOperator(const std::string& content, const std::string& op) {
    int count = 0;
    std::size_t at = 0;
    auto is_space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while ((at = content.find(op, at)) != std::string::npos) {
        const std::size_t end = at + op.size();
        if ((at == 0 || is_space(content[at - 1])) && (end == content.size() || is_space(content[end]))) ++count;
        at = end;
    }
    return count;
}

// The numbers written before each occurrence of the operator, one list per
// occurrence (as many as the operator takes: count).
inline std::vector<std::vector<double>> OperandsOf(const std::string& content, const std::string& op, int count) {
    std::vector<std::string> words;
    std::string word;
    for (char c : content) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) words.push_back(word);
    std::vector<std::vector<double>> out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] != op || i < std::size_t(count)) continue;
        std::vector<double> operands;
        for (std::size_t k = i - std::size_t(count); k < i; ++k) operands.push_back(std::atof(words[k].c_str()));
        out.push_back(operands);
    }
    return out;
}

// Saves the document (uncompressed objects) and answers the file's path.
inline std::string SaveDoc(PDFDoc& doc, const support::ScratchDir& dir, const std::string& name) {
    const std::string path = dir.File(name);
    doc.GetSDFDoc()->Save(UString(StringRef(path)), 0, nullptr, "%PDF-1.7");
    return path;
}

// Output of qpdf --check; status 0 when the file is sound.
inline support::CommandResult QpdfCheck(const std::string& pdf) {
    return support::RunCommand({"qpdf", "--check", pdf});
}

struct PageImage {
    std::string tool;
    bool ok = false;
    std::string log;
    int width = 0;
    int height = 0;
    double scale = 1;         // pixels per point
    double page_height = 0;  // points
    std::string rgb;

    // The pixel at page point (x, y), as r, g, b; {-1, -1, -1} outside.
    std::vector<int> At(double x, double y) const {
        const int px = int(std::floor(x * scale)), py = int(std::floor((page_height - y) * scale));
        if (px < 0 || py < 0 || px >= width || py >= height) return {-1, -1, -1};
        const std::size_t at = (std::size_t(py) * std::size_t(width) + std::size_t(px)) * 3;
        return {static_cast<unsigned char>(rgb[at]), static_cast<unsigned char>(rgb[at + 1]),
                static_cast<unsigned char>(rgb[at + 2])};
    }
    // Any pixel of the box (page points) that is not near white.
    bool Inked(double x1, double y1, double x2, double y2) const {
        for (double y = y1; y <= y2; y += 1 / scale) {
            for (double x = x1; x <= x2; x += 1 / scale) {
                const std::vector<int> p = At(x, y);
                if (p[0] >= 0 && (p[0] < 200 || p[1] < 200 || p[2] < 200)) return true;
            }
        }
        return false;
    }
};

// Page 1 of the file rendered by "pdftoppm" or "mutool" at dpi, RGB, for a
// page page_height points high.
inline PageImage RenderPage(const std::string& tool, const std::string& pdf, const std::string& stem, int dpi,
                            double page_height) {
    PageImage image;
    image.tool = tool;
    const std::string out = stem + "-" + tool + ".ppm";
    support::CommandResult r;
    if (tool == "pdftoppm") {
        r = support::RunCommand(
            {"pdftoppm", "-f", "1", "-l", "1", "-singlefile", "-r", std::to_string(dpi), pdf, stem + "-" + tool});
    } else {
        r = support::RunCommand({"mutool", "draw", "-q", "-c", "rgb", "-r", std::to_string(dpi), "-o", out, pdf, "1"});
    }
    image.log = r.output;
    const Filters::testing::Pnm pnm = Filters::testing::ReadPnm(support::ReadFile(out));
    if (r.status != 0 || pnm.channels != 3) return image;
    image.ok = true;
    image.width = pnm.width;
    image.height = pnm.height;
    image.rgb = pnm.pixels;
    image.scale = dpi / 72.0;
    image.page_height = page_height;
    return image;
}

// Saves the document as name.pdf in dir, expects qpdf --check to pass on
// it, and draws page 1 with pdftoppm and with mutool at 144 dpi.
inline std::vector<PageImage> SaveCheckAndRender(PDFDoc& doc, const support::ScratchDir& dir, const std::string& name,
                                                 double page_height) {
    const std::string pdf = SaveDoc(doc, dir, name + ".pdf");
    const support::CommandResult check = QpdfCheck(pdf);
    EXPECT_EQ(check.status, 0) << check.output;
    std::vector<PageImage> pages;
    for (const char* tool : {"pdftoppm", "mutool"}) {
        pages.push_back(RenderPage(tool, pdf, dir.File(name), 144, page_height));
    }
    return pages;
}

}  // namespace kzr::PDF::Annots::appearance_test

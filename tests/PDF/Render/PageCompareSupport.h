#pragma once
// One-page PDFs written for render tests, their pages drawn by the two
// independent renderers (pdftoppm and mutool draw, 72 dpi, RGB), and the
// share of pixels on which two renders agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Filters/PnmTestUtil.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::testing {

// A square page of side points with the content and resources; the extra
// objects are numbered 5, 6, ...
inline std::string SquarePagePdf(int side, const std::string& content, const std::string& resources = "<< >>",
                                 const std::vector<std::string>& extra = {},
                                 const std::string& page_entries = "") {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(side) + " " +
                   std::to_string(side) + "] /Resources " + resources + " /Contents 4 0 R " + page_entries + ">>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n" + content + "\nendstream");
    int n = 5;
    for (const std::string& body : extra) pdf.Obj(n++, body);
    return pdf.Build("/Root 1 0 R");
}

// RGB pixels, row by row from the top.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<UInt8> rgb;
    const UInt8* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// An 8-bit RGB PNM file (a tool's render); empty when it is anything else.
inline RgbImage ReadRgbImage(const std::string& file) {
    RgbImage img;
    const Filters::testing::Pnm pnm = Filters::testing::ReadPnm(support::ReadFile(file));
    if (pnm.channels != 3 || pnm.maxval != 255 || pnm.pixels.size() < size_t(pnm.width) * pnm.height * 3) {
        return img;
    }
    img.width = pnm.width;
    img.height = pnm.height;
    img.rgb.assign(pnm.pixels.begin(), pnm.pixels.begin() + long(size_t(pnm.width) * pnm.height * 3));
    return img;
}

// Page 1 of the file drawn by mutool draw or pdftoppm at 72 dpi, written
// beside base; empty when the tool fails or writes something unreadable.
inline RgbImage RenderWithTool(bool mutool, const std::string& pdf, const std::string& base) {
    support::CommandResult r;
    std::string file;
    if (mutool) {
        file = base + "_mu.ppm";
        r = support::RunCommand({"mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", file, pdf},
                                support::ErrorOutput::e_discard);
    } else {
        file = base + ".ppm";
        r = support::RunCommand({"pdftoppm", "-r", "72", "-singlefile", pdf, base}, support::ErrorOutput::e_discard);
    }
    return r.status == 0 ? ReadRgbImage(file) : RgbImage();
}

// The file written into dir as name.pdf and drawn by both renderers.
struct ToolRenders {
    RgbImage poppler;
    RgbImage mupdf;
};

inline ToolRenders RenderWithBothTools(const support::ScratchDir& dir, const std::string& name,
                                       const std::string& bytes) {
    const std::string pdf = dir.Write(name + ".pdf", bytes);
    return {RenderWithTool(false, pdf, dir.File(name)), RenderWithTool(true, pdf, dir.File(name))};
}

// Percent of pixels whose channels all lie within tolerance of the other
// render's (renders of one size).
inline double MatchShare(const RgbImage& a, const RgbImage& b, int tolerance) {
    size_t match = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const UInt8* p = a.At(x, y);
            const UInt8* q = b.At(x, y);
            bool same = true;
            for (int c = 0; c < 3; ++c) same &= std::abs(int(p[c]) - int(q[c])) <= tolerance;
            match += same;
        }
    }
    return 100.0 * match / (size_t(a.width) * a.height);
}

// The shares (percent, within tolerance) of our render of a page that
// agree with pdftoppm's and mutool's; drawn is false when either tool gave
// no page of our size. row is a line of a "| page | pdftoppm | mutool |"
// table.
struct ToolShares {
    bool drawn = false;
    double poppler = 0;
    double mupdf = 0;
    std::string row;
};

inline ToolShares ShareWithBothTools(const support::ScratchDir& dir, const std::string& file,
                                     const std::string& label, const std::string& bytes, const RgbImage& ours,
                                     int tolerance) {
    const ToolRenders tools = RenderWithBothTools(dir, file, bytes);
    ToolShares shares;
    shares.drawn = tools.poppler.width == ours.width && tools.poppler.height == ours.height &&
                   tools.mupdf.width == ours.width && tools.mupdf.height == ours.height;
    if (!shares.drawn) return shares;
    shares.poppler = MatchShare(ours, tools.poppler, tolerance);
    shares.mupdf = MatchShare(ours, tools.mupdf, tolerance);
    char row[200];
    std::snprintf(row, sizeof row, "| %s | %.2f %% | %.2f %% |\n", label.c_str(), shares.poppler, shares.mupdf);
    shares.row = row;
    return shares;
}

// ShareWithBothTools for one page of a table of cases: the row goes into
// table, and each share must reach its floor.
inline void ExpectSharesAtLeast(const support::ScratchDir& dir, const std::string& file, const std::string& label,
                                const std::string& bytes, const RgbImage& ours, double poppler_floor,
                                double mupdf_floor, std::string& table) {
    const ToolShares shares = ShareWithBothTools(dir, file, label, bytes, ours, 8);
    ASSERT_TRUE(shares.drawn) << "a tool gave no page of our size";
    table += shares.row;
    EXPECT_GE(shares.poppler, poppler_floor) << "pdftoppm";
    EXPECT_GE(shares.mupdf, mupdf_floor) << "mutool";
}

}  // namespace kzr::PDF::testing

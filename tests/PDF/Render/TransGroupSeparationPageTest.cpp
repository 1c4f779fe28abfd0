// Spot colours painted inside transparency groups with overprint
// simulation: the group's colorants go to plates of its own, which are
// composed into the page's plates and merged into the page as their
// alternate inks when it is delivered. Compared with Ghostscript's CMYK
// output (pamcmyk32), which paints the alternates.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PDF/Content/ElementReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "PDF/Render/PageCompareSupport.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace trans_group_separation_page_test {

constexpr int kSize = 120;

// The inks of a P7 file of depth 4.
struct InkImage {
    int width = 0, height = 0;
    std::vector<UInt8> cmyk;
    const UInt8* At(int x, int y) const { return &cmyk[(size_t(y) * width + x) * 4]; }
};

InkImage ReadPamCmyk(const std::string& d) {
    InkImage img;
    const size_t end = d.find("ENDHDR\n");
    if (d.compare(0, 3, "P7\n") != 0 || end == std::string::npos) return img;
    int depth = 0;
    std::sscanf(d.c_str() + d.find("WIDTH"), "WIDTH %d", &img.width);
    std::sscanf(d.c_str() + d.find("HEIGHT"), "HEIGHT %d", &img.height);
    std::sscanf(d.c_str() + d.find("DEPTH"), "DEPTH %d", &depth);
    const size_t n = size_t(img.width) * img.height * 4;
    if (depth != 4 || d.size() < end + 7 + n) return {};
    img.cmyk.assign(d.begin() + long(end + 7), d.begin() + long(end + 7 + n));
    return img;
}

// The page rasterised into CMYK pixels with alpha on white paper, with
// overprint simulation; the inks of each pixel.
InkImage RasterizeInks(const std::string& bytes) {
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    BuiltInRasterizer rast;
    rast.SetOverprintMode(1);
    ElementReader reader;
    std::vector<UInt8> pixels(size_t(kSize) * kSize * 5, 0);
    for (size_t i = 4; i < pixels.size(); i += 5) pixels[i] = 255;
    InkImage out;
    if (!rast.RasterizePage(reader, page, nullptr, -1, pixels.data(), kSize, kSize, 0, 5, false,
                            Common::Matrix2D(1, 0, 0, -1, 0, kSize), nullptr, nullptr, nullptr, nullptr, false)) {
        return out;
    }
    out.width = out.height = kSize;
    for (size_t i = 0; i < pixels.size(); i += 5) out.cmyk.insert(out.cmyk.end(), &pixels[i], &pixels[i] + 4);
    return out;
}

TEST(TransGroupSeparationPage, SpotColoursInGroupsMergeAsGhostscriptPaintsTheirAlternates) {
    KZR_REQUIRE_TOOL("gs");
    support::ScratchDir dir("kzr-group-separation-page");
    // Cyan on the left half; inside the group Gold (inks 0, 0.2, 1, 0) at
    // tints 1 and 0.5 across it and a yellow bar at the right.
    const char* const inside = "/Sep cs 1 scn 20 20 70 30 re f 0.5 scn 20 70 70 30 re f 0 0 1 0 k 95 10 20 100 re f";
    const char* const gold =
        "[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.2 1 0] /N 1 >>]";
    std::string table = "| group | state | pixels within 2 levels |\n|---|---|---:|\n";
    for (const char* group : {"/I true", "", "/K true", "/I true /K true"}) {
        for (const char* state : {"<< >>", "<< /ca 0.6 >>", "<< /BM /Multiply >>"}) {
            SCOPED_TRACE(std::string(group) + " " + state);
            const std::string form =
                "<< /Type /XObject /Subtype /Form /BBox [0 0 120 120] /Group << /S /Transparency /CS /DeviceCMYK " +
                std::string(group) + " >> /Resources << /ColorSpace << /Sep 6 0 R >> >> /Length LEN >>\nstream\n" +
                inside + "\nendstream";
            const std::string bytes = testing::SquarePagePdf(
                kSize, "1 0 0 0 k 0 0 60 120 re f /G gs /F Do",
                std::string("<< /ExtGState << /G ") + state + " >> /XObject << /F 5 0 R >> >>", {form, gold});
            const std::string pdf = dir.Write("sep.pdf", bytes);
            const std::string pam = dir.File("sep.pam");
            const support::CommandResult r =
                support::RunCommand({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pamcmyk32", "-r72",
                                     "-sOutputFile=" + pam, pdf},
                                    support::ErrorOutput::e_discard);
            ASSERT_EQ(r.status, 0) << "gs failed";
            const InkImage gs = ReadPamCmyk(support::ReadFile(pam));
            ASSERT_EQ(gs.width, kSize) << "gs wrote no readable CMYK PAM";
            const InkImage ours = RasterizeInks(bytes);
            ASSERT_EQ(ours.width, kSize);
            size_t same = 0;
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) {
                    bool close = true;
                    for (int c = 0; c < 4; ++c) close &= std::abs(int(ours.At(x, y)[c]) - int(gs.At(x, y)[c])) <= 2;
                    same += close;
                }
            const double share = 100.0 * double(same) / (kSize * kSize);
            char row[160];
            std::snprintf(row, sizeof row, "| %s | %s | %.2f %% |\n", group, state, share);
            table += row;
            EXPECT_GE(share, 99.0);
        }
    }
    std::printf("%s", table.c_str());
}

}  // namespace trans_group_separation_page_test
}  // namespace kzr::PDF

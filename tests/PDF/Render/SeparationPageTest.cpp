// A CMYK page with spot colours drawn with overprint simulation: the spot
// colorants go to planes of their own and their inks are merged into the
// page when it is delivered. Compared with Ghostscript's CMYK TIFF output
// (tiff32nc) with overprint simulated: the overprinting spot keeps the cyan
// beneath and adds its alternate inks, and a DeviceN of a spot and Cyan adds
// both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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

namespace separation_page_test {

using namespace kzr;
using namespace kzr::PDF;

constexpr int kSepSize = 120;

// Cyan on the left half; Gold (inks 0, 0.2, 1, 0 at full tint) with
// overprint at tint 1 and 0.5 across it; a DeviceN of Gold and Cyan at the
// right.
const char* const kSepContent =
    "1 0 0 0 k 0 0 60 120 re f "
    "/OP gs /Sep cs 1 scn 20 20 70 30 re f 0.5 scn 20 70 70 30 re f "
    "/DN cs 0.4 1 scn 95 10 20 100 re f";
const char* const kSepResources =
    "<< /ColorSpace << /Sep 5 0 R /DN [/DeviceN [/Gold /Cyan] /DeviceCMYK 6 0 R] >> "
    "/ExtGState << /OP << /OP true /op true /OPM 0 >> >> >>";
const char* const kGold =
    "[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.2 1 0] /N 1 >>]";
const char* const kGoldCyan =
    "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Length LEN >>\nstream\n"
    "{ exch dup 0.2 mul exch 0 }\nendstream";

// The pixels of an uncompressed little-endian CMYK TIFF, 4 bytes each.
struct CmykImage {
    int width = 0, height = 0;
    std::vector<UInt8> cmyk;
    const UInt8* At(int x, int y) const { return &cmyk[(size_t(y) * width + x) * 4]; }
};

UInt32 TiffValue(const std::string& d, size_t at, int bytes) {
    if (at + bytes > d.size()) return 0;
    UInt32 v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | UInt8(d[at + i]);
    return v;
}

CmykImage ReadCmykTiff(const std::string& d) {
    CmykImage img;
    if (d.size() < 8 || d.compare(0, 2, "II") != 0) return img;
    const size_t ifd = TiffValue(d, 4, 4);
    const UInt32 n = TiffValue(d, ifd, 2);
    std::vector<UInt32> offsets, counts;
    UInt32 compression = 1, samples = 0;
    for (UInt32 i = 0; i < n; ++i) {
        const size_t e = ifd + 2 + 12 * size_t(i);
        const UInt32 tag = TiffValue(d, e, 2), type = TiffValue(d, e + 2, 2), count = TiffValue(d, e + 4, 4);
        const int size = type == 3 ? 2 : type == 4 ? 4 : 0;
        if (size == 0) continue;
        const size_t at = size_t(count) * size <= 4 ? e + 8 : TiffValue(d, e + 8, 4);
        std::vector<UInt32> values;
        for (UInt32 k = 0; k < count && k < 4096; ++k) values.push_back(TiffValue(d, at + size_t(k) * size, size));
        if (values.empty()) continue;
        if (tag == 256) img.width = int(values[0]);
        if (tag == 257) img.height = int(values[0]);
        if (tag == 259) compression = values[0];
        if (tag == 277) samples = values[0];
        if (tag == 273) offsets = values;
        if (tag == 279) counts = values;
    }
    if (compression != 1 || samples != 4 || offsets.size() != counts.size()) return {};
    for (size_t s = 0; s < offsets.size(); ++s) {
        if (size_t(offsets[s]) + counts[s] > d.size()) return {};
        img.cmyk.insert(img.cmyk.end(), d.begin() + offsets[s], d.begin() + offsets[s] + counts[s]);
    }
    if (img.cmyk.size() < size_t(img.width) * img.height * 4) return {};
    return img;
}

// The file drawn by Ghostscript into a CMYK TIFF beside it with overprint
// simulated, or (separations) the composite of its separation device, which
// keeps every colorant in a plate of its own; empty when gs fails or writes
// nothing readable.
CmykImage RenderGhostscriptCmyk(const std::string& pdf, bool separations = false) {
    const std::string tif = pdf + ".tif";
    std::vector<std::string> args = {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-r72"};
    if (separations) {
        args.insert(args.end(), {"-sDEVICE=tiffsep", "-sCompression=none"});
    } else {
        args.insert(args.end(), {"-sDEVICE=tiff32nc", "-dOverprint=/simulate"});
    }
    args.insert(args.end(), {"-sOutputFile=" + tif, pdf});
    const support::CommandResult r = support::RunCommand(args, support::ErrorOutput::e_discard);
    return r.status == 0 ? ReadCmykTiff(support::ReadFile(tif)) : CmykImage();
}

// The pixels of a CMYK PAM file (mutool draw -c cmyk), 4 bytes each.
CmykImage ReadCmykPam(const std::string& d) {
    CmykImage img;
    const size_t end = d.find("ENDHDR\n");
    if (d.compare(0, 3, "P7\n") != 0 || end == std::string::npos) return img;
    int depth = 0, maxval = 0;
    size_t at = 3;
    while (at < end) {
        const size_t eol = d.find('\n', at);
        const std::string line = d.substr(at, eol - at);
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const int value = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
        if (key == "WIDTH") img.width = value;
        if (key == "HEIGHT") img.height = value;
        if (key == "DEPTH") depth = value;
        if (key == "MAXVAL") maxval = value;
        at = eol + 1;
    }
    const size_t pixels = size_t(img.width) * size_t(img.height);
    const size_t data = end + 7;
    if (depth != 4 || maxval != 255 || img.width <= 0 || img.height <= 0 || d.size() - data < pixels * 4) return {};
    img.cmyk.assign(d.begin() + long(data), d.begin() + long(data + pixels * 4));
    return img;
}

// The file drawn by mutool draw into a CMYK PAM beside it, overprint
// simulated; empty when it fails or writes nothing readable.
CmykImage RenderMutoolCmyk(const std::string& pdf) {
    const std::string pam = pdf + ".pam";
    const support::CommandResult r = support::RunCommand(
        {"mutool", "draw", "-q", "-r", "72", "-c", "cmyk", "-O", "1", "-o", pam, pdf}, support::ErrorOutput::e_discard);
    return r.status == 0 ? ReadCmykPam(support::ReadFile(pam)) : CmykImage();
}

// Our page into a CMYK buffer with an alpha byte (white paper), as inks.
CmykImage RenderOursCmyk(const std::string& bytes, Int32 overprint_mode) {
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    BuiltInRasterizer rast;
    rast.SetOverprintMode(overprint_mode);
    ElementReader reader;
    std::vector<UInt8> buffer(size_t(kSepSize) * kSepSize * 5, 0);
    for (size_t i = 4; i < buffer.size(); i += 5) buffer[i] = 255;
    const Common::Matrix2D device(1, 0, 0, -1, 0, kSepSize);
    CmykImage out;
    if (!rast.RasterizePage(reader, page, nullptr, -1, buffer.data(), kSepSize, kSepSize, 0, 5, false, device,
                            nullptr, nullptr, nullptr, nullptr, false)) {
        return out;
    }
    out.width = out.height = kSepSize;
    for (size_t i = 0; i < buffer.size(); i += 5) out.cmyk.insert(out.cmyk.end(), &buffer[i], &buffer[i] + 4);
    return out;
}

// One page drawn by us, by Ghostscript (RenderGhostscriptCmyk) and by
// mutool draw; complete when all three gave a page of the test's size.
struct CmykRenders {
    CmykImage ours, gs, mu;
    bool Complete() const { return ours.width == kSepSize && gs.width == kSepSize && mu.width == kSepSize; }
};

CmykRenders RenderThreeWays(const std::string& content, const std::string& resources,
                            const std::vector<std::string>& objects, bool gs_separations) {
    support::ScratchDir dir("kzr-separation-page");
    const std::string bytes = kzr::PDF::testing::SquarePagePdf(kSepSize, content, resources, objects);
    const std::string pdf = dir.Write("page.pdf", bytes);
    return {RenderOursCmyk(bytes, 1), RenderGhostscriptCmyk(pdf, gs_separations), RenderMutoolCmyk(pdf)};
}

TEST(SeparationPage, SpotInksAreMergedAsGhostscriptPaintsTheirAlternates) {
    KZR_REQUIRE_TOOL("gs");
    support::ScratchDir dir("kzr-separation-page");
    const std::string bytes = kzr::PDF::testing::SquarePagePdf(kSepSize, kSepContent, kSepResources, {kGold, kGoldCyan});
    const CmykImage gs = RenderGhostscriptCmyk(dir.Write("sep.pdf", bytes));
    ASSERT_EQ(gs.width, kSepSize) << "gs failed or wrote no readable CMYK TIFF";
    const CmykImage ours = RenderOursCmyk(bytes, 1);
    ASSERT_EQ(ours.width, kSepSize);

    struct Probe {
        const char* what;
        int x, y;
    };
    // Points inside each area (image rows from the top).
    const std::vector<Probe> probes = {
        {"gold over cyan", 40, 85},      {"gold alone", 80, 85},   {"half gold over cyan", 40, 35},
        {"half gold alone", 80, 35},     {"cyan alone", 10, 60},   {"paper", 75, 60},
        {"device n", 105, 60},
    };
    for (const Probe& p : probes) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(ours.At(p.x, p.y)[c], gs.At(p.x, p.y)[c], 2) << p.what << " ink " << c;
        }
    }
    // The whole page, edges included.
    size_t same = 0;
    for (int y = 0; y < kSepSize; ++y) {
        for (int x = 0; x < kSepSize; ++x) {
            bool close = true;
            for (int c = 0; c < 4; ++c) close &= std::abs(int(ours.At(x, y)[c]) - int(gs.At(x, y)[c])) <= 8;
            same += close;
        }
    }
    EXPECT_GE(100.0 * double(same) / (kSepSize * kSepSize), 98.0);

}

// Overprinting paints leave the inks they do not name: a Separation of a
// spot over cyan, magenta or a second spot (solid, half tint, and as an
// image), a DeviceN of the spot and Cyan (replaces the cyan, keeps the
// rest), and DeviceCMYK under overprint mode 1 (its zero components keep
// the inks beneath). Without overprint (a fill whose stroke overprint alone
// is on), and with DeviceCMYK under overprint mode 0, the paint knocks out
// what it covers; the stroke of that state overprints. Rows from the top of the
// page: one per paint; columns: over cyan, magenta, the second spot, paper.
const char* const kOverprintContent =
    "1 0 0 0 k 0 0 40 120 re f 0 1 0 0 k 40 0 40 120 re f /Silver cs 1 scn 80 0 25 120 re f "
    "/OP gs /Sep cs 1 scn 5 103 110 14 re f 0.5 scn 5 86 110 14 re f "
    "/DN cs 0.4 0.5 scn 5 69 110 14 re f "
    "/OP1 gs 0.5 0 1 0 k 5 52 110 14 re f "
    "/OP gs q 110 0 0 14 5 35 cm /Im Do Q "
    "/KO gs /Sep cs 1 scn 5 25 110 7 re f /Sep CS 1 SCN 6 w 5 21 m 115 21 l S "
    "/OP gs 0 0 1 0 k 5 1 110 14 re f";
const char* const kOverprintResources =
    "<< /ColorSpace << /Sep 5 0 R /DN [/DeviceN [/Gold /Cyan] /DeviceCMYK 6 0 R] /Silver 8 0 R >> "
    "/XObject << /Im 7 0 R >> "
    "/ExtGState << /OP << /OP true /op true /OPM 0 >> /OP1 << /OP true /op true /OPM 1 >> "
    "/KO << /OP true /op false >> >> >>";
const char* const kGoldImage =
    "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace 5 0 R /BitsPerComponent 8 "
    "/Length LEN >>\nstream\n\x99\nendstream";
const char* const kSilver =
    "[/Separation /Silver /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 0.5] /N 1 >>]";

TEST(SeparationPage, OverprintKeepsTheInksAPaintDoesNotName) {
    KZR_REQUIRE_TOOL("gs");
    KZR_REQUIRE_TOOL("mutool");
    // Both simulate overprint: gs when asked, mutool draw by default (-O 1).
    const CmykRenders r =
        RenderThreeWays(kOverprintContent, kOverprintResources, {kGold, kGoldCyan, kGoldImage, kSilver}, false);
    ASSERT_TRUE(r.Complete()) << "a render failed or could not be read";
    const CmykImage &ours = r.ours, &gs = r.gs, &mu = r.mu;

    struct Row {
        const char* what;
        int y;  // image row
    };
    const Row rows[] = {{"gold", 10},           {"half gold", 27},           {"device n of gold and cyan", 44},
                        {"cmyk, mode 1", 61},   {"gold image", 78},          {"gold without overprint", 91},
                        {"gold stroke", 99},    {"cmyk, mode 0", 112}};
    const char* const columns[] = {"cyan", "magenta", "silver", "paper"};
    const int xs[] = {20, 60, 92, 112};
    for (const Row& row : rows) {
        const int y = row.y;
        for (int col = 0; col < 4; ++col) {
            const UInt8* o = ours.At(xs[col], y);
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(o[c], gs.At(xs[col], y)[c], 2)
                    << row.what << " over " << columns[col] << ", ink " << c << " (gs)";
                EXPECT_NEAR(o[c], mu.At(xs[col], y)[c], 2)
                    << row.what << " over " << columns[col] << ", ink " << c << " (mutool)";
            }
        }
    }
}

// Tiling patterns whose cells paint a spot colour with overprint, over cyan
// and over paper: one repeated (a cell of a 10 pt Gold square every 20 pt)
// and one whose step passes the page (drawn once at page size). The pattern
// paints its cell opaquely (the cyan beneath a painted cell pixel goes) and
// the cells' Gold plates reach the page's plates, merged as Gold's
// alternate inks; where a cell paints nothing the page keeps what it had.
// Ghostscript's simulated overprint drops a spot painted inside a pattern
// cell, so the reference is its separation device (tiffsep), whose
// composite shows every plate, and mutool's overprint simulation.
const char* const kPatternContent =
    "1 0 0 0 k 0 0 60 120 re f "
    "/OP gs /Pattern cs /Cells scn 0 10 120 40 re f /Once scn 0 70 120 40 re f";
const char* const kPatternResources =
    "<< /Pattern << /Cells 6 0 R /Once 7 0 R >> "
    "/ExtGState << /OP << /OP true /op true /OPM 0 >> >> >>";
const char* const kGoldCells =
    "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
    "/Resources << /ColorSpace << /Sep 5 0 R >> /ExtGState << /OP << /OP true /op true /OPM 0 >> >> >> "
    "/Length LEN >>\nstream\n/OP gs /Sep cs 1 scn 0 0 10 10 re f\nendstream";
const char* const kGoldOnce =
    "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 120 120] /XStep 200 /YStep 200 "
    "/Resources << /ColorSpace << /Sep 5 0 R >> /ExtGState << /OP << /OP true /op true /OPM 0 >> >> >> "
    "/Length LEN >>\nstream\n/OP gs /Sep cs 0.5 scn 20 80 80 20 re f\nendstream";

TEST(SeparationPage, PatternCellsPaintTheirSpotPlates) {
    KZR_REQUIRE_TOOL("gs");
    KZR_REQUIRE_TOOL("mutool");
    const CmykRenders r = RenderThreeWays(kPatternContent, kPatternResources, {kGold, kGoldCells, kGoldOnce}, true);
    ASSERT_TRUE(r.Complete()) << "a render failed or could not be read";
    const CmykImage &ours = r.ours, &gs = r.gs, &mu = r.mu;

    struct Probe {
        const char* what;
        int x, y;  // image rows from the top
    };
    const std::vector<Probe> probes = {
        {"repeated gold over cyan", 25, 75},   {"repeated gold on paper", 85, 95},
        {"between cells over cyan", 35, 75},   {"between cells on paper", 95, 85},
        {"gap row over cyan", 5, 105},         {"half gold once over cyan", 40, 30},
        {"half gold once on paper", 80, 30},   {"outside the once content", 40, 45},
    };
    for (const Probe& p : probes) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(ours.At(p.x, p.y)[c], gs.At(p.x, p.y)[c], 2) << p.what << ", ink " << c << " (gs)";
            EXPECT_NEAR(ours.At(p.x, p.y)[c], mu.At(p.x, p.y)[c], 2) << p.what << ", ink " << c << " (mutool)";
        }
    }
}

}  // namespace separation_page_test

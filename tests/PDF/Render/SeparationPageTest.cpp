// A CMYK page with spot colours drawn with overprint simulation: the spot
// colorants go to planes of their own and their inks are merged into the
// page when it is delivered. Compared with Ghostscript's CMYK TIFF output
// (tiff32nc), which turns a spot colour it has no plate for into its
// alternate inks: the spot paints all four process inks there (knocking out
// the cyan beneath), and a DeviceN of a spot and Cyan adds both.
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

namespace kzr::PDF {
namespace {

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

TEST(SeparationPage, SpotInksAreMergedAsGhostscriptPaintsTheirAlternates) {
    KZR_REQUIRE_TOOL("gs");
    support::ScratchDir dir("kzr-separation-page");
    const std::string bytes = testing::SquarePagePdf(kSepSize, kSepContent, kSepResources, {kGold, kGoldCyan});
    const std::string pdf = dir.Write("sep.pdf", bytes);
    const std::string tif = dir.File("sep.tif");
    const support::CommandResult r =
        support::RunCommand({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiff32nc", "-r72",
                             "-sOutputFile=" + tif, pdf},
                            support::ErrorOutput::e_discard);
    ASSERT_EQ(r.status, 0) << "gs failed";
    const CmykImage gs = ReadCmykTiff(support::ReadFile(tif));
    ASSERT_EQ(gs.width, kSepSize) << "gs wrote no readable CMYK TIFF";
    const CmykImage ours = RenderOursCmyk(bytes, 1);
    ASSERT_EQ(ours.width, kSepSize);

    struct Probe {
        const char* what;
        int x, y;
    };
    // Points inside each area (image rows from the top).
    const std::vector<Probe> probes = {
        {"gold knocking out cyan", 40, 85},      {"gold alone", 80, 85},   {"half gold knocking out cyan", 40, 35},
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

}  // namespace
}  // namespace kzr::PDF

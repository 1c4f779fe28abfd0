// The same document and options give the same package bytes wherever and
// whenever it is converted: font part names come from the document, and a
// page's relationships are listed by part name.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ConvertHarness.h"
#include "ReproducibleHarness.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "TextTestUtil.h"

namespace kzr::tesselink {
namespace {

namespace fs = std::filesystem;

// Two pages: two images drawn before text in two standard fonts (so the
// fonts are made after the images), and a multiplied square that the raster
// fallback renders as an overlay through the image pipeline; the second
// page reuses a font and an image.
std::string Fixture() {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 2 /Kids [3 0 R 5 0 R] >>");
    const std::string resources =
        "<< /Font << /F1 10 0 R /F2 11 0 R >> /XObject << /Im1 12 0 R /Im2 13 0 R >> "
        "/ExtGState << /Mul << /BM /Multiply >> >> >>";
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + resources +
                   " /Contents 4 0 R >>");
    pdf.Obj(4,
            "<< /Length LEN >>\nstream\n"
            "q 40 0 0 40 10 10 cm /Im1 Do Q q 40 0 0 40 60 10 cm /Im2 Do Q\n"
            "BT /F1 12 Tf 10 150 Td (Same bytes) Tj ET BT /F2 12 Tf 10 130 Td (every run) Tj ET\n"
            "0 0 1 rg 110 60 50 50 re f /Mul gs 1 0 0 rg 130 80 50 50 re f\n"
            "endstream");
    pdf.Obj(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + resources +
                   " /Contents 6 0 R >>");
    pdf.Obj(6, "<< /Length LEN >>\nstream\nBT /F2 12 Tf 10 150 Td (again) Tj ET q 30 0 0 30 10 10 cm /Im2 Do Q\n"
               "endstream");
    pdf.Obj(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.Obj(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    const std::string image =
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
        "/Filter /ASCIIHexDecode /Length LEN >>\nstream\n";
    pdf.Obj(12, image + "FF000000FF000000FFFFFFFF>\nendstream");
    pdf.Obj(13, image + "00FFFFFF00FFFFFF00000000>\nendstream");
    return pdf.Build("/Root 1 0 R");
}

using testing::ConvertFile;
using testing::FileConversion;

// The fixture's conversion, which reports nothing.
FileConversion Convert(const std::string& input, const std::string& output, const fs::path& cwd, bool openxps) {
    FileConversion run = ConvertFile(input, "", output, cwd, openxps);
    EXPECT_EQ(run.failure, "") << input;
    for (const std::string& error : run.errors) ADD_FAILURE() << input << ": " << error;
    return run;
}

// Relationship targets of a page: fonts, then images, each by the number its
// name holds (a font's index is the end of its GUID), whatever the order in
// which they were made or where they lie in memory.
TEST(ReproducibleNames, PageResourcesAreListedByPartName) {
    const testing::TextEnvironment environment;
    const support::ScratchDir dir;
    const std::string input = dir.Write("doc.pdf", Fixture());
    const FileConversion run = Convert(input, dir.File("doc.xps"), dir.Path(), false);
    const auto parts = testing::ReadPackage(run.package);
    const std::string& rels = parts.at("Documents/1/Pages/_rels/1.fpage.rels");
    std::vector<std::string> targets;
    for (size_t at = rels.find("Target=\""); at != std::string::npos; at = rels.find("Target=\"", at + 1)) {
        const size_t from = at + 8;
        targets.push_back(rels.substr(from, rels.find('"', from) - from));
    }
    ASSERT_EQ(targets.size(), 5u) << rels;
    const std::string fonts = "/Documents/1/Resources/Fonts/";
    const std::string images = "/Documents/1/Resources/Images/";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(targets[i].rfind(fonts, 0), 0u) << rels;
        EXPECT_EQ(targets[i].substr(targets[i].size() - 14), "0000000" + std::to_string(i) + ".odttf") << rels;
    }
    for (int i = 2; i < 5; ++i) EXPECT_EQ(targets[i], images + std::to_string(i - 1) + ".png") << rels;
}

// A font part's name is the start of the SHA-256 of the file's bytes (in
// the GUID's order, the twelfth byte first) and the font's index, so
// another file gets other names; sha256sum computes the digest here.
TEST(ReproducibleNames, FontPartNamesComeFromTheFilesDigest) {
    if (!support::HaveTool("sha256sum")) KZR_SKIP_MISSING("sha256sum (coreutils)");
    const testing::TextEnvironment environment;
    const support::ScratchDir dir;
    std::string fixture = Fixture();
    for (const std::string& input : {dir.Write("a.pdf", fixture), dir.Write("b.pdf", fixture + "% another file\n")}) {
        const support::CommandResult sum = support::RunCommand({"sha256sum", input});
        ASSERT_EQ(sum.status, 0) << sum.output;
        std::string hex;
        for (int i = 11; i >= 0; --i) hex += sum.output.substr(2 * i, 2);
        const std::string guid = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
                                 hex.substr(16, 4) + "-" + hex.substr(20, 4);
        const FileConversion run = Convert(input, input + ".xps", dir.Path(), false);
        const auto parts = testing::ReadPackage(run.package);
        for (const char* index : {"00000000", "00000001"}) {
            const std::string name = "Documents/1/Resources/Fonts/" + guid + index + ".odttf";
            EXPECT_EQ(parts.count(name), 1u) << input << ": no " << name;
        }
    }
}

}  // namespace
}  // namespace kzr::tesselink

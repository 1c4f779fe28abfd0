// The same document and options give the same package bytes wherever and
// whenever it is converted: from another working folder, from a copy of the
// file under another path, into another output folder, later in the same
// process. ZIP entry times come from SOURCE_DATE_EPOCH or are fixed (read
// back by Python's zipfile), font part names from the document, and a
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
using testing::EpochVariable;
using testing::FileConversion;

// The fixture's conversion, which reports nothing.
FileConversion Convert(const std::string& input, const std::string& output, const fs::path& cwd, bool openxps) {
    FileConversion run = ConvertFile(input, "", output, cwd, openxps);
    EXPECT_EQ(run.failure, "") << input;
    for (const std::string& error : run.errors) ADD_FAILURE() << input << ": " << error;
    return run;
}

// Python's zipfile on the package: every entry's name and date_time.
std::vector<std::string> ZipfileTimes(const std::string& path) {
    const support::CommandResult r = support::RunCommand(
        {support::Python(), "-c",
         "import sys, zipfile\n"
         "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, '%04d-%02d-%02d %02d:%02d:%02d' % "
         "i.date_time)",
         path});
    EXPECT_EQ(r.status, 0) << r.output;
    return support::OutputLines(r.output);
}

// Each line's time, after the entry name.
std::vector<std::string> TimesOnly(const std::vector<std::string>& lines) {
    std::vector<std::string> times;
    for (const std::string& line : lines) {
        const auto space = line.rfind(' ', line.size() - 10);
        times.push_back(line.substr(space + 1));
    }
    return times;
}

class Reproducible : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!support::HaveTool(support::Python())) KZR_SKIP_MISSING("python3 (python3)");
        // The second copy of the input lies deeper, under another name.
        m_input_a = m_in.Write("doc.pdf", Fixture());
        fs::create_directories(m_in.Path() / "elsewhere" / "deeper");
        m_input_b = m_in.Write("elsewhere/deeper/copy of doc.pdf", Fixture());
        fs::create_directories(m_out_b.Path() / "sub");
    }
    const char* Extension() const { return GetParam() ? ".oxps" : ".xps"; }
    std::string FirstPath() const { return m_out_a.File(std::string("doc") + Extension()); }
    std::string SecondPath() const { return (m_out_b.Path() / "sub" / ("other" + std::string(Extension()))).string(); }
    // From the input's folder, and from the second output's with the copy.
    FileConversion First() { return Convert(m_input_a, FirstPath(), m_in.Path(), GetParam()); }
    FileConversion Second() { return Convert(m_input_b, SecondPath(), m_out_b.Path(), GetParam()); }

    testing::TextEnvironment m_environment;
    support::ScratchDir m_in{"kzr-repro-in"};
    support::ScratchDir m_out_a{"kzr-repro-a"};
    support::ScratchDir m_out_b{"kzr-repro-b"};
    std::string m_input_a, m_input_b;
};

TEST_P(Reproducible, SameBytesFromAnotherFolderPathAndOutput) {
    for (const auto& epoch : {std::optional<std::string>(), std::optional<std::string>("1700000000")}) {
        const EpochVariable variable(epoch);
        const FileConversion a = First();
        const FileConversion b = Second();
        ASSERT_FALSE(a.package.empty());
        // Fonts, images and the rendered overlay are all there to differ.
        const auto parts = testing::ReadPackage(a.package);
        int fonts = 0, images = 0;
        for (const auto& [name, data] : parts) {
            fonts += name.find("/Fonts/") != std::string::npos;
            images += name.find("/Images/") != std::string::npos;
        }
        EXPECT_EQ(fonts, 2);
        EXPECT_EQ(images, 3);
        EXPECT_TRUE(a.package == b.package) << "SOURCE_DATE_EPOCH " << epoch.value_or("unset")
                                            << ": the two conversions differ";
    }
}

TEST_P(Reproducible, EntryTimesFollowSourceDateEpoch) {
    const struct {
        std::optional<std::string> epoch;
        const char* time;  // every entry's, as zipfile reads it
        bool warned;
    } cases[] = {
        {std::nullopt, "1980-01-01 00:00:00", false},
        {std::string("1700000000"), "2023-11-14 22:13:20", false},
        // DOS times hold even seconds.
        {std::string("1700000001"), "2023-11-14 22:13:20", false},
        {std::string("1234567890"), "2009-02-13 23:31:30", false},
        // Outside the DOS range: its nearest end.
        {std::string("0"), "1980-01-01 00:00:00", false},
        {std::string("99999999999999999999"), "2107-12-31 23:59:58", false},
        {std::string(""), "1980-01-01 00:00:00", false},
        {std::string("17e8"), "1980-01-01 00:00:00", true},
        {std::string("-5"), "1980-01-01 00:00:00", true},
    };
    std::map<std::string, std::string> package_of_time;
    for (const auto& c : cases) {
        const EpochVariable variable(c.epoch);
        const std::string label = "SOURCE_DATE_EPOCH " + c.epoch.value_or("unset");
        const FileConversion a = First();
        const std::vector<std::string> lines = ZipfileTimes(FirstPath());
        ASSERT_GE(lines.size(), 8u) << label;
        for (const std::string& time : TimesOnly(lines)) EXPECT_EQ(time, c.time) << label;
        EXPECT_EQ(!a.warnings.empty(), c.warned) << label;
        if (c.warned && !a.warnings.empty()) {
            EXPECT_NE(a.warnings.front().find("SOURCE_DATE_EPOCH"), std::string::npos) << label;
        }
        // The same time gives the same bytes, also through the other copy;
        // only the entry times tell packages of different times apart.
        const FileConversion b = Second();
        EXPECT_TRUE(a.package == b.package) << label;
        const auto [at, fresh] = package_of_time.emplace(c.time, a.package);
        if (!fresh) {
            EXPECT_TRUE(at->second == a.package) << label;
        }
        EXPECT_EQ(testing::ReadPackage(a.package), testing::ReadPackage(package_of_time.begin()->second)) << label;
    }
    EXPECT_EQ(package_of_time.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Flavours, Reproducible, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "OpenXPS" : "XPS"; });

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

// Saves must not move page boxes: a page whose MediaBox and content use more
// than six significant digits (100.00049 rounded to six would lose a pixel
// row) is saved in each kind of save after an edit of the page; poppler
// renders the saved file exactly as the source, and qpdf shows the saved
// MediaBox with the source's text to the last digit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "PDF/LinearizedWrite.h"
#include "SDF/Bool.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"

namespace kzr::PDF {
namespace {

using SDF::SDFDoc;
using SDF::SDFLinarDoc;

std::string Source() {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0.000004 0 595.275591 100.00049] /Contents 4 0 R >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n0 0 1 rg 10.000001 10.000001 480.123456 80.123456 re f\nendstream");
    return pdf.Build("/Root 1 0 R");
}

// The page rendered at 72 dpi as a PPM image, or "" when it failed.
std::string Render(const SDF::test::ScratchDir& dir, const std::string& name, const std::string& pdf) {
    const std::string path = dir.File(name + ".pdf");
    SDF::test::WriteFile(path, pdf);
    if (support::RunCommand({"pdftoppm", "-r", "72", "-singlefile", path, dir.File(name)}).status != 0) return "";
    return SDF::test::ReadFile(dir.File(name + ".ppm"));
}

// The reference a key of qpdf's text of an object names ("" when none).
std::string Reference(const std::string& text, const std::string& key) {
    std::smatch m;
    return std::regex_search(text, m, std::regex("/" + key + " ([0-9]+) [0-9]+ R")) ? m[1].str() : "";
}

// The first page's MediaBox as qpdf shows it (it keeps the text of reals).
std::string QpdfMediaBox(const SDF::test::ScratchDir& dir, const std::string& name, const std::string& pdf) {
    const std::string path = dir.File(name + "-qpdf.pdf");
    SDF::test::WriteFile(path, pdf);
    auto show = [&](const std::string& object) { return SDF::test::RunQpdf("--show-object=" + object, path).second; };
    const std::string catalog = show(Reference(show("trailer"), "Root"));
    std::smatch m;
    const std::string pages = show(Reference(catalog, "Pages"));
    if (!std::regex_search(pages, m, std::regex("/Kids \\[ ([0-9]+) [0-9]+ R"))) return "no kids: " + pages;
    const std::string page = show(m[1].str());
    if (!std::regex_search(page, m, std::regex("/MediaBox (\\[[^\\]]*\\])"))) return "no MediaBox: " + page;
    return m[1].str();
}

struct SaveCase {
    const char* name;
    UInt32 flags;
};

class NumberRenderSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(NumberRenderSave, TheSavedPageRendersAsTheSourceAndKeepsItsMediaBoxText) {
    if (!support::HaveTool("pdftoppm") || !support::HaveTool("qpdf")) GTEST_SKIP() << "pdftoppm (poppler-utils) or qpdf is not installed";
    InstallLinearizer();
    const std::string source = Source();
    SDFLinarDoc doc(reinterpret_cast<const UInt8*>(source.data()), source.size(), true, 0);
    doc.GetImpl()->GetObj(3)->Put(SDF::Name("KzrEdited"), new SDF::Bool(true));
    const UInt8* data = nullptr;
    UInt64 size = 0;
    doc.Save(data, size, GetParam().flags, nullptr, "%PDF-1.7");
    const std::string saved(reinterpret_cast<const char*>(data), size);

    SDF::test::ScratchDir dir;
    EXPECT_EQ(SDF::test::QpdfCheckBytes(dir, saved), "");
    const std::string before = Render(dir, "source", source);
    const std::string after = Render(dir, "saved", saved);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.substr(0, 16), after.substr(0, 16));  // the PPM header gives the size in pixels
    EXPECT_TRUE(before == after) << "the saved page renders differently";

    const std::string box = QpdfMediaBox(dir, "source", source);
    EXPECT_EQ(box, "[ 0.000004 0 595.275591 100.00049 ]");
    EXPECT_EQ(QpdfMediaBox(dir, "saved", saved), box);
}

INSTANTIATE_TEST_SUITE_P(Saves, NumberRenderSave,
                         ::testing::Values(SaveCase{"full", SDFDoc::e_no_object_streams},
                                           SaveCase{"objectstreams", 0},
                                           SaveCase{"linearized", SDFDoc::e_linear_layout},
                                           SaveCase{"incremental", SDFDoc::e_incremental}),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kzr::PDF

// Saves must not move page boxes: a page whose MediaBox and content use more
// than six significant digits (100.00049 rounded to six would lose a pixel
// row) is saved in each kind of save after an edit of the page; poppler
// renders the saved file exactly as the source, and qpdf shows the saved
// MediaBox with the source's text to the last digit (a trailing zero
// included). The linearized saves also keep the texts of the table of
// tests/SDF/NumberTextSaveTest.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "PDF/LinearizedWrite.h"
#include "SDF/Bool.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/NumberTextFixture.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using SDF::SDFDoc;
using SDF::SDFLinarDoc;

// With packed, the catalog, the page tree and the page lie in object
// stream 1, which a save reaches before them.
std::string Source(bool packed) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(2, "<< /Type /Catalog /Pages 5 0 R >>");
    pdf.Obj(3, "<< /Type /Page /Parent 5 0 R /MediaBox [0.000004 0 595.275591 100.000490] /Contents 4 0 R >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n0 0 1 rg 10.000001 10.000001 480.123456 80.123456 re f\nendstream");
    pdf.Obj(5, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    return packed ? pdf.BuildPacked("/Root 2 0 R", {2, 3, 5}, 1) : pdf.Build("/Root 2 0 R");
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
    bool packed;
};

class NumberRenderSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(NumberRenderSave, TheSavedPageRendersAsTheSourceAndKeepsItsMediaBoxText) {
    if (!support::HaveTool("pdftoppm") || !support::HaveTool("qpdf")) KZR_SKIP_MISSING("pdftoppm (poppler-utils) or qpdf");
    InstallLinearizer();
    const std::string source = Source(GetParam().packed);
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
    EXPECT_EQ(box, "[ 0.000004 0 595.275591 100.000490 ]");
    EXPECT_EQ(QpdfMediaBox(dir, "saved", saved), box);
}

INSTANTIATE_TEST_SUITE_P(Saves, NumberRenderSave,
                         ::testing::Values(SaveCase{"full", SDFDoc::e_no_object_streams, false},
                                           SaveCase{"objectstreams", 0, false},
                                           SaveCase{"linearized", SDFDoc::e_linear_layout, false},
                                           SaveCase{"linearized_classic",
                                                    SDFDoc::e_linear_layout | SDFDoc::e_no_object_streams, false},
                                           SaveCase{"incremental", SDFDoc::e_incremental, false},
                                           // The save drops object stream 1 before it reaches the page.
                                           SaveCase{"full_from_low_object_stream", SDFDoc::e_no_object_streams, true},
                                           SaveCase{"linearized_from_object_stream", SDFDoc::e_linear_layout, true}),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

// The table of tests/SDF/NumberTextSaveTest.cpp for the linearized saves,
// which renumber and move every object before they write it.
class LinearizedNumberTextSave : public ::testing::TestWithParam<SDF::test::NumberTextCase> {};

TEST_P(LinearizedNumberTextSave, UnchangedNumbersKeepTheirTextAndOthersReadBackExactly) {
    InstallLinearizer();
    const std::string source = SDF::test::NumberSource(GetParam().in_object_stream);
    SDFLinarDoc doc(reinterpret_cast<const UInt8*>(source.data()), source.size(), true, 0);
    std::string saved;
    EXPECT_TRUE(SDF::test::EditAndSaveKeepsNumberTexts(doc, GetParam(), saved));
    // The hint tables and offsets count what was written.
    SDF::test::ScratchDir dir;
    EXPECT_EQ(SDF::test::QpdfCheckBytes(dir, saved), "");
}

constexpr UInt32 kLinear = SDFDoc::e_linear_layout;
constexpr UInt32 kLinearClassic = SDFDoc::e_linear_layout | SDFDoc::e_no_object_streams;

INSTANTIATE_TEST_SUITE_P(
    Saves, LinearizedNumberTextSave,
    ::testing::Values(SDF::test::NumberTextCase{"objectstreams", kLinear, false, false},
                      SDF::test::NumberTextCase{"classic", kLinearClassic, false, false},
                      SDF::test::NumberTextCase{"objectstreams_from_object_stream", kLinear, true, false},
                      SDF::test::NumberTextCase{"classic_from_object_stream", kLinearClassic, true, false},
                      SDF::test::NumberTextCase{"classic_after_undo_step", kLinearClassic, false, true},
                      SDF::test::NumberTextCase{"objectstreams_from_object_stream_after_undo_step", kLinear, true,
                                                true}),
    SDF::test::CaseName);

}  // namespace
}  // namespace kzr::PDF

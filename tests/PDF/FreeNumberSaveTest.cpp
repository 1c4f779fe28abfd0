// A file whose catalog still names a free object (/Outlines 2 0 R, with
// object 2 first on the file's free list, as files edited by other tools
// often are), given a new Info dictionary and saved in each kind of save:
// the new object must not take number 2, so that the outline stays absent
// instead of becoming the Info dictionary. qpdf reads the saved files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "PDF/LinearizedWrite.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"
#include "SDF/SaveTestUtil.h"
#include "SDF/Str.h"
#include "SDF/XRefTestFile.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using SDF::SDFDoc;
using SDF::SDFLinarDoc;

std::string SourceWithFreeOutlines() {
    SDF::test::PdfFile f;
    f.Object(1, "<< /Type /Catalog /Pages 3 0 R /Outlines 2 0 R >>");
    f.Object(3, "<< /Type /Pages /Count 1 /Kids [4 0 R] >>");
    f.Object(4, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>");
    const std::string content = "0 0 1 rg 10 10 50 50 re f";
    f.Object(5, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    const UInt64 xref = f.Table({{0, {SDF::test::Free(2), f.Entry(1), SDF::test::Free(0, 1), f.Entry(3), f.Entry(4),
                                      f.Entry(5)}}},
                                "/Size 6/Root 1 0 R");
    f.StartXRef(xref);
    return f.Bytes();
}

// What qpdf shows of an object ("trailer" or a number) of the file.
std::string QpdfShow(const std::string& path, const std::string& object) {
    const auto [status, out] = SDF::test::RunQpdf("--show-object=" + object, path);
    EXPECT_TRUE(status == 0 || status == 3) << object << ": " << out;
    return out;
}

// The object a key of qpdf's text of a dictionary refers to, as
// "number,generation" for --show-object; "" when there is no reference.
std::string ReferenceIn(const std::string& dict, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(dict, m, std::regex("/" + key + " ([0-9]+) ([0-9]+) R"))) return "";
    return m[1].str() + "," + m[2].str();
}

std::string NumberOf(const std::string& reference) { return reference.substr(0, reference.find(',')); }

struct SaveCase {
    const char* name;
    UInt32 flags;
};

class FreeNumberSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(FreeNumberSave, ANewObjectDoesNotTakeTheNumberOfAFreeObjectStillReferredTo) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    InstallLinearizer();
    const std::string source = SourceWithFreeOutlines();
    SDFLinarDoc doc(reinterpret_cast<const UInt8*>(source.data()), source.size(), true, 0);
    ASSERT_FALSE(doc.HasRepairedXRef());
    SDF::Indirect* info = SDFDoc::CreateIndirectDict(doc);
    info->Put(SDF::Name("Title"), new SDF::Str("Added"));
    doc.GetTrailer()->Put(SDF::Name("Info"), info);

    const UInt8* data = nullptr;
    UInt64 size = 0;
    doc.Save(data, size, GetParam().flags, nullptr, "%PDF-1.7");
    SDF::test::ScratchDir dir;
    const std::string path = dir.File("saved.pdf");
    SDF::test::WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));

    EXPECT_EQ(SDF::test::QpdfCheck(path), "");
    const std::string trailer = QpdfShow(path, "trailer");
    const std::string root = ReferenceIn(trailer, "Root");
    const std::string info_ref = ReferenceIn(trailer, "Info");
    ASSERT_NE(root, "") << trailer;
    ASSERT_NE(info_ref, "") << trailer;
    EXPECT_NE(QpdfShow(path, info_ref).find("/Title (Added)"), std::string::npos);

    // The outline is absent: no key (qpdf leaves out keys whose value is
    // null), or a reference to nothing.
    const std::string catalog = QpdfShow(path, root);
    const std::string outlines = ReferenceIn(catalog, "Outlines");
    if (!outlines.empty()) {
        EXPECT_NE(NumberOf(outlines), NumberOf(info_ref)) << catalog;
        const std::string target = QpdfShow(path, outlines);
        EXPECT_EQ(target.substr(0, 4), "null") << target;
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, FreeNumberSave,
                         ::testing::Values(SaveCase{"full", SDFDoc::e_no_object_streams},
                                           SaveCase{"objectstreams", 0},
                                           SaveCase{"linearized", SDFDoc::e_linear_layout},
                                           SaveCase{"incremental", SDFDoc::e_incremental}),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kzr::PDF

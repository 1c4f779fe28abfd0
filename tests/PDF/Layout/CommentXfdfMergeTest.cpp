// The XFDF of a page's comments merged into a PDF page as the flow output
// merges it ("Force"), the saved file read back by pikepdf: highlights with
// their quadrilaterals, replies pointing at their comment, hidden state
// replies, and a bad record costing only itself.
#include <string>

#include <gtest/gtest.h>

#include "Common/Options/JSONOptionsBase.h"
#include "Common/WorkerVar.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Layout/Paginate/CommentXfdfExporter.h"
#include "PDF/AnnotOptions.h"
#include "PDF/PDFDoc.h"
#include "SDF/PdfFixture.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

// One line per annotation of page argv[2] (from 0): subtype, /NM, the /NM
// of /IRT, /State, /F, the number of /QuadPoints values.
constexpr const char kMergedAnnotsScript[] = R"PY(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
for a in pdf.pages[int(sys.argv[2])].get("/Annots", []):
    irt = a.get("/IRT")
    quads = a.get("/QuadPoints")
    print(str(a.Subtype)[1:], str(a.get("/NM", "")), str(irt.get("/NM", "")) if irt is not None else "-",
          str(a.get("/State", "-")), int(a.get("/F", 0)), len(quads) if quads is not None else 0)
)PY";

WorkerVar MergedRecord(const char* json) { return WorkerVar::FromJson(StringRef(json)); }

TEST(CommentXfdfMerge, ThePagesAnnotationsAsAnIndependentReaderSeesThem) {
    KZR_REQUIRE_TOOL("python3");
    SDF::testing::PdfFixture fixture;
    fixture.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    fixture.Obj(2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>");
    fixture.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 400] >>");
    fixture.Obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 400] >>");
    const std::string bytes = fixture.Build("/Root 1 0 R");
    PDFDoc pdf(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());

    Layout::CommentRecordsById records;
    records[7].push_back(MergedRecord(
        "{\"id\":7,\"author\":\"Ann\",\"date\":\"45000.5\",\"resolved\":true,"
        "\"reactions\":[{\"date\":\"45001\",\"author\":\"Bob\"}],\"plain_text\":\"look\"}"));
    records[7].push_back(MergedRecord("{\"id\":8,\"author\":\"Bob\",\"parent\":7,\"resolved\":false,\"plain_text\":\"ok\"}"));
    records[9].push_back(MergedRecord("{\"id\":9,\"resolved\":false,\"rich_text\":\"<body><p>open\",\"plain_text\":\"x\"}"));
    records[11].push_back(MergedRecord("{\"id\":11,\"author\":\"Presenter\",\"resolved\":false,\"plain_text\":\"say\"}"));
    Layout::CommentAreasById areas;
    areas[7] = {{400, 400, 800, 400}, {2000, 400, 800, 400}};  // two lines apart: two quadrilaterals
    areas[9] = {{400, 4000, 400, 400}};
    areas[11] = {{400, 8000, 400, 400}};

    Filters::MemoryFilter memory(4096, false);
    Filters::FilterWriter out(&memory);
    Layout::ExportPageComments(areas, records, 2, out);
    const std::string xfdf(reinterpret_cast<const char*>(memory.GetBuffer()), std::size_t(memory.Count()));
    JSONOptionsBase set;
    set.PutBool("Force", true);
    PDFDoc::MergeXFDF(*pdf.GetSDFDoc(), xfdf, MergeXFDFOptions(&set), false, nullptr);

    support::ScratchDir dir("kzr-xfdf-merge");
    const std::string path = dir.File("merged.pdf");
    ASSERT_TRUE(support::WriteFile(path, SDF::test::SaveToString(*pdf.GetSDFDoc(), SDF::SDFDoc::e_no_object_streams)));
    const support::CommandResult first = support::RunCommand({support::Python(), "-c", kMergedAnnotsScript, path, "0"});
    ASSERT_EQ(first.status, 0) << first.output << "\n" << xfdf;
    EXPECT_EQ(first.output, "");  // page number 2 is the second page
    const support::CommandResult second = support::RunCommand({support::Python(), "-c", kMergedAnnotsScript, path, "1"});
    ASSERT_EQ(second.status, 0) << second.output;
    // Comment 9's rich text is malformed: it alone is missing.
    // F: 4 print, 24 = nozoom + norotate, 2 hidden.
    EXPECT_EQ(second.output,
              "Highlight comment-7-page-1 - - 4 16\n"
              "Text comment-7-page-1-1 comment-7-page-1 Completed 30 0\n"
              "Text comment-7-page-1-2 comment-7-page-1 Accepted 30 0\n"
              "Text comment-8-page-1 comment-7-page-1 - 28 0\n"
              "Text speaker-note-comment-11-page-1 - - 28 0\n")
        << xfdf;
}

}  // namespace
}  // namespace kzr::PDF

// The structure tree that page import carries along, read back by qpdf from
// the saved destination: which top-level elements are copied and where they
// hang, the parent-tree keys of the imported pages with their entries, and a
// source without structure.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Common/WarningCapture.h"
#include "PDF/PageImport.h"
#include "PDF/Struct/PageStructProcessor.h"
#include "PDFTestUtil.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using testing::ObjOf;
using testing::OpenObjects;

// Page 3 holds H1 (under Sect) and an element outside the tree; page 4 holds
// P (under Art).
std::map<unsigned, std::string> TaggedSource() {
    return {{1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R /MarkInfo << /Marked true >> >>"},
            {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /StructParents 0 >>"},
            {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /StructParents 1 >>"},
            {20, "<< /Type /StructTreeRoot /K [21 0 R 22 0 R] /ParentTree 30 0 R /ParentTreeNextKey 2 >>"},
            {21, "<< /S /Sect /P 20 0 R /K [23 0 R] >>"},
            {22, "<< /S /Art /P 20 0 R /K [24 0 R] >>"},
            {23, "<< /S /H1 /P 21 0 R /Pg 3 0 R /K 0 >>"},
            {24, "<< /S /P /P 22 0 R /Pg 4 0 R /K 0 >>"},
            {25, "<< /S /Span /Pg 3 0 R /K 1 >>"},
            {30, "<< /Nums [0 [23 0 R 25 0 R] 1 [24 0 R]] >>"}};
}

std::map<unsigned, std::string> EmptyDest() {
    return {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}};
}

// A destination with a tree of one element and keys up to 6 in use.
std::map<unsigned, std::string> TaggedDest() {
    return {{1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot << /Type /StructTreeRoot /K [41 0 R] "
                "/ParentTree << /Nums [] >> /ParentTreeNextKey 7 >> >>"},
            {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
            {41, "<< /S /Part >>"}};
}

// The structure as qpdf's JSON gives it: the root's kids ("S" names, "^"
// when "P" names the root, "Document" kids in brackets, "<" when their "P"
// names it), the element names of each page's parent-tree entry ("null" for
// a null), the keys the pages hold (sorted: which page takes which key
// follows the order of objects in memory), the next key, and the MarkInfo
// flag.
const char kReadStructure[] = R"PY(
import json, sys
objs = json.load(open(sys.argv[1]))["qpdf"][1]
def ref(v):
    return objs["obj:" + v]["value"] if isinstance(v, str) and v.endswith(" R") else v
def kids(e):
    k = ref(e).get("/K", [])
    return [x for x in (k if isinstance(k, list) else [k]) if isinstance(ref(x), dict)]
trailer = objs["trailer"]["value"]
root = ref(trailer["/Root"])
out = []
keys = []
entries = {}
tree_ref = root.get("/StructTreeRoot")
if tree_ref is None:
    out.append("no tree")
else:
    tree = ref(tree_ref)
    def show(r):
        e = ref(r)
        s = e["/S"][1:] + ("^" if e.get("/P") == tree_ref else "")
        if s.startswith("Document"):
            s += "[" + ",".join(ref(k)["/S"][1:] + ("<" if ref(k).get("/P") == r else "") for k in kids(r)) + "]"
        return s
    out.append("kids=" + ",".join(show(k) for k in kids(tree_ref)))
    nums = ref(ref(tree["/ParentTree"])["/Nums"])
    entries = dict(zip(nums[0::2], nums[1::2]))
for page in ref(ref(root["/Pages"])["/Kids"]):
    key = ref(page).get("/StructParents")
    if key is None:
        out.append("page:none")
        continue
    value = ref(entries.get(key))
    names = [("null" if x is None else ref(x)["/S"][1:]) for x in (value if isinstance(value, list) else [])]
    keys.append(key)
    out.append("page:%s" % ",".join(names))
if tree_ref is not None:
    out.append("keys=%s next=%s" % (",".join(str(k) for k in sorted(keys)), tree.get("/ParentTreeNextKey")))
mark = ref(root.get("/MarkInfo", {}))
out.append("marked=%s" % ref(mark).get("/Marked") if mark else "marked=none")
print(" ".join(out))
)PY";

struct StructImportCase {
    const char* name;
    std::map<unsigned, std::string> source;
    std::map<unsigned, std::string> dest;
    std::vector<unsigned> pages;  // source page objects, in import order
    Int32 position;
    const char* expected;
};

TEST(StructPageImport, TreesReadBackByQpdf) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    auto untagged = TaggedSource();
    untagged[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    const StructImportCase cases[] = {
        // One top-level element: hung under the root itself. The element
        // outside the tree has no copy: null keeps its place in the entry.
        {"one element", TaggedSource(), EmptyDest(), {3}, kImportAtEnd, "kids=Sect^ page:H1,null keys=0 next=1 marked=True"},
        {"two elements", TaggedSource(), EmptyDest(), {3, 4}, kImportAtEnd,
         "kids=Document^[Sect<,Art<] page:H1,null page:P keys=0,1 next=2 marked=True"},
        {"before the first page", TaggedSource(), TaggedDest(), {3}, 1,
         "kids=Sect^,Part page:H1,null keys=7 next=8 marked=True"},
        {"at the end", TaggedSource(), TaggedDest(), {4}, kImportAtEnd, "kids=Part,Art^ page:P keys=7 next=8 marked=True"},
        // Without a source tree the pages lose their keys into it.
        {"no structure", untagged, EmptyDest(), {3, 4}, kImportAtEnd, "no tree page:none page:none marked=none"},
    };
    for (const StructImportCase& c : cases) {
        PDFDoc src = OpenObjects(c.source);
        PDFDoc dest = OpenObjects(c.dest);
        std::vector<Page> pages;
        for (const unsigned n : c.pages) pages.emplace_back(ObjOf(src, n));
        const std::vector<Page> imported = ImportPagesWithNewClonerMap(*dest.GetSDFDoc(), pages, 0, c.position);
        ASSERT_EQ(imported.size(), pages.size()) << c.name;
        PageIterator where = c.position == 1 ? dest.GetPageIterator() : dest.GetPageEnd();
        for (const Page& page : imported) dest.PageInsert(where, page);

        SDF::test::ScratchDir dir;
        const std::string path = dir.File("imported.pdf");
        SDF::test::WriteFile(path, SDF::test::SaveToString(*dest.GetSDFDoc(), SDF::SDFDoc::e_no_object_streams));
        EXPECT_EQ(SDF::test::QpdfCheck(path), "") << c.name;
        const std::string json_path = dir.File("imported.json");
        const auto [status, json] = SDF::test::RunQpdf("--json=2 --json-key=qpdf", path);
        ASSERT_EQ(status, 0) << c.name << json;
        SDF::test::WriteFile(json_path, json);
        const support::CommandResult read =
            support::RunCommand({support::Python(), "-c", kReadStructure, json_path}, support::ErrorOutput::e_keep);
        ASSERT_TRUE(read.ran && read.status == 0) << c.name << read.output;
        EXPECT_EQ(read.output, std::string(c.expected) + "\n") << c.name;
    }
}

// A single top-level element without a copy cannot be attached: the step
// warns and fails, so that page import stops carrying structure.
TEST(StructPageImport, AnUncopiedSingleElementFailsTheLinking) {
    PDFDoc src = OpenObjects(TaggedSource());
    PDFDoc dest = OpenObjects(EmptyDest());
    Struct::PageStructProcessor processor(*src.GetSDFDoc());
    processor.ProcessPage(ObjOf(src, 3));
    processor.Finish();
    ASSERT_EQ(processor.GetRootKids().size(), 1u);
    Common::WarningCapture warnings;
    EXPECT_THROW(processor.LinkTree(*dest.GetSDFDoc(), kImportAtEnd, {}, [](SDF::Obj*) -> SDF::Obj* { return nullptr; }),
                 Common::Exception);
    EXPECT_TRUE(warnings.Contains("struct element node failed to copy"));
}

}  // namespace
}  // namespace kzr::PDF

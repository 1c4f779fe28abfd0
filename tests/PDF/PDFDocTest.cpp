// The document handle: page count from the root's "Count" (the tree's
// pages where it cannot be right), the page
// iterator factories, the optional-content chain, blank pages and the
// handle's reference counting.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIteratorImpl.h"
#include "PDF/Rect.h"
#include "PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using testing::OpenObjects;
using testing::PageId;

// Runs the document handle against small files written as object texts. The first tests vary only
// the root's /Count over the same three pages, and compare the reported count with what the page
// iterators do and, where the tool is present, with qpdf's own page list. The later ones each open
// a document of their own for the error texts, the sharing of one counted document, page look-up
// by number, the optional-content dictionary, blank pages and authorisation.
std::string ThreePages(const std::string& count_entry) {
    return "<< /Type /Pages " + count_entry + " /Kids [3 0 R 4 0 R 5 0 R] >>";
}

struct CountCase {
    // The whole entry, key included, as it is pasted into the root node; an empty text leaves
    // /Count out.
    const char* count_entry;
    int expected;
};

// Page n is object n + 2. Objects 6 and 7 are no pages: they are the targets for rows whose /Count
// is a reference, one to a name and one to a number.
std::map<unsigned, std::string> ThreePageObjects(const std::string& count_entry) {
    return {{2, ThreePages(count_entry)},
            {3, "<< /Type /Page /Parent 2 0 R >>"},
            {4, "<< /Type /Page /Parent 2 0 R >>"},
            {5, "<< /Type /Page /Parent 2 0 R >>"},
            {6, "/Three"},
            {7, "3"}};
}

TEST(PDFDocTest, PageCountIsTheRootCountTruncated) {
    const CountCase cases[] = {
        {"", 1},                       // no Count: one page
        {"/Count 3", 3},
        {"/Count 3.9", 3},             // toward zero
        {"/Count -0.5", 0},
        {"/Count 0", 0},
        {"/Count 100", 100},           // not checked against the tree
        {"/Count 65536", 65536},       // as many as the iterators number
        {"/Count 7 0 R", 3},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.count_entry);
        PDFDoc doc = OpenObjects(ThreePageObjects(c.count_entry));
        // Set up after the file is opened, so that only warnings from the page count itself are
        // captured.
        Common::WarningCapture warnings;
        EXPECT_EQ(doc.GetPageCount(), c.expected);
        EXPECT_EQ(warnings.Count(), 0u);
        // Only a count of 0 starts at the end.
        PageIterator begin = doc.GetPageIterator();
        // Page number 0 marks the end position. With a count of 0 the iterator starts there,
        // although the tree still lists three pages.
        EXPECT_EQ(begin.GetPageNumber(), c.expected == 0 ? 0 : 1);
        EXPECT_EQ(begin == doc.GetPageEnd(), c.expected == 0);
    }
}

// A count no tree of the file can have is replaced by the pages of the
// tree, which a walk finds as qpdf lists them (it does not read "Count"),
// loops passed over; stepping through the document ends after them. (A
// null "Count" is no "Count": one page.)
TEST(PDFDocTest, ACountThatCannotBeRightIsCountedInTheTree) {
    // These are negative after truncation, too large, or not a number. A /Count of -0.5 is not
    // among them, since it truncates to 0 and is accepted by the test above.
    const char* const entries[] = {
        "/Count -2", "/Count -2.7", "/Count -99999999999", "/Count 99999999999",
        "/Count 65537",  // more than the iterators number in a file of 8 entries
        "/Count /Three", "/Count (3)", "/Count [3]", "/Count true", "/Count 6 0 R",
    };
    SDF::test::ScratchDir dir;
    // Without qpdf only the comparison with its list is left out; the other checks still run for
    // each entry.
    const bool have_qpdf = support::HaveTool("qpdf");
    for (const bool looped : {false, true}) {
        for (const char* entry : entries) {
            SCOPED_TRACE(std::string(entry) + (looped ? ", a node looping back to the root" : ""));
            std::map<unsigned, std::string> objects = ThreePageObjects(entry);
            if (looped) {
                // Object 8 stands between pages 4 and 5 and has the root as its only kid. Page 5
                // after it shows that the walk goes on past the loop and does not just stop there.
                objects[2] = "<< /Type /Pages " + std::string(entry) + " /Kids [3 0 R 4 0 R 8 0 R 5 0 R] >>";
                objects[8] = "<< /Type /Pages /Parent 2 0 R /Count 1 /Kids [2 0 R] >>";
            }
            PDFDoc doc = OpenObjects(objects);
            Common::WarningCapture warnings;
            EXPECT_EQ(doc.GetPageCount(), 3);
            EXPECT_TRUE(warnings.Contains("/Count")) << warnings.Count();
            std::vector<long> walked;
            // The limit of 10 ends the loop should the end never be reached, so a fault shows as a
            // wrong list and not as a hang.
            for (PageIterator it = doc.GetPageIterator(); it != doc.GetPageEnd() && walked.size() < 10; it.Next()) {
                walked.push_back(PageId(it.Current().GetSDFObj()));
            }
            EXPECT_EQ(walked, (std::vector<long>{3, 4, 5}));
            // Stepping back from the end has to land on the last page really in the tree, whatever
            // number /Count claimed.
            PageIterator last = doc.GetPageEnd();
            last.Prev();
            EXPECT_EQ(PageId(last.Current().GetSDFObj()), 5);
            // qpdf refuses a tree with a loop.
            if (!have_qpdf || looped) continue;
            const std::string path = dir.File("count.pdf");
            SDF::test::WriteFile(path, testing::ObjectsFile(objects));
            const auto [code, listed] = SDF::test::RunQpdf("--show-pages", path);
            // qpdf exits with 3 when it succeeded with warnings, which these odd counts may cause.
            EXPECT_TRUE(code == 0 || code == 3) << listed;
            std::vector<long> qpdf;
            std::istringstream lines(listed);
            for (std::string line; std::getline(lines, line);) {
                long page = 0, id = 0;
                // Takes only lines that give both numbers: "page 1: 3 0 R" yields id 3, and other
                // output is passed over.
                if (std::sscanf(line.c_str(), "page %ld: %ld 0 R", &page, &id) == 2) qpdf.push_back(id);
            }
            EXPECT_EQ(walked, qpdf) << listed;
        }
    }
    // The skip comes last, so that a failure in the checks above is still found on a machine
    // without qpdf.
    if (!have_qpdf) KZR_SKIP_MISSING("qpdf (the pages were not compared with its list)");
}

TEST(PDFDocTest, CatalogWithoutPagesFails) {
    PDFDoc doc = OpenObjects({{1, "<< /Type /Catalog >>"}, {2, "<< /Type /Page >>"}});
    try {
        doc.GetPagesDict();
        FAIL() << "no failure";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "The dictionary does not contain required key: Pages");
    }
}

TEST(PDFDocTest, EmptyHandleIsRefused) {
    try {
        PDFDoc doc(static_cast<SDF::SDFDoc*>(nullptr));
        FAIL() << "made a handle";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "cannot create an empty PDFDoc");
        // The condition's text and the function name are compared literally, so renaming the
        // member or rewording the check breaks this test.
        EXPECT_STREQ(e.GetConditionalExpression(), "mp_sdf_doc");
        EXPECT_STREQ(e.GetFunction(), "PDFDoc");
    }
}

TEST(PDFDocTest, HandlesShareOneCountedDocument) {
    // Adopt takes over the reference that CreateScratch returned, so the count is 1 before any
    // handle exists.
    const auto sdf = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    {
        PDFDoc a(sdf.Get());
        EXPECT_EQ(sdf->GetRefCount(), 2);
        PDFDoc b = a;
        EXPECT_EQ(sdf->GetRefCount(), 3);
        PDFDoc c(sdf.Get());
        // Both handles already share the document, so the assignment must leave the count
        // balanced: sdf, a, b and c make 4.
        c = b;
        EXPECT_EQ(sdf->GetRefCount(), 4);
        EXPECT_EQ(b.GetSDFDoc(), sdf.Get());
        EXPECT_EQ(c.GetPageCount(), 0);
    }
    // The three handles gave their references back at the end of the block, leaving only the one
    // held by sdf.
    EXPECT_EQ(sdf->GetRefCount(), 1);
}

TEST(PDFDocTest, PageBeyondTheTreeIsTheEnd) {
    PDFDoc doc = OpenObjects({{2, ThreePages("/Count 3")},
                              {3, "<< /Type /Page >>"},
                              {4, "<< /Type /Page >>"},
                              {5, "<< /Type /Page >>"}});
    // Pages are numbered from 1, so 0 is as much out of range as 4, the first number past the
    // three pages.
    for (int n : {0, 4, 1000, -1}) {
        SCOPED_TRACE(n);
        PageIterator it = doc.GetPageIterator(n);
        EXPECT_EQ(it.GetPageNumber(), 0);
        EXPECT_TRUE(it == doc.GetPageEnd());
    }
    for (int n = 1; n <= 3; ++n) {
        PageIterator it = doc.GetPageIterator(n);
        EXPECT_EQ(it.GetPageNumber(), n);
        EXPECT_EQ(PageId(it.Current().GetSDFObj()), n + 2);
    }
}

TEST(PDFDocTest, OptionalContentChain) {
    struct Case {
        const char* catalog;
        bool found;
    } cases[] = {
        {"<< /Type /Catalog /Pages 2 0 R >>", false},
        {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [] >> >>", false},
        {"<< /Type /Catalog /Pages 2 0 R /OCProperties 5 >>", false},
        {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /D [1] >> >>", false},
        {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /D << /Name (x) >> >> >>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.catalog);
        PDFDoc doc = OpenObjects({{1, c.catalog}, {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
                                  {3, "<< /Type /Page >>"}});
        // Follows /OCProperties and then its /D. The result is null as soon as either is absent or
        // is no dictionary, as with the 5 and the [1] above.
        SDF::Obj* d = doc.GetRootEntryChain();
        EXPECT_EQ(d != nullptr, c.found);
        if (d) {
            // The /Name entry shows that the dictionary handed back is /D itself and not
            // /OCProperties around it.
            EXPECT_TRUE(d->FindObj(SDF::Name("Name")));
        }
    }
}

TEST(PDFDocTest, BlankPageDictionary) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    // Four different numbers, so that swapped corners or coordinates would show in the box.
    SDF::Obj* page = CreateBlankPageDict(*doc.GetSDFDoc(), Rect(1, 2, 300, 400));
    ASSERT_TRUE(page->IsIndirect());
    EXPECT_STREQ(page->FindObj(SDF::Name("Type"))->GetName(), "Page");
    SDF::Obj* box = page->FindObj(SDF::Name("MediaBox"));
    ASSERT_EQ(box->Size(), 4u);
    EXPECT_EQ(box->GetAt(0)->GetNumber(), 1);
    EXPECT_EQ(box->GetAt(3)->GetNumber(), 400);
    SDF::Obj* proc_set = page->FindObj(SDF::Name("Resources"))->FindObj(SDF::Name("ProcSet"));
    // The size is asserted first because the reads below index up to the last element.
    ASSERT_EQ(proc_set->Size(), 5u);
    EXPECT_STREQ(proc_set->GetAt(0)->GetName(), "PDF");
    EXPECT_STREQ(proc_set->GetAt(4)->GetName(), "ImageI");
    // Not linked into the tree.
    EXPECT_EQ(doc.GetPageCount(), 0);
    // The new page has no /Parent and the count stays 0, so a caller still has to insert it into
    // the tree.
    EXPECT_FALSE(page->FindObj(SDF::Name("Parent")));
}

TEST(PDFDocTest, UnencryptedDocumentAuthorises) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    // With no encryption there is nothing to unlock: a null handler and an arbitrary password both
    // succeed.
    EXPECT_TRUE(doc.InitSecurityHandler(nullptr));
    EXPECT_TRUE(doc.InitStdSecurityHandler(UString("anything")));
    EXPECT_FALSE(PDFDoc::DownloadInProgress(*doc.GetSDFDoc()));
}

}  // namespace
}  // namespace kzr::PDF

// Page iteration: finding page n (also by "Count" on flat trees), stepping
// forwards and backwards, the end and empty iterators, broken kids (the
// shared placeholder, or a repaired blank page), removing a page and
// relinking parents; and damaged trees (loops through "Kids", a "Count"
// that lies, pages listed twice, absurd depth) walked to the end in both
// directions with the same pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFLimits.h"
#include "PDF/PageIteratorImpl.h"
#include "PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SaveFailureUtil.h"
#include "SDF/SaveTestUtil.h"
#include "Support/ExceptionText.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using testing::ObjOf;
using testing::OpenObjects;
using testing::PageId;

using Objects = std::map<unsigned, std::string>;

// Pages of a balanced little tree: root 2 [3 (Pages: 4 5) 6 (Pages: 7 8 9)].
Objects FivePages() {
    return {{2, "<< /Type /Pages /Count 5 /Kids [3 0 R 6 0 R] >>"},
            {3, "<< /Type /Pages /Parent 2 0 R /Count 2 /Kids [4 0 R 5 0 R] >>"},
            {4, "<< /Type /Page /Parent 3 0 R >>"},
            {5, "<< /Type /Page /Parent 3 0 R >>"},
            {6, "<< /Type /Pages /Parent 2 0 R /Count 3 /Kids [7 0 R 8 0 R 9 0 R] >>"},
            {7, "<< /Type /Page /Parent 6 0 R >>"},
            {8, "<< /Type /Page /Parent 6 0 R >>"},
            {9, "<< /Type /Page /Parent 6 0 R >>"}};
}

using support::MessageOf;

// Steps allowed before a walk counts as endless.
constexpr int kStepCap = 100000;

// Page ids from the first page forwards to the end.
std::vector<long> Forward(PDFDoc& doc) {
    std::vector<long> ids;
    PageIterator end = doc.GetPageEnd();
    for (PageIterator it = doc.GetPageIterator(); it != end; it.Next()) {
        ids.push_back(PageId(it.Current().GetSDFObj()));
        if (ids.size() > kStepCap) break;
    }
    return ids;
}

// Page ids from the end backwards to the first page, in document order.
std::vector<long> Backward(PDFDoc& doc) {
    std::vector<long> ids;
    PageIterator begin = doc.GetPageIterator();
    PageIterator it = doc.GetPageEnd();
    while (it != begin && ids.size() <= kStepCap) {
        it.Prev();
        ids.push_back(PageId(it.Current().GetSDFObj()));
    }
    std::reverse(ids.begin(), ids.end());
    return ids;
}

TEST(PageIteratorTest, FindsEachPageAndTheEnd) {
    PDFDoc doc = OpenObjects(FivePages());
    const long expected[] = {4, 5, 7, 8, 9};
    for (int n = 1; n <= 5; ++n) {
        PageIterator it = doc.GetPageIterator(n);
        EXPECT_EQ(it.GetPageNumber(), n);
        EXPECT_EQ(PageId(it.Current().GetSDFObj()), expected[n - 1]);
        // The path: root entry, then the subtree entry.
        ASSERT_EQ(it.GetImpl()->GetKidsIndexStackSize(), 2u);
        EXPECT_EQ(it.GetImpl()->GetKidsIndex(0), n <= 2 ? 0 : 1);
        EXPECT_EQ(it.GetImpl()->GetKidsIndex(1), n <= 2 ? n - 1 : n - 3);
    }
    EXPECT_EQ(Forward(doc), std::vector<long>(std::begin(expected), std::end(expected)));
    EXPECT_EQ(Backward(doc), Forward(doc));
}

TEST(PageIteratorTest, StepsAtTheEdges) {
    PDFDoc doc = OpenObjects(FivePages());
    PageIterator it = doc.GetPageIterator(5);
    it.Next();
    EXPECT_TRUE(it == doc.GetPageEnd());
    EXPECT_EQ(MessageOf([&] { it.Next(); }), "Invalid increment operation");
    it.Prev();  // from the end: the last page
    EXPECT_EQ(it.GetPageNumber(), 5);
    EXPECT_EQ(PageId(it.Current().GetSDFObj()), 9);

    PageIterator first = doc.GetPageIterator(1);
    EXPECT_EQ(MessageOf([&] { first.Prev(); }), "Invalid decrement operation");
    // Broken: every further step fails.
    EXPECT_EQ(MessageOf([&] { first.Prev(); }), "Invalid decrement operation");
    EXPECT_EQ(MessageOf([&] { first.Next(); }), "Invalid increment operation");

    PageIterator a = doc.GetPageIterator(4);
    a.Advance(0);
    EXPECT_EQ(a.GetPageNumber(), 4);
    a.Advance(-2);
    EXPECT_EQ(a, doc.GetPageIterator(2));
    a.Advance(3);
    EXPECT_EQ(a, doc.GetPageIterator(5));

    EXPECT_EQ(MessageOf([&] { a.GetImpl()->GetKidsIndex(-1); }), "Invalid index in Kids index stack.");
    EXPECT_EQ(MessageOf([&] { a.GetImpl()->GetKidsIndex(2); }), "Invalid index in Kids index stack.");
}

TEST(PageIteratorTest, EqualityOfEndAndEmptyIterators) {
    PDFDoc doc = OpenObjects(FivePages());
    PageIterator end_root = PDFDoc::MakePageEnd(ObjOf(doc, 2));
    PageIterator end_sub = PDFDoc::MakePageEnd(ObjOf(doc, 3));
    EXPECT_TRUE(end_root == end_sub);
    PageIterator empty(PageIteratorImpl::Create());
    EXPECT_EQ(empty.GetPageNumber(), -1);
    EXPECT_FALSE(empty == end_root);
    EXPECT_FALSE(empty == doc.GetPageIterator(1));
    // Assignment clones.
    PageIterator copy;
    copy = doc.GetPageIterator(3);
    PageIterator original = copy;
    copy.Next();
    EXPECT_EQ(original.GetPageNumber(), 3);
    EXPECT_EQ(copy.GetPageNumber(), 4);
}

TEST(PageIteratorTest, RootThatIsItselfThePage) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Page /MediaBox [0 0 10 10] >>"}});
    PageIterator it = doc.GetPageIterator();
    EXPECT_EQ(it.GetPageNumber(), 1);
    EXPECT_EQ(PageId(it.Current().GetSDFObj()), 2);
    EXPECT_EQ(it.GetImpl()->GetKidsIndexStackSize(), 0u);
    it.Next();
    EXPECT_TRUE(it == doc.GetPageEnd());
    EXPECT_EQ(MessageOf([&] { doc.GetPageIterator(2); }), "Page root is not valid.");
    EXPECT_EQ(Backward(doc), std::vector<long>{2});
}

TEST(PageIteratorTest, RootWithoutKidsOrPageTypeFails) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 1 >>"}, {3, "<< /Type /Page >>"}});
    EXPECT_EQ(MessageOf([&] { doc.GetPageIterator(1); }), "Page root is not valid.");
}

TEST(PageIteratorTest, FlatTreeIsIndexedByCount) {
    std::string kids;
    Objects objects;
    for (unsigned i = 0; i < 1200; ++i) {
        kids += std::to_string(3 + i) + " 0 R ";
        objects[3 + i] = "<< /Type /Page /Parent 2 0 R >>";
    }
    objects[2] = "<< /Type /Pages /Count 1200 /Kids [" + kids + "] >>";
    PDFDoc doc = OpenObjects(objects);
    PageIterator it = doc.GetPageIterator(1100);
    EXPECT_EQ(PageId(it.Current().GetSDFObj()), 1102);
    EXPECT_EQ(it.GetImpl()->GetKidsIndex(0), 1099);
    it.Next();
    EXPECT_EQ(PageId(it.Current().GetSDFObj()), 1103);
    EXPECT_TRUE(doc.GetPageIterator(1201) == doc.GetPageEnd());
    EXPECT_EQ(Forward(doc).size(), 1200u);

    // The root's "Count" equals its kids, but its first kid is a node of
    // two pages: page n is no longer kid n - 1.
    objects[2] = "<< /Type /Pages /Count 1200 /Kids [9000 0 R " + kids.substr(kids.find("R ") + 2) + "] >>";
    objects[9000] = "<< /Type /Pages /Count 2 /Kids [9001 0 R 9002 0 R] >>";
    objects[9001] = "<< /Type /Page >>";
    objects[9002] = "<< /Type /Page >>";
    PDFDoc mixed = OpenObjects(objects);
    EXPECT_EQ(PageId(mixed.GetPageIterator(2).Current().GetSDFObj()), 9002);
    EXPECT_EQ(PageId(mixed.GetPageIterator(1100).Current().GetSDFObj()), 1101);
    const std::vector<long> forward = Forward(mixed);
    ASSERT_EQ(forward.size(), 1200u);  // stops at the root's "Count"
    EXPECT_EQ(forward[1099], 1101);
}

TEST(PageIteratorTest, EmptyIntermediateNodesArePassedOver) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R 5 0 R 6 0 R] >>"},
                              {3, "<< /Type /Pages /Count 0 /Kids [] >>"},
                              {4, "<< /Type /Page >>"},
                              {5, "<< /Type /Pages /Count 0 /Kids [] >>"},
                              {6, "<< /Contents 7 0 R >>"},  // a page by its contents
                              {7, "<< /Length 0 >>\nstream\n\nendstream"}});
    EXPECT_EQ(Forward(doc), (std::vector<long>{4, 6}));
    EXPECT_EQ(Backward(doc), (std::vector<long>{4, 6}));
}

TEST(PageIteratorTest, BrokenKidIsThePlaceholderPage) {
    const Objects objects = {{2, "<< /Type /Pages /Count 4 /Kids [3 0 R null 9 0 R 4 0 R] >>"},
                             {3, "<< /Type /Page >>"},
                             {4, "<< /Type /Page >>"}};
    PDFDoc doc = OpenObjects(objects);
    // null, and a reference to a free object, are each one blank page,
    // and each is reported.
    Common::WarningCapture capture;
    EXPECT_EQ(Forward(doc), (std::vector<long>{3, 0, 0, 4}));
    EXPECT_GE(capture.Count(), 2u);
    EXPECT_TRUE(capture.Contains("a blank Letter-size page stands in")) << capture.Count();
    EXPECT_EQ(Backward(doc), Forward(doc));
    PageIterator second = doc.GetPageIterator(2);
    EXPECT_EQ(Page::GetBox(second.Current().GetSDFObj(), Page::e_media).x2, 612);
    // The placeholder is shared.
    EXPECT_EQ(second.Current().GetSDFObj(), doc.GetPageIterator(3).Current().GetSDFObj());
    // The tree is unchanged.
    EXPECT_TRUE(ObjOf(doc, 2)->FindObj(SDF::Name("Kids"))->GetAt(1)->IsNull());
}

TEST(PageIteratorTest, RepairingIteratorReplacesBrokenKids) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 3 /Kids [null 3 0 R 9 0 R] >>"}, {3, "<< /Type /Page >>"}});
    std::vector<SDF::Obj*> pages;
    PageIterator end = doc.GetPageEnd();
    for (PageIterator it = doc.MakeRepairPageIterator(); it != end; it.Next()) {
        pages.push_back(it.Current().GetSDFObj());
    }
    ASSERT_EQ(pages.size(), 3u);
    SDF::Obj* kids = ObjOf(doc, 2)->FindObj(SDF::Name("Kids"));
    for (UInt32 i : {0u, 2u}) {
        SDF::Obj* kid = kids->GetAt(i);
        ASSERT_TRUE(kid->IsIndirect());
        EXPECT_FALSE(kid->IsDummyPage());
        EXPECT_EQ(kid, pages[i]);
        EXPECT_EQ(kid->FindObj(SDF::Name("Parent")), ObjOf(doc, 2));
        EXPECT_EQ(kid->FindObj(SDF::Name("MediaBox"))->GetAt(3)->GetNumber(), 792);
    }
    // Plain iterators now see real pages.
    EXPECT_EQ(PageId(doc.GetPageIterator(1).Current().GetSDFObj()), long(kids->GetAt(0)->GetObjNum()));
}

TEST(PageIteratorTest, RemoveEntryTakesThePageOutAndFixesCounts) {
    PDFDoc doc = OpenObjects(FivePages());
    PageIterator it = doc.GetPageIterator(4);
    PageIterator clone = it;
    SDF::Obj* removed = clone.GetImpl()->RemoveEntry();
    EXPECT_EQ(PageId(removed), 8);
    EXPECT_EQ(clone.GetPageNumber(), 5);  // moved to the next page first
    EXPECT_EQ(PageId(clone.Current().GetSDFObj()), 9);
    EXPECT_EQ(doc.GetPageCount(), 4);
    EXPECT_EQ(ObjOf(doc, 6)->FindObj(SDF::Name("Count"))->GetNumber(), 2);
    EXPECT_EQ(Forward(doc), (std::vector<long>{4, 5, 7, 9}));
    EXPECT_EQ(Backward(doc), Forward(doc));
    PageIterator end = doc.GetPageEnd();
    EXPECT_EQ(end.GetImpl()->RemoveEntry(), nullptr);
}

// Stepping forwards ends at the root's "Count", or where the tree runs out
// of pages (empty nodes after the last page are walked once and give none).
TEST(PageIteratorTest, StepsEndAtTheCountOrTheLastPage) {
    const struct {
        const char* what;
        Objects objects;
        std::vector<long> pages;
    } cases[] = {
        {"empty nodes after the last page",
         {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R 4 0 R 5 0 R] >>"},
          {3, "<< /Type /Page >>"},
          {4, "<< /Type /Pages /Count 0 /Kids [] >>"},
          {5, "<< /Type /Pages /Count 0 /Kids [6 0 R] >>"},
          {6, "<< /Type /Pages /Count 0 /Kids [] >>"}},
         {3}},
        {"a count above the pages, empty nodes after them",
         {{2, "<< /Type /Pages /Count 4 /Kids [3 0 R 4 0 R] >>"},
          {3, "<< /Type /Page >>"},
          {4, "<< /Type /Pages /Count 3 /Kids [5 0 R] >>"},
          {5, "<< /Type /Pages /Count 3 /Kids [] >>"}},
         {3}},
        {"a count below the pages",
         {{2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R 5 0 R] >>"},
          {3, "<< /Type /Page >>"},
          {4, "<< /Type /Page >>"},
          {5, "<< /Type /Page >>"}},
         {3, 4}},
    };
    for (const auto& c : cases) {
        PDFDoc doc = OpenObjects(c.objects);
        EXPECT_EQ(Forward(doc), c.pages) << c.what;
        PageIterator last = doc.GetPageIterator(int(c.pages.size()));
        last.Next();
        EXPECT_EQ(last.GetPageNumber(), 0) << c.what;
        EXPECT_TRUE(last == doc.GetPageEnd()) << c.what;
    }
}

TEST(PageIteratorTest, RemovingTheOnlyPageLeavesAnEmptyTree) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"}, {3, "<< /Type /Page /Parent 2 0 R >>"}});
    PageIterator it = doc.GetPageIterator(1);
    EXPECT_EQ(PageId(it.GetImpl()->RemoveEntry()), 3);
    EXPECT_EQ(it.GetPageNumber(), 0);
    EXPECT_TRUE(it == doc.GetPageEnd());
    EXPECT_EQ(ObjOf(doc, 2)->FindObj(SDF::Name("Kids"))->Size(), 0u);
    EXPECT_EQ(ObjOf(doc, 2)->FindObj(SDF::Name("Count"))->GetNumber(), 0);
    EXPECT_EQ(doc.GetPageCount(), 0);
    EXPECT_TRUE(Forward(doc).empty());
}

// After a page is taken out, the saved file's pages as qpdf lists them are
// the ones stepping gives, and its count is theirs.
TEST(PageIteratorTest, RemovedPageIsGoneForQpdf) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    PDFDoc doc = OpenObjects(FivePages());
    PageIterator it = doc.GetPageIterator(2);
    ASSERT_EQ(PageId(it.GetImpl()->RemoveEntry()), 5);
    SDF::test::ScratchDir dir;
    const std::string path = dir.File("removed.pdf");
    SDF::test::WriteFile(path, SDF::test::SavedToBuffer(*doc.GetSDFDoc(), 0));
    const auto [code, listed] = SDF::test::RunQpdf("--show-pages", path);
    ASSERT_TRUE(code == 0 || code == 3) << listed;
    std::vector<long> qpdf;
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);) {
        long page = 0, id = 0;
        if (std::sscanf(line.c_str(), "page %ld: %ld 0 R", &page, &id) == 2) qpdf.push_back(id);
    }
    // Object numbers are kept by a full save of an unchanged numbering.
    EXPECT_EQ(qpdf, Forward(doc));
    EXPECT_EQ(qpdf, (std::vector<long>{4, 7, 8, 9}));
    EXPECT_EQ(SDF::test::RunQpdf("--show-npages", path).second, "4\n");
    EXPECT_EQ(SDF::test::QpdfCheck(path), "");
}

TEST(PageIteratorTest, RelinkParentsRepairsTheParentChain) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
                              {3, "<< /Type /Pages /Count 1 /Kids [4 0 R] >>"},
                              {4, "<< /Type /Page /Parent 2 0 R >>"}});
    PageIterator it = doc.GetPageIterator(1);
    it.GetImpl()->RelinkParents();
    EXPECT_EQ(ObjOf(doc, 4)->FindObj(SDF::Name("Parent")), ObjOf(doc, 3));
    EXPECT_EQ(ObjOf(doc, 3)->FindObj(SDF::Name("Parent")), ObjOf(doc, 2));
    EXPECT_FALSE(ObjOf(doc, 2)->FindObj(SDF::Name("Parent")));
}

// Damaged trees ---------------------------------------------------------------

struct DamagedCase {
    const char* name;
    Objects objects;
    std::vector<long> pages;  // forwards, and backwards read in reverse
    // Most kids the checks below may examine, all walks together.
    UInt64 max_visits = 1000;
};

Objects Chain(unsigned depth, unsigned count) {
    // Root 2 -> node 3 -> ... -> node 2+depth-1 -> page 2+depth.
    Objects objects;
    for (unsigned i = 0; i < depth; ++i) {
        objects[2 + i] = "<< /Type /Pages /Count " + std::to_string(count) + " /Kids [" + std::to_string(3 + i) +
                         " 0 R] >>";
    }
    objects[2 + depth] = "<< /Type /Page >>";
    return objects;
}

// Root 2 lists node 3 twice, node 3 lists node 4 twice, ... for `levels`
// levels; the last node lists `bottom`. Every node is one object, so the
// tree is small in the file and 2^levels times `bottom` to a walk.
Objects Doubling(unsigned levels, const std::string& bottom, const std::string& root_count) {
    Objects objects;
    for (unsigned i = 0; i < levels; ++i) {
        const std::string next = std::to_string(3 + i) + " 0 R ";
        objects[2 + i] = "<< /Type /Pages " + (i == 0 ? root_count : std::string()) + " /Kids [" + next + next + "] >>";
    }
    objects[2 + levels] = "<< /Type /Pages /Kids [" + bottom + "] >>";
    return objects;
}

Objects WithPage(Objects objects, unsigned number) {
    objects[number] = "<< /Type /Page >>";
    return objects;
}

std::vector<DamagedCase> DamagedCases() {
    return {
        {"root lists itself", {{2, "<< /Type /Pages /Count 2 /Kids [3 0 R 2 0 R 4 0 R] >>"},
                               {3, "<< /Type /Page >>"}, {4, "<< /Type /Page >>"}}, {3, 4}},
        {"loop of two nodes", {{2, "<< /Type /Pages /Count 3 /Kids [3 0 R 6 0 R] >>"},
                               {3, "<< /Type /Pages /Count 2 /Kids [4 0 R 5 0 R] >>"},
                               {4, "<< /Type /Pages /Count 2 /Kids [3 0 R 7 0 R] >>"},
                               {5, "<< /Type /Page >>"}, {6, "<< /Type /Page >>"}, {7, "<< /Type /Page >>"}},
         {7, 5, 6}},
        {"loop back to the root", {{2, "<< /Type /Pages /Count 9 /Kids [3 0 R] >>"},
                                   {3, "<< /Type /Pages /Count 9 /Kids [4 0 R 2 0 R] >>"},
                                   {4, "<< /Type /Page >>"}}, {4}},
        {"root count too high", {{2, "<< /Type /Pages /Count 10 /Kids [3 0 R 4 0 R 5 0 R] >>"},
                                 {3, "<< /Type /Page >>"}, {4, "<< /Type /Page >>"}, {5, "<< /Type /Page >>"}},
         {3, 4, 5}},
        {"root count too low", {{2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R 5 0 R] >>"},
                                {3, "<< /Type /Page >>"}, {4, "<< /Type /Page >>"}, {5, "<< /Type /Page >>"}},
         {3, 4}},
        // A negative count cannot be right: the tree's pages are counted.
        {"root count negative", {{2, "<< /Type /Pages /Count -3 /Kids [3 0 R 4 0 R] >>"},
                                 {3, "<< /Type /Page >>"}, {4, "<< /Type /Page >>"}}, {3, 4}},
        {"root count zero", {{2, "<< /Type /Pages /Count 0 /Kids [3 0 R 4 0 R] >>"},
                             {3, "<< /Type /Page >>"}, {4, "<< /Type /Page >>"}}, {}},
        {"subtree count too high", {{2, "<< /Type /Pages /Count 3 /Kids [3 0 R 6 0 R] >>"},
                                    {3, "<< /Type /Pages /Count 7 /Kids [4 0 R 5 0 R] >>"},
                                    {4, "<< /Type /Page >>"}, {5, "<< /Type /Page >>"}, {6, "<< /Type /Page >>"}},
         {4, 5, 6}},
        {"subtree count zero", {{2, "<< /Type /Pages /Count 3 /Kids [3 0 R 6 0 R] >>"},
                                {3, "<< /Type /Pages /Count 0 /Kids [4 0 R 5 0 R] >>"},
                                {4, "<< /Type /Page >>"}, {5, "<< /Type /Page >>"}, {6, "<< /Type /Page >>"}},
         {4, 5, 6}},
        {"subtree without count", {{2, "<< /Type /Pages /Count 3 /Kids [3 0 R 6 0 R] >>"},
                                   {3, "<< /Type /Pages /Kids [4 0 R 5 0 R] >>"},
                                   {4, "<< /Type /Page >>"}, {5, "<< /Type /Page >>"}, {6, "<< /Type /Page >>"}},
         {4, 5, 6}},
        {"subtree count not a number", {{2, "<< /Type /Pages /Count 2 /Kids [3 0 R] >>"},
                                        {3, "<< /Type /Pages /Count /Two /Kids [4 0 R 5 0 R] >>"},
                                        {4, "<< /Type /Page >>"}, {5, "<< /Type /Page >>"}}, {4, 5}},
        {"page listed twice", {{2, "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R 3 0 R] >>"},
                               {3, "<< /Type /Page >>"}, {4, "<< /Type /Page >>"}}, {3, 4, 3}},
        {"subtree listed twice", {{2, "<< /Type /Pages /Count 4 /Kids [3 0 R 3 0 R] >>"},
                                  {3, "<< /Type /Pages /Count 2 /Kids [4 0 R 5 0 R] >>"},
                                  {4, "<< /Type /Page >>"}, {5, "<< /Type /Page >>"}}, {4, 5, 4, 5}},
        {"kids not an array", {{2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>"},
                               {3, "<< /Type /Pages /Count 1 /Kids 7 >>"}, {4, "<< /Type /Page >>"}}, {4}},
        {"kids of other kinds", {{2, "<< /Type /Pages /Count 4 /Kids [3 0 R 12 (x) /N 4 0 R] >>"},
                                 {3, "<< /Type /Page >>"}, {4, "<< /Type /Page >>"}}, {3, 0, 0, 0}},
        {"deep but within the limit", Chain(100, 1), {102}},
        {"absurd depth", Chain(kMaxPageTreeDepth + 50, 1), {}},
        // "Count" below the pages a subtree holds (but at least 1), and above
        // them with pages after the subtree: page n is still the page that
        // stepping reaches.
        {"subtree count too low", {{2, "<< /Type /Pages /Count 3 /Kids [3 0 R 6 0 R] >>"},
                                   {3, "<< /Type /Pages /Count 1 /Kids [4 0 R 5 0 R] >>"},
                                   {4, "<< /Type /Page >>"}, {5, "<< /Type /Page >>"}, {6, "<< /Type /Page >>"}},
         {4, 5, 6}},
        {"subtree count too high, pages after it",
         {{2, "<< /Type /Pages /Count 4 /Kids [3 0 R 6 0 R 7 0 R] >>"},
          {3, "<< /Type /Pages /Count 3 /Kids [4 0 R 5 0 R] >>"},
          {4, "<< /Type /Page >>"}, {5, "<< /Type /Page >>"}, {6, "<< /Type /Page >>"}, {7, "<< /Type /Page >>"}},
         {4, 5, 6, 7}},
        {"root count too high, subtree count too low",
         {{2, "<< /Type /Pages /Count 9 /Kids [3 0 R 6 0 R 7 0 R] >>"},
          {3, "<< /Type /Pages /Count 1 /Kids [4 0 R 5 0 R] >>"},
          {4, "<< /Type /Page >>"}, {5, "<< /Type /Page >>"}, {6, "<< /Type /Pages /Count 2 /Kids [] >>"},
          {7, "<< /Type /Page >>"}},
         {4, 5, 7}},
        // A node listed twice on each of 16 levels above an empty one: each
        // node is walked once, not 2^16 times.
        {"empty node listed twice on every level", Doubling(16, "", "/Count 1"), {}, 200},
        {"empty node listed twice on every level, a page after it",
         [] {
             Objects objects = WithPage(Doubling(16, "", ""), 40);
             objects[2] = "<< /Type /Pages /Count 1 /Kids [3 0 R 3 0 R 40 0 R] >>";
             return objects;
         }(),
         {40}, 200},
        {"node listed twice on every level above one page", WithPage(Doubling(8, "40 0 R", "/Count 256"), 40),
         std::vector<long>(256, 40), 8000},
    };
}

TEST(PageIteratorTest, DamagedTreesWalkTheSamePagesBothWays) {
    for (const DamagedCase& c : DamagedCases()) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = OpenObjects(c.objects);
        const UInt64 visits_before = PageIteratorImpl::KidVisits();
        const std::vector<long> forward = Forward(doc);
        EXPECT_EQ(forward, c.pages);
        EXPECT_EQ(Backward(doc), forward);
        // Page n found directly is the page stepping reaches.
        for (std::size_t n = 1; n <= forward.size(); ++n) {
            PageIterator it = doc.GetPageIterator(int(n));
            EXPECT_EQ(PageId(it.Current().GetSDFObj()), forward[n - 1]) << "page " << n;
        }
        // Page numbers count up with every step, a page listed twice too.
        int number = 0;
        PageIterator end = doc.GetPageEnd();
        for (PageIterator it = doc.GetPageIterator(); it != end; it.Next()) {
            EXPECT_EQ(it.GetPageNumber(), ++number);
            if (number > kStepCap) break;
        }
        EXPECT_LE(PageIteratorImpl::KidVisits() - visits_before, c.max_visits);
    }
}

// Where "Count" lies, page n is the n-th page in the order of "Kids", as
// qpdf lists the pages (it does not read "Count").
TEST(PageIteratorTest, PageNumbersFollowKidsAsQpdfListsThem) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    SDF::test::ScratchDir dir;
    for (const DamagedCase& c : DamagedCases()) {
        const std::string name = c.name;
        if (name.find("count") == std::string::npos) continue;
        SCOPED_TRACE(name);
        const std::string path = dir.File("tree.pdf");
        SDF::test::WriteFile(path, testing::ObjectsFile(c.objects));
        const auto [code, listed] = SDF::test::RunQpdf("--show-pages", path);
        ASSERT_TRUE(code == 0 || code == 3) << listed;
        std::vector<long> qpdf;
        std::istringstream lines(listed);
        for (std::string line; std::getline(lines, line);) {
            long page = 0, id = 0;
            if (std::sscanf(line.c_str(), "page %ld: %ld 0 R", &page, &id) == 2) qpdf.push_back(id);
        }
        ASSERT_FALSE(qpdf.empty()) << listed;
        PDFDoc doc = OpenObjects(c.objects);
        for (std::size_t n = 1; n <= qpdf.size(); ++n) {
            EXPECT_EQ(PageId(doc.GetPageIterator(int(n)).Current().GetSDFObj()), qpdf[n - 1]) << "page " << n;
        }
    }
}

// A node listed twice on each of 20 levels above one page makes 2^20 pages
// to a walk from a file of 23 objects: page numbers stop at the limit that
// the objects of the file give (the root's "Count" says 2^20).
TEST(PageIteratorTest, PageNumbersStopAtWhatTheFileCanHold) {
    PDFDoc doc = OpenObjects(WithPage(Doubling(20, "40 0 R", "/Count 1048576"), 40));
    const int limit = int(kMinPageNumberLimit);
    ASSERT_LT(kPagesPerXRefEntry * doc.GetSDFDoc()->XRefSize(), kMinPageNumberLimit);
    // The root's claim is more than the file can hold: the tree's pages are
    // counted, as far as the iterators number them.
    EXPECT_EQ(doc.GetPageCount(), limit);
    const UInt64 visits_before = PageIteratorImpl::KidVisits();
    PageIterator last = doc.GetPageIterator(limit);
    EXPECT_EQ(last.GetPageNumber(), limit);
    EXPECT_EQ(PageId(last.Current().GetSDFObj()), 40);
    EXPECT_TRUE(doc.GetPageIterator(limit + 1) == doc.GetPageEnd());
    PageIterator it = doc.GetPageIterator(limit - 1);
    it.Next();
    EXPECT_EQ(it, last);
    it.Next();
    EXPECT_TRUE(it == doc.GetPageEnd());
    it.Prev();
    EXPECT_EQ(it.GetPageNumber(), limit);
    EXPECT_EQ(it, last);
    // Each node is counted once: finding the last page is no walk over
    // the pages before it.
    EXPECT_LE(PageIteratorImpl::KidVisits() - visits_before, 2000u);
}

// Nodes listed twice on every level that also loop back to the root have
// counts that depend on the path to them, so they are counted where met:
// an operation that would examine more kids than the file can justify
// fails instead of running for 2^24 steps.
TEST(PageIteratorTest, NodesListedManyTimesOnALoopFailInsteadOfRunningOn) {
    Objects objects = Doubling(24, "", "/Count 1");
    for (unsigned i = 1; i < 24; ++i) {
        const std::string next = std::to_string(3 + i) + " 0 R ";
        objects[2 + i] = "<< /Type /Pages /Kids [" + next + next + "2 0 R] >>";
    }
    PDFDoc doc = OpenObjects(objects);
    EXPECT_EQ(MessageOf([&] { doc.GetPageIterator(); }), "The page tree is too complex to walk.");
    EXPECT_EQ(MessageOf([&] { doc.GetPageEnd().Prev(); }), "The page tree is too complex to walk.");
}

}  // namespace
}  // namespace kzr::PDF

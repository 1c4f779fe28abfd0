// Entries of a page tree that are not pages: the plain iterator hands out
// the document's one placeholder page in their place, a blank Letter page
// made without changing the document, the same object on every walk and on
// every thread. qpdf and pdfinfo count such entries as pages too.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Common/WarningCapture.h"
#include "PDF/PDFDoc.h"
#include "PDFTestUtil.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using testing::ObjOf;
using testing::ObjectsFile;
using testing::OpenObjects;

using Objects = std::map<unsigned, std::string>;

// Pages 3 and 4 around kids that are no page: null, a number, a string, an
// array, a reference to a missing object (9) and one to an object that is
// null (5). Objects 10 to 12 only lift the file's object count above the
// page count, which pdfinfo trusts no further.
Objects PlaceholderPageTree() {
    return {{2, "<< /Type /Pages /Count 8 /Kids [3 0 R null 42 (p) [3 0 R] 9 0 R 5 0 R 4 0 R] >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
            {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
            {5, "null"},
            {10, "<< >>"},
            {11, "<< >>"},
            {12, "<< >>"}};
}

// Every page object from the first page forwards.
std::vector<SDF::Obj*> PlaceholderPageWalk(PDFDoc& doc) {
    std::vector<SDF::Obj*> pages;
    PageIterator end = doc.GetPageEnd();
    for (PageIterator it = doc.GetPageIterator(); it != end && pages.size() < 100; it.Next()) {
        pages.push_back(it.Current().GetSDFObj());
    }
    return pages;
}

TEST(PlaceholderPageTest, EachBrokenKidIsTheOnePlaceholder) {
    PDFDoc doc = OpenObjects(PlaceholderPageTree());
    Common::WarningCapture quiet;
    const std::vector<SDF::Obj*> first = PlaceholderPageWalk(doc);
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(first[0], ObjOf(doc, 3));
    EXPECT_EQ(first[7], ObjOf(doc, 4));
    SDF::Obj* placeholder = first[1];
    ASSERT_TRUE(placeholder->IsDummyPage());
    EXPECT_EQ(placeholder, doc.GetSDFDoc()->GetImpl()->GetDummyPage());
    for (std::size_t i = 1; i < 7; ++i) EXPECT_EQ(first[i], placeholder) << "kid " << i;
    EXPECT_EQ(PlaceholderPageWalk(doc), first);
    // Found directly, too.
    EXPECT_EQ(doc.GetPageIterator(6).Current().GetSDFObj(), placeholder);

    // A blank Letter page.
    EXPECT_EQ(Page::GetBox(placeholder, Page::e_media).x2, 612);
    EXPECT_EQ(Page::GetBox(placeholder, Page::e_media).y2, 792);
    EXPECT_EQ(placeholder->FindObj(SDF::Name("Contents")), nullptr);
    EXPECT_EQ(placeholder->FindObj(SDF::Name("Resources"))->FindObj(SDF::Name("ProcSet"))->Size(), 5u);

    // Neither the tree nor the document changed.
    SDF::Obj* kids = ObjOf(doc, 2)->FindObj(SDF::Name("Kids"));
    EXPECT_EQ(kids->Size(), 8u);
    EXPECT_TRUE(kids->GetAt(1)->IsNull());
    EXPECT_TRUE(kids->GetAt(2)->IsNumber());
    EXPECT_FALSE(doc.GetSDFDoc()->IsModified());
}

// The placeholder is dirty from the start and refuses SetDirty: saving,
// which clears the dirty flags of the table's entries, must pass it over.
// The saved file walks alike; an update adds no object.
TEST(PlaceholderPageTest, SavingAfterAWalk) {
    const std::string bytes = ObjectsFile(PlaceholderPageTree());
    for (UInt32 flags : {UInt32(SDF::SDFDoc::e_incremental), UInt32(0), UInt32(SDF::SDFDoc::e_drop_unreachable)}) {
        PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        Common::WarningCapture quiet;
        ASSERT_EQ(PlaceholderPageWalk(doc).size(), 8u);
        const UInt8* data = nullptr;
        UInt64 size = 0;
        ASSERT_NO_THROW(doc.GetSDFDoc()->Save(data, size, flags, nullptr, "%PDF-1.7")) << flags;
        const std::string saved(reinterpret_cast<const char*>(data), size);
        if (flags == SDF::SDFDoc::e_incremental) EXPECT_EQ(saved.find(" obj", bytes.size()), std::string::npos);
        // Saving again, after the flags were cleared once.
        ASSERT_NO_THROW(doc.GetSDFDoc()->Save(data, size, flags, nullptr, "%PDF-1.7")) << flags;

        PDFDoc again(reinterpret_cast<const UInt8*>(saved.data()), saved.size());
        const std::vector<SDF::Obj*> pages = PlaceholderPageWalk(again);
        ASSERT_EQ(pages.size(), 8u) << flags;
        for (std::size_t i = 1; i < 7; ++i) EXPECT_TRUE(pages[i]->IsDummyPage()) << flags << " kid " << i;
    }
}

TEST(PlaceholderPageTest, ThreadsWalkingOneDocumentShareThePlaceholder) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 10; ++round) {
        PDFDoc doc = OpenObjects(PlaceholderPageTree());
        std::vector<std::vector<SDF::Obj*>> walks(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                Common::WarningCapture quiet;
                walks[t] = PlaceholderPageWalk(doc);
            });
        }
        for (std::thread& thread : threads) thread.join();
        ASSERT_EQ(walks[0].size(), 8u);
        ASSERT_TRUE(walks[0][1]->IsDummyPage());
        for (int t = 1; t < kThreads; ++t) EXPECT_EQ(walks[t], walks[0]) << "thread " << t;
    }
}

TEST(PlaceholderPageTest, PageCountAgreesWithQpdfAndPdfinfo) {
    KZR_REQUIRE_TOOL("qpdf");
    KZR_REQUIRE_TOOL("pdfinfo");
    support::ScratchDir dir("kzr-placeholder-page");
    const std::string path = dir.Write("tree.pdf", ObjectsFile(PlaceholderPageTree()));
    PDFDoc doc = OpenObjects(PlaceholderPageTree());
    Common::WarningCapture quiet;
    const std::string ours = std::to_string(PlaceholderPageWalk(doc).size());

    const support::CommandResult qpdf =
        support::RunCommand({"qpdf", "--show-npages", path}, support::ErrorOutput::e_discard);
    ASSERT_TRUE(qpdf.status == 0 || qpdf.status == 3) << qpdf.output;
    EXPECT_EQ(support::OutputLines(qpdf.output), std::vector<std::string>{ours});

    const support::CommandResult info = support::RunCommand({"pdfinfo", path}, support::ErrorOutput::e_discard);
    ASSERT_EQ(info.status, 0) << info.output;
    std::string pages;
    for (const std::string& line : support::OutputLines(info.output)) {
        if (line.rfind("Pages:", 0) == 0) pages = line.substr(line.find_first_not_of(' ', 6));
    }
    EXPECT_EQ(pages, ours) << info.output;
}

}  // namespace
}  // namespace kzr::PDF

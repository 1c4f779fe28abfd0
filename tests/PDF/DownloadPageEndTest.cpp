// The page iterators a document hands out while its linearized file still
// arrives: download iterators over the hints until every chunk is there,
// page-tree iterators after.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "PDF/Destination.h"
#include "PDF/Download/DownloadPageIterator.h"
#include "PDF/Download/LinearDownloader.h"
#include "PDF/DownloadTestState.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "PDF/PageIteratorImpl.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF {
namespace {

using Download::DownloadPageIterator;
using Download::DownloadState;
using Download::Downloader;
using support::MessageOf;

constexpr const char* kRefused = "This operation is not permitted when downloader is running";

// Four pages 3 to 6. The tree lists them backwards and the hints forwards,
// so each answer shows which of the two was asked. Pages 1 and 2 have
// arrived; one of the file's two chunks has.
struct PageEndDownload {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 4 /Kids [6 0 R 5 0 R 4 0 R 3 0 R] >>"},
                              {3, "<< /Type /Page /Parent 2 0 R >>"},
                              {4, "<< /Type /Page /Parent 2 0 R >>"},
                              {5, "<< /Type /Page /Parent 2 0 R >>"},
                              {6, "<< /Type /Page /Parent 2 0 R >>"}});
    DownloadState state;
    std::unique_ptr<Downloader> downloader;
    SDF::SDFDocImpl& impl = *doc.GetSDFDoc()->GetImpl();

    PageEndDownload() {
        testing::FillHintedDownload(state, {3, 4, 5, 6}, {0, 1, 1, 0, 0}, 4);
        downloader = std::make_unique<Downloader>(state);
        impl.mp_download = downloader.get();
    }
    ~PageEndDownload() { impl.mp_download = nullptr; }

    void ArriveAll() {
        state.m_chunk_arrived = {1, 1};
        state.m_chunks_arrived = 2;
    }
};

bool IsDownloadIterator(const PageIterator& it) { return dynamic_cast<DownloadPageIterator*>(it.GetImpl()); }

TEST(DownloadPageEnd, BothEntriesGiveADownloadEndWhoseTreeOperationsAreRefused) {
    PageEndDownload d;
    SDF::SDFDoc& sdf = *d.doc.GetSDFDoc();
    ASSERT_TRUE(PDFDoc::DownloadInProgress(sdf));
    const PageIterator ends[] = {PDFDoc::GetPageEnd(sdf), d.doc.GetPageEnd(), PDFDoc::MakePageEnd(d.doc.GetPagesDict())};
    for (const PageIterator& end : ends) {
        ASSERT_TRUE(IsDownloadIterator(end));
        EXPECT_EQ(end.GetPageNumber(), 0);
        EXPECT_EQ(MessageOf([&] { end.GetImpl()->GetKidsIndex(0); }), kRefused);
        EXPECT_EQ(MessageOf([&] { end.GetImpl()->GetKidsIndexStackSize(); }), kRefused);
        EXPECT_EQ(MessageOf([&] { end.GetImpl()->RemoveEntry(); }), kRefused);
    }
    EXPECT_TRUE(ends[0] == ends[1]);
}

TEST(DownloadPageEnd, PagesComeFromTheHintsOrArePlaceholders) {
    PageEndDownload d;
    SDF::SDFDoc& sdf = *d.doc.GetSDFDoc();
    const PageIterator end = PDFDoc::GetPageEnd(sdf);
    for (int n : {5, 9, 0, -2}) {
        PageIterator it = PDFDoc::GetPageIterator(sdf, n);
        EXPECT_TRUE(IsDownloadIterator(it)) << n;
        EXPECT_TRUE(it == end) << n;
    }
    // Arrived: the hinted object, not the tree's page of that number.
    PageIterator first = d.doc.GetPageIterator();
    ASSERT_TRUE(IsDownloadIterator(first));
    EXPECT_EQ(first.Current().GetSDFObj(), ObjOf(d.doc, 3));
    EXPECT_EQ(d.doc.GetPageIterator(2).Current().GetSDFObj(), ObjOf(d.doc, 4));
    // Not arrived: a placeholder page, the same one each time.
    SDF::Obj* waiting = d.doc.GetPageIterator(3).Current().GetSDFObj();
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(waiting->IsIndirect());
    EXPECT_STREQ(waiting->FindObj(SDF::Name("Type"))->GetName(), "Page");
    EXPECT_EQ(d.doc.GetPageIterator(3).Current().GetSDFObj(), waiting);

    int pages = 0;
    for (PageIterator it = d.doc.GetPageIterator(); it != end; it.Next()) ++pages;
    EXPECT_EQ(pages, 4);
}

TEST(DownloadPageEnd, PlainIteratorsOnceEveryChunkHasArrived) {
    PageEndDownload d;
    SDF::SDFDoc& sdf = *d.doc.GetSDFDoc();
    PageIterator early = d.doc.GetPageIterator(2);
    d.ArriveAll();
    EXPECT_FALSE(PDFDoc::DownloadInProgress(sdf));
    const PageIterator end = d.doc.GetPageEnd();
    ASSERT_FALSE(IsDownloadIterator(end));
    EXPECT_NO_THROW(end.GetImpl()->GetKidsIndexStackSize());
    // The tree decides again: its first kid is object 6.
    EXPECT_EQ(d.doc.GetPageIterator().Current().GetSDFObj(), ObjOf(d.doc, 6));
    EXPECT_TRUE(PDFDoc::GetPageIterator(sdf, 5) == end);
    // One made before stays what it was.
    EXPECT_TRUE(IsDownloadIterator(early));
    EXPECT_EQ(early.Current().GetSDFObj(), ObjOf(d.doc, 4));

    // Without a download attached nothing is in progress.
    d.impl.mp_download = nullptr;
    EXPECT_FALSE(PDFDoc::DownloadInProgress(sdf));
    EXPECT_FALSE(IsDownloadIterator(PDFDoc::GetPageEnd(sdf)));
}

// Only the node's own document decides: another document's tree gets a
// plain iterator while this one downloads.
TEST(DownloadPageEnd, ANodeOfAnotherDocumentGetsATreeIterator) {
    PageEndDownload d;
    PDFDoc other = OpenObjects({{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"}, {3, "<< /Type /Page /Parent 2 0 R >>"}});
    PageIterator it = PDFDoc::MakePageIterator(other.GetPagesDict(), 1);
    EXPECT_FALSE(IsDownloadIterator(it));
    EXPECT_EQ(it.Current().GetSDFObj(), ObjOf(other, 3));
    EXPECT_FALSE(IsDownloadIterator(PDFDoc::MakePageEnd(other.GetPagesDict())));
    EXPECT_FALSE(IsDownloadIterator(PDFDoc::MakePageEnd(nullptr)));
}

// A destination on a page whose data has not arrived cannot be checked yet
// and counts as valid; once the page is there, the usual rules apply (here
// a number where the fit name belongs makes it invalid).
TEST(DownloadPageEnd, DestinationsOnPagesNotArrivedAreValid) {
    PageEndDownload d;
    SDF::SDFDoc& sdf = *d.doc.GetSDFDoc();
    auto dest_on = [&](UInt32 page_obj) {
        SDF::Indirect* dest = SDF::SDFDoc::CreateIndirectArray(sdf);
        dest->PushBack(sdf.GetObj(page_obj));
        SDF::PushBackNumber(*dest, 7);
        return dest;
    };
    SDF::Obj* not_arrived = dest_on(5);  // page 3
    SDF::Obj* arrived = dest_on(3);      // page 1
    EXPECT_TRUE(IMPL_KZR_DestinationIsValid(not_arrived));
    EXPECT_FALSE(IMPL_KZR_DestinationIsValid(arrived));
    d.ArriveAll();
    EXPECT_FALSE(IMPL_KZR_DestinationIsValid(not_arrived));
}

// Threads walking the pages of one download at once get the same
// placeholder for each page.
TEST(DownloadPageEnd, ThreadsShareThePlaceholders) {
    PageEndDownload d;
    constexpr UInt32 kPages = 400;
    d.state.m_page_count = kPages;
    d.state.m_page_arrived.assign(kPages + 1, 0);
    SDF::SDFDoc& sdf = *d.doc.GetSDFDoc();
    std::vector<std::vector<SDF::Obj*>> seen(4);
    std::vector<std::thread> walkers;
    for (std::vector<SDF::Obj*>& pages : seen) {
        walkers.emplace_back([&sdf, &pages] {
            const PageIterator end = PDFDoc::GetPageEnd(sdf);
            for (PageIterator it = PDFDoc::GetPageIterator(sdf, 1); it != end; it.Next()) {
                pages.push_back(it.Current().GetSDFObj());
            }
        });
    }
    for (std::thread& walker : walkers) walker.join();
    ASSERT_EQ(seen[0].size(), kPages);
    for (const std::vector<SDF::Obj*>& pages : seen) EXPECT_EQ(pages, seen[0]);
}

}  // namespace
}  // namespace kzr::PDF

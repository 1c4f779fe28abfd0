// The request side of a running download: the bounded queue of chunk
// requests, the on-demand requests for the name dictionary and the outline
// tree from the hints, and the catalog accessors and first outline item of
// a document still being downloaded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Common/ByteRange.h"
#include "Common/Exception.h"
#include "PDF/Bookmark.h"
#include "PDF/Download/LinearDownloader.h"
#include "PDF/PDFAcroFormsImpl.h"
#include "PDF/PDFDoc.h"
#include "PDFTestUtil.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF {
namespace {

using Download::Downloader;
using Download::DownloadPart;
using Download::DownloadState;
using support::MessageOf;
using testing::OpenObjects;

constexpr UInt64 kChunk = 1024;

struct IssuedRequest {
    UInt64 user, offset, size, value;
    const Download::DownloadOptions* options;
};

// A state of `chunks` chunks of kChunk bytes whose requests are recorded.
struct RequestRecorder {
    DownloadState state;
    std::vector<IssuedRequest> issued;
    std::vector<DownloadPart> completed;

    explicit RequestRecorder(size_t chunks = 16) {
        state.m_chunk_arrived.assign(chunks, 0);
        state.m_options.m_chunk_size = kChunk;
        state.m_user_data = 11;
        state.m_user_value = 22;
        state.m_request = [this](UInt64 user, UInt64 offset, UInt64 size, UInt64 value,
                                 const Download::DownloadOptions* options) {
            issued.push_back({user, offset, size, value, options});
        };
        state.m_part_complete = [this](DownloadPart part) { completed.push_back(part); };
    }
    void Arrive(UInt64 chunk) {
        state.m_chunk_arrived[chunk] = 1;
        ++state.m_chunks_arrived;
    }
    std::vector<UInt64> IssuedOffsets() const {
        std::vector<UInt64> out;
        for (const IssuedRequest& r : issued) out.push_back(r.offset);
        return out;
    }
    std::vector<UInt64> PendingOffsets() const {
        std::vector<UInt64> out;
        for (const Download::ChunkRequest& r : state.m_pending) out.push_back(r.offset);
        return out;
    }
};

// Hints giving fixed ranges; the outline range notes whether it was computed
// with the downloader's mutex free. Readers on several threads ask at once,
// so what they share is atomic and each probe keeps its own answer: a shared
// flag read back after the try let one probe leave the mutex locked.
class FixedHints : public Download::iDownloadHints {
public:
    FixedHints(DownloadState& state, ByteRange names, ByteRange outlines)
        : m_state(state), m_names(names), m_outlines(outlines) {}
    bool HasHints() override { return m_has_hints; }
    ByteRange GetNameTreeRange() override {
        ++name_asks;
        return m_names;
    }
    ByteRange GetOutlineRange() override {
        ++outline_asks;
        // Another thread, since this one may hold the mutex.
        bool was_free = false;
        std::thread([this, &was_free] {
            was_free = m_state.m_mutex.try_lock();
            if (was_free) m_state.m_mutex.unlock();
        }).join();
        if (was_free) mutex_free_meanwhile = true;
        return m_outlines;
    }

    bool m_has_hints = true;
    // The name range is asked with the mutex held, the outline range not.
    int name_asks = 0;
    std::atomic<int> outline_asks{0};
    std::atomic<bool> mutex_free_meanwhile{false};

private:
    DownloadState& m_state;
    ByteRange m_names, m_outlines;
};

TEST(DownloadRequests, AtMostEightInFlightTheRestQueuedInOrder) {
    RequestRecorder r;
    Downloader downloader(r.state);
    for (UInt64 i = 0; i < 10; ++i) downloader.AddRequestNoLock(i * kChunk, kChunk);
    downloader.AddRequestNoLock(2 * kChunk, kChunk);  // the third again
    ASSERT_EQ(r.issued.size(), 8u);
    EXPECT_EQ(r.IssuedOffsets(), (std::vector<UInt64>{0, 1024, 2048, 3072, 4096, 5120, 6144, 7168}));
    for (const IssuedRequest& q : r.issued) {
        EXPECT_EQ(q.user, 11u);
        EXPECT_EQ(q.value, 22u);
        EXPECT_EQ(q.size, kChunk);
        EXPECT_EQ(q.options, &r.state.m_options);
    }
    EXPECT_EQ(r.state.m_requests_in_flight, 8u);
    EXPECT_EQ(r.PendingOffsets(), (std::vector<UInt64>{8 * kChunk, 9 * kChunk}));
    EXPECT_EQ(r.state.m_requested.size(), 10u);
    // An answered request frees a slot for the next new one.
    --r.state.m_requests_in_flight;
    downloader.AddRequestNoLock(10 * kChunk, kChunk);
    EXPECT_EQ(r.issued.size(), 9u);
    EXPECT_EQ(r.state.m_pending.size(), 2u);
}

TEST(DownloadRequests, ArrivedRequestedOrStoppedChangesNothing) {
    struct Case {
        const char* why;
        std::function<void(RequestRecorder&)> prepare;
    };
    const Case cases[] = {
        {"arrived", [](RequestRecorder& r) { r.Arrive(3); }},
        {"requested", [](RequestRecorder& r) { r.state.m_requested.emplace(3 * kChunk, kChunk); }},
        {"stopped", [](RequestRecorder& r) { r.state.m_stopped = true; }},
    };
    for (const Case& c : cases) {
        RequestRecorder r;
        c.prepare(r);
        const size_t requested = r.state.m_requested.size();
        Downloader(r.state).AddRequestNoLock(3 * kChunk, kChunk);
        EXPECT_TRUE(r.issued.empty()) << c.why;
        EXPECT_EQ(r.state.m_requested.size(), requested) << c.why;
        EXPECT_EQ(r.state.m_requests_in_flight, 0u) << c.why;
    }
}

TEST(DownloadRequests, ZeroChunkSizeFailsAndReadOnlyViewsCannotRequest) {
    RequestRecorder r;
    r.state.m_options.m_chunk_size = 0;
    EXPECT_EQ(MessageOf([&] { Downloader(r.state).AddRequestNoLock(0, kChunk); }),
              "Chunk size must be non-zero base 2 value");
    EXPECT_TRUE(r.state.m_requested.empty());
    const DownloadState& read_only = r.state;
    Downloader view(read_only);
    EXPECT_THROW(view.AddRequestNoLock(0, kChunk), Common::Exception);
}

TEST(DownloadParts, MissingChunksOfAPartAreRequestedOnce) {
    RequestRecorder r;
    FixedHints hints(r.state, ByteRange(2 * kChunk + 10, 3 * kChunk), ByteRange(9 * kChunk, 2 * kChunk));
    r.state.mp_hints = &hints;
    r.Arrive(3);
    Downloader downloader(r.state);
    downloader.RequestNameTree();
    // Chunks 2 to 5 hold the range; 3 has arrived.
    EXPECT_EQ(r.IssuedOffsets(), (std::vector<UInt64>{2 * kChunk, 4 * kChunk, 5 * kChunk}));
    EXPECT_EQ(r.state.m_name_chunks, (std::set<UInt64>{2 * kChunk, 4 * kChunk, 5 * kChunk}));
    downloader.RequestNameTree();
    EXPECT_EQ(r.issued.size(), 3u) << "asked again, nothing new";
    EXPECT_FALSE(r.state.m_names_done);
    downloader.RequestOutlines();
    EXPECT_EQ(r.issued.size(), 5u);
    EXPECT_EQ(r.issued[3].offset, 9 * kChunk);
    EXPECT_EQ(r.issued[4].offset, 10 * kChunk);
    EXPECT_TRUE(r.completed.empty());
}

TEST(DownloadParts, EmptyRangesArrivedPartsAndMissingHints) {
    // No bytes for the part: done at once, nothing requested.
    {
        RequestRecorder r;
        FixedHints hints(r.state, ByteRange(0, 0), ByteRange(0, 0));
        r.state.mp_hints = &hints;
        Downloader downloader(r.state);
        downloader.RequestNameTree();
        downloader.RequestOutlines();
        EXPECT_TRUE(r.state.m_names_done);
        EXPECT_TRUE(r.state.m_outlines_done);
        EXPECT_TRUE(r.issued.empty());
        EXPECT_TRUE(r.completed.empty());
        downloader.RequestNameTree();
        EXPECT_EQ(hints.name_asks, 1) << "a done part is not asked again";
    }
    // All chunks there: reported complete without a request.
    {
        RequestRecorder r;
        FixedHints hints(r.state, ByteRange(kChunk, kChunk), ByteRange(0, 2 * kChunk));
        r.state.mp_hints = &hints;
        r.Arrive(0);
        r.Arrive(1);
        Downloader downloader(r.state);
        downloader.RequestNameTree();
        downloader.RequestOutlines();
        EXPECT_TRUE(r.issued.empty());
        EXPECT_EQ(r.completed, (std::vector<DownloadPart>{DownloadPart::e_names, DownloadPart::e_outlines}));
        EXPECT_TRUE(r.state.m_names_done && r.state.m_outlines_done);
    }
    // No hints (yet): nothing is asked or requested.
    {
        RequestRecorder r;
        FixedHints hints(r.state, ByteRange(0, kChunk), ByteRange(0, kChunk));
        hints.m_has_hints = false;
        for (Download::iDownloadHints* provider : {static_cast<Download::iDownloadHints*>(nullptr),
                                                    static_cast<Download::iDownloadHints*>(&hints)}) {
            r.state.mp_hints = provider;
            Downloader downloader(r.state);
            downloader.RequestNameTree();
            downloader.RequestOutlines();
        }
        EXPECT_EQ(hints.name_asks + hints.outline_asks.load(), 0);
        EXPECT_TRUE(r.issued.empty());
        EXPECT_FALSE(r.state.m_names_done || r.state.m_outlines_done);
    }
}

// Outlines with a first item, and a name dictionary.
constexpr const char* kCatalog = "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R /Names 20 0 R >>";

PDFDoc DocWithOutline(const char* outlines = "<< /Type /Outlines /First 11 0 R /Last 11 0 R /Count 1 >>") {
    return OpenObjects({{1, kCatalog},
                        {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
                        {3, "<< /Type /Page /Parent 2 0 R >>"},
                        {10, outlines},
                        {11, "<< /Title (One) /Parent 10 0 R >>"},
                        {20, "<< /Dests 21 0 R >>"},
                        {21, "<< /Names [] >>"}});
}

struct AttachedDownload {
    RequestRecorder r{4};
    FixedHints hints{r.state, ByteRange(0, kChunk), ByteRange(2 * kChunk, kChunk)};
    Downloader downloader{r.state};
    SDF::SDFDocImpl& impl;

    explicit AttachedDownload(PDFDoc& doc) : impl(*doc.GetSDFDoc()->GetImpl()) {
        r.state.mp_hints = &hints;
        impl.mp_download = &downloader;
    }
    ~AttachedDownload() { impl.mp_download = nullptr; }
};

TEST(DownloadCatalog, PartsAreNullUntilTheyArriveAndAskingRequestsThem) {
    PDFDoc doc = DocWithOutline();
    AttachedDownload d(doc);
    EXPECT_EQ(d.impl.GetNamesDuringDownload(), nullptr);
    EXPECT_EQ(d.r.IssuedOffsets(), (std::vector<UInt64>{0}));
    EXPECT_EQ(PDFDoc::GetFirstBookmark(*doc.GetSDFDoc()), nullptr);
    EXPECT_EQ(doc.GetFirstBookmark(), nullptr);
    // The outlines ask for the names too (already requested) and their own.
    EXPECT_EQ(d.r.IssuedOffsets(), (std::vector<UInt64>{0, 2 * kChunk}));
    EXPECT_TRUE(d.hints.mutex_free_meanwhile.load()) << "the hints ran with the downloader's mutex held";
    EXPECT_EQ(d.r.state.mp_caller_lock, nullptr) << "the lock is no longer recorded";
    // Once the fetcher reports the parts whole, the entries are read.
    d.downloader.MarkPartComplete(DownloadPart::e_names);
    d.downloader.MarkPartComplete(DownloadPart::e_outlines);
    SDF::Obj* names = d.impl.GetNamesDuringDownload();
    ASSERT_NE(names, nullptr);
    EXPECT_NE(names->FindObj(SDF::Name("Dests")), nullptr);
    SDF::Obj* first = doc.GetFirstBookmark();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetObjNum(), 11u);
}

// Readers on several threads: the lock is let go around the outline hints,
// yet every chunk is requested once.
TEST(DownloadCatalog, ConcurrentReadersRequestEachChunkOnce) {
    PDFDoc doc = DocWithOutline();
    RequestRecorder r(64);
    FixedHints hints(r.state, ByteRange(0, 20 * kChunk), ByteRange(20 * kChunk, 30 * kChunk));
    r.state.mp_hints = &hints;
    Downloader downloader(r.state);
    SDF::SDFDocImpl& impl = *doc.GetSDFDoc()->GetImpl();
    impl.mp_download = &downloader;
    constexpr int kReaders = 4;
    std::mutex finished_mutex;
    std::condition_variable finished_cv;
    int finished = 0;
    std::vector<std::thread> readers;
    for (int t = 0; t < kReaders; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                EXPECT_EQ(doc.GetFirstBookmark(), nullptr);
                EXPECT_EQ(impl.GetNamesDuringDownload(), nullptr);
            }
            std::lock_guard<std::mutex> lock(finished_mutex);
            ++finished;
            finished_cv.notify_one();
        });
    }
    {
        // Not a timing target: readers that finish at all finish in well
        // under a second. Stuck ones use this frame, so they cannot be left
        // behind: the run ends here instead of hanging.
        std::unique_lock<std::mutex> lock(finished_mutex);
        if (!finished_cv.wait_for(lock, std::chrono::seconds(120), [&] { return finished == kReaders; })) {
            ADD_FAILURE() << kReaders - finished << " of " << kReaders
                          << " readers still blocked after 120 s: the downloader's mutex was never released";
            std::fflush(stdout);
            std::_Exit(1);
        }
    }
    for (std::thread& reader : readers) reader.join();
    impl.mp_download = nullptr;
    std::lock_guard<std::mutex> lock(r.state.m_mutex);
    EXPECT_EQ(r.state.m_requested.size(), 50u);
    const std::vector<UInt64> issued = r.IssuedOffsets();
    std::set<UInt64> offsets(issued.begin(), issued.end());
    for (const Download::ChunkRequest& q : r.state.m_pending) offsets.insert(q.offset);
    EXPECT_EQ(offsets.size(), 50u);
    EXPECT_EQ(r.issued.size() + r.state.m_pending.size(), 50u) << "no chunk twice";
}

// Outline hints that hold the first asker until let go; the rest are
// answered at once. Every wait is bounded, so a fault fails, not hangs.
class GatedOutlineHints : public Download::iDownloadHints {
public:
    explicit GatedOutlineHints(ByteRange outlines) : m_outlines(outlines) {}
    bool HasHints() override { return true; }
    ByteRange GetNameTreeRange() override { return ByteRange(0, 0); }
    ByteRange GetOutlineRange() override {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_asks++ == 0) {
            m_cv.notify_all();
            m_cv.wait_for(lock, std::chrono::seconds(120), [this] { return m_open; });
        }
        return m_outlines;
    }
    bool WaitUntilAsked() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(120), [this] { return m_asks > 0; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }

private:
    ByteRange m_outlines;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_asks = 0;
    bool m_open = false;
};

// A reader waits on the outline hints with the mutex let go and its lock
// still recorded; another thread that holds the mutex on its own asks for
// the outlines meanwhile. The recorded lock is not that thread's to release.
TEST(DownloadCatalog, OnlyTheRecordingThreadReleasesItsLock) {
    PDFDoc doc = DocWithOutline();
    RequestRecorder r(8);
    GatedOutlineHints hints(ByteRange(2 * kChunk, 2 * kChunk));
    r.state.mp_hints = &hints;
    Downloader downloader(r.state);
    SDF::SDFDocImpl& impl = *doc.GetSDFDoc()->GetImpl();
    impl.mp_download = &downloader;
    std::thread reader([&] { EXPECT_EQ(impl.GetOutlinesDuringDownload(), nullptr); });
    EXPECT_TRUE(hints.WaitUntilAsked()) << "the reader never asked the hints";
    {
        std::lock_guard<std::mutex> lock(r.state.m_mutex);
        EXPECT_NO_THROW(downloader.RequestOutlines());
        EXPECT_EQ(r.IssuedOffsets(), (std::vector<UInt64>{2 * kChunk, 3 * kChunk}));
    }
    hints.Open();
    reader.join();
    impl.mp_download = nullptr;
    EXPECT_EQ(r.issued.size(), 2u) << "the reader finds them requested";
    EXPECT_EQ(r.state.mp_caller_lock, nullptr);
}

TEST(DownloadCatalog, AnEmptyOutlineRangeGivesTheCatalogEntry) {
    PDFDoc doc = DocWithOutline();
    AttachedDownload d(doc);
    FixedHints no_outline(d.r.state, ByteRange(0, kChunk), ByteRange(0, 0));
    d.r.state.mp_hints = &no_outline;
    EXPECT_EQ(d.impl.GetOutlinesDuringDownload(), nullptr) << "the first ask finds the part absent";
    EXPECT_TRUE(d.r.state.m_outlines_done);
    SDF::Obj* outlines = d.impl.GetOutlinesDuringDownload();
    ASSERT_NE(outlines, nullptr);
    EXPECT_EQ(outlines->GetObjNum(), 10u);
}

// /Dests has no hint of its own: it is given only once every chunk is
// there, even when the name dictionary has arrived before.
TEST(DownloadCatalog, DestsOnlyOnceTheWholeFileArrived) {
    enum Download { e_none, e_incomplete, e_names_only, e_complete };
    struct Row {
        const char* catalog_extra;
        Download download;
        long dests;  // object number given, 0 for null, -1 for a direct object
    };
    const Row rows[] = {
        {"/Dests 30 0 R", e_none, 0},
        {"/Dests 30 0 R", e_incomplete, 0},
        {"/Dests 30 0 R", e_names_only, 0},
        {"/Dests 30 0 R", e_complete, 30},
        {"", e_complete, 0},
        {"/Dests 31 0 R", e_complete, 31},  // an array: given as stored
        {"/Dests 7", e_complete, -1},
        {"/Dests 32 0 R", e_complete, 0},  // a null object is no entry
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.catalog_extra) + " download " + std::to_string(row.download));
        const std::string catalog =
            std::string("<< /Type /Catalog /Pages 2 0 R /Names 20 0 R ") + row.catalog_extra + " >>";
        PDFDoc doc = OpenObjects({{1, catalog},
                                  {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
                                  {3, "<< /Type /Page /Parent 2 0 R >>"},
                                  {20, "<< >>"},
                                  {30, "<< /a [3 0 R /Fit] >>"},
                                  {31, "[1 2]"},
                                  {32, "null"}});
        SDF::SDFDoc& sdf = *doc.GetSDFDoc();
        std::unique_ptr<AttachedDownload> d;
        if (row.download != e_none) d = std::make_unique<AttachedDownload>(doc);
        if (row.download == e_incomplete) d->r.Arrive(0);
        if (row.download == e_names_only) d->downloader.MarkPartComplete(DownloadPart::e_names);
        if (row.download == e_complete) {
            for (UInt64 i = 0; i < 4; ++i) d->r.Arrive(i);
        }
        SDF::Obj* dests = GetDestsDuringDownload(sdf);
        const long got = !dests ? 0 : dests->IsIndirect() ? static_cast<long>(dests->GetObjNum()) : -1;
        EXPECT_EQ(got, row.dests);
        if (row.download != e_none) {
            EXPECT_TRUE(d->r.issued.empty()) << "asking for /Dests requests nothing";
        }
    }
}

TEST(DownloadCatalog, AWholeDocumentReadsItsOutlinesDirectly) {
    {
        PDFDoc doc = DocWithOutline();
        AttachedDownload d(doc);
        for (UInt64 i = 0; i < 4; ++i) d.r.Arrive(i);
        SDF::Obj* first = doc.GetFirstBookmark();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetObjNum(), 11u);
        EXPECT_TRUE(d.r.issued.empty());
        EXPECT_EQ(d.hints.outline_asks.load(), 0);
    }
    for (const char* outlines : {"<< /Type /Outlines /Count 0 >>", "<< /Type /Outlines /First (One) >>", "[1 2]"}) {
        PDFDoc doc = DocWithOutline(outlines);
        EXPECT_EQ(doc.GetFirstBookmark(), nullptr) << outlines;
    }
}

}  // namespace
}  // namespace kzr::PDF

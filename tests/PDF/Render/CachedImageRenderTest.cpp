// Pages of image XObjects drawn through their display list: the decoded
// images (and soft masks) are kept in the list's image cache, so a page
// drawn twice, at two resolutions or on two threads at once decodes each
// image once, and draws the pixels the content stream draws. When the cache
// cannot hold an image (its byte limit), every draw decodes on its own, with
// the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/DispCache/DispCache.h"
#include "PDF/DispCache/HybridReader.h"
#include "PDF/DispCache/DispListReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "PDF/Render/PDFAGG/ImageLevels.h"
#include "PDF/Render/PDFAGG/ParallelImageRenderer.h"
#include "PDF/Render/PageCompareSupport.h"
#include "SDF/Obj.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {
namespace {

// Side of the square test page in points. Render makes a bitmap of kSide times scale pixels, so
// 160 x 160 at scale 1 and 320 x 320 at scale 2.
constexpr int kSide = 160;

// The draws whose samples are read from the image's source (the entry is
// not complete yet), per source object, and all draws.
struct DecodeLog {
    // Guards the counters below, because the two-thread test enters CountingPipeline::Run from
    // both threads at once.
    std::mutex mutex;
    // Keyed by the resolved object, so two draws of /Im1 add to the same count whichever reference
    // they came through.
    std::map<const SDF::Obj*, int> decodes;
    int draws = 0;
    // Draws that fail half way (after the first slice's levels are built).
    int failures = 0;

    // Takes the mutex itself, and std::mutex is not recursive, so a caller must not hold it
    // already.
    int Decodes() {
        std::lock_guard<std::mutex> hold(mutex);
        int n = 0;
        for (const auto& entry : decodes) n += entry.second;
        return n;
    }
};
// The pipeline maker takes no arguments, so the pipelines reach the running test's log through
// this pointer. Run uses it without a null check: drawing must stay between the fixture's SetUp
// and TearDown.
DecodeLog* g_decodes = nullptr;

// Wraps the factory pipeline and forwards each call to it unchanged. Run alone adds something, the
// counting and the forced failure, so the pixels are those of the real pipeline.
class CountingPipeline final : public iImageSlicePipeline {
public:
    UInt32 Configure(CachedImage& image, LargeBufferPool& pool, const Common::Matrix2D& m, Int32 threads) override {
        return m_inner->Configure(image, pool, m, threads);
    }
    bool Prepare(std::unique_ptr<ImageRenderState> state, UInt32 options) override {
        return m_inner->Prepare(std::move(state), options);
    }
    void Run(CachedImage& image, const Common::Matrix2D& m, double scale, const CancelFlag* cancel,
             Int32 stage) override {
        {
            // Counting comes before the inner run, since that run may complete the entry, and a
            // look at the flag afterwards would miss the decode. The block ends the lock first:
            // held on, it would keep two threads from drawing side by side and deadlock with the
            // second lock below.
            std::lock_guard<std::mutex> hold(g_decodes->mutex);
            ++g_decodes->draws;
            SDF::Obj* source = image.m_source ? image.m_source->Resolve(true) : nullptr;
            if (!(image.m_flags & CachedImage::e_fully_cached)) ++g_decodes->decodes[source];
        }
        m_inner->Run(image, m, scale, cancel, stage);
        std::lock_guard<std::mutex> hold(g_decodes->mutex);
        if (g_decodes->failures > 0) {
            // Counted down before the report leaves the function by an exception, so failures = 1
            // spoils one draw and the following one goes through.
            --g_decodes->failures;
            Common::ReportText({"false", __LINE__, "CachedImageRenderTest", "Run"}, "slice decode failed");
        }
    }
    void Reset() noexcept override { m_inner->Reset(); }

private:
    // Made by the factory function and not by the installed maker, which during a test is
    // MakeCountingPipeline and would lead back to this class.
    std::unique_ptr<iImageSlicePipeline> m_inner = MakeFactorySlicePipeline();
};

std::unique_ptr<iImageSlicePipeline> MakeCountingPipeline() { return std::make_unique<CountingPipeline>(); }

std::string Image(int side, const std::string& entries, int channels) {
    std::string samples;
    // Sample (x, y, c) is (7x + 3y + 85c) mod 256: pixel (1, 2) has 7 + 6 + 85 = 98 in channel 1,
    // and x = 40 in row 0 wraps from 280 to 24. Neighbours differ, so a shifted or stale image
    // changes the page. Some samples are zero bytes, which a std::string keeps and a C string
    // would end at.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < channels; ++c) samples += static_cast<char>((x * 7 + y * 3 + c * 85) & 0xFF);
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " + std::to_string(side) +
           " /BitsPerComponent 8 " + entries + " /Length LEN >>\nstream\n" + samples + "\nendstream";
}

// Object 5: an RGB image with the soft mask 6; object 7 a gray image. Each
// is drawn twice, at two sizes.
const char* kTwoImagesContent =
    "q 80 0 0 80 10 10 cm /Im1 Do Q q 40 0 0 40 100 100 cm /Im2 Do Q "
    "q 60 0 0 60 90 20 cm /Im1 Do Q q 30 0 0 30 20 120 cm /Im2 Do Q";

// The position in the list gives the object number, starting at 5: the colour image, its mask,
// then the gray image of 48 x 48. The resource dictionary, /SMask 6 0 R and the tests' Obj(doc, n)
// calls rely on this order.
std::string TwoImagesPage() {
    return testing::SquarePagePdf(kSide, kTwoImagesContent, "<< /XObject << /Im1 5 0 R /Im2 7 0 R >> >>",
                                  {Image(64, "/ColorSpace /DeviceRGB /SMask 6 0 R", 3),
                                   Image(64, "/ColorSpace /DeviceGray", 1), Image(48, "/ColorSpace /DeviceGray", 1)});
}

// Error callback of the rasteriser; data must point to the vector of strings registered with it.
// The text is copied into the vector.
void Collect(const char* text, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(text); }

// The page drawn on white BGRA at scale times 72 dpi.
std::vector<UInt8> Render(PDFDoc& doc, IPDFElementReader& reader, int scale = 1) {
    const Page page(doc.GetPageIterator().Current().GetSDFObj());
    BuiltInRasterizer rast;
    std::vector<std::string> messages;
    rast.SetErrorReportProc(&Collect, &messages);
    const int size = kSide * scale;
    // Filled with 255 before drawing, which is opaque white in BGRA; it is the paper the page is
    // drawn on.
    std::vector<UInt8> bgra(size_t(size) * size * 4, 255);
    // Turns the page's upward y axis into downward rows: at scale 2 the point (10, 10) lands at
    // (20, 320 - 20) = (20, 300).
    const Common::Matrix2D device(scale, 0, 0, -scale, 0, size);
    EXPECT_TRUE(rast.RasterizePage(reader, page, nullptr, -1, bgra.data(), size, size, 0, 4, false, device, nullptr,
                                   nullptr, nullptr, nullptr, false));
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(messages.empty()) << messages.front();
    return bgra;
}

// The reference for the other tests: the page straight from its content stream, without a display
// list.
std::vector<UInt8> RenderContent(PDFDoc& doc, int scale = 1) {
    ElementReader reader;
    return Render(doc, reader, scale);
}

// The reader lives for one call, so whatever a second call reuses must be held by the document's
// display cache and not by the reader.
std::vector<UInt8> RenderList(PDFDoc& doc, int scale = 1) {
    DispListReader reader;
    return Render(doc, reader, scale);
}

// Zero means identical. Bitmaps of different sizes give the larger size, which cannot be zero:
// 102400 bytes against 409600 gives 409600.
std::size_t DifferentBytes(const std::vector<UInt8>& a, const std::vector<UInt8>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

class CachedImageRenderTest : public ::testing::Test {
protected:
    // The log is set before the maker is installed, so no counting pipeline can exist while the
    // pointer is still null. TearDown goes the opposite way for the same reason.
    void SetUp() override {
        g_decodes = &m_log;
        m_previous = SetImageSlicePipelineMaker(&MakeCountingPipeline);
    }
    void TearDown() override {
        SetImageSlicePipelineMaker(m_previous);
        g_decodes = nullptr;
    }
    // Leaves failures alone; a test that wants a failing draw sets it after the reset.
    void ResetLog() {
        std::lock_guard<std::mutex> hold(m_log.mutex);
        m_log.decodes.clear();
        m_log.draws = 0;
    }
    // The image cache of the current page's display list. Call it after a list render, when there
    // is a list to find. The reference outlasts the local shared_ptr, so it depends on the
    // document's cache still holding the Disp.
    static DispImageCache& Images(PDFDoc& doc) {
        DispCache* cache = GetDispCache(*doc.GetSDFDoc());
        EXPECT_NE(cache, nullptr);
        std::shared_ptr<Disp> disp = cache->FindDisp(doc.GetPageIterator().Current().GetSDFObj());
        EXPECT_NE(disp, nullptr);
        return disp->GetImages();
    }
    // Resolves as CountingPipeline::Run does, so the pointers can be compared with the keys of the
    // log.
    static SDF::Obj* Obj(PDFDoc& doc, unsigned n) { return doc.GetSDFDoc()->GetObj(n)->Resolve(true); }

    DecodeLog m_log;
    ImageSlicePipelineMaker m_previous = nullptr;
};

TEST_F(CachedImageRenderTest, APageDrawnTwiceDecodesEachImageOnce) {
    const std::string bytes = TwoImagesPage();
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    const std::vector<UInt8> expected = RenderContent(doc);
    // From the content stream every draw decodes: six draws (two of them masks).
    EXPECT_EQ(m_log.draws, 6);
    EXPECT_EQ(m_log.Decodes(), 6);
    ResetLog();

    EXPECT_EQ(DifferentBytes(RenderList(doc), expected), 0u);
    EXPECT_EQ(DifferentBytes(RenderList(doc), expected), 0u);
    // A draw from a complete entry still passes through Run, so two renders of six draws count 12
    // while the decodes stay at one per object.
    EXPECT_EQ(m_log.draws, 12);
    // Comparing whole maps also catches a decode of some other source, which a total of 3 could
    // hide.
    const std::map<const SDF::Obj*, int> once = {{Obj(doc, 5), 1}, {Obj(doc, 6), 1}, {Obj(doc, 7), 1}};
    EXPECT_EQ(m_log.decodes, once);
    // The image, its soft mask and the gray image.
    DispImageCache& images = Images(doc);
    EXPECT_EQ(images.GetEntryCount(), 3u);
    // An image's key is the address of its resolved object. The mask below is looked up at its
    // address plus 2, apart from the key the same object would have as a plain image.
    const CachedImage* rgb = images.Find(reinterpret_cast<UInt64>(Obj(doc, 5)));
    ASSERT_NE(rgb, nullptr);
    EXPECT_TRUE(rgb->m_flags & CachedImage::e_fully_cached);
    EXPECT_NE(images.Find(reinterpret_cast<UInt64>(Obj(doc, 6)) + 2), nullptr);
}

TEST_F(CachedImageRenderTest, TheHybridReaderHandsOutItsListsCachedImages) {
    const std::string bytes = TwoImagesPage();
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    const std::vector<UInt8> expected = RenderContent(doc);
    ResetLog();
    for (int i = 0; i < 2; ++i) {
        // A new reader per pass: the second one can save its decodes only through what the first
        // left in the document's cache. Twelve draws thus make three decodes.
        HybridReader reader;
        EXPECT_EQ(DifferentBytes(Render(doc, reader), expected), 0u);
    }
    EXPECT_EQ(m_log.Decodes(), 3);
    EXPECT_EQ(Images(doc).GetEntryCount(), 3u);
}

TEST_F(CachedImageRenderTest, AnotherResolutionReusesTheEntriesWithTheirLevels) {
    const std::string bytes = TwoImagesPage();
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    const std::vector<UInt8> expected = RenderContent(doc, 2);
    // Only fills the cache at 72 dpi; its pixels are dropped. The reset that follows makes a count
    // of 0 mean that the larger render read no source at all.
    RenderList(doc, 1);
    ResetLog();
    EXPECT_EQ(DifferentBytes(RenderList(doc, 2), expected), 0u);
    EXPECT_EQ(m_log.draws, 6);
    EXPECT_EQ(m_log.Decodes(), 0);
    DispImageCache& images = Images(doc);
    EXPECT_EQ(images.GetEntryCount(), 3u);
    // The levels made at 72 dpi are those the larger draw of 144 dpi needs.
    const CachedImage* rgb = images.Find(reinterpret_cast<UInt64>(Obj(doc, 5)));
    ASSERT_NE(rgb, nullptr);
    // The device matrix times the first /Im1 matrix: 64 samples spread over 2 x 80 = 160 pixels,
    // at x = 20 and y = 320 - 20 = 300. It must follow the first cm of kTwoImagesContent and the
    // matrix built in Render.
    const Common::Matrix2D device = Common::Matrix2D(2, 0, 0, -2, 0, 2 * kSide) * Common::Matrix2D(80, 0, 0, 80, 10, 10);
    const LevelRange needed = GetRendererLevels(*rgb, device, 0);
    EXPECT_EQ(rgb->m_first_level, static_cast<int>(needed.first));
    EXPECT_EQ(rgb->m_last_level, static_cast<int>(needed.second));
}

TEST_F(CachedImageRenderTest, TwoRendersOnTwoThreadsShareTheEntries) {
    const std::string bytes = TwoImagesPage();
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    const std::vector<UInt8> expected = RenderContent(doc);
    ResetLog();
    std::vector<UInt8> first;
    std::vector<UInt8> second;
    // Each thread writes a vector of its own, read only after both joins; the document and its
    // cache are what they share.
    std::thread a([&] { first = RenderList(doc); });
    std::thread b([&] { second = RenderList(doc); });
    a.join();
    b.join();
    EXPECT_EQ(DifferentBytes(first, expected), 0u);
    EXPECT_EQ(DifferentBytes(second, expected), 0u);
    EXPECT_EQ(m_log.draws, 12);
    const std::map<const SDF::Obj*, int> once = {{Obj(doc, 5), 1}, {Obj(doc, 6), 1}, {Obj(doc, 7), 1}};
    // If both threads found an entry unfinished and each read the source, its count would be 2.
    // The drawing order is open, the counts are not.
    EXPECT_EQ(m_log.decodes, once);
    EXPECT_EQ(Images(doc).GetEntryCount(), 3u);
}

TEST_F(CachedImageRenderTest, ACompleteGrayEntryDrawsInTheImagesColourSpaceAgain) {
    // A complete entry has given its samples and colour space up; the
    // calibrated gray converts other than device gray.
    const std::string bytes = testing::SquarePagePdf(
        kSide, "q 120 0 0 120 20 20 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>",
        {Image(64, "/ColorSpace [/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]", 1)});
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    const std::vector<UInt8> expected = RenderContent(doc);
    ResetLog();
    EXPECT_EQ(DifferentBytes(RenderList(doc), expected), 0u);
    EXPECT_EQ(DifferentBytes(RenderList(doc), expected), 0u);
    // One decode over two renders shows that the second drew from the complete entry, so the equal
    // pixels above do test its colour conversion.
    EXPECT_EQ(m_log.Decodes(), 1);
}

TEST_F(CachedImageRenderTest, AFailedDrawLeavesTheEntryToBeDecodedAgain) {
    const std::string bytes = testing::SquarePagePdf(kSide, "q 120 0 0 120 20 20 cm /Im1 Do Q",
                                                     "<< /XObject << /Im1 5 0 R >> >>",
                                                     {Image(64, "/ColorSpace /DeviceRGB", 3)});
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    // Rendered before the failure is armed, or this draw would use it up.
    const std::vector<UInt8> expected = RenderContent(doc);
    ResetLog();
    {
        std::lock_guard<std::mutex> hold(m_log.mutex);
        m_log.failures = 1;
    }
    // The drawing is written out here because Render expects an empty message list, and this one
    // has to deliver its report.
    const Page page(doc.GetPageIterator().Current().GetSDFObj());
    BuiltInRasterizer rast;
    std::vector<std::string> messages;
    rast.SetErrorReportProc(&Collect, &messages);
    std::vector<UInt8> bgra(size_t(kSide) * kSide * 4, 255);
    DispListReader reader;
    rast.RasterizePage(reader, page, nullptr, -1, bgra.data(), kSide, kSide, 0, 4, false,
                       Common::Matrix2D(1, 0, 0, -1, 0, kSide), nullptr, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(messages, std::vector<std::string>{"slice decode failed"});
    // The next render decodes the image again and draws all of it.
    EXPECT_EQ(DifferentBytes(RenderList(doc), expected), 0u);
    // The failed draw counts as well, since Run logs it before the inner pipeline starts: one for
    // it and one for the render after it.
    EXPECT_EQ(m_log.Decodes(), 2);
}

TEST_F(CachedImageRenderTest, AnImageTheCacheCannotHoldIsDecodedByEachDraw) {
    // The limit leaves room for the list's first chunk and not for the
    // 200 x 200 pyramid.
    const std::string bytes =
        testing::SquarePagePdf(kSide, "q 150 0 0 150 5 5 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>",
                               {Image(200, "/ColorSpace /DeviceRGB", 3)});
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    // The cache is created ahead of the first list render, so the limit is in force before an
    // image asks for room.
    DispCache* cache = EnsureDispCache(*doc.GetSDFDoc());
    ASSERT_NE(cache, nullptr);
    cache->SetDiskLimit(static_cast<Int64>(kContentChunkBytes) * 4 / 3 + 2);
    const std::vector<UInt8> expected = RenderContent(doc);
    ResetLog();
    EXPECT_EQ(DifferentBytes(RenderList(doc), expected), 0u);
    EXPECT_EQ(DifferentBytes(RenderList(doc), expected), 0u);
    EXPECT_EQ(m_log.draws, 2);
    EXPECT_EQ(m_log.Decodes(), 2);
    // Nothing is left behind for the refused image, whose samples alone take 200 x 200 x 3 =
    // 120000 bytes.
    EXPECT_EQ(Images(doc).GetEntryCount(), 0u);
}

}  // namespace
}  // namespace kzr::PDF

// The flow output's page cycle: page and stream mode, the producer text, the
// document lock (bounded, failing on cancellation) and the periodic save,
// read back with pdfinfo and qpdf.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FontRequest.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "Layout/Stream/StreamContent.h"
#include "PDF/DocLock.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

// An empty document with an information dictionary, or one with a page.
std::string PagesEmptyPdf(bool with_page = false) {
    // The information dictionary holds a title and no producer, so the fixture itself never
    // supplies the value the producer test looks for. Object 4 is added under the same flag that
    // names it in /Kids, which keeps the page tree free of a dangling reference.
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, with_page ? "<< /Type /Pages /Count 1 /Kids [4 0 R] >>" : "<< /Type /Pages /Count 0 /Kids [] >>");
    pdf.Obj(3, "<< /Title (t) >>");
    if (with_page) pdf.Obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    return pdf.Build("/Root 1 0 R /Info 3 0 R");
}

PDFDoc PagesNewDoc(bool with_page = false) {
    const std::string bytes = PagesEmptyPdf(with_page);
    return PDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
}

std::string PagesSave(PDFDoc& doc, const support::ScratchDir& dir, const std::string& name = "out.pdf") {
    const std::string path = dir.File(name);
    doc.GetSDFDoc()->Save(UString::FromStdStringUtf8(path), 0, nullptr, "%PDF-1.7");
    return path;
}

// "key: value" lines of pdfinfo.
std::string PagesInfo(const std::string& path, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {"pdfinfo"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(path);
    return support::RunCommand(argv).output;
}

std::string PagesInfoValue(const std::string& info, const std::string& key) {
    for (const std::string& line : support::OutputLines(info)) {
        // rfind with position 0 can match only at the start of the line. The colon is part of the
        // match, so the key "Page" does not take the "Pages:" line.
        if (line.rfind(key + ":", 0) == 0) {
            const std::size_t v = line.find_first_not_of(' ', key.size() + 1);
            return v == std::string::npos ? "" : line.substr(v);
        }
    }
    return "<none>";
}

// Three sides of a 10 pt square, in steps from the pen of 1/40 pt: move by (400, 400), then right,
// down and left by 400 each. The pen stops 400 below the start, so ClosePath finds the path open;
// a PDF fill closes it by itself.
void PagesDrawSquare(FlowToPDFStream& out) {
    out.SetFillColor(0xFF336699u);
    out.MoveTo(400, 400);
    out.LineTo(400, 0);
    out.LineTo(0, 400);
    out.LineTo(-400, 0);
    out.ClosePath();
}

// Holds the document's lock on another thread until released.
class PagesLockHolder {
public:
    // Returns only after the thread has tried for the lock, so a test may ask Locked() at once and
    // start its own attempt knowing who came first.
    explicit PagesLockHolder(PDFDoc& doc) {
        m_thread = std::thread([this, &doc]() {
            // The lock is a local of the thread's function: the thread that took it also gives it
            // up, when the function returns after m_release is set.
            DocLock lock(&doc, nullptr, 0);
            {
                // The guard has to end with this block. The same thread locks m_mutex again below,
                // and a std::mutex may not be locked twice by one thread.
                std::lock_guard<std::mutex> g(m_mutex);
                m_locked = lock.IsLocked();
                m_ready = true;
            }
            m_cv.notify_all();
            std::unique_lock<std::mutex> g(m_mutex);
            // The predicate is tested before the first wait, so a Release() that came earlier is
            // not lost.
            m_cv.wait(g, [this]() { return m_release; });
        });
        std::unique_lock<std::mutex> g(m_mutex);
        m_cv.wait(g, [this]() { return m_ready; });
    }
    ~PagesLockHolder() { Release(); }
    // Reads without the mutex: m_locked is written once, before m_ready, and the constructor has
    // seen m_ready under the mutex.
    bool Locked() const { return m_locked; }
    // May be called again, as the destructor does after a test released by hand: the second time
    // the thread is no longer joinable. On return the thread has ended, and its DocLock with it.
    // The mutex is dropped before the join, because the thread needs it to wake up.
    void Release() {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_release = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_ready = false;
    bool m_locked = false;
    bool m_release = false;
    std::thread m_thread;
};

TEST(FlowPages, PageModeMakesPagesOfTheLayoutSize) {
    if (!support::HaveTool("pdfinfo")) KZR_SKIP_MISSING("pdfinfo (poppler-utils)");
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf (qpdf)");
    support::ScratchDir dir("kzr-flowpages");
    PDFDoc doc = PagesNewDoc();
    ElementWriter writer;
    {
        // The inner block ends the output before the document is saved and read back; the writer,
        // declared outside, outlives it.
        FlowToPDFStream out(doc, writer);
        out.SetPageMode(true);
        // 24480 / 40 = 612 and 31680 / 40 = 792, a page in points. The pen starts at the top left,
        // which in PDF's upward y is (0, 792).
        out.BeginPage(24480, 31680);
        EXPECT_EQ(out.GetCurrentPage(), 1u);
        EXPECT_DOUBLE_EQ(out.GetPenX(), 0.0);
        EXPECT_DOUBLE_EQ(out.GetPenY(), 792.0);
        PagesDrawSquare(out);
        out.EndPage();
        // The current page is 0 while no page is open; the page count below still remembers both.
        EXPECT_EQ(out.GetCurrentPage(), 0u);
        out.BeginPage(8000, 4000);
        PagesDrawSquare(out);
        out.EndPage();
        EXPECT_EQ(out.GetPageCount(), 2u);
        EXPECT_NE(out.GetPageObj(1), nullptr);
        EXPECT_NE(out.GetPageObj(2), out.GetPageObj(1));
    }
    const std::string path = PagesSave(doc, dir);
    const auto check = support::RunCommand({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output;
    // With a page range pdfinfo prints a box line per page and pads the page number, so the keys
    // below carry the same run of blanks. The second page is 8000 / 40 = 200 by 4000 / 40 = 100.
    const std::string info = PagesInfo(path, {"-box", "-f", "1", "-l", "2"});
    EXPECT_EQ(PagesInfoValue(info, "Pages"), "2");
    EXPECT_EQ(PagesInfoValue(info, "Page    1 MediaBox"), "0.00     0.00   612.00   792.00") << info;
    EXPECT_EQ(PagesInfoValue(info, "Page    2 MediaBox"), "0.00     0.00   200.00   100.00") << info;
}

TEST(FlowPages, StreamModeWritesIntoOneStream) {
    PDFDoc doc = PagesNewDoc();
    // The stream begins and ends a stream per page itself.
    {
        ElementWriter writer;
        // Page mode is left off here, so BeginPage and EndPage only bracket a stream: both page
        // numbers stay 0 and the content is fetched as a form.
        FlowToPDFStream out(doc, writer, 0);
        out.BeginPage(4000, 4000);
        PagesDrawSquare(out);
        out.EndPage();
        EXPECT_EQ(out.GetPageCount(), 0u);
        EXPECT_EQ(out.GetCurrentPage(), 0u);
        SDF::Obj* form = out.GetResultForm();
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(form->IsStream());
        EXPECT_GT(form->Size(), 0u);
    }
    // The caller's writer: begun and ended by the caller alone.
    {
        ElementWriter writer;
        // With the last argument true below, the output works in a stream it did not begin. It
        // must leave the writer begun after each page, and there is no result form, since the
        // content comes from the caller's End().
        writer.Begin(*doc.GetSDFDoc(), false);
        {
            FlowToPDFStream out(doc, writer, 1, true);
            out.BeginPage(4000, 4000);
            PagesDrawSquare(out);
            out.EndPage();
            EXPECT_EQ(out.GetResultForm(), nullptr);
            // Still begun: more content goes into the same stream.
            out.BeginPage(4000, 4000);
            PagesDrawSquare(out);
            out.EndPage();
        }
        SDF::Obj* stream = writer.End();
        ASSERT_NE(stream, nullptr);
    }
    EXPECT_EQ(doc.GetPageCount(), 0);
}

TEST(FlowPages, ProducerOnlyOnADocumentOfOnePage) {
    if (!support::HaveTool("pdfinfo")) KZR_SKIP_MISSING("pdfinfo (poppler-utils)");
    // Each row sets whether a page exists already, the engine version, the switch and the Producer
    // expected. With a page there before, the document ends with two and gets no producer. An
    // empty version drops the layout engine part of the text.
    const struct {
        bool page_before;
        const char* version;
        bool write;
        const char* producer;
    } cases[] = {
        {false, "", true, "Vantrel built-in office converter, V11.9.0-ee437c0"},
        {false, "4.2", true, "Vantrel built-in office converter, V11.9.0-ee437c0, layout engine V4.2"},
        {true, "4.2", true, "<none>"},
        {false, "", false, "<none>"},
    };
    for (const auto& c : cases) {
        // A directory per row, since each row saves under the same default name.
        support::ScratchDir dir("kzr-flowproducer");
        PDFDoc doc = PagesNewDoc(c.page_before);
        ElementWriter writer;
        {
            FlowToPDFStream out(doc, writer);
            out.SetPageMode(true);
            out.SetEngineVersion(c.version);
            out.SetWriteProducer(c.write);
            out.BeginPage(4000, 4000);
            out.EndPage();
        }
        const std::string info = PagesInfo(PagesSave(doc, dir));
        EXPECT_EQ(PagesInfoValue(info, "Producer"), c.producer) << c.page_before << " " << c.version;
    }
}

// Recorded content may draw before the first page or after the last: there
// is no stream then, and nothing may be written into the writer.
TEST(FlowPages, DrawingOutsideAPageIsDropped) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf (qpdf)");
    Norvance::Initialize();  // the named font of the text below
    support::ScratchDir dir("kzr-flowoutside");
    PDFDoc doc = PagesNewDoc();
    ElementWriter writer;
    // One rectangle as three records: the header, the corner (0, 0) and the size (400, 400).
    const Layout::uStreamContent rect[] = {{{Layout::eRect, 0}}, {{0, 0}}, {{400, 400}}};
    const auto draw = [&](FlowToPDFStream& out) {
        out.PushTransform("t", Common::Matrix2D(1, 0, 0, 1, 5, 5));
        out.PushClip("c", {rect, 3});
        out.SetClip({rect, 3});
        PagesDrawSquare(out);
        // A colour change ends a pending path, so with a line before it this is where a path would
        // be written if one had been started.
        out.LineTo(40, 40);
        out.SetStrokeColor(0xFF00FF00u);
        out.LineTo(40, 40);
        // Text too: a font and a run with no page to take them.
        FontRequest request;
        const Int32 metrics[3] = {400, -100, 0};
        out.SetFont(request, metrics, nullptr);
        const Layout::PositionedGlyph glyph{0, 0, 36, 500, 'A', 1};
        out.AddGlyphs({&glyph, 1});
        out.Signal("{{NumberOfPages}}");
        out.AddGlyphs({&glyph, 1});
    };
    {
        FlowToPDFStream out(doc, writer);
        out.SetPageMode(true);
        draw(out);
        // The pushes in draw are never popped, so a count of 0 shows that they opened no scope at
        // all outside a page.
        EXPECT_EQ(out.GetOpenScopeCount(), 0u);
        out.BeginPage(4000, 4000);
        PagesDrawSquare(out);
        out.EndPage();
        draw(out);
        out.EndPage();  // no page open: nothing to end
    }
    // Neither round of drawing made a page of its own; the one page is the one begun between them.
    EXPECT_EQ(doc.GetPageCount(), 1);
    const std::string path = PagesSave(doc, dir);
    const auto check = support::RunCommand({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output;
}

// Without a way to cancel, a lock another thread keeps must not hold the
// page forever: the wait ends and the page fails.
TEST(FlowPages, LockWaitIsBoundedWithoutCancellation) {
    PDFDoc doc = PagesNewDoc();
    ElementWriter writer;
    FlowToPDFStream out(doc, writer);
    out.SetPageMode(true);
    out.SetLockWaitLimit(150);
    // Declared after the document and the output, so an early return frees the lock before either
    // of them is destroyed.
    PagesLockHolder holder(doc);
    ASSERT_TRUE(holder.Locked());
    // BeginPage runs on a thread of its own so that the test can time it. The exception becomes
    // its message; "no error" does not contain "locked" and fails the check below.
    auto begin = std::async(std::launch::async, [&out]() {
        try {
            out.BeginPage(4000, 4000);
        } catch (const Layout::LayoutException& e) {
            return std::string(e.GetMessage());
        }
        return std::string("no error");
    });
    if (begin.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // The lock is released before the wait. The task may be stuck on it, and a future from
        // std::async also blocks in its destructor until the task ends.
        holder.Release();
        begin.wait();
        FAIL() << "the lock wait did not end";
    }
    EXPECT_NE(begin.get().find("locked"), std::string::npos);
    // After get() the task is over, so the output can be read from this thread. The failed page
    // has left no trace in it.
    EXPECT_EQ(out.GetPageCount(), 0u);
    EXPECT_FALSE(out.IsPageOpen());
    holder.Release();
    // Once the lock is free the next page goes through.
    out.BeginPage(4000, 4000);
    out.EndPage();
    EXPECT_EQ(doc.GetPageCount(), 1);
}

// A cancelled wait is a failed page, at either end of it, never a page
// silently missing from a run that reports success.
TEST(FlowPages, CancellationFailsThePage) {
    PDFDoc doc = PagesNewDoc();
    ElementWriter writer;
    FlowToPDFStream out(doc, writer);
    out.SetPageMode(true);
    bool cancel = false;
    out.SetCancelCheck([&cancel]() { return cancel; });
    // The page is begun while the lock is free and cancel is false. Only then does the holder take
    // the lock, so the failure falls on EndPage.
    out.BeginPage(4000, 4000);
    PagesDrawSquare(out);
    {
        PagesLockHolder holder(doc);
        cancel = true;
        EXPECT_THROW(out.EndPage(), Layout::LayoutException);
        EXPECT_THROW(out.BeginPage(4000, 4000), Common::Exception);
    }
    // The page was open and drawn on, yet a page whose end failed does not reach the document.
    EXPECT_EQ(doc.GetPageCount(), 0);
    {
        PDFDoc other = PagesNewDoc();
        ElementWriter other_writer;
        FlowToPDFStream second(other, other_writer);
        second.SetPageMode(true);
        // The other end: a fresh document whose very first BeginPage has to wait and is cancelled.
        second.SetCancelCheck([]() { return true; });
        PagesLockHolder holder(other);
        try {
            second.BeginPage(4000, 4000);
            ADD_FAILURE() << "a cancelled page went through";
        } catch (const Layout::LayoutException& e) {
            EXPECT_NE(std::string(e.GetMessage()).find("cancelled"), std::string::npos) << e.GetMessage();
        }
        EXPECT_EQ(second.GetPageCount(), 0u);
    }
}

// Pages that add enough objects: each square gradient makes a pattern.
void PagesWriteGradientPages(FlowToPDFStream& out, int pages) {
    for (int i = 0; i < pages; ++i) {
        out.BeginPage(4000, 4000);
        Layout::GradientFill g;
        g.m_kind = Layout::GradientFill::eLinear;
        g.m_direction_x = 400;
        g.AddStop(0, 0xFFFF0000u);
        g.AddStop(1, 0xFF0000FFu);
        out.SetFillGradient(g);
        PagesDrawSquare(out);
        out.EndPage();
    }
}

TEST(FlowPages, PeriodicSaveNeverWritesTheInputFile) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf (qpdf)");
    if (!support::HaveTool("pdfinfo")) KZR_SKIP_MISSING("pdfinfo (poppler-utils)");
    support::ScratchDir dir("kzr-flowsave");
    const std::string original = PagesEmptyPdf();
    const std::string input = dir.Write("input.pdf", original);
    const std::string saved = dir.File("saved.pdf");
    {
        // Opened from a file, not from memory as elsewhere, so that there is an input the periodic
        // save could hit.
        PDFDoc doc(UString::FromStdStringUtf8(input));
        ElementWriter writer;
        FlowToPDFStream out(doc, writer);
        out.SetPageMode(true);
        out.SetPeriodicSave(UString::FromStdStringUtf8(saved), 3);
        ASSERT_TRUE(out.IsPeriodicSaveOn());
        PagesWriteGradientPages(out, 3);
        // A save that is refused turns the feature off and leaves a message, as the next test
        // shows, so still being on means that none was.
        EXPECT_TRUE(out.IsPeriodicSaveOn()) << out.GetPeriodicSaveError();
        EXPECT_GT(out.GetSavedObjectCount(), 0u);
    }
    EXPECT_EQ(support::ReadFile(input), original);
    // Save is never called in this test: the file and its three pages come from the periodic save
    // alone.
    const auto check = support::RunCommand({"qpdf", "--check", saved});
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(PagesInfoValue(PagesInfo(saved), "Pages"), "3");
}

TEST(FlowPages, PeriodicSaveRefusesTheInputAndWaitsForItsThreshold) {
    support::ScratchDir dir("kzr-flowsave");
    const std::string original = PagesEmptyPdf();
    const std::string input = dir.Write("input.pdf", original);
    {
        PDFDoc doc(UString::FromStdStringUtf8(input));
        ElementWriter writer;
        FlowToPDFStream out(doc, writer);
        out.SetPageMode(true);
        // The same file under another name is still the input.
        out.SetPeriodicSave(UString::FromStdStringUtf8(dir.File("./input.pdf")), 1);
        PagesWriteGradientPages(out, 2);
        EXPECT_FALSE(out.IsPeriodicSaveOn());
        EXPECT_NE(out.GetPeriodicSaveError().find("input"), std::string::npos) << out.GetPeriodicSaveError();
    }
    EXPECT_EQ(support::ReadFile(input), original);
    {
        PDFDoc doc(UString::FromStdStringUtf8(input));
        ElementWriter writer;
        FlowToPDFStream out(doc, writer);
        out.SetPageMode(true);
        // No threshold is given, so the default applies, and two small pages do not reach it.
        out.SetPeriodicSave(UString::FromStdStringUtf8(dir.File("later.pdf")));
        PagesWriteGradientPages(out, 2);
        EXPECT_TRUE(out.IsPeriodicSaveOn());
    }
    // The whole directory is compared, so a temporary file left behind would fail the test as much
    // as a later.pdf.
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"input.pdf"}));
}

}  // namespace
}  // namespace kzr::PDF

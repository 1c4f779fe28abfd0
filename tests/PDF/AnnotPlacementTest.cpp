// Placing annotation appearances on their page, and page iteration while a
// linearized file is still arriving.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Common/ByteRange.h"
#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Destination.h"
#include "PDF/Download/DownloadPageIterator.h"
#include "PDF/Download/LinearDownloader.h"
#include "PDF/Optimizer.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/DownloadTestState.h"
#include "PDFTestUtil.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {
namespace {

using testing::ObjOf;
using testing::OpenObjects;

// Page 3 (crop box 0 0 200 200) and the annotations and forms given.
PDFDoc AnnotDoc(std::map<unsigned, std::string> objects) {
    // Objects 2 and 3 are assigned after the caller's, so entries passed under these numbers are
    // replaced. The page has no /CropBox, in which case its /MediaBox serves as the crop box.
    objects[2] = "<< /Type /Pages /Count 1 /Kids [3 0 R] >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";
    return OpenObjects(objects);
}

// Makes the text of a form stream. The entries go into its dictionary, so a test chooses /BBox and
// /Matrix itself, and an empty string leaves both out. The content is a bare move without
// painting, since these tests look at placement and not at drawing.
std::string Form(const std::string& entries) {
    return "<< /Type /XObject /Subtype /Form " + entries + " /Length LEN >>\nstream\n0 0 m\nendstream";
}

// Mult changes its arguments in place. x and y are the function's own copies, so they hold the
// mapped point afterwards and the caller's values stay as they were.
void ExpectPoint(const Common::Matrix2D& m, double x, double y, double ex, double ey) {
    m.Mult(x, y);
    EXPECT_NEAR(x, ex, 1e-9);
    EXPECT_NEAR(y, ey, 1e-9);
}

TEST(AnnotPlacement, QuarterTurnFormMapsOntoTheRectangle) {
    // The rectangle's corners are given in reverse and have to be put in order first: 100 to 120
    // across, 100 to 110 up. The form's matrix sends (x, y) to (-y, x), which turns the 10 by 20
    // box into one from -20 to 0 across and 0 to 10 up. That already has the rectangle's size, so
    // what remains is a shift by (120, 100).
    PDFDoc doc = AnnotDoc({{20, "<< /Subtype /Square /Rect [120 110 100 100] /AP << /N 21 0 R >> >>"},
                           {21, Form("/BBox [0 0 10 20] /Matrix [0 1 -1 0 0 0]")}});
    Common::Matrix2D m;
    Rect visible;
    SDF::Obj* form = ProcessAnnotation(Page(ObjOf(doc, 3)), Annot(ObjOf(doc, 20)), m, visible, nullptr);
    ASSERT_EQ(form, ObjOf(doc, 21)->Resolve(true));
    // The box's corners land on the rectangle's: (0,0) and (10,20) on the
    // right edge after the turn, (0,20) and (10,0) on the left.
    ExpectPoint(m, 0, 0, 120, 100);
    ExpectPoint(m, 10, 0, 120, 110);
    ExpectPoint(m, 0, 20, 100, 100);
    ExpectPoint(m, 10, 20, 100, 110);
    // The visible box is in the form's coordinates, before its matrix. It reaches up to 20, the
    // height of the /BBox, although the rectangle on the page is 10 high.
    EXPECT_EQ(visible.x1, 0);
    EXPECT_EQ(visible.y2, 20);
}

TEST(AnnotPlacement, VisibleBoxIsLimitedToTheCropBox) {
    // Half of the rectangle lies right of the crop box; the form is scaled
    // by 2 into the rectangle.
    PDFDoc doc = AnnotDoc({{20, "<< /Subtype /Stamp /Rect [180 0 220 20] /AP << /N 21 0 R >> >>"},
                           {21, Form("/BBox [0 0 20 10]")}});
    Common::Matrix2D m;
    Rect visible;
    ASSERT_NE(ProcessAnnotation(Page(ObjOf(doc, 3)), Annot(ObjOf(doc, 20)), m, visible, nullptr), nullptr);
    EXPECT_DOUBLE_EQ(visible.x1, 0);
    // The page ends at 200 and the form starts at 180 with a scale of 2, so (200 - 180) / 2 = 10
    // units of its width of 20 remain. The limit is expressed in form units, not page units.
    EXPECT_DOUBLE_EQ(visible.x2, 10);
    EXPECT_DOUBLE_EQ(visible.y1, 0);
    EXPECT_DOUBLE_EQ(visible.y2, 10);
}

TEST(AnnotPlacement, NoRotateStaysUprightOnATurnedPage) {
    // A 40 x 20 form on the rectangle 50 100 90 120, flag 16 (NoRotate):
    // turned back about the upper-left corner (50, 120) against the page's
    // /Rotate, so that on the shown page it reads upright from that corner.
    // Without the flag, or on an unturned page, it fills its rectangle.
    struct Case {
        const char* what;
        int rotate;
        int flags;
        double x0, y0;  // where the form's (0, 0) lands
        // For the page turned 90, (40, 0) would land on (90, 100) without the flag, which is (40,
        // -20) from the corner (50, 120). A quarter turn counterclockwise makes that (20, 40),
        // giving (70, 160). The other turned rows follow the same way with two and three quarter
        // turns.
        double x1, y1;  // and its (40, 0)
    } cases[] = {
        {"page turned 90", 90, 16, 70, 120, 70, 160},
        {"page turned 180", 180, 16, 50, 140, 10, 140},
        {"page turned 270", 270, 16, 30, 120, 30, 80},
        {"page not turned", 0, 16, 50, 100, 90, 100},
        {"no flag", 90, 4, 50, 100, 90, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The objects are put together here and not through AnnotDoc, which would overwrite page 3
        // and with it the /Rotate entry under test.
        std::map<unsigned, std::string> objects;
        objects[20] = "<< /Subtype /Square /F " + std::to_string(c.flags) +
                      " /Rect [50 100 90 120] /AP << /N 21 0 R >> >>";
        objects[21] = Form("/BBox [0 0 40 20]");
        objects[2] = "<< /Type /Pages /Count 1 /Kids [3 0 R] >>";
        objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Rotate " + std::to_string(c.rotate) +
                     " >>";
        PDFDoc doc = OpenObjects(objects);
        Common::Matrix2D m;
        Rect visible;
        ASSERT_NE(ProcessAnnotation(Page(ObjOf(doc, 3)), Annot(ObjOf(doc, 20)), m, visible, nullptr), nullptr);
        ExpectPoint(m, 0, 0, c.x0, c.y0);
        ExpectPoint(m, 40, 0, c.x1, c.y1);
        // The upper-left corner keeps its place.
        ExpectPoint(m, 0, 20, 50, 120);
        // The turned box still lies inside the page in each case, for example 50 to 70 by 120 to
        // 160 at 90 degrees, so nothing is cut off and the full 40 by 20 of the form stays
        // visible.
        EXPECT_DOUBLE_EQ(visible.Width(), 40);
        EXPECT_DOUBLE_EQ(visible.Height(), 20);
    }

    // Turned off the page: nothing to draw.
    PDFDoc off = OpenObjects({{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
                              {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Rotate 180 >>"},
                              {20, "<< /Subtype /Square /F 16 /Rect [0 180 40 200] /AP << /N 21 0 R >> >>"},
                              {21, Form("/BBox [0 0 40 20]")}});
    Common::Matrix2D m;
    Rect visible;
    // The rectangle itself is on the page, 0 to 40 by 180 to 200. Half a turn about its upper-left
    // corner (0, 200) moves it to -40 to 0 by 200 to 220, which touches the page at that corner
    // alone. Testing the unturned rectangle against the crop box would wrongly keep it.
    EXPECT_EQ(ProcessAnnotation(Page(ObjOf(off, 3)), Annot(ObjOf(off, 20)), m, visible, nullptr), nullptr);
}

TEST(AnnotPlacement, AnnotationsThatContributeNothing) {
    // Each case must end in a null form and not in an exception, so that a page with a damaged
    // annotation can still be processed. The collapsed and empty boxes leave no extent to scale to
    // the rectangle, and in the overflow case 1e308 times 10 exceeds the range of a double.
    struct Case {
        const char* what;
        std::string annot;
        std::string form;
    } cases[] = {
        {"outside the crop box", "<< /Subtype /Square /Rect [300 300 310 310] /AP << /N 21 0 R >> >>",
         Form("/BBox [0 0 10 10]")},
        {"box collapsed to a line by the matrix", "<< /Subtype /Square /Rect [10 10 20 20] /AP << /N 21 0 R >> >>",
         Form("/BBox [0 0 10 10] /Matrix [1 0 0 0 0 0]")},
        {"empty box", "<< /Subtype /Square /Rect [10 10 20 20] /AP << /N 21 0 R >> >>", Form("/BBox [5 0 5 10]")},
        {"no appearance, no scratch document", "<< /Subtype /Square /Rect [10 10 20 20] >>", Form("")},
        {"state not in the appearance dictionary",
         "<< /Subtype /Widget /Rect [10 10 20 20] /AS /On /AP << /N << /Off 21 0 R >> >> >>", Form("")},
        {"no usable rectangle", "<< /Subtype /Square /Rect [10 10 20] /AP << /N 21 0 R >> >>", Form("")},
        {"box with a name", "<< /Subtype /Square /Rect [10 10 20 20] /AP << /N 21 0 R >> >>",
         Form("/BBox [0 0 /W 10]")},
        {"overflowing matrix", "<< /Subtype /Square /Rect [10 10 20 20] /AP << /N 21 0 R >> >>",
         Form("/BBox [0 0 10 10] /Matrix [1e308 0 0 1e308 1e308 0]")},
    };
    for (const Case& c : cases) {
        PDFDoc doc = AnnotDoc({{20, c.annot}, {21, c.form}});
        Common::Matrix2D m;
        Rect visible;
        // The last argument is null, so there is no document in which a missing appearance could
        // be generated. That is what makes the annotation without /AP come out empty here, in
        // contrast to GeneratedAppearanceGoesToTheScratchDocument.
        EXPECT_EQ(ProcessAnnotation(Page(ObjOf(doc, 3)), Annot(ObjOf(doc, 20)), m, visible, nullptr), nullptr)
            << c.what;
    }
}

// Counts the calls of the generator. It sits at namespace scope because the framework holds plain
// functions, which cannot capture a test's local variable; the test sets it back to 0 before use.
int g_generated = 0;
// Gives the stream a /BBox of 0 0 10 10, the least that placement needs to work with. The
// expectation on active_only checks that ProcessAnnotation asks for the refresh with ActiveOnly
// switched on.
void FakeGenerator(SDF::Obj*, SDF::Obj* stream, bool active_only) {
    ++g_generated;
    EXPECT_TRUE(active_only);
    auto* box = new SDF::Array(4);
    for (double v : {0.0, 0.0, 10.0, 10.0}) box->PushBack(new SDF::Number(v));
    stream->Put(SDF::Name("BBox"), box);
}
// Adapts the framework's refresh signature to the generator: the options are read through the
// wrapper, so the flag seen by the generator is the one the caller stored there.
void FakeRefresh(const Annot& annot, AppearanceRefreshOptions& options, SDF::Obj* target) {
    FakeGenerator(annot.GetSDFObj(), target, options.GetActiveOnly());
}
const AppearanceFramework kFakeFramework{&FakeRefresh, nullptr};

TEST(AnnotPlacement, GeneratedAppearanceGoesToTheScratchDocument) {
    // Object 20 is an ordinary annotation without an appearance. The others must be passed over:
    // 21 for its subtype, 22 and 23 for the flags 2 (Hidden) and 1 (Invisible).
    PDFDoc doc = AnnotDoc({{20, "<< /Subtype /Square /Rect [10 10 20 20] >>"},
                           {21, "<< /Subtype /Popup /Rect [10 10 20 20] >>"},
                           {22, "<< /Subtype /Square /Rect [10 10 20 20] /F 2 >>"},
                           {23, "<< /Subtype /Square /Rect [10 10 20 20] /F 1 >>"}});
    PDFDoc scratch = AnnotDoc({});
    // The framework is a setting shared by the whole process. The previous one is kept so that the
    // last line can put it back for the tests that follow.
    const AppearanceFramework* previous = SetAppearanceFramework(&kFakeFramework);
    g_generated = 0;
    Common::Matrix2D m;
    Rect visible;
    const Page page(ObjOf(doc, 3));
    for (UInt32 skipped : {21u, 22u, 23u}) {
        EXPECT_EQ(ProcessAnnotation(page, Annot(ObjOf(doc, skipped)), m, visible, scratch.GetSDFDoc()), nullptr);
    }
    // A null result alone would not show that the generator was left alone, so the count is
    // checked before the ordinary annotation is tried.
    EXPECT_EQ(g_generated, 0);
    SDF::Obj* form = ProcessAnnotation(page, Annot(ObjOf(doc, 20)), m, visible, scratch.GetSDFDoc());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(g_generated, 1);
    // The new form belongs to the scratch document, so the document being shown is not given an
    // appearance it did not have.
    EXPECT_EQ(form->GetDoc(), scratch.GetSDFDoc());
    // The generated box of 10 by 10 has the size of the rectangle, so the form is shifted by (10,
    // 10) without scaling.
    ExpectPoint(m, 10, 10, 20, 20);
    SetAppearanceFramework(previous);
}

// --- Download page iteration -------------------------------------------------

using Download::AddChunksFromRange;
using Download::DownloadPageIterator;
using Download::DownloadPages;
using Download::DownloadState;

TEST(DownloadChunks, RangesToChunkOffsets) {
    struct Case {
        UInt64 start, length;
        // Offsets of the chunks' first bytes, not chunk numbers. Bytes 1023 and 1024 fall on both
        // sides of a border and need chunks 0 and 1024; 3000 bytes from 0 end at byte 2999, inside
        // the chunk at 2048.
        std::set<UInt64> expected;
    } cases[] = {
        {1000, 1, {0}}, {1024, 1024, {1024}}, {1000, 0, {}}, {1023, 2, {0, 1024}}, {0, 3000, {0, 1024, 2048}},
    };
    for (const Case& c : cases) {
        std::set<UInt64> chunks;
        // A null arrival list means that nothing is known to have arrived, so every chunk the
        // range touches is added.
        AddChunksFromRange(chunks, ByteRange(c.start, c.length), nullptr, 1024);
        EXPECT_EQ(chunks, c.expected) << c.start << "+" << c.length;
    }
    std::set<UInt64> chunks;
    // The size is used to divide the file into chunks, so zero cannot be worked with and is
    // refused as soon as there is a byte to fetch.
    EXPECT_THROW(AddChunksFromRange(chunks, ByteRange(0, 1), nullptr, 0), Common::Exception);
    // A zero length is nothing to do, whatever the size.
    EXPECT_NO_THROW(AddChunksFromRange(chunks, ByteRange(0, 0), nullptr, 0));
}

TEST(DownloadChunks, ArrivedChunksAndTheEndOfTheFile) {
    // One flag per chunk of 1024 bytes, which also fixes the end of the file at 4 x 1024 = 4096.
    // The chunks at 0 and 2048 are there already.
    const std::vector<UInt8> arrived = {1, 0, 1, 0};
    std::set<UInt64> chunks;
    {
        Common::WarningCapture warnings;
        // Ends exactly at the end of the file, which is still within it and must not warn.
        AddChunksFromRange(chunks, ByteRange(0, 4096), &arrived, 1024);
        EXPECT_EQ(warnings.Count(), 0u);
    }
    EXPECT_EQ(chunks, (std::set<UInt64>{1024, 3072}));
    // The function adds to the set it is given, so the earlier result has to be removed first.
    chunks.clear();
    Common::WarningCapture warnings;
    // Start plus length does not fit in 64 bits: the sum would wrap round to 2047, below the
    // start. The range has to be cut at 4096 without relying on that sum, which leaves the chunks
    // at 2048, already arrived, and 3072.
    AddChunksFromRange(chunks, ByteRange(2048, ~UInt64{0}), &arrived, 1024);
    EXPECT_TRUE(warnings.Contains("Download request goes beyond the end of the file"));
    EXPECT_EQ(chunks, (std::set<UInt64>{3072}));
}

// Four pages 3 to 6; the hints know them, pages 1 and 2 have arrived.
struct DownloadFixture {
    // The order of the members matters: pages is built from doc and from the address of state, so
    // both must be declared before it and outlive it.
    PDFDoc doc;
    DownloadState state;
    DownloadPages pages;

    // The count goes into the page tree and into the hints alike. /Kids lists four pages whatever
    // it is, so a count of 1 gives a document that ends after its first page.
    explicit DownloadFixture(int count = 4)
        : doc(OpenObjects({{2, "<< /Type /Pages /Count " + std::to_string(count) + " /Kids [3 0 R 4 0 R 5 0 R 6 0 R] >>"},
                           {3, "<< /Type /Page /Parent 2 0 R >>"},
                           {4, "<< /Type /Page /Parent 2 0 R >>"},
                           {5, "<< /Type /Page /Parent 2 0 R >>"},
                           {6, "<< /Type /Page /Parent 2 0 R >>"}})),
          pages(*doc.GetSDFDoc(), &state) {
        // The arrival flags are indexed by page number, with entry 0 unused. The state is filled
        // after pages was built, which works because pages holds a pointer to it.
        testing::FillHintedDownload(state, {3, 4, 5, 6}, {0, 1, 1, 0, 0}, UInt32(count));
    }
};

TEST(DownloadPagesTest, ArrivedPagesPlaceholdersAndNumbers) {
    DownloadFixture f;
    // Page numbers start at 1, so 0 and 5 lie just outside the four pages and give null, unlike a
    // page that exists but has not arrived.
    EXPECT_EQ(f.pages.GetDownloadPage(0), nullptr);
    EXPECT_EQ(f.pages.GetDownloadPage(5), nullptr);
    EXPECT_EQ(f.pages.GetDownloadPage(1), ObjOf(f.doc, 3));
    // Page 3 has not arrived, so a placeholder comes back. It is a direct object, which is how a
    // caller can tell it from a real page. Asking again must give the same one, and page 4 must
    // have its own.
    SDF::Obj* waiting = f.pages.GetDownloadPage(3);
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(waiting->IsIndirect());
    EXPECT_EQ(f.pages.GetDownloadPage(3), waiting);
    EXPECT_NE(f.pages.GetDownloadPage(4), waiting);

    // The numbers come from the hints, so pages 3 and 4 are found before they arrive. The page
    // tree node, object 2, is not a page and gives 0.
    for (UInt32 n = 1; n <= 4; ++n) EXPECT_EQ(f.pages.GetDownloadPageNumber(ObjOf(f.doc, 2 + n)), n) << n;
    EXPECT_EQ(f.pages.GetDownloadPageNumber(ObjOf(f.doc, 2)), 0u);

    // With a null state there is no download to ask, so even page 1, whose object is in the
    // document, is not answered.
    DownloadPages none(*f.doc.GetSDFDoc(), nullptr);
    EXPECT_EQ(none.GetDownloadPage(1), nullptr);
    EXPECT_EQ(none.GetDownloadPageNumber(ObjOf(f.doc, 3)), 0u);
}

// While the file arrives, a destination on a hinted page that has not
// arrived gets the hints' number, even before the page tree holds it.
TEST(DownloadPagesTest, DestinationPageNumbersDuringTheDownload) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 4 /Kids [3 0 R 4 0 R 5 0 R] >>"},
                              {3, "<< /Type /Page /Parent 2 0 R >>"},
                              {4, "<< /Type /Page /Parent 2 0 R >>"},
                              {5, "<< /Type /Page /Parent 2 0 R >>"},
                              {7, "<< /Type /Page >>"},
                              {20, "[7 0 R /Fit]"},
                              {21, "[5 0 R /Fit]"},
                              {22, "[3 0 R /Fit]"},
                              {23, "[4 /Fit]"},
                              {24, "[/Name /Fit]"}});
    DownloadState state;
    // The hints name object 7 as page 4, while /Kids stops after object 5. Object 7 is thus a page
    // that the hints know and the tree does not.
    testing::FillHintedDownload(state, {3, 4, 5, 7}, {0, 1, 1, 0, 0}, 4);
    DownloadPages pages(*doc.GetSDFDoc(), &state);
    DownloadPages none(*doc.GetSDFDoc(), nullptr);
    struct Case {
        UInt32 dest;
        // Expected numbers with a running download and without one. 0 stands for a page that could
        // not be found in the tree, -1 for a destination that names no page. The index in [4 /Fit]
        // counts from 0, hence page 5.
        int downloading, plain;
    } cases[] = {
        {20, 4, 0},    // hinted page 4, not in the tree yet
        {21, 3, 3},    // hinted page 3, not arrived
        {22, 1, 1},    // arrived: the page tree answers
        {23, 5, 5},    // a page index
        {24, -1, -1},  // no page
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Destination::GetPageNumber(ObjOf(doc, c.dest), pages), c.downloading) << c.dest;
        EXPECT_EQ(Destination::GetPageNumber(ObjOf(doc, c.dest), none), c.plain) << c.dest;
        // Leaving the pages out must give the same answer as passing pages without a download
        // state.
        EXPECT_EQ(Destination::GetPageNumber(ObjOf(doc, c.dest)), c.plain) << c.dest;
    }
    // Once page 4 has arrived, the page tree decides.
    state.m_page_arrived[4] = 1;
    // Object 7 is still missing from /Kids, so the tree does not find it and the answer drops from
    // 4 to 0: the hints serve only until the page has arrived.
    EXPECT_EQ(Destination::GetPageNumber(ObjOf(doc, 20), pages), 0);
}

TEST(DownloadPagesTest, RemappedPageOrder) {
    DownloadFixture f;
    f.state.m_page_map = {{1, 2}, {2, 1}};
    // The map is applied before the hints are consulted: page 1 maps to entry 2, which is object
    // 4.
    EXPECT_EQ(f.pages.GetDownloadPage(1), ObjOf(f.doc, 4));
    EXPECT_EQ(f.pages.GetDownloadPage(2), ObjOf(f.doc, 3));
    // Unmapped numbers have no page data.
    EXPECT_FALSE(f.pages.GetDownloadPage(3)->IsIndirect());
}

TEST(DownloadPageIteratorTest, SteppingAndRefusedTreeOperations) {
    DownloadFixture f;
    DownloadPageIterator it(f.pages, 3);
    it.increment();
    EXPECT_EQ(it.GetPageNumber(), 4);
    it.increment();
    // Stepping past the last page leads to number 0, the end position. One step further is
    // refused.
    EXPECT_EQ(it.GetPageNumber(), 0);
    try {
        it.increment();
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Invalid Increment Operation");
    }
    // The refused step left the iterator at the end, from where stepping back reaches the last
    // page.
    it.decrement();
    EXPECT_EQ(it.GetPageNumber(), 4);
    DownloadPageIterator first(f.pages, 1);
    EXPECT_EQ(first.Current().GetSDFObj(), ObjOf(f.doc, 3));
    try {
        first.decrement();
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Invalid Decrement Operation");
    }
    // The index plays no part in the refusal: values below, at and beyond the usual bounds get the
    // same message, because the page tree may be incomplete during a download.
    for (int index : {-1, 0, 5}) {
        try {
            first.GetKidsIndex(index);
            FAIL();
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "This operation is not permitted when downloader is running");
        }
    }
    EXPECT_THROW(first.RemoveEntry(), Common::Exception);
    EXPECT_THROW(first.GetKidsIndexStackSize(), Common::Exception);

    // Clone returns a new object that the caller must delete, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<iPageIteratorImpl> copy(first.Clone());
    EXPECT_TRUE(copy->IsEqual(first));
    copy->Advance(2);
    EXPECT_EQ(copy->GetPageNumber(), 3);
    // The copy moved from page 1 to page 3 while first stayed, so the two share no position.
    EXPECT_FALSE(copy->IsEqual(first));
    // Numbers of 0 and below all mean the end position, so iterators built from 0 and -3 compare
    // equal.
    EXPECT_TRUE(DownloadPageIterator(f.pages, 0).IsEqual(DownloadPageIterator(f.pages, -3)));
}

TEST(DownloadPageIteratorTest, BackFromTheEndOfAOnePageDocument) {
    DownloadFixture f(1);
    DownloadPageIterator end(f.pages, 0);
    // Stepping back from the end goes to the page count, here 1, and not to the four entries in
    // /Kids.
    end.decrement();
    EXPECT_EQ(end.GetPageNumber(), 1);
    EXPECT_EQ(end.Current().GetSDFObj(), ObjOf(f.doc, 3));
}

}  // namespace
}  // namespace kzr::PDF

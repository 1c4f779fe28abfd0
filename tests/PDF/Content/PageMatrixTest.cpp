/*
 * Checks how a page's boxes and /Rotate become its crop box and its default matrix, first against
 * worked-out values and then against the transform mutool prints for the same page. The table
 * tests build a small PDF in memory from dictionary entries, open it and query object 3. The
 * mutool tests give the same file to both programs, from a scratch directory or from the corpus.
 * The default matrix has y pointing up and mutool's has y pointing down, so the comparison flips
 * ours over the displayed height first.
 */
#include "PDF/Content/PageMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "CorpusManifest.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/PDFTestUtil.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using Common::Matrix2D;

// One page (object 3) with the given entries under a page-tree node (object
// 2) with its own; content 4 strokes one line and sets no matrix, so the
// first transform a tracer prints is the page's own.
std::string OnePage(const std::string& page_entries, const std::string& node_entries = "") {
    // The entries are pasted in as written, so a case can leave out /MediaBox or put a key on the
    // parent node to test inheritance.
    return testing::ObjectsFile({
        {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] " + node_entries + " >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + page_entries + " >>"},
        {4, "<< /Length LEN >>\nstream\n0 0 m 1 1 l S\nendstream"},
    });
}

PDFDoc Open(const std::string& bytes) { return PDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size()); }

Page PageOf(PDFDoc& doc) { return Page(testing::ObjOf(doc, 3)); }

// Corners are compared in stored order, so a box returned with its corners swapped fails even when
// it covers the same area.
void ExpectRect(const Rect& r, double x1, double y1, double x2, double y2) {
    EXPECT_DOUBLE_EQ(r.x1, x1);
    EXPECT_DOUBLE_EQ(r.y1, y1);
    EXPECT_DOUBLE_EQ(r.x2, x2);
    EXPECT_DOUBLE_EQ(r.y2, y2);
}

// The default tolerance suits values computed in memory; the mutool comparisons pass 1e-4 because
// their numbers are read back from printed text.
void ExpectMatrixNear(const Matrix2D& m, const Matrix2D& want, double tol = 1e-9) {
    EXPECT_NEAR(m.a, want.a, tol);
    EXPECT_NEAR(m.b, want.b, tol);
    EXPECT_NEAR(m.c, want.c, tol);
    EXPECT_NEAR(m.d, want.d, tol);
    EXPECT_NEAR(m.h, want.h, tol);
    EXPECT_NEAR(m.v, want.v, tol);
}

// Two fallbacks differ here: a crop box without area or with too few numbers gives way to the
// media box, while one with area that misses the media box is returned unclipped. A media box
// without width is widened at x2, so [50 0 50 792] gives 50 to 50.0001.
TEST(PageCropBoxTest, CropBoxIsClippedToTheMediaBoxOrFallsBackToIt) {
    struct Case {
        const char* page;
        const char* node;
        double x1, y1, x2, y2;
    } cases[] = {
        {"/MediaBox [0 0 200 400] /CropBox [0 0 300 300]", "", 0, 0, 200, 300},
        {"/MediaBox [0 0 200 400] /CropBox [300 300 0 0]", "", 0, 0, 200, 300},
        {"/MediaBox [0 0 200 400]", "", 0, 0, 200, 400},
        {"/MediaBox [0 0 200 400] /CropBox [10 20]", "", 0, 0, 200, 400},
        // Wholly outside, with a size: the crop box as written.
        {"/MediaBox [0 0 200 400] /CropBox [700 900 500 800]", "", 700, 900, 500, 800},
        // Touching the media box only on an edge is no overlap either.
        {"/MediaBox [0 0 200 400] /CropBox [200 0 300 100]", "", 200, 0, 300, 100},
        // Zero width: the media box.
        {"/MediaBox [0 0 200 400] /CropBox [10 10 10 50]", "", 0, 0, 200, 400},
        {"/MediaBox [0 0 0 792] /CropBox [10 10 10 50]", "", 0, 0, 0.0001, 792},
        {"/MediaBox [50 0 50 792] /CropBox [10 10 10 50]", "", 50, 0, 50.0001, 792},
        {"/MediaBox [0 0 200 400]", "/CropBox [5 5 100 100]", 5, 5, 100, 100},
        {"", "/MediaBox [0 0 300 300] /CropBox [-10 -10 100 100]", 0, 0, 100, 100},
        {"/CropBox [0 0 100 100]", "", 0, 0, 100, 100},  // media box missing: Letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " | " + c.node);
        PDFDoc doc = Open(OnePage(c.page, c.node));
        ExpectRect(PageOf(doc).GetCropBox(), c.x1, c.y1, c.x2, c.y2);
    }
}

// The crop box [10 20 110 220] (100 wide, 200 high) turned by each /Rotate.
TEST(PageDefaultMatrixTest, EachRotationTurnsTheBoxToTheOrigin) {
    // The rows fix how an angle is reduced: the fraction is dropped (90.9 acts as 90), whole turns
    // are taken out (450 acts as 90, -90 as 270), and what is then no multiple of 90, or no number
    // at all, counts as 0.
    struct Case {
        const char* rotate;
        Matrix2D want;
    } cases[] = {
        {"", Matrix2D(1, 0, 0, 1, -10, -20)},
        {"/Rotate 0", Matrix2D(1, 0, 0, 1, -10, -20)},
        {"/Rotate 90", Matrix2D(0, -1, 1, 0, -20, 110)},
        {"/Rotate 180", Matrix2D(-1, 0, 0, -1, 110, 220)},
        {"/Rotate 270", Matrix2D(0, 1, -1, 0, 220, -10)},
        {"/Rotate -90", Matrix2D(0, 1, -1, 0, 220, -10)},
        {"/Rotate -270", Matrix2D(0, -1, 1, 0, -20, 110)},
        {"/Rotate 450", Matrix2D(0, -1, 1, 0, -20, 110)},
        {"/Rotate 90.9", Matrix2D(0, -1, 1, 0, -20, 110)},
        {"/Rotate -720", Matrix2D(1, 0, 0, 1, -10, -20)},
        {"/Rotate 45", Matrix2D(1, 0, 0, 1, -10, -20)},
        {"/Rotate 1", Matrix2D(1, 0, 0, 1, -10, -20)},
        {"/Rotate /East", Matrix2D(1, 0, 0, 1, -10, -20)},
        // Beyond the int range: reduced without overflow (1e20 = 80 mod 360).
        {"/Rotate 100000000000000000000", Matrix2D(1, 0, 0, 1, -10, -20)},
        {"/Rotate 3600000000090", Matrix2D(0, -1, 1, 0, -20, 110)},
        {"/Rotate -9999999999999999999999999999990", Matrix2D(1, 0, 0, 1, -10, -20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        // The crop box is written with its corners swapped, so each row also needs them put in
        // order before the box is moved to the origin.
        PDFDoc doc = Open(OnePage(std::string("/MediaBox [0 0 300 300] /CropBox [110 220 10 20] ") + c.rotate));
        // For 90 degrees x' = y - 20 and y' = 110 - x: corner (10, 20) goes to (0, 100) and (110,
        // 220) to (200, 0), a box 200 wide and 100 high.
        ExpectMatrixNear(GetDefaultMatrix(PageOf(doc)), c.want);
    }
}

TEST(PageDefaultMatrixTest, InheritedRotationAndOtherBoxKinds) {
    PDFDoc doc = Open(OnePage("/MediaBox [0 0 300 400] /TrimBox [10 10 110 210]", "/Rotate 90"));
    // Without a crop box the media box is turned, hence 300 as the offset; the trim box below
    // gives -10 and 110 from its own corners.
    ExpectMatrixNear(GetDefaultMatrix(PageOf(doc)), Matrix2D(0, -1, 1, 0, 0, 300));
    ExpectMatrixNear(GetDefaultMatrix(PageOf(doc), Page::e_trim), Matrix2D(0, -1, 1, 0, -10, 110));
    // A crop box outside the media box is turned as it stands.
    PDFDoc outside = Open(OnePage("/MediaBox [0 0 100 100] /CropBox [500 600 400 500] /Rotate 180"));
    ExpectMatrixNear(GetDefaultMatrix(PageOf(outside)), Matrix2D(-1, 0, 0, -1, 500, 600));
}

// The first "transform" a mutool trace prints: the page's matrix into its
// y-down device space.
bool FirstTracedTransform(const std::string& file, int page, Matrix2D& out) {
    // False covers a tool that did not run, a failing exit status, a trace without a transform and
    // fewer than six numbers; out may then be partly written.
    const support::CommandResult r =
        support::RunCommand({"mutool", "trace", file, std::to_string(page)}, support::ErrorOutput::e_discard);
    if (!r.ran || r.status != 0) return false;
    static const std::regex transform("transform=\"([^\"]*)\"");
    std::smatch m;
    if (!std::regex_search(r.output, m, transform)) return false;
    std::istringstream in(m[1].str());
    return static_cast<bool>(in >> out.a >> out.b >> out.c >> out.d >> out.h >> out.v);
}

// Our matrix with the y axis turned down over the displayed height: the
// device matrix a renderer at 72 dpi starts a page with.
Matrix2D DeviceMatrix(const Page& page) {
    // The product applies the default matrix first and the flip second. With 612 x 792 and /Rotate
    // 90 the displayed height is 612, and (0, 0) goes to (0, 612) and then to (0, 0).
    const double height = page.GetPageHeightRotated();
    return Matrix2D(1, 0, 0, -1, 0, height) * GetDefaultMatrix(page);
}

TEST(PageDefaultMatrixTest, AgreesWithMutoolOnRotatedAndCroppedPages) {
    if (!support::HaveTool("mutool")) KZR_SKIP_MISSING("mutool");
    const char* cases[] = {
        "/MediaBox [0 0 612 792]",
        "/MediaBox [0 0 612 792] /Rotate 90",
        "/MediaBox [0 0 612 792] /Rotate 180",
        "/MediaBox [0 0 612 792] /Rotate 270",
        "/MediaBox [0 0 612 792] /Rotate -90",
        "/MediaBox [0 0 612 792] /Rotate 450",
        "/MediaBox [0 0 612 792] /Rotate -540",
        "/MediaBox [0 0 612 792] /CropBox [50 60 400 500] /Rotate 90",
        "/MediaBox [0 0 612 792] /CropBox [400 500 50 60] /Rotate 270",
        "/MediaBox [0 0 612 792] /CropBox [-100 -100 300 300] /Rotate 180",
        "/MediaBox [100 200 500 700] /Rotate 270",
        "/MediaBox [500 700 100 200] /Rotate 90",
    };
    support::ScratchDir dir("kzr-page-matrix");
    for (const char* entries : cases) {
        SCOPED_TRACE(entries);
        const std::string bytes = OnePage(entries);
        const std::string file = dir.Write("page.pdf", bytes);
        Matrix2D traced;
        // An assertion, since comparing with a matrix that was not read would only add misleading
        // failures.
        ASSERT_TRUE(FirstTracedTransform(file, 1, traced));
        PDFDoc doc = Open(bytes);
        ExpectMatrixNear(DeviceMatrix(PageOf(doc)), traced, 1e-4);
    }
}

TEST(PageDefaultMatrixTest, AgreesWithMutoolOnCorpusPages) {
    if (!support::HaveTool("mutool")) KZR_SKIP_MISSING("mutool");
    const std::filesystem::path corpus = test::CorpusDir();
    if (corpus.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    // Pages whose content draws before it sets any matrix.
    const struct {
        const char* file;
        int pages;
    } files[] = {{"qpdf/rotated.pdf", 20}, {"qpdf/inherited-rotate.pdf", 1}, {"pdfjs/rotation.pdf", 2}};
    // Counts the turned pages, so that the test cannot pass on upright pages alone; at least 10 of
    // the 23 must have a rotation.
    int rotated = 0;
    for (const auto& f : files) {
        const std::string path = (corpus / f.file).string();
        PDFDoc doc(UString::FromStdStringUtf8(path));
        for (int n = 1; n <= f.pages; ++n) {
            SCOPED_TRACE(std::string(f.file) + " page " + std::to_string(n));
            Matrix2D traced;
            ASSERT_TRUE(FirstTracedTransform(path, n, traced));
            const Page page = doc.GetPageIterator(n).Current();
            ASSERT_TRUE(page.IsValid());
            if (page.GetRotation() != 0) ++rotated;
            ExpectMatrixNear(DeviceMatrix(page), traced, 1e-4);
        }
    }
    EXPECT_GE(rotated, 10);
}

}  // namespace
}  // namespace kzr::PDF

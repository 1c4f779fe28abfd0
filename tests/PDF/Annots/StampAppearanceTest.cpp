// The rubber stamp's generated appearance: caption and colours by name, the
// box and text numbers (text size and placement against the standard
// metrics of Helvetica-BoldOblique), the enlarging of small boxes, the box
// opacity, redrawing into the box of an old appearance and into a target,
// the stamp of its own design, bounded output for huge or damaged input;
// then the saved page checked by qpdf, rendered by pdftoppm and mutool
// (the stamp's colours inside its box) and read back by pdftotext.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Font/SubstTestSupport.h"
#include "SDF/SaveTestUtil.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "MarkupTestUtil.h"
#include "StampTestUtil.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Annots {
namespace {

using PDF::testing::ObjOf;
using namespace stamp_test;
using markup_test::EntryNumbers;

class StampAppearanceTest : public PDF::testing::SubstEnvironment {};

// The stamp's generator run with the target (none: a new stream).
RubberStamp RefreshStampInto(SDF::Obj* annot, SDF::Obj* target) {
    RubberStamp stamp(annot);
    AppearanceRefreshOptions options;
    options.SetRefreshTarget(target);
    stamp.RefreshAppearanceImpl(&options);
    return stamp;
}

// The stamp's new normal appearance, drawn without a target.
SDF::Obj* RefreshStamp(PDFDoc& doc) { return RefreshStampInto(ObjOf(doc, 10), nullptr).GetAppearance(); }

// A new empty stream of the scratch document, to draw into.
SDF::Obj* ScratchTarget(SDF::SDFDoc& scratch) {
    ElementWriter writer;
    writer.Begin(scratch, true);
    return writer.End();
}

const char kRedText[] = "1 0 0 rg";
const char kRedBox[] = "1 0.5882352941176471 0.7058823529411765 rg";
const char kBlueText[] = "0 0 1 rg";
const char kBlueBox[] = "0.7019607843137254 0.8509803921568627 1 rg";
const char kGreenText[] = "0.15 0.5 0 rg";
const char kGreenBox[] = "0.8431372549019608 0.9411764705882353 0.7843137254901961 rg";

TEST_F(StampAppearanceTest, NameGivesCaptionAndColourGroup) {
    struct Case {
        const char* name_entry;
        const char* caption_run;
        const char* text;
        const char* box;
    };
    const Case cases[] = {
        {"/Name /NotApproved", "(NOT APPROVED) Tj", kRedText, kRedBox},
        {"", "(DRAFT) Tj", kRedText, kRedBox},
        {"/Name /AsIs", "(AS IS) Tj", kRedText, kRedBox},
        {"/Name /TopSecret", "(TOP SECRET) Tj", kRedText, kRedBox},
        {"/Name /Experimental", "(EXPERIMENTAL) Tj", kBlueText, kBlueBox},
        {"/Name /Departmental", "(DEPARTMENTAL) Tj", kBlueText, kBlueBox},
        {"/Name /ForPublicRelease", "(FOR PUBLIC RELEASE) Tj", kGreenText, kGreenBox},
        {"/Name /Approved", "(APPROVED) Tj", kGreenText, kGreenBox},
        // Names outside the table: the green group, and the caption made
        // the same way; the table is case-sensitive.
        {"/Name /MyStamp", "(MY STAMP) Tj", kGreenText, kGreenBox},
        {"/Name /draft", "(DRAFT) Tj", kGreenText, kGreenBox},
        {"/Name /A#28b#29x#5C", "(A\\(B\\)X\\\\) Tj", kGreenText, kGreenBox},
    };
    for (const Case& c : cases) {
        PDFDoc doc = StampPageDoc(std::string(c.name_entry) + " /Rect [50 50 250 100]");
        const std::string content = ContentLines(RefreshStamp(doc));
        EXPECT_TRUE(HasLine(content, c.caption_run)) << c.name_entry << "\n" << content;
        const std::size_t box = content.find(std::string("\n") + c.box + "\n");
        const std::size_t text = content.find(std::string("\n") + c.text + "\n");
        EXPECT_NE(box, std::string::npos) << c.name_entry << "\n" << content;
        EXPECT_NE(text, std::string::npos) << c.name_entry << "\n" << content;
        EXPECT_LT(box, text) << c.name_entry;
    }
}

// NotApproved on 100 x 30: radius 3, and the text size and place from the
// standard widths of Helvetica-BoldOblique (N 722, O 778, T 611, space
// 278, A 722, P 667, R 722, V 667, E 667, D 722: 8001 units) and its
// descent of 207 units.
TEST_F(StampAppearanceTest, BoxAndTextNumbersOfAStandardStamp) {
    PDFDoc doc = StampPageDoc("/Name /NotApproved /Rect [50 50 150 80]");
    SDF::Obj* ap = RefreshStamp(doc);
    ASSERT_NE(ap, nullptr);
    const std::string content = ContentLines(ap);
    for (const char* line : {"0 0 0 RG", "1 w", "53 50 m", "147 50 l",
                             "148.65685424949237 50 150 51.34314575050762 150 53 c", "150 77 l", "53 80 l",
                             "50 53 l", "h", "B", "0 Tr", "BT", "(NOT APPROVED) Tj", "ET"}) {
        EXPECT_TRUE(HasLine(content, line)) << line << "\n" << content;
    }
    // The first size that fits (29.7 shrunk by 5 % at a time), shrunk once
    // more.
    double t = 0.99 * 30;
    do {
        t *= 0.95;
    } while (8.001 * t > 100 || 1.2 * t > 30);
    const double z = 0.95 * t;
    double size = 0, tx = 0, ty = 0;
    std::sscanf(content.substr(content.find("\n/F")).c_str(), "\n/%*s %lf Tf", &size);
    std::sscanf(content.substr(content.find("\n1 0 0 1 ")).c_str(), "\n1 0 0 1 %lf %lf Tm", &tx, &ty);
    EXPECT_NEAR(size, z, 1e-9);
    EXPECT_NEAR(tx, 100 - 8.001 * t / 2, 1e-9);
    EXPECT_NEAR(ty, 65 - (1.2 * t / 2 - 0.207 * z), 1e-9);

    EXPECT_EQ(GsOpacities(ap), (std::vector<std::string>{"1 0.5", "1 1"}));
    EXPECT_EQ(EntryNumbers(ap, "BBox"), "50 50 150 80");
    EXPECT_EQ(EntryNumbers(ap, "Matrix"), "1 0 0 1 0 0");
    EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "Rect"), "50 50 150 80");
    SDF::Obj* fonts = ap->FindObj(SDF::Name("Resources"))->FindObj(SDF::Name("Font"));
    ASSERT_EQ(fonts->Size(), 1u);
    SDF::Obj* font = fonts->DictBegin()->second;
    EXPECT_STREQ(font->FindObj(SDF::Name("BaseFont"))->GetName(), "Helvetica-BoldOblique");
    EXPECT_STREQ(font->FindObj(SDF::Name("Subtype"))->GetName(), "Type1");
    EXPECT_EQ(font->FindObj(SDF::Name("FontDescriptor")), nullptr);
}

TEST_F(StampAppearanceTest, SmallBoxesAreEnlargedFromTheirLowerLeftCorner) {
    struct Case {
        const char* rect;
        const char* bbox;
        const char* first_point;
    };
    const Case cases[] = {
        {"[10 10 110 20]", "10 10 110 25", "11.5 10 m"},   // 10 high: 15
        {"[10 10 40 40]", "10 10 70 40", "13 10 m"},       // 12 characters: 60 wide
        {"[10 10 40 20]", "10 10 70 25", "11.5 10 m"},     // both
        {"[10 10 70 25]", "10 10 70 25", "11.5 10 m"},     // large enough
    };
    for (const Case& c : cases) {
        PDFDoc doc = StampPageDoc(std::string("/Name /NotApproved /Rect ") + c.rect);
        SDF::Obj* ap = RefreshStamp(doc);
        EXPECT_EQ(EntryNumbers(ap, "BBox"), c.bbox) << c.rect;
        EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "Rect"), c.bbox) << c.rect;
        EXPECT_TRUE(HasLine(ContentLines(ap), c.first_point)) << c.rect;
    }
}

// The box is filled at most half opaque; the text takes the annotation's
// opacities as they are.
TEST_F(StampAppearanceTest, BoxFillOpacityIsAtMostOneHalf) {
    struct Case {
        const char* entries;
        std::vector<std::string> opacities;  // box, then text when it differs
    };
    const Case cases[] = {
        {"", {"1 0.5", "1 1"}},
        {"/ca 0.3", {"1 0.3"}},
        {"/ca 0.8", {"1 0.5", "1 0.8"}},
        {"/CA 0.6", {"0.6 0.5", "0.6 0.6"}},
        {"/CA 0.2 /ca 0.9", {"0.2 0.5", "0.2 0.9"}},
    };
    for (const Case& c : cases) {
        PDFDoc doc = StampPageDoc(std::string("/Rect [0 0 100 30] ") + c.entries);
        EXPECT_EQ(GsOpacities(RefreshStamp(doc)), c.opacities) << c.entries;
    }
}

// A stamp with an appearance is redrawn in that appearance's box and moved
// so that its centre stays where its rectangle's is.
TEST_F(StampAppearanceTest, RedrawnInTheOldBoxAroundTheRectanglesCentre) {
    const std::map<unsigned, std::string> old_ap = {
        {20, "<< /Type /XObject /Subtype /Form /BBox [100 30 0 0] /Matrix [0 1 -1 0 0 0] /Length LEN >>\n"
             "stream\n0 0 m 100 30 l S\nendstream"}};
    PDFDoc doc = StampPageDoc("/Name /Sold /Rect [200 100 230 200] /AP << /N 20 0 R >>", old_ap);
    RubberStamp stamp = RefreshStampInto(ObjOf(doc, 10), ObjOf(doc, 20));
    // The target is rewritten in place and stays the appearance.
    EXPECT_EQ(stamp.GetAppearance(), ObjOf(doc, 20));
    SDF::Obj* ap = ObjOf(doc, 20);
    EXPECT_EQ(EntryNumbers(ap, "BBox"), "0 0 100 30");
    EXPECT_EQ(EntryNumbers(ap, "Matrix"), "1 0 0 1 0 0");
    EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "Rect"), "165 135 265 165");
    const std::string content = ContentLines(ap);
    EXPECT_TRUE(HasLine(content, "3 0 m")) << content;
    EXPECT_TRUE(HasLine(content, "(SOLD) Tj")) << content;
    EXPECT_EQ(content.find("100 30 l"), std::string::npos) << content;
}

// A target of another document takes the changed rectangle as
// "AnnotBBox"; the annotation keeps /Rect and gets no /AP.
TEST_F(StampAppearanceTest, TargetOfAnotherDocumentTakesTheRectangle) {
    PDFDoc doc = StampPageDoc("/Name /Final /Rect [200 100 230 110]");
    SDF::SDFDoc scratch;
    SDF::Obj* target = ScratchTarget(scratch);
    RubberStamp stamp = RefreshStampInto(ObjOf(doc, 10), target);
    EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "Rect"), "200 100 230 110");
    EXPECT_EQ(ObjOf(doc, 10)->FindObj(SDF::Name("AP")), nullptr);
    EXPECT_EQ(EntryNumbers(target, "AnnotBBox"), "200 100 230 115");
    EXPECT_EQ(EntryNumbers(target, "BBox"), "200 100 230 115");
    const std::string content = ContentLines(target);
    EXPECT_TRUE(HasLine(content, "(FINAL) Tj")) << content;
    // Its font is the scratch document's.
    SDF::Obj* fonts = target->FindObj(SDF::Name("Resources"))->FindObj(SDF::Name("Font"));
    EXPECT_EQ(fonts->DictBegin()->second->GetDoc(), &scratch);
}

TEST_F(StampAppearanceTest, StampOfItsOwnDesignKeepsItsAppearance) {
    const std::map<unsigned, std::string> own = {
        {20, "<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Length LEN >>\nstream\n0 0 m 50 50 l S\nendstream"}};
    PDFDoc doc = StampPageDoc("/Name /MyStamp /Rect [10 10 60 60] /AP << /N 20 0 R >>", own);
    RubberStamp stamp = RefreshStampInto(ObjOf(doc, 10), ObjOf(doc, 20));
    EXPECT_EQ(stamp.GetAppearance(), ObjOf(doc, 20));
    EXPECT_EQ(ContentLines(ObjOf(doc, 20)), "0 0 m 50 50 l S");
    EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "Rect"), "10 10 60 60");

    // Without an appearance of its own, a scratch target is drawn into.
    PDFDoc bare = StampPageDoc("/Name /MyStamp /Rect [10 10 110 40]");
    SDF::SDFDoc scratch;
    SDF::Obj* target = ScratchTarget(scratch);
    RefreshStampInto(ObjOf(bare, 10), target);
    EXPECT_TRUE(HasLine(ContentLines(target), "(MY STAMP) Tj"));
}

// The six numbers of /Matrix, or none.
std::vector<double> MatrixOf(SDF::Obj* stream) {
    std::vector<double> m;
    SDF::Obj* array = stream->FindObj(SDF::Name("Matrix"));
    for (UInt32 i = 0; array && i < array->Size(); ++i) m.push_back(array->GetAt(i)->GetNumber());
    return m;
}

void ExpectRect(SDF::Obj* annot, double x1, double y1, double x2, double y2, const std::string& what) {
    const Rect r = RubberStamp(annot).GetRect();
    EXPECT_NEAR(r.x1, x1, 1e-6) << what;
    EXPECT_NEAR(r.y1, y1, 1e-6) << what;
    EXPECT_NEAR(r.x2, x2, 1e-6) << what;
    EXPECT_NEAR(r.y2, y2, 1e-6) << what;
}

// /Rotate 30 turns the box clockwise about its centre; drawing it again
// does not turn it further.
TEST_F(StampAppearanceTest, TurnedClockwiseByItsRotationOnce) {
    PDFDoc doc = StampPageDoc("/Name /NotApproved /Rect [50 50 150 80] /Rotate 30");
    const double c = std::cos(30 * 3.14159265358979323846 / 180);
    const double s = 0.5;
    const double w = 100 * c + 30 * s;
    const double h = 100 * s + 30 * c;
    for (int pass = 0; pass < 2; ++pass) {
        SDF::Obj* ap = RefreshStamp(doc);
        const std::string what = "pass " + std::to_string(pass);
        EXPECT_EQ(EntryNumbers(ap, "BBox"), "50 50 150 80") << what;
        const std::vector<double> m = MatrixOf(ap);
        ASSERT_EQ(m.size(), 6u);
        EXPECT_NEAR(m[0], c, 1e-9) << what;
        EXPECT_NEAR(m[1], -s, 1e-9) << what;
        EXPECT_NEAR(m[2], s, 1e-9) << what;
        EXPECT_NEAR(m[3], c, 1e-9) << what;
        ExpectRect(ObjOf(doc, 10), 100 - w / 2, 65 - h / 2, 100 + w / 2, 65 + h / 2, what);
    }

    // Drawn: the box's right end, above the caption, dips below the centre
    // line; turned the other way it would be higher up.
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir dir("kzr-stamp-turned");
    const std::string path = SaveStampDoc(doc, dir, "turned.pdf");
    EXPECT_EQ(SDF::test::QpdfCheck(path), "");
    for (const auto& [tool, pixels, log] : RenderWithBoth(path, dir)) {
        ASSERT_EQ(pixels.width, 300) << tool << ": " << log;
        const unsigned char* below = pixels.At(144, 51.2, 200);
        const unsigned char* above = pixels.At(134, 96.2, 200);
        EXPECT_NEAR(below[1], 202, 8) << tool;
        EXPECT_NEAR(below[2], 217, 8) << tool;
        EXPECT_EQ(above[0] + above[1] + above[2], 3 * 255) << tool;
    }
}

// A stamp of its own design turned by 30 degrees and then given /Rotate
// 90: the old turn is undone first, so the appearance ends a quarter turn
// clockwise, in the rectangle it had unturned.
TEST_F(StampAppearanceTest, OwnDesignIsTurnedBackBeforeItsRotation) {
    const std::map<unsigned, std::string> own = {
        {20, "<< /Type /XObject /Subtype /Form /BBox [0 0 50 20] /Length LEN >>\nstream\n0 0 m 50 20 l S\nendstream"}};
    PDFDoc doc = StampPageDoc("/Name /MyStamp /Rect [10 10 60 30] /AP << /N 20 0 R >>", own);
    RotateAnnotAppearance(RubberStamp(ObjOf(doc, 10)), ObjOf(doc, 20), 30);
    SDF::PutNumberByName(*ObjOf(doc, 10), "Rotate", 90);
    RefreshStampInto(ObjOf(doc, 10), ObjOf(doc, 20));
    const std::vector<double> m = MatrixOf(ObjOf(doc, 20));
    ASSERT_EQ(m.size(), 6u);
    EXPECT_NEAR(m[0], 0, 1e-9);
    EXPECT_NEAR(m[1], -1, 1e-9);
    EXPECT_NEAR(m[2], 1, 1e-9);
    EXPECT_NEAR(m[3], 0, 1e-9);
    // 20 x 50 about the centre (35, 20).
    ExpectRect(ObjOf(doc, 10), 25, -5, 45, 45, "quarter turn");
    EXPECT_EQ(ContentLines(ObjOf(doc, 20)), "0 0 m 50 20 l S");
}

// Through the refresh framework with "UseNonStandardRotation": the
// framework leaves the stamp's rectangle and turn to the stamp, which turns
// it once.
TEST_F(StampAppearanceTest, FrameworkLeavesTheTurnToTheStamp) {
    // The real framework behind Annot while the test runs.
    struct Installed {
        const AppearanceFramework* previous = GetAppearanceFramework();
        Installed() { InstallAppearanceRefresh(); }
        ~Installed() { SetAppearanceFramework(previous); }
    } installed;
    const std::map<unsigned, std::string> old_ap = {
        {20, "<< /Type /XObject /Subtype /Form /BBox [50 50 150 80] /Length LEN >>\nstream\n\nendstream"}};
    PDFDoc doc = StampPageDoc("/Name /Final /Rect [0 0 150 150] /Rotate 30 /AP << /N 20 0 R >> "
                              "/KzrCustomData ({\"kzr-unrotated-rect\":\"10,20,110,70\"})",
                              old_ap);
    AppearanceRefreshOptions options;
    options.SetUseNonStandardRotation(true);
    Annot(ObjOf(doc, 10)).RefreshAppearance(options, nullptr);

    EXPECT_EQ(RubberStamp(ObjOf(doc, 10)).GetAppearance(), ObjOf(doc, 20));
    const std::vector<double> m = MatrixOf(ObjOf(doc, 20));
    ASSERT_EQ(m.size(), 6u);
    const double c = std::cos(30 * 3.14159265358979323846 / 180);
    EXPECT_NEAR(m[0], c, 1e-9);
    EXPECT_NEAR(m[1], -0.5, 1e-9);
    // The 100 x 30 box turned about the rectangle's centre.
    const double w = 100 * c + 30 * 0.5;
    const double h = 100 * 0.5 + 30 * c;
    ExpectRect(ObjOf(doc, 10), 75 - w / 2, 75 - h / 2, 75 + w / 2, 75 + h / 2, "framework");
    EXPECT_TRUE(HasLine(ContentLines(ObjOf(doc, 20)), "(FINAL) Tj"));
}

TEST_F(StampAppearanceTest, InvalidHandleFails) {
    AppearanceRefreshOptions options;
    try {
        RubberStamp(nullptr).RefreshAppearanceImpl(&options);
        ADD_FAILURE() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Operation on invalid object");
        EXPECT_STREQ(e.GetFunction(), "RefreshAppearanceImpl");
    }
}

// Huge and damaged boxes and long names give a small, well-formed stream.
TEST_F(StampAppearanceTest, HugeOrDamagedInputStaysBounded) {
    const std::string long_name(5000, 'a');
    // PDF numbers have no exponent: 10^300 and 10^308 written out.
    const std::string e300 = "1" + std::string(300, '0');
    const std::string e308 = "1" + std::string(308, '0');
    struct Case {
        std::string entries;
        std::map<unsigned, std::string> extra;
        const char* bbox;
    };
    const std::vector<Case> cases = {
        {"/Rect [0 0 1000000 1000000]", {}, "0 0 1e+06 1e+06"},
        {"/Rect [0 0 " + e300 + " " + e300 + "]", {}, "0 0 1e+300 1e+300"},
        // 1024 characters show: 5 points each.
        {"/Name /" + long_name + " /Rect [0 0 10 10]", {}, "0 0 5120 15"},
        // A box too wide for a double: the rectangle is drawn in instead.
        {"/Rect [10 10 110 40] /AP << /N 20 0 R >>",
         {{20, "<< /Type /XObject /Subtype /Form /BBox [-" + e308 + " 0 " + e308 + " 30] /Length LEN >>\nstream\n\nendstream"}},
         "10 10 110 40"},
        {"/Rect [0 0 0 0]", {}, "0 0 25 15"},
    };
    for (const Case& c : cases) {
        PDFDoc doc = StampPageDoc(c.entries, c.extra);
        SDF::Obj* ap = RefreshStamp(doc);
        ASSERT_NE(ap, nullptr) << c.entries.substr(0, 40);
        EXPECT_EQ(EntryNumbers(ap, "BBox"), c.bbox) << c.entries.substr(0, 40);
        const std::string content = ContentLines(ap);
        // Numbers of 10^300 are written out digit by digit.
        EXPECT_LT(content.size(), 16384u) << c.entries.substr(0, 40);
        EXPECT_EQ(content.find("nan"), std::string::npos) << content;
        EXPECT_EQ(content.find("inf"), std::string::npos) << content;
    }
}

TEST_F(StampAppearanceTest, SavedStampsCheckRenderAndReadBack) {
    for (const char* tool : {"qpdf", "pdftoppm", "mutool", "pdftotext"}) KZR_REQUIRE_TOOL(tool);
    const std::map<unsigned, std::string> extra = {
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [10 0 R 11 0 R 12 0 R] >>"},
        {11, "<< /Type /Annot /Subtype /Stamp /F 4 /Name /Experimental /Rect [20 120 140 160] >>"},
        {12, "<< /Type /Annot /Subtype /Stamp /F 4 /Name /MyStamp /Rect [160 120 280 160] >>"}};
    PDFDoc doc = StampPageDoc("/Name /NotApproved /Rect [50 20 250 80]", extra);
    for (unsigned n : {10u, 11u, 12u}) RefreshStampInto(ObjOf(doc, n), nullptr);
    support::ScratchDir dir("kzr-stamp");
    const std::string path = SaveStampDoc(doc, dir, "stamps.pdf");
    EXPECT_EQ(SDF::test::QpdfCheck(path), "");

    const support::CommandResult text = support::RunCommand({"pdftotext", "-layout", path, "-"});
    ASSERT_EQ(text.status, 0) << text.output;
    for (const char* caption : {"NOT APPROVED", "EXPERIMENTAL", "MY STAMP"}) {
        EXPECT_NE(text.output.find(caption), std::string::npos) << caption << "\n" << text.output;
    }

    // Half the box colour over white, near each box's top left corner
    // (clear of the caption); and pixels of the text colour in each box.
    struct Box {
        double x1, y1, x2, y2;
        int fill[3];
        int text[3];
    };
    const Box boxes[] = {{50, 20, 250, 80, {255, 202, 217}, {255, 0, 0}},
                         {20, 120, 140, 160, {217, 236, 255}, {0, 0, 255}},
                         {160, 120, 280, 160, {235, 247, 227}, {38, 128, 0}}};
    for (const auto& [tool, pixels, log] : RenderWithBoth(path, dir)) {
        ASSERT_EQ(pixels.width, 300) << tool << ": " << log;
        for (const Box& b : boxes) {
            const unsigned char* corner = pixels.At(b.x1 + 6, b.y2 - 4, 200);
            ASSERT_NE(corner, nullptr);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(corner[i], b.fill[i], 6) << tool << " box at " << b.x1;
            int text_pixels = 0;
            for (double x = b.x1 + 2; x < b.x2 - 2; ++x) {
                for (double y = b.y1 + 2; y < b.y2 - 2; ++y) {
                    const unsigned char* p = pixels.At(x, y, 200);
                    if (std::abs(p[0] - b.text[0]) < 40 && std::abs(p[1] - b.text[1]) < 40 &&
                        std::abs(p[2] - b.text[2]) < 40) {
                        ++text_pixels;
                    }
                }
            }
            EXPECT_GT(text_pixels, 30) << tool << " box at " << b.x1;
        }
        // Outside the boxes the page stays white.
        const unsigned char* outside = pixels.At(150, 100, 200);
        EXPECT_EQ(outside[0] + outside[1] + outside[2], 3 * 255) << tool;
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots

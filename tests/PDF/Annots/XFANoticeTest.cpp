// The notice stamp of documents that wrap an XML form: its icon, the exact
// placement of heading, rule and message box on a letter page and on a
// shifted rectangle, the fonts as its own resources, bounded output for
// rectangles too small or huge; then the stamp saved on a page, checked by
// qpdf and read back by pdftotext.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Common/RefCounted.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/Annots/XFANotice.h"
#include "PDF/Font/SubstTestSupport.h"
#include "SDF/Array.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "StampTestUtil.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Annots {
namespace {

using namespace stamp_test;

class XFANoticeTest : public PDF::testing::SubstEnvironment {};

// The origin of one text matrix; TextOrigins keeps only matrices that neither scale nor rotate, so
// x and y say everything.
struct TextMatrix {
    double x, y;
};

// The x and y of every "1 0 0 1 x y Tm" line.
std::vector<TextMatrix> TextOrigins(const std::string& content) {
    std::vector<TextMatrix> out;
    std::istringstream lines(content);
    for (std::string line; std::getline(lines, line);) {
        // The length test comes first because size() - 3 would wrap around on a shorter line.
        if (line.size() < 3 || line.compare(line.size() - 3, 3, " Tm") != 0) continue;
        std::istringstream in(line);
        double a, b, c, d, x, y;
        // "1 0 0 1 72 692 Tm" gives {72, 692}. A line with fewer than six numbers, or with another
        // scale or rotation, is passed over without an error, so callers check how many origins
        // they got.
        if (in >> a >> b >> c >> d >> x >> y && a == 1 && b == 0 && c == 0 && d == 1) out.push_back({x, y});
    }
    return out;
}

void ExpectRect(SDF::Obj* array, const Rect& r) {
    // The assertion leaves only this helper; the calling test goes on after it.
    ASSERT_NE(array, nullptr);
    const Rect got(array);
    EXPECT_EQ(got.x1, r.x1);
    EXPECT_EQ(got.y1, r.y1);
    EXPECT_EQ(got.x2, r.x2);
    EXPECT_EQ(got.y2, r.y2);
}

// Turns every run of white space into one space and drops it at the ends, so "a\n  b " becomes "a
// b". That makes texts comparable whose line breaks differ.
std::string Collapsed(const std::string& text) {
    std::string out;
    std::istringstream words(text);
    for (std::string w; words >> w;) out += (out.empty() ? "" : " ") + w;
    return out;
}

TEST_F(XFANoticeTest, LetterPagePlacesHeadingRuleAndMessage) {
    auto scratch = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    // Growth of the cross-reference table shows that the stamp's objects were made in the document
    // passed in.
    const UInt32 before = scratch->XRefSize();
    Annot stamp = CreateXFANoticeStamp(*scratch, Rect(0, 0, 612, 792));
    EXPECT_GT(scratch->XRefSize(), before);
    EXPECT_EQ(stamp.GetType(), Annot::e_Stamp);
    EXPECT_STREQ(RubberStamp(stamp).GetIconName(), "Draft");
    EXPECT_EQ(RubberStamp(stamp).GetIcon(), RubberStamp::e_Draft);

    SDF::Obj* ap = stamp.GetAppearance();
    ASSERT_NE(ap, nullptr);
    ExpectRect(ap->FindObj(SDF::Name("BBox")), Rect(0, 0, 612, 792));
    const std::string content = ContentLines(ap);
    // The numbers follow from the 612 by 792 page: the text starts 72 from the left, the heading
    // sits at 792 - 100 = 692, and the rule lies 25 lower at 667 and ends at 612 - 72 = 540.
    for (const char* line : {"1 0 0 1 72 692 Tm", "(Attention) Tj", "2 w", "0 0 0 RG", "72 667 m", "540 667 l", "S"}) {
        EXPECT_TRUE(HasLine(content, line)) << line << "\n" << content;
    }
    // The heading is the first text, bold at 32; the message at 16 below.
    const std::vector<TextMatrix> origins = TextOrigins(content);
    // The heading and at least three message lines, so the loop below has several lines to
    // compare.
    ASSERT_GE(origins.size(), 4u) << content;
    EXPECT_EQ(origins[0].x, 72);
    EXPECT_EQ(origins[0].y, 692);
    for (size_t i = 1; i < origins.size(); ++i) {
        EXPECT_EQ(origins[i].x, 72) << i;
        // The message box reaches from 617, 50 below the rule, down to 72 above the page's bottom
        // edge. Within it each line must be strictly lower than the one before.
        EXPECT_LE(origins[i].y, 617) << i;
        EXPECT_GE(origins[i].y, 72) << i;
        if (i > 1) EXPECT_LT(origins[i].y, origins[i - 1].y) << i;
    }
    EXPECT_NE(content.find(" 32 Tf"), std::string::npos) << content;
    EXPECT_NE(content.find(" 16 Tf"), std::string::npos) << content;

    // Two standard fonts, not embedded, each in the form's own resources.
    SDF::Obj* fonts = ap->FindObj(SDF::Name("Resources"));
    // The null check lets a missing /Resources reach the assertion below instead of crashing here.
    fonts = fonts ? fonts->FindObj(SDF::Name("Font")) : nullptr;
    ASSERT_NE(fonts, nullptr);
    std::vector<std::string> bases;
    for (auto it = fonts->DictBegin(); it != fonts->DictEnd(); ++it) {
        SDF::Obj* font = it->second;
        EXPECT_EQ(font->FindObj(SDF::Name("FontDescriptor")), nullptr);
        bases.push_back(font->FindObj(SDF::Name("BaseFont"))->GetName());
        // Every font listed must also be used by the content. The space after the name keeps a
        // name such as /F1 from matching the start of /F10.
        EXPECT_NE(content.find("/" + std::string(it->first->GetName()) + " "), std::string::npos);
    }
    // The dictionary's order follows the resource names, not the base fonts, so the list is sorted
    // before it is compared.
    std::sort(bases.begin(), bases.end());
    EXPECT_EQ(bases, (std::vector<std::string>{"Helvetica", "Helvetica-Bold"}));
}

// The rectangle has the letter size, 712 - 100 = 612 by 842 - 50 = 792, so each expected number is
// the letter page's plus (100, 50): 72 becomes 172, 692 becomes 742, and the message's limits 617
// and 72 become 667 and 122.
TEST_F(XFANoticeTest, ShiftedRectangleMovesTheDrawing) {
    auto scratch = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    SDF::Obj* ap = BuildXFANoticeAppearance(*scratch, Rect(100, 50, 712, 842));
    ExpectRect(ap->FindObj(SDF::Name("BBox")), Rect(100, 50, 712, 842));
    const std::string content = ContentLines(ap);
    for (const char* line : {"1 0 0 1 172 742 Tm", "172 717 m", "640 717 l"}) {
        EXPECT_TRUE(HasLine(content, line)) << line << "\n" << content;
    }
    const std::vector<TextMatrix> origins = TextOrigins(content);
    ASSERT_GE(origins.size(), 2u);
    for (size_t i = 1; i < origins.size(); ++i) {
        EXPECT_EQ(origins[i].x, 172);
        EXPECT_LE(origins[i].y, 667);
        EXPECT_GE(origins[i].y, 122);
    }
}

TEST_F(XFANoticeTest, OddRectanglesGiveBoundedContent) {
    // A narrow and a short case, an empty one, one with its corners swapped, a huge one, and one
    // of nearly full height but only 200 wide, which leaves 56 between margins of 72.
    const Rect rects[] = {Rect(0, 0, 150, 300), Rect(0, 0, 0, 0), Rect(612, 792, 0, 0), Rect(0, 0, 1e6, 1e6),
                          Rect(0, 0, 200, 792)};
    for (const Rect& r : rects) {
        auto scratch = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
        SDF::Obj* ap = BuildXFANoticeAppearance(*scratch, r);
        const std::string content = ContentLines(ap);
        // The limit catches line breaking that runs away, either on a width with no room for a
        // word or on a huge box.
        EXPECT_LT(content.size(), 16384u) << r.x2;
        EXPECT_TRUE(HasLine(content, "(Attention) Tj")) << r.x2;
        // A PDF number can't be written as nan or inf. The search is over the whole content, drawn
        // words included.
        EXPECT_EQ(content.find("nan"), std::string::npos) << content;
        EXPECT_EQ(content.find("inf"), std::string::npos) << content;
    }
}

TEST_F(XFANoticeTest, SetIconNeedsAValidStamp) {
    // A default-made stamp has no object behind it, so setting its icon must throw before anything
    // is written.
    const support::ExceptionReport report = support::CatchReport([] { RubberStamp().SetIcon(RubberStamp::e_Draft); });
    EXPECT_TRUE(report.thrown);
    EXPECT_EQ(report.message, "Operation on invalid object");
    EXPECT_EQ(report.condition, "this->IsValid()");
    EXPECT_EQ(report.function, "SetIcon");

    PDFDoc doc = StampPageDoc("/Name /Draft /Rect [0 0 10 10]");
    RubberStamp stamp(PDF::testing::ObjOf(doc, 10));
    stamp.SetIcon(RubberStamp::e_TopSecret);
    EXPECT_STREQ(stamp.GetIconName(), "TopSecret");
}

TEST_F(XFANoticeTest, SavedNoticeChecksAndReadsBack) {
    for (const char* tool : {"qpdf", "pdftotext"}) KZR_REQUIRE_TOOL(tool);
    PDFDoc doc = PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}});
    Annot stamp = CreateXFANoticeStamp(*doc.GetSDFDoc(), Rect(0, 0, 612, 792));
    // Making the stamp doesn't put it on a page; it has to be in the page's /Annots to be shown.
    // The stamp was created in this same document, so it can be added directly.
    SDF::PutArray(*PDF::testing::ObjOf(doc, 3), "Annots")->PushBack(stamp.GetSDFObj());
    support::ScratchDir dir("kzr-xfa-notice");
    const std::string path = SaveStampDoc(doc, dir, "notice.pdf");
    EXPECT_EQ(SDF::test::QpdfCheck(path), "");
    const support::CommandResult text = support::RunCommand({"pdftotext", path, "-"});
    ASSERT_EQ(text.status, 0) << text.output;
    EXPECT_NE(text.output.find("Attention"), std::string::npos) << text.output;
    // pdftotext breaks lines where the message was wrapped, so both sides are collapsed to single
    // spaces before the search.
    EXPECT_NE(Collapsed(text.output).find(Collapsed(kXFANoticeMessage)), std::string::npos) << text.output;
}

}  // namespace
}  // namespace kzr::PDF::Annots

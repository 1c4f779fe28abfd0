// Widget appearances from /MK: the background and border of a text field
// (paths, bevel shades, clip and form entries for each border style and
// rotation) and the push button (box, caption size and placement for each
// rotation, the default appearance's colours, hostile default
// appearances); then a page of both checked by qpdf, drawn by pdftoppm and
// mutool, and its caption read back by pdftotext.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Common/Options/JSONOptionsBase.h"
#include "Common/UString.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AppearanceHelpers.h"
#include "PDF/Annots/AppearanceRenderUtil.h"
#include "PDF/Annots/MarkupTestUtil.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Annots/WidgetAppearance.h"
#include "PDF/Annots/WrittenPathsTestUtil.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/SubstTestSupport.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Annots {
namespace {

using appearance_test::CountOperator;
using appearance_test::DecodedText;
using appearance_test::NormalContent;
using appearance_test::OperandsOf;
using appearance_test::PageImage;
using appearance_test::SaveCheckAndRender;
using markup_test::EntryNumbers;
using PDF::testing::ObjOf;
using written_test::ReadBack;
using written_test::Written;
using written_test::WrittenPath;

// Opens small documents with a widget as object 10, runs the appearance generators on it and
// compares the numbers they write with values worked out by hand. Two paths run through the tests:
// a text field's background comes back from Background as a stream that is not yet attached to the
// widget, while RefreshButton lets the push button generator store the result in the widget and
// then returns its content as text. ReadPainted, ClipRect and CaptionOf turn that content back
// into paths, a clip and a caption. The last test attaches both kinds to one page, saves it and
// looks at the drawn pixels.
class WidgetAppearanceTest : public PDF::testing::SubstEnvironment {};

// A page with the widget 10 (entries given) as the one field of the form,
// and more objects.
PDFDoc WidgetDoc(const std::string& entries, const std::string& form_extra = "",
                 std::map<unsigned, std::string> extra = {}) {
    // Objects 1, 2 and 10 are written over whatever the caller passes in extra, so a test can't
    // supply its own. Only the page, object 3, gives way to the caller's, which is how a test puts
    // a second widget on it. /Fields names object 10 alone, so a further field has to be added to
    // the array after opening.
    extra[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] " + form_extra + " >> >>";
    extra[2] = "<< /Type /Pages /Count 1 /Kids [3 0 R] >>";
    if (!extra.count(3)) extra[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [10 0 R] >>";
    extra[10] = "<< /Type /Annot /Subtype /Widget /T (f) /F 4 /P 3 0 R " + entries + " >>";
    return PDF::testing::OpenObjects(extra);
}

// Builds the stream for object 10 in the same document. The options take a pointer to the option
// set, so the set is declared first and outlives them.
SDF::Obj* Background(PDFDoc& doc, bool rounded = false) {
    JSONOptionsBase set;
    if (rounded) set.PutBool("UseRoundedCorners", true);
    const AppearanceRefreshOptions options(&set);
    return BuildBackgroundOnlyAppearance(Widget(ObjOf(doc, 10)), *doc.GetSDFDoc(), options);
}

// The painted paths read back (the clip, neither filled nor stroked, left
// out).
Written ReadPainted(SDF::Obj* stream) {
    // Only the path list is filtered. The content text stays whole, so callers can still search it
    // for the marked block or count the clip's operators.
    Written got = ReadBack(stream);
    std::vector<WrittenPath> painted;
    for (const WrittenPath& p : got.paths) {
        if (p.filled || p.stroked) painted.push_back(p);
    }
    got.paths = painted;
    return got;
}

// The operands of the clipping path's re, empty without one.
std::vector<double> ClipRect(SDF::Obj* stream) {
    // A re comes back as four values: x, y, width and height. A later clipping path would
    // overwrite an earlier one, so the result is that of the last clip in the stream.
    ElementReader reader;
    reader.Begin(stream);
    std::vector<double> out;
    for (Element* e = reader.Next(); e; e = reader.Next()) {
        if (e->GetType() == Element::e_path && e->IsClippingPath()) {
            out.assign(e->GetPathPoints(), e->GetPathPoints() + e->GetPathPointCount());
        }
    }
    reader.End();
    return out;
}

// The fields' /Rect starts at 10 10 but the expected numbers start at 0 0: a text field's form is
// drawn in its own space with the corner at the origin. The push button further down is drawn in
// page coordinates instead.
TEST_F(WidgetAppearanceTest, BackgroundPathsFollowTheBorderStyle) {
    // A 100 x 20 field, border width bw; the bevel polygons in the order
    // they are painted with their gray.
    const std::vector<double> ul1 = {1, 1, 1, 19, 99, 19, 98, 18, 2, 18, 2, 2};
    // Both bevels are L shapes one unit thick, for width 1: the outer edge runs 1 unit inside the
    // box, just within the border line, and the inner edge 2 units inside. They meet on the
    // diagonals 1,1 to 2,2 and 99,19 to 98,18, so neither covers the other.
    const std::vector<double> lr1 = {99, 19, 99, 1, 1, 1, 2, 2, 98, 2, 98, 18};
    struct Painted {
        std::vector<double> points;
        bool fill;
        double gray_or_width;  // fill gray of a bevel, else the line width
    };
    // The clip shows what the border takes up. A plain line takes its width, so /W 2 leaves 100 -
    // 4 by 20 - 4, or 96 x 16. Beveled and inset styles take twice the width, line plus bevel, so
    // /W 1 gives the same 96 x 16. A solid line's centre lies half its width inside the box, hence
    // 1, 1, 98, 18 for /W 2.
    struct Case {
        const char* name;
        const char* entries;
        std::vector<Painted> paths;  // background first, then border, then bevels
        std::vector<double> dash;
        std::vector<double> clip;
    };
    // A gray_or_width of -1 marks a background fill, whose colour this test leaves to the next
    // one. The last case expects no painted path but still a clip: an /MK without colours is
    // treated differently from a missing /MK, which writes no clip either.
    const Case cases[] = {
        {"solid: background inside the line", "/MK << /BG [1 1 0] /BC [1 0 0] >> /BS << /W 2 >>",
         {{{1, 1, 98, 18}, true, -1}, {{1, 1, 98, 18}, false, 2}}, {}, {2, 2, 96, 16}},
        {"dashed: background the whole box, dash [3]", "/MK << /BG [1] /BC [0] >> /BS << /S /D /W 1 >>",
         {{{0, 0, 100, 20}, true, -1}, {{0.5, 0.5, 99, 19}, false, 1}}, {3}, {1, 1, 98, 18}},
        {"underline: a line half the width up", "/MK << /BG [1] /BC [0] >> /BS << /S /U /W 2 >>",
         {{{0, 0, 100, 20}, true, -1}, {{0, 1, 100, 1}, false, 2}}, {}, {2, 2, 96, 16}},
        {"beveled: white upper left, light gray lower right",
         "/MK << /BG [0 0 1] /BC [0] >> /BS << /S /B /W 1 >>",
         {{{0.5, 0.5, 99, 19}, true, -1}, {{0.5, 0.5, 99, 19}, false, 1}, {ul1, true, 1}, {lr1, true, 0.75293}},
         {}, {2, 2, 96, 16}},
        {"inset: lower right first, then dark gray upper left", "/MK << /BC [0] >> /BS << /S /I /W 1 >>",
         {{{0.5, 0.5, 99, 19}, false, 1}, {lr1, true, 0.75293}, {ul1, true, 0.50195}}, {}, {2, 2, 96, 16}},
        {"empty /BC: bevels without a line", "/MK << /BC [] >> /BS << /S /B /W 1 >>",
         {{ul1, true, 1}, {lr1, true, 0.75293}}, {}, {2, 2, 96, 16}},
        {"/MK without colours", "/MK << >> /BS << /W 1 >>", {}, {}, {1, 1, 98, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = WidgetDoc(std::string("/FT /Tx /Rect [10 10 110 30] ") + c.entries);
        SDF::Obj* stream = Background(doc);
        const Written got = ReadPainted(stream);
        // The count has to be right before the loop indexes got.paths. A failure here leaves the
        // whole test, so the cases after it are not run.
        ASSERT_EQ(got.paths.size(), c.paths.size()) << got.content;
        for (std::size_t i = 0; i < c.paths.size(); ++i) {
            SCOPED_TRACE(i);
            const WrittenPath& p = got.paths[i];
            const std::vector<double>& points = p.points;
            ASSERT_EQ(points.size(), c.paths[i].points.size()) << got.content;
            for (std::size_t k = 0; k < points.size(); ++k) EXPECT_NEAR(points[k], c.paths[i].points[k], 1e-4);
            EXPECT_EQ(p.filled, c.paths[i].fill);
            EXPECT_EQ(p.stroked, !c.paths[i].fill);
            // Tells the three kinds of path apart: a fill with a gray of 0 or more is a bevel, a
            // fill with -1 is the background, and anything else is a stroke whose width and dash
            // are compared.
            const bool bevel = c.paths[i].fill && c.paths[i].gray_or_width >= 0;
            if (bevel) {
                EXPECT_EQ(p.fill_space, ColorSpace::e_device_gray);
                EXPECT_NEAR(p.fill_color.Get(0), c.paths[i].gray_or_width, 1e-5);
            } else if (!c.paths[i].fill) {
                EXPECT_DOUBLE_EQ(p.line_width, c.paths[i].gray_or_width);
                EXPECT_EQ(p.dash, c.dash);
            }
        }
        const std::vector<double> clip = ClipRect(stream);
        ASSERT_EQ(clip.size(), 4u) << got.content;
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(clip[k], c.clip[k], 1e-6) << got.content;
        // The empty marked block is expected in every case, including the one that paints nothing.
        EXPECT_NE(got.content.find(" /Tx BMC\nEMC\n "), std::string::npos) << got.content;
        EXPECT_EQ(EntryNumbers(stream, "BBox"), "0 0 100 20");
    }
}

// One, three and four entries select gray, RGB and CMYK. Without /BC there is no border, so the
// background is the only painted path.
TEST_F(WidgetAppearanceTest, BackgroundColoursTakeTheirSpaceFromTheCount) {
    struct Case {
        const char* bg;
        int space;
        std::vector<double> colour;
    };
    const Case cases[] = {
        {"[0.25]", ColorSpace::e_device_gray, {0.25}},
        {"[1 0 0.5]", ColorSpace::e_device_rgb, {1, 0, 0.5}},
        {"[0 0.5 1 0.25]", ColorSpace::e_device_cmyk, {0, 0.5, 1, 0.25}},
        // Two entries set no space: the initial gray takes the first.
        {"[0.75 0.5]", ColorSpace::e_device_gray, {0.75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bg);
        PDFDoc doc = WidgetDoc(std::string("/FT /Tx /Rect [0 0 100 20] /MK << /BG ") + c.bg + " >>");
        const Written got = ReadPainted(Background(doc));
        ASSERT_EQ(got.paths.size(), 1u) << got.content;
        EXPECT_EQ(got.paths[0].fill_space, c.space);
        // Only the listed components are compared, so for the two-entry case the check is that
        // 0.75 became the gray; the 0.5 is not looked at.
        for (std::size_t k = 0; k < c.colour.size(); ++k) EXPECT_NEAR(got.paths[0].fill_color.Get(int(k)), c.colour[k], 1e-5);
    }
}

// A quarter turn swaps the sides of the form's box, so the content is laid out upright in 20 x 100
// and the matrix turns it. At 90 the matrix 0 1 -1 0 20 0 takes (x, y) to (20 - y, x), which lays
// the 100 long side across the widget's 100 wide rectangle. A half turn keeps 100 x 20.
TEST_F(WidgetAppearanceTest, BackgroundFormEntriesFollowTheRotation) {
    struct Case {
        int turn;
        const char* matrix;
        const char* bbox;
        std::vector<double> background;  // the re of a solid width-1 border
    };
    const Case cases[] = {
        {0, "1 0 0 1 0 0", "0 0 100 20", {0.5, 0.5, 99, 19}},
        {90, "0 1 -1 0 20 0", "0 0 20 100", {0.5, 0.5, 19, 99}},
        {180, "-1 0 0 -1 100 20", "0 0 100 20", {0.5, 0.5, 99, 19}},
        {270, "0 -1 1 0 0 100", "0 0 20 100", {0.5, 0.5, 19, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turn);
        // The rectangle has its x and y corners swapped, so the sizes also show that it is
        // normalised first: 100 - 0 by 50 - 30. There is no /BS and no /BC, yet the background is
        // inset by 0.5, half of a default width of 1.
        PDFDoc doc = WidgetDoc("/FT /Tx /Rect [100 50 0 30] /MK << /BG [1] /R " + std::to_string(c.turn) + " >>");
        SDF::Obj* stream = Background(doc);
        EXPECT_EQ(EntryNumbers(stream, "Matrix"), c.matrix);
        EXPECT_EQ(EntryNumbers(stream, "BBox"), c.bbox);
        const Written got = ReadPainted(stream);
        ASSERT_EQ(got.paths.size(), 1u) << got.content;
        EXPECT_EQ(got.paths[0].points, c.background);
    }
}

// The comparison is with the complete decoded stream, so a stray clip, colour or q would fail it.
// The form entries and the boolean mark are still set, because they depend on the widget and not
// on /MK.
TEST_F(WidgetAppearanceTest, WidgetWithoutMKGetsOnlyTheMarkedBlock) {
    PDFDoc doc = WidgetDoc("/FT /Tx /Rect [0 0 100 20]");
    SDF::Obj* stream = Background(doc);
    EXPECT_EQ(DecodedText(stream), " /Tx BMC\nEMC\n ");
    SDF::Obj* mark = stream->FindObj(SDF::Name("_norvance_default_AP"));
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->IsBool() && mark->GetBool());
    EXPECT_EQ(EntryNumbers(stream, "Matrix"), "1 0 0 1 0 0");
    EXPECT_EQ(EntryNumbers(stream, "BBox"), "0 0 100 20");
    EXPECT_EQ(stream->FindObj(SDF::Name("Subtype"))->GetName(), std::string("Form"));
    EXPECT_EQ(stream->FindObj(SDF::Name("Type"))->GetName(), std::string("XObject"));
    EXPECT_EQ(stream->FindObj(SDF::Name("FormType"))->GetNumber(), 1);

    // An invalid handle writes the block alone and marks nothing.
    const AppearanceRefreshOptions options;
    // The stream is created in the document that is passed in, so a result comes back even though
    // the handle has no dictionary to take a rectangle from; that is why /BBox is absent.
    SDF::Obj* bare = BuildBackgroundOnlyAppearance(Widget(), *doc.GetSDFDoc(), options);
    EXPECT_EQ(DecodedText(bare), " /Tx BMC\nEMC\n ");
    EXPECT_EQ(bare->FindObj(SDF::Name("_norvance_default_AP")), nullptr);
    EXPECT_EQ(bare->FindObj(SDF::Name("BBox")), nullptr);
}

// In /Border the first two numbers are the corner radii and the third the width, so this is a
// radius of 4 and a line of 2. The rounding also needs the option set below.
TEST_F(WidgetAppearanceTest, BackgroundIntoAGivenWriterAndRoundedCorners) {
    PDFDoc doc = WidgetDoc("/FT /Tx /Rect [0 0 100 20] /MK << /BG [1] /BC [0] >> /Border [4 4 2]",
                           "", {{20, "<< /Length 3 >>\nstream\nold\nendstream"}});
    SDF::Obj* target = ObjOf(doc, 20);
    ElementWriter writer;
    writer.Begin(target, nullptr);
    JSONOptionsBase set;
    set.PutBool("UseRoundedCorners", true);
    const AppearanceRefreshOptions options(&set);
    // The overload taking a writer returns the stream the writer was begun on. The test reads the
    // target straight afterwards without ending the writer itself, so the call has to finish the
    // stream, replacing the three bytes it held.
    EXPECT_EQ(BuildBackgroundOnlyAppearance(Widget(ObjOf(doc, 10)), writer, options), target);
    const Written got = ReadPainted(target);
    EXPECT_EQ(got.content.find("old"), std::string::npos);
    ASSERT_EQ(got.paths.size(), 2u) << got.content;
    // Quarter arcs at the corners instead of one rectangle.
    EXPECT_GE(CountOperator(got.content, "c"), 8) << got.content;
    // Background and border are two paths with four corners each, which makes the 8 curves above.
    // The clip stays a plain rectangle, so exactly one re remains; a second would mean that a
    // painted path was not rounded.
    EXPECT_EQ(CountOperator(got.content, "re"), 1) << got.content;  // the clip
    EXPECT_EQ(EntryNumbers(target, "BBox"), "0 0 100 20");
}

// The push button's generator, into a new normal appearance.
std::string RefreshButton(PDFDoc& doc, bool background_only = false) {
    // BackgroundOnly is set only when asked for, so the default run also covers an option set
    // without that key. When the generator stores no appearance the returned text is empty.
    JSONOptionsBase set;
    if (background_only) set.PutBool("BackgroundOnly", true);
    const AppearanceRefreshOptions options(&set);
    RefreshPushButtonAppearance(Widget(ObjOf(doc, 10)), options);
    return NormalContent(ObjOf(doc, 10));
}

// 65536 is 1 << 16, the flag in /Ff that makes a /Btn field a push button; without it the field
// would be a check box. The trailing space keeps the entries appended by the tests apart from the
// number.
const char kButton[] = "/FT /Btn /Ff 65536 ";

// The button's box is one path, filled and stroked together, where a text field has two. It is
// inset by 0.5 on each side although /W is 2: 200 - 1 by 21 - 1 gives 199 x 20 at 10.5, 10.5. The
// second block has an empty /BC, no /BG and no caption, and the widget is then left without an
// appearance rather than with an empty one.
TEST_F(WidgetAppearanceTest, PushButtonBoxAndNothingToDraw) {
    {
        PDFDoc doc = WidgetDoc(std::string(kButton) +
                               "/Rect [10 10 210 31] /MK << /BC [0 0 1] /BG [1 1 0] /CA (Go) >> /BS << /W 2 >> ");
        RefreshButton(doc, true);
        SDF::Obj* ap = Annot(ObjOf(doc, 10)).GetAppearance();
        ASSERT_NE(ap, nullptr);
        const Written got = ReadPainted(ap);
        ASSERT_EQ(got.paths.size(), 1u) << got.content;
        EXPECT_EQ(got.paths[0].points, (std::vector<double>{10.5, 10.5, 199, 20}));
        EXPECT_TRUE(got.paths[0].filled && got.paths[0].stroked);
        EXPECT_EQ(got.paths[0].line_width, 2);
        EXPECT_EQ(got.paths[0].stroke_space, ColorSpace::e_device_rgb);
        // BackgroundOnly leaves the caption out.
        EXPECT_EQ(CountOperator(got.content, "BT"), 0) << got.content;
        EXPECT_EQ(EntryNumbers(ap, "BBox"), "10 10 210 31");
    }
    {
        PDFDoc doc = WidgetDoc(std::string(kButton) + "/Rect [0 0 50 20] /MK << /BC [] >>");
        EXPECT_EQ(RefreshButton(doc), "");
        EXPECT_EQ(Annot(ObjOf(doc, 10)).GetAppearance(), nullptr);
    }
}

// The caption's size and text matrix as written.
struct CaptionRun {
    // The defaults double as a failure sign. CaptionOf fills a member only when its operator
    // occurs exactly once, so a missing or repeated caption leaves size 0 or an empty tm and fails
    // the caller's checks.
    double size = 0;
    std::vector<double> tm;
    std::string content;
};

CaptionRun CaptionOf(const std::string& content) {
    CaptionRun out;
    out.content = content;
    const auto tf = OperandsOf(content, "Tf", 1);
    const auto tm = OperandsOf(content, "Tm", 6);
    if (tf.size() == 1) out.size = tf[0][0];
    if (tm.size() == 1) out.tm = tm[0];
    return out;
}

// The font of the normal appearance's resources.
Font AppearanceFont(SDF::Obj* annot) {
    // Works only after RefreshButton has stored an appearance with a font, since the chain of
    // lookups doesn't check for null. It takes the first entry of /Font, which suits an appearance
    // with a single font.
    SDF::Obj* fonts = Annot(annot).GetAppearance()->FindObj(SDF::Name("Resources"))->FindObj(SDF::Name("Font"));
    return Font(fonts->DictBegin()->second);
}

TEST_F(WidgetAppearanceTest, PushButtonCaptionIsFittedAndCentredForEachRotation) {
    // /Rect [10 10 210 31]: R = (10.5, 10.5, 209.5, 30.5), 199 x 20.
    struct Case {
        int turn;
        std::vector<double> rotation;  // a b c d of Tm
        double size;
    };
    // One line is 1.2 x size high: across, 0.99 x 20 x 0.95^6 is the first
    // that fits in 0.9 x 20; turned, a short caption fits at the first step.
    const double across = 0.99 * 20 * std::pow(0.95, 6);
    // Fitting starts from 0.99 x 20 = 19.8 and shrinks by 0.95 a step. Across, five steps give
    // 15.32 and a line of 18.39, over the limit of 18; six give 14.56 and 17.47, which fits.
    // Turned, the line height has the 199 side to itself and only the width of the text is held to
    // 20, so the narrow "I" fits at 18.81.
    const double turned = 0.99 * 20 * 0.95;
    const Case cases[] = {
        {0, {1, 0, 0, 1}, across},
        {90, {0, 1, -1, 0}, turned},
        {180, {-1, 0, 0, -1}, across},
        {270, {0, -1, 1, 0}, turned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turn);
        PDFDoc doc = WidgetDoc(std::string(kButton) + "/Rect [10 10 210 31] /MK << /CA (I) /R " +
                               std::to_string(c.turn) + " >>");
        const CaptionRun run = CaptionOf(RefreshButton(doc));
        // Only a caption: no box.
        EXPECT_EQ(CountOperator(run.content, "re"), 0) << run.content;
        // The size is asserted first because the block below is measured at the size read back,
        // and the position follows from that block.
        ASSERT_NEAR(run.size, c.size, 1e-3) << run.content;
        ASSERT_EQ(run.tm.size(), 6u) << run.content;
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(run.tm[k], c.rotation[k], 1e-9) << run.content;

        const Rect block = MeasureTextBlock(AppearanceFont(ObjOf(doc, 10)), UString("I"), nullptr, run.size);
        // On a quarter turn the text's height lies along x and its width along y, so the two
        // change places before centring.
        const bool quarter = c.turn == 90 || c.turn == 270;
        const double tw = quarter ? block.Height() : block.Width();
        const double th = quarter ? block.Width() : block.Height();
        const double x0 = (199 - tw) / 2, y0 = (20 - th) / 2;
        // The text matrix places the start of the baseline side, which moves round the box with
        // the turn: lower left at 0, lower right at 90, upper right at 180 and upper left at 270.
        // The margin is therefore added to the low edge or taken from the high one.
        const double x = c.turn == 0 || c.turn == 270 ? 10.5 + x0 : 209.5 - x0;
        const double y = c.turn == 0 || c.turn == 90 ? 10.5 + y0 : 30.5 - y0;
        EXPECT_NEAR(run.tm[4], x, 1e-3) << run.content;
        EXPECT_NEAR(run.tm[5], y, 1e-3) << run.content;
    }
}

TEST_F(WidgetAppearanceTest, DefaultAppearanceColoursTheCaptionOnlyWhenHarmless) {
    struct Case {
        const char* da;
        const char* written;  // "" for nothing
    };
    // Tf goes together with its operands, since the generator picks font and size itself; the
    // doubled space in the second result is where it stood. One operator outside the accepted set
    // empties the whole result, even when a good colour came before it, as in "1 0 0 rg (".
    const Case cases[] = {
        {"/Helv 12 Tf 1 0 0 rg", " 1 0 0 rg "},
        {"0 0 1 rg /ZaDb 0 Tf 2 Tz", " 0 0 1 rg  2 Tz "},
        {"0.5 g", " 0.5 g "},
        // Anything that could open a string, name a missing resource or
        // leave the text object is dropped whole.
        {"1 0 0 rg (", ""},
        {"/CS0 cs 1 scn", ""},
        {"0 g ET q", ""},
        {"0 g 1 0 0 1 0 0 cm", ""},
        {"[1 2] 0 d", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.da);
        EXPECT_EQ(CaptionColourOperators(c.da), c.written);
        std::string da;
        // The filter above gets the plain string, but inside the document it is a literal string
        // in parentheses. An unescaped one would end or unbalance that literal and the widget
        // itself would not parse as meant.
        for (const char* at = c.da; *at; ++at) {
            if (*at == '(' || *at == ')') da += '\\';
            da += *at;
        }
        PDFDoc doc = WidgetDoc(std::string(kButton) + "/Rect [0 0 100 20] /MK << /CA (A) >> /DA (" + da + ")");
        const std::string content = RefreshButton(doc);
        EXPECT_EQ(CountOperator(content, "BT"), 1) << content;
        EXPECT_EQ(CountOperator(content, "ET"), 1) << content;
        if (*c.written) {
            // The kept operators have to stand after BT and before the Tj, or the caption would be
            // shown before its colour is set.
            const std::size_t bt = content.find("BT"), tj = content.find("Tj");
            const std::size_t at = content.find(c.written);
            EXPECT_TRUE(at != std::string::npos && at > bt && at < tj) << content;
        }
        ElementReader reader;
        reader.Begin(Annot(ObjOf(doc, 10)).GetAppearance());
        int runs = 0;
        // Adds 1 for each text element, as the comparison yields a bool. Exactly one run read back
        // shows that the default appearance neither added text nor broke the caption's text
        // object.
        for (Element* e = reader.Next(); e; e = reader.Next()) runs += e->GetType() == Element::e_text;
        reader.End();
        EXPECT_EQ(runs, 1) << content;
    }
}

TEST_F(WidgetAppearanceTest, DegenerateButtonsStayBounded) {
    // The rectangles are empty, negative in height, huge, smaller than the two 0.5 insets (0.4 - 1
    // is below zero) and wider than a double can hold. The caption must still be written once, the
    // fitting must end, and no nan or inf may appear, since PDF has no such numbers.
    for (const char* rect : {"[0 0 0 0]", "[0 0 100 -5]", "[0 0 1e6 1e6]", "[0 0 0.4 0.4]", "[0 0 1e400 20]"}) {
        SCOPED_TRACE(rect);
        PDFDoc doc = WidgetDoc(std::string(kButton) + "/Rect " + rect + " /MK << /CA (Caption) /BG [1] >>");
        const std::string content = RefreshButton(doc);
        EXPECT_EQ(CountOperator(content, "ET"), 1) << content;
        EXPECT_LT(content.size(), 2000u);
        EXPECT_EQ(content.find("nan"), std::string::npos) << content;
        EXPECT_EQ(content.find("inf"), std::string::npos) << content;
    }
    // A default appearance of a megabyte is read in one pass and written
    // as it stands when harmless.
    std::string da = "/Helv 0 Tf";
    while (da.size() < (1u << 20)) da += " 0.5 g";
    PDFDoc doc = WidgetDoc(std::string(kButton) + "/Rect [0 0 100 20] /MK << /CA (A) >> /DA (" + da + ")");
    const std::string content = RefreshButton(doc);
    // The prefix "/Helv 0 Tf" is 10 characters and each " 0.5 g" is 6, so (1048576 - 10) / 6 =
    // 174761 operators must survive. The widget has no /BG, so no other g is added to the count.
    EXPECT_EQ(CountOperator(content, "g"), int((da.size() - 10) / 6));
    EXPECT_EQ(CountOperator(content, "ET"), 1);
}

TEST_F(WidgetAppearanceTest, SavedWidgetsCheckRenderAndReadBack) {
    for (const char* tool : {"qpdf", "pdftoppm", "mutool", "pdftotext"}) KZR_REQUIRE_TOOL(tool);
    std::map<unsigned, std::string> extra;
    // Passing object 3 makes WidgetDoc keep this page, which lists both widgets.
    extra[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [10 0 R 11 0 R] >>";
    extra[11] = "<< /Type /Annot /Subtype /Widget /T (t) /FT /Tx /F 4 /P 3 0 R /Rect [20 20 120 40] "
                "/MK << /BG [0 0 1] /BC [0] >> /BS << /S /B /W 2 >> >>";
    PDFDoc doc = WidgetDoc(std::string(kButton) +
                               "/Rect [40 100 260 160] /MK << /CA (PRESS) /BG [1 1 0] /BC [0 0 0] >> "
                               "/DA (/Helv 0 Tf 1 0 0 rg)",
                           "", extra);
    // The form lists only the button so far; the text field must join /Fields before saving to be
    // part of the form as well as of the page.
    SDF::Obj* fields = ObjOf(doc, 1)->FindObj(SDF::Name("AcroForm"))->FindObj(SDF::Name("Fields"));
    fields->PushBack(ObjOf(doc, 11));
    RefreshButton(doc);
    const AppearanceRefreshOptions options;
    // Unlike the button's generator, this one only returns a stream, so it has to be attached by
    // hand or the field would be drawn without it.
    Annot(ObjOf(doc, 11)).SetAppearance(BuildBackgroundOnlyAppearance(Widget(ObjOf(doc, 11)), *doc.GetSDFDoc(), options));

    // The scratch directory has to last to the end of the test, because pdftotext reads the saved
    // file from it after the drawing checks.
    support::ScratchDir dir("kzr-widget");
    for (const PageImage& page : SaveCheckAndRender(doc, dir, "widgets", 200)) {
        SCOPED_TRACE(page.tool);
        ASSERT_TRUE(page.ok) << page.log;
        // The text field: black line, white upper-left bevel, light gray
        // lower-right bevel, blue inside.
        EXPECT_LT(page.At(70, 20.5)[0], 60);
        // Points are in page units with y upwards. The field is [20 20 120 40] with /W 2, so the
        // line covers 20 to 22 and the bevel 22 to 24 on the left and bottom; 22.5 therefore falls
        // in the bevel and 20.5 in the line. At the top the bevel lies between 36 and 38, hence
        // 37.5.
        EXPECT_GT(page.At(22.5, 30)[0], 240);
        EXPECT_GT(page.At(70, 37.5)[0], 240);
        const std::vector<int> lower = page.At(70, 22.5);
        // The light gray 0.75293 x 255 is about 192; the margin of 12 leaves room for differences
        // between the renderers.
        EXPECT_NEAR(lower[0], 192, 12);
        EXPECT_NEAR(lower[2], 192, 12);
        EXPECT_GT(page.At(70, 30)[2], 200);
        EXPECT_LT(page.At(70, 30)[0], 60);
        // The button: yellow box, red caption near its middle.
        const std::vector<int> corner = page.At(45, 105);
        EXPECT_GT(corner[0], 200);
        EXPECT_GT(corner[1], 200);
        EXPECT_LT(corner[2], 60);
        // Where the strokes fall depends on the font, so the middle of the button is searched in
        // half-unit steps for one clearly red pixel. The low green limit is what tells the caption
        // from the yellow box, which is just as high in red.
        bool red = false;
        for (double x = 60; x < 240 && !red; x += 0.5) {
            for (double y = 110; y < 150 && !red; y += 0.5) {
                const std::vector<int> p = page.At(x, y);
                red = p[0] > 200 && p[1] < 60 && p[2] < 60;
            }
        }
        EXPECT_TRUE(red);
    }
    const support::CommandResult text =
        support::RunCommand({"pdftotext", dir.File("widgets.pdf"), "-"});
    ASSERT_EQ(text.status, 0) << text.output;
    EXPECT_NE(text.output.find("PRESS"), std::string::npos) << text.output;
}

}  // namespace
}  // namespace kzr::PDF::Annots

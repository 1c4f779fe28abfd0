// A left float of 150 pt through pagination into PDF, against an
// independent layout of the same page: WeasyPrint's float: left with the
// same text, font, page and margins. Both PDFs are read by pdftotext
// -bbox-layout; lines beside the float must start at the float's edge plus
// its margin, lines below it at the page margin, and the lines must hold
// the same words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/BBoxWords.h"
#include "PDF/Layout/FlowTextFixture.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using FloatFigureWord = flowtext::BBoxWord;
using FloatFigureLine = flowtext::BBoxLine;

// The lines of page 1 of pdftotext -bbox-layout, top to bottom.
std::vector<FloatFigureLine> ReadFloatFigureLines(const std::string& html) {
    // Without any page the result is empty, and the test's check on the number of lines fails
    // instead of an access past the end.
    const std::vector<flowtext::BBoxPage> pages = flowtext::ReadBBoxPages(html);
    std::vector<FloatFigureLine> lines = pages.empty() ? std::vector<FloatFigureLine>() : pages[0];
    // pdftotext groups lines into blocks, and a float can split the paragraph into several.
    // Sorting by the top of the first word restores reading order, which the comparison line by
    // line and of the whole text relies on.
    std::sort(lines.begin(), lines.end(), [](const FloatFigureLine& a, const FloatFigureLine& b) {
        return !a.empty() && !b.empty() && a.front().y_min < b.front().y_min;
    });
    return lines;
}

std::string FloatFigureText() {
    static const char* const kWords[] = {"a",       "float",   "takes",  "its",     "place",  "at",     "the",
                                         "left",    "edge",    "of",     "content", "area",   "while",  "lines",
                                         "of",      "running", "text",   "wrap",    "around", "its",    "right",
                                         "side",    "until",   "they",   "pass",    "below",  "bottom", "margin"};
    std::string out;
    // As 5 and 28 have no common factor, each round of 28 steps uses every word once, and i / 28
    // shifts the next round by one. Step 0 gives "a", step 1 "at" (index 5), step 28 "float"
    // (index 141 % 28 = 1). No blank stands at either end, so the text compares directly with the
    // joined lines.
    for (int i = 0; i < 260; ++i) out += std::string(i ? " " : "") + kWords[(i * 5 + i / 28) % 28];
    return out;
}

// All sizes are in points and feed both layouts as well as the expected positions. The content
// area is 400 - 2 * 36 = 328 pt wide, which leaves 328 - 150 - 12 = 166 pt for text beside the
// float.
constexpr double kFigurePageWidth = 400, kFigurePageHeight = 500, kFigureMargin = 36;
constexpr double kFigureFloatWidth = 150, kFigureFloatHeight = 100, kFigureFloatGap = 12, kFigureLeading = 14;

class FlowFloatFigure : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Norvance::Initialize(); }
    static void TearDownTestSuite() { Norvance::Terminate(); }
};

TEST_F(FlowFloatFigure, LinesBesideALeftFloatAsWeasyPrintLaysThemOut) {
    KZR_REQUIRE_TOOL("pdftotext");
    KZR_REQUIRE_TOOL("weasyprint");
    support::ScratchDir dir("kzr-flowfloatfigure");
    const std::string text = FloatFigureText();

    // Ours: a floating box at the content area's corner, then the paragraph.
    Layout::SimpleFlowDocument document;
    Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(kFigurePageWidth, kFigurePageHeight);
    d.SetMargins(kFigureMargin, kFigureMargin, kFigureMargin, kFigureMargin);
    // The float goes into the section before the paragraph, as the div stands before the p in the
    // HTML, so that the text wraps from its first line.
    Layout::SimpleFloatingBox* box = document.CurrentSection().AddFloatingBox(Layout::ChildPosition::End());
    ASSERT_NE(box, nullptr);
    box->SetSpaceFillingMode(2);
    // Both ranges are the content area and both alignments its beginning, which puts the box's
    // corner at (36, 36) pt, where the page's margins meet.
    box->SetHorizontalRange(Layout::ePageAreaContent);
    box->SetVerticalRange(Layout::ePageAreaContent);
    box->SetHorizontalAlignment(Layout::eContentAlignmentBegin);
    box->SetVerticalAlignment(Layout::eContentAlignmentBegin);
    // The padding is given in layout units of 1/40 pt, so 12 pt become 480, while the width and
    // height below are passed in points. Only the right side gets a gap, like the div's margin.
    box->SetExtraOuterPadding(Layout::eRightDir, Int32(kFigureFloatGap * 40));
    Layout::SimpleBox* content = box->AddBox(Layout::ChildPosition::End());
    content->SetWidth(kFigureFloatWidth);
    content->SetHeight(kFigureFloatHeight);
    content->SetBackground(0xFF808080u);
    // No space before the paragraph and a fixed leading, as the page below sets them.
    Layout::StyleHandle para_style = document.StyleManager().NewParagraphStyle();
    para_style.ParagraphStyle()->SetSpaceBeforeAuto(false);
    para_style.ParagraphStyle()->SetSpaceBefore(0);
    para_style.ParagraphStyle()->SetLineHeightExactly(kFigureLeading);
    para_style.ParagraphStyle()->SetLineHeightMode(3);
    para_style.ParagraphStyle()->SetLineHeightMultiple(1.0);
    Layout::SimpleParagraph& para = document.AddParagraph(para_style.ParagraphStyle());
    Layout::StyleHandle style = document.StyleManager().NewTextStyle();
    style.TextStyle()->SetFontFace("Liberation Serif");
    style.TextStyle()->SetFontSize(11);
    para.InsertTextRun(text, style, Layout::ChildPosition::End());
    PDFDoc doc = flowtext::EmptyDocument();
    bool finished = false;
    flowtext::PaginateIntoPDF(document, doc, &finished);
    // Pagination must have come to its end, or the comparison of the whole text would fail for
    // want of words.
    ASSERT_TRUE(finished);
    const std::string ours = flowtext::SaveDocument(doc, dir, "ours.pdf");

    // WeasyPrint: the same page, float and paragraph.
    const std::string html_path = dir.File("float.html");
    {
        // The inner block closes the stream, so the file is completely written before WeasyPrint
        // opens it.
        std::ofstream html(html_path);
        html << "<html><head><style>@page{size:" << kFigurePageWidth << "pt " << kFigurePageHeight
             << "pt;margin:" << kFigureMargin << "pt}body{margin:0}"
             << "p{margin:0;font-family:'Liberation Serif';font-size:11pt;line-height:" << kFigureLeading << "pt;text-align:left}"
             << "div{float:left;width:" << kFigureFloatWidth << "pt;height:" << kFigureFloatHeight
             << "pt;margin:0 " << kFigureFloatGap << "pt 0 0;background:#808080}</style></head><body><div></div><p>"
             << text << "</p></body></html>";
    }
    const std::string theirs = dir.File("weasyprint.pdf");
    const support::CommandResult wp = support::RunCommand({"weasyprint", html_path, theirs});
    ASSERT_EQ(wp.status, 0) << wp.output;

    // Both files go through the same reader, so the way pdftotext measures words affects both
    // sides alike.
    const support::CommandResult a = support::RunCommand({"pdftotext", "-bbox-layout", ours, "-"});
    const support::CommandResult b = support::RunCommand({"pdftotext", "-bbox-layout", theirs, "-"});
    ASSERT_EQ(a.status, 0) << a.output;
    ASSERT_EQ(b.status, 0) << b.output;
    const std::vector<FloatFigureLine> our_lines = ReadFloatFigureLines(a.output);
    const std::vector<FloatFigureLine> their_lines = ReadFloatFigureLines(b.output);
    ASSERT_GT(our_lines.size(), 10u);
    ASSERT_GT(their_lines.size(), 10u);

    // The float ends at y = 36 + 100 = 136 pt, and the lines beside it start at x = 36 + 150 + 12
    // = 198 pt.
    const double float_bottom = kFigureMargin + kFigureFloatHeight;
    const double beside_x = kFigureMargin + kFigureFloatWidth + kFigureFloatGap;
    // Checks the left edge of each line and returns how many stand beside the float. With lines of
    // 14 pt from y = 36, the eighth box starts at 134 and still counts, while the ninth at 148
    // does not. A line must hold at least one word, as its first word gives the position.
    auto count_beside = [&](const std::vector<FloatFigureLine>& lines, const char* who) {
        size_t beside = 0;
        for (const FloatFigureLine& line : lines) {
            // A line whose box reaches into the float's height (its top by the
            // ink of its tallest glyphs, about 2 pt below the box top).
            const bool by_float = line.front().y_min - 2.0 < float_bottom;
            // The two possible edges, 36 and 198 pt, lie far enough apart that 0.6 pt of tolerance
            // cannot confuse them.
            EXPECT_NEAR(line.front().x_min, by_float ? beside_x : kFigureMargin, 0.6)
                << who << ": " << line.front().text << " at y " << line.front().y_min;
            beside += by_float ? 1 : 0;
        }
        return beside;
    };
    const size_t our_beside = count_beside(our_lines, "ours");
    const size_t their_beside = count_beside(their_lines, "weasyprint");

    // Beside the float both break the same words into the same lines.
    auto words = [](const FloatFigureLine& line) {
        std::string out;
        for (const FloatFigureWord& w : line) out += (out.empty() ? "" : " ") + w.text;
        return out;
    };
    // The smaller count keeps the index valid in both lists. As the lines are sorted from the top,
    // those beside the float come first and line i can be set against line i.
    const size_t beside = std::min(our_beside, their_beside);
    // With fewer lines the loop below would prove little about wrapping.
    ASSERT_GE(beside, 6u);
    size_t beside_same = 0;
    for (size_t i = 0; i < beside; ++i) {
        EXPECT_EQ(words(our_lines[i]), words(their_lines[i])) << "line " << i + 1;
        // This count only feeds the summary printed at the end; the line above makes the test
        // fail.
        beside_same += words(our_lines[i]) == words(their_lines[i]) ? 1 : 0;
    }
    // Every word once and in order in both.
    std::string ours_text, theirs_text;
    // The lines come from page 1 alone, so the whole text has to fit there: a word moved to a
    // second page counts as missing.
    for (const FloatFigureLine& line : our_lines) ours_text += (ours_text.empty() ? "" : " ") + words(line);
    for (const FloatFigureLine& line : their_lines) theirs_text += (theirs_text.empty() ? "" : " ") + words(line);
    EXPECT_EQ(ours_text, text);
    EXPECT_EQ(theirs_text, text);
    // The float itself is drawn where the lines leave room for it: grey in
    // its middle, white between it and the lines (pdftoppm at 10 pixels per
    // 7.2 points).
    KZR_REQUIRE_TOOL("pdftoppm");
    const support::CommandResult png = support::RunCommand({"pdftoppm", "-r", "100", "-f", "1", "-l", "1", "-gray", ours, dir.File("ours")});
    ASSERT_EQ(png.status, 0) << png.output;
    // pdftoppm adds the page number to the name it is given, without leading zeros while the
    // document has fewer than ten pages.
    const std::string pgm = dir.File("ours-1.pgm");
    std::ifstream image(pgm, std::ios::binary);
    ASSERT_TRUE(image.good()) << pgm;
    std::string magic;
    int pw = 0, ph = 0, maxval = 0;
    image >> magic >> pw >> ph >> maxval;
    // Exactly one whitespace byte separates the header from the samples. Skipping more would
    // swallow samples whose value happens to be a blank.
    image.get();
    std::vector<unsigned char> pixels(size_t(pw) * size_t(ph));
    image.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
    ASSERT_EQ(magic, "P5");
    // Turns points from the top left corner into a sample of the row by row image: the float's
    // centre (111, 86) pt is pixel (154, 119). A point outside the image gives -1, which fails
    // every check below.
    auto grey_at = [&](double x_pt, double y_pt) {
        const int px = int(x_pt * 100 / 72), py = int(y_pt * 100 / 72);
        return (px >= 0 && py >= 0 && px < pw && py < ph) ? int(pixels[size_t(py) * size_t(pw) + size_t(px)]) : -1;
    };
    EXPECT_NEAR(grey_at(kFigureMargin + kFigureFloatWidth / 2, kFigureMargin + kFigureFloatHeight / 2), 0x80, 8);
    // A point 2 pt inside the corner shows that the box starts at the margins, which its centre
    // alone would not.
    EXPECT_NEAR(grey_at(kFigureMargin + 2, kFigureMargin + 2), 0x80, 8);
    // The middle of the gap, x = 192 pt, must be pure white: the background may not spread into
    // the padding, nor the text reach into it.
    EXPECT_EQ(grey_at(kFigureMargin + kFigureFloatWidth + kFigureFloatGap / 2, kFigureMargin + kFigureFloatHeight / 2), 255);
    // At y = 166 pt the lines run over the full width again, so this point is white only while no
    // glyph falls on it. Another text, font or leading can put one there.
    EXPECT_EQ(grey_at(kFigureMargin + kFigureFloatWidth / 2, kFigureMargin + kFigureFloatHeight + 30), 255);

    std::printf("float figure: page 1 lines %zu (weasyprint %zu), beside the float %zu (weasyprint %zu), "
                "same words on %zu of the first %zu lines beside it\n",
                our_lines.size(), their_lines.size(), our_beside, their_beside, beside_same, beside);
}

}  // namespace
}  // namespace kzr::PDF

// Floats through the whole pagination: a floating box before a paragraph
// is placed on its page, registered with the float manager, and the lines
// beside it start past its edge and its margin; lines below it start at the
// margin again.
#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/Group.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/iTextStyle.h"
#include "Layout/Model/PlacedElementsFixture.h"
#include "PageTextRecorder.h"

namespace kzr::Layout {
namespace {

std::string FloatWords(int count) {
    static const char* const kWords[] = {"text", "flows", "beside", "the", "floating", "box", "and", "then",
                                         "below", "it", "at", "full", "width"};
    std::string out;
    for (int i = 0; i < count; ++i) out += std::string(i ? " " : "") + kWords[(i * 7 + i / 13) % 13];
    return out;
}

std::string FloatTrimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// An obstructing float at the start of `parent`, aligned to the content
// area's corner across and to the start of `vertical` down.
SimpleFloatingBox* FloatAtStart(iContentNode& parent, Int32 vertical) {
    SimpleFloatingBox* box = parent.AddFloatingBox(ChildPosition::End());
    if (!box) return nullptr;
    box->SetSpaceFillingMode(2);
    box->SetHorizontalRange(ePageAreaContent);
    box->SetVerticalRange(vertical);
    box->SetHorizontalAlignment(eContentAlignmentBegin);
    box->SetVerticalAlignment(eContentAlignmentBegin);
    return box;
}

// On the 400 x 400 page, a first paragraph of 11 lines (12.65 pt each:
// about 200 pt of the 360 pt body left), then a second one with an
// obstructing float at its start; the text style of both.
struct FloatSecondParagraph {
    StyleHandle style;
    SimpleParagraph* second;
    SimpleFloatingBox* box;
};
FloatSecondParagraph FloatInSecondParagraph(SimpleFlowDocument& document) {
    StyleHandle style = PlacedElementsPage(document);
    document.AddParagraph().InsertTextRun(FloatWords(160), style, ChildPosition::End());
    SimpleParagraph& second = document.AddParagraph();
    return {style, &second, FloatAtStart(second, ePageAreaParagraph)};
}

struct FloatDocumentSetup {
    double float_width = 150;
    double float_height = 100;
    double margin_right = 12;
    int words = 300;
    bool layout_mode1 = false;
};

// A 400 x 400 pt page with 20 pt margins: a left float at the content
// area's corner, then one paragraph.
void PaginateWithFloat(const FloatDocumentSetup& setup, PageTextRecorder& recorder, bool& ok) {
    SimpleFlowDocument document;
    if (setup.layout_mode1) document.BeginLayoutMode1();
    SetUpPage(document, 400, 400, 20);
    SimpleFloatingBox* box = FloatAtStart(document.CurrentSection(), ePageAreaContent);
    ASSERT_NE(box, nullptr);
    box->SetExtraOuterPadding(eRightDir, RoundHalfEvenSaturated(setup.margin_right * 40));
    SimpleBox* content = box->AddBox(ChildPosition::End());
    content->SetWidth(setup.float_width);
    content->SetHeight(setup.float_height);
    content->SetBackground(0xFF808080u);
    SimpleParagraph& para = document.AddParagraph();
    StyleHandle style = SerifStyle(document);
    para.InsertTextRun(FloatWords(setup.words), style, ChildPosition::End());
    ok = PaginateWithBuiltInFonts(document, recorder);
}

TEST(FloatPagination, LinesBesideALeftFloatStartPastItsEdgeAndMargin) {
    // Layout mode 1 tracks floats from the first one met and places the body
    // through its own path: the lines beside the float are the same.
    for (const bool mode1 : {false, true}) {
        SCOPED_TRACE(mode1 ? "layout mode 1" : "layout mode 0");
        FloatDocumentSetup setup;
        setup.layout_mode1 = mode1;
        PageTextRecorder recorder;
        bool ok = false;
        PaginateWithFloat(setup, recorder, ok);
        ASSERT_TRUE(ok);
        ASSERT_FALSE(recorder.m_pages.empty());
        const Int64 left = 800, right = 15200;
        const Int64 float_bottom = 800 + 4000;
        const Int64 beside = 800 + 6000 + 480;
        std::string all;
        int lines_beside = 0, lines_below = 0;
        for (size_t p = 0; p < recorder.m_pages.size(); ++p) {
            for (const auto& [baseline, line] : recorder.m_pages[p].lines) {
                all += (all.empty() ? "" : " ") + FloatTrimmed(line.text);
                // The line box reaches about an ascent (11 pt Liberation Serif: 392 units) above its baseline.
                const bool by_float = p == 0 && baseline - 392 < float_bottom;
                EXPECT_EQ(line.x, by_float ? beside : left)
                    << "page " << p << " baseline " << baseline << ": " << line.text;
                (by_float ? lines_beside : lines_below)++;
            }
        }
        // 100 pt of float beside lines of about 12.4 pt: 7 or 8 lines, then full lines below.
        EXPECT_GE(lines_beside, 7);
        EXPECT_LE(lines_beside, 9);
        EXPECT_GT(lines_below, 5);
        EXPECT_EQ(all, FloatWords(setup.words));
        (void)right;
        // The float's background is drawn once (where: the PDF figure reads it back).
        ASSERT_EQ(recorder.m_rects.size(), 1u);
        EXPECT_EQ(recorder.m_rects[0].width, 6000);
        EXPECT_EQ(recorder.m_rects[0].height, 4000);
    }
}

// Beside a float that leaves less than 18 pt of the line there is no room
// for text: the lines move below the float (17.5 pt left: below; 18 pt: beside).
TEST(FloatPagination, ARunShorterThanEighteenPointsIsNoRoom) {
    const struct {
        double free_points;
        bool beside;
    } cases[] = {{17.5, false}, {18.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.free_points);
        FloatDocumentSetup setup;
        setup.margin_right = 0;
        setup.float_width = 360 - c.free_points;
        setup.words = 40;
        PageTextRecorder recorder;
        bool ok = false;
        PaginateWithFloat(setup, recorder, ok);
        ASSERT_TRUE(ok);
        ASSERT_FALSE(recorder.m_pages.empty());
        const auto& first = *recorder.m_pages[0].lines.begin();
        if (c.beside) {
            EXPECT_EQ(first.second.x, RoundHalfEvenSaturated((20 + setup.float_width) * 40));
            EXPECT_LT(first.first, 800 + 4000);
        } else {
            EXPECT_EQ(first.second.x, 800);
            EXPECT_GT(first.first - 392, 800 + 4000 - 1);  // the line's top at or below the float's bottom
        }
    }
}

// A float taller than the page is placed on the first page (overhanging
// it) instead of waiting for a page that can never hold it.
TEST(FloatPagination, AFloatTallerThanThePageDoesNotWaitForEver) {
    FloatDocumentSetup setup;
    setup.float_height = 500;
    setup.words = 120;
    PageTextRecorder recorder;
    bool ok = false;
    PaginateWithFloat(setup, recorder, ok);
    ASSERT_TRUE(ok);
    ASSERT_FALSE(recorder.m_pages.empty());
    std::string all;
    for (const auto& page : recorder.m_pages)
        for (const auto& [baseline, line] : page.lines) {
            all += (all.empty() ? "" : " ") + FloatTrimmed(line.text);
            // Beside the float all the way down the page.
            EXPECT_EQ(line.x, 800 + 6000 + 480) << line.text;
        }
    EXPECT_EQ(all, FloatWords(setup.words));
    EXPECT_LE(recorder.m_pages.size(), 3u);
}

// A float of text is as wide as its lines' area, so the body goes below it
// rather than over it; a page-spanning one longer than a page goes on over
// the next pages. Every word of the float and of the body is drawn once, in
// order.
TEST(FloatPagination, AFloatOfTextKeepsTheBodyOffItAndAPageSpanningOneGoesOn) {
    const struct {
        const char* name;
        bool spanning;
        int words;
        size_t min_pages, max_pages;
    } cases[] = {
        {"a short float of text", false, 40, 1, 1},
        // About 47 lines of the float's text on 28-line pages, then the body
        // below the float's second piece.
        {"page spanning, longer than a page", true, 700, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        StyleHandle style = PlacedElementsPage(document);
        SimpleFloatingBox* box = FloatAtStart(document.CurrentSection(), ePageAreaContent);
        ASSERT_NE(box, nullptr);
        box->SetIsPageSpanning(c.spanning);
        box->SetHorizontalSizeLimit(ePageAreaContent);
        box->SetVerticalSizeLimit(ePageAreaContent);
        SimpleParagraph* inside = box->AddParagraph(ChildPosition::End());
        ASSERT_NE(inside, nullptr);
        const std::string float_text = "in " + FloatWords(c.words);
        inside->InsertTextRun(float_text, style, ChildPosition::End());
        SimpleParagraph& body = document.AddParagraph();
        body.InsertTextRun(FloatWords(60), style, ChildPosition::End());
        PageTextRecorder recorder;
        ASSERT_TRUE(PaginateWithBuiltInFonts(document, recorder, 40));
        std::string all;
        for (const auto& page : recorder.m_pages)
            for (const auto& [baseline, line] : page.lines) all += (all.empty() ? "" : " ") + FloatTrimmed(line.text);
        EXPECT_GE(recorder.m_pages.size(), c.min_pages);
        EXPECT_LE(recorder.m_pages.size(), c.max_pages);
        EXPECT_EQ(all, float_text + " " + FloatWords(60));
    }
}

// A float anchored in a paragraph is placed from inside a line: its
// insertion waits in the line's block until the page's buffers take it,
// after the line builder has ended the line. A float taller than the room
// below the text waits for the next page, where it starts at the top (it is
// never moved up over the lines before it); every line beside it starts past
// its edge and margin, and no word is lost or drawn twice.
TEST(FloatPagination, AFloatInAParagraphIsInsertedAfterItsLineHasEnded) {
    const struct {
        const char* name;
        double float_height;
        size_t float_page;
    } cases[] = {
        {"fits below the first paragraph", 60, 0},
        {"taller than the room below the first paragraph", 250, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        const auto [style, second, box] = FloatInSecondParagraph(document);
        ASSERT_NE(box, nullptr);
        box->SetExtraOuterPadding(eRightDir, 480);
        SimpleBox* content = box->AddBox(ChildPosition::End());
        ASSERT_NE(content, nullptr);
        content->SetWidth(150);
        content->SetHeight(c.float_height);
        content->SetBackground(0xFF808080u);
        second->InsertTextRun(FloatWords(60), style, ChildPosition::End());
        PageTextRecorder recorder;
        ASSERT_TRUE(PaginateWithBuiltInFonts(document, recorder, 10));
        ASSERT_EQ(recorder.m_rects.size(), 1u);
        EXPECT_EQ(recorder.m_rect_pages[0], c.float_page);
        const LayoutRect& f = recorder.m_rects[0];
        EXPECT_EQ(f.x, 800);
        EXPECT_EQ(f.height, RoundHalfEvenSaturated(c.float_height * 40));
        // Below the first paragraph, or at the top of the next page; inside the body.
        if (c.float_page == 0)
            EXPECT_GT(f.y, 800 + 10 * 506);
        else
            EXPECT_EQ(f.y, 800);
        EXPECT_LE(Int64{f.y} + f.height, 15200);
        std::string all;
        int beside = 0;
        for (size_t p = 0; p < recorder.m_pages.size(); ++p)
            for (const auto& [baseline, line] : recorder.m_pages[p].lines) {
                all += (all.empty() ? "" : " ") + FloatTrimmed(line.text);
                const bool by_float = p == c.float_page && baseline > f.y && baseline - 392 < Int64{f.y} + f.height;
                if (!by_float) continue;
                EXPECT_EQ(line.x, 800 + 6000 + 480) << "page " << p << " baseline " << baseline << ": " << line.text;
                ++beside;
            }
        EXPECT_GE(beside, 3);
        EXPECT_EQ(all, FloatWords(160) + " " + FloatWords(60));
    }
}

// Measuring a paragraph outside pagination places its float from a line
// too, in the document's measuring core, whose working elements are swept
// after each measurement: the measurements agree, the floats swept under
// the measuring core do not pile up in it, and the document paginates
// afterwards.
TEST(FloatPagination, FloatsKeptWhileMeasuringDoNotPileUp) {
    SimpleFlowDocument document;
    StyleHandle style = PlacedElementsPage(document);
    SimpleParagraph& para = document.AddParagraph();
    SimpleFloatingBox* box = FloatAtStart(para, ePageAreaParagraph);
    ASSERT_NE(box, nullptr);
    SimpleBox* content = box->AddBox(ChildPosition::End());
    ASSERT_NE(content, nullptr);
    content->SetWidth(100);
    content->SetHeight(50);
    para.InsertTextRun(FloatWords(80), style, ChildPosition::End());
    BoxExtent room;
    room.m_extent[eRightDir] = 300 * 40;
    room.m_extent[eDownDir] = 700 * 40;
    const BoxExtent first = document.MeasureElement(para, room);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(document.MeasureElement(para, room), first);
    EXPECT_EQ(document.StandalonePools().LiveCount(), 0u);
    // Dropped now and then: never more than twice the 32 a drop waits for.
    const PaginationContextCore& measuring = document.GetMeasuringContext();
    EXPECT_LE(measuring.Floats().KeptInserterCount(), 64u);
    EXPECT_LE(measuring.m_kept_elements.size(), 64u);
    PageTextRecorder recorder;
    ASSERT_TRUE(PaginateWithBuiltInFonts(document, recorder));
    EXPECT_EQ(recorder.m_pages.size(), 1u);
}

// A float of text anchored at the start of a paragraph and longer than a
// page goes on piece by piece over the pages; the paragraph's own text
// follows its last piece. Each page is laid out again with the float
// already known (the copy of the paragraph a retry starts from must carry
// the float and the text after it). Each piece is as tall as its page
// leaves it: the first one takes the room below the first paragraph, the
// next one the whole body (not the first piece's height), the last one
// ends where its text does.
TEST(FloatPagination, APageSpanningFloatInAParagraphGoesOnOverThePages) {
    SimpleFlowDocument document;
    const auto [style, second, box] = FloatInSecondParagraph(document);
    ASSERT_NE(box, nullptr);
    box->SetIsPageSpanning(true);
    box->SetHorizontalSizeLimit(ePageAreaContent);
    box->SetVerticalSizeLimit(ePageAreaContent);
    SimpleParagraph* inside = box->AddParagraph(ChildPosition::End());
    ASSERT_NE(inside, nullptr);
    // The float's words in capitals, so that the order of the two texts shows.
    std::string float_text = "in " + FloatWords(600);
    std::transform(float_text.begin(), float_text.end(), float_text.begin(),
                   [](char c) { return char(std::toupper(static_cast<unsigned char>(c))); });
    inside->InsertTextRun(float_text, style, ChildPosition::End());
    second->InsertTextRun(FloatWords(60), style, ChildPosition::End());
    PageTextRecorder recorder;
    ASSERT_TRUE(PaginateWithBuiltInFonts(document, recorder, 10));
    std::string all;
    for (const auto& page : recorder.m_pages)
        for (const auto& [baseline, line] : page.lines) {
            const std::string text = FloatTrimmed(line.text);
            if (!text.empty()) all += (all.empty() ? "" : " ") + text;
        }
    EXPECT_EQ(all, FloatWords(160) + " " + float_text + " " + FloatWords(60));
    EXPECT_LE(recorder.m_pages.size(), 4u);
    ASSERT_EQ(recorder.m_pages.size(), 3u);
    // Per page: the first and last baselines of the float's lines (in
    // capitals) and the first line of the paragraph after them.
    struct Piece {
        Int64 first = -1, last = -1, body_after = -1;
    };
    std::vector<Piece> pieces(recorder.m_pages.size());
    for (size_t p = 0; p < recorder.m_pages.size(); ++p)
        for (const auto& [baseline, line] : recorder.m_pages[p].lines) {
            const std::string& text = line.text;
            if (FloatTrimmed(text).empty()) continue;
            const bool capitals = std::none_of(text.begin(), text.end(),
                                               [](char c) { return std::islower(static_cast<unsigned char>(c)); });
            Piece& piece = pieces[p];
            if (capitals) {
                if (piece.first < 0) piece.first = baseline;
                piece.last = baseline;
            } else if (piece.last >= 0 && piece.body_after < 0) {
                piece.body_after = baseline;
            }
        }
    // The body runs from 800 to 15200 in lines of about 506 units.
    constexpr Int64 kTop = 800, kBottom = 15200, kLine = 506;
    EXPECT_GT(pieces[0].first, kTop + 10 * kLine);
    EXPECT_GT(pieces[0].last, kBottom - 2 * kLine);
    EXPECT_LT(pieces[1].first, kTop + 2 * kLine);
    EXPECT_GT(pieces[1].last, kBottom - 2 * kLine);
    EXPECT_LT(pieces[2].first, kTop + 2 * kLine);
    EXPECT_LT(pieces[2].last, kBottom - 5 * kLine);
    ASSERT_GT(pieces[2].body_after, 0);
    EXPECT_LT(pieces[2].body_after - pieces[2].last, 3 * kLine);
}

// The 400 x 400 pt page with 20 pt margins and a 150 x 100 pt float at the
// content area's corner, 12 pt of margin on its right.
bool PageWithCornerFloat(SimpleFlowDocument& document) {
    SetUpPage(document, 400, 400, 20);
    SimpleFloatingBox* side = FloatAtStart(document.CurrentSection(), ePageAreaContent);
    if (!side) return false;
    side->SetExtraOuterPadding(eRightDir, 480);
    SimpleBox* block = side->AddBox(ChildPosition::End());
    if (!block) return false;
    block->SetWidth(150);
    block->SetHeight(100);
    return true;
}

// A box with padding, beside the 150 x 100 pt float at the content area's
// corner: its lines are asked about floats where they are drawn, inside the
// padding, so those below the float take the full width and those beside it
// start past the float.
TEST(FloatPagination, LinesOfAPaddedBoxMeetTheFloatWhereTheyAre) {
    const struct {
        double top, left;
    } kCases[] = {{30, 0}, {60, 0}, {30, 10}};
    for (const auto& c : kCases) {
        SCOPED_TRACE("padding top " + std::to_string(c.top) + " left " + std::to_string(c.left));
        SimpleFlowDocument document;
        ASSERT_TRUE(PageWithCornerFloat(document));
        SimpleBox* box = document.CurrentSection().AddBox(ChildPosition::End());
        ASSERT_NE(box, nullptr);
        box->SetWidth(360);
        box->SetHeight(300);
        box->SetInnerPadding(eUpDir, c.top);
        box->SetInnerPadding(eLeftDir, c.left);
        StyleHandle style = SerifStyle(document);
        box->AddParagraph(style, ChildPosition::End())->InsertTextRun(FloatWords(200), style, ChildPosition::End());
        PageTextRecorder recorder;
        ASSERT_TRUE(PaginateWithBuiltInFonts(document, recorder));
        ASSERT_FALSE(recorder.m_pages.empty());
        const Int64 float_bottom = 800 + 4000;
        const Int64 beside = 800 + 6000 + 480;
        const Int64 full = 800 + RoundHalfEvenSaturated(c.left * 40);
        int lines_beside = 0, lines_below = 0;
        bool first = true;
        for (const auto& [baseline, line] : recorder.m_pages[0].lines) {
            // 11 pt Liberation Serif: the line reaches 392 units above its baseline.
            const Int64 top = baseline - 392;
            // The first line sits just inside the padding (its leading above the ascent: under 1 pt).
            if (first) EXPECT_NEAR(double(top), 800 + c.top * 40, 40) << line.text;
            first = false;
            if (top >= float_bottom) {
                EXPECT_EQ(line.x, full) << "baseline " << baseline << ": " << line.text;
                ++lines_below;
            } else if (line.x == beside) {
                ++lines_beside;
            }
        }
        EXPECT_GE(lines_beside, 2);
        EXPECT_GT(lines_below, 5);
    }
}


// Paragraphs without a paragraph style of their own (the handle holds a text
// style, or nothing) beside the 150 x 100 pt float at the content area's
// corner, in a 360 x 300 pt box without padding or in the section: their
// lines meet the float with the height of their text style, so the first one
// too starts past the float, none is drawn over it, and those below it start
// at the margin.
TEST(FloatPagination, LinesOfAParagraphWithoutItsOwnStyleStayOffTheFloat) {
    const struct {
        const char* name;
        bool in_box;
        bool text_handle;
    } kCases[] = {
        {"in a box, text style handle", true, true},
        {"in a box, no handle", true, false},
        {"in the section, text style handle", false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        ASSERT_TRUE(PageWithCornerFloat(document));
        iContentNode* parent = &document.CurrentSection();
        if (c.in_box) {
            SimpleBox* box = document.CurrentSection().AddBox(ChildPosition::End());
            ASSERT_NE(box, nullptr);
            box->SetWidth(360);
            box->SetHeight(300);
            parent = box;
        }
        StyleHandle style = SerifStyle(document);
        SimpleParagraph* paragraph =
            c.text_handle ? parent->AddParagraph(style, ChildPosition::End()) : parent->AddParagraph(ChildPosition::End());
        ASSERT_NE(paragraph, nullptr);
        paragraph->InsertTextRun(FloatWords(200), style, ChildPosition::End());
        PageTextRecorder recorder;
        ASSERT_TRUE(PaginateWithBuiltInFonts(document, recorder));
        ASSERT_FALSE(recorder.m_pages.empty());
        const Int64 float_bottom = 800 + 4000;
        const Int64 beside = 800 + 6000 + 480;
        std::string all;
        int lines_beside = 0, lines_below = 0;
        for (const auto& page : recorder.m_pages)
            for (const auto& [baseline, line] : page.lines) all += (all.empty() ? "" : " ") + FloatTrimmed(line.text);
        for (const auto& [baseline, line] : recorder.m_pages[0].lines) {
            // 11 pt Liberation Serif: the line reaches 392 units above its baseline.
            const bool by_float = baseline - 392 < float_bottom;
            EXPECT_EQ(line.x, by_float ? beside : 800) << "baseline " << baseline << ": " << line.text;
            (by_float ? lines_beside : lines_below)++;
        }
        // 100 pt of float beside lines of about 12.4 pt.
        EXPECT_GE(lines_beside, 7);
        EXPECT_LE(lines_beside, 9);
        EXPECT_GT(lines_below, 5);
        EXPECT_EQ(all, FloatWords(200));
    }
}

}  // namespace
}  // namespace kzr::Layout

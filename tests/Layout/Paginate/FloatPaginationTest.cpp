// Floats through the whole pagination: a floating box before a paragraph
// is placed on its page, registered with the float manager, and the lines
// beside it start past its edge and its margin; lines below it start at the
// margin again.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/Group.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {
namespace {

struct FloatLineStart {
    Int64 x;
    std::string text;
};

// Per page: baseline -> the first glyph's x and the line's text; and the
// rectangles filled (the float's background).
class FloatPageRecorder : public BBoxFindingStream {
public:
    void BeginPage(Int32 width, Int32 height) override {
        m_pages.emplace_back();
        m_page_x = CurrentX();
        m_page_y = CurrentY();
        BBoxFindingStream::BeginPage(width, height);
    }
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        if (m_pages.empty()) m_pages.emplace_back();
        for (UInt32 i = 0; i < glyphs.m_count; ++i) {
            const PositionedGlyph& g = glyphs.m_data[i];
            const Int64 x = CurrentX() - m_page_x + g.m_x;
            auto [it, fresh] = m_pages.back().try_emplace(CurrentY() - m_page_y + g.m_y, FloatLineStart{x, {}});
            if (g.m_character > 0 && g.m_character < 0x80) it->second.text.push_back(char(g.m_character));
            if (x < it->second.x) it->second.x = x;
        }
        BBoxFindingStream::AddGlyphs(glyphs);
    }
    // Text and line areas reach Rect too: only what is drawn is kept.
    void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) override {
        m_in_area = true;
        BBoxFindingStream::OnBoundingBox(x, y, w, h, kind);
        m_in_area = false;
    }
    void Rect(Int32 x, Int32 y, Int32 w, Int32 h) override {
        if (!m_in_area) m_rects.push_back(LayoutRect{SaturateToInt32(CurrentX() - m_page_x + x), SaturateToInt32(CurrentY() - m_page_y + y), w, h});
        BBoxFindingStream::Rect(x, y, w, h);
    }

    std::vector<std::map<Int64, FloatLineStart>> m_pages;
    std::vector<LayoutRect> m_rects;
    bool m_in_area = false;
    Int64 m_page_x = 0;
    Int64 m_page_y = 0;
};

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

struct FloatDocumentSetup {
    double float_width = 150;
    double float_height = 100;
    double margin_right = 12;
    int words = 300;
    bool layout_mode1 = false;
};

// A 400 x 400 pt page with 20 pt margins: a left float at the content
// area's corner, then one paragraph.
void PaginateWithFloat(const FloatDocumentSetup& setup, FloatPageRecorder& recorder, bool& ok) {
    SimpleFlowDocument document;
    if (setup.layout_mode1) document.BeginLayoutMode1();
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(400, 400);
    d.SetMargins(20, 20, 20, 20);
    SimpleFloatingBox* box = document.CurrentSection().AddFloatingBox(ChildPosition::End());
    ASSERT_NE(box, nullptr);
    box->SetSpaceFillingMode(2);
    box->SetHorizontalRange(ePageAreaContent);
    box->SetVerticalRange(ePageAreaContent);
    box->SetHorizontalAlignment(eContentAlignmentBegin);
    box->SetVerticalAlignment(eContentAlignmentBegin);
    box->SetExtraOuterPadding(eRightDir, RoundHalfEvenSaturated(setup.margin_right * 40));
    SimpleBox* content = box->AddBox(ChildPosition::End());
    content->SetWidth(setup.float_width);
    content->SetHeight(setup.float_height);
    content->SetBackground(0xFF808080u);
    SimpleParagraph& para = document.AddParagraph();
    StyleHandle style = document.StyleManager().NewTextStyle();
    style.TextStyle()->SetFontFace("Liberation Serif");
    style.TextStyle()->SetFontSize(11);
    para.InsertTextRun(FloatWords(setup.words), style, ChildPosition::End());
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    ok = PaginateAll(document, document.CurrentDescription(), recorder, settings);
}

TEST(FloatPagination, LinesBesideALeftFloatStartPastItsEdgeAndMargin) {
    // Layout mode 1 tracks floats from the first one met and places the body
    // through its own path: the lines beside the float are the same.
    for (const bool mode1 : {false, true}) {
        SCOPED_TRACE(mode1 ? "layout mode 1" : "layout mode 0");
        FloatDocumentSetup setup;
        setup.layout_mode1 = mode1;
        FloatPageRecorder recorder;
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
            for (const auto& [baseline, line] : recorder.m_pages[p]) {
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
        FloatPageRecorder recorder;
        bool ok = false;
        PaginateWithFloat(setup, recorder, ok);
        ASSERT_TRUE(ok);
        ASSERT_FALSE(recorder.m_pages.empty());
        const auto& first = *recorder.m_pages[0].begin();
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
    FloatPageRecorder recorder;
    bool ok = false;
    PaginateWithFloat(setup, recorder, ok);
    ASSERT_TRUE(ok);
    ASSERT_FALSE(recorder.m_pages.empty());
    std::string all;
    for (const auto& page : recorder.m_pages)
        for (const auto& [baseline, line] : page) {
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
        iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
        d.SetPageSize(400, 400);
        d.SetMargins(20, 20, 20, 20);
        StyleHandle style = document.StyleManager().NewTextStyle();
        style.TextStyle()->SetFontFace("Liberation Serif");
        style.TextStyle()->SetFontSize(11);
        SimpleFloatingBox* box = document.CurrentSection().AddFloatingBox(ChildPosition::End());
        ASSERT_NE(box, nullptr);
        box->SetSpaceFillingMode(2);
        box->SetIsPageSpanning(c.spanning);
        box->SetHorizontalRange(ePageAreaContent);
        box->SetVerticalRange(ePageAreaContent);
        box->SetHorizontalSizeLimit(ePageAreaContent);
        box->SetVerticalSizeLimit(ePageAreaContent);
        box->SetHorizontalAlignment(eContentAlignmentBegin);
        box->SetVerticalAlignment(eContentAlignmentBegin);
        SimpleParagraph* inside = box->AddParagraph(ChildPosition::End());
        ASSERT_NE(inside, nullptr);
        const std::string float_text = "in " + FloatWords(c.words);
        inside->InsertTextRun(float_text, style, ChildPosition::End());
        SimpleParagraph& body = document.AddParagraph();
        body.InsertTextRun(FloatWords(60), style, ChildPosition::End());
        PaginationSettings settings;
        settings.SetFontData(BuiltInFontData());
        settings.m_page_limit = 40;
        FloatPageRecorder recorder;
        ASSERT_TRUE(PaginateAll(document, document.CurrentDescription(), recorder, settings));
        std::string all;
        for (const auto& page : recorder.m_pages)
            for (const auto& [baseline, line] : page) all += (all.empty() ? "" : " ") + FloatTrimmed(line.text);
        EXPECT_GE(recorder.m_pages.size(), c.min_pages);
        EXPECT_LE(recorder.m_pages.size(), c.max_pages);
        EXPECT_EQ(all, float_text + " " + FloatWords(60));
    }
}

}  // namespace
}  // namespace kzr::Layout

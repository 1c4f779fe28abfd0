// Floats against the page's frame through the whole pagination: a header's
// float keeps the body's lines off it in every layout mode, and floats
// anchored to the page's margin strips and columns find those rectangles.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/Group.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Layout/Style/iTextStyle.h"
#include "PageTextRecorder.h"
#include "PageSetupFixture.h"

namespace kzr::Layout {
namespace {

std::string FrameWords(int count) {
    static const char* const kWords[] = {"lines", "keep", "off", "the", "header's", "float", "and", "return"};
    std::string out;
    for (int i = 0; i < count; ++i) out += std::string(i ? " " : "") + kWords[(i * 5 + i / 8) % 8];
    return out;
}

SimpleFloatingBox* FrameAddFloat(iContentNode& parent, Int32 horizontal, Int32 vertical, double w, double h) {
    SimpleFloatingBox* box = parent.AddFloatingBox(ChildPosition::End());
    if (!box) return nullptr;
    box->SetSpaceFillingMode(2);
    box->SetHorizontalRange(horizontal);
    box->SetVerticalRange(vertical);
    box->SetHorizontalAlignment(eContentAlignmentBegin);
    box->SetVerticalAlignment(eContentAlignmentBegin);
    SimpleBox* content = box->AddBox(ChildPosition::End());
    if (!content) return nullptr;
    content->SetWidth(w);
    content->SetHeight(h);
    content->SetBackground(0xFF808080u);
    return box;
}

void FrameAddText(SimpleFlowDocument& document, iContentNode* parent, int words) {
    StyleHandle style = SerifStyle(document);
    SimpleParagraph* para = parent ? parent->AddChild<SimpleParagraph>(ChildPosition::End()) : &document.AddParagraph();
    para->InsertTextRun(FrameWords(words), style, ChildPosition::End());
}

// 400 x 400 pt, margins 20 pt left/right and 60 pt top, header at 10 pt:
// the header holds a 150 x 100 pt float at the page's corner, which reaches
// 40 pt into the body. Lines beside it start past its right edge.
TEST(PageFrameFloats, AHeaderFloatKeepsTheBodyOffItWhereverTheBodyStarts) {
    // Older mode-1 documents place the body from its columns' corner. (Layout
    // mode 0 tracks floats of the body only: a header's float is not asked.)
    const struct {
        const char* name;
        bool mode1;
        float version;
    } cases[] = {{"mode 1", true, 0.0f}, {"mode 1, version 14", true, 14.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        if (c.mode1) document.BeginLayoutMode1();
        if (c.version > 0.0f) document.SetOptionFloat(c.version);
        iSectionDescription& d = SetUpPage(document, 400, 400, 20, 60, 20, 20);
        d.SetHeaderMargin(10);
        DocumentSection* header = document.CurrentSection().CreateHeaderFooter(eHeaderSection, eOddPages);
        ASSERT_NE(header, nullptr);
        ASSERT_NE(FrameAddFloat(*header, ePageAreaPage, ePageAreaPage, 150, 100), nullptr);
        FrameAddText(document, header, 1);
        FrameAddText(document, nullptr, 120);
        PageTextRecorder recorder;
        ASSERT_TRUE(PaginateWithBuiltInFonts(document, recorder));
        ASSERT_FALSE(recorder.m_pages.empty());
        ASSERT_FALSE(recorder.m_rects.empty());
        EXPECT_EQ((std::vector<Int32>{0, 0, 6000, 4000}),
                  (std::vector<Int32>{recorder.m_rects[0].x, recorder.m_rects[0].y, recorder.m_rects[0].width,
                                      recorder.m_rects[0].height}));
        int beside = 0, below = 0;
        for (const auto& [baseline, line] : recorder.m_pages[0].lines) {
            if (baseline < 2400) continue;  // the header's own line
            // 11 pt Liberation Serif reaches 392 units above its baseline.
            const bool by_float = baseline - 392 < 4000;
            EXPECT_EQ(line.x, by_float ? 6000 : 800) << "baseline " << baseline;
            (by_float ? beside : below)++;
        }
        EXPECT_GE(beside, 2);
        EXPECT_GE(below, 2);
    }
}

// A float anchored to one of the page's reference rectangles lands in it:
// 400 x 400 pt, margins 30/40/50/60 pt, two columns of 150 pt with 20 pt
// between them; a 10 x 10 pt float aligned to each area's start or end.
TEST(PageFrameFloats, AnchoredFloatsLandInThePagesReferenceRectangles) {
    const struct {
        const char* name;
        Int32 horizontal;
        Int32 vertical;
        UInt8 h_align;
        UInt8 v_align;
        Int32 x, y;  // the float's corner, in layout units
    } cases[] = {
        {"right margin strip", ePageAreaTrailingMargin, ePageAreaContent, eContentAlignmentBegin,
         eContentAlignmentBegin, 350 * 40, 40 * 40},
        {"left margin strip, its end", ePageAreaLeadingMargin, ePageAreaContent, eContentAlignmentEnd,
         eContentAlignmentBegin, 20 * 40, 40 * 40},
        {"top margin strip, its end", ePageAreaContent, ePageAreaLeadingMargin, eContentAlignmentBegin,
         eContentAlignmentEnd, 30 * 40, 30 * 40},
        {"first column, its end", ePageAreaColumn, ePageAreaColumn, eContentAlignmentEnd, eContentAlignmentBegin,
         170 * 40, 40 * 40},
        {"content, its end", ePageAreaContent, ePageAreaContent, eContentAlignmentEnd, eContentAlignmentEnd,
         340 * 40, 330 * 40},
        {"bottom margin strip", ePageAreaContent, ePageAreaTrailingMargin, eContentAlignmentBegin,
         eContentAlignmentBegin, 30 * 40, 340 * 40},
        {"bottom margin strip, its end", ePageAreaContent, ePageAreaTrailingMargin, eContentAlignmentBegin,
         eContentAlignmentEnd, 30 * 40, 390 * 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        SetUpPage(document, 400, 400, 30, 40, 50, 60);
        document.CurrentSection().AddColumn(false, 150, 20);
        document.CurrentSection().AddColumn(false, 150, 0);
        SimpleFloatingBox* box = FrameAddFloat(document.CurrentSection(), c.horizontal, c.vertical, 10, 10);
        ASSERT_NE(box, nullptr);
        box->SetHorizontalAlignment(c.h_align);
        box->SetVerticalAlignment(c.v_align);
        FrameAddText(document, nullptr, 20);
        PageTextRecorder recorder;
        ASSERT_TRUE(PaginateWithBuiltInFonts(document, recorder));
        ASSERT_EQ(recorder.m_rects.size(), 1u);
        EXPECT_EQ((std::vector<Int32>{c.x, c.y, 400, 400}),
                  (std::vector<Int32>{recorder.m_rects[0].x, recorder.m_rects[0].y, recorder.m_rects[0].width,
                                      recorder.m_rects[0].height}));
    }
}

// A header's text placed before its own float learns of the float only on
// another attempt: the header is placed again and its lines go beside it.
// (Layout mode 1: mode 0 does not track a header's floats yet.)
TEST(PageFrameFloats, AHeaderIsPlacedAgainUntilItsFloatsSettle) {
    {
        SimpleFlowDocument document;
        document.BeginLayoutMode1();
        iSectionDescription& d = SetUpPage(document, 400, 400, 20, 200, 20, 20);
        d.SetHeaderMargin(10);
        DocumentSection* header = document.CurrentSection().CreateHeaderFooter(eHeaderSection, eOddPages);
        ASSERT_NE(header, nullptr);
        FrameAddText(document, header, 30);
        ASSERT_NE(FrameAddFloat(*header, ePageAreaPage, ePageAreaPage, 150, 100), nullptr);
        FrameAddText(document, nullptr, 3);
        PageTextRecorder recorder;
        ASSERT_TRUE(PaginateWithBuiltInFonts(document, recorder));
        ASSERT_FALSE(recorder.m_pages.empty());
        int beside = 0;
        for (const auto& [baseline, line] : recorder.m_pages[0].lines) {
            if (baseline >= 8000) continue;  // the body
            const bool by_float = baseline - 392 < 4000;
            EXPECT_EQ(line.x, by_float ? 6000 : 800) << "baseline " << baseline;
            if (by_float) ++beside;
        }
        EXPECT_GE(beside, 2);
    }
}

// A section's page border is drawn around its "BorderArea" rectangle of the
// page's frame on the pages its rule names, whatever the body fills (the
// body's own box is drawn around the placed body besides).
TEST(PageFrameBorders, TheBorderSurroundsItsAreaOnThePagesOfItsRule) {
    const struct {
        Int32 area;
        Int32 rule;
        bool on_first, on_second;
        Int64 left, top, right, bottom;
    } cases[] = {
        {ePageAreaContent, 3, true, true, 800, 2400, 15200, 15200},
        {ePageAreaPage, 1, true, false, 0, 0, 16000, 16000},
        {ePageAreaContent, 2, false, true, 800, 2400, 15200, 15200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("area " + std::to_string(c.area) + " rule " + std::to_string(c.rule));
        SimpleFlowDocument document;
        SetUpPage(document, 400, 400, 20, 60, 20, 20);
        DocumentSection& section = document.CurrentSection();
        iBoxBorder* border = section.GetOrCreateBorders(nullptr);
        ASSERT_NE(border, nullptr);
        border->SetAllThickness(40);
        border->SetAllStyle(1);
        border->SetAllColor(0xFF000000u);
        section.SetBorderArea(c.area);
        section.SetBorderRule(c.rule);
        FrameAddText(document, nullptr, 700);  // two pages and a little
        PageTextRecorder recorder;
        ASSERT_TRUE(PaginateWithBuiltInFonts(document, recorder));
        ASSERT_GE(recorder.m_pages.size(), 2u);
        // A border of 1 pt fills the ring between a rectangle 1 pt outside
        // the area and one 1 pt inside it.
        const LayoutRect outer{SaturateToInt32(c.left - 40), SaturateToInt32(c.top - 40),
                               SaturateToInt32(c.right - c.left + 80), SaturateToInt32(c.bottom - c.top + 80)};
        for (size_t page = 0; page < 2; ++page) {
            bool found = false;
            for (size_t i = 0; i < recorder.m_rects.size(); ++i) {
                const LayoutRect& r = recorder.m_rects[i];
                found |= recorder.m_rect_pages[i] == page && r.x == outer.x && r.y == outer.y &&
                         r.width == outer.width && r.height == outer.height;
            }
            EXPECT_EQ(found, page == 0 ? c.on_first : c.on_second) << "page " << page + 1;
        }
    }
}

// The structure tags a page's header and footer open, page by page.
class FrameTagRecorder : public NullContentStream {
public:
    void BeginPage(Int32, Int32) override { m_pages.emplace_back(); }
    void BeginTag(const StringRef& tag) override {
        if (m_pages.empty()) m_pages.emplace_back();
        const std::string text(tag.data(), tag.size());
        if (text.rfind("<<*Header:", 0) == 0 || text.rfind("<<*Footer:", 0) == 0) m_pages.back().push_back(text);
    }
    std::vector<std::vector<std::string>> m_pages;
};

// Each placement of a header or footer opens its element's tag once per
// attempt on the page's buffer; an attempt placed again is discarded with
// its tag, so every page carries each tag once, with its page number, in
// every layout mode.
TEST(PageFrameFloats, HeaderAndFooterTagsAreOpenedOncePerPage) {
    for (const bool mode1 : {false, true}) {
        SCOPED_TRACE(mode1 ? "layout mode 1" : "layout mode 0");
        SimpleFlowDocument document;
        if (mode1) document.BeginLayoutMode1();
        iSectionDescription& d = SetUpPage(document, 400, 400, 20, 60, 20, 60);
        d.SetHeaderMargin(10);
        d.SetFooterMargin(10);
        for (const HeaderFooterVariant variant : {eOddPages, eEvenPages}) {
            DocumentSection* header = document.CurrentSection().CreateHeaderFooter(eHeaderSection, variant);
            ASSERT_NE(header, nullptr);
            ASSERT_NE(FrameAddFloat(*header, ePageAreaPage, ePageAreaPage, 150, 100), nullptr);
            FrameAddText(document, header, 30);
            DocumentSection* footer = document.CurrentSection().CreateHeaderFooter(eFooterSection, variant);
            ASSERT_NE(footer, nullptr);
            FrameAddText(document, footer, 30);
        }
        FrameAddText(document, nullptr, 600);
        FrameTagRecorder recorder;
        ASSERT_TRUE(PaginateWithBuiltInFonts(document, recorder));
        ASSERT_GE(recorder.m_pages.size(), 2u);
        for (size_t p = 0; p < recorder.m_pages.size(); ++p) {
            const std::string n = std::to_string(p + 1);
            EXPECT_EQ(recorder.m_pages[p], (std::vector<std::string>{"<<*Header:" + n + ":>>", "<<*Footer:" + n + ":>>"}))
                << "page " << n;
        }
    }
}

}  // namespace
}  // namespace kzr::Layout

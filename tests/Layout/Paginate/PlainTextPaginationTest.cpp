// Plain paragraphs through the whole pagination: the flow document, the
// driver, page content placement, paragraphs, lines and text runs, out as
// glyphs on pages. The handler follows the pen as the PDF output does and
// files every glyph under its page and its baseline.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/LayoutAssert.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"
#include "Common/RichTextDefaults.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/RichText/RC2Flow.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "PageSetupFixture.h"

namespace kzr::Layout {
namespace {

struct PlainTextGlyph {
    Int64 x;
    Int64 right;
    Int32 character;
};

// page -> baseline -> glyphs in drawing order.
using PlainTextPages = std::vector<std::map<Int64, std::vector<PlainTextGlyph>>>;

class PlainTextRecorder : public BBoxFindingStream {
public:
    void BeginPage(Int32 width, Int32 height) override {
        m_pages.emplace_back();
        m_width = width;
        m_height = height;
        // Each page starts its pen at the page origin, as the PDF output does.
        m_page_x = CurrentX();
        m_page_y = CurrentY();
        BBoxFindingStream::BeginPage(width, height);
    }
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        if (m_pages.empty()) m_pages.emplace_back();
        for (UInt32 i = 0; i < glyphs.m_count; ++i) {
            const PositionedGlyph& g = glyphs.m_data[i];
            const Int64 x = CurrentX() - m_page_x + g.m_x;
            m_pages.back()[CurrentY() - m_page_y + g.m_y].push_back(PlainTextGlyph{x, x + g.m_advance, g.m_character});
            if (g.m_glyph <= 0) ++m_missing_glyphs;
        }
        BBoxFindingStream::AddGlyphs(glyphs);
    }

    PlainTextPages m_pages;
    Int32 m_width = 0;
    Int32 m_height = 0;
    int m_missing_glyphs = 0;
    Int64 m_page_x = 0;
    Int64 m_page_y = 0;
};

std::string PlainTextOf(const std::vector<PlainTextGlyph>& line) {
    std::string out;
    for (const PlainTextGlyph& g : line)
        if (g.character > 0 && g.character < 0x80) out.push_back(static_cast<char>(g.character));
    return out;
}

// Words of the document in order, the same word list repeated.
std::string PlainTextParagraph(int words, int seed) {
    static const char* const kWords[] = {"layout", "of", "plain", "paragraphs", "breaks", "lines", "at",
                                         "the", "width", "and", "pages", "bottom"};
    std::string out;
    for (int i = 0; i < words; ++i) {
        if (i) out.push_back(' ');
        out += kWords[(i + seed) % 12];
    }
    return out;
}

struct PlainTextRun {
    PlainTextRecorder recorder;
    std::vector<std::string> paragraphs;
    double width = 0, height = 0, margin = 0;
};

// The paragraphs go in through the document's own calls, or as plain text
// of one line per paragraph through the rich-text reader.
void PaginatePlainText(PlainTextRun& run, int count, int words, double width, double height, double margin,
                       bool through_rich_text) {
    for (int i = 0; i < count; ++i) run.paragraphs.push_back(PlainTextParagraph(words, i));
    std::unique_ptr<RC2Flow> flow;
    std::unique_ptr<SimpleFlowDocument> own;
    SimpleFlowDocument* document = nullptr;
    if (through_rich_text) {
        std::string text;
        for (const std::string& para : run.paragraphs) text += (text.empty() ? "" : "\n") + para;
        Common::RichTextDefaults defaults;
        defaults.m_font_name = "Liberation Serif";
        defaults.m_font_size = 11;
        defaults.m_text_color = 0xFF000000u;
        flow = std::make_unique<RC2Flow>(StringRef(text), defaults);
        document = &flow->Document();
    } else {
        own = std::make_unique<SimpleFlowDocument>();
        document = own.get();
        for (const std::string& para_text : run.paragraphs) {
            SimpleParagraph& para = document->AddParagraph();
            StyleHandle style = SerifStyle(*document);
            para.InsertTextRun(para_text, style, ChildPosition::End());
        }
    }
    SetUpPage(*document, width, height, margin);
    run.width = width;
    run.height = height;
    run.margin = margin;
    ASSERT_TRUE(PaginateWithBuiltInFonts(*document, run.recorder));
}

// The advance of the first word of a line (up to its first space).
Int64 PlainTextFirstWordWidth(const std::vector<PlainTextGlyph>& line) {
    Int64 end = line.empty() ? 0 : line.front().x;
    for (const PlainTextGlyph& g : line) {
        if (g.character == ' ') break;
        end = g.right;
    }
    return line.empty() ? 0 : end - line.front().x;
}

struct PlainTextCase {
    const char* name;
    int paragraphs;
    int words;
    double width;
    double height;
    bool through_rich_text;
};

TEST(PlainTextPagination, LinesBreakAtTheWidthAndPagesAtTheBottom) {
    const PlainTextCase cases[] = {
        // Paragraphs of a few lines, many to a page and over many pages.
        {"many paragraphs", 30, 40, 300, 200, false},
        // One paragraph running over several pages: the body breaks inside it.
        {"one long paragraph", 1, 400, 300, 200, false},
        // A narrow page: short lines, page breaks at odd places in paragraphs.
        {"narrow page", 12, 25, 160, 130, false},
        // Plain text read into a document, a paragraph per line.
        {"plain text", 20, 40, 300, 200, true},
    };
    const double margin = 20;
    for (const PlainTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlainTextRun run;
        PaginatePlainText(run, c.paragraphs, c.words, c.width, c.height, margin, c.through_rich_text);
        const PlainTextPages& pages = run.recorder.m_pages;
        ASSERT_GT(pages.size(), 2u);
        EXPECT_EQ(run.recorder.m_missing_glyphs, 0);

        const Int64 left = static_cast<Int64>(margin * 40), right = static_cast<Int64>((c.width - margin) * 40);
        const Int64 top = static_cast<Int64>(margin * 40), bottom = static_cast<Int64>((c.height - margin) * 40);
        std::vector<std::string> texts;
        std::vector<const std::vector<PlainTextGlyph>*> lines;
        std::vector<Int64> page_room;
        for (size_t p = 0; p < pages.size(); ++p) {
            ASSERT_FALSE(pages[p].empty()) << "page " << p;
            for (const auto& [baseline, glyphs] : pages[p]) {
                std::string text = PlainTextOf(glyphs);
                EXPECT_GT(baseline, top) << "page " << p << ": " << text;
                EXPECT_LE(baseline, bottom) << "page " << p << ": " << text;
                EXPECT_GE(glyphs.front().x, left) << "page " << p << ": " << text;
                for (const PlainTextGlyph& g : glyphs)
                    if (g.character != ' ') EXPECT_LE(g.right, right) << "page " << p << ": " << text;
                while (!text.empty() && text.back() == ' ') text.pop_back();
                texts.push_back(text);
                lines.push_back(&glyphs);
            }
            page_room.push_back(bottom - pages[p].rbegin()->first);
        }
        // The words come out in order, none lost or doubled at line or
        // page ends, and every paragraph takes several lines.
        std::string all_text, expected;
        for (const std::string& t : texts) all_text += (all_text.empty() ? "" : " ") + t;
        for (const std::string& para : run.paragraphs) expected += (expected.empty() ? "" : " ") + para;
        EXPECT_EQ(all_text, expected);
        EXPECT_GT(texts.size(), run.paragraphs.size() * 2);

        // A line ends only where the next word would not fit after it
        // (a paragraph's last line aside).
        std::vector<std::string> paragraph_ends;
        for (const std::string& para : run.paragraphs) paragraph_ends.push_back(para.substr(para.rfind(' ') + 1));
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            const std::string& t = texts[i];
            if (std::find_if(paragraph_ends.begin(), paragraph_ends.end(), [&t](const std::string& end) {
                    return t.size() >= end.size() && t.compare(t.size() - end.size(), end.size(), end) == 0;
                }) != paragraph_ends.end())
                continue;
            Int64 end = lines[i]->front().x;
            Int64 space = 0;
            for (const PlainTextGlyph& g : *lines[i]) {
                if (g.character != ' ') end = g.right;
                else space = g.right - g.x;
            }
            EXPECT_GT(end + space + PlainTextFirstWordWidth(*lines[i + 1]), right) << t;
        }
        // Pages are filled: no page but the last leaves room for two more
        // lines and a paragraph's space before them.
        Int64 pitch = bottom;
        for (const auto& page : pages)
            for (auto it = page.begin(); std::next(it) != page.end(); ++it)
                pitch = std::min(pitch, std::next(it)->first - it->first);
        for (size_t p = 0; p + 1 < page_room.size(); ++p) EXPECT_LT(page_room[p], 4 * pitch) << "page " << p;
    }
}

// One paragraph of 40 words in 11 pt type on a page 300 pt wide with 20 pt
// margins, aligned by `justification`; the pages it fills.
PlainTextPages AlignedPlainParagraph(UInt8 justification, double page_height) {
    SimpleFlowDocument document;
    SetUpPage(document, 300, page_height, 20);
    StyleHandle paragraph_style = document.StyleManager().NewParagraphStyle();
    paragraph_style.ParagraphStyle()->SetJustification(justification);
    SimpleParagraph& para = document.AddParagraph(paragraph_style.ParagraphStyle());
    StyleHandle style = SerifStyle(document);
    para.InsertTextRun(PlainTextParagraph(40, 0), style, ChildPosition::End());
    PlainTextRecorder recorder;
    EXPECT_TRUE(PaginateWithBuiltInFonts(document, recorder));
    return recorder.m_pages;
}

// Right and centred lines align their ink: the spaces a line ends with
// hang past the margin instead of taking room from the alignment.
TEST(PlainTextPagination, RightAndCentredLinesAlignWithoutTheirTrailingSpace) {
    const struct {
        UInt8 justification;
        const char* name;
    } cases[] = {{2, "right"}, {3, "centred"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlainTextPages pages = AlignedPlainParagraph(c.justification, 200);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_GT(pages[0].size(), 3u);
        const Int64 left = 800, right = 11200;
        for (const auto& [baseline, glyphs] : pages[0]) {
            Int64 ink_end = glyphs.front().x;
            for (const PlainTextGlyph& g : glyphs)
                if (g.character != ' ') ink_end = g.right;
            const Int64 before = glyphs.front().x - left, after = right - ink_end;
            // Rounding of the glyph positions: a few layout units.
            if (c.justification == 2)
                EXPECT_LE(std::llabs(after), 2) << PlainTextOf(glyphs);
            else
                EXPECT_LE(std::llabs(before - after), 2) << PlainTextOf(glyphs);
            EXPECT_GE(before, 0) << PlainTextOf(glyphs);
        }
    }
}

// The space before a page's first paragraph, by layout mode: the document's
// first paragraph has no paragraph before it (automatic spacing gives none,
// and mode 3 drops any); nor has one that a page break moved to page 2. A
// paragraph that starts page 2 after a full page keeps it in modes 0, 2 and
// 3; mode 1 drops it on a section's later pages. Measured as the page's
// first baseline below that of the same document with no space before.
namespace {
enum class PageTopSpacing { kNone, kAutomatic, kTenPoints };
struct PageTopBaselines {
    Int64 first_page = 0;
    Int64 second_page = 0;
};
// Single-line paragraphs under an exact 14 pt leading on a page of 7 lines;
// with `page_break` the second paragraph starts page 2 by a page break.
PageTopBaselines PageTopsFor(UInt32 mode, PageTopSpacing spacing, bool page_break) {
    SimpleFlowDocument document;
    if (mode == 1) document.BeginLayoutMode1();
    if (mode == 2) document.BeginLayoutMode2();
    if (mode == 3) document.BeginLayoutMode3();
    SetUpPage(document, 300, 20 + 7 * 14 + 20, 20);
    for (int i = 0; i < 12; ++i) {
        StyleHandle paragraph_style = document.StyleManager().NewParagraphStyle();
        iParagraphStyle& ps = *paragraph_style.ParagraphStyle();
        ps.SetLineHeightExactly(14);
        ps.SetSpaceAfterAuto(false);
        ps.SetSpaceAfter(0);
        ps.SetSpaceBeforeAuto(spacing == PageTopSpacing::kAutomatic);
        ps.SetSpaceBefore(spacing == PageTopSpacing::kTenPoints ? 10 : 0);
        if (page_break && i == 1) ps.SetPageBreakBefore(true);
        SimpleParagraph& para = document.AddParagraph(&ps);
        StyleHandle style = SerifStyle(document);
        para.InsertTextRun(PlainTextParagraph(3, i), style, ChildPosition::End());
    }
    PlainTextRecorder recorder;
    PageTopBaselines tops;
    EXPECT_TRUE(PaginateWithBuiltInFonts(document, recorder));
    EXPECT_GE(recorder.m_pages.size(), 2u);
    if (recorder.m_pages.size() < 2 || recorder.m_pages[0].empty() || recorder.m_pages[1].empty()) return tops;
    tops.first_page = recorder.m_pages[0].begin()->first;
    tops.second_page = recorder.m_pages[1].begin()->first;
    if (page_break) EXPECT_EQ(recorder.m_pages[0].size(), 1u) << "the break starts page 2";
    return tops;
}
}  // namespace

TEST(PlainTextPagination, SpaceBeforeAtAPageTopFollowsTheLayoutMode) {
    const struct {
        UInt32 mode;
        PageTopSpacing spacing;
        bool page_break;
        Int64 first_page;   // extra space above page 1's first line (1/40 pt)
        Int64 second_page;  // and above page 2's
    } cases[] = {
        {0, PageTopSpacing::kAutomatic, false, 0, 560}, {0, PageTopSpacing::kTenPoints, false, 400, 400},
        {0, PageTopSpacing::kAutomatic, true, 0, 0},  {1, PageTopSpacing::kAutomatic, false, 0, 0},
        {1, PageTopSpacing::kTenPoints, false, 400, 0}, {1, PageTopSpacing::kAutomatic, true, 0, 0},
        {2, PageTopSpacing::kAutomatic, false, 0, 560}, {2, PageTopSpacing::kTenPoints, false, 400, 400},
        {2, PageTopSpacing::kAutomatic, true, 0, 0},  {3, PageTopSpacing::kAutomatic, false, 0, 560},
        {3, PageTopSpacing::kTenPoints, false, 0, 400}, {3, PageTopSpacing::kAutomatic, true, 0, 0},
        {0, PageTopSpacing::kTenPoints, true, 400, 400}, {1, PageTopSpacing::kTenPoints, true, 400, 0},
        {2, PageTopSpacing::kTenPoints, true, 400, 400}, {3, PageTopSpacing::kTenPoints, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) +
                     (c.spacing == PageTopSpacing::kAutomatic ? " automatic" : " 10 pt") +
                     (c.page_break ? " after a page break" : " after a full page"));
        const PageTopBaselines none = PageTopsFor(c.mode, PageTopSpacing::kNone, c.page_break);
        // Without space before every page starts its first line alike (a
        // paragraph's own text height is its first line's, not space above it).
        EXPECT_EQ(none.second_page - none.first_page, 0);
        const PageTopBaselines got = PageTopsFor(c.mode, c.spacing, c.page_break);
        EXPECT_EQ(got.first_page - none.first_page, c.first_page);
        EXPECT_EQ(got.second_page - none.second_page, c.second_page);
    }
}

// Space between two paragraphs of a page (before the second or after the first) moves the second
// down by that much; a negative one adds nothing (it once became the largest space there is, and
// sent the second paragraph off the page).
TEST(PlainTextPagination, SpaceBetweenParagraphsMovesTheLineAndANegativeOneAddsNothing) {
    for (const bool before : {true, false}) {
        for (const double space : {0.0, 10.0, -6.0}) {
            SCOPED_TRACE(std::string(before ? "space before " : "space after ") + std::to_string(space));
            SimpleFlowDocument document;
            SetUpPage(document, 300, 400, 20);
            for (int i = 0; i < 2; ++i) {
                StyleHandle paragraph_style = document.StyleManager().NewParagraphStyle();
                iParagraphStyle& ps = *paragraph_style.ParagraphStyle();
                ps.SetLineHeightExactly(14);
                ps.SetSpaceAfterAuto(false);
                ps.SetSpaceAfter(!before && i == 0 ? space : 0);
                ps.SetSpaceBeforeAuto(false);
                ps.SetSpaceBefore(before && i == 1 ? space : 0);
                SimpleParagraph& para = document.AddParagraph(&ps);
                StyleHandle style = SerifStyle(document);
                para.InsertTextRun(PlainTextParagraph(3, i), style, ChildPosition::End());
            }
            PlainTextRecorder recorder;
            ASSERT_TRUE(PaginateWithBuiltInFonts(document, recorder));
            ASSERT_EQ(recorder.m_pages.size(), 1u);
            ASSERT_EQ(recorder.m_pages[0].size(), 2u);
            const Int64 first = recorder.m_pages[0].begin()->first;
            const Int64 second = std::next(recorder.m_pages[0].begin())->first;
            EXPECT_EQ(second - first, 14 * 40 + std::max<Int64>(0, Int64(space * 40)));
        }
    }
}

// A signal of a kind the line builder has no rule for stops the pagination with a layout error; the
// working elements the pagination leaves are torn down before the stream their boxes belong to.
TEST(PlainTextPagination, ASignalOfNoKnownKindStopsThePaginationCleanly) {
    for (const Int32 kind : {0, 1, 77}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        SimpleFlowDocument document;
        SimpleParagraph& para = document.AddParagraph();
        StyleHandle style = document.StyleManager().NewTextStyle();
        style.TextStyle()->SetFontFace("Liberation Serif");
        para.InsertTextRun("before the signal", style, ChildPosition::End());
        para.InsertSignal(kind, ChildPosition::End());
        para.InsertTextRun("after it", style, ChildPosition::End());
        PlainTextRecorder recorder;
        EXPECT_THROW(PaginateWithBuiltInFonts(document, recorder), LayoutAssertException);
    }
}

// An empty paragraph keeps its line (its mark gives the height) and draws
// nothing: no glyph for the mark.
TEST(PlainTextPagination, AnEmptyParagraphTakesALineAndDrawsNoGlyph) {
    const auto paginate = [](const std::vector<std::string>& texts, bool through_rich_text, PlainTextRecorder& recorder) {
        std::unique_ptr<RC2Flow> flow;
        std::unique_ptr<SimpleFlowDocument> own;
        SimpleFlowDocument* document = nullptr;
        if (through_rich_text) {
            std::string text;
            for (size_t i = 0; i < texts.size(); ++i) text += (i ? "\n" : "") + texts[i];
            Common::RichTextDefaults defaults;
            defaults.m_font_name = "Liberation Serif";
            defaults.m_font_size = 11;
            flow = std::make_unique<RC2Flow>(StringRef(text), defaults);
            document = &flow->Document();
        } else {
            own = std::make_unique<SimpleFlowDocument>();
            document = own.get();
            for (const std::string& t : texts) {
                SimpleParagraph& para = document->AddParagraph();
                if (t.empty()) continue;
                StyleHandle style = SerifStyle(*document);
                para.InsertTextRun(t, style, ChildPosition::End());
            }
        }
        SetUpPage(*document, 300, 200, 20);
        ASSERT_TRUE(PaginateWithBuiltInFonts(*document, recorder));
    };
    for (const bool rich : {false, true}) {
        SCOPED_TRACE(rich ? "plain text" : "document calls");
        PlainTextRecorder with_empty, without;
        paginate({"first words", "", "last words"}, rich, with_empty);
        paginate({"first words", "last words"}, rich, without);
        ASSERT_EQ(with_empty.m_pages.size(), 1u);
        ASSERT_EQ(without.m_pages.size(), 1u);
        EXPECT_EQ(with_empty.m_missing_glyphs, 0);
        std::string drawn;
        for (const auto& [baseline, glyphs] : with_empty.m_pages[0]) {
            for (const PlainTextGlyph& g : glyphs) EXPECT_GT(g.character, 0) << "at baseline " << baseline;
            drawn += PlainTextOf(glyphs) + "|";
        }
        EXPECT_EQ(drawn, "first words|last words|");
        const auto gap = [](const PlainTextRecorder& r) {
            return r.m_pages[0].rbegin()->first - r.m_pages[0].begin()->first;
        };
        // The empty paragraph's line lies between the two.
        EXPECT_GT(gap(with_empty), gap(without) + 11 * 40 / 2);
    }
}

// An exact line height spaces the baselines by itself, whatever the size of
// the text on the lines: larger text does not push its lines apart.
TEST(PlainTextPagination, AnExactLineHeightSpacesTheBaselines) {
    for (const double size : {11.0, 30.0}) {
        SCOPED_TRACE(size);
        SimpleFlowDocument document;
        SetUpPage(document, 300, 400, 20);
        StyleHandle paragraph_style = document.StyleManager().NewParagraphStyle();
        paragraph_style.ParagraphStyle()->SetLineHeightExactly(20);
        SimpleParagraph& para = document.AddParagraph(paragraph_style.ParagraphStyle());
        StyleHandle style = SerifStyle(document, size);
        para.InsertTextRun(PlainTextParagraph(size > 20 ? 30 : 60, 0), style, ChildPosition::End());
        PlainTextRecorder recorder;
        ASSERT_TRUE(PaginateWithBuiltInFonts(document, recorder));
        ASSERT_FALSE(recorder.m_pages.empty());
        const auto& lines = recorder.m_pages[0];
        ASSERT_GT(lines.size(), 3u);
        for (auto it = lines.begin(); std::next(it) != lines.end(); ++it)
            EXPECT_EQ(std::next(it)->first - it->first, 20 * 40) << PlainTextOf(it->second);
    }
}

// Paragraphs of two runs each (a line's words also meet across runs): no
// word is cut where one run ends and the next begins. Justified, each
// line's room goes to the spaces between its words, so the words end at the
// margin; the spaces after the last word take none, and a paragraph's last
// line keeps its plain spaces.
TEST(PlainTextPagination, RunsMeetWithoutCuttingWordsAndJustifiedLinesEndAtTheMargin) {
    for (const UInt8 justification : {UInt8(1), UInt8(4)}) {
        SCOPED_TRACE(justification == 4 ? "justified" : "left");
        SimpleFlowDocument document;
        SetUpPage(document, 300, 400, 20);
        std::string expected;
        std::vector<size_t> paragraph_ends;
        for (int i = 0; i < 3; ++i) {
            StyleHandle paragraph_style = document.StyleManager().NewParagraphStyle();
            paragraph_style.ParagraphStyle()->SetJustification(justification);
            SimpleParagraph& para = document.AddParagraph(paragraph_style.ParagraphStyle());
            StyleHandle style = SerifStyle(document);
            para.InsertTextRun(PlainTextParagraph(20, i) + " ", style, ChildPosition::End());
            StyleHandle second = SerifStyle(document);
            second.TextStyle()->SetBold(true);
            para.InsertTextRun(PlainTextParagraph(25, i + 3), second, ChildPosition::End());
            expected += (expected.empty() ? "" : " ") + PlainTextParagraph(20, i) + " " + PlainTextParagraph(25, i + 3);
            paragraph_ends.push_back(expected.size());
        }
        PlainTextRecorder recorder;
        ASSERT_TRUE(PaginateWithBuiltInFonts(document, recorder));
        ASSERT_EQ(recorder.m_pages.size(), 1u);
        const Int64 left = 800, right = 11200;
        std::vector<Int64> baselines;
        std::vector<const std::vector<PlainTextGlyph>*> lines;
        for (const auto& [baseline, glyphs] : recorder.m_pages[0]) {
            baselines.push_back(baseline);
            lines.push_back(&glyphs);
        }
        ASSERT_GT(lines.size(), 6u);
        std::string all_text;
        size_t spread = 0, plain = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::vector<PlainTextGlyph>& glyphs = *lines[i];
            std::string text = PlainTextOf(glyphs);
            while (!text.empty() && text.back() == ' ') text.pop_back();
            all_text += (all_text.empty() ? "" : " ") + text;
            Int64 ink_end = glyphs.front().x;
            for (const PlainTextGlyph& g : glyphs)
                if (g.character != ' ') ink_end = g.right;
            EXPECT_EQ(glyphs.front().x, left) << text;
            EXPECT_LE(ink_end, right + 2) << text;
            if (justification != 4) continue;
            // A paragraph's last line ends the paragraph's words.
            const bool last =
                std::find(paragraph_ends.begin(), paragraph_ends.end(), all_text.size()) != paragraph_ends.end();
            if (!last) {
                ++spread;
                EXPECT_LE(std::llabs(right - ink_end), 2) << text;
                continue;
            }
            ++plain;
            Int64 widest = 0;
            for (size_t k = 1; k < glyphs.size(); ++k)
                if (glyphs[k].character != ' ' && glyphs[k - 1].character == ' ')
                    widest = std::max(widest, glyphs[k].x - glyphs[k - 1].x);
            // 11 pt spaces are 110 units wide.
            EXPECT_LE(widest, 112) << text;
        }
        EXPECT_EQ(all_text, expected);
        if (justification == 4) {
            EXPECT_EQ(plain, 3u);
            EXPECT_GE(spread, 6u);
        }
    }
}

}  // namespace
}  // namespace kzr::Layout
namespace kzr::Layout {
namespace {

// Paragraphs of a document, each given by its texts (one run each) and its
// space before (pt), through the document's calls or one rich text.
PlainTextPages PlainTextRunsPaginated(const std::vector<std::pair<std::vector<std::string>, double>>& paragraphs,
                                      const std::string& rich_text = std::string()) {
    std::unique_ptr<RC2Flow> flow;
    std::unique_ptr<SimpleFlowDocument> own;
    SimpleFlowDocument* document = nullptr;
    if (!rich_text.empty()) {
        Common::RichTextDefaults defaults;
        defaults.m_font_name = "Liberation Serif";
        defaults.m_font_size = 12;
        flow = std::make_unique<RC2Flow>(StringRef(rich_text), defaults);
        document = &flow->Document();
    } else {
        own = std::make_unique<SimpleFlowDocument>();
        document = own.get();
        for (const auto& [texts, space_before] : paragraphs) {
            StyleHandle paragraph_style = document->StyleManager().NewParagraphStyle();
            paragraph_style.ParagraphStyle()->SetSpaceBefore(space_before);
            SimpleParagraph& para = document->AddParagraph(paragraph_style.ParagraphStyle());
            for (size_t i = 0; i < texts.size(); ++i) {
                StyleHandle style = SerifStyle(*document, 12);
                // Every other run bold: the runs differ as spans do.
                if (i % 2) style.TextStyle()->SetBold(true);
                para.InsertTextRun(texts[i], style, ChildPosition::End());
            }
        }
    }
    SetUpPage(*document, 300, 400, 20);
    PlainTextRecorder recorder;
    EXPECT_TRUE(PaginateWithBuiltInFonts(*document, recorder));
    return recorder.m_pages;
}

// A paragraph's first line follows the one before it at the line pitch
// (plus its own space before), as the lines inside a paragraph do.
TEST(PlainTextPagination, ParagraphsFollowEachOtherAtTheLinePitch) {
    const std::string long_text = PlainTextParagraph(40, 0);
    const struct {
        const char* name;
        std::string rich_text;
        Int64 extra;  // the last paragraph's space before (units)
    } cases[] = {
        {"document calls", "", 400},
        {"plain text", "first words\nsecond words\n" + long_text + "\nlast", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlainTextPages pages = PlainTextRunsPaginated(
            {{{"first words"}, 0}, {{"second words"}, 0}, {{long_text}, 0}, {{"last"}, 10}}, c.rich_text);
        ASSERT_EQ(pages.size(), 1u);
        std::vector<Int64> baselines;
        for (const auto& [baseline, glyphs] : pages[0]) baselines.push_back(baseline);
        ASSERT_GT(baselines.size(), 5u);
        // Inside the long paragraph: its pitch.
        const Int64 pitch = baselines[3] - baselines[2];
        EXPECT_GT(pitch, 12 * 40);
        EXPECT_LT(pitch, 12 * 40 * 6 / 5);
        for (size_t i = 0; i + 1 < baselines.size(); ++i) {
            const Int64 expected = pitch + (i + 2 == baselines.size() ? c.extra : 0);
            EXPECT_EQ(baselines[i + 1] - baselines[i], expected) << PlainTextOf(pages[0].at(baselines[i + 1]));
        }
    }
}

// A word whose letters lie in several runs is set whole, each run's
// letters where the word has them.
TEST(PlainTextPagination, AWordOverSeveralRunsIsSetWhole) {
    const PlainTextPages pages = PlainTextRunsPaginated({{{"one un", "bel", "ievable word"}, 0}});
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].size(), 1u);
    EXPECT_EQ(PlainTextOf(pages[0].begin()->second), "one unbelievable word");
}

// A right-to-left paragraph starts at the right margin: its lines end
// there, also its short last line, which leaves its room on the left.
TEST(PlainTextPagination, ARightToLeftParagraphStartsAtTheRight) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += i % 3 ? "\u05E9\u05DC\u05D5\u05DD " : "\u05E2\u05D5\u05DC\u05DD ";
    text += "\u05E1\u05D5\u05E3";
    const PlainTextPages pages = PlainTextRunsPaginated({}, text);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_GT(pages[0].size(), 2u);
    const Int64 left = 20 * 40, right = 280 * 40;
    for (const auto& [baseline, glyphs] : pages[0]) {
        Int64 ink_start = right, ink_end = left;
        for (const PlainTextGlyph& g : glyphs) {
            if (g.character == ' ') continue;
            ink_start = std::min(ink_start, g.x);
            ink_end = std::max(ink_end, g.right);
        }
        EXPECT_LE(ink_end, right + 2) << baseline;
        EXPECT_GE(ink_end, right - 200) << baseline;
        EXPECT_GE(ink_start, left) << baseline;
    }
    Int64 last_start = right;
    for (const PlainTextGlyph& g : pages[0].rbegin()->second) last_start = std::min(last_start, g.x);
    EXPECT_GT(last_start, left + 400);
}

// Tracked changes decide what is laid out: view 0 drops insertions, view 1
// deletions, view 2 keeps both. An inserted line break joins its two lines
// when it is dropped; a paragraph whose run and mark are both deleted is
// gone in the final view, mark and all.
TEST(PlainTextPagination, TrackedChangesHideContentInTheirView) {
    struct Case {
        Int32 mode;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {0, {"kept added", "dropped", "last"}},
        {1, {"kept", "added", "last"}},
        {2, {"kept", "added", "dropped", "last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SimpleFlowDocument document;
        SimpleTrackChangesManager& changes = document.TrackChangesManager();
        auto* author = changes.FindOrAddAuthor("Ann");
        const auto add = [&](SimpleParagraph& para, const char* text) {
            StyleHandle style = SerifStyle(document);
            return para.InsertTextRun(text, style, ChildPosition::End());
        };
        SimpleParagraph& first = document.AddParagraph();
        add(first, "kept ");
        SimpleSignal* line_break = first.InsertSignal(SignalNewLine, ChildPosition::End());
        ASSERT_TRUE(line_break);
        ASSERT_TRUE(changes.AddChange(e_change_insertion, line_break, author, 1));
        add(first, "added");
        SimpleParagraph& second = document.AddParagraph();
        auto* dropped = add(second, "dropped");
        ASSERT_TRUE(dropped);
        ASSERT_TRUE(changes.AddChange(e_change_deletion, dropped, author, 2));
        ASSERT_TRUE(changes.AddChange(e_change_deletion, &second, author, 2));
        add(document.AddParagraph(), "last");
        document.PaginationOptions().SetTrackedChangesMode(c.mode);

        SetUpPage(document, 400, 400, 36);
        PlainTextRecorder recorder;
        ASSERT_TRUE(PaginateWithBuiltInFonts(document, recorder));
        ASSERT_EQ(recorder.m_pages.size(), 1u);
        std::vector<std::string> lines;
        for (const auto& [baseline, glyphs] : recorder.m_pages[0]) {
            std::string text = PlainTextOf(glyphs);
            while (!text.empty() && text.back() == ' ') text.pop_back();
            if (!text.empty()) lines.push_back(text);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
}  // namespace kzr::Layout
namespace kzr::Layout {
namespace {

// Justified runs that meet across spaces: each run ends with two spaces and
// the next begins with one, so a gap's spaces come from two runs. The line's
// room goes to every space byte between its words, so a spread line's words
// end at the margin and all its gaps widen alike.
TEST(PlainTextPagination, JustifiedGapsCountEverySpaceAcrossRuns) {
    SimpleFlowDocument document;
    SetUpPage(document, 300, 400, 20);
    StyleHandle paragraph_style = document.StyleManager().NewParagraphStyle();
    paragraph_style.ParagraphStyle()->SetJustification(4);
    SimpleParagraph& para = document.AddParagraph(paragraph_style.ParagraphStyle());
    std::string words;
    for (int i = 0; i < 6; ++i) {
        StyleHandle style = SerifStyle(document);
        std::string text = (i == 0 ? "" : " ") + PlainTextParagraph(6, i) + "  ";
        para.InsertTextRun(text, style, ChildPosition::End());
        words += (words.empty() ? "" : " ") + PlainTextParagraph(6, i);
    }
    PlainTextRecorder recorder;
    ASSERT_TRUE(PaginateWithBuiltInFonts(document, recorder));
    ASSERT_EQ(recorder.m_pages.size(), 1u);
    const Int64 right = 11200;
    std::vector<const std::vector<PlainTextGlyph>*> lines;
    for (const auto& entry : recorder.m_pages[0]) lines.push_back(&entry.second);
    ASSERT_GT(lines.size(), 2u);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::vector<PlainTextGlyph>& glyphs = *lines[i];
        SCOPED_TRACE(PlainTextOf(glyphs));
        Int64 ink_end = glyphs.front().x;
        for (const PlainTextGlyph& g : glyphs)
            if (g.character != ' ') ink_end = g.right;
        EXPECT_LE(std::llabs(right - ink_end), 2);
        // Each gap between words, over its space count: one width per space.
        Int64 least = INT64_MAX, most = 0;
        for (size_t k = 1; k < glyphs.size(); ++k) {
            if (glyphs[k].character == ' ' || glyphs[k - 1].character != ' ') continue;
            size_t first = k - 1;
            while (first > 0 && glyphs[first - 1].character == ' ') --first;
            if (first == 0) continue;
            const Int64 per_space = (glyphs[k].x - glyphs[first - 1].right) / Int64(k - first);
            least = std::min(least, per_space);
            most = std::max(most, per_space);
        }
        ASSERT_GT(most, 0);
        EXPECT_LE(most - least, 3);
        EXPECT_GT(least, 110);  // wider than the plain 11 pt space
    }
}

// A justified line's room is spread over its gaps in line order: the units
// that do not divide evenly go to its first gaps, so that from the first gap
// to the last the widths never grow, and no gap is more than one unit off
// another. A line whose last word fits only without its space still counts
// the gap before that word.
TEST(PlainTextPagination, JustifiedGapsTakeTheirAmountsInLineOrder) {
    const PlainTextPages pages = AlignedPlainParagraph(4, 400);
    ASSERT_EQ(pages.size(), 1u);
    std::vector<const std::vector<PlainTextGlyph>*> lines;
    for (const auto& entry : pages[0]) lines.push_back(&entry.second);
    ASSERT_GT(lines.size(), 2u);
    int uneven = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::vector<PlainTextGlyph>& glyphs = *lines[i];
        SCOPED_TRACE(PlainTextOf(glyphs));
        std::vector<Int64> gaps;
        for (size_t k = 1; k + 1 < glyphs.size(); ++k)
            if (glyphs[k].character == ' ') gaps.push_back(glyphs[k + 1].x - glyphs[k - 1].right);
        ASSERT_GT(gaps.size(), 1u);
        for (size_t k = 1; k < gaps.size(); ++k) EXPECT_LE(gaps[k], gaps[k - 1]) << "gap " << k;
        EXPECT_LE(gaps.front() - gaps.back(), 1);
        EXPECT_GT(gaps.back(), 110);  // wider than the plain 11 pt space
        uneven += gaps.front() != gaps.back();
    }
    // Lines whose room does not divide evenly show the order.
    EXPECT_GT(uneven, 0);
}

}  // namespace
}  // namespace kzr::Layout

// Lines of paragraphs through the whole pagination, seen as the glyphs that
// reach the page: where tab stops put the text after them, and right-to-left
// text in the order fribidi gives its lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Paginate/ColumnsAndNotes.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/LineDecorations.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationMonitor.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/TabStops.h"
#include "Layout/Style/iTextStyle.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {
namespace {

struct LinePageGlyph {
    Int64 x;
    Int64 right;
    Int32 character;
};

// Every glyph by baseline, in drawing order, the pen followed as the PDF output follows it.
class LinePageRecorder : public BBoxFindingStream {
public:
    void BeginPage(Int32 width, Int32 height) override {
        ++m_pages;
        m_page_x = CurrentX();
        m_page_y = CurrentY();
        BBoxFindingStream::BeginPage(width, height);
    }
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        for (UInt32 i = 0; i < glyphs.m_count; ++i) {
            const PositionedGlyph& g = glyphs.m_data[i];
            const Int64 x = CurrentX() - m_page_x + g.m_x;
            m_lines[Int64(m_pages) * 1000000 + CurrentY() - m_page_y + g.m_y].push_back(
                LinePageGlyph{x, x + g.m_advance, g.m_character});
        }
        BBoxFindingStream::AddGlyphs(glyphs);
    }
    void LineTo(Int32 dx, Int32 dy) override {
        m_strokes.push_back({CurrentX() - m_page_x, CurrentY() - m_page_y, dx, dy});
        BBoxFindingStream::LineTo(dx, dy);
    }
    void Signal(const StringRef& text) override {
        const std::string signal(text.data(), text.size());
        if (signal.rfind("{{R2LLineLen}}", 0) == 0) m_visual_runs.push_back(signal.substr(14));
        BBoxFindingStream::Signal(text);
    }
    std::vector<std::vector<LinePageGlyph>> Lines() const {
        std::vector<std::vector<LinePageGlyph>> out;
        for (const auto& entry : m_lines) out.push_back(entry.second);
        return out;
    }

    std::map<Int64, std::vector<LinePageGlyph>> m_lines;
    // The visual runs each line laid in visual order announced ("{{R2LLineLen}}" and its list).
    std::vector<std::string> m_visual_runs;
    struct Stroke {
        Int64 x, y;
        Int32 dx, dy;
    };
    std::vector<Stroke> m_strokes;
    Int32 m_pages = 0;
    Int64 m_page_x = 0;
    Int64 m_page_y = 0;
};

constexpr double kLinePageMargin = 72;

// One paragraph of `parts` in Liberation Serif 11 pt, a tab signal between two parts, on a letter page.
// With `runs`, the parts are text runs of their own, bold and regular in turn, with nothing between them.
bool LinePaginate(LinePageRecorder& recorder, const std::vector<std::string>& parts, const SimpleParagraphStyle& style,
                  const char* face = "Liberation Serif", double page_width = 612, double page_height = 792,
                  bool runs = false) {
    SimpleFlowDocument document;
    SimpleParagraph& para = document.AddParagraph(&style);
    StyleHandle text = document.StyleManager().NewTextStyle();
    text.TextStyle()->SetFontFace(face);
    text.TextStyle()->SetFontSize(11);
    StyleHandle bold = document.StyleManager().NewTextStyle();
    bold.TextStyle()->SetFontFace(face);
    bold.TextStyle()->SetFontSize(11);
    bold.TextStyle()->SetBold(true);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i && !runs) para.InsertSignal(SignalTab, ChildPosition::End());
        if (!parts[i].empty()) para.InsertTextRun(parts[i], runs && i % 2 ? bold : text, ChildPosition::End());
    }
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(page_width, page_height);
    d.SetMargins(kLinePageMargin, kLinePageMargin, kLinePageMargin, kLinePageMargin);
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    return PaginateAll(document, document.CurrentDescription(), recorder, settings);
}

bool LinePaginateDocument(SimpleFlowDocument& document, LinePageRecorder& recorder) {
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    return PaginateAll(document, document.CurrentDescription(), recorder, settings);
}

// Under the place-all-or-hash-signs rule a line that overflows by more than
// a point shows "#" across the whole width instead of its content; one that
// overflows by a point or less keeps it.
TEST(LinePagination, AnOverflowingLineShowsHashSignsAcrossTheWidth) {
    const double width = 612 - 2 * kLinePageMargin;
    for (const double over : {1.0, 1.5}) {
        SCOPED_TRACE(over);
        SimpleFlowDocument document;
        SimpleParagraphStyle style;
        style.SetLineBreakingRule(4);
        style.SetFontFace("Liberation Serif");
        style.SetFontSize(11);
        SimpleParagraph& para = document.AddParagraph(&style);
        StyleHandle text = document.StyleManager().NewTextStyle();
        text.TextStyle()->SetFontFace("Liberation Serif");
        text.TextStyle()->SetFontSize(11);
        para.InsertTextRun("x", text, ChildPosition::End());
        SimpleBox* box = para.AddChild<SimpleBox>(ChildPosition::End());
        box->SetWidth(width + over - 5.5);
        box->SetHeight(10);
        box->SetBackground(0xFF808080u);
        iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
        d.SetMargins(kLinePageMargin, kLinePageMargin, kLinePageMargin, kLinePageMargin);
        LinePageRecorder recorder;
        ASSERT_TRUE(LinePaginateDocument(document, recorder));
        const auto lines = recorder.Lines();
        ASSERT_EQ(lines.size(), 1u);
        const std::vector<LinePageGlyph>& line = lines[0];
        ASSERT_FALSE(line.empty());
        if (over <= 1.0) {
            EXPECT_EQ(line.size(), 1u);
            EXPECT_EQ(line[0].character, 'x');
            continue;
        }
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](const LinePageGlyph& g) { return g.character == '#'; }));
        // The "#" of Liberation Serif advances 0.5 em: 5.5 pt, so 85 fill the 468 pt.
        EXPECT_EQ(line.size(), size_t(width / 5.5));
        EXPECT_EQ(line.front().x, Int64(kLinePageMargin * 40));
        EXPECT_LE(line.back().right, Int64((kLinePageMargin + width) * 40));
        EXPECT_GT(line.back().right, Int64((kLinePageMargin + width - 5.5) * 40));
    }
}

// Rules that do not break lines on their own (manual breaks only, none,
// place all or hash signs) keep a long text on one line:
// "no breaking" lets it run past the edge, "place all or hash signs" fills
// the line with "#"; the ordinary rule wraps it.
TEST(LinePagination, RulesWithoutAutomaticBreaksKeepALongTextOnOneLine) {
    std::string words;
    for (int i = 0; i < 80; ++i) words += "word ";
    // The long text, then a new-line signal and one more word when asked.
    const auto lines_of = [&words](Int32 rule, bool new_line) {
        SimpleFlowDocument document;
        SimpleParagraphStyle style;
        style.SetLineBreakingRule(rule);
        SimpleParagraph& para = document.AddParagraph(&style);
        StyleHandle text = document.StyleManager().NewTextStyle();
        text.TextStyle()->SetFontFace("Liberation Serif");
        text.TextStyle()->SetFontSize(11);
        para.InsertTextRun(words, text, ChildPosition::End());
        if (new_line) {
            para.InsertSignal(SignalNewLine, ChildPosition::End());
            para.InsertTextRun("second", text, ChildPosition::End());
        }
        LinePageRecorder recorder;
        EXPECT_TRUE(LinePaginateDocument(document, recorder));
        return recorder.Lines();
    };
    const struct {
        Int32 rule;
        bool one_line;
        bool hash_signs;
    } cases[] = {{0, false, false}, {2, true, false}, {5, true, false}, {4, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const auto lines = lines_of(c.rule, false);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.size() == 1, c.one_line) << lines.size() << " lines";
        const bool hashes = std::all_of(lines[0].begin(), lines[0].end(),
                                        [](const LinePageGlyph& g) { return g.character == '#'; });
        EXPECT_EQ(hashes, c.hash_signs);
    }
    // The manual rule still ends a line at a new-line signal.
    EXPECT_EQ(lines_of(2, true).size(), 2u);
}

// One list item "1." + `separator` + `text` (Liberation Serif 11 pt) in a
// paragraph of start indent 36 pt, first line hanging by 18 pt and stops
// every 36 pt; the label's level justified by `justification` (1 left, 2
// right, 3 centre), the paragraph by `paragraph_justification`.
bool LinePaginateListItem(LinePageRecorder& recorder, UInt8 justification, const char* separator, const std::string& text,
                          UInt8 paragraph_justification = 1) {
    const double hang = 18;
    SimpleFlowDocument document;
    SimpleParagraphStyle style;
    style.SetJustification(paragraph_justification);
    style.SetStartIndent(36);
    style.SetTextIndent(-hang);
    style.SetDefaultTabStop(36);
    SimpleParagraph& para = document.AddParagraph(&style);
    StyleHandle text_style = document.StyleManager().NewTextStyle();
    text_style.TextStyle()->SetFontFace("Liberation Serif");
    text_style.TextStyle()->SetFontSize(11);
    para.InsertTextRun(text, text_style, ChildPosition::End());
    StyleHandle list = document.StyleManager().NewListStyle();
    iListStyle::iLevel& level = list.ListStyle()->GetOrCreateLevel(0);
    level.SetJustification(justification);
    level.SetSeparator(separator);
    auto item = std::make_unique<SimpleListItemInfo>(nullptr, &para);
    item->SetListStyleOverride(list);
    item->SetLabel("1.");
    item->SetLabelTextStyle(text_style);
    para.SetListItemInfo(std::move(item));
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetMargins(kLinePageMargin, kLinePageMargin, kLinePageMargin, kLinePageMargin);
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    return PaginateAll(document, document.CurrentDescription(), recorder, settings);
}

Int64 LinePageX(double points_from_margin) { return Int64((kLinePageMargin + points_from_margin) * 40); }

// The text of a line as drawn, soft hyphens (drawn as nothing) left out.
std::string LinePageText(const std::vector<LinePageGlyph>& line) {
    std::string out;
    for (const LinePageGlyph& g : line)
        if (g.character != 0xAD) out += g.character < 0x80 ? char(g.character) : '?';
    return out;
}

// Line numbers of a section: three paragraphs of 3, 1 and 2 lines, the middle one kept out of the
// numbering, on two pages of two body lines each. Each case names the numbers that show, line by line
// ("" for none), and where each number ends: the settings' distance before the margin.
TEST(LinePagination, LineNumbersStandBeforeTheLinesTheyCount) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    struct Case {
        const char* name;
        Int32 mode;
        Int32 count_by;
        Int32 start;
        const char* format;
        std::vector<std::string> numbers;
    } cases[] = {
        {"every line", 0, 1, 0, "{{#}}", {"1", "2", "3", "", "4", "5"}},
        {"every second line", 0, 2, 0, "{{#}}", {"", "2", "", "", "4", ""}},
        {"from 8, every fourth", 0, 4, 7, "({{#}})", {"(8)", "", "", "", "", "(12)"}},
        {"again on each page", 2, 1, 0, "{{#}}", {"1", "2", "1", "", "1", "2"}},
        {"no numbers in mode 1", 1, 1, 0, "{{#}}", {"", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        StyleHandle text = document.StyleManager().NewTextStyle();
        text.TextStyle()->SetFontFace("Liberation Serif");
        text.TextStyle()->SetFontSize(11);
        SimpleParagraphStyle numbered;
        numbered.SetFontFace("Liberation Serif");
        numbered.SetFontSize(11);
        SimpleParagraphStyle skipped = numbered;
        skipped.SetShouldSkipLineNumbering(true);
        const std::string word = "word ";
        std::string three, two;
        // 200 pt of text column: about eight words a line.
        for (int i = 0; i < 20; ++i) three += word;
        for (int i = 0; i < 12; ++i) two += word;
        document.AddParagraph(&numbered).InsertTextRun(three, text, ChildPosition::End());
        document.AddParagraph(&skipped).InsertTextRun("skipped", text, ChildPosition::End());
        document.AddParagraph(&numbered).InsertTextRun(two, text, ChildPosition::End());
        iLineNumbering& numbering = document.CurrentSection().GetOrCreateLineNumbering();
        numbering.SetMode(c.mode);
        numbering.SetCountBy(c.count_by);
        numbering.SetNumberingStart(c.start);
        numbering.SetFormat(c.format);
        numbering.SetIndent(720);
        numbering.SetStyle(StyleHandle());
        iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
        d.SetPageSize(200 + 2 * kLinePageMargin, 2 * kLinePageMargin + 30);
        d.SetMargins(kLinePageMargin, kLinePageMargin, kLinePageMargin, kLinePageMargin);
        LinePageRecorder recorder;
        ASSERT_TRUE(LinePaginateDocument(document, recorder));
        const auto lines = recorder.Lines();
        ASSERT_EQ(lines.size(), c.numbers.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string number;
            Int64 number_right = 0;
            for (const LinePageGlyph& g : lines[i]) {
                if (g.x >= LinePageX(0)) continue;
                number += char(g.character);
                number_right = std::max(number_right, g.right);
            }
            EXPECT_EQ(number, c.numbers[i]) << "line " << i;
            if (!number.empty()) EXPECT_EQ(number_right, LinePageX(-18)) << "line " << i;
        }
    }
    // A header's lines are not the section's text: they get no numbers.
    SimpleFlowDocument document;
    const StyleHandle text = document.StyleManager().NewTextStyle();
    text.TextStyle()->SetFontFace("Liberation Serif");
    text.TextStyle()->SetFontSize(11);
    DocumentSection* header = document.CurrentSection().CreateHeaderFooter(eHeaderSection, eOddPages);
    ASSERT_NE(header, nullptr);
    SimpleParagraph* head = header->AddChild<SimpleParagraph>(ChildPosition::End());
    ASSERT_NE(head, nullptr);
    head->InsertTextRun("Head", text, ChildPosition::End());
    document.AddParagraph().InsertTextRun("Body", text, ChildPosition::End());
    iLineNumbering& numbering = document.CurrentSection().GetOrCreateLineNumbering();
    numbering.SetStyle(StyleHandle());
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetMargins(kLinePageMargin, kLinePageMargin, kLinePageMargin, kLinePageMargin);
    d.SetHeaderMargin(20);
    LinePageRecorder recorder;
    ASSERT_TRUE(LinePaginateDocument(document, recorder));
    std::string shown;
    for (const auto& line : recorder.Lines()) {
        std::string words;
        for (const LinePageGlyph& g : line) words += char(g.character);
        shown += words + "|";
    }
    // In drawing order: a number comes after its line's text.
    EXPECT_EQ(shown, "Head|Body1|");
}

// The glyphs of `line` from the first one of `character` on (to the end).
std::vector<LinePageGlyph> LinePageFrom(const std::vector<LinePageGlyph>& line, Int32 character) {
    auto it = std::find_if(line.begin(), line.end(), [character](const LinePageGlyph& g) { return g.character == character; });
    return std::vector<LinePageGlyph>(it, line.end());
}

// A stop of each kind at 300 pt; the text after the tab sits as the stop says: its end at the stop
// (right), its middle (centre), its decimal point (decimal). A left stop starts the text there. So
// also when the tab opens its line.
TEST(LinePagination, TextAfterATabSitsWhereItsStopSays) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    struct Case {
        const char* name;
        Int32 alignment;
        const char* after;
        Int32 anchor;  // the character whose place is checked
    } cases[] = {
        {"left", 1, "Total 42.50", 'T'},
        {"right", 2, "Total 42.50", 0},
        {"centre", 3, "Total 42.50", 0},
        {"decimal", 4, "1234.50", '.'},
    };
    for (const Case& c : cases) {
        for (const char* before : {"Item", ""}) {
            SCOPED_TRACE(std::string(c.name) + (*before ? "" : ", opening the line"));
            SimpleParagraphStyle style;
            Tab stop;
            stop.SetAlignment(c.alignment);
            stop.SetPosition(300 * 40);
            style.AddTab(stop);
            LinePageRecorder recorder;
            ASSERT_TRUE(LinePaginate(recorder, {before, c.after}, style));
            const auto lines = recorder.Lines();
            ASSERT_EQ(lines.size(), 1u);
            const std::vector<LinePageGlyph> after = LinePageFrom(lines[0], c.after[0]);
            ASSERT_EQ(after.size(), std::string(c.after).size());
            if (*before) EXPECT_EQ(lines[0].front().x, LinePageX(0));
            const Int64 stop_x = LinePageX(300);
            switch (c.alignment) {
                case 1: EXPECT_NEAR(after.front().x, stop_x, 1); break;
                case 2: EXPECT_NEAR(after.back().right, stop_x, 1); break;
                case 3: EXPECT_NEAR((after.front().x + after.back().right) / 2, stop_x, 1); break;
                case 4: EXPECT_NEAR(LinePageFrom(after, c.anchor).front().x, stop_x, 1); break;
            }
        }
    }
}

// A right stop with a dotted leader: the dots fill the gap between the text before the tab and the
// text after it, and the text still ends at the stop.
TEST(LinePagination, ALeaderFillsTheGapOfARightTab) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    SimpleParagraphStyle style;
    Tab stop;
    stop.SetAlignment(2);
    stop.SetPosition(400 * 40);
    stop.SetFillString(".");
    style.AddTab(stop);
    LinePageRecorder recorder;
    ASSERT_TRUE(LinePaginate(recorder, {"Chapter", "17"}, style));
    const auto lines = recorder.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<LinePageGlyph>& line = lines[0];
    std::vector<LinePageGlyph> dots;
    for (const LinePageGlyph& g : line)
        if (g.character == '.') dots.push_back(g);
    const auto digits = LinePageFrom(line, '1');
    ASSERT_EQ(digits.size(), 2u);
    EXPECT_NEAR(digits.back().right, LinePageX(400), 1);
    // "Chapter" ends near 40 pt; the gap to the digits is over 340 pt of dots of about 2.75 pt each.
    ASSERT_GT(dots.size(), 100u);
    const auto chapter_end = std::find_if(line.begin(), line.end(), [](const LinePageGlyph& g) { return g.character == 'r'; });
    ASSERT_NE(chapter_end, line.end());
    EXPECT_GE(dots.front().x, chapter_end->right);
    EXPECT_LE(dots.back().right, digits.front().x);
}

// A text style of Liberation Serif at `size` points.
StyleHandle LineSerif(SimpleFlowDocument& document, double size) {
    StyleHandle style = document.StyleManager().NewTextStyle();
    style.TextStyle()->SetFontFace("Liberation Serif");
    style.TextStyle()->SetFontSize(size);
    return style;
}

// A tab in a style of its own draws its leader in that style: 22 pt dots, twice as wide as the text's.
TEST(LinePagination, ATabsLeaderIsDrawnInTheTabsStyle) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    for (const bool own_style : {false, true}) {
        SCOPED_TRACE(own_style);
        SimpleFlowDocument document;
        SimpleParagraphStyle style;
        style.SetFontFace("Liberation Serif");
        style.SetFontSize(11);
        for (const Int32 alignment : {1, 2}) {
            Tab stop;
            stop.SetAlignment(alignment);
            stop.SetPosition((alignment == 1 ? 200 : 400) * 40);
            stop.SetFillString(".");
            style.AddTab(stop);
        }
        SimpleParagraph& para = document.AddParagraph(&style);
        const StyleHandle text = LineSerif(document, 11);
        const StyleHandle big = LineSerif(document, 22);
        para.InsertTextRun("Chapter", text, ChildPosition::End());
        // A left tab (its leader placed at once) and a right one (placed once the text after it is known).
        for (int i = 0; i < 2; ++i) {
            SimpleSignal* tab = para.InsertSignal(SignalTab, ChildPosition::End());
            ASSERT_NE(tab, nullptr);
            if (own_style) tab->SetStyleHandle(big);
            para.InsertTextRun(i == 0 ? "x" : "17", text, ChildPosition::End());
        }
        LinePageRecorder recorder;
        ASSERT_TRUE(LinePaginateDocument(document, recorder));
        const auto lines = recorder.Lines();
        ASSERT_EQ(lines.size(), 1u);
        std::vector<LinePageGlyph> dots;
        for (const LinePageGlyph& g : lines[0])
            if (g.character == '.') dots.push_back(g);
        ASSERT_GT(dots.size(), 20u);
        // Liberation Serif's "." advances a quarter of an em.
        const Int64 expected = own_style ? 22 * 10 : 11 * 10;
        EXPECT_EQ(dots.front().right - dots.front().x, expected);
        EXPECT_EQ(dots.back().right - dots.back().x, expected);
    }
}

// The gap a tab leaves carries the tab's underline or strike-through, as text does: from the text before
// it to its stop (200 pt from the margin), below the baseline or above it.
TEST(LinePagination, ATabsGapIsUnderlinedOrStruckThroughInTheTabsStyle) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    const struct {
        const char* name;
        bool underline, strike;
    } cases[] = {{"underlined", true, false}, {"struck through", false, true}, {"plain", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        SimpleParagraphStyle style;
        Tab stop;
        stop.SetAlignment(1);
        stop.SetPosition(200 * 40);
        style.AddTab(stop);
        SimpleParagraph& para = document.AddParagraph(&style);
        const StyleHandle text = LineSerif(document, 11);
        const StyleHandle tab_style = LineSerif(document, 11);
        if (c.underline) tab_style.TextStyle()->SetUnderlineStyle(Int32(UnderlineSingle));
        tab_style.TextStyle()->SetStrikeThrough(c.strike);
        para.InsertTextRun("Chapter", text, ChildPosition::End());
        SimpleSignal* tab = para.InsertSignal(SignalTab, ChildPosition::End());
        ASSERT_NE(tab, nullptr);
        tab->SetStyleHandle(tab_style);
        para.InsertTextRun("x", text, ChildPosition::End());
        LinePageRecorder recorder;
        ASSERT_TRUE(LinePaginateDocument(document, recorder));
        ASSERT_EQ(recorder.m_lines.size(), 1u);
        const Int64 baseline = recorder.m_lines.begin()->first % 1000000;
        const std::vector<LinePageGlyph>& line = recorder.m_lines.begin()->second;
        const std::vector<LinePageGlyph> x = LinePageFrom(line, 'x');
        ASSERT_FALSE(x.empty());
        const Int64 stop_x = Int64(kLinePageMargin + 200) * 40;
        EXPECT_EQ(x.front().x, stop_x);
        std::vector<LinePageRecorder::Stroke> rules;
        for (const auto& stroke : recorder.m_strokes)
            if (stroke.dy == 0 && stroke.dx > 40 * 40) rules.push_back(stroke);
        if (!c.underline && !c.strike) {
            EXPECT_TRUE(rules.empty());
            continue;
        }
        EXPECT_EQ(rules.size(), 1u);
        if (rules.empty()) continue;
        // From the end of "Chapter" to the stop.
        Int64 before = 0;
        for (const LinePageGlyph& g : line)
            if (g.character == 'r') before = g.right;
        EXPECT_NEAR(rules[0].x, before, 40);
        EXPECT_NEAR(rules[0].x + rules[0].dx, stop_x, 40);
        if (c.underline)
            EXPECT_GT(rules[0].y, baseline);
        else
            EXPECT_LT(rules[0].y, baseline);
    }
}

// ---- right-to-left text -------------------------------------------------------------------------------

// A list label by its level's justification, on a first line hanging from
// 36 pt to 18 pt: a left label starts at 18 pt, a right one ends there, a
// centred one centres there; the tab after it goes to the 36 pt indent, and
// without a tab the text follows the label at once. A wrapped item's next
// line starts at the indent, with no label stop of its own.
TEST(LinePagination, ListLabelsSitByTheirJustification) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    const std::string long_text(60, 'x');
    struct Case {
        const char* name;
        UInt8 justification;
        const char* separator;
        std::string text;
        UInt8 paragraph_justification;
    } cases[] = {
        {"left", 1, "\t", "Text of the item", 1},
        {"right", 2, "\t", "Text of the item", 1},
        {"centre", 3, "\t", "Text of the item", 1},
        {"right, no tab", 2, "", "Text of the item", 1},
        {"right, wrapped", 2, "\t", "Text " + std::string(40, 'x') + " " + long_text + " " + long_text, 1},
        // The justification pass lays the first line again, label and all.
        {"right, justified", 2, "\t", "Text with words " + long_text + " and more words to wrap", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinePageRecorder recorder;
        ASSERT_TRUE(LinePaginateListItem(recorder, c.justification, c.separator, c.text, c.paragraph_justification));
        const auto lines = recorder.Lines();
        ASSERT_GE(lines.size(), 1u);
        const std::vector<LinePageGlyph>& first = lines[0];
        ASSERT_GE(first.size(), 3u);
        const LinePageGlyph& one = first[0];
        const LinePageGlyph& dot = first[1];
        ASSERT_EQ(one.character, '1');
        ASSERT_EQ(dot.character, '.');
        switch (c.justification) {
            case 1: EXPECT_EQ(one.x, LinePageX(18)); break;
            case 2: EXPECT_NEAR(dot.right, LinePageX(18), 1); break;
            case 3: EXPECT_NEAR((one.x + dot.right) / 2, LinePageX(18), 1); break;
        }
        EXPECT_EQ(first[2].character, 'T');
        if (c.separator[0] == '\t') {
            EXPECT_NEAR(first[2].x, LinePageX(36), 1);
        } else {
            EXPECT_NEAR(first[2].x, dot.right, 1);
        }
        for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].front().x, LinePageX(36)) << i;
        if (c.text.size() > 40) EXPECT_GE(lines.size(), 2u);
    }
}

// Stops count from the paragraph's start edge, whatever the line's indents:
// after text on an indented or hanging first line the text after a tab
// starts at its stop (or, short of a hanging line's indent, at the indent);
// a list label's tab before the indent
// goes to the indent.
TEST(LinePagination, StopsCountFromTheParagraphsEdgeOnIndentedLines) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    struct Case {
        const char* name;
        double start_indent, text_indent;
        double text_at;
    } cases[] = {
        {"no indent", 0, 0, 300},
        {"start indent", 36, 0, 300},
        {"first-line indent", 0, 24, 300},
        // Short of the indent the tab goes to the indent, not to the stop beyond it.
        {"hanging", 54, -30, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleParagraphStyle style;
        style.SetStartIndent(c.start_indent);
        style.SetTextIndent(c.text_indent);
        Tab stop;
        stop.SetAlignment(1);
        stop.SetPosition(300 * 40);
        style.AddTab(stop);
        LinePageRecorder recorder;
        ASSERT_TRUE(LinePaginate(recorder, {"Item", "Total"}, style));
        const auto lines = recorder.Lines();
        ASSERT_GE(lines.size(), 1u);
        EXPECT_EQ(lines[0].front().x, LinePageX(c.start_indent + c.text_indent));
        const std::vector<LinePageGlyph> total = LinePageFrom(lines[0], 'T');
        ASSERT_FALSE(total.empty());
        EXPECT_NEAR(total.front().x, LinePageX(c.text_at), 1);
    }

    // The list label hangs at 18 pt; its tab goes to the 36 pt indent.
    LinePageRecorder recorder;
    ASSERT_TRUE(LinePaginateListItem(recorder, 1, "\t", "Text of the item"));
    const auto lines = recorder.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].front().x, LinePageX(18));
    const std::vector<LinePageGlyph> text = LinePageFrom(lines[0], 'T');
    ASSERT_FALSE(text.empty());
    EXPECT_NEAR(text.front().x, LinePageX(36), 1);
}

// An empty line between two line breaks is as high as a line in the paragraph's style (here that of the
// text around it): "A", two breaks and "B" put B two lines below A. The breaks' own style gives the empty
// line its height when they have one.
TEST(LinePagination, AnEmptyLineBetweenBreaksIsALineHigh) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    const auto baselines = [](int breaks, double break_size) {
        SimpleFlowDocument document;
        SimpleParagraphStyle style;
        style.SetFontFace("Liberation Serif");
        style.SetFontSize(11);
        SimpleParagraph& para = document.AddParagraph(&style);
        const StyleHandle text = LineSerif(document, 11);
        const StyleHandle big = LineSerif(document, break_size);
        para.InsertTextRun("A", text, ChildPosition::End());
        for (int i = 0; i < breaks; ++i) {
            SimpleSignal* signal = para.InsertSignal(SignalNewLine, ChildPosition::End());
            if (signal && break_size > 0) signal->SetStyleHandle(big);
        }
        para.InsertTextRun("B", text, ChildPosition::End());
        LinePageRecorder recorder;
        EXPECT_TRUE(LinePaginateDocument(document, recorder));
        std::vector<Int64> ys;
        for (const auto& entry : recorder.m_lines) ys.push_back(entry.first);
        return ys;
    };
    const std::vector<Int64> one = baselines(1, 0);
    ASSERT_EQ(one.size(), 2u);
    const Int64 pitch = one[1] - one[0];
    ASSERT_GT(pitch, 0);
    const std::vector<Int64> two = baselines(2, 0);
    ASSERT_EQ(two.size(), 2u);
    // The empty line is measured from the style, without the face's line gap a text run adds.
    EXPECT_NEAR(two[1] - two[0], 2 * pitch, pitch / 20);
    const std::vector<Int64> taller = baselines(2, 22);
    ASSERT_EQ(taller.size(), 2u);
    EXPECT_GT(taller[1] - taller[0], 2 * pitch + pitch / 2);
}

// A 400 by 400 pt page with 20 pt margins.
void LineFloatPage(SimpleFlowDocument& document) {
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(400, 400);
    d.SetMargins(20, 20, 20, 20);
}

// The text style of these pages: Liberation Serif 11 pt.
StyleHandle LineSerif11(SimpleFlowDocument& document) {
    StyleHandle text = document.StyleManager().NewTextStyle();
    text.TextStyle()->SetFontFace("Liberation Serif");
    text.TextStyle()->SetFontSize(11);
    return text;
}

Tab LineStop(Int32 alignment, double points) {
    Tab stop;
    stop.SetAlignment(alignment);
    stop.SetPosition(SaturateToInt32(points * 40));
    return stop;
}

// A float of `width` by 100 pt on the left of the content, `top` points below its top, with a 12 pt
// margin on its right; text goes beside it.
SimpleFloatingBox* LineLeftFloat(SimpleFlowDocument& document, Int32 top, double width = 150) {
    SimpleFloatingBox* box = document.CurrentSection().AddFloatingBox(ChildPosition::End());
    if (!box) return nullptr;
    box->SetSpaceFillingMode(2);
    box->SetHorizontalRange(ePageAreaContent);
    box->SetVerticalRange(ePageAreaContent);
    box->SetHorizontalAlignment(eContentAlignmentBegin);
    box->SetVerticalAlignment(eContentAlignmentBegin);
    box->SetYPosition(top * 40);
    box->SetExtraOuterPadding(eRightDir, 12 * 40);
    SimpleBox* content = box->AddBox(ChildPosition::End());
    content->SetWidth(width);
    content->SetHeight(100);
    return box;
}

// A centre stop near the end of a line that a left float narrows (400 pt
// page, 20 pt margins, a 150 pt float with a 12 pt margin: the line runs
// from 182 pt to 380 pt): the centred text would reach past the line's end,
// so it ends there instead.
TEST(LinePagination, ACentredTabBesideAFloatKeepsItsTextOnTheLine) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    SimpleFlowDocument document;
    LineFloatPage(document);
    ASSERT_NE(LineLeftFloat(document, 0), nullptr);
    SimpleParagraphStyle style;
    style.AddTab(LineStop(3, 330));
    SimpleParagraph& para = document.AddParagraph(&style);
    StyleHandle text = LineSerif11(document);
    para.InsertTextRun("A", text, ChildPosition::End());
    para.InsertSignal(SignalTab, ChildPosition::End());
    para.InsertTextRun("Centred words here", text, ChildPosition::End());
    LinePageRecorder recorder;
    ASSERT_TRUE(LinePaginateDocument(document, recorder));
    const auto lines = recorder.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<LinePageGlyph>& line = lines[0];
    const Int64 page_left = 20 * 40;
    EXPECT_EQ(line.front().x, page_left + (150 + 12) * 40);
    const std::vector<LinePageGlyph> centred = LinePageFrom(line, 'C');
    ASSERT_EQ(centred.size(), std::string("Centred words here").size());
    // About 85 pt of text centred on 330 pt would end near 372 pt from the margin: past 360 pt.
    EXPECT_NEAR(centred.back().right, page_left + 360 * 40, 1);
    EXPECT_GT(centred.front().x, line.front().x + 40 * 100);
}

// A clear-all break takes the line after it below the float beside it; later lines of the paragraph
// go beside the next float again, as any line does. Floats of 150 by 100 pt on the left, at the top of
// a 360 pt column and 260 pt below it.
TEST(LinePagination, AClearAllBreakClearsTheFloatsForOneLine) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    SimpleFlowDocument document;
    LineFloatPage(document);
    for (const Int32 top : {0, 260}) ASSERT_NE(LineLeftFloat(document, top), nullptr);
    SimpleParagraph& para = document.AddParagraph();
    StyleHandle text = document.StyleManager().NewTextStyle();
    text.TextStyle()->SetFontFace("Liberation Serif");
    text.TextStyle()->SetFontSize(11);
    para.InsertTextRun("Beside", text, ChildPosition::End());
    para.InsertSignal(SignalNewLineClearAll, ChildPosition::End());
    std::string words;
    for (int i = 0; i < 400; ++i) words += "word ";
    para.InsertTextRun(words, text, ChildPosition::End());
    LinePageRecorder recorder;
    ASSERT_TRUE(LinePaginateDocument(document, recorder));
    const Int64 page_left = 20 * 40;
    const Int64 beside = page_left + (150 + 12) * 40;
    // The first page's lines by their height on it: beside the top float, then the full width, then
    // beside the bottom float.
    std::vector<std::pair<Int64, Int64>> first_page;  // (y, x of the first glyph)
    for (const auto& [key, glyphs] : recorder.m_lines)
        if (key / 1000000 == 1 && !glyphs.empty()) first_page.emplace_back(key % 1000000, glyphs.front().x);
    ASSERT_GE(first_page.size(), 4u);
    EXPECT_EQ(first_page.front().second, beside);
    EXPECT_EQ(first_page[1].second, page_left);
    EXPECT_GE(first_page[1].first, (20 + 100) * 40);
    EXPECT_EQ(first_page.back().second, beside);
    EXPECT_GE(first_page.back().first, (20 + 260) * 40);
}

// A list label goes on a line with its tab only when the line reaches the
// next stop after the pen. Beside a float (the line runs from 162 pt) with a
// stop at 300 pt the label stays there; when the paragraph's end indent ends
// the line short of that stop, the item starts below the float, where the
// label, taking the first place of a full line, goes on although that line
// does not reach the stop either: nothing is held back or lost.
TEST(LinePagination, AListLabelGoesWhereTheLineReachesItsTabStop) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    const struct {
        const char* name;
        double end_indent;
        bool below;
    } cases[] = {{"the line reaches the stop", 0, false}, {"the line ends short of the stop", 80, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        LineFloatPage(document);
        ASSERT_NE(LineLeftFloat(document, 0), nullptr);
        SimpleParagraphStyle style;
        style.SetEndIndent(c.end_indent);
        style.AddTab(LineStop(1, 300));
        SimpleParagraph& para = document.AddParagraph(&style);
        StyleHandle text = LineSerif11(document);
        para.InsertTextRun("Item words", text, ChildPosition::End());
        StyleHandle list = document.StyleManager().NewListStyle();
        list.ListStyle()->GetOrCreateLevel(0).SetSeparator("\t");
        auto item = std::make_unique<SimpleListItemInfo>(nullptr, &para);
        item->SetListStyleOverride(list);
        item->SetLabel("1.");
        item->SetLabelTextStyle(text);
        para.SetListItemInfo(std::move(item));
        LinePageRecorder recorder;
        ASSERT_TRUE(LinePaginateDocument(document, recorder));
        std::vector<std::pair<Int64, std::vector<LinePageGlyph>>> lines;  // (y, glyphs)
        std::string all;
        for (const auto& [key, glyphs] : recorder.m_lines) {
            if (glyphs.empty()) continue;
            lines.emplace_back(key % 1000000, glyphs);
            all += LinePageText(glyphs);
        }
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(all.substr(0, 2), "1.");
        EXPECT_NE(all.find("Item words"), std::string::npos);
        const Int64 page_left = 20 * 40;
        const LinePageGlyph& label = lines.front().second.front();
        ASSERT_EQ(label.character, '1');
        if (c.below) {
            EXPECT_EQ(label.x, page_left);
            EXPECT_GE(lines.front().first, (20 + 100) * 40);
        } else {
            EXPECT_EQ(label.x, page_left + (150 + 12) * 40);
            EXPECT_LT(lines.front().first, (20 + 100) * 40);
        }
    }
}

// The room a line takes beside floats counts from where the line lands: a paragraph's space before moves
// its first line onto a float that starts below the cursor (at 50 pt), so that line goes beside the
// float, or below it when no room is left beside it (its top then at the float's bottom, 150 pt).
TEST(LinePagination, AFirstLineAfterItsSpaceBeforeGoesBesideAFloat) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    for (const double width : {150.0, 350.0}) {
        SCOPED_TRACE(width);
        SimpleFlowDocument document;
        LineFloatPage(document);
        ASSERT_NE(LineLeftFloat(document, 30, width), nullptr);
        const StyleHandle text = LineSerif(document, 11);
        SimpleParagraphStyle spaced;
        spaced.SetSpaceBefore(20);
        document.AddParagraph().InsertTextRun("First", text, ChildPosition::End());
        document.AddParagraph(&spaced).InsertTextRun("Second", text, ChildPosition::End());
        LinePageRecorder recorder;
        ASSERT_TRUE(LinePaginateDocument(document, recorder));
        ASSERT_EQ(recorder.m_lines.size(), 2u);
        const auto first = recorder.m_lines.begin();
        const auto second = std::next(first);
        ASSERT_FALSE(first->second.empty());
        ASSERT_FALSE(second->second.empty());
        const Int64 page_left = 20 * 40;
        // The first paragraph ends above the float's top; the second, 20 pt lower, meets it.
        EXPECT_EQ(first->second.front().x, page_left);
        EXPECT_EQ(second->second.front().character, 'S');
        if (width < 200) {
            EXPECT_EQ(second->second.front().x, page_left + (150 + 12) * 40);
            continue;
        }
        // Below the float: the baseline an ascent (about 10 pt) under its bottom.
        const Int64 baseline = second->first % 1000000;
        EXPECT_EQ(second->second.front().x, page_left);
        EXPECT_GT(baseline, 150 * 40 + 8 * 40);
        EXPECT_LT(baseline, 150 * 40 + 12 * 40);
    }
}

// Word k of a right-to-left test text: two Hebrew letters that name it, the letters apart so that no
// two words share a glyph pair.
std::string LineHebrewWord(int k) {
    std::string word;
    for (const int letter : {k % 27, k / 27}) {
        const UInt32 cp = 0x05D0 + UInt32(letter);
        word += char(0xC0 | (cp >> 6));
        word += char(0x80 | (cp & 0x3F));
    }
    return word;
}

// The words of a line from right to left, each read back into its number (-1 for glyphs that are no word).
std::vector<int> LineWordsRightToLeft(std::vector<LinePageGlyph> line) {
    std::sort(line.begin(), line.end(), [](const LinePageGlyph& a, const LinePageGlyph& b) { return a.x > b.x; });
    std::vector<int> words;
    std::vector<Int32> letters;
    auto flush = [&] {
        if (letters.empty()) return;
        // Read from the right, a right-to-left word's first letter comes first.
        const bool ok = letters.size() == 2 && letters[0] >= 0x05D0 && letters[1] >= 0x05D0;
        words.push_back(ok ? (letters[0] - 0x05D0) + 27 * (letters[1] - 0x05D0) : -1);
        letters.clear();
    };
    for (size_t i = 0; i < line.size(); ++i) {
        const LinePageGlyph& g = line[i];
        // The parts of a line beside a float are apart, a word's end space cut off.
        if (g.character == ' ' || (i > 0 && line[i - 1].x - g.right > 10 * 40)) flush();
        if (g.character != ' ') letters.push_back(g.character);
    }
    flush();
    return words;
}

// A right-to-left paragraph beside floats: each part of a line beside them is put in display order by
// itself. Read from the right, line by line, the words come in their order, each once, and none is drawn
// over a float (a line reordered as a whole laid the text of its second part past the page's left edge).
TEST(LinePagination, RightToLeftLinesBesideFloatsKeepEachPartsWordsInItsPart) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    struct Float {
        ContentAlignment alignment;
        Int32 x;      // points from the content's left edge, for a float at the start
        double width;
        Int64 left;   // where it lies on the page, in points
    };
    const struct {
        const char* name;
        std::vector<Float> floats;
        bool split;  // lines beside the floats have two parts
        Int64 right_edge = 380;  // where the first line ends, points
        double indent = 0;       // first-line indent, points
    } cases[] = {
        {"a float in the middle", {{eContentAlignmentMiddle, 0, 80, 160}}, true},
        {"a float off the middle", {{eContentAlignmentBegin, 60, 80, 80}}, true},
        {"a left and a right float", {{eContentAlignmentBegin, 0, 150, 20}, {eContentAlignmentEnd, 0, 60, 320}}, false, 308},
        {"a first-line indent beside a float in the middle", {{eContentAlignmentMiddle, 0, 80, 160}}, true, 380, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        LineFloatPage(document);
        for (const Float& f : c.floats) {
            SimpleFloatingBox* box = LineLeftFloat(document, 0, f.width);
            ASSERT_NE(box, nullptr);
            box->SetHorizontalAlignment(f.alignment);
            box->SetXPosition(f.x * 40);
            box->SetExtraOuterPadding(eLeftDir, 12 * 40);
        }
        SimpleParagraphStyle style;
        style.SetDisplayRtl(true);
        style.SetTextIndent(c.indent);
        SimpleParagraph& para = document.AddParagraph(&style);
        const StyleHandle text = LineSerif(document, 11);
        std::string words;
        constexpr int kWords = 260;
        for (int k = 0; k < kWords; ++k) words += LineHebrewWord(k) + " ";
        para.InsertTextRun(words, text, ChildPosition::End());
        LinePageRecorder recorder;
        ASSERT_TRUE(LinePaginateDocument(document, recorder));
        std::vector<int> read;
        size_t split_lines = 0;
        for (const auto& [key, line] : recorder.m_lines) {
            const std::vector<int> got = LineWordsRightToLeft(line);
            read.insert(read.end(), got.begin(), got.end());
            // Lines whose baseline lies within the floats' height (20 to 120 pt on the first page).
            if (key / 1000000 != 1 || key % 1000000 > 120 * 40) continue;
            std::vector<Int64> xs;
            for (const LinePageGlyph& g : line) {
                xs.push_back(g.x);
                EXPECT_GE(g.x, 20 * 40);
                EXPECT_LE(g.right, 380 * 40);
                for (const Float& f : c.floats)
                    EXPECT_TRUE(g.right <= f.left * 40 || g.x >= Int64(f.left + f.width) * 40)
                        << "glyph at " << g.x / 40.0 << " pt over the float at " << f.left << " pt";
            }
            std::sort(xs.begin(), xs.end());
            for (size_t i = 1; i < xs.size(); ++i)
                if (xs[i] - xs[i - 1] > 60 * 40) {
                    ++split_lines;
                    break;
                }
        }
        EXPECT_EQ(split_lines > 0, c.split);
        // The first line starts its indent away from the right edge.
        Int64 first_right = 0;
        for (const LinePageGlyph& g : recorder.m_lines.begin()->second) first_right = std::max(first_right, g.right);
        EXPECT_LE(first_right, Int64(c.right_edge - c.indent) * 40);
        EXPECT_GE(first_right, Int64(c.right_edge - c.indent - 12) * 40);
        std::vector<int> expected(kWords);
        for (int k = 0; k < kWords; ++k) expected[size_t(k)] = k;
        EXPECT_EQ(read, expected);
    }
}

// A justified paragraph whose lines have words before a left tab: the room a
// line's gaps share is spread over the words before the tab too, and the
// justified lines still end at the right margin (the second pass over the
// line gives the tab the width the first pass measured). Without a tab the
// same holds, as a check of the measure.
TEST(LinePagination, JustifiedLinesWithATabEndAtTheMargin) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    const std::string words =
        "after the stop the words go on and on until they fill the line and wrap over to the next one, "
        "where they go on again until the paragraph has three lines or more of justified text, each "
        "of them as wide as the column is, from the left margin to the right one";
    struct Case {
        const char* name;
        std::vector<std::string> parts;
    } cases[] = {
        {"tab after words", {"one two three", words}},
        {"no tab", {"one two three " + words}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleParagraphStyle style;
        style.SetJustification(4);
        Tab stop;
        stop.SetAlignment(1);
        stop.SetPosition(150 * 40);
        style.AddTab(stop);
        LinePageRecorder recorder;
        ASSERT_TRUE(LinePaginate(recorder, c.parts, style));
        const auto lines = recorder.Lines();
        ASSERT_GE(lines.size(), 3u);
        // Every line but the last ends at the margin (468 pt of line), its trailing space aside.
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            SCOPED_TRACE(i);
            const std::vector<LinePageGlyph>& line = lines[i];
            auto last = std::find_if(line.rbegin(), line.rend(), [](const LinePageGlyph& g) { return g.character != ' '; });
            ASSERT_NE(last, line.rend());
            EXPECT_NEAR(last->right, LinePageX(468), 2);
            EXPECT_EQ(line.front().x, LinePageX(0));
        }
        if (c.parts.size() > 1) {
            // The text after the tab starts at the stop or, justified, a little after it.
            const std::vector<LinePageGlyph> after = LinePageFrom(lines[0], 'a');
            ASSERT_FALSE(after.empty());
            EXPECT_GE(after.front().x, LinePageX(150) - 1);
            EXPECT_LT(after.front().x, LinePageX(150) + 40 * 20);
        }
    }
}

// Words broken at their soft hyphens, on lines that are laid twice: a
// justified line a second time with its gaps widened, where the part before
// the hyphen fits whole; a line with right-to-left text (a Hebrew word) again
// in visual order, its pieces placed whole. The break and its hyphen stay
// what the first pass chose, so the lines break where plain left-aligned ones
// do and the justified ones end at the margin with their hyphen.
TEST(LinePagination, LinesLaidAgainKeepTheHyphenOfTheirFirstPass) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    const struct {
        const char* name;
        const char* lead;   // the paragraph's first word
        const char* drawn;  // how LinePageText shows it
    } leads[] = {{"left to right", "", ""}, {"a right-to-left word first", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ", "???? "}};
    for (const auto& lead : leads) {
        SCOPED_TRACE(lead.name);
        std::string words = lead.lead;
        std::string plain = lead.drawn;
        for (int i = 0; i < 30; ++i) {
            words += "ex\xC2\xAD" "tra\xC2\xAD" "or\xC2\xAD" "di\xC2\xAD" "nar\xC2\xAD" "i\xC2\xAD" "ly ";
            plain += "extraordinarily ";
        }
        std::vector<std::string> left_lines;
        for (const Int32 justification : {1, 4}) {
            SCOPED_TRACE(justification);
            SimpleParagraphStyle style;
            style.SetJustification(justification);
            LinePageRecorder recorder;
            ASSERT_TRUE(LinePaginate(recorder, {words}, style));
            const auto lines = recorder.Lines();
            ASSERT_GE(lines.size(), 4u);
            std::vector<std::string> texts;
            std::string joined;
            for (size_t i = 0; i < lines.size(); ++i) {
                // A justified line drops its trailing space.
                std::string text = LinePageText(lines[i]);
                while (!text.empty() && text.back() == ' ') text.pop_back();
                texts.push_back(text);
                if (!text.empty() && text.back() == '-')
                    text.pop_back();
                else
                    text += ' ';
                joined += text;
                if (justification != 4 || i + 1 == lines.size()) continue;
                SCOPED_TRACE(texts.back());
                auto last = std::find_if(lines[i].rbegin(), lines[i].rend(), [](const LinePageGlyph& g) {
                    return g.character != ' ' && g.character != 0xAD;
                });
                ASSERT_NE(last, lines[i].rend());
                EXPECT_NEAR(last->right, LinePageX(468), 2);
            }
            // The first line ends inside a word: with its hyphen. No text lost or doubled at the breaks.
            EXPECT_EQ(texts[0].back(), '-') << texts[0];
            EXPECT_EQ(joined, plain);
            if (justification == 1)
                left_lines = texts;
            else
                EXPECT_EQ(texts, left_lines);
        }
    }
}

std::vector<UInt32> LinePageCodePoints(const std::string& utf8) {
    std::vector<UInt32> out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        UInt32 cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// How fribidi --nopad orders `line` (UTF-8): the logical positions from left to right and each logical
// position's embedding level.
struct LinePageBidi {
    std::vector<size_t> order;
    std::vector<int> levels;
};
LinePageBidi LinePageFribidi(support::ScratchDir& dir, const std::string& line, bool rtl) {
    const support::CommandResult r = support::RunCommand({"fribidi", "--nopad", "--nobreak", rtl ? "--rtl" : "--ltr",
                                                          "--novisual", "--vtol", "--levels",
                                                          dir.Write("line.txt", line + "\n")},
                                                         support::ErrorOutput::e_discard);
    LinePageBidi out;
    if (!r.ran || r.status != 0) return out;
    std::istringstream in(r.output);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    std::istringstream a(first), b(second);
    for (size_t v; a >> v;) out.order.push_back(v);
    for (int v; b >> v;) out.levels.push_back(v);
    return out;
}

// A bracket at an odd level is drawn mirrored: the glyph of its partner.
UInt32 LinePageMirrored(UInt32 cp) {
    switch (cp) {
        case '(': return ')';
        case ')': return '(';
        case '[': return ']';
        case ']': return '[';
        case '{': return '}';
        case '}': return '{';
        case '<': return '>';
        case '>': return '<';
        default: return cp;
    }
}

// Paragraphs of Hebrew, Arabic, Latin words and numbers, in right-to-left and left-to-right paragraphs and
// over several lines: each line's glyphs, left to right on the page, are its characters in the order fribidi
// gives the same line (spaces aside: where a line's trailing space goes is the line's own business).
// A line laid again in visual order announces its visual runs, from the last to the first, a right-to-left
// run's length negated: "abc " then Hebrew in a right-to-left paragraph is one right-to-left run of the
// Hebrew word and one left-to-right run. A left-to-right line of Latin text announces nothing.
TEST(LinePagination, LinesLaidInVisualOrderAnnounceTheirRuns) {
    if (BuiltInFontData().m_box_data == nullptr) KZR_SKIP_MISSING("fonts-dejavu-core (the built-in box fonts)");
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl);
        SimpleParagraphStyle style;
        style.SetDisplayRtl(rtl);
        LinePageRecorder recorder;
        const std::string text = rtl ? "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D" : "abc def";
        ASSERT_TRUE(LinePaginate(recorder, {text}, style, "DejaVu Sans"));
        ASSERT_EQ(recorder.Lines().size(), 1u);
        if (!rtl) {
            EXPECT_TRUE(recorder.m_visual_runs.empty());
            continue;
        }
        ASSERT_EQ(recorder.m_visual_runs.size(), 1u);
        // Each run: its length and a comma; the lengths cover the line's 8 UTF-16 units.
        const std::string& runs = recorder.m_visual_runs[0];
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs.back(), ',');
        std::vector<long> lengths;
        std::istringstream in(runs);
        for (std::string item; std::getline(in, item, ',');) lengths.push_back(std::stol(item));
        ASSERT_GE(lengths.size(), 2u);
        long covered = 0;
        bool negative = false;
        for (const long length : lengths) {
            covered += std::labs(length);
            negative |= length < 0;
        }
        EXPECT_TRUE(negative) << runs;
        EXPECT_LE(covered, 8) << runs;
        EXPECT_GE(covered, 7) << runs;
    }
}

TEST(LinePagination, RightToLeftLinesComeOutInFribidisOrder) {
    KZR_REQUIRE_TOOL("fribidi");
    if (BuiltInFontData().m_box_data == nullptr) KZR_SKIP_MISSING("fonts-dejavu-core (the built-in box fonts)");
    struct Case {
        const char* name;
        const char* text;
        bool rtl;
        double page_width;
        double page_height = 792;
        int runs = 1;  // the text, as that many runs of it in a row, bold and regular in turn
        Int32 justification = 1;
    } cases[] = {
        {"hebrew, one line", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D abc 123 "
                             "\xD7\x98\xD7\x95\xD7\x91", true, 612},
        {"hebrew in a left-to-right paragraph", "Shalom is \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D "
                                                "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D in 2 words.", false, 612},
        {"arabic with digits", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD9\x83\xD9\x85 "
                               "2024 \xD9\x81\xD9\x8A \xD8\xA7\xD9\x84\xD9\x85\xD8\xAF\xD9\x8A\xD9\x86\xD8\xA9 "
                               "(PDF)", true, 612},
        {"hebrew over several lines",
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D 12 abc "
         "\xD7\x98\xD7\x95\xD7\x91 \xD7\x9E\xD7\x90\xD7\x93 \xD7\x91\xD7\x95\xD7\xA7\xD7\xA8 "
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D 345 def "
         "\xD7\x98\xD7\x95\xD7\x91 \xD7\x9E\xD7\x90\xD7\x93 \xD7\x91\xD7\x95\xD7\xA7\xD7\xA8 "
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D 6789 ghi",
         true, 260},
        // Lines that do not fit the page are sent back and built again on the next one.
        {"hebrew over pages",
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D 12 abc "
         "\xD7\x98\xD7\x95\xD7\x91 \xD7\x9E\xD7\x90\xD7\x93 \xD7\x91\xD7\x95\xD7\xA7\xD7\xA8 "
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D 345 def "
         "\xD7\x98\xD7\x95\xD7\x91 \xD7\x9E\xD7\x90\xD7\x93 \xD7\x91\xD7\x95\xD7\xA7\xD7\xA8 "
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D 6789 ghi "
         "\xD7\x98\xD7\x95\xD7\x91 \xD7\x9E\xD7\x90\xD7\x93 \xD7\x91\xD7\x95\xD7\xA7\xD7\xA8 "
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D 42 jkl",
         true, 200, 190},
        // Runs of their own, in a left-to-right paragraph, over lines and pages.
        {"runs over pages", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D (7 abc) "
                            "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 [42] x9 ", false, 320, 200, 12},
        {"right-to-left runs over pages", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D (7 abc) "
                                          "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 [42] x9 ", true, 320, 200, 12},
        // Justified lines are built once more with their spacing: in visual order too.
        {"justified right-to-left runs", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D (7 abc) "
                                         "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 [42] x9 ", true, 320, 200, 12, 4},
    };
    support::ScratchDir dir("kzr-line-bidi");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleParagraphStyle style;
        style.SetDisplayRtl(c.rtl);
        style.SetJustification(c.justification);
        LinePageRecorder recorder;
        const std::vector<std::string> parts(size_t(c.runs), c.text);
        std::string all;
        for (const std::string& p : parts) all += p;
        ASSERT_TRUE(LinePaginate(recorder, parts, style, "DejaVu Sans", c.page_width, c.page_height, c.runs > 1));
        if (c.page_height < 792) {
            EXPECT_GT(recorder.m_pages, 1);
        }
        const std::vector<UInt32> logical = LinePageCodePoints(all);
        const auto lines = recorder.Lines();
        ASSERT_FALSE(lines.empty());
        if (c.page_width < 400) {
            EXPECT_GT(lines.size(), 1u);
        }
        // The lines take the paragraph's characters in logical order: each as many as it drew.
        size_t at = 0;
        for (size_t l = 0; l < lines.size(); ++l) {
            std::vector<LinePageGlyph> line = lines[l];
            std::stable_sort(line.begin(), line.end(), [](const LinePageGlyph& a, const LinePageGlyph& b) { return a.x < b.x; });
            std::vector<UInt32> drawn;
            for (const LinePageGlyph& g : line) {
                if (g.character == ' ' || g.character <= 0) continue;
                drawn.push_back(UInt32(g.character));
                // Put back in visual order, the line still keeps within the margins. (Runs that meet inside a
                // word can put the next run's first letter past the margin before any reordering.)
                if (c.runs > 1) continue;
                EXPECT_GE(g.x, LinePageX(0) - 1) << "line " << l;
                EXPECT_LE(g.right, LinePageX(c.page_width - 2 * kLinePageMargin) + 1) << "line " << l;
            }
            while (at < logical.size() && logical[at] == ' ') ++at;
            size_t end = at, taken = 0;
            while (end < logical.size() && taken < drawn.size()) {
                if (logical[end] != ' ') ++taken;
                ++end;
            }
            std::string line_text;
            size_t cp = 0;
            const std::string& text = all;
            size_t from_byte = 0, to_byte = text.size();
            for (size_t i = 0; i <= text.size(); ++i) {
                if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                    if (cp == at) from_byte = i;
                    if (cp == end) to_byte = i;
                    ++cp;
                }
            }
            line_text = text.substr(from_byte, to_byte - from_byte);
            const std::vector<UInt32> line_logical(logical.begin() + long(at), logical.begin() + long(end));
            const LinePageBidi bidi = LinePageFribidi(dir, line_text, c.rtl);
            ASSERT_EQ(bidi.order.size(), line_logical.size()) << "line " << l;
            ASSERT_EQ(bidi.levels.size(), line_logical.size()) << "line " << l;
            // The glyphs name the character they draw: a mirrored bracket names its partner.
            std::vector<UInt32> expected;
            for (size_t v : bidi.order)
                if (v < line_logical.size() && line_logical[v] != ' ')
                    expected.push_back(bidi.levels[v] % 2 ? LinePageMirrored(line_logical[v]) : line_logical[v]);
            EXPECT_EQ(drawn, expected) << "line " << l << ": " << line_text;
            at = end;
        }
        while (at < logical.size() && logical[at] == ' ') ++at;
        EXPECT_EQ(at, logical.size()) << "every character drawn once, over " << lines.size() << " lines of " << recorder.m_pages << " pages";
    }
}

// A paragraph with a line angle turns every line it places: one "ETR"
// transform per line, a rotation by the angle, each popped again.
TEST(LinePagination, LinesOfAParagraphWithALineAngleAreTurned) {
    class TurnRecorder : public LinePageRecorder {
    public:
        void PushTransform(const StringRef& name, const Common::Matrix2D& m) override {
            if (name.ToString() == "ETR") m_turns.push_back(m);
            LinePageRecorder::PushTransform(name, m);
        }
        void PopTransform(const StringRef& name) override {
            if (name.ToString() == "ETR") ++m_pops;
            LinePageRecorder::PopTransform(name);
        }
        std::vector<Common::Matrix2D> m_turns;
        int m_pops = 0;
    };
    for (const Int32 angle : {0, 30, -45}) {
        SCOPED_TRACE(angle);
        SimpleFlowDocument document;
        SimpleParagraphStyle style;
        style.SetLineAngle(angle);
        SimpleParagraph& para = document.AddParagraph(&style);
        StyleHandle text = document.StyleManager().NewTextStyle();
        text.TextStyle()->SetFontFace("Liberation Serif");
        text.TextStyle()->SetFontSize(11);
        std::string words;
        for (int i = 0; i < 40; ++i) words += i ? " several words" : "several words";
        para.InsertTextRun(words, text, ChildPosition::End());
        TurnRecorder recorder;
        ASSERT_TRUE(LinePaginateDocument(document, recorder));
        const size_t lines = recorder.Lines().size();
        ASSERT_GE(lines, 2u);
        if (angle == 0) {
            EXPECT_TRUE(recorder.m_turns.empty());
            EXPECT_EQ(recorder.m_pops, 0);
            continue;
        }
        EXPECT_EQ(recorder.m_turns.size(), lines);
        EXPECT_EQ(recorder.m_pops, int(lines));
        const double theta = angle * 3.14159265358979323846 / 180.0;
        for (const Common::Matrix2D& m : recorder.m_turns) {
            EXPECT_NEAR(m.a, std::cos(theta), 1e-9);
            EXPECT_NEAR(std::fabs(m.b), std::fabs(std::sin(theta)), 1e-9);
        }
    }
}

// What a line drew and what its parts hold, sorted (spaces left out when asked).
std::vector<UInt32> LinePageSortedCharacters(const std::vector<LinePageGlyph>& line, bool no_spaces) {
    std::vector<UInt32> out;
    for (const LinePageGlyph& g : line)
        if (!no_spaces || g.character != ' ') out.push_back(UInt32(g.character));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<UInt32> LinePageSortedCodePoints(const std::vector<std::string>& parts, bool no_spaces) {
    std::vector<UInt32> out;
    for (const std::string& part : parts)
        for (UInt32 cp : LinePageCodePoints(part))
            if (!no_spaces || cp != ' ') out.push_back(cp);
    std::sort(out.begin(), out.end());
    return out;
}

// A signal between two Hebrew words of a left-to-right paragraph: the line
// is built again in visual order, and the word after the signal is drawn
// too, once.
TEST(LinePagination, ALineBuiltAgainInVisualOrderKeepsTheTextAfterItsSignals) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    const std::string shalom = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d ", olam = "\xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d";
    const struct {
        const char* name;
        Int32 kind;
    } cases[] = {{"zero-width no-break space", SignalZeroWidthNoBreakSpace},
                 {"reference target", SignalRefTarget},
                 {"begin structure tag", SignalBeginStructureTag},
                 {"line height hint", SignalLineHeightHint}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        SimpleParagraphStyle style;
        SimpleParagraph& para = document.AddParagraph(&style);
        StyleHandle text = document.StyleManager().NewTextStyle();
        text.TextStyle()->SetFontFace("Liberation Serif");
        text.TextStyle()->SetFontSize(11);
        para.InsertTextRun(shalom, text, ChildPosition::End());
        para.InsertSignal(c.kind, ChildPosition::End());
        para.InsertTextRun(olam, text, ChildPosition::End());
        LinePageRecorder recorder;
        ASSERT_TRUE(LinePaginateDocument(document, recorder));
        const auto lines = recorder.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(LinePageSortedCharacters(lines[0], true), LinePageSortedCodePoints({shalom, olam}, true));
    }
}

// A line whose text is built again in visual order (Hebrew, or a
// right-to-left paragraph) keeps the text after its tab; in a left-to-right
// paragraph the Hebrew after a left stop starts at it, after a right stop
// ends at it.
TEST(LinePagination, ALineBuiltAgainInVisualOrderKeepsTheTextAfterItsTab) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    const std::string shalom = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", olam = "\xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d";
    struct Case {
        const char* name;
        Int32 alignment;
        bool rtl;
        std::string before, after;
    } cases[] = {
        {"Hebrew, left stop", 1, false, shalom, olam},
        {"Hebrew, right stop", 2, false, shalom, olam},
        {"Hebrew after a tab first on the line", 1, false, "", olam},
        {"right-to-left paragraph, left stop", 1, true, "Item", "Total"},
        {"right-to-left paragraph, Hebrew, right stop", 2, true, shalom, olam},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleParagraphStyle style;
        style.SetDisplayRtl(c.rtl);
        Tab stop;
        stop.SetAlignment(c.alignment);
        stop.SetPosition(300 * 40);
        style.AddTab(stop);
        LinePageRecorder recorder;
        ASSERT_TRUE(LinePaginate(recorder, {c.before, c.after}, style));
        const auto lines = recorder.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(LinePageSortedCharacters(lines[0], false), LinePageSortedCodePoints({c.before, c.after}, false));
        if (c.rtl) continue;
        // The second word's glyphs, drawn right to left, span [first x, last right].
        const std::vector<UInt32> second = LinePageCodePoints(c.after);
        Int64 left = INT64_MAX, right = INT64_MIN;
        for (const LinePageGlyph& g : lines[0]) {
            if (std::find(second.begin(), second.end(), UInt32(g.character)) == second.end()) continue;
            if (!c.before.empty() && g.x < LinePageX(100)) continue;
            left = std::min(left, g.x);
            right = std::max(right, g.right);
        }
        if (c.alignment == 1) EXPECT_NEAR(left, LinePageX(300), 1);
        if (c.alignment == 2) EXPECT_NEAR(right, LinePageX(300), 1);
    }
}

// Superscript and subscript text leaves the line's baseline: by a share of the size in layout modes 2
// and 3, and otherwise by the face's OS/2 offsets limited by its line ascent and descent at the script
// size, taken here from the font's tables by fontTools.
TEST(LinePagination, ScriptTextMovesOffTheBaseline) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    const std::string font = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
    if (!std::ifstream(font)) KZR_SKIP_MISSING(font);
    const char* script =
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "f = TTFont(sys.argv[1]); o = f['OS/2']; h = f['hhea']; u = f['head'].unitsPerEm\n"
        "s = float(sys.argv[2]); small = s * 0.6\n"
        "a = h.ascent / u * small; d = -h.descent / u * small\n"
        "print(round(-min(o.ySuperscriptYOffset / u * s, max(0.33, 1 - o.ySuperscriptYSize / u) * a) * 40),\n"
        "      round(min(o.ySubscriptYOffset / u * s, (1 - o.ySubscriptYSize / u) * d) * 40))\n";
    const support::CommandResult r = support::RunCommand({support::Python(), "-c", script, font, "11"});
    if (!r.ran || r.output.find("No module named") != std::string::npos) KZR_SKIP_MISSING("python3-fonttools");
    ASSERT_EQ(r.status, 0) << r.output;
    Int64 table_super = 0, table_sub = 0;
    std::istringstream(r.output) >> table_super >> table_sub;
    ASSERT_LT(table_super, 0);
    ASSERT_GT(table_sub, 0);

    struct Case {
        int mode;
        Int64 super, sub;
        Int64 tolerance;  // the face's ascent and descent come whole pixels at 720 dpi
    } cases[] = {{0, table_super, table_sub, 1}, {2, -220, 88, 0}, {3, -132, 110, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SimpleFlowDocument document;
        if (c.mode == 2) document.BeginLayoutMode2();
        if (c.mode == 3) document.BeginLayoutMode3();
        SimpleParagraphStyle paragraph;
        SimpleParagraph& para = document.AddParagraph(&paragraph);
        StyleHandle plain = document.StyleManager().NewTextStyle();
        plain.TextStyle()->SetFontFace("Liberation Serif");
        plain.TextStyle()->SetFontSize(11);
        StyleHandle raised = document.StyleManager().NewTextStyle();
        raised.TextStyle()->SetFontFace("Liberation Serif");
        raised.TextStyle()->SetFontSize(11);
        raised.TextStyle()->SetSuperScript(true);
        StyleHandle lowered = document.StyleManager().NewTextStyle();
        lowered.TextStyle()->SetFontFace("Liberation Serif");
        lowered.TextStyle()->SetFontSize(11);
        lowered.TextStyle()->SetSubScript(true);
        para.InsertTextRun("Ab", plain, ChildPosition::End());
        para.InsertTextRun("2", raised, ChildPosition::End());
        para.InsertTextRun("c", plain, ChildPosition::End());
        para.InsertTextRun("3", lowered, ChildPosition::End());
        iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
        d.SetPageSize(612, 792);
        d.SetMargins(kLinePageMargin, kLinePageMargin, kLinePageMargin, kLinePageMargin);
        LinePageRecorder recorder;
        ASSERT_TRUE(LinePaginateDocument(document, recorder));
        std::map<Int32, Int64> baseline;  // character -> the y its glyph is drawn at
        for (const auto& [y, glyphs] : recorder.m_lines)
            for (const LinePageGlyph& g : glyphs) baseline[g.character] = y;
        ASSERT_EQ(baseline.size(), 5u);
        EXPECT_EQ(baseline['A'], baseline['c']);
        EXPECT_NEAR(baseline['2'] - baseline['A'], c.super, c.tolerance);
        EXPECT_NEAR(baseline['3'] - baseline['A'], c.sub, c.tolerance);
    }
}

// The run information names the provider that served each face: the body's face comes from the
// packed library, and the line says so under "fonts", not as a warning.
TEST(LinePagination, FacesServedGoToTheMonitorsFontsGroup) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    struct GroupSink : iPaginationMessageSink {
        void AddMessage(const std::string& text, Int32, Int32, const char*) override { messages.push_back(text); }
        void AddToGroup(const std::string& key, const std::string& text) override {
            groups.push_back(key + ": " + text);
        }
        std::vector<std::string> messages, groups;
    } sink;
    PaginationMonitor monitor;
    monitor.m_sink = &sink;
    SimpleFlowDocument document;
    SimpleParagraphStyle paragraph;
    SimpleParagraph& para = document.AddParagraph(&paragraph);
    StyleHandle plain = document.StyleManager().NewTextStyle();
    plain.TextStyle()->SetFontFace("Liberation Serif");
    plain.TextStyle()->SetFontSize(11);
    para.InsertTextRun("One line of text, twice over.", plain, ChildPosition::End());
    para.InsertTextRun(" And again.", plain, ChildPosition::End());
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    LinePageRecorder recorder;
    ASSERT_TRUE(PaginateAll(document, document.CurrentDescription(), recorder, settings, &monitor));
    ASSERT_FALSE(sink.groups.empty());
    for (const std::string& line : sink.groups) {
        EXPECT_EQ(line.rfind("fonts: found ", 0), 0u) << line;
        EXPECT_NE(line.find("pt using the PackedFontLibrary"), std::string::npos) << line;
    }
    EXPECT_NE(std::find(sink.groups.begin(), sink.groups.end(),
                        "fonts: found Liberation Serif 11pt using the PackedFontLibrary"),
              sink.groups.end());
    EXPECT_TRUE(sink.messages.empty());
}

// A family the document names a value for is looked up as that family first: "Fancy Font" set in
// Liberation Mono gives every glyph the mono advance (1229/2048 em in its hmtx: 264 units at 11 pt),
// where without the value the likeness fallback gives a proportional face.
TEST(LinePagination, TheDocumentsNamedValueIsTheSubstituteFamily) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named);
        SimpleFlowDocument document;
        if (named) document.SetNamedValue("Fancy Font", "Liberation Mono");
        SimpleParagraphStyle paragraph;
        SimpleParagraph& para = document.AddParagraph(&paragraph);
        StyleHandle fancy = document.StyleManager().NewTextStyle();
        fancy.TextStyle()->SetFontFace("Fancy Font");
        fancy.TextStyle()->SetFontSize(11);
        para.InsertTextRun("iiimmm", fancy, ChildPosition::End());
        LinePageRecorder recorder;
        ASSERT_TRUE(LinePaginateDocument(document, recorder));
        const auto lines = recorder.Lines();
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(lines[0].size(), 6u);
        const Int64 narrow = lines[0][0].right - lines[0][0].x;
        const Int64 wide = lines[0][5].right - lines[0][5].x;
        if (named) {
            EXPECT_NEAR(narrow, 264, 1);
            EXPECT_NEAR(wide, 264, 1);
        } else {
            EXPECT_LT(narrow, wide);
        }
    }
}

}  // namespace
}  // namespace kzr::Layout

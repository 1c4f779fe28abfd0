// Lines of paragraphs through the whole pagination, seen as the glyphs that
// reach the page: where tab stops put the text after them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/TabStops.h"
#include "Layout/Style/iTextStyle.h"
#include "Support/Missing.h"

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
    std::vector<std::vector<LinePageGlyph>> Lines() const {
        std::vector<std::vector<LinePageGlyph>> out;
        for (const auto& entry : m_lines) out.push_back(entry.second);
        return out;
    }

    std::map<Int64, std::vector<LinePageGlyph>> m_lines;
    Int32 m_pages = 0;
    Int64 m_page_x = 0;
    Int64 m_page_y = 0;
};

constexpr double kLinePageMargin = 72;

// One paragraph of `parts` in Liberation Serif 11 pt, a tab signal between two parts, on a letter page.
bool LinePaginate(LinePageRecorder& recorder, const std::vector<std::string>& parts, const SimpleParagraphStyle& style,
                  const char* face = "Liberation Serif") {
    SimpleFlowDocument document;
    SimpleParagraph& para = document.AddParagraph(&style);
    StyleHandle text = document.StyleManager().NewTextStyle();
    text.TextStyle()->SetFontFace(face);
    text.TextStyle()->SetFontSize(11);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) para.InsertSignal(SignalTab, ChildPosition::End());
        if (!parts[i].empty()) para.InsertTextRun(parts[i], text, ChildPosition::End());
    }
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(612, 792);
    d.SetMargins(kLinePageMargin, kLinePageMargin, kLinePageMargin, kLinePageMargin);
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    return PaginateAll(document, document.CurrentDescription(), recorder, settings);
}

Int64 LinePageX(double points_from_margin) { return Int64((kLinePageMargin + points_from_margin) * 40); }

// The glyphs of `line` from the first one of `character` on (to the end).
std::vector<LinePageGlyph> LinePageFrom(const std::vector<LinePageGlyph>& line, Int32 character) {
    auto it = std::find_if(line.begin(), line.end(), [character](const LinePageGlyph& g) { return g.character == character; });
    return std::vector<LinePageGlyph>(it, line.end());
}

// A stop of each kind at 300 pt; the text after the tab sits as the stop says: its end at the stop
// (right), its middle (centre), its decimal point (decimal). A left stop starts the text there.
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
        SCOPED_TRACE(c.name);
        SimpleParagraphStyle style;
        Tab stop;
        stop.SetAlignment(c.alignment);
        stop.SetPosition(300 * 40);
        style.AddTab(stop);
        LinePageRecorder recorder;
        ASSERT_TRUE(LinePaginate(recorder, {"Item", c.after}, style));
        const auto lines = recorder.Lines();
        ASSERT_EQ(lines.size(), 1u);
        const std::vector<LinePageGlyph> after = LinePageFrom(lines[0], c.after[0]);
        ASSERT_EQ(after.size(), std::string(c.after).size());
        EXPECT_EQ(lines[0].front().x, LinePageX(0));
        const Int64 stop_x = LinePageX(300);
        switch (c.alignment) {
            case 1: EXPECT_NEAR(after.front().x, stop_x, 1); break;
            case 2: EXPECT_NEAR(after.back().right, stop_x, 1); break;
            case 3: EXPECT_NEAR((after.front().x + after.back().right) / 2, stop_x, 1); break;
            case 4: EXPECT_NEAR(LinePageFrom(after, c.anchor).front().x, stop_x, 1); break;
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

}  // namespace
}  // namespace kzr::Layout

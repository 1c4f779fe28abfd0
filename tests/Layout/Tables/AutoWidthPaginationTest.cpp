// Automatic column widths of a real table through the whole pagination, in
// layout mode 1, with cells that ask for no width of their own: every word
// stays whole on its line and no text leaves the page's content area (the
// narrowest a column may be is its widest word, not its widest letter).
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/PageSetupFixture.h"
#include "Layout/Paginate/PageTextRecorder.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {
namespace {

// Every glyph: page, baseline, x, advance and its character.
class GlyphRecorder : public PageTextRecorder {
public:
    struct Glyph {
        size_t page;
        Int64 baseline;
        Int64 x;
        Int64 advance;
        UInt32 character;
    };
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        if (m_pages.empty()) m_pages.emplace_back();
        for (UInt32 i = 0; i < glyphs.m_count; ++i) {
            const PositionedGlyph& g = glyphs.m_data[i];
            m_glyphs.push_back(Glyph{m_pages.size() - 1, CurrentY() - m_top + g.m_y, CurrentX() - m_left + g.m_x,
                                     Int64{g.m_advance}, UInt32(g.m_character)});
        }
        PageTextRecorder::AddGlyphs(glyphs);
    }
    void BeginPage(Int32 width, Int32 height) override {
        m_left = CurrentX();
        m_top = CurrentY();
        PageTextRecorder::BeginPage(width, height);
    }

    std::vector<Glyph> m_glyphs;
    Int64 m_left = 0;
    Int64 m_top = 0;

    // The words drawn, split at spaces and at gaps between glyphs of a line
    // (the room between cells), sorted.
    std::vector<std::string> Words() const {
        std::vector<Glyph> sorted = m_glyphs;
        std::sort(sorted.begin(), sorted.end(), [](const Glyph& a, const Glyph& b) {
            return std::tie(a.page, a.baseline, a.x) < std::tie(b.page, b.baseline, b.x);
        });
        std::vector<std::string> words;
        std::string word;
        const Glyph* last = nullptr;
        for (const Glyph& g : sorted) {
            const bool apart = last && (last->page != g.page || last->baseline != g.baseline ||
                                        g.x - (last->x + last->advance) > 40);
            if ((apart || g.character == ' ') && !word.empty()) words.push_back(std::move(word)), word.clear();
            if (g.character != ' ' && g.character > 0 && g.character < 0x80) word.push_back(char(g.character));
            last = &g;
        }
        if (!word.empty()) words.push_back(word);
        std::sort(words.begin(), words.end());
        return words;
    }
};

std::vector<std::string> SortedWords(const std::vector<std::string>& texts) {
    std::vector<std::string> words;
    for (const std::string& text : texts) {
        std::istringstream in(text);
        for (std::string w; in >> w;) words.push_back(w);
    }
    std::sort(words.begin(), words.end());
    return words;
}

constexpr double kPage = 300;
constexpr double kMargin = 20;

TEST(AutoWidthPagination, ColumnsHoldTheirWidestWordsWithinTheArea) {
    const struct {
        const char* what;
        std::vector<std::string> texts;
        // A 40 x 20 pt float at the top of the second cell.
        bool with_float = false;
        // Points of the page taken above the table: at 250 no line fits
        // below them, and the table starts on the next page.
        double above = 0;
    } cases[] = {
        {"short texts", {"one", "two words", "three short words"}},
        {"wrapping text around a float",
         {"Pneumonoultramicroscopic", "words that wrap beside the float of their cell and then below it, more of them",
          "and a third cell of short words as well"},
         true},
        {"low on the page", {"one", "two words", "three short words"}, false, 250},
        {"low on the page, with a float",
         {"Pneumonoultramicroscopic", "words that wrap beside the float of their cell and then below it",
          "a third cell"},
         true, 250},
        {"texts wider than the area",
         {"Pneumonoultramicroscopic silicovolcanoconiosis",
          "a sentence of short words that has to wrap in its column when the room runs out",
          "another cell with a few more words than fit beside the others"}},
        {"one long word beside wrapping text",
         {"Antidisestablishmentarianism", "short words that wrap again and again in the room left to them"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimpleFlowDocument document;
        document.BeginLayoutMode1();
        SetUpPage(document, kPage, kPage, kMargin);
        StyleHandle style = SerifStyle(document, 10);
        if (c.above > 0) {
            SimpleBox* spacer = document.CurrentSection().AddBox(ChildPosition::End());
            ASSERT_NE(spacer, nullptr);
            spacer->SetWidth(10);
            spacer->SetHeight(c.above);
        }
        auto* table = document.CurrentSection().AddChild<SimpleTable>(ChildPosition::End());
        ASSERT_NE(table, nullptr);
        table->SetAutoLayout(true);
        SimpleTableRow* row = table->AddRow(ChildPosition::End());
        ASSERT_NE(row, nullptr);
        for (UInt32 i = 0; i < c.texts.size(); ++i) {
            SimpleTableCell* cell = row->AddChild<SimpleTableCell>(ChildPosition::End(), *table);
            ASSERT_NE(cell, nullptr);
            table->PlaceSingleCell(0, i, *cell, TableWidthSpec{});
            // Cells that only touch would join their words.
            cell->SetInnerPadding(eLeftDir, 2);
            cell->SetInnerPadding(eRightDir, 2);
            if (c.with_float && i == 1) ASSERT_TRUE(AddContentAreaFloat(*cell, eContentAlignmentBegin, 40, 20));
            cell->AddParagraph(style, ChildPosition::End())->InsertTextRun(c.texts[i], style, ChildPosition::End());
        }
        GlyphRecorder recorder;
        ASSERT_TRUE(PaginateWithBuiltInFonts(document, recorder, 20));
        EXPECT_EQ(recorder.m_pages.size(), c.above > 0 ? 2u : 1u);
        EXPECT_EQ(recorder.Words(), SortedWords(c.texts));
        for (const GlyphRecorder::Glyph& g : recorder.m_glyphs) {
            if (g.character == ' ') continue;
            EXPECT_GE(g.x, PointsToLength(kMargin)) << char(g.character);
            EXPECT_LE(g.x + g.advance, PointsToLength(kPage - kMargin)) << char(g.character);
        }
    }
}

}  // namespace
}  // namespace kzr::Layout

// Text runs through the whole pagination: what the working copies of a
// paragraph's runs make of their text (signals cut out of it, case
// transforms, small capitals, hidden runs, the colour layout resolves) is
// what the drawn glyphs show.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {
namespace {

struct DrawnRunGlyph {
    Int64 x;
    Int32 character;
    Int32 size;  // 1/40 pt
    UInt32 color;
};

// Baseline -> glyphs in drawing order, with the text state they were drawn in.
class DrawnRunRecorder : public BBoxFindingStream {
public:
    void SetTextState(const TextState& state) override {
        m_size = state.m_font_size;
        m_color = state.m_fill_color;
        BBoxFindingStream::SetTextState(state);
    }
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        for (UInt32 i = 0; i < glyphs.m_count; ++i) {
            const PositionedGlyph& g = glyphs.m_data[i];
            m_lines[CurrentY() + g.m_y].push_back({CurrentX() + g.m_x, g.m_character, m_size, m_color});
        }
        BBoxFindingStream::AddGlyphs(glyphs);
    }

    std::map<Int64, std::vector<DrawnRunGlyph>> m_lines;
    Int32 m_size = 0;
    UInt32 m_color = 0;
};

std::string DrawnRunText(const std::vector<DrawnRunGlyph>& line) {
    std::string out;
    for (const DrawnRunGlyph& g : line) {
        if (g.character == '\t') out += "<TAB>";
        else if (g.character > 0 && g.character < 0x80) out.push_back(static_cast<char>(g.character));
    }
    return out;
}

struct DrawnRunSpec {
    const char* text;
    std::function<void(iTextStyle&)> style;
    bool hidden = false;
    bool inserted = false;  // a tracked insertion, shown in layout mode 1
};

struct DrawnRunCase {
    const char* name;
    std::vector<DrawnRunSpec> runs;
    UInt8 justification;
    std::vector<std::string> lines;  // drawn text per baseline, top down
    std::vector<Int32> sizes;        // of the first line's glyphs (empty: not checked)
    UInt32 color;                    // of every glyph (0: not checked)
    UInt32 background;               // the paragraph's (0: none)
};

void DefaultRunStyle(iTextStyle&) {}

TEST(RunWorkingCopyPagination, DrawnGlyphsShowWhatTheWorkingCopiesMadeOfTheRuns) {
    const auto caps = [](iTextStyle& s) { s.SetAllCaps(true); };
    const auto small_caps = [](iTextStyle& s) { s.SetSmallCaps(true); };
    const DrawnRunCase cases[] = {
        // A tab inside a run's text is a tab signal, not a glyph of its word.
        {"tab in the text", {{"left\tright", DefaultRunStyle}}, 0, {"leftright"}, {}, 0, 0},
        // A line break inside a run's text ends the line.
        {"line break in the text", {{"first\nsecond", DefaultRunStyle}}, 0, {"first", "second"}, {}, 0, 0},
        {"capitals", {{"caps", caps}}, 0, {"CAPS"}, {}, 0, 0},
        // Small capitals: changed letters (and spaces) at 8 pt; the space of
        // "B " stays though the paragraph is fully justified and ends here.
        {"small capitals", {{"Ab Cd", small_caps}}, 2, {"AB CD"}, {400, 320, 320, 400, 320}, 0, 0},
        {"hidden run", {{"shown ", DefaultRunStyle}, {"secret", DefaultRunStyle, true}, {"end", DefaultRunStyle}},
         0, {"shown end"}, {}, 0, 0},
        // An automatic colour on a black paragraph is drawn white.
        {"automatic colour", {{"light", DefaultRunStyle}}, 0, {"light"}, {}, 0xFFFFFFFFu, 0xFF000000u},
        // A tracked insertion is drawn in its author's colour.
        {"tracked insertion", {{"added", DefaultRunStyle, false, true}}, 0, {"added"}, {}, 0, 0},
    };
    for (const DrawnRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        SimpleParagraph& para = document.AddParagraph();
        iAuthorManager::Author* author = nullptr;
        para.GetStyleHandle().ParagraphStyle()->SetJustification(c.justification);
        if (c.background) para.GetOrCreateBorders(nullptr)->SetBackground(c.background);
        for (const DrawnRunSpec& spec : c.runs) {
            StyleHandle style = document.StyleManager().NewTextStyle();
            style.TextStyle()->SetFontFace("Liberation Serif");
            style.TextStyle()->SetFontSize(10);
            spec.style(*style.TextStyle());
            SimpleTextRun* run = para.InsertTextRun(spec.text, style, ChildPosition::End());
            ASSERT_NE(run, nullptr);
            if (spec.hidden) run->SetFlags(ElementFlags::kHidden);
            if (spec.inserted) {
                SimpleTrackChangesManager& changes = document.TrackChangesManager();
                changes.FindOrAddAuthor("first");
                author = changes.FindOrAddAuthor("second");
                changes.AddChange(e_change_insertion, run, author, 1);
            }
        }
        if (author) document.BeginLayoutMode1();
        iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
        d.SetPageSize(300, 200);
        d.SetMargins(20, 20, 20, 20);
        PaginationSettings settings;
        settings.SetFontData(BuiltInFontData());
        DrawnRunRecorder recorder;
        ASSERT_TRUE(PaginateAll(document, document.CurrentDescription(), recorder, settings));

        std::vector<std::string> lines;
        for (const auto& [baseline, glyphs] : recorder.m_lines) {
            std::string text = DrawnRunText(glyphs);
            while (!text.empty() && text.back() == ' ') text.pop_back();
            lines.push_back(text);
        }
        EXPECT_EQ(lines, c.lines);
        if (recorder.m_lines.empty()) continue;
        const std::vector<DrawnRunGlyph>& first = recorder.m_lines.begin()->second;
        if (!c.sizes.empty()) {
            std::vector<Int32> sizes;
            for (const DrawnRunGlyph& g : first) sizes.push_back(g.size);
            EXPECT_EQ(sizes, c.sizes);
        }
        const UInt32 color = author ? author->GetColor() : c.color;
        if (color)
            for (const DrawnRunGlyph& g : first) EXPECT_EQ(g.color, color) << char(g.character);
        if (author) document.EndLayoutMode1();
        if (std::string(c.name) == "tab in the text") {
            // The tab's room lies between the words: more than a space's.
            ASSERT_EQ(first.size(), 9u);
            EXPECT_GT(first[4].x - first[3].x, 2 * (first[3].x - first[2].x));
        }
    }
}

}  // namespace
}  // namespace kzr::Layout

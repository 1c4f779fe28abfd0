// How the line builder finishes lines, seen through the whole pagination as
// the glyphs that reach the page.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationOptions.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"
#include "Support/Missing.h"

namespace kzr::Layout {
namespace {

// The left and right end of each baseline's glyphs (spaces left out), top to bottom.
class LineEndsRecorder : public BBoxFindingStream {
public:
    void BeginPage(Int32 width, Int32 height) override {
        m_page_x = CurrentX();
        m_page_y = CurrentY();
        BBoxFindingStream::BeginPage(width, height);
    }
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        for (UInt32 i = 0; i < glyphs.m_count; ++i) {
            const PositionedGlyph& g = glyphs.m_data[i];
            if (g.m_character == ' ') continue;
            const Int64 x = CurrentX() - m_page_x + g.m_x;
            auto [it, fresh] = m_lines.try_emplace(CurrentY() - m_page_y + g.m_y, std::pair<Int64, Int64>{x, x});
            it->second.first = std::min(it->second.first, x);
            it->second.second = std::max(it->second.second, x + g.m_advance);
        }
        BBoxFindingStream::AddGlyphs(glyphs);
    }
    std::map<Int64, std::pair<Int64, Int64>> m_lines;
    Int64 m_page_x = 0;
    Int64 m_page_y = 0;
};

constexpr double kLineEndsMargin = 72;
constexpr double kLineEndsWidth = 400;

// A justified paragraph: `before`, a new line, then `after`, in Liberation Serif 11 pt.
std::vector<std::pair<Int64, Int64>> JustifiedAroundNewLine(const std::string& before, const std::string& after,
                                                            bool keep_option) {
    SimpleFlowDocument document;
    if (!keep_option) document.PaginationOptions().ClearLayoutFlag1();
    SimpleParagraphStyle style;
    style.SetJustification(4);
    SimpleParagraph& para = document.AddParagraph(&style);
    StyleHandle text = document.StyleManager().NewTextStyle();
    text.TextStyle()->SetFontFace("Liberation Serif");
    text.TextStyle()->SetFontSize(11);
    para.InsertTextRun(before, text, ChildPosition::End());
    para.InsertSignal(SignalNewLine, ChildPosition::End());
    para.InsertTextRun(after, text, ChildPosition::End());
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(kLineEndsWidth + 2 * kLineEndsMargin, 400);
    d.SetMargins(kLineEndsMargin, kLineEndsMargin, kLineEndsMargin, kLineEndsMargin);
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    LineEndsRecorder recorder;
    EXPECT_TRUE(PaginateAll(document, document.CurrentDescription(), recorder, settings));
    std::vector<std::pair<Int64, Int64>> out;
    for (const auto& [baseline, ends] : recorder.m_lines) out.push_back(ends);
    return out;
}

// A justified line that ends with a new line is spread to the margin like the
// lines the width breaks, unless the document's option is cleared; the
// paragraph's last line is never spread.
TEST(LineBuilderPages, AJustifiedLineEndingWithANewLineIsSpreadWhileTheOptionIsOn) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    const Int64 left = Int64(kLineEndsMargin * 40), right = Int64((kLineEndsMargin + kLineEndsWidth) * 40);
    const std::string before = "a short line of words";
    const std::string after = "and the paragraph's last line";
    struct Case {
        const char* name;
        bool option;
    } cases[] = {{"option on (the default)", true}, {"option cleared", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = JustifiedAroundNewLine(before, after, c.option);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].first, left);
        EXPECT_EQ(lines[1].first, left);
        if (c.option) {
            EXPECT_NEAR(lines[0].second, right, 4);
        } else {
            EXPECT_LT(lines[0].second, right - 40 * 100);
        }
        EXPECT_LT(lines[1].second, right - 40 * 100);
    }
}

}  // namespace
}  // namespace kzr::Layout

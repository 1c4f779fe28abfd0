// How the line builder finishes lines, seen through the whole pagination as
// the glyphs that reach the page.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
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
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"
#include "PageTextRecorder.h"
#include "Support/Missing.h"

namespace kzr::Layout {
namespace {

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
    PageTextRecorder recorder;
    EXPECT_TRUE(PaginateAll(document, document.CurrentDescription(), recorder, settings));
    // The ends of each baseline's ink, top to bottom, whatever page it is on.
    std::map<Int64, std::pair<Int64, Int64>> ends;
    for (const RecordedPage& page : recorder.m_pages)
        for (const auto& [baseline, line] : page.lines) {
            if (!line.has_ink) continue;
            auto [it, fresh] = ends.try_emplace(baseline, line.ink_left, line.ink_right);
            it->second.first = std::min(it->second.first, line.ink_left);
            it->second.second = std::max(it->second.second, line.ink_right);
        }
    std::vector<std::pair<Int64, Int64>> out;
    for (const auto& [baseline, line_ends] : ends) out.push_back(line_ends);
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

struct FloatCutCase {
    const char* name;
    const char* word;
    bool right_to_left;
};

// A 100 pt float in the middle of a 400 pt page (20 pt margins, so at 150 to
// 250 pt) cuts the lines beside it in two ranges; one paragraph of the word
// repeated. The glyphs drawn inside the float (on lines whose baseline lies
// beside it) and off the page's content.
void GlyphsAroundMiddleFloat(const FloatCutCase& c, int& inside, int& outside, size_t& drawn) {
    SimpleFlowDocument document;
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(400, 400);
    d.SetMargins(20, 20, 20, 20);
    SimpleFloatingBox* box = document.CurrentSection().AddFloatingBox(ChildPosition::End());
    ASSERT_NE(box, nullptr);
    box->SetSpaceFillingMode(2);
    box->SetHorizontalRange(ePageAreaContent);
    box->SetVerticalRange(ePageAreaContent);
    box->SetHorizontalAlignment(eContentAlignmentMiddle);
    box->SetVerticalAlignment(eContentAlignmentBegin);
    SimpleBox* content = box->AddBox(ChildPosition::End());
    content->SetWidth(100);
    content->SetHeight(100);
    SimpleParagraphStyle style;
    style.SetDisplayRtl(c.right_to_left);
    SimpleParagraph& para = document.AddParagraph(&style);
    StyleHandle text = document.StyleManager().NewTextStyle();
    text.TextStyle()->SetFontFace("DejaVu Sans");
    text.TextStyle()->SetFontSize(11);
    std::string words;
    for (int i = 0; i < 120; ++i) words += std::string(i ? " " : "") + c.word;
    para.InsertTextRun(words, text, ChildPosition::End());
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    PageTextRecorder recorder;
    ASSERT_TRUE(PaginateAll(document, document.CurrentDescription(), recorder, settings));
    ASSERT_FALSE(recorder.m_pages.empty());
    // Every glyph's place on the first page.
    const auto& places = recorder.m_pages[0].ink_places;
    inside = outside = 0;
    for (const auto& [x, y] : places) {
        if (x >= 150 * 40 && x < 250 * 40 && y < 120 * 40) ++inside;
        if (x < 20 * 40 || x >= 380 * 40) ++outside;
    }
    drawn = places.size();
}

TEST(LineBuilderPages, TextFlowsOnBothSidesOfAFloatInTheMiddle) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    int inside = 0, outside = 0;
    size_t drawn = 0;
    GlyphsAroundMiddleFloat({"left to right", "abcd", false}, inside, outside, drawn);
    EXPECT_EQ(drawn, 480u);
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(outside, 0);
}

// Known faults, kept as a reproducer: a line that is reordered for
// right-to-left text is built again as one visual chain that does not step
// from range to range (18 glyphs a line land inside the float), and the
// ranges of a right-to-left paragraph are mirrored in a line that still runs
// left to right (the text moves onto the float and off the page).
TEST(LineBuilderPages, DISABLED_RightToLeftTextFlowsOnBothSidesOfAFloatInTheMiddle) {
    const FloatCutCase cases[] = {
        {"Hebrew words, left-to-right paragraph", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", false},
        {"Hebrew words, right-to-left paragraph", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", true},
        {"Latin words, right-to-left paragraph", "abcd", true},
    };
    for (const FloatCutCase& c : cases) {
        SCOPED_TRACE(c.name);
        int inside = 0, outside = 0;
        size_t drawn = 0;
        GlyphsAroundMiddleFloat(c, inside, outside, drawn);
        EXPECT_EQ(drawn, 480u);
        EXPECT_EQ(inside, 0);
        EXPECT_EQ(outside, 0);
    }
}

}  // namespace
}  // namespace kzr::Layout

// Content drawn inside content multiplies: a level that draws the next k
// times gives k^depth drawings. The page's budget of nested drawings stops
// them with one error, and the page still finishes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDF/Render/PDFAGG/ContextRenderSupport.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PageCompareSupport.h"

namespace kzr::PDF {
namespace nested_draw_budget_tests {

constexpr int kSide = 20;
constexpr int kLevels = 12;
constexpr int kDrawsPerLevel = 8;

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// kLevels forms (objects 5, 6, ...), each drawing the next kDrawsPerLevel
// times; the last paints a red square.
std::vector<std::string> NestedForms(const std::string& group) {
    std::vector<std::string> forms;
    for (int i = 0; i < kLevels; ++i) {
        const bool last = i + 1 == kLevels;
        const std::string resources =
            last ? "<< >>" : "<< /XObject << /N " + std::to_string(6 + i) + " 0 R >> >>";
        forms.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] " + group + " /Resources " + resources +
                        " /Length LEN >>\nstream\n" +
                        (last ? "1 0 0 rg 0 0 5 5 re f" : Repeat("/N Do ", kDrawsPerLevel)) + "\nendstream");
    }
    return forms;
}

// kLevels soft-mask groups, each filling kDrawsPerLevel rectangles under
// the mask of the next: every fill draws the next group again (in a copy of
// the page's context).
std::vector<std::string> NestedMasks() {
    std::vector<std::string> groups;
    for (int i = 0; i < kLevels; ++i) {
        const bool last = i + 1 == kLevels;
        const std::string resources =
            last ? "<< >>"
                 : "<< /ExtGState << /M << /SMask << /S /Luminosity /G " + std::to_string(6 + i) + " 0 R >> >> >> >>";
        groups.push_back(
            "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Group << /S /Transparency /CS /DeviceRGB >>"
            " /Resources " + resources + " /Length LEN >>\nstream\n" +
            (last ? "1 g 0 0 20 20 re f" : "/M gs 1 g " + Repeat("0 0 20 20 re f ", kDrawsPerLevel)) +
            "\nendstream");
    }
    return groups;
}

struct BudgetCase {
    const char* name;
    std::string content;
    std::string resources;
    std::vector<std::string> objects;
};

// 8^12 nested drawings through forms, transparency-group forms and soft
// masks stop at the budget with one error; the black square drawn after
// them shows that the page went on.
TEST(NestedDrawBudget, DeepRepeatedNestingStopsAtTheBudget) {
    const std::vector<BudgetCase> cases = {
        {"forms", "/N Do 0 g 8 8 4 4 re f", "<< /XObject << /N 5 0 R >> >>", NestedForms("")},
        {"group forms", "/N Do 0 g 8 8 4 4 re f", "<< /XObject << /N 5 0 R >> >>",
         NestedForms("/Group << /S /Transparency /I true >>")},
        {"soft masks", "/M gs 1 0 0 rg 0 0 20 20 re f /Mn gs 0 g 8 8 4 4 re f",
         "<< /ExtGState << /M << /SMask << /S /Luminosity /G 5 0 R >> >> /Mn << /SMask /None >> >> >>", NestedMasks()},
    };
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.name);
        UInt64 drawn = 0;
        const testing::ContextRender ours = testing::RenderPageWithContext(
            testing::SquarePagePdf(kSide, c.content, c.resources, c.objects), kSide, {},
            [&](PageRenderContext& ctx) { drawn = *ctx.mp_nested_draws; });
        ASSERT_EQ(ours.messages.size(), 1u) << ours.messages[0];
        EXPECT_NE(ours.messages[0].find("drawing limit"), std::string::npos) << ours.messages[0];
        // The count stops one past the budget, where it was said.
        EXPECT_EQ(drawn, PageRenderContext::kMaxNestedDraws + 1);
        const UInt8* square = ours.image.At(10, 10);
        EXPECT_LT(int(square[0]) + square[1] + square[2], 30);
    }
}

// The budget is the page's: a second render on the same context starts
// from nothing, so a page that needs little draws all of it.
TEST(NestedDrawBudget, ShallowNestingDrawsEverything) {
    std::vector<std::string> forms = {
        "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << /XObject << /N 6 0 R >> >>"
        " /Length LEN >>\nstream\n/N Do /N Do\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << >> /Length LEN >>\nstream\n"
        "1 0 0 rg 0 0 5 5 re f\nendstream"};
    UInt64 drawn = 0;
    const testing::ContextRender ours = testing::RenderPageWithContext(
        testing::SquarePagePdf(kSide, "/N Do", "<< /XObject << /N 5 0 R >> >>", forms), kSide,
        [](PageRenderContext& ctx) { ctx.m_nested_draws = PageRenderContext::kMaxNestedDraws; },
        [&](PageRenderContext& ctx) { drawn = *ctx.mp_nested_draws; });
    EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
    EXPECT_EQ(drawn, 3u);
    const UInt8* red = ours.image.At(2, 17);
    EXPECT_GT(int(red[0]), 200);
    EXPECT_LT(int(red[1]), 80);
}

}  // namespace nested_draw_budget_tests
}  // namespace kzr::PDF

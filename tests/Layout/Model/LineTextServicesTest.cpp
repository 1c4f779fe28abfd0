// The line builder's text services that read only the context.
#include "Layout/Model/LineTextServices.h"

#include <gtest/gtest.h>

#include <climits>

#include "Layout/Model/MutableLeafElements.h"
#include "Layout/Model/MutableParagraph.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/InheritableTextStyle.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {
namespace {

// One row gives a direction, the four extents and margins indexed by direction, and the expected
// length. Directions 0 and 2 share an axis, as do 1 and 3, so only two of the four entries count
// in a row.
struct LineExtentCase {
    UInt8 line_direction;
    Int32 extent[4];
    Int32 margin[4];
    Int32 available;
};

// The result is both extents of the axis less both margins: 100 + 900 - 10 - 20 = 970, and for
// direction 3, 50 + 450 - 5 - 15 = 480. The 7s lie on the other axis and would show in a wrong
// pick. Sums beyond Int32 stop at INT_MAX or INT_MIN instead of wrapping.
TEST(LineTextServicesExtent, ReachBothWaysLessTheInsets) {
    const LineExtentCase cases[] = {
        {2, {100, 7, 900, 7}, {10, 0, 20, 0}, 970},
        {0, {100, 7, 900, 7}, {10, 0, 20, 0}, 970},  // the opposite direction: same axis
        {3, {100, 50, 900, 450}, {0, 5, 0, 15}, 480},
        {2, {INT_MAX, 0, INT_MAX, 0}, {0, 0, 0, 0}, INT_MAX},
        {2, {0, 0, 0, 0}, {INT_MAX, 0, INT_MAX, 0}, INT_MIN},
    };
    PaginationContextCore core;
    PaginationContext context(core);
    for (const LineExtentCase& c : cases) {
        context.m_cross_side = c.line_direction;
        for (int i = 0; i < 4; ++i) {
            context.m_available.m_extent[i] = c.extent[i];
            context.m_available.m_margin[i] = c.margin[i];
        }
        // The direction is cast because a UInt8 would be streamed as a character, not a number.
        EXPECT_EQ(AvailableLineExtent(context), c.available) << int(c.line_direction) << " " << c.available;
    }
}


// A rule signal's own style goes over the paragraph's: what the signal does
// not set stays the paragraph's.
TEST(LineTextServicesRule, TheSignalsOwnGroupsGoOverTheParagraphStyle) {
    SimpleFlowDocument document;
    SimpleParagraph& paragraph = document.AddParagraph();
    paragraph.GetStyleHandle() = document.StyleManager().NewParagraphStyle();
    iParagraphStyle& style = *paragraph.GetStyleHandle().ParagraphStyle();
    style.SetFontSize(20.0);
    style.SetBold(true);
    style.SetColor(TextColor{0xFF112233u, false});
    PaginationSettings settings;
    PaginationContextCore core{&document, &document.CurrentDescription(), nullptr, nullptr, settings};
    PaginationContext context{core};
    auto* working = static_cast<MutableParagraph*>(paragraph.AsMutable(nullptr, context));
    ASSERT_NE(working, nullptr);
    ASSERT_NE(working->Builder(), nullptr);

    // With a null parent, this style holds only the three properties set here, so size and bold
    // can reach the merged style only from the paragraph.
    InheritableTextStyle own(nullptr);
    own.SetFontFace("Georgia");
    own.SetColor(TextColor{0xFFAA0000u, false});
    own.SetDoubleStrikeThrough(true);
    PooledSignal* signal = PooledSignal::Make(context, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(signal, nullptr);
    signal->SetStyle(&own);
    FlexibleSpace* rule = MakeRuleSpace(*working->Builder(), *signal, 5760, nullptr, context);
    ASSERT_NE(rule, nullptr);
    const iTextStyle* merged = rule->GetTextStyle();
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->GetColor().argb, 0xFFAA0000u) << "set by the signal";
    EXPECT_EQ(merged->GetFontFace().ToString(), "Georgia");
    EXPECT_DOUBLE_EQ(merged->GetFontSize(), 20.0) << "not set by the signal";
    EXPECT_TRUE(merged->GetBold());
    // The signal's double strike-through arrives as a single one: the merged style answers true
    // here and false for the double form.
    EXPECT_TRUE(merged->GetStrikeThrough());
    EXPECT_FALSE(merged->GetDoubleStrikeThrough());
    // The line style is compared by address: the rule refers to the paragraph's own style object,
    // not to the merged one.
    EXPECT_EQ(rule->LineStyle(), &style);
}

}  // namespace
}  // namespace kzr::Layout

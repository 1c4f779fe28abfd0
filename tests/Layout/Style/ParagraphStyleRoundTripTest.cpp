// Paragraph and list styles written as a property stream (flags 0 and 1),
// read back through the settable-properties protocol, compare equal, and
// write the same text again.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Common/JsonSerializer.h"
#include "Layout/Model/PropertyReader.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Style/InheritableParagraphStyle.h"
#include "Layout/Style/SimpleListStyle.h"

namespace kzr::Layout {
namespace {

// The plain form keeps every double exactly.
std::string RoundTripJson(const iTextStyle& style, UInt32 flags) {
    JsonSerializer json(false, false, true);
    InliningTreeSerializer tree(json);
    style.WriteProperties(tree, flags);
    return json.GetJsonText().ToString();
}

// Feeds the text to the target one property at a time through a PropertyReader, the way back from
// RoundTripJson.
void RoundTripRead(const std::string& text, iSettableProperties& into) {
    PropertyReader reader(into, nullptr);
    ReplayJsonProperties(StringRef(text), reader);
}

// A style with every paragraph property away from its default, from a seed.
void RoundTripRandomStyle(iParagraphStyle& s, std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Lengths run from -100 to 399.975 in steps of 0.025, so negative and fractional values both
    // occur.
    auto length = [&] { return pick(20000) / 40.0 - 100; };
    s.SetFontFace(pick(2) ? "Serif" : "Sans");
    s.SetStartIndent(length()).SetEndIndent(length()).SetTextIndent(length()).SetTextIndentChar(pick(4));
    s.SetSpaceBefore(length()).SetSpaceAfter(length());
    // These settings are made only in some rounds, so the stream is also tested with them absent.
    if (pick(2)) s.SetSpaceBeforeAuto(true);
    if (pick(2)) s.SetSpaceAfterPercent(pick(200));
    if (pick(2)) s.SetSpaceBeforeLines(pick(300));
    s.SetBackground(static_cast<UInt32>(rng())).SetOutlineLevel(pick(12) - 1).SetLineBreakingRule(pick(3));
    // Adding 200 keeps the default tab stop at 100 or more, where a bare length could be negative.
    s.SetJustification(static_cast<UInt8>(1 + pick(4))).SetDefaultTabStop(length() + 200);
    s.SetSpacesPerTab(pick(9)).SetStackingDirection(static_cast<UInt8>(pick(4))).SetLineHeightMultiple(pick(30) / 10.0);
    // One of the two line height rules is chosen per style, so both forms reach the stream over
    // the rounds.
    if (pick(2)) s.SetLineHeightAtLeast(pick(40)); else s.SetLineHeightExactly(pick(40));
    // Zero to four tabs, which covers a style without a tab list as well as one with several
    // entries.
    for (int i = pick(5); i > 0; --i) {
        Tab t;
        t.SetPosition(pick(20000)).SetAlignment(1 + pick(4)).SetFillString(pick(2) ? "." : "");
        t.SetIsListIndentTab(pick(2) != 0);
        s.AddTab(t);
    }
    s.SetShouldSkipLineNumbering(pick(2)).SetDisplayRtl(pick(2)).SetKeepWithNext(pick(2));
    s.SetKeepLinesTogether(pick(2)).SetOrphanLineLimit(pick(5)).SetWidowLineLimit(pick(5));
    s.SetPageBreakBefore(pick(2)).SetSuppressAutoHyphens(pick(2));
    // Called for its effect on the style alone; the borders it returns are left as they are.
    if (pick(2)) s.GetBordersForWrite();
}

TEST(ParagraphStyleRoundTripTest, InheritableStylesSurviveTheirStream) {
    // A fixed seed gives the same styles in each run, so a failing round can be repeated.
    std::mt19937 rng(20261229);
    for (int round = 0; round < 200; ++round) {
        FrugalStyleManager manager;
        InheritableParagraphStyle original(&manager);
        RoundTripRandomStyle(original, rng);
        for (UInt32 flags : {0u, 1u}) {
            const std::string text = RoundTripJson(original, flags);
            InheritableParagraphStyle read(&manager);
            RoundTripRead(text, read);
            ASSERT_TRUE(read.SameValues(static_cast<const iParagraphStyle&>(original))) << text;
            // Presence is compared apart from the values, so a read that gets the values right but
            // changes which properties the style holds itself still fails.
            EXPECT_EQ(read.GetOwnPresence(), original.GetOwnPresence()) << text;
            // Writing the read style again must give the same text, which also catches differences
            // that the comparison of values does not look at.
            ASSERT_EQ(RoundTripJson(read, flags), text);
        }
    }
}

// Frugal styles with a named and an unnamed parent: the stream names the
// first and holds the second whole.
TEST(ParagraphStyleRoundTripTest, FrugalStylesKeepTheirParents) {
    std::mt19937 rng(77);
    for (int round = 0; round < 100; ++round) {
        FrugalStyleManager manager;
        // Both parents come from the manager that later creates the style to read into, so the
        // name in the stream can lead back to this very object.
        StyleHandle named = manager.GetOrCreateNamedParagraphStyle("Body");
        named.ParagraphStyle()->SetFontFace("Body Face").SetFontSize(9);
        StyleHandle unnamed = manager.NewParagraphStyle();
        unnamed.ParagraphStyle()->SetJustification(3);
        StyleHandle original = manager.NewParagraphStyle();
        iParagraphStyle& style = *original.ParagraphStyle();
        // The named parent is placed at index 0 and the unnamed at index 1; the order matters for
        // the check on the first parent below.
        style.AddParentStyle(*named.ParagraphStyle(), kPrimaryParent, 0);
        style.AddParentStyle(*unnamed.ParagraphStyle(), kSecondaryParent, 1);
        // Own properties are added in some rounds only, so a style that has nothing but its
        // parents is written and read too.
        if (rng() % 2) style.SetEndIndent(rng() % 100);
        if (rng() % 2) style.SetKeepWithNext(true);
        for (UInt32 flags : {0u, 1u}) {
            const std::string text = RoundTripJson(style, flags);
            StyleHandle read = manager.NewParagraphStyle();
            RoundTripRead(text, *read.ParagraphStyle());
            const iParagraphStyle& back = *read.ParagraphStyle();
            ASSERT_TRUE(back.SameValues(style)) << text;
            // Checked before the parent array is indexed.
            ASSERT_EQ(back.AsInheritable()->GetParents().count, 2u) << text;
            // The named parent must be the same object, not a copy with equal values. For the
            // unnamed one no such identity is asked: its justification of 3 has to come through.
            EXPECT_EQ(back.AsInheritable()->GetParents().data[0], named.ParagraphStyle()->AsInheritable());
            EXPECT_EQ(back.GetFontFace().ToString(), "Body Face");
            EXPECT_EQ(back.GetJustification(), 3);
            ASSERT_EQ(RoundTripJson(back, flags), text);
        }
    }
}

TEST(ParagraphStyleRoundTripTest, SimpleStylesSurviveTheirStream) {
    std::mt19937 rng(1229);
    for (int round = 0; round < 200; ++round) {
        SimpleParagraphStyle original;
        // The same random properties as for the inheritable style, now on a style without a
        // manager, and without a check of presence.
        RoundTripRandomStyle(original, rng);
        for (UInt32 flags : {0u, 1u}) {
            const std::string text = RoundTripJson(original, flags);
            // The text half writes named keys, which are the text style's to
            // read back: it starts equal here.
            SimpleParagraphStyle read;
            read.iTextStyle::CopyFrom(static_cast<const iTextStyle&>(original));
            RoundTripRead(text, read);
            ASSERT_TRUE(read.SameValues(static_cast<const iParagraphStyle&>(original))) << text;
            ASSERT_EQ(RoundTripJson(read, flags), text);
        }
    }
}

TEST(ParagraphStyleRoundTripTest, ListStylesSurviveTheirStream) {
    SimpleListStyle original;
    // Four levels that differ in each setting: number formats 0, 3, 6 and 9, starts 2 to 5,
    // justifications 1 to 4, and legal numbering on the last alone.
    for (UInt32 i = 0; i < 4; ++i) {
        iListStyle::iLevel& level = original.GetOrCreateLevel(i);
        level.SetOrdered(i % 2 == 0);
        level.SetNumberFormat(static_cast<UInt8>(i * 3));
        level.SetNumberingStart(static_cast<Int32>(i) + 2);
        level.SetJustification(static_cast<UInt8>(1 + i));
        level.SetLegalNumFormat(i == 3);
        level.SetSeparator(i == 1 ? " " : "\t");
        // Level 2 refers to itself and both outer levels. The others hold "{9}-", whose reference
        // lies outside the levels and has to come back as plain text.
        level.SetFormat(i == 2 ? "{0}.{1}.{2}" : "{9}-");
        // A single level carries legacy spacing, so the stream has it both present and absent.
        if (i == 1) level.SetLegacySpacing(true, 12.5, 3);
    }
    for (UInt32 flags : {0u, 1u}) {
        JsonSerializer json(false, false, true);
        InliningTreeSerializer tree(json);
        original.Serialize(tree, flags);
        const std::string text = json.GetJsonText().ToString();
        SimpleListStyle read;
        RoundTripRead(text, read);
        JsonSerializer again(false, false, true);
        InliningTreeSerializer tree_again(again);
        read.Serialize(tree_again, flags);
        // The styles are compared through their text only: what the first stream holds must be
        // read and written back without a change.
        EXPECT_EQ(again.GetJsonText().ToString(), text);
    }
}

}  // namespace
}  // namespace kzr::Layout

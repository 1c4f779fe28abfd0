/*
 * Exercises paragraph styles that resolve an unset property through their parents and then through
 * the manager's default style. Styles are changed through setters or the property form, and the
 * checks compare resolved values with the presence codes that tell what a style sets itself.
 * Copying, building from a source, hashing, refused cycles and shared ancestry follow. The last
 * two tests use frugal handles, where equal styles share one stored object and an edit stays in a
 * working copy until another edit begins.
 */
#include "Layout/Style/InheritableParagraphStyle.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/FrugalParagraphStyle.h"
#include "Layout/Style/FrugalStyleManager.h"

namespace kzr::Layout {
namespace {

using namespace ParagraphPropertyId;
namespace PC = ParagraphCode;

// Parents are linked by address, so the styles live in a deque: adding at its end leaves existing
// elements where they are. The manager is declared before the styles and so outlives them at
// teardown.
class InheritableParagraphTest : public ::testing::Test {
protected:
    InheritableParagraphStyle& Make() { return m_styles.emplace_back(&m_manager); }
    std::string Json(const iTextStyle& style, UInt32 flags) {
        JsonSerializer json(false, true, true);
        InliningTreeSerializer tree(json);
        style.WriteProperties(tree, flags);
        return json.GetJsonText().ToString();
    }
    static Tab TabAt(Int32 position) {
        Tab t;
        t.SetPosition(position);
        return t;
    }
    FrugalStyleManager m_manager;
    std::deque<InheritableParagraphStyle> m_styles;
};

TEST_F(InheritableParagraphTest, UnsetPropertiesComeFromTheDefaultStyle) {
    InheritableParagraphStyle& s = Make();
    EXPECT_EQ(s.GetFontFace().ToString(), "Arial");
    EXPECT_EQ(s.GetFontSize(), 11.0);
    EXPECT_EQ(s.GetJustification(), 1);
    s.SetJustification(4);
    EXPECT_EQ(s.GetJustification(), 4);
    EXPECT_TRUE(s.IsSetHere(PC::kJustification));
    s.ClearProperty(PC::kJustification);
    EXPECT_EQ(s.GetJustification(), 1);
    s.SetEndIndent(12);
    // An empty PropertyValue clears: the call is accepted, the mark made by SetEndIndent goes, and
    // the indent reads 0.0 instead of 12.
    EXPECT_TRUE(s.SetProperty(kEndIndent, PropertyValue(), 0));
    EXPECT_FALSE(s.IsSetHere(PC::kEndIndent));
    EXPECT_EQ(s.GetEndIndent(), 0.0);
}

TEST_F(InheritableParagraphTest, RefusedFaceLeavesTheFaceInherited) {
    InheritableParagraphStyle& s = Make();
    // A refused face must leave no presence mark behind; with the mark, the lookup would stop at
    // this style instead of going on to Arial.
    EXPECT_THROW(s.SetFontFace(""), LayoutAssertException);
    EXPECT_FALSE(s.IsSetHere(TextCode::kFontFace));
    EXPECT_EQ(s.GetFontFace().ToString(), "Arial");
    s.SetFontFace("Serif");
    EXPECT_THROW(s.SetFontFace(""), LayoutAssertException);
    EXPECT_EQ(s.GetFontFace().ToString(), "Serif");
}

TEST_F(InheritableParagraphTest, GroupedCodesAndParentsResolveTogether) {
    InheritableParagraphStyle& parent = Make();
    InheritableParagraphStyle& child = Make();
    parent.SetSpaceBeforePercent(30).SetLineHeightAtLeast(20).SetKeepWithNext(true);
    child.AddParent(parent, kPrimaryParent, 0);
    EXPECT_EQ(child.GetSpaceBeforePercent(), 30.0);
    EXPECT_EQ(child.GetLineHeightMode(), 2);
    EXPECT_TRUE(child.GetKeepWithNext());
    // One code for the percent and line forms: setting lines takes both here.
    child.SetSpaceBeforeLines(100);
    EXPECT_TRUE(child.IsSetHere(PC::kSpaceBeforePercentOrLines));
    // The parent's 30 no longer shows: the shared code is marked on the child, so the child's own
    // percent, 0, answers.
    EXPECT_EQ(child.GetSpaceBeforePercent(), 0.0);
    child.SetLineHeightExactly(14);
    EXPECT_EQ(child.GetLineHeightMode(), 3);
    EXPECT_EQ(parent.GetLineHeightMode(), 2);
}

TEST_F(InheritableParagraphTest, WritesCopyTheInheritedPartFirst) {
    InheritableParagraphStyle& parent = Make();
    InheritableParagraphStyle& child = Make();
    // Asking for write access is enough to mark the borders as set, even though no border value is
    // changed.
    parent.GetBordersForWrite();
    parent.AddTab(TabAt(720)).AddTab(TabAt(1440)).AddTab(TabAt(2160));
    child.AddParent(parent, kPrimaryParent, 0);
    EXPECT_TRUE(child.HasBorders());
    // Write access on the child first copies the inherited borders: same values, different
    // address, so later edits cannot reach the parent.
    iBoxBorder& borders = child.GetBordersForWrite();
    EXPECT_TRUE(child.IsSetHere(PC::kBorders));
    EXPECT_TRUE(borders.SameValues(parent.GetBorders()));
    EXPECT_NE(&borders, &parent.GetBorders());
    child.AddTab(TabAt(100));
    // Three inherited tabs are copied before the new one is added: 3 + 1 = 4. Without the copy,
    // the child's list would hold one tab and hide the parent's three.
    EXPECT_EQ(child.GetTabStops().m_count, 4u);
    parent.SetTabStops(TabStopsView{});
    EXPECT_EQ(child.GetTabStops().m_count, 4u);
    InheritableParagraphStyle& lone = Make();
    lone.AddTab(TabAt(5));
    EXPECT_EQ(lone.GetTabStops().m_count, 1u);
    lone.SetTabStops(TabStopsView{});
    // An empty list is still a value. The code stays marked, so the style states that it has no
    // tabs instead of inheriting some.
    EXPECT_TRUE(lone.IsSetHere(PC::kTabStops));
}

TEST_F(InheritableParagraphTest, WritesOnlyWhatIsSetHere) {
    InheritableParagraphStyle& s = Make();
    s.SetJustification(2);
    EXPECT_EQ(Json(s, 0), R"({"73":2})");
    const std::string all = Json(s, StyleWrite::kAll);
    // The full form also writes unset properties as null, which SetProperty takes as clearing.
    // Entries are looked up one by one, so their order is not checked.
    for (const char* entry : {R"("73":2)", R"("60":null)", R"("92":null)", R"("81":null)", R"("89":null)",
                              R"("91":null)"})
        EXPECT_NE(all.find(entry), std::string::npos) << entry << " in " << all;
}

TEST_F(InheritableParagraphTest, CopiesCarryParentsAndSetCodes) {
    InheritableParagraphStyle& parent = Make();
    InheritableParagraphStyle& source = Make();
    source.AddParent(parent, kPrimaryParent, 0);
    source.SetSpaceAfter(3);
    InheritableParagraphStyle& copy = Make();
    copy.SetJustification(3);
    // The source's presence replaces the copy's own instead of adding to it: the justification set
    // above is gone and reads 1 from the default again.
    copy.CopyFrom(static_cast<const iParagraphStyle&>(source));
    EXPECT_EQ(copy.GetParents().count, 1u);
    EXPECT_EQ(copy.GetParent(kPrimaryParent), &parent);
    EXPECT_EQ(copy.GetOwnPresence(), UInt64{1} << PC::kSpaceAfter);
    EXPECT_EQ(copy.GetJustification(), 1);
    SimpleParagraphStyle plain;
    // A plain style has no presence codes to copy, so its properties count as set here, and the
    // earlier parent is dropped.
    copy.CopyFrom(static_cast<const iParagraphStyle&>(plain));
    EXPECT_EQ(copy.GetParents().count, 0u);
    EXPECT_TRUE(copy.IsSetHere(PC::kJustification));
    EXPECT_TRUE(copy.IsSetHere(PC::kSuppressAutoHyphens));
}

TEST_F(InheritableParagraphTest, BuildingFromASourceSetsOnlyTheDifferences) {
    InheritableParagraphStyle& parent = Make();
    parent.SetStartIndent(20);
    InheritableParagraphStyle& source = Make();
    source.AddParent(parent, kPrimaryParent, 0);
    // The new style takes over the source's parent, so the start indent of 20 resolves without a
    // mark: it equals what is inherited anyway.
    const InheritableParagraphStyle same(&m_manager, source);
    EXPECT_EQ(same.GetOwnPresence(), 0u);
    EXPECT_EQ(same.GetStartIndent(), 20.0);
    source.SetWidowLineLimit(4);
    const InheritableParagraphStyle differs(&m_manager, source);
    EXPECT_TRUE(differs.IsSetHere(PC::kWidowLineLimit));
    // One setter call on the source, yet both limits are marked; the start indent still matches
    // the parent and stays unmarked.
    EXPECT_TRUE(differs.IsSetHere(PC::kOrphanLineLimit));
    EXPECT_FALSE(differs.IsSetHere(PC::kStartIndent));
}

// A lattice where every style has both styles of the level below as parents:
// a search without a visited set walks 2^depth paths.
TEST_F(InheritableParagraphTest, SharedAncestryIsSearchedOnce) {
    InheritableParagraphStyle* below[2] = {&Make(), &Make()};
    below[0]->SetOutlineLevel(3);
    for (int depth = 0; depth < 64; ++depth) {
        InheritableParagraphStyle* level[2] = {&Make(), &Make()};
        for (InheritableParagraphStyle* s : level) {
            s->AddParent(*below[1], kSecondaryParent, 0);
            s->AddParent(*below[0], kSecondaryParent, 1);
        }
        below[0] = level[0];
        below[1] = level[1];
    }
    // Neither this property nor the default tab stop is set in the lattice, so the search must
    // cover the whole ancestry, 130 styles, before the default answers. An early hit cannot hide
    // repeated visits.
    EXPECT_EQ(below[0]->GetJustification(), 1);
    EXPECT_EQ(below[1]->GetDefaultTabStop(), 36.0);
    EXPECT_EQ(below[0]->GetOutlineLevel(), 3);
}

TEST_F(InheritableParagraphTest, HashFollowsParentsAndOwnValues) {
    InheritableParagraphStyle& parent = Make();
    parent.SetName("Body");
    parent.SetEndIndent(7);
    InheritableParagraphStyle& a = Make();
    InheritableParagraphStyle& b = Make();
    for (InheritableParagraphStyle* s : {&a, &b}) {
        s->AddParent(parent, kPrimaryParent, 0);
        s->SetJustification(2).AddTab(TabAt(720));
    }
    EXPECT_EQ(a.GetHash(), b.GetHash());
    EXPECT_TRUE(a.Equals(static_cast<const iParagraphStyle&>(b)));
    parent.SetEndIndent(9);  // resolved values move, own values do not
    EXPECT_EQ(a.GetHash(), b.GetHash());
    InheritableParagraphStyle& orphan = Make();
    orphan.SetJustification(2).AddTab(TabAt(720));
    // Own values are the same but there is no parent, so the parent list has to enter the hash.
    EXPECT_NE(a.GetHash(), orphan.GetHash());
    // Same resolved value, set here or not.
    InheritableParagraphStyle& own = Make();
    // 1 is also the default's justification, so both styles read alike; the hashes differ because
    // the presence code counts.
    own.SetJustification(1);
    EXPECT_NE(own.GetHash(), Make().GetHash());
}

TEST_F(InheritableParagraphTest, CyclesAreRefused) {
    InheritableParagraphStyle& a = Make();
    InheritableParagraphStyle& b = Make();
    b.AddParent(a, kPrimaryParent, 0);
    // b already inherits from a, so this would close a loop, as would a naming itself. Both calls
    // return without throwing and leave a's list empty.
    a.AddParent(b, kPrimaryParent, 0);
    a.AddParent(a, kSecondaryParent, 0);
    EXPECT_EQ(a.GetParents().count, 0u);
    EXPECT_EQ(b.GetJustification(), 1);
}

TEST_F(InheritableParagraphTest, FrugalHandlesShareUntilOneChanges) {
    SimpleParagraphStyle source;
    source.SetJustification(2).SetEndIndent(5);
    StyleHandle one = m_manager.AddParagraphStyle(source);
    StyleHandle two = m_manager.AddParagraphStyle(source);
    auto* a = static_cast<FrugalParagraphStyle*>(one.ParagraphStyle());
    auto* b = static_cast<FrugalParagraphStyle*>(two.ParagraphStyle());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->Shared(), b->Shared());
    // The change must part a from the stored style it shares with b; otherwise b would read 3 as
    // well.
    a->SetJustification(3);
    EXPECT_EQ(a->GetJustification(), 3);
    EXPECT_EQ(b->GetJustification(), 2);
    StyleHandle three = m_manager.NewParagraphStyle();
    three.ParagraphStyle()->SetStartIndent(1);  // commits a
    EXPECT_EQ(a->GetJustification(), 3);
    EXPECT_TRUE(a->AsInheritable()->IsSetHere(PC::kEndIndent));
    EXPECT_FALSE(three.ParagraphStyle()->AsInheritable()->IsSetHere(PC::kEndIndent));
    // Same resolved values; only one side is inheritable.
    SimpleParagraphStyle plain;
    plain.CopyFrom(static_cast<const iParagraphStyle&>(*b));
    EXPECT_TRUE(b->SameValues(static_cast<const iParagraphStyle&>(plain)));
    EXPECT_FALSE(b->Equals(static_cast<const iParagraphStyle&>(plain)));
    // A parent that already inherits from the handle is refused.
    b->AddParent(*a->AsInheritable(), kPrimaryParent, 0);
    // b has a as its parent by now, so this is dropped; handles get the same loop check as bare
    // styles.
    a->AddParent(*b->AsInheritable(), kPrimaryParent, 0);
    EXPECT_EQ(a->GetParents().count, 0u);
}

// Making the parent ends the child's edit; with an equal style already
// stored, the child's working copy is then the parent's.
TEST_F(InheritableParagraphTest, AFrugalStyleReadsAnUnnamedParent) {
    StyleHandle twin = m_manager.NewParagraphStyle();
    twin.ParagraphStyle()->SetStartIndent(5);
    StyleHandle child = m_manager.NewParagraphStyle();
    iParagraphStyle* style = child.ParagraphStyle();
    const double three = 3, five = 5;
    // The child now equals the twin, a start indent of 5 and nothing else, so committing it finds
    // the stored twin.
    style->SetProperty(kStartIndent, PropertyValue::Number(five), 0);
    // Id 10 is the parent list: asking for a target inside it creates an unnamed parent and links
    // it to the child.
    iSettableProperties* parent = style->GetPropertyTarget(10);
    ASSERT_NE(parent, nullptr);
    parent->SetProperty(kJustification, PropertyValue::Number(three), 0);
    // Back to the child after writing the parent: this must resume the child's own edit and not
    // land in the parent.
    style->SetProperty(kEndIndent, PropertyValue::Number(five), 0);
    const iInheritableStyle* view = style->AsInheritable();
    ASSERT_EQ(view->GetParents().count, 1u);
    EXPECT_EQ(style->GetJustification(), 3);
    EXPECT_EQ(style->GetStartIndent(), 5.0);
    // The parent must not be linked to itself or have picked up the child's indent, and the twin,
    // which shared the child's stored style, must have gained no parent.
    EXPECT_EQ(view->GetParents().data[0]->GetParents().count, 0u);
    EXPECT_EQ(view->GetParents().data[0]->AsParagraphStyle()->GetStartIndent(), 0.0);
    EXPECT_EQ(twin.ParagraphStyle()->AsInheritable()->GetParents().count, 0u);
}

}  // namespace
}  // namespace kzr::Layout

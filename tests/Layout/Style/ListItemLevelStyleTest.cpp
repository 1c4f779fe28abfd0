// A list item's level style on its paragraph, and what an item info's end
// leaves of the paragraph's style and list membership.
#include <gtest/gtest.h>

#include <memory>

#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/ListManager.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/StyleInheritance.h"

namespace kzr::Layout {
namespace {

class ListItemLevelStyleTest : public ::testing::Test {
protected:
    // A list style whose level 0 has a label paragraph style with a face
    // and a start indent.
    StyleHandle LevelStyle() {
        StyleHandle list = m_document.StyleManager().NewListStyle();
        iListStyle::iLevel& level = list.ListStyle()->GetOrCreateLevel(0);
        StyleHandle label = m_document.StyleManager().NewParagraphStyle();
        label.ParagraphStyle()->SetStartIndent(36);
        label.ParagraphStyle()->SetFontFace("Symbol");
        level.SetLabelParagraphStyle(label);
        return list;
    }
    // LevelStyle with a level 1 that has no label paragraph style.
    StyleHandle TwoLevelStyle() {
        StyleHandle list = LevelStyle();
        list.ListStyle()->GetOrCreateLevel(1);
        return list;
    }
    SimpleParagraph& IndentedParagraph() {
        SimpleParagraph& p = m_document.AddParagraph();
        p.GetStyleHandle().ParagraphStyle()->SetStartIndent(24);
        return p;
    }
    static double StartIndent(SimpleParagraph& p) { return p.GetStyleHandle().ParagraphStyle()->GetStartIndent(); }
    static UInt32 Parents(SimpleParagraph& p) {
        return p.GetStyleHandle().ParagraphStyle()->AsInheritable()->GetParents().count;
    }
    static const iInheritableStyle* Primary(SimpleParagraph& p) {
        return p.GetStyleHandle().ParagraphStyle()->AsInheritable()->GetParent(0);
    }
    static UInt32 Members(SimpleFlowDocument& document, Int32 id) {
        UInt32 count = 0;
        document.ListManager().FindList(id)->GetParagraphs(count);
        return count;
    }

    SimpleFlowDocument m_document;
};

TEST_F(ListItemLevelStyleTest, TheLevelStyleBecomesThePrimaryParentAndLeavesWithTheItem) {
    SimpleParagraph& p = m_document.AddParagraph();
    iParagraphStyle& own = *p.GetStyleHandle().ParagraphStyle();
    own.SetTextIndent(12).SetStartIndent(24);
    const std::string face = own.GetFontFace().ToString();
    SimpleListItemInfo& info = *p.MakeListItemInfo(1, LevelStyle());
    info.ApplyLevelStyle();

    ASSERT_NE(Primary(p), nullptr);
    // The own indents are gone: the level's start indent shows through.
    EXPECT_EQ(own.GetStartIndent(), 36);
    EXPECT_FALSE(own.IsSetHere(ParagraphCode::kTextIndent));
    // The face is the paragraph's own, not the level's.
    EXPECT_EQ(own.GetFontFace().ToString(), face);

    // The parent list lets go of the level's style (the primary field itself
    // is kept, as removing a parent does).
    p.RemoveListItemInfo();
    EXPECT_EQ(own.AsInheritable()->GetParents().count, 0u);
    EXPECT_EQ(own.GetStartIndent(), 0);
}

// The level's look reaches the paragraph by every road into a list, and
// only the paragraph's own membership gives it.
TEST_F(ListItemLevelStyleTest, AParagraphTakesItsLevelsLookWhenItJoinsOrMoves) {
    SimpleParagraph& p = IndentedParagraph();
    SimpleListItemInfo& info = *p.MakeListItemInfo(1, TwoLevelStyle());
    EXPECT_EQ(Parents(p), 1u);
    EXPECT_EQ(StartIndent(p), 36);

    // Level 1 has no style of its own: the level-0 look goes, and the own
    // indent it replaced does not come back.
    info.SetLevel(1);
    EXPECT_EQ(Parents(p), 0u);
    EXPECT_EQ(StartIndent(p), 0);
    info.SetLevel(0);
    EXPECT_EQ(StartIndent(p), 36);

    // Back at a level whose style it already has, an indent the paragraph
    // set since stays.
    p.GetStyleHandle().ParagraphStyle()->SetStartIndent(48);
    info.SetListStyleOverride(info.GetListStyleHandle());
    info.SetList(info.GetList());
    EXPECT_EQ(StartIndent(p), 48);
}

TEST_F(ListItemLevelStyleTest, AMembershipReadFromADocumentTakesItsLevelsLook) {
    SimpleParagraph& first = m_document.AddParagraph();
    const Int32 id = first.MakeListItemInfo(3, LevelStyle())->GetListId();
    SimpleParagraph& p = IndentedParagraph();
    iSettableProperties* item = p.GetPropertyTarget(Prop::ListInfo);
    ASSERT_NE(item, nullptr);
    const double number = id;
    item->SetProperty(Prop::ListId, PropertyValue::Number(number), 0);
    EXPECT_EQ(StartIndent(p), 36);
}

TEST_F(ListItemLevelStyleTest, TheMembershipBeforeAChangeLeavesTheParagraphsLookAlone) {
    SimpleParagraph& first = m_document.AddParagraph();
    SimpleListItemInfo& current = *first.MakeListItemInfo(4, TwoLevelStyle());
    SimpleParagraph& p = IndentedParagraph();
    // Made as a tracked change's reader makes it: the paragraph owns it but
    // holds no membership of its own.
    SimpleListItemInfo before(nullptr, &p);
    before.SetList(current.GetList());
    before.SetLevel(1);
    before.SetLevel(0);
    EXPECT_EQ(Parents(p), 0u);
    EXPECT_EQ(StartIndent(p), 24);
}

TEST_F(ListItemLevelStyleTest, TheMembershipBeforeATrackedChangeKeepsTheParagraphInItsList) {
    const StyleHandle list = LevelStyle();
    SimpleParagraph& kept = m_document.AddParagraph();
    SimpleParagraph& dropped = m_document.AddParagraph();
    kept.MakeListItemInfo(2, list);
    dropped.MakeListItemInfo(2, list);
    ASSERT_EQ(Members(m_document, 2), 2u);

    // The paragraph was in list 2 before its properties changed.
    SimpleTrackChangesManager& changes = m_document.TrackChangesManager();
    auto* change = static_cast<ModifiedProps*>(
        changes.AddPropertyChange(&kept, changes.FindOrAddAuthor("a"), 1));
    change->SetPreviousListItemInfo(
        std::make_unique<SimpleListItemInfo>(m_document.ListManager().FindList(2), nullptr));
    kept.RemoveListItemInfo();
    dropped.RemoveListItemInfo();
    EXPECT_EQ(Members(m_document, 2), 1u);
    UInt32 count = 0;
    EXPECT_EQ(m_document.ListManager().FindList(2)->GetParagraphs(count)[0], &kept);
}

}  // namespace
}  // namespace kzr::Layout

// A list item's level style on its paragraph, and what an item info's end
// leaves of the paragraph's style and list membership.
#include <gtest/gtest.h>

#include <memory>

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

// Paragraphs in a flow document: their properties, borders through the
// paragraph style, building content, the queries of pagination and the
// written form.
#include "Layout/Model/SimpleParagraph.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/BinaryKeyValueSerializer.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {
namespace {

// Builds paragraphs inside a real flow document and checks them through the document's own
// services: its style store, its track changes manager and its element tree. Paragraphs are
// created through their parent node, then given properties, runs and signals, and read back
// directly, through a written blob or through a clone. The fixture's document is made anew for
// each test, so styles and tracked changes do not carry over. Some tests add a second object, such
// as a list that counts requests or a source document that is destroyed midway.
class SimpleParagraphTest : public ::testing::Test {
protected:
    // The parent may be the root or another paragraph. The node belongs to the tree, so tests keep
    // a plain pointer and do not delete it.
    SimpleParagraph* AddParagraph(iContentNode& parent) {
        return parent.AddChild<SimpleParagraph>(ChildPosition::End());
    }
    // Spells the direct children in order, one letter apiece; it does not go down into nested
    // nodes.
    static std::string Kinds(const iContentNodeBase& node) {
        std::string out;
        for (const iContentElement* child = node.FirstChild(); child; child = child->NextElement())
            out += child->IsKind(TypeId::kTextRun) ? "r" : child->IsKind(TypeId::kSignal) ? "s" : "?";
        return out;
    }

    SimpleFlowDocument m_document;
};

TEST_F(SimpleParagraphTest, PropertiesAndBorders) {
    SimpleParagraph* p = AddParagraph(m_document.RootNode());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetNodeTypeId(), TypeId::kParagraph);
    EXPECT_EQ(p->GetTypeId(), TypeId::kParagraph);
    // Without a paragraph style there are no borders and no text style.
    EXPECT_EQ(p->GetBorders(), nullptr);
    EXPECT_EQ(p->GetTextStyle(), nullptr);

    // The id is truncated to 17. The string "12" further down is not parsed: the call succeeds and
    // sets the id to 0.
    const double id = 17.9;
    EXPECT_TRUE(p->SetProperty(Prop::Id, PropertyValue::Number(id), 0));
    EXPECT_EQ(p->GetParagraphId(), 17);
    EXPECT_TRUE(p->SetProperty(Prop::Id, PropertyValue::String("12"), 0));
    EXPECT_EQ(p->GetParagraphId(), 0);
    // A paragraph has no text property of its own; text enters through runs, so the id is refused.
    EXPECT_FALSE(p->SetProperty(Prop::Text, PropertyValue::String("x"), 0));
    EXPECT_TRUE(p->SetProperty(Prop::ListInfo, PropertyValue(), 0));
    EXPECT_FALSE(p->HasListItemInfo());

    // The style is made on first request and holds the borders.
    ASSERT_NE(p->GetNodePropertyTarget(Prop::Style), nullptr);
    // Asking for the Style target has created the paragraph style as a side effect, and the text
    // style with it.
    EXPECT_NE(p->GetTextStyle(), nullptr);
    EXPECT_EQ(p->GetBorders(), nullptr);
    // GetBorders just looks and stays null until this call creates the borders.
    ASSERT_NE(p->GetMutableBorders(), nullptr);
    EXPECT_NE(p->GetBorders(), nullptr);
}

// Counts the renumbering requests of a list.
class ParagraphTestList final : public iList {
public:
    Int32 GetId() const override { return 1; }
    const StyleHandle& GetListStyleHandle() const override { return m_style; }
    void MarkDirty() override { ++m_dirty; }
    StyleHandle m_style;
    int m_dirty = 0;
};

TEST_F(SimpleParagraphTest, HidingOrUntrackingAListItemRenumbersItsList) {
    SimpleParagraph* p = AddParagraph(m_document.RootNode());
    ParagraphTestList list;
    // The item info is given the address of a local list, while the paragraph lives on in the
    // fixture's document after the test body ends. ClearListItemInfo below drops that link in
    // time.
    p->SetListItemInfo(std::make_unique<SimpleListItemInfo>(&list));
    p->SetFlags(ElementFlags::kHiddenToo);
    EXPECT_EQ(list.m_dirty, 1);
    p->SetFlags(ElementFlags::kHiddenToo);  // already hidden
    // Only a real change of the flag asks for renumbering: setting it twice counts once, and so
    // does clearing it twice.
    EXPECT_EQ(list.m_dirty, 1);
    p->ClearFlags(ElementFlags::kHiddenToo);
    EXPECT_EQ(list.m_dirty, 2);
    p->ClearFlags(ElementFlags::kHiddenToo);
    EXPECT_EQ(list.m_dirty, 2);
    // No insertion was recorded for this paragraph, yet the removal still marks the list dirty.
    m_document.TrackChangesManager().RemoveChange(p, e_change_insertion);
    EXPECT_EQ(list.m_dirty, 3);
    p->ClearListItemInfo();
    // The flag does change here, but with the item info gone there is no list to tell, so the
    // count stays at 3.
    p->SetFlags(ElementFlags::kHiddenToo);
    EXPECT_EQ(list.m_dirty, 3);
}

TEST_F(SimpleParagraphTest, SkippedByFlagsWithoutAContext) {
    SimpleParagraph* p = AddParagraph(m_document.RootNode());
    EXPECT_FALSE(p->IsSkipped(nullptr));
    p->SetFlags(ElementFlags::kHiddenToo);
    EXPECT_TRUE(p->IsSkipped(nullptr));
    // Cleared first, so that the next check rests on kHidden alone.
    p->ClearFlags(ElementFlags::kHiddenToo);
    p->SetFlags(ElementFlags::kHidden);
    EXPECT_TRUE(p->IsSkipped(nullptr));
}

TEST_F(SimpleParagraphTest, BuildsRunsAndSignalsWhereAsked) {
    SimpleParagraph* p = AddParagraph(m_document.RootNode());
    SimpleTextRun* first = p->AddText("one");
    ASSERT_NE(first, nullptr);
    // Position -1 appends, while position 0 further down puts the run before all the others.
    SimpleSignal* appended = p->InsertSignal(SignalTab, ChildPosition::At(-1));
    ASSERT_NE(appended, nullptr);
    SimpleTextRun* last = p->AddTextWithParagraphStyle("two");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(std::string(last->GetText().data(), last->GetText().size()), "two");
    // The run carries the paragraph's own style handle, unlike a run given an empty handle.
    EXPECT_EQ(last->GetStyleHolder(), p->GetStyleHandle());
    p->InsertSignal(SignalNewLine, ChildPosition::After(last));
    p->InsertTextRun("zero", StyleHandle(), ChildPosition::At(0));
    // Step by step: "one" and the tab give rs, "two" makes it rsr, the new line after it rsrs, and
    // "zero" at the front rrsrs.
    EXPECT_EQ(Kinds(*p), "rrsrs");
    EXPECT_EQ(p->LastChild()->IsKind(TypeId::kSignal), true);
    SimpleTextRun* copied = p->AddTextFrom(*first);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(std::string(copied->GetText().data(), copied->GetText().size()), "one");
}

TEST_F(SimpleParagraphTest, TabsInNestedParagraphsAndJoining) {
    SimpleParagraph* outer = AddParagraph(m_document.RootNode());
    outer->AddText("no tab here");
    EXPECT_FALSE(outer->ContainsTab());
    SimpleParagraph* inner = AddParagraph(*outer);
    // The tab is a character in a nested run's text, not a signal element, and the outer paragraph
    // still has to find it.
    inner->AddText("a\tb");
    EXPECT_TRUE(outer->ContainsTab());

    SimpleParagraph* next = AddParagraph(m_document.RootNode());
    // The paragraph to join is the following sibling, not the one nested inside.
    EXPECT_EQ(outer->NextParagraphToJoin(), next);
    EXPECT_EQ(NonStructTagText(7, "Figure"), "<<NonStruct::7>>Figure");
}

TEST_F(SimpleParagraphTest, WrittenFormReadsBack) {
    SimpleParagraph* p = AddParagraph(m_document.RootNode());
    p->SetParagraphId(42);
    p->GetOrCreateTextStyle();
    SimpleTrackChangesManager& changes = m_document.TrackChangesManager();
    changes.AddChange(e_change_deletion, p, changes.FindOrAddAuthor("Ann"), 5);

    BinaryKeyValueSerializer blob;
    {
        // kNoChildren limits the blob to the paragraph's own properties. The block ends the
        // serializer's life before the bytes are read.
        InliningTreeSerializer out(blob);
        p->WriteProperties(out, WriteFlags::kNoChildren);
    }
    SimpleParagraph* copy = AddParagraph(m_document.RootNode());
    ReplayChangeBlob(blob.GetBytes(), *copy);
    EXPECT_EQ(copy->GetParagraphId(), 42);
    EXPECT_NE(copy->GetTextStyle(), nullptr);
    // The tracked deletion is held by the manager per element, so reading the blob back has to
    // register a new one for the copy, with the same date.
    ASSERT_NE(changes.GetDeletionChange(copy), nullptr);
    EXPECT_EQ(changes.GetDeletionChange(copy)->GetDate(), 5);

    SimpleParagraph* clone =
        static_cast<SimpleParagraph*>(p->CloneInto(m_document.RootNode(), 0, ChildPosition::End()));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetParagraphId(), 42);
    // Within one document a clone made with no flags ends up with an equal style handle.
    EXPECT_EQ(clone->GetStyleHandle(), p->GetStyleHandle());
}

// A clone takes a style of its target's store unless asked to share the
// entry, so that it outlives the document it was copied from; the marker
// flag goes with it.
TEST_F(SimpleParagraphTest, ClonesKeepTheirStyleInTheTargetStore) {
    // Held by pointer so that the source can be destroyed while the clone is still in use.
    auto source = std::make_unique<SimpleFlowDocument>();
    SimpleParagraph* p = AddParagraph(source->RootNode());
    ASSERT_NE(p, nullptr);
    p->GetOrCreateTextStyle();
    p->GetStyleHandle().ParagraphStyle()->SetStartIndent(21);
    p->AddText("copied");
    p->MarkParagraph();
    auto* shared = static_cast<SimpleParagraph*>(p->CloneInto(source->RootNode(), CloneFlags::kSameStyle,
                                                               ChildPosition::End()));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetStyleHandle(), p->GetStyleHandle());
    EXPECT_TRUE(shared->IsMarkedParagraph());

    auto* clone = static_cast<SimpleParagraph*>(p->CloneInto(m_document.RootNode(), 0, ChildPosition::End()));
    ASSERT_NE(clone, nullptr);
    // The clone went to another document, so its style must live in that document's store and not
    // in the source's.
    EXPECT_EQ(clone->GetStyleHandle().GetManager(), &m_document.StyleManager());
    EXPECT_TRUE(clone->IsMarkedParagraph());
    // This also ends p and shared, which belong to the source's tree; only clone may be used from
    // here on.
    source.reset();
    ASSERT_NE(clone->GetStyleHandle().ParagraphStyle(), nullptr);
    EXPECT_EQ(clone->GetStyleHandle().ParagraphStyle()->GetStartIndent(), 21);
    ASSERT_NE(clone->FirstChild(), nullptr);
    // Children are cloned too, and their text must not depend on the destroyed source.
    EXPECT_EQ(static_cast<const SimpleTextRun*>(clone->FirstChild())->GetText().ToString(), "copied");
}

}  // namespace
}  // namespace kzr::Layout

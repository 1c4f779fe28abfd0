// What a formatting change keeps of its element: position paths into a
// document's tree, the recorded state, and the element itself kept out of
// the tree, which must outlive the element's replacement and its clones and
// be freed exactly once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/BinaryKeyValueSerializer.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/SimpleFlowDocument.h"

namespace kzr::Layout {
namespace {

std::string TextOf(const iContentElement* element) {
    std::string text;
    if (element && element->IsKind(TypeId::kParagraph))
        static_cast<const SimpleParagraph*>(element->AsContentNode())->AppendPlainText(text);
    return text;
}

ModifiedProps* PropertyChangeOf(SimpleTrackChangesManager& changes, const iContentElement* element) {
    return const_cast<ModifiedProps*>(dynamic_cast<const ModifiedProps*>(changes.GetPropertyChange(element)));
}

// Two sections; the first holds three paragraphs, the middle one two runs.
class SnapshotDocument : public ::testing::Test {
protected:
    SnapshotDocument() {
        m_first = &m_doc.AddParagraph();
        m_first->AddText("first");
        m_middle = &m_doc.AddParagraph();
        m_runs[0] = m_middle->AddText("one");
        m_runs[1] = m_middle->AddText("two");
        m_last = &m_doc.AddParagraph();
        m_last->AddText("last");
        m_doc.AddSection();
        m_other = &m_doc.AddParagraph();
        m_other->AddText("other");
    }
    SimpleTrackChangesManager& Changes() { return m_doc.TrackChangesManager(); }
    SimpleGroup& Root() { return m_doc.RootNode(); }

    SimpleFlowDocument m_doc;
    SimpleParagraph* m_first = nullptr;
    SimpleParagraph* m_middle = nullptr;
    SimpleParagraph* m_last = nullptr;
    SimpleParagraph* m_other = nullptr;
    SimpleTextRun* m_runs[2] = {nullptr, nullptr};
};

TEST_F(SnapshotDocument, PathsLeadBackToTheirElementsAndBadPathsToNothing) {
    const iContentElement* elements[] = {m_first, m_middle, m_runs[0], m_runs[1], m_last, m_other};
    std::vector<std::vector<UInt32>> paths;
    for (const iContentElement* element : elements) {
        const std::vector<UInt32> path = PositionPathOf(*element);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(FindElementAtPath(Root(), path), element);
        paths.push_back(path);
    }
    // The second run sits one place after the first under the same parents.
    std::vector<UInt32> next = paths[2];
    ++next.back();
    EXPECT_EQ(next, paths[3]);
    EXPECT_NE(paths[1].front(), paths[5].front());  // other section

    std::vector<UInt32> past_runs = paths[3];
    ++past_runs.back();
    std::vector<UInt32> below_run = paths[2];
    below_run.push_back(0);
    std::vector<UInt32> huge = paths[1];
    huge.back() = 0xFFFFFFFFu;
    const std::vector<UInt32> too_long(Limits::kMaxNesting + 1, 0);
    const std::vector<UInt32> bad[] = {{}, past_runs, below_run, huge, too_long, {1000}};
    for (const std::vector<UInt32>& path : bad) EXPECT_EQ(FindElementAtPath(Root(), path), nullptr) << path.size();

    // The top has no place; an element made under a parent but not linked
    // has none either.
    EXPECT_TRUE(PositionPathOf(Root()).empty());
    SimpleParagraph& unlinked = m_doc.AddParagraphAfter(nullptr);
    EXPECT_TRUE(PositionPathOf(unlinked).empty());
    m_doc.DeleteNode(&unlinked);
}

TEST_F(SnapshotDocument, OnlyKindTwoWithoutOptionBitOneKeepsTheElement) {
    struct Case {
        UInt8 kind;
        UInt8 option;
        bool keeps;
    };
    const Case cases[] = {{2, 0, true}, {2, 2, true}, {2, 1, false}, {3, 2, false}, {5, 0, false}, {1, 0, false}};
    for (const Case& c : cases) {
        SimpleParagraph& para = m_doc.AddParagraph();
        para.AddText("kept?");
        const std::vector<UInt32> path = PositionPathOf(para);
        std::unique_ptr<StyleChangeSnapshot> snapshot = MakeStyleChangeSnapshot(para, c.kind, c.option);
        EXPECT_EQ(snapshot->GetPath(), path);
        EXPECT_EQ(snapshot->GetKind(), c.kind);
        EXPECT_EQ(snapshot->GetOption(), c.option);
        EXPECT_EQ(snapshot->GetResourceProvider(), &m_doc.ResourceProvider());
        for (UInt32 i = 0; i < StyleChangeSnapshot::kScratchSize; ++i) ASSERT_EQ(snapshot->Scratch()[i], 0);
        if (c.keeps) {
            // Kept: out of the tree, owned by the snapshot alone.
            EXPECT_EQ(snapshot->GetDetachedElement(), &para);
            EXPECT_EQ(para.GetParent(), nullptr);
            EXPECT_FALSE(para.IsOwnedByParent());
            EXPECT_EQ(FindElementAtPath(Root(), path), nullptr);
            EXPECT_EQ(snapshot->GetBefore(), nullptr);
        } else {
            // Recorded: the element stays where it is.
            EXPECT_EQ(snapshot->GetDetachedElement(), nullptr);
            EXPECT_EQ(FindElementAtPath(Root(), path), &para);
            EXPECT_TRUE(para.IsOwnedByParent());
            ASSERT_NE(snapshot->GetBefore(), nullptr);
            EXPECT_GT(snapshot->GetBefore()->GetBytes().size(), 0u);
            m_doc.DeleteNode(&para);
        }
    }
    // An element kept already is recorded instead of getting a second owner;
    // so are the document's own nodes: the root group and a section.
    std::unique_ptr<StyleChangeSnapshot> first = MakeStyleChangeSnapshot(*m_last, 2, 0);
    EXPECT_EQ(first->GetDetachedElement(), m_last);
    iContentElement* not_kept[] = {m_last, &Root(), &m_doc.CurrentSection()};
    for (iContentElement* element : not_kept) {
        std::unique_ptr<StyleChangeSnapshot> again = MakeStyleChangeSnapshot(*element, 2, 0);
        EXPECT_EQ(again->GetDetachedElement(), nullptr);
        EXPECT_NE(again->GetBefore(), nullptr);
    }
    EXPECT_EQ(m_doc.CurrentSection().GetParent(), &Root());
}

TEST_F(SnapshotDocument, TheKeptElementAndThePathSurviveReplacementAndClones) {
    SimpleTrackChangesManager& changes = Changes();
    iAuthorManager::Author* ann = changes.FindOrAddAuthor("Ann");
    // The replacement goes in first; the snapshot then takes the original
    // out, and the path leads to the replacement.
    SimpleParagraph& replacement = m_doc.AddParagraphAfter(m_middle);
    replacement.AddText("new");
    std::unique_ptr<StyleChangeSnapshot> snapshot = MakeStyleChangeSnapshot(*m_middle, 2, 0);
    const std::vector<UInt32> path = snapshot->GetPath();
    ASSERT_EQ(snapshot->GetDetachedElement(), m_middle);
    EXPECT_EQ(FindElementAtPath(Root(), path), &replacement);
    auto* change = dynamic_cast<ModifiedProps*>(changes.AddPropertyChange(m_middle, ann, 5));
    ASSERT_NE(change, nullptr);
    change->SetSnapshot(std::move(snapshot));

    // The original goes with its entry; the replacement's copy keeps its
    // own copy of it, with no parent.
    changes.TransferChanges(&replacement, m_middle);
    m_middle = nullptr;
    ModifiedProps* moved = PropertyChangeOf(changes, &replacement);
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved->GetSnapshot(), nullptr);
    EXPECT_EQ(moved->GetSnapshot()->GetPath(), path);
    EXPECT_EQ(moved->GetDate(), 5);
    const iContentElement* kept = moved->GetSnapshot()->GetDetachedElement();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_FALSE(kept->IsOwnedByParent());
    EXPECT_EQ(TextOf(kept), "onetwo");
    // The kept copy carries no marks of its own.
    EXPECT_TRUE(changes.GetChanges(kept).empty());

    // A clone of the replacement gets a snapshot with a copy of its own.
    iContentElement* clone = replacement.CloneInto(m_doc.CurrentSection(), 0, ChildPosition::End());
    ASSERT_NE(clone, nullptr);
    ModifiedProps* cloned = PropertyChangeOf(changes, clone);
    ASSERT_TRUE(cloned && cloned->GetSnapshot());
    const iContentElement* kept_again = cloned->GetSnapshot()->GetDetachedElement();
    ASSERT_NE(kept_again, nullptr);
    EXPECT_NE(kept_again, kept);
    EXPECT_EQ(cloned->GetSnapshot()->GetPath(), path);
    EXPECT_EQ(TextOf(kept_again), "onetwo");

    // Dropping one change frees its kept element only.
    changes.RemoveChange(&replacement, e_change_properties);
    EXPECT_EQ(changes.GetPropertyChange(&replacement), nullptr);
    EXPECT_EQ(TextOf(cloned->GetSnapshot()->GetDetachedElement()), "onetwo");
    // The rest goes with the document (the leak check sees what is left).
}

TEST_F(SnapshotDocument, AKeptElementIsFreedOnceWhoeverGoesFirst) {
    SimpleTrackChangesManager& changes = Changes();
    iAuthorManager::Author* ann = changes.FindOrAddAuthor("Ann");

    // A kept paragraph deleted on its own: its change lets go of it.
    auto* change = dynamic_cast<ModifiedProps*>(changes.AddPropertyChange(m_first, ann, 1));
    change->SetSnapshot(MakeStyleChangeSnapshot(*m_first, 2, 0));
    ASSERT_EQ(change->GetSnapshot()->GetDetachedElement(), m_first);
    m_doc.DeleteNode(m_first);
    EXPECT_EQ(changes.GetPropertyChange(m_first), nullptr);
    // The same for a group, which hears of it only as a node going.
    SimpleGroup* group = m_doc.CurrentSection().AddGroup(ChildPosition::End());
    ASSERT_NE(group, nullptr);
    auto* group_change = dynamic_cast<ModifiedProps*>(changes.AddPropertyChange(group, ann, 1));
    group_change->SetSnapshot(MakeStyleChangeSnapshot(*group, 2, 0));
    ASSERT_EQ(group_change->GetSnapshot()->GetDetachedElement(), group);
    m_doc.DeleteNode(group);
    EXPECT_EQ(changes.GetPropertyChange(group), nullptr);

    // A kept run: freeing the snapshot takes the run's other marks with it.
    SimpleTextRun* run = m_runs[1];
    changes.AddChange(e_change_insertion, run, ann, 2);
    const UInt64 entries = changes.EntryCount();
    std::unique_ptr<StyleChangeSnapshot> kept_run = MakeStyleChangeSnapshot(*run, 2, 0);
    ASSERT_EQ(kept_run->GetDetachedElement(), run);
    EXPECT_EQ(m_middle->LastChild(), m_runs[0]);
    // Copies of a kept run are runs of their own.
    StyleChangeSnapshot copy(*kept_run);
    ASSERT_NE(copy.GetDetachedElement(), nullptr);
    EXPECT_NE(copy.GetDetachedElement(), run);
    EXPECT_TRUE(copy.GetDetachedElement()->IsKind(TypeId::kTextRun));
    kept_run.reset();
    EXPECT_EQ(changes.EntryCount(), entries - 1);

    // A kept paragraph put back into the tree belongs to its parent again
    // once its snapshot goes.
    std::unique_ptr<StyleChangeSnapshot> back = MakeStyleChangeSnapshot(*m_last, 2, 0);
    DocumentSection& section = m_doc.CurrentSection();
    m_last->SetParent(&section);
    section.AppendChild(m_last);
    back.reset();
    EXPECT_TRUE(m_last->IsOwnedByParent());
    EXPECT_EQ(section.LastChild(), m_last);

    // A snapshot still held by a change when the document goes is freed by
    // the manager, after the tree.
    auto* last_change = dynamic_cast<ModifiedProps*>(changes.AddPropertyChange(m_other, ann, 3));
    last_change->SetSnapshot(MakeStyleChangeSnapshot(*m_other, 2, 0));
}

TEST_F(SnapshotDocument, AReadChangeRecordsWhereItsElementSits) {
    BinaryKeyValueSerializer after;
    after.PutStringAtIndex(Prop::Text, "after");
    BinaryKeyValueSerializer blob;
    blob.StartObjectAtIndex(Prop::TrackedStyleChange);
    blob.PutStringAtIndex(Prop::Author, "Ann");
    blob.PutDoubleAtIndex(Prop::Date, 42);
    blob.StartArrayAtIndex(Prop::PreAndPostSerialized);
    blob.PutDouble(StringRef(), 7);  // no block: an empty one
    blob.PutBytes(StringRef(), after.GetBytes());
    blob.EndArray();
    blob.EndObject();
    ReplayChangeBlob(blob.GetBytes(), *m_last);

    ModifiedProps* change = PropertyChangeOf(Changes(), m_last);
    ASSERT_TRUE(change && change->GetSnapshot());
    const StyleChangeSnapshot& snapshot = *change->GetSnapshot();
    EXPECT_EQ(snapshot.GetPath(), PositionPathOf(*m_last));
    EXPECT_EQ(snapshot.FindElement(Root()), m_last);
    EXPECT_EQ(snapshot.GetKind(), 3);
    EXPECT_EQ(snapshot.GetOption(), 2);
    EXPECT_EQ(snapshot.GetDetachedElement(), nullptr);
    ASSERT_TRUE(snapshot.HasBothBlobs());
    EXPECT_EQ(snapshot.GetBefore()->GetBytes().size(), 0u);
    EXPECT_EQ(snapshot.GetAfter()->GetBytes().size(), after.GetBytes().size());
}

TEST_F(SnapshotDocument, StreamFlagsNeverChangeWhoOwnsAnElement) {
    BinaryKeyValueSerializer flags;
    flags.PutDoubleAtIndex(Prop::Flags, ElementFlags::kNotOwned | ElementFlags::kHidden);
    // A linked paragraph stays its parent's (else it would outlive it).
    ReplayChangeBlob(flags.GetBytes(), *m_first);
    EXPECT_TRUE(m_first->IsOwnedByParent());
    EXPECT_TRUE(m_first->GetFlags() & ElementFlags::kHidden);
    // A kept one stays its snapshot's (else its parent would free it too).
    std::unique_ptr<StyleChangeSnapshot> kept = MakeStyleChangeSnapshot(*m_last, 2, 0);
    BinaryKeyValueSerializer none;
    none.PutDoubleAtIndex(Prop::Flags, 0);
    ReplayChangeBlob(none.GetBytes(), *m_last);
    EXPECT_FALSE(m_last->IsOwnedByParent());
}

}  // namespace
}  // namespace kzr::Layout

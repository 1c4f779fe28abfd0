// Tracked changes read from recorded property blocks into elements of a
// small document: the manager's slots, authors and their colours, markup and
// view modes, writing back, the bounds of the replay; and comments.
#include "Layout/Model/TrackChanges.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Common/BinaryKeyValueSerializer.h"
#include "Common/Exception.h"
#include "Common/SlabPool.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Model/iContentNode.h"
#include "Layout/ResourcePolicy.h"

namespace kzr::Layout {
namespace {

// The document side the changes need: the allocator and the managers.
class ChangeTestProvider final : public iResourceProvider {
public:
    iFlowDocument* Owner() override { return nullptr; }
    // Styles and pages are out of reach here. A test whose path asks for either gets
    // std::logic_error rather than a made-up object, so a new dependency of the change code shows
    // up as a failure.
    FrugalStyleManager& StyleManager() override { throw std::logic_error("no styles here"); }
    UInt32 NextId() override { return m_next_id++; }
    UInt32 NextNoteNumber() override { return 0; }
    ContentRootRef RegisterContentRoot(iContentNode*) override { return nullptr; }
    ContentRootRef FindObjectById(UInt32) const override { return nullptr; }
    Int64 ObjectId(const iContentNode*) const override { return -1; }
    SlabAllocator& Allocator() override { return m_allocator; }
    void NotifyChanged() override { ++m_changes; }
    UInt32 ChangeCount() const override { return m_changes; }
    SimpleTrackChangesManager& TrackChangesManager() override { return m_track_changes; }
    SimpleCommentManager& CommentManager() override { return m_comments; }
    iPaginationDescription& PaginationDescription() override { throw std::logic_error("no pages here"); }
    const ResourcePolicy& Policy() const override { return m_policy; }
    // Marks are looked up by element pointer, so the manager has to hear of a node that goes away;
    // otherwise an entry could outlive its element.
    void NotifyNodeDeleted(iContentNode* node) override { m_track_changes.NodeDeleted(node); }
    void NotifyPropertyChanged(iContentNode*, UInt32) override {}
    void NotifyNodeChanged(iContentNode*) override {}

private:
    // Members are built in this order and destroyed in reverse, so the allocator exists before
    // both managers and outlives them. The managers receive the provider while the policy and the
    // counters below are not yet initialised, so their constructors must not read those through
    // it.
    SlabAllocator m_allocator{4096};
    SimpleTrackChangesManager m_track_changes{this};
    SimpleCommentManager m_comments{this};
    ResourcePolicy m_policy;
    UInt32 m_next_id = 1;
    UInt32 m_changes = 0;
};

// A leaf element that takes its change objects as content elements do.
class ChangeTestElement final : public iContentElement {
public:
    using iContentElement::iContentElement;

    iMutableElement* AsMutable(iMutableElement*, PaginationContext&) override { return nullptr; }
    void WriteProperties(iTreeSerializer& serializer, UInt32 flags) const override {
        // The element writes nothing but its tracked changes. That lets the tests compare bytes
        // from the start of a blob and expect zero bytes when changes are switched off.
        WriteTrackedChanges(*this, serializer, flags);
    }
    iContentElement* CloneInto(iContentNode&, UInt32, const ChildPosition&) override { return nullptr; }
    // A change object opened under one of the change ids is read by the target returned here; a
    // plain value goes to SetProperty below instead.
    iSettableProperties* GetPropertyTarget(UInt16 id) override { return NewTrackedChangeTarget(*this, id); }
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override {
        // The range test relies on the change ids lying between TrackedInsertion and
        // TrackedStyleChange. Whichever of them gets a plain value, e_change_none empties all
        // slots of the element, not just the one the id names.
        if (id >= Prop::TrackedInsertion && id <= Prop::TrackedStyleChange) {
            TrackChangesManagerOf(*this)->RemoveChange(this, e_change_none);
            return true;
        }
        return iContentElement::SetProperty(id, value, index);
    }
};

// Records what markup asks of a style.
class ChangeTestMarkup final : public iChangeMarkupStyle {
public:
    // Every call appends one entry ending in a semicolon, so the log fixes the order of the calls
    // as well as their values. Colours are logged as decimal numbers.
    void SetColor(UInt32 argb) override { m_log += "color " + std::to_string(argb) + ";"; }
    void SetUnderlineStyle(Int32 style) override { m_log += "underline " + std::to_string(style) + ";"; }
    void SetUnderlineColor(UInt32 argb) override { m_log += "underline color " + std::to_string(argb) + ";"; }
    void SetStrikeThrough(bool on) override { m_log += std::string("strike ") + (on ? "on;" : "off;"); }
    void SetDoubleStrikeThrough(bool on) override { m_log += std::string("double ") + (on ? "on;" : "off;"); }
    std::string m_log;
};

// The provider is declared first and so destroyed last: the parent and the elements can still
// reach its managers while they are torn down. Both elements share one manager, which lets a test
// mark one and check that the other is untouched.
class TrackChangesTest : public ::testing::Test {
protected:
    TrackChangesTest() : m_parent(m_provider), m_element(&m_parent), m_other(&m_parent) {}

    SimpleTrackChangesManager& Manager() { return m_provider.TrackChangesManager(); }

    // A change object under `id` as a property stream writes it.
    static void AddChangeObject(BinaryKeyValueSerializer& out, UInt16 id, const char* author, double date) {
        out.StartObjectAtIndex(id);
        // A null author or a date of 0 leaves its record out entirely, so callers can build
        // objects with either part absent. An explicit date of 0 cannot be written with this
        // helper.
        if (author) out.PutStringAtIndex(Prop::Author, author);
        if (date != 0) out.PutDoubleAtIndex(Prop::Date, date);
        out.EndObject();
    }
    static std::string Bytes(const BinaryKeyValueSerializer& blob) {
        const StringRef bytes = blob.GetBytes();
        // Copying by size keeps zero bytes in the blob, and the copy stays valid after the
        // serializer changes or goes out of scope.
        return std::string(bytes.data(), bytes.size());
    }
    void Replay(const std::string& bytes, ChangeTestElement& element) {
        // The reference points into the caller's string, which must live until the replay returns.
        // A temporary such as Bytes(blob) does, since it lasts to the end of the full call
        // expression.
        ReplayChangeBlob(StringRef(bytes.data(), static_cast<UInt32>(bytes.size())), element);
    }

    ChangeTestProvider m_provider;
    iContentNodeBase m_parent;
    ChangeTestElement m_element;
    ChangeTestElement m_other;
};

TEST_F(TrackChangesTest, ReadsChangesIntoTheirSlots) {
    BinaryKeyValueSerializer blob;
    // Dates travel as doubles. Whole numbers of this size are far below 2^53, so these two, which
    // differ by 1, stay distinct and come back exact.
    AddChangeObject(blob, Prop::TrackedInsertion, "Ann", 1700000000000.0);
    AddChangeObject(blob, Prop::TrackedDeletion, "Bob", 1700000000001.0);
    Replay(Bytes(blob), m_element);

    const iTrackedChange* insertion = Manager().GetInsertionChange(&m_element);
    const iTrackedChange* deletion = Manager().GetDeletionChange(&m_element);
    ASSERT_TRUE(insertion && deletion);
    EXPECT_EQ(insertion->GetChangeKind(), e_change_insertion);
    EXPECT_EQ(std::string(insertion->GetAuthor()->GetName().data(), insertion->GetAuthor()->GetName().size()), "Ann");
    EXPECT_EQ(insertion->GetDate(), 1700000000000);
    EXPECT_EQ(deletion->GetDate(), 1700000000001);
    // Both: the deletion is what shows.
    EXPECT_EQ(Manager().GetVisibleChange(&m_element), deletion);
    // With both slots filled this picks the deletion too, although the insertion was read first.
    EXPECT_EQ(Manager().GetAnyChange(&m_element), deletion);
    EXPECT_EQ(Manager().GetPropertyChange(&m_element), nullptr);
    EXPECT_TRUE(m_element.GetFlags() & ElementFlags::kContentChanged);
    EXPECT_TRUE(Manager().HasChanges());
    // The other element was not replayed into, so a mark here would mean that changes are not kept
    // per element.
    EXPECT_EQ(Manager().GetVisibleChange(&m_other), nullptr);

    // View modes: 0 hides insertions, 1 deletions, 2 neither.
    EXPECT_TRUE(insertion->IsHiddenInView(0));
    EXPECT_FALSE(insertion->IsHiddenInView(1));
    EXPECT_FALSE(deletion->IsHiddenInView(0));
    EXPECT_TRUE(deletion->IsHiddenInView(1));
    EXPECT_FALSE(insertion->IsHiddenInView(2));
    EXPECT_FALSE(deletion->IsHiddenInView(2));

    // A plain value under a change id drops the element's changes.
    const double one = 1;
    // An insertion and a deletion are both present at this point; one call under the insertion's
    // id has to drop the two together.
    m_element.SetProperty(Prop::TrackedInsertion, PropertyValue::Number(one), 0);
    EXPECT_FALSE(Manager().HasChanges());
}

TEST_F(TrackChangesTest, AChangeWithoutAuthorNeedsAnEarlierOne) {
    BinaryKeyValueSerializer anonymous;
    // The object has a date, 5, but no author, and the element has no change to borrow one from,
    // so nothing is filed.
    AddChangeObject(anonymous, Prop::TrackedInsertion, nullptr, 5);
    Replay(Bytes(anonymous), m_element);
    EXPECT_FALSE(Manager().HasChanges());

    BinaryKeyValueSerializer named;
    AddChangeObject(named, Prop::TrackedInsertion, "Ann", 7);
    Replay(Bytes(named), m_element);
    // Now the anonymous one takes author and date from the change before it.
    BinaryKeyValueSerializer again;
    // Neither an author nor a date is written this time, so both must come from the change filed
    // just before.
    AddChangeObject(again, Prop::TrackedInsertion, nullptr, 0);
    Replay(Bytes(again), m_element);
    const iTrackedChange* change = Manager().GetInsertionChange(&m_element);
    ASSERT_NE(change, nullptr);
    // Three characters are the length of "Ann", and 7 is the named change's date. The 5 of the
    // first, refused object has left no trace.
    EXPECT_EQ(change->GetAuthor()->GetName().size(), 3u);
    EXPECT_EQ(change->GetDate(), 7);
}

TEST_F(TrackChangesTest, AChangeWithoutADateIsNotRecorded) {
    BinaryKeyValueSerializer undated;
    AddChangeObject(undated, Prop::TrackedInsertion, "Ann", 0);
    Replay(Bytes(undated), m_element);
    EXPECT_FALSE(Manager().HasChanges());
    // Once the element has one, an undated one takes its date.
    BinaryKeyValueSerializer dated;
    AddChangeObject(dated, Prop::TrackedInsertion, "Ann", 9);
    Replay(Bytes(dated), m_element);
    // The same undated bytes that were refused above are accepted now, because the insertion slot
    // already holds a date to take over.
    Replay(Bytes(undated), m_element);
    ASSERT_NE(Manager().GetInsertionChange(&m_element), nullptr);
    EXPECT_EQ(Manager().GetInsertionChange(&m_element)->GetDate(), 9);
}

TEST_F(TrackChangesTest, ChangesMoveToAReplacementAndCopyToAClone) {
    SimpleTrackChangesManager& changes = Manager();
    iAuthorManager::Author* ann = changes.FindOrAddAuthor("Ann");
    iAuthorManager::Author* bob = changes.FindOrAddAuthor("Bob");
    // The insertion is added first on purpose: the list below still starts with the deletion, so
    // its order comes from the kind and not from the order of adding.
    changes.AddChange(e_change_insertion, &m_element, ann, 1);
    changes.AddChange(e_change_deletion, &m_element, bob, 2);
    changes.AddPropertyChange(&m_element, ann, 3);
    // Marks in the order deletion, insertion, property change.
    const std::vector<const iTrackedChange*> marks = changes.GetChanges(&m_element);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0]->GetChangeKind(), e_change_deletion);
    EXPECT_EQ(marks[1]->GetChangeKind(), e_change_insertion);
    EXPECT_EQ(marks[2]->GetChangeKind(), e_change_properties);

    // A clone gets the deletion alone, and a copy of the property change.
    ChangeTestElement clone(&m_parent);
    // The source comes first here and the target second, the reverse of TransferChanges further
    // down.
    changes.CopyChanges(&m_element, &clone);
    EXPECT_EQ(changes.GetInsertionChange(&clone), nullptr);
    ASSERT_NE(changes.GetDeletionChange(&clone), nullptr);
    // Authors are shared, not copied: the clone's deletion points to the same author object. The
    // property change, by contrast, must be a separate object with equal contents.
    EXPECT_EQ(changes.GetDeletionChange(&clone)->GetAuthor(), bob);
    ASSERT_NE(changes.GetPropertyChange(&clone), nullptr);
    EXPECT_NE(changes.GetPropertyChange(&clone), changes.GetPropertyChange(&m_element));
    EXPECT_EQ(changes.GetPropertyChange(&clone)->GetDate(), 3);

    // A replacement takes the marks over; the replaced element keeps none,
    // and what the replacement had before is gone.
    changes.AddChange(e_change_insertion, &m_other, bob, 7);
    // The pointer is taken before the transfer so that the check afterwards can show that the
    // change object itself has moved. Bob's insertion dated 7, which the target had, is replaced
    // by it.
    const iTrackedChange* insertion = changes.GetInsertionChange(&m_element);
    // The target is the first argument and the source the second.
    changes.TransferChanges(&m_other, &m_element);
    EXPECT_TRUE(changes.GetChanges(&m_element).empty());
    EXPECT_EQ(changes.GetInsertionChange(&m_other), insertion);
    EXPECT_EQ(changes.GetChanges(&m_other).size(), 3u);
    // Without marks of its own the source empties the target.
    changes.TransferChanges(&clone, &m_element);
    EXPECT_TRUE(changes.GetChanges(&clone).empty());
    changes.RemoveAllChanges(&m_other);
    EXPECT_FALSE(changes.HasChanges());
}

TEST_F(TrackChangesTest, UnknownIdsInAChangeAreRefused) {
    // This takes the reader straight from the manager, without a replay, so that the result of
    // each single call can be checked.
    TrackedChangeDeserializer* reader = Manager().BeginChangeObject(m_element, e_change_insertion);
    const double n = 3;
    EXPECT_FALSE(reader->SetProperty(Prop::Text, PropertyValue::Number(n), 0));
    EXPECT_EQ(reader->GetPropertyTarget(Prop::Style), nullptr);
    // A block at an index other than 0 and 1, or not a block, is refused.
    EXPECT_FALSE(reader->SetProperty(Prop::PreAndPostSerialized, PropertyValue::Binary("x", 1), 2));
    EXPECT_FALSE(reader->SetProperty(Prop::PreAndPostSerialized, PropertyValue::Number(n), 0));
    // No author was given and the element has no earlier insertion, so closing the object reports
    // that nothing was filed.
    EXPECT_FALSE(reader->EndProperties());
}

TEST_F(TrackChangesTest, RemovingOneSlotKeepsTheOthers) {
    auto* ann = Manager().FindOrAddAuthor("Ann");
    Manager().AddChange(e_change_insertion, &m_element, ann, 1);
    Manager().AddPropertyChange(&m_element, ann, 2);
    // The insertion is Ann's, but the property change beside it is enough to make the answer
    // false. Once that is removed, the same question gives true.
    EXPECT_FALSE(Manager().IsOwnInsertion(&m_element, ann));  // not its only change
    Manager().RemoveChange(&m_element, e_change_properties);
    EXPECT_NE(Manager().GetInsertionChange(&m_element), nullptr);
    EXPECT_TRUE(Manager().IsOwnInsertion(&m_element, ann));
    EXPECT_FALSE(Manager().IsOwnInsertion(&m_element, Manager().FindOrAddAuthor("Bob")));
    // A null author matches no existing insertion, yet an element without any marks, as in the
    // next check, counts as one's own even for a null author.
    EXPECT_FALSE(Manager().IsOwnInsertion(&m_element, nullptr));
    EXPECT_TRUE(Manager().IsOwnInsertion(&m_other, nullptr));
    // Moved content goes to the slots by direction; the last change of a slot wins.
    Manager().AddChange(e_change_moved_away, &m_element, ann, 3);
    EXPECT_EQ(Manager().GetDeletionChange(&m_element)->GetChangeKind(), e_change_moved_away);
    Manager().AddChange(e_change_moved_here, &m_element, ann, 4);
    EXPECT_EQ(Manager().GetInsertionChange(&m_element)->GetChangeKind(), e_change_moved_here);
    // Removing by the moved kinds clears the same two slots, which leaves the element with no
    // marks.
    Manager().RemoveChange(&m_element, e_change_moved_here);
    Manager().RemoveChange(&m_element, e_change_moved_away);
    EXPECT_FALSE(Manager().HasChanges());
    // A kind the manager does not know is refused with null instead of being put into some slot.
    EXPECT_EQ(Manager().AddChange(9, &m_element, ann, 0), nullptr);
}

TEST_F(TrackChangesTest, AuthorsAndMarkup) {
    // Authors get their ids in the order they are added, from 0 to 21, so "author 21" must be
    // found again under id 21 and not added as a new one.
    for (int i = 0; i < 22; ++i) Manager().FindOrAddAuthor(("author " + std::to_string(i)).c_str());
    EXPECT_EQ(Manager().AuthorCount(), 22u);
    iAuthorManager::Author* a21 = Manager().FindOrAddAuthor("author 21");
    EXPECT_EQ(a21->GetAuthorId(), 21u);
    EXPECT_EQ(a21->GetColor(), 0xff0078d4u);
    EXPECT_EQ(Manager().FindOrAddAuthor("author 0")->GetColor(), 0xffd13438u);

    struct MarkupCase {
        UInt8 kind;
        std::string expected;
    };
    // The log holds decimal text, so 0xff0078d4 is expected as 4278221012. Insertions and
    // deletions take the author's colour, while both kinds of moved content use one fixed colour
    // whoever the author is.
    const std::string color = std::to_string(0xff0078d4u);
    const std::string moved = std::to_string(kMovedContentColor);
    const MarkupCase cases[] = {
        {e_change_insertion, "color " + color + ";underline 2;underline color " + color + ";"},
        {e_change_deletion, "color " + color + ";strike on;"},
        {e_change_moved_away, "color " + moved + ";strike off;double on;"},
        {e_change_moved_here, "color " + moved + ";underline 8;"},
        {e_change_properties, ""},
        {e_change_none, ""},
    };
    for (const MarkupCase& c : cases) {
        // All cases reuse one element, so the slots fill up along the way. That does no harm,
        // since only the returned change is examined; it is non-null even for e_change_none and
        // for a property change.
        iTrackedChange* change = Manager().AddChange(c.kind, &m_element, a21, 0);
        ChangeTestMarkup markup;
        change->ApplyMarkup(markup);
        // The kind is an 8-bit integer and would be printed as a character in a failure message,
        // hence the conversion to int.
        EXPECT_EQ(markup.m_log, c.expected) << int(c.kind);
        if (c.kind == e_change_none || c.kind == e_change_properties) {
            EXPECT_FALSE(change->IsHiddenInView(0));
            EXPECT_FALSE(change->IsHiddenInView(1));
        }
    }
}

TEST_F(TrackChangesTest, FormattingChangesKeepTheirBlocksAndWriteBack) {
    BinaryKeyValueSerializer before, after;
    after.PutStringAtIndex(Prop::Text, "after");
    before.PutStringAtIndex(Prop::Text, "before");
    BinaryKeyValueSerializer blob;
    blob.StartObjectAtIndex(Prop::TrackedStyleChange);
    blob.PutStringAtIndex(Prop::Author, "Ann");
    blob.PutDoubleAtIndex(Prop::Date, 42);
    blob.StartArrayAtIndex(Prop::PreAndPostSerialized);
    // Position in the array decides the meaning: the old properties first, the new ones second.
    // Swapping these two lines would make the reader checked below return "before".
    blob.PutBytes(StringRef(), before.GetBytes());
    blob.PutBytes(StringRef(), after.GetBytes());
    blob.EndArray();
    blob.EndObject();
    Replay(Bytes(blob), m_element);

    const iTrackedChange* change = Manager().GetPropertyChange(&m_element);
    ASSERT_NE(change, nullptr);
    ASSERT_NE(change->GetPropertyReader(), nullptr);
    // The reader gives the block after the change, byte for byte as it was recorded.
    EXPECT_EQ(Bytes(*change->GetPropertyReader()), Bytes(after));
    EXPECT_FALSE(change->IsHiddenInView(0));

    // Written and read into another element, the change is the same.
    BinaryKeyValueSerializer written;
    {
        // The inner scope ends the serializer before the blob is read, so whatever it might still
        // finish on destruction is already in the bytes. The same pattern is used for the other
        // two blobs below.
        InliningTreeSerializer out(written);
        m_element.WriteProperties(out, 0);
    }
    Replay(Bytes(written), m_other);
    const iTrackedChange* copy = Manager().GetPropertyChange(&m_other);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetDate(), 42);
    // Both elements use one manager, so reading the name "Ann" a second time finds the same
    // author, and comparing pointers is enough.
    EXPECT_EQ(copy->GetAuthor(), change->GetAuthor());
    ASSERT_NE(copy->GetPropertyReader(), nullptr);
    EXPECT_EQ(Bytes(*copy->GetPropertyReader()), Bytes(after));

    // With write-all, missing slots are nulls.
    BinaryKeyValueSerializer all;
    {
        InliningTreeSerializer out(all);
        m_other.WriteProperties(out, WriteFlags::kWriteAll);
    }
    BinaryKeyValueSerializer expected;
    expected.PutNullAtIndex(Prop::TrackedInsertion);
    expected.PutNullAtIndex(Prop::TrackedDeletion);
    // Only the beginning is compared: the two nulls stand for the empty insertion and deletion
    // slots, and the element's formatting change follows them.
    EXPECT_EQ(Bytes(all).substr(0, Bytes(expected).size()), Bytes(expected));
    // Nothing at all with 0x40.
    BinaryKeyValueSerializer none;
    {
        InliningTreeSerializer out(none);
        m_other.WriteProperties(out, WriteFlags::kNoTrackedChanges);
    }
    EXPECT_EQ(none.GetBytes().size(), 0u);
}

// The blocks come from files: what they claim is bounded before it is used.
TEST_F(TrackChangesTest, ReplayIsBounded) {
    // One record more than the cap.
    BinaryKeyValueSerializer many;
    // The loop runs up to and including the limit, which makes one record too many. Each is a
    // harmless null, so the count alone has to cause the refusal.
    for (UInt64 i = 0; i <= Limits::kMaxChangeRecords; ++i) many.PutNullAtIndex(Prop::Text);
    EXPECT_THROW(Replay(Bytes(many), m_element), BadDocumentException);

    // Deeper than the nesting limit.
    BinaryKeyValueSerializer deep;
    // Again one more than allowed, since i starts at 0 and reaches kMaxNesting. The arrays are
    // never closed, so the depth only grows.
    for (UInt32 i = 0; i <= Limits::kMaxNesting; ++i) deep.StartArrayAtIndex(Prop::Children);
    EXPECT_THROW(Replay(Bytes(deep), m_element), BadDocumentException);

    // A string record claiming 4 GB in a 10-byte block, and one cut short.
    const std::string huge("\x15\xA5\x00\x02\xFF\xFF\xFF\xFF" "ab", 10);
    // The literal above is split because a and b are hex digits and would otherwise be read as
    // part of the last escape. Its length is given explicitly because the zero byte inside would
    // end a C string early.
    EXPECT_THROW(Replay(huge, m_element), Common::Exception);
    BinaryKeyValueSerializer cut;
    AddChangeObject(cut, Prop::TrackedInsertion, "Ann", 1);
    // Six bytes are taken off the end of a valid blob, so the reader runs out of data and must
    // throw rather than read past the end.
    EXPECT_THROW(Replay(Bytes(cut).substr(0, Bytes(cut).size() - 6), m_element), Common::Exception);

    // Closing what was not opened.
    BinaryKeyValueSerializer unbalanced;
    unbalanced.EndObject();
    EXPECT_THROW(Replay(Bytes(unbalanced), m_element), BadDocumentException);

    // A stream that stops inside a change object still files it.
    BinaryKeyValueSerializer open;
    open.StartObjectAtIndex(Prop::TrackedDeletion);
    open.PutStringAtIndex(Prop::Author, "Cy");
    open.PutDoubleAtIndex(Prop::Date, 4);
    // There is no EndObject in the blob, so the replay has to close the object itself. Author and
    // date are both present, which is what allows the change to be filed.
    Replay(Bytes(open), m_other);
    EXPECT_NE(Manager().GetDeletionChange(&m_other), nullptr);
}

TEST(TrackChangesComments, ContentTextAndReactions) {
    SimpleFlowDocument document;
    SimpleCommentManager& comments = document.CommentManager();
    iAuthorManager::Author* ann = comments.FindOrAddAuthor("Ann");
    iAuthorManager::Author* bob = comments.FindOrAddAuthor("Bob");
    // The arguments after the author are the id, the date and whether the comment is resolved.
    CommentBase* comment = comments.AddComment(ann, 4, 1700000000, true);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->GetAuthor(), ann);
    EXPECT_EQ(comment->GetDate(), 1700000000);
    EXPECT_TRUE(comment->IsResolved());
    // The id is taken: the first comment stays.
    EXPECT_EQ(comments.AddComment(bob, 4), nullptr);
    EXPECT_EQ(comments.FindComment(4)->GetAuthor(), ann);

    // Paragraphs separated by single line feeds, none before the first text:
    // an empty first paragraph, one of one run, one of two.
    ASSERT_NE(comment->GetContent(), nullptr);
    const StyleHandle style = document.StyleManager().NewTextStyle();
    SimpleGroup& content = *comment->GetContent();
    content.AddChild<SimpleParagraph>(ChildPosition::End());
    content.AddChild<SimpleParagraph>(ChildPosition::End())->InsertTextRun("one", style, ChildPosition::End());
    SimpleParagraph* two = content.AddChild<SimpleParagraph>(ChildPosition::End());
    two->InsertTextRun("two", style, ChildPosition::End());
    two->InsertTextRun("parts", style, ChildPosition::End());
    // The empty first paragraph adds no line feed because no text precedes it. One feed separates
    // "one" from the next paragraph, whose two runs are joined with nothing between them.
    EXPECT_EQ(comment->Text(), "one\ntwoparts");

    // One reaction per author; removing it lets the author react again.
    ASSERT_NE(comment->AddReaction(bob, 5, 1), nullptr);
    // Bob already has a reaction, so the second is refused even though its date and last argument
    // differ.
    EXPECT_EQ(comment->AddReaction(bob, 6, 2), nullptr);
    ASSERT_NE(comment->AddReaction(ann, 7, 1), nullptr);
    EXPECT_TRUE(comment->RemoveReaction(bob));
    EXPECT_FALSE(comment->RemoveReaction(bob));
    ASSERT_EQ(comment->Reactions().size(), 1u);
    EXPECT_EQ(comment->Reactions()[0].m_author, ann);
    // With Bob's old reaction gone he may react again. The new one goes to the end of the list,
    // behind Ann's, and carries the new date, 8.
    EXPECT_NE(comment->AddReaction(bob, 8, 3), nullptr);
    EXPECT_EQ(comment->Reactions().back().m_date, 8);

    // A comment's thread: its own with replies, else its parent's.
    CommentBase* reply = comments.AddComment(bob, 5);
    // Without a parent and without replies a comment belongs to no thread, so the answer is null
    // and not the comment itself.
    EXPECT_EQ(reply->Thread(), nullptr);
    ASSERT_TRUE(comment->AddReply(reply));
    EXPECT_EQ(comment->Thread(), comment);
    EXPECT_EQ(reply->Thread(), comment);
}

TEST(TrackChangesComments, IdsAuthorsAndOrder) {
    // These tests pass no provider: ids, authors, order and replies are expected to work without a
    // document.
    SimpleCommentManager comments(nullptr);
    EXPECT_EQ(comments.NextCommentId(), 0);
    ASSERT_NE(comments.AddComment(7), nullptr);
    ASSERT_NE(comments.AddComment(3), nullptr);
    EXPECT_EQ(comments.AddComment(7), nullptr);
    // The next id is the largest one in use plus one, 7 + 1, although 3 was added last. An empty
    // manager starts at 0.
    EXPECT_EQ(comments.NextCommentId(), 8);
    const std::vector<CommentBase*> listed = comments.ListComments();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]->GetCommentId(), 3);
    EXPECT_EQ(listed[1]->GetCommentId(), 7);
    EXPECT_EQ(comments.FindComment(5), nullptr);

    iAuthorManager::Author* ann = comments.FindOrAddAuthor("Ann");
    iAuthorManager::Author* bob = comments.FindOrAddAuthor("Bob");
    // This author is made outside the manager and has Ann's id but another name, to show that
    // entries are matched by id and not by name or pointer.
    iAuthorManager::Author same_id_as_ann(ann->GetAuthorId(), "other");
    CommentBase* c = comments.FindComment(3);
    c->AddAuthorEntry(ann);
    c->AddAuthorEntry(bob);
    c->AddAuthorEntry(ann);
    // The entries are Ann, Bob, Ann. One removal takes out just the first match, which leaves Bob,
    // Ann in that order.
    EXPECT_TRUE(c->RemoveAuthorEntry(&same_id_as_ann));
    ASSERT_EQ(c->GetAuthorEntries().size(), 2u);
    EXPECT_EQ(c->GetAuthorEntries()[0], bob);
    EXPECT_EQ(c->GetAuthorEntries()[1], ann);
    EXPECT_FALSE(c->RemoveAuthorEntry(comments.FindOrAddAuthor("Cy")));

    comments.RemoveComment(7);
    // With 7 gone the largest id is 3, so the next is 4: ids of removed comments can be given out
    // again.
    EXPECT_EQ(comments.NextCommentId(), 4);
    // The largest id plus one does not wrap.
    comments.AddComment(INT_MAX);
    // The addition is done in 64 bits; in a 32-bit int, INT_MAX + 1 would overflow.
    EXPECT_EQ(comments.NextCommentId(), Int64(INT_MAX) + 1);
}

TEST(TrackChangesComments, RepliesGatherAtTheRootAndLoopsAreRefused) {
    SimpleCommentManager comments(nullptr);
    CommentBase* root = comments.AddComment(1);
    CommentBase* first = comments.AddComment(2);
    CommentBase* second = comments.AddComment(3);
    ASSERT_TRUE(root->AddReply(first));
    // A reply to a reply lands under the root; both see the same list.
    ASSERT_TRUE(first->AddReply(second));
    // The order is that of adding. The second reply was added through the first, yet it sits
    // beside it in the root's list, so threads are one level deep.
    EXPECT_EQ(root->GetReplies(), (std::vector<iComment*>{first, second}));
    EXPECT_EQ(second->GetReplies(), root->GetReplies());
    EXPECT_EQ(second->GetParentThread(), root);

    // The root is already above this comment, so making it a reply would close a circle of
    // parents.
    EXPECT_FALSE(second->AddReply(root));  // would loop
    EXPECT_FALSE(root->AddReply(root));
    EXPECT_FALSE(root->AddReply(first));  // already in the thread
    EXPECT_FALSE(root->AddReply(nullptr));
    EXPECT_EQ(root->GetReplies().size(), 2u);

    // Parent links set by hand into a loop: asking for replies ends.
    CommentBase* a = comments.AddComment(10);
    CommentBase* b = comments.AddComment(11);
    a->SetParentThread(b);
    b->SetParentThread(a);
    // Each comment has the other as its parent, so a climb to the root would never end by itself.
    // It must stop and give an empty list, and a reply to such a comment is refused.
    EXPECT_TRUE(a->GetReplies().empty());
    EXPECT_FALSE(a->AddReply(comments.AddComment(12)));
}

TEST(TrackChangesComments, RemovedCommentsLeaveTheirThreads) {
    SimpleCommentManager comments(nullptr);
    CommentBase* root = comments.AddComment(1);
    ASSERT_TRUE(root->AddReply(comments.AddComment(2)));
    ASSERT_TRUE(root->AddReply(comments.AddComment(3)));
    // Removing a reply must also take it off the root's list, or that list would keep a pointer to
    // a comment that is gone.
    comments.RemoveComment(2);
    ASSERT_EQ(root->GetReplies().size(), 1u);
    EXPECT_EQ(root->GetReplies()[0]->GetCommentId(), 3);

    // Removing the root leaves its replies as roots of their own.
    comments.RemoveComment(1);
    CommentBase* orphan = comments.FindComment(3);
    ASSERT_NE(orphan, nullptr);
    // The parent link has to be cleared along with the root; a reply must not keep pointing to a
    // removed comment.
    EXPECT_EQ(orphan->GetParentThread(), nullptr);
    EXPECT_TRUE(orphan->GetReplies().empty());
    comments.RemoveComment(99);  // absent: nothing happens
    EXPECT_EQ(comments.ListComments().size(), 1u);
}

}  // namespace
}  // namespace kzr::Layout

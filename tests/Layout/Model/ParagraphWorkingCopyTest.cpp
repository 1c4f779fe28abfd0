// Paragraphs in pagination: their working copies (hidden, joined over a
// deleted paragraph mark, list labels before the content), lists through the
// document, structure ids, validation and picture bullets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/BinaryKeyValueSerializer.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/MutableLeafElements.h"
#include "Layout/Model/MutableParagraph.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/ListManager.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {
namespace {

// The working chain as "run:text", "sig:kind", "null", one word each; the
// walk makes every element mutable, as placement would.
std::string WorkingChain(iConstElement* element, PaginationContext& context) {
    std::string out;
    // The step limit turns a chain that loops into a failed comparison instead of a hanging test.
    for (UInt32 steps = 0; element && steps < 64; ++steps) {
        // The returned copy takes the element's place in the walk, as it may be a different
        // object. A null result ends the chain.
        if (!element->IsMutable()) element = element->AsMutable(nullptr, context);
        if (!element) break;
        if (!out.empty()) out += " ";
        if (element->IsKind(MutableTextRun::kTypeId)) {
            const std::string_view text = static_cast<MutableTextRun*>(element)->Text();
            out += "run:" + std::string(text);
        } else if (element->IsKind(MutableSignal::kTypeId)) {
            out += "sig:" + std::to_string(static_cast<MutableSignal*>(element)->GetKind());
        } else if (element->IsKind(NullElement::kTypeId)) {
            out += "null";
        } else {
            out += "?";
        }
        // The cast relies on the conversion at the top of the loop: whatever gets here is already
        // mutable.
        element = static_cast<iMutableElement*>(element)->MutableNext(context);
    }
    return out;
}

// Each test gets a fresh document, pools and context. Helpers append to that one document, so the
// order of the calls in a test is the document order, and with it the numbering order.
class ParagraphWorkingCopyTest : public ::testing::Test {
protected:
    // m_context has already been built over m_core when this body runs; the pools must be set
    // here, before a test makes its first working copy.
    ParagraphWorkingCopyTest() { m_core.m_pools = &m_pools; }

    // Appends a paragraph with one child per string: "#4" inserts signal 4, other strings become
    // text runs. A text run therefore cannot start with '#'. An empty list gives a paragraph
    // without children.
    SimpleParagraph& Paragraph(std::initializer_list<const char*> texts) {
        SimpleParagraph& p = m_document.AddParagraph();
        for (const char* text : texts) {
            if (text[0] == '#')
                p.InsertSignal(std::atoi(text + 1), ChildPosition::End());
            else
                p.InsertTextRun(text, m_style, ChildPosition::End());
        }
        return p;
    }
    // An ordered list style whose level 0 labels "{0}." with the separator.
    StyleHandle ListStyle(const char* separator) {
        StyleHandle handle = m_document.StyleManager().NewListStyle();
        iListStyle::iLevel& level = handle.ListStyle()->GetOrCreateLevel(0);
        level.SetOrdered(true);
        level.SetFormat("{0}.");
        level.SetSeparator(separator);
        return handle;
    }
    // Starts from a new first working element on every call, so repeated calls on one paragraph
    // show changes to options, labels and styles made in between.
    std::string ContentChain(SimpleParagraph& p) { return WorkingChain(p.CreateFirstMutable(m_context), m_context); }

    // The order of these members matters, as they are initialised from top to bottom: m_style
    // comes out of m_document, and m_context refers to m_core. Destruction runs the other way, so
    // the context goes before the pools.
    SimpleFlowDocument m_document;
    StyleHandle m_style = m_document.StyleManager().NewTextStyle();
    PoolManagerSet m_pools;
    PaginationContextCore m_core;
    PaginationContext m_context{m_core};
};

// The tab separator shows up as "sig:2" between label and content. All items join list 7, so each
// expected number depends on the items added before it.
TEST_F(ParagraphWorkingCopyTest, ListLabelsStandBeforeTheContent) {
    const StyleHandle list = ListStyle("\t");
    SimpleParagraph& first = Paragraph({"one"});
    first.MakeListItemInfo(7, list);
    SimpleParagraph& second = Paragraph({"two"});
    second.MakeListItemInfo(7, list);
    EXPECT_EQ(ContentChain(first), "run:1. sig:2 run:one");
    EXPECT_EQ(ContentChain(second), "run:2. sig:2 run:two");

    // A suppressed number shows no label (and is not counted); an empty
    // item shows the label alone.
    second.GetListItemInfo()->SetNumberSuppressed(true);
    EXPECT_EQ(ContentChain(second), "run:two");
    SimpleParagraph& empty = Paragraph({});
    empty.MakeListItemInfo(7, list);
    // Still number 2, although it is the third paragraph of the list, because the suppressed one
    // before it is not counted.
    EXPECT_EQ(ContentChain(empty), "run:2. sig:2");

    // After a leading page break: the label follows the break, unless only
    // markers come after it.
    SimpleParagraph& broken = Paragraph({"#4", "text"});
    broken.MakeListItemInfo(7, list);
    EXPECT_EQ(ContentChain(broken), "sig:4 run:3. sig:2 run:text");
    SimpleParagraph& marked = Paragraph({"#4", "#8", "#9"});
    marked.MakeListItemInfo(7, list);
    // Signals 8 and 9 are the markers here: with nothing else behind the break, the item shows no
    // label at all.
    EXPECT_EQ(ContentChain(marked), "sig:4 sig:8 sig:9");
}

// One inserted item ahead of two others makes the numbers before and after the change differ, and
// each markup mode must pick the right ones.
TEST_F(ParagraphWorkingCopyTest, ChangedLabelsByMarkupMode) {
    const StyleHandle list = ListStyle("\t");
    std::vector<SimpleParagraph*> items;
    for (const char* text : {"a", "b", "c"}) {
        items.push_back(&Paragraph({text}));
        items.back()->MakeListItemInfo(20, list);
    }
    SimpleTrackChangesManager& changes = m_document.TrackChangesManager();
    // The change is added after the items joined their list, so the list is marked dirty before a
    // label is read.
    changes.AddChange(e_change_insertion, items[0], changes.FindOrAddAuthor("Ann"), 1);
    m_document.ListManager().FindList(20)->MarkDirty();
    // Now 1. 2. 3.; before the insertion b and c were 1. and 2.
    struct Case {
        // `inserted` is the chain expected of item a and `changed` that of item b. Mode 0 shows
        // the state before the change, mode 1 the state after it, and mode 2 both. In mode 2, b
        // has "1." and "2." while a has only its new label, having had none before.
        Int32 mode;
        const char* inserted;
        const char* changed;
    } const cases[] = {
        {0, "run:a", "run:1. sig:2 run:b"},
        {1, "run:1. sig:2 run:a", "run:2. sig:2 run:b"},
        {2, "run:1. sig:2 run:a", "run:1. run:2. sig:2 run:b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        m_document.PaginationOptions().SetTrackedChangesMode(c.mode);
        EXPECT_EQ(ContentChain(*items[0]), c.inserted);
        EXPECT_EQ(ContentChain(*items[1]), c.changed);
    }
    // In mode 2 the old label is struck through, the new one underlined.
    iConstElement* old_label = items[1]->CreateFirstMutable(m_context);
    ASSERT_TRUE(old_label && old_label->IsKind(MutableTextRun::kTypeId));
    EXPECT_TRUE(old_label->GetTextStyle()->GetStrikeThrough());
    // Mode 2 is still set from the last case, so the old label comes first and the new one
    // directly follows it.
    const iConstElement* new_label = old_label->Next();
    ASSERT_TRUE(new_label && new_label->IsKind(MutableTextRun::kTypeId));
    EXPECT_EQ(new_label->GetTextStyle()->GetUnderlineStyle(), 2);
}

// The second argument selects the variant: 0 is the label's own style, 1 that of an inserted label
// and 2 that of a deleted one. Bold is set on the paragraph only, so finding it in a label proves
// inheritance.
TEST_F(ParagraphWorkingCopyTest, LabelStylesInheritAndMarkChanges) {
    SimpleParagraph& p = Paragraph({"text"});
    p.GetStyleHandle().ParagraphStyle()->SetDisplayRtl(true);
    p.GetStyleHandle().ParagraphStyle()->SetBold(true);
    SimpleListItemInfo& info = *p.MakeListItemInfo(3, ListStyle("\t"));
    const iTextStyle* own = p.LabelTextStyle(info, 0);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->GetBold());  // from the paragraph
    EXPECT_TRUE(own->GetRightToLeft());
    EXPECT_EQ(p.LabelTextStyle(info, 0), own);  // made once

    SimpleTrackChangesManager& changes = m_document.TrackChangesManager();
    // Registering another author ahead of "second" means the colour check below is not made with
    // the first author in the document.
    changes.FindOrAddAuthor("first");
    iAuthorManager::Author* author = changes.FindOrAddAuthor("second");
    changes.AddChange(e_change_insertion, &p, author, 9);
    const iTextStyle* inserted = p.LabelTextStyle(info, 1);
    EXPECT_EQ(inserted->GetColor().argb, author->GetColor());
    EXPECT_EQ(inserted->GetUnderlineStyle(), 2);
    EXPECT_TRUE(inserted->GetBold());
    const iTextStyle* deleted = p.LabelTextStyle(info, 2);
    EXPECT_TRUE(deleted->GetStrikeThrough());
    EXPECT_EQ(deleted->GetUnderlineStyle(), 0);

    // The separator never carries the label's underline, but for a new
    // label's marking.
    EXPECT_EQ(p.SeparatorTextStyle(info, 0), own);
    p.LabelTextStyle(info, 0);
    // Underlines the label's style object in place. Until now the separator shared that object;
    // from here it must get a style without the underline, while the inserted variant goes on
    // sharing the label's.
    const_cast<iTextStyle*>(own)->SetUnderlineStyle(2);
    EXPECT_EQ(p.SeparatorTextStyle(info, 0)->GetUnderlineStyle(), 0);
    EXPECT_EQ(p.SeparatorTextStyle(info, 1), inserted);
}

// Covers two ways a paragraph gives way in the working copy: hidden outright, or joined to the
// next one because its mark is deleted. A hidden paragraph yields a NullElement, not a null
// pointer.
TEST_F(ParagraphWorkingCopyTest, HiddenParagraphsAndDeletedMarks) {
    SimpleParagraph& hidden = Paragraph({"gone"});
    hidden.SetFlags(ElementFlags::kHiddenToo);
    iMutableElement* copy = hidden.AsMutable(nullptr, m_context);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsKind(NullElement::kTypeId));

    // A deleted paragraph mark hidden in the view after the changes joins
    // the next paragraph, whose style then holds.
    SimpleParagraph& first = Paragraph({"first "});
    SimpleParagraph& second = Paragraph({"second"});
    SimpleTrackChangesManager& changes = m_document.TrackChangesManager();
    changes.AddChange(e_change_deletion, &first, changes.FindOrAddAuthor("a"), 1);
    m_document.PaginationOptions().SetTrackedChangesMode(1);
    // Joining is the work of AsMutable. CreateFirstMutable, used by ContentChain, still gives this
    // paragraph's own content alone.
    EXPECT_EQ(ContentChain(first), "run:first ");
    auto* joined = static_cast<MutableParagraph*>(first.AsMutable(nullptr, m_context));
    ASSERT_NE(joined, nullptr);
    ASSERT_TRUE(joined->IsKind(MutableParagraph::kTypeId));
    // The source of the joined copy is the second paragraph, although the copy was asked of the
    // first.
    EXPECT_EQ(joined->GetSource(), &second);
    ASSERT_NE(joined->Builder(), nullptr);
    // The two blanks are intended: one ends the text "first ", the other separates the words of
    // the chain.
    EXPECT_EQ(WorkingChain(joined->Builder()->FirstChild(), m_context), "run:first  run:second");

    // An empty paragraph whose deleted mark is hidden is itself hidden.
    SimpleParagraph& empty = Paragraph({});
    changes.AddChange(e_change_deletion, &empty, changes.FindOrAddAuthor("a"), 1);
    // Whether the paragraph is skipped depends on the markup mode in the context. Without a
    // context the deleted mark does not hide it.
    EXPECT_TRUE(empty.IsSkipped(&m_context));
    EXPECT_FALSE(empty.IsSkipped(nullptr));
    EXPECT_TRUE(empty.AsMutable(nullptr, m_context)->IsKind(NullElement::kTypeId));

    // In the view before the changes the mark stands: no joining.
    m_document.PaginationOptions().SetTrackedChangesMode(0);
    auto* alone = static_cast<MutableParagraph*>(first.AsMutable(nullptr, m_context));
    EXPECT_EQ(alone->GetSource(), &first);
    EXPECT_EQ(WorkingChain(alone->Builder()->FirstChild(), m_context), "run:first ");
}

// Follows list membership through joining, moving, leaving and returning, checked by the member
// count of list 5.
TEST_F(ParagraphWorkingCopyTest, ListsComeFromTheDocument) {
    const StyleHandle list = ListStyle("");
    SimpleParagraph& a = Paragraph({"a"});
    SimpleParagraph& b = Paragraph({"b"});
    a.MakeListItemInfo(5, list);
    // A new list takes the id after the highest in use: with list 5 present b gets 6, and then c
    // gets 7.
    EXPECT_EQ(b.MakeListItemInfoInNewList(list)->GetListId(), 6);
    SimpleParagraph& c = Paragraph({"c"});
    EXPECT_EQ(c.MakeListItemInfoInNewList(list)->GetListId(), 7);
    // A new membership replaces the old one and moves the paragraph.
    b.MakeListItemInfo(5, list);
    iList* five = m_document.ListManager().FindList(5);
    ASSERT_NE(five, nullptr);
    UInt32 count = 0;
    five->GetParagraphs(count);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(b.GetListItemInfo()->GetLabel().ToString().c_str(), "2.");
    // Leaving the list keeps the item info on the paragraph, which is how AddToList can put it
    // back without being given an id. RemoveListItemInfo ends the membership and drops the info as
    // well.
    b.RemoveFromList();
    five->GetParagraphs(count);
    EXPECT_EQ(count, 1u);
    b.AddToList();
    five->GetParagraphs(count);
    EXPECT_EQ(count, 2u);
    b.RemoveListItemInfo();
    EXPECT_FALSE(b.HasListItemInfo());
    five->GetParagraphs(count);
    EXPECT_EQ(count, 1u);
}

// A clone and a read-back copy must both become real members of list 9, not just carry its id.
TEST_F(ParagraphWorkingCopyTest, ListItemsCopyAndReadBackIntoTheirList) {
    SimpleParagraph& item = Paragraph({"x"});
    item.MakeListItemInfo(9, ListStyle(""));
    item.GetListItemInfo()->SetLevel(2);
    item.GetListItemInfo()->SetRestartNumbering(true);

    auto* clone = static_cast<SimpleParagraph*>(item.CloneInto(m_document.CurrentSection(), 0, ChildPosition::End()));
    ASSERT_NE(clone, nullptr);
    ASSERT_TRUE(clone->HasListItemInfo());
    EXPECT_EQ(clone->GetListItemInfo()->GetListId(), 9);
    EXPECT_EQ(clone->GetListItemInfo()->GetLevel(), 2);
    EXPECT_TRUE(clone->GetListItemInfo()->GetRestartNumbering());

    // The written membership names its list; read back it joins that list.
    BinaryKeyValueSerializer blob;
    {
        InliningTreeSerializer out(blob);
        // Children are left out, so the blob holds only the paragraph's own properties, membership
        // included. The serializer's scope closes before the bytes are read.
        item.WriteProperties(out, WriteFlags::kNoChildren);
    }
    SimpleParagraph& read = Paragraph({});
    ReplayChangeBlob(blob.GetBytes(), read);
    ASSERT_TRUE(read.HasListItemInfo());
    EXPECT_EQ(read.GetListItemInfo()->GetListId(), 9);
    EXPECT_EQ(read.GetListItemInfo()->GetLevel(), 2);
    UInt32 count = 0;
    m_document.ListManager().FindList(9)->GetParagraphs(count);
    // The three members are the item itself, its clone and the paragraph read back.
    EXPECT_EQ(count, 3u);
}

// A tracked formatting change by Ann read into the paragraph; with a list id
// the paragraph was a member of that list before the change.
void ReplayFormattingChange(SimpleParagraph& paragraph, Int32 list_before) {
    // Builds the nested form by hand: a tracked change with author and date, and inside it the
    // list info with its id. With kNoListId the inner object is left out entirely, which stands
    // for a paragraph that was in no list.
    BinaryKeyValueSerializer blob;
    blob.StartObjectAtIndex(Prop::TrackedStyleChange);
    blob.PutStringAtIndex(Prop::Author, "Ann");
    blob.PutDoubleAtIndex(Prop::Date, 3);
    if (list_before != SimpleListItemInfo::kNoListId) {
        blob.StartObjectAtIndex(Prop::ListInfo);
        blob.PutDoubleAtIndex(Prop::ListId, list_before);
        blob.EndObject();
    }
    blob.EndObject();
    ReplayChangeBlob(blob.GetBytes(), paragraph);
}

// List 11 must exist before the change is read, hence the first paragraph.
TEST_F(ParagraphWorkingCopyTest, TheMembershipBeforeAChangeIsReadAndLabelled) {
    SimpleParagraph& other = Paragraph({"first"});
    other.MakeListItemInfo(11, ListStyle("\t"));
    // A paragraph whose property change took it out of list 11.
    SimpleParagraph& changed = Paragraph({"second"});
    ReplayFormattingChange(changed, 11);
    // HasListItemInfo reports the present membership only. EffectiveListItemInfo also finds the
    // one from before the change.
    EXPECT_FALSE(changed.HasListItemInfo());
    const SimpleListItemInfo* before = changed.EffectiveListItemInfo();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->GetListId(), 11);
    // The paragraph is still a member of the list it left.
    UInt32 count = 0;
    m_document.ListManager().FindList(11)->GetParagraphs(count);
    EXPECT_EQ(count, 2u);
}

// A tracked formatting change between two items: the item counts with its
// membership before the change in the numbering without changes, and its
// label is new or gone only when the change brought it in or took it out.
TEST_F(ParagraphWorkingCopyTest, ListCountersReadTheMembershipBeforeAFormattingChange) {
    // `label` and `change` are expected of the middle paragraph, `next_label` and `next_previous`
    // of the one after it. An empty `next_previous` means its number is the same with and without
    // the change.
    struct Case {
        const char* name;
        bool member_before, member_after;
        const char* label;
        ListLabelChange change;
        const char* next_label;
        const char* next_previous;
    };
    // In "left the list" the third paragraph is now "2." but was "3." while the middle one still
    // counted. In "entered the list" it is the reverse: "3." now, "2." before.
    const Case cases[] = {
        {"formatting only", true, true, "2.", ListLabelChange::eNone, "3.", ""},
        {"left the list", true, false, "2.", ListLabelChange::eDeleted, "2.", "3."},
        {"entered the list", false, true, "2.", ListLabelChange::eInserted, "3.", "2."},
    };
    Int32 id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;  // a list of its own per case
        const StyleHandle list = ListStyle("\t");
        SimpleParagraph& a = Paragraph({"a"});
        a.MakeListItemInfo(id, list);
        SimpleParagraph& b = Paragraph({"b"});
        // The membership before the change is read first and the present one added after it, so
        // when both exist they name the same list.
        ReplayFormattingChange(b, c.member_before ? id : SimpleListItemInfo::kNoListId);
        if (c.member_after) b.MakeListItemInfo(id, list);
        SimpleParagraph& next = Paragraph({"c"});
        SimpleListItemInfo& after = *next.MakeListItemInfo(id, list);
        EXPECT_EQ(after.GetLabel().ToString(), c.next_label);
        EXPECT_EQ(after.GetPreviousLabel(), c.next_previous);
        // For the item that left, the membership before the change is the only one there is, so
        // the effective info is asked for instead of the present one.
        auto* item = const_cast<SimpleListItemInfo*>(b.EffectiveListItemInfo());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetLabel().ToString(), c.label);
        EXPECT_EQ(item->GetLabelChange(), c.change);
        EXPECT_EQ(a.GetListItemInfo()->GetLabel().ToString(), "1.");
    }
}

// The line break in the link's text splits it into several working elements, and each run and
// signal among them must carry the target.
TEST_F(ParagraphWorkingCopyTest, LinkTargetsReachEveryWorkingRunAndSignalOfALink) {
    SimpleParagraph& p = Paragraph({});
    p.AddChild<SimpleHyperLinkTextRun>(ChildPosition::End(), m_style, StringRef("go\nthere"),
                                       StringRef("https://x.example/"));
    p.InsertTextRun("plain", m_style, ChildPosition::End());
    iConstElement* element = p.FirstChild()->AsMutable(nullptr, m_context);
    // What the link made carries its target (runs as their link, signals as
    // their text); the plain run after it carries none.
    std::vector<std::string> links;
    for (UInt32 steps = 0; element && element->IsMutable() && steps < 16; ++steps) {
        if (element->IsKind(MutableTextRun::kTypeId)) {
            auto* run = static_cast<MutableTextRun*>(element);
            links.push_back(std::string(run->Text()) + "=" + run->LinkTarget());
        } else if (element->IsKind(MutableSignal::kTypeId)) {
            links.push_back("signal=" + static_cast<MutableSignal*>(element)->GetText().ToString());
        }
        element = static_cast<iMutableElement*>(element)->MutableNext(m_context);
    }
    // At least one linked element and the plain run are needed; with fewer, the loop below would
    // check nothing and back() could be called on an empty vector.
    ASSERT_GE(links.size(), 2u) << testing::PrintToString(links);
    for (std::size_t i = 0; i + 1 < links.size(); ++i)
        EXPECT_NE(links[i].find("=https://x.example/"), std::string::npos) << links[i];
    EXPECT_EQ(links.back(), "plain=");
}

// The outline level picks the tag: 9 gives "P" and 0 gives "H1". The argument is put in front of
// the tag, as in "#P".
TEST_F(ParagraphWorkingCopyTest, StructureIdsAndPlainText) {
    SimpleParagraph& body = Paragraph({"x"});
    body.SetParagraphId(12);
    body.GetStyleHandle().ParagraphStyle()->SetOutlineLevel(9);
    EXPECT_EQ(body.StructureIdText("#"), "<<#P::12>>");
    SimpleParagraph& heading = Paragraph({"Intro", "#2", "duction", "#8"});
    heading.SetParagraphId(3);
    heading.GetStyleHandle().ParagraphStyle()->SetOutlineLevel(0);
    // A heading also appends its text, in which signal 2 becomes a blank and signal 8 leaves
    // nothing.
    EXPECT_EQ(heading.StructureIdText(""), "<<H1::3>> Intro duction");
    heading.MakeListItemInfo(4, ListStyle(""));
    heading.GetListItemInfo()->SetLevel(0);
    // In a list, the part between the colons names an ordered list, level 0 and list id 4, and the
    // label "1." precedes the text. Outside a list that part is empty.
    EXPECT_EQ(heading.StructureIdText(""), "<<H1:OL|0_4:3>> 1.Intro duction");
}

// A nested paragraph is accepted only when the outer paragraph's style has a tab stop.
TEST_F(ParagraphWorkingCopyTest, NestedParagraphsNeedTabStops) {
    SimpleParagraph& outer = Paragraph({"a"});
    SimpleParagraph* inner = outer.AddChildParagraph();
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->GetStyleHandle() == outer.GetStyleHandle());
    inner->InsertTextRun("b", m_style, ChildPosition::End());
    ElementMessages messages;
    EXPECT_FALSE(outer.CollectPlainRuns(&messages));
    // The second call fails again but must not repeat the message, so the count stays at one.
    EXPECT_FALSE(outer.CollectPlainRuns(&messages));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Have a nested paragraphwithout tabs: malformed flow document");
    EXPECT_FALSE(m_document.Validate(nullptr));
    Tab tab;
    tab.SetPosition(720);
    outer.GetStyleHandle().ParagraphStyle()->AddTab(tab);
    // Adding the tab stop alone makes the same paragraph valid. The earlier message stays in the
    // collection, so the count is still one.
    EXPECT_TRUE(outer.CollectPlainRuns(&messages));
    EXPECT_EQ(messages.size(), 1u);
}

// The extents are given as left, up, right, down. Up and right shrink by the same factor, so the
// square stays square: both go from 800 to 378 for a 10 pt font.
TEST(PictureBullet, ScaledToTheLabelFontAndLeftAloneWithoutHeight) {
    BulletExtents square{0, 800, 800, 0};  // 20 pt square
    EXPECT_TRUE(ScaleBulletToFont(square, 10));
    EXPECT_EQ(square.m_up, 378);
    EXPECT_EQ(square.m_right, 378);
    EXPECT_EQ(square.m_left, 0);
    EXPECT_EQ(square.m_down, 0);
    // No height: no scale to compute; the box keeps its size.
    BulletExtents flat{0, 0, 800, 0};
    EXPECT_FALSE(ScaleBulletToFont(flat, 10));
    EXPECT_EQ(flat.m_up, 0);
    EXPECT_EQ(flat.m_right, 800);
    // Up and down cancel out, 400 + (-400) = 0, so this box has no height either, although neither
    // extent is zero.
    BulletExtents cancelling{0, 400, 800, -400};
    EXPECT_FALSE(ScaleBulletToFont(cancelling, 10));
    EXPECT_EQ(cancelling.m_right, 800);
}

}  // namespace
}  // namespace kzr::Layout

// Lists of a flow document: identifiers, members in document order, labels
// per level (with their bounds) and the display label's change marks.
#include "Layout/Style/ListManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "Common/JsonSerializer.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/ListCounters.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {
namespace {

// Builds paragraphs, lists and styles for the tests below. Lists made through m_lists are apart
// from the document's own list manager, which only the header and footer test uses, while the
// styles and paragraphs belong to m_document.
class ListManagerTest : public ::testing::Test {
protected:
    SimpleParagraph* Para(iContentNode& parent) { return parent.AddChild<SimpleParagraph>(ChildPosition::End()); }
    // Puts a paragraph into a list by giving it a new item info. An info the paragraph already had
    // is replaced, which also takes it out of its former list. The returned pointer belongs to the
    // paragraph and ends with its item info.
    SimpleListItemInfo* Join(SimpleParagraph* p, iList* list, Int32 level = 0) {
        p->SetListItemInfo(std::make_unique<SimpleListItemInfo>(list, p));
        p->GetListItemInfo()->SetLevel(level);
        return p->GetListItemInfo();
    }
    // An ordered style whose level i has the template formats[i].
    StyleHandle OrderedStyle(const std::vector<std::string>& formats) {
        StyleHandle handle = m_document.StyleManager().NewListStyle();
        // Levels are created from 0 upwards, so an empty vector leaves a style without levels.
        for (UInt32 i = 0; i < formats.size(); ++i) {
            iListStyle::iLevel& level = handle.ListStyle()->GetOrCreateLevel(i);
            level.SetOrdered(true);
            level.SetFormat(formats[i]);
        }
        return handle;
    }
    // Copies the list's own array, so a result can be compared as a whole and does not depend on
    // later changes to the list.
    std::vector<SimpleParagraph*> Members(const iList& list) {
        UInt32 count = 0;
        SimpleParagraph* const* members = list.GetParagraphs(count);
        return std::vector<SimpleParagraph*>(members, members + count);
    }

    SimpleFlowDocument m_document;
    // Destroyed before the document: the lists let go of live paragraphs.
    SimpleListManager m_lists;
};

TEST_F(ListManagerTest, IdentifiersFollowTheGreatest) {
    EXPECT_EQ(m_lists.CreateList({})->GetId(), 1);
    // An identifier given from outside moves the sequence on: after 1 and 5 the next list created
    // is 6, and the gap at 4 is not filled.
    m_lists.GetOrCreateList(nullptr, {}, 5);
    EXPECT_EQ(m_lists.CreateList({})->GetId(), 6);
    EXPECT_NE(m_lists.FindList(5), nullptr);
    EXPECT_EQ(m_lists.FindList(4), nullptr);
    m_lists.RemoveList(m_lists.FindList(5));
    EXPECT_EQ(m_lists.FindList(5), nullptr);
    // A document's identifier at the top of the range must not wrap onto a
    // negative one or replace a list.
    iList* top = m_lists.GetOrCreateList(nullptr, {}, INT32_MAX);
    // Nothing lies above INT32_MAX, so the test asks only for a positive identifier and a list
    // other than the existing one, not for a particular number.
    iList* next = m_lists.CreateList({});
    EXPECT_NE(next, top);
    EXPECT_GT(next->GetId(), 0);
    EXPECT_EQ(m_lists.FindList(INT32_MAX), top);
}

TEST_F(ListManagerTest, MembersStayInDocumentOrder) {
    SimpleGroup& root = m_document.RootNode();
    SimpleParagraph* a = Para(root);
    SimpleParagraph* b = Para(root);
    SimpleParagraph* c = Para(root);
    SimpleList* list = m_lists.GetOrCreateList(nullptr, OrderedStyle({"{0}."}), 1);
    // Joined as a, c, b, so that order of joining and order in the document differ.
    Join(a, list);
    Join(c, list);
    Join(b, list);
    EXPECT_EQ(Members(*list), (std::vector<SimpleParagraph*>{a, b, c}));
    list->Renumber();
    EXPECT_FALSE(list->IsDirty());
    // Adding a member again neither lists it twice nor makes a clean list dirty.
    list->AddParagraph(a);
    EXPECT_FALSE(list->IsDirty());
    EXPECT_EQ(Members(*list).size(), 3u);

    // In separate containers the order comes from a walk of the document; a
    // paragraph before every member becomes the first.
    SimpleGroup* g1 = root.AddChild<SimpleGroup>(ChildPosition::End());
    SimpleGroup* g2 = root.AddChild<SimpleGroup>(ChildPosition::End());
    SimpleGroup* g3 = root.AddChild<SimpleGroup>(ChildPosition::End());
    SimpleParagraph* x = Para(*g1);
    SimpleParagraph* y = Para(*g2);
    SimpleParagraph* z = Para(*g3);
    SimpleList* other = m_lists.GetOrCreateList(nullptr, OrderedStyle({"{0}."}), 2);
    Join(z, other);
    Join(x, other);
    Join(y, other);
    // The paragraph a still belongs to the first list here. Its new item info moves it, which is
    // why the first list is left with b and c below, and x, now behind a, is numbered 2.
    Join(a, other);
    EXPECT_EQ(Members(*other), (std::vector<SimpleParagraph*>{a, x, y, z}));
    EXPECT_EQ(Members(*list), (std::vector<SimpleParagraph*>{b, c}));
    EXPECT_EQ(x->GetListItemInfo()->GetLabel().ToString(), "2.");

    // A paragraph no walk meets is not taken; its item info must not keep a
    // pointer to the list once the list is gone.
    auto loose = std::make_unique<SimpleParagraph>(static_cast<iContentNodeBase&>(*g1));
    SimpleListItemInfo* stray = Join(loose.get(), list);
    EXPECT_EQ(Members(*list).size(), 2u);
    // This info has a list but no paragraph, so the list can't reach it through its members; it
    // must still lose its pointer when the list is removed.
    SimpleListItemInfo detached(list);
    m_lists.RemoveList(list);
    EXPECT_FALSE(stray->HasList());
    EXPECT_FALSE(detached.HasList());
    EXPECT_TRUE(stray->GetLabel().ToString().empty());
    // Removing a list takes the item info away from its members, while the stray info, whose
    // paragraph was no member, stays and merely has no list.
    EXPECT_FALSE(b->HasListItemInfo());

    // Leaving: the item info's end removes the paragraph and renumbers.
    y->ClearListItemInfo();
    EXPECT_EQ(Members(*other), (std::vector<SimpleParagraph*>{a, x, z}));
    // With y gone, z moves from fourth place to third, and reading its label is enough to see the
    // new number.
    EXPECT_EQ(z->GetListItemInfo()->GetLabel().ToString(), "3.");
}

TEST_F(ListManagerTest, LabelsPerLevel) {
    // One list per case: formats and levels go in, labels are what the items must show in the same
    // order. The last three fields have defaults, so a case names them only when it departs from
    // plain decimal numbering that restarts.
    struct Case {
        const char* name;
        std::vector<std::string> formats;
        std::vector<Int32> levels;
        std::vector<std::string> labels;
        // With 0, level 1 starts again after an item of level 0. With -1 it counts on: levels 0,
        // 1, 1, 0, 1 give 1, 2 and then 3 on level 1.
        Int32 level1_restart = 0;
        UInt8 level0_format = kListFormatDecimal;
        // Legal numbering on level 1 shows the outer Roman number as decimal, "1.1" in place of
        // "I.1", but leaves the outer item's own label "I." alone. A zero-padded outer number
        // keeps its padding, "01.1".
        bool level1_legal = false;
    };
    // Two cases rest on levels without a number of their own. An outer level that had no item
    // shows as 1, and a reference to a level deeper than the item's shows nothing, so "{0}-{2}!"
    // on level 1 becomes "1-!".
    const Case cases[] = {
        {"nested", {"{0}.", "{0}.{1}"}, {0, 1, 1, 0, 1}, {"1.", "1.1", "1.2", "2.", "2.1"}},
        {"outer level never seen", {"{0}.", "{0}.{1}"}, {1, 1}, {"1.1", "1.2"}},
        {"no restart", {"{0}.", "{1}"}, {0, 1, 1, 0, 1}, {"1.", "1", "2", "2.", "3"}, -1},
        {"legal numbering", {"{0}.", "{0}.{1}"}, {0, 1}, {"I.", "1.1"}, 0, kListFormatUpperRoman, true},
        {"plain roman", {"{0}.", "{0}.{1}"}, {0, 1}, {"I.", "I.1"}, 0, kListFormatUpperRoman},
        {"zero-padded stays under legal", {"{0}.", "{0}.{1}"}, {0, 1}, {"01.", "01.1"}, 0, kListFormatDecimalZero,
         true},
        {"deeper reference is text only", {"{0}.", "{0}-{2}!"}, {0, 1}, {"1.", "1-!"}},
    };
    // A fresh identifier per case gives each its own list; reusing one would let the cases share
    // members and counters.
    Int32 id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StyleHandle style = OrderedStyle(c.formats);
        style.ListStyle()->GetLevel(0).SetNumberFormat(c.level0_format);
        // Level 2 has to exist for the reference {2} of the last case to point at a real level and
        // not at one the style lacks.
        style.ListStyle()->GetOrCreateLevel(2).SetOrdered(true);
        style.ListStyle()->GetLevel(1).SetRestartLevel(c.level1_restart);
        style.ListStyle()->GetLevel(1).SetLegalNumFormat(c.level1_legal);
        SimpleList* list = m_lists.GetOrCreateList(nullptr, style, id++);
        SimpleGroup* group = m_document.RootNode().AddChild<SimpleGroup>(ChildPosition::End());
        std::vector<SimpleListItemInfo*> items;
        // Every item joins before a label is read, so the labels come from the finished list.
        for (Int32 level : c.levels) items.push_back(Join(Para(*group), list, level));
        for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->GetLabel().ToString(), c.labels[i]) << i;
    }
}

TEST_F(ListManagerTest, RestartSuppressionAndDisplayLabels) {
    SimpleList* list = m_lists.GetOrCreateList(nullptr, OrderedStyle({"{0}.", "{0}.{1}"}), 1);
    SimpleGroup& root = m_document.RootNode();
    std::vector<SimpleListItemInfo*> items;
    // Without a restart these five items read 1., 1.1, 2., 2.1, 3.
    for (Int32 level : {0, 1, 0, 1, 0}) items.push_back(Join(Para(root), list, level));
    items[2]->SetRestartNumbering(true);
    // The restart on the third item makes it 1. again. Its child becomes 1.1 and the last item 2.,
    // once the list is marked and its labels are worked out anew.
    list->MarkDirty();
    EXPECT_EQ(items[4]->GetLabel().ToString(), "2.");
    EXPECT_EQ(items[2]->GetLabel().ToString(), "1.");
    EXPECT_EQ(items[3]->GetLabel().ToString(), "1.1");
    // A suppressed item is not counted and keeps the label it had.
    items[2]->SetNumberSuppressed(true);
    // The third item now drops out of the count, and with it the restart of both levels: the
    // fourth item follows the second as 1.2, and the fifth follows the first as 2.
    list->MarkDirty();
    EXPECT_EQ(items[2]->GetLabel().ToString(), "1.");
    EXPECT_EQ(items[3]->GetLabel().ToString(), "1.2");
    EXPECT_EQ(items[4]->GetLabel().ToString(), "2.");

    // The display label is the label followed by the level's separator, a tab by default.
    // Underscores enclose inserted text and tildes deleted text, with the separator inside the
    // marks.
    EXPECT_EQ(items[4]->GetDisplayLabel(), "2.\t");
    items[4]->SetLabelChange(ListLabelChange::eInserted);
    EXPECT_EQ(items[4]->GetDisplayLabel(), "_2.\t_");
    items[4]->SetLabelChange(ListLabelChange::eDeleted);
    EXPECT_EQ(items[4]->GetDisplayLabel(), "~2.\t~");
    // A previous label outweighs the change mark: the item is still marked deleted, yet the old
    // label shows as deleted and the current one as inserted. The separator follows only the
    // current label.
    items[4]->SetPreviousLabel("1.");
    EXPECT_EQ(items[4]->GetDisplayLabel(), "~1.~_2.\t_");

    // An item info without a list must answer all its getters with neutral values and not reach
    // for the list.
    SimpleListItemInfo detached(nullptr);
    EXPECT_EQ(detached.GetListId(), SimpleListItemInfo::kNoListId);
    EXPECT_EQ(detached.GetLevel(), 0);
    EXPECT_FALSE(detached.GetRestartNumbering());
    EXPECT_FALSE(detached.IsNumberSuppressed());
    EXPECT_EQ(detached.GetLabelChange(), ListLabelChange::eNone);
    EXPECT_TRUE(detached.GetLabel().ToString().empty());
}

TEST_F(ListManagerTest, TrackedChangesLabelBothNumberings) {
    SimpleList* list = m_lists.GetOrCreateList(nullptr, OrderedStyle({"{0}."}), 1);
    std::vector<SimpleParagraph*> paragraphs;
    std::vector<SimpleListItemInfo*> items;
    for (int i = 0; i < 4; ++i) {
        paragraphs.push_back(Para(m_document.RootNode()));
        items.push_back(Join(paragraphs.back(), list));
    }
    SimpleTrackChangesManager& changes = m_document.TrackChangesManager();
    // The first paragraph exists only with the changes and the third only without them, so the two
    // numberings run apart and meet again at the fourth.
    changes.AddChange(e_change_insertion, paragraphs[0], changes.FindOrAddAuthor("Ann"), 1);
    changes.AddChange(e_change_deletion, paragraphs[2], changes.FindOrAddAuthor("Ann"), 2);
    list->MarkDirty();
    // Current: 1 2 - 3; without the changes: - 1 2 3.
    struct Expected {
        const char* label;
        const char* previous;
        ListLabelChange change;
        const char* display;
    } const expected[] = {
        {"1.", "", ListLabelChange::eInserted, "_1.\t_"},
        {"2.", "1.", ListLabelChange::eNone, "~1.~_2.\t_"},
        {"2.", "", ListLabelChange::eDeleted, "~2.\t~"},
        {"3.", "", ListLabelChange::eNone, "3.\t"},
    };
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->GetLabel().ToString(), expected[i].label);
        EXPECT_EQ(items[i]->GetPreviousLabel(), expected[i].previous);
        EXPECT_EQ(items[i]->GetLabelChange(), expected[i].change);
        EXPECT_EQ(items[i]->GetDisplayLabel(), expected[i].display);
    }
}

TEST_F(ListManagerTest, ItemPropertiesMoveAndWrite) {
    SimpleList* first = m_lists.GetOrCreateList(nullptr, OrderedStyle({"{0}."}), 1);
    SimpleList* second = m_lists.GetOrCreateList(nullptr, OrderedStyle({"{0}."}), 2);
    SimpleParagraph* p = Para(m_document.RootNode());
    SimpleListItemInfo* item = Join(p, first);
    // Both lists are made clean first, so that a dirty flag seen later comes from a property set
    // here.
    first->Renumber();
    second->Renumber();
    // Rounding 1.9 to 2 would move the item to the second list. It has to stay where it is, and
    // its list must not become dirty.
    EXPECT_TRUE(item->SetProperty(Prop::ListId, PropertyValue::Number(1.9), 0));
    EXPECT_FALSE(first->IsDirty());
    // No list has the identifier 7. The property still counts as handled, but the item keeps its
    // list.
    EXPECT_TRUE(item->SetProperty(Prop::ListId, PropertyValue::Number(7), 0));
    EXPECT_EQ(item->GetList(), first);
    // A number far outside int32 is no identifier, not undefined behaviour.
    EXPECT_TRUE(item->SetProperty(Prop::ListId, PropertyValue::Number(1e300), 0));
    EXPECT_EQ(item->GetList(), first);
    // Naming an existing list moves the paragraph along with the item: it leaves the members of
    // the first list, joins those of the second and makes that one dirty.
    EXPECT_TRUE(item->SetProperty(Prop::ListId, PropertyValue::Number(2), 0));
    EXPECT_EQ(item->GetList(), second);
    EXPECT_TRUE(second->IsDirty());
    EXPECT_TRUE(Members(*first).empty());
    EXPECT_EQ(Members(*second), std::vector<SimpleParagraph*>{p});
    // The result tells whether the item knows the property, not whether the value was of use: a
    // string for the level returns true and changes nothing, while the foreign identifier below
    // returns false.
    EXPECT_TRUE(item->SetProperty(Prop::IndentationLevel, PropertyValue::String("3"), 0));
    EXPECT_EQ(item->GetLevel(), 0);
    EXPECT_FALSE(item->SetProperty(Prop::Id, PropertyValue::Number(1), 0));

    auto json = [&](UInt32 options) {
        JsonSerializer out(false, true, true);
        InliningTreeSerializer tree(out);
        item->Serialize(tree, options);
        return out.GetJsonText().ToString();
    };
    // With options 0 the level and the restart flag are left out while they hold their defaults;
    // the list's identifier and the style's levels are written. The two missing keys, 126 and 133,
    // appear once the item is changed below.
    EXPECT_EQ(json(0), R"({"125":2,"3":{"128":[{"129":true,"134":"{0}."}]}})");
    item->SetRestartNumbering(true);
    item->SetLevel(1);
    EXPECT_NE(json(0).find(R"("126":1,"133":true)"), std::string::npos) << json(0);
    SimpleListItemInfo detached(nullptr);
    JsonSerializer out(false, true, true);
    InliningTreeSerializer tree(out);
    detached.Serialize(tree, 1);
    // With options 1 the defaults are written too. An item without a list writes the lowest Int32
    // as its list identifier and has no style to write.
    EXPECT_EQ(out.GetJsonText().ToString(), R"({"125":-2147483648,"126":0,"133":false})");
}

// Numbers come from untrusted documents: a start at the top of the range
// must stay there, never wrap to a negative label.
TEST_F(ListManagerTest, NumbersSaturate) {
    StyleHandle style = OrderedStyle({"{0}."});
    // Starting one below the top gives 2147483646 and 2147483647 for the first two items; the ones
    // after that have no higher number to take and repeat the last.
    style.ListStyle()->GetLevel(0).SetNumberingStart(INT32_MAX - 1);
    SimpleList* list = m_lists.GetOrCreateList(nullptr, style, 1);
    std::vector<SimpleListItemInfo*> items;
    for (int i = 0; i < 4; ++i) items.push_back(Join(Para(m_document.RootNode()), list));
    EXPECT_EQ(items[0]->GetLabel().ToString(), "2147483646.");
    EXPECT_EQ(items[1]->GetLabel().ToString(), "2147483647.");
    EXPECT_EQ(items[3]->GetLabel().ToString(), "2147483647.");
}

// A template of long texts over nine levels stops at the label limit, on a
// character boundary.
TEST_F(ListManagerTest, LabelsAreCapped) {
    StyleHandle style = m_document.StyleManager().NewListStyle();
    for (UInt32 i = 0; i < Limits::kMaxListLevels; ++i) {
        iListStyle::iLevel& level = style.ListStyle()->GetOrCreateLevel(i);
        level.SetOrdered(true);
        level.SetNumberFormat(kListFormatUpperRoman);
        // At fifteen letters this is the longest Roman numeral below 4000, so the numbers add as
        // much to the label as they can.
        level.SetNumberingStart(3888);  // MMMDCCCLXXXVIII
    }
    iListStyle::iLevel& last = style.ListStyle()->GetLevel(Limits::kMaxListLevels - 1);
    const std::string wide(301, 'x');
    // A part is a number followed by its text: 15 bytes of numeral and 303 of text, or 2862 bytes
    // over nine levels. The two-byte character closing each text is what a cut at a fixed byte
    // could split.
    for (UInt32 i = 0; i < Limits::kMaxListLevels; ++i) last.AddFormatPart(Int32(i), wide + "\xC3\xA9");
    SimpleList* list = m_lists.GetOrCreateList(nullptr, style, 1);
    // The only item sits on the deepest level, so the outer numbers in its label come from their
    // starts and not from items.
    SimpleListItemInfo* item = Join(Para(m_document.RootNode()), list, Limits::kMaxListLevels - 1);
    const std::string label = item->GetLabel().ToString();
    EXPECT_LE(label.size(), Limits::kMaxLabelLength);
    // At most three bytes may be given up to end on a whole character; a label cut much earlier
    // would fail here.
    EXPECT_GT(label.size(), Limits::kMaxLabelLength - 4);
    EXPECT_EQ(label.compare(0, 15, "MMMDCCCLXXXVIII"), 0);
    // The last byte ends a character: no lead byte or cut sequence at the end.
    const unsigned char end = static_cast<unsigned char>(label.back());
    EXPECT_TRUE(end < 0x80 || (end & 0xC0) == 0x80);
    // If the label ends in a continuation byte, its lead byte must stand directly before it, which
    // proves the two-byte character was kept whole.
    if ((end & 0xC0) == 0x80) EXPECT_EQ(static_cast<unsigned char>(label[label.size() - 2]), 0xC3);
}

TEST_F(ListManagerTest, DefaultBullets) {
    StyleHandle style = m_document.StyleManager().NewListStyle();
    // Levels 0 to 2 are left unordered and without a template, so they qualify for a default
    // bullet. Level 3 is ordered and level 4 has a template, and neither may be given one.
    for (UInt32 i = 0; i < 5; ++i) style.ListStyle()->GetOrCreateLevel(i);
    style.ListStyle()->GetLevel(3).SetOrdered(true);
    style.ListStyle()->GetLevel(4).SetFormat("*");
    SimpleList* list = m_lists.GetOrCreateList(nullptr, style, 1);
    SimpleListItemInfo* item = Join(Para(m_document.RootNode()), list, 0);
    // A clean list does nothing, default bullets included.
    list->Renumber();
    // Reading a label right after Renumber must not fill in the bullets a second time. Levels 1
    // and 2 get theirs as well, although no item uses them.
    item->GetLabel();
    const char* texts[] = {"\xEE\xB6\xB7", "o", "\xEE\xBA\xA7"};
    const char* faces[] = {"Symbol", "Courier New", "Wingdings"};
    for (UInt32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const iListStyle::iLevel& level = style.ListStyle()->GetLevel(i);
        EXPECT_EQ(level.GetFormat(), texts[i]);
        const iParagraphStyle* label_style = level.GetLabelParagraphStyle().ParagraphStyle();
        // Stops before the style is dereferenced: a bullet brings its own label style, since its
        // text is meant for a particular font face.
        ASSERT_NE(label_style, nullptr);
        EXPECT_EQ(label_style->GetFontFace().ToString(), faces[i]);
    }
    EXPECT_EQ(style.ListStyle()->GetLevel(3).GetFormat(), "");
    EXPECT_EQ(style.ListStyle()->GetLevel(4).GetFormat(), "*");
    EXPECT_EQ(item->GetLabel().ToString(), "\xEE\xB6\xB7");
}

// Headers and footers are content roots beside the body: their items are
// members too, after the body's in document order.
TEST_F(ListManagerTest, ItemsInHeadersAndFootersAreMembersAfterTheBody) {
    DocumentSection& body = m_document.CurrentSection();
    DocumentSection* header = body.CreateHeaderFooter(eHeaderSection, eOddPages);
    DocumentSection* footer = body.CreateHeaderFooter(eFooterSection, eOddPages);
    // Both sections are dereferenced next, so the test can't go on without them.
    ASSERT_TRUE(header && footer);
    SimpleParagraph* a = Para(body);
    SimpleParagraph* in_footer = Para(*footer);
    SimpleParagraph* in_header = Para(*header);
    SimpleParagraph* c = Para(body);
    // This list comes from the document's own list manager, unlike those of the other tests.
    SimpleList* list = m_document.ListManager().GetOrCreateList(nullptr, OrderedStyle({"{0}."}), 7);
    // Neither the order of creation nor that of joining matches the result: the body comes first,
    // then the header, then the footer, and the numbers run on through all three.
    for (SimpleParagraph* p : {a, in_footer, in_header, c}) Join(p, list);
    EXPECT_EQ(Members(*list), (std::vector<SimpleParagraph*>{a, c, in_header, in_footer}));
    std::vector<std::string> labels;
    for (SimpleParagraph* p : Members(*list)) labels.push_back(p->GetListItemInfo()->GetLabel().ToString());
    EXPECT_EQ(labels, (std::vector<std::string>{"1.", "2.", "3.", "4."}));
}

}  // namespace
}  // namespace kzr::Layout

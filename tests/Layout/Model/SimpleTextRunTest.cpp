// Text runs in a flow document: text replacement and erasure, the run's
// properties and signals, copies, and the written form read back.
#include "Layout/Model/SimpleTextRun.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/BinaryKeyValueSerializer.h"
#include "FontSupport/CodepointSet.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {
namespace {

// Keeps a flow document and one text style so that tests can append runs to the root and look at
// them as real members of a tree. The tests change a run's text, flags, style or tracked changes,
// then read the run, the style manager or the change manager to see the effect. Several clear the
// content-changed flag first, because it tells whether the edit itself was noticed. A second
// fixture further down puts runs into paragraphs, where backgrounds and markup decide the resolved
// style.
class SimpleTextRunTest : public ::testing::Test {
protected:
    SimpleTextRun* AddRun(const char* text) {
        return m_document.RootNode().AddChild<SimpleTextRun>(ChildPosition::End(), m_style, StringRef(text));
    }
    static std::string Text(const iTextRun& run) { return std::string(run.GetText().data(), run.GetText().size()); }

    // Must stay above the style handle: members are initialised in the order of declaration, and
    // the handle's initialiser already asks the document for its style manager.
    SimpleFlowDocument m_document;
    StyleHandle m_style = m_document.StyleManager().NewTextStyle();
};

// One erasure from "abcdefg": the start, the number of characters to remove and the text that must
// be left.
struct EraseCase {
    UInt32 position;
    UInt32 count;
    const char* expected;
};

// Joins the document fixture with the parameter interface, so each range runs against a fresh
// document.
class SimpleTextRunEraseTest : public SimpleTextRunTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(SimpleTextRunEraseTest, ErasesAndMarksTheRunChanged) {
    SimpleTextRun* run = AddRun("abcdefg");
    ASSERT_NE(run, nullptr);
    // Cleared first, so that the flag seen at the end can come only from EraseText.
    run->ClearFlags(ElementFlags::kContentChanged);
    run->EraseText(GetParam().position, GetParam().count);
    EXPECT_EQ(Text(*run), GetParam().expected);
    EXPECT_TRUE(run->GetFlags() & ElementFlags::kContentChanged);
}

// From position 2, three characters take out c, d and e, and ten are cut to what is there. A count
// of 0 and a start of 9, past the end, leave the text whole, yet the run is still marked changed.
// With 0xFFFFFFFF the sum 2 + count would wrap to 1 in 32 bits, so the end cannot be found by
// plain addition.
INSTANTIATE_TEST_SUITE_P(Ranges, SimpleTextRunEraseTest,
                         ::testing::Values(EraseCase{2, 3, "abfg"}, EraseCase{2, 10, "ab"}, EraseCase{2, 0, "abcdefg"},
                                           EraseCase{0, 7, ""}, EraseCase{9, 1, "abcdefg"},
                                           // position + count past 32 bits is still the end
                                           EraseCase{2, 0xFFFFFFFFu, "ab"}));

TEST_F(SimpleTextRunTest, SetTextReplacesOnlyWhatChanged) {
    SimpleTextRun* run = AddRun("hello");
    EXPECT_EQ(run->GetStyleHolder(), m_style);
    run->ClearFlags(ElementFlags::kContentChanged);
    // Setting equal text must leave the flag clear, unlike an erasure of nothing, which sets it.
    run->SetText("hello");
    EXPECT_FALSE(run->GetFlags() & ElementFlags::kContentChanged);
    run->SetText("a much longer text than before");
    EXPECT_EQ(Text(*run), "a much longer text than before");
    EXPECT_TRUE(run->GetFlags() & ElementFlags::kContentChanged);
    // A piece of its own text.
    run->SetText(StringRef(run->GetText().data() + 7, 6));
    EXPECT_EQ(Text(*run), "longer");
    // Position 0 puts the text in front, 100 is taken as the end, and an empty insertion changes
    // nothing: "longer" becomes "no longer" and then "no longer!".
    run->InsertText(0, "no ");
    run->InsertText(100, "!");
    run->InsertText(3, "");
    EXPECT_EQ(Text(*run), "no longer!");

    // Number 4 with another kind of value is the empty text.
    const double n = 5;
    // The text property is accepted with a number, but the number is not turned into "5".
    EXPECT_TRUE(run->SetProperty(Prop::Text, PropertyValue::Number(n), 0));
    EXPECT_EQ(Text(*run), "");
    EXPECT_TRUE(run->SetProperty(Prop::Flags, PropertyValue::Number(n), 0));
    EXPECT_EQ(run->GetFlags(), 5);
    // A plain run does not know the link property and reports so by returning false.
    EXPECT_FALSE(run->SetProperty(Prop::HRef, PropertyValue::String("x"), 0));
    // The style target is the very object behind the run's handle, so a change made through it
    // changes that style. The next line rules out that both sides are null.
    EXPECT_EQ(run->GetPropertyTarget(Prop::Style), run->GetStyleHolder().TextStyle());
    EXPECT_NE(run->GetPropertyTarget(Prop::Style), nullptr);
}

TEST_F(SimpleTextRunTest, SignalsAndKinds) {
    SimpleTextRun* cr = AddRun("\r");
    SimpleTextRun* ff = AddRun("\f");
    // A run is a carriage return only when that is its whole text, so the pair of characters does
    // not count as one.
    SimpleTextRun* two = AddRun("\r\n");
    EXPECT_TRUE(cr->IsCarriageReturn());
    EXPECT_FALSE(cr->IsPageBreak());
    EXPECT_TRUE(ff->IsPageBreak());
    EXPECT_FALSE(two->IsCarriageReturn());
    EXPECT_TRUE(cr->IsInline());
    EXPECT_EQ(cr->GetTypeId(), TypeId::kTextRun);
    EXPECT_TRUE(cr->IsKind(TypeId::kTextBearing));
    EXPECT_EQ(cr->GetHRef().size(), 0u);
    EXPECT_EQ(cr->GetResourceProvider(), &m_document.ResourceProvider());

    ElementMessages messages;
    EXPECT_TRUE(cr->CollectPlainRuns(&messages));
    // 0xC3 announces a two-byte character, but the text ends there.
    SimpleTextRun* bad = AddRun("ok\xC3");
    EXPECT_FALSE(bad->CollectPlainRuns(&messages));
    // The list is shared by both calls, so one message also shows that the good run added none.
    EXPECT_EQ(messages.size(), 1u);
}

// Each text goes through the run's own validation, which must add exactly one message for a bad
// text however many bytes are wrong, and none for a good one. The long case puts the bad byte
// after 100000 good ones, so a check that stops early would miss it.
TEST_F(SimpleTextRunTest, ValidationStepsOverEveryKindOfBadSequence) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"\xD7\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", true},
        {"ab\xE4\xB8", false},          // the first two bytes of three at the end
        {"\x80" "abc", false},           // a continuation byte that leads
        {"\xC0\xAF", false},            // overlong
        {"\xED\xA0\x80", false},        // an encoded surrogate
        {"\xF4\x90\x80\x80", false},    // above U+10FFFF
        {"\xFF", false},
        {std::string("a\0b", 3), true},  // NUL is a character
        {std::string(100000, 'x') + "\xE4", false},
    };
    for (const Case& c : cases) {
        // The text is passed with its length, so the NUL in the middle does not end it.
        SimpleTextRun* run = m_document.RootNode().AddChild<SimpleTextRun>(ChildPosition::End(), m_style,
                                                                            StringRef(c.text));
        ElementMessages messages;
        // At most 16 bytes are shown on failure, which keeps the long case readable.
        EXPECT_EQ(run->CollectPlainRuns(&messages), c.valid) << c.text.substr(0, 16);
        ASSERT_EQ(messages.size(), c.valid ? 0u : 1u);
        if (!c.valid) EXPECT_EQ(messages[0], "Bad text run! Not valid utf8.");
        // Invalid text stays as it was given.
        EXPECT_TRUE(Text(*run) == c.text);
    }
}

TEST_F(SimpleTextRunTest, CopiesKeepFlagsAndStyle) {
    SimpleTextRun* run = AddRun("copy me");
    // A flag set by hand makes the comparison below mean more than two default values being equal.
    run->SetFlags(0x100);
    SimpleGroup& root = m_document.RootNode();
    // The two clone flags act separately: one leaves the text out, the other makes the clone hold
    // the same style handle. The run's flags come along in any case.
    auto* empty = static_cast<SimpleTextRun*>(
        run->CloneInto(root, CloneFlags::kSkipText | SimpleTextRun::kCloneSameStyle, ChildPosition::End()));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(Text(*empty), "");
    EXPECT_EQ(empty->GetStyleHolder(), run->GetStyleHolder());
    EXPECT_EQ(empty->GetFlags(), run->GetFlags());
    // Without clone flags the text is copied. The style is checked only for being there, since
    // sharing the handle was not asked for.
    auto* full = static_cast<SimpleTextRun*>(run->CloneInto(root, 0, ChildPosition::End()));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(Text(*full), "copy me");
    ASSERT_NE(full->GetTextStyle(), nullptr);

    SimpleHyperLinkTextRun* link =
        root.AddChild<SimpleHyperLinkTextRun>(ChildPosition::End(), m_style, StringRef("site"), StringRef("https://a"));
    // Cloning through the base interface must still give a link run with its address, otherwise
    // the cast and the GetHRef call would not fit the object.
    auto* link_copy = static_cast<SimpleHyperLinkTextRun*>(link->CloneInto(root, 0, ChildPosition::End()));
    ASSERT_NE(link_copy, nullptr);
    EXPECT_EQ(std::string(link_copy->GetHRef().data(), link_copy->GetHRef().size()), "https://a");
}

// Takes a run with a tracked insertion through the binary form and back into an empty run, then
// writes that run again. Equal bytes show that nothing written was lost or altered on the way.
TEST_F(SimpleTextRunTest, WrittenFormReadsBack) {
    SimpleTextRun* run = AddRun("written");
    SimpleTrackChangesManager& changes = m_document.TrackChangesManager();
    changes.AddChange(e_change_insertion, run, changes.FindOrAddAuthor("Ann"), 99);

    BinaryKeyValueSerializer blob;
    {
        // The inner scope ends the tree serializer before the bytes are read.
        InliningTreeSerializer out(blob);
        run->WriteProperties(out, 0);
    }
    SimpleTextRun* copy = AddRun("");
    // Replaying feeds the stored properties to the target, so the text and the insertion both
    // arrive, the latter registered in the document's manager under the new run.
    ReplayChangeBlob(blob.GetBytes(), *copy);
    EXPECT_EQ(Text(*copy), "written");
    const iTrackedChange* change = changes.GetInsertionChange(copy);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetDate(), 99);

    // Written again, the copy gives the same bytes.
    BinaryKeyValueSerializer again;
    {
        InliningTreeSerializer out(again);
        copy->WriteProperties(out, 0);
    }
    // The strings are built with explicit sizes because binary data may hold zero bytes.
    EXPECT_EQ(std::string(again.GetBytes().data(), again.GetBytes().size()),
              std::string(blob.GetBytes().data(), blob.GetBytes().size()));

    // A plain value under a change id drops the run's changes.
    const double one = 1;
    // The property expects a structured value, so a bare number amounts to taking the insertion
    // away.
    copy->SetProperty(Prop::TrackedInsertion, PropertyValue::Number(one), 0);
    EXPECT_EQ(changes.GetInsertionChange(copy), nullptr);
}

// Follows a run into its layout copy: the copy has a resolved style and no children, and its next
// element is the document's own following run, not a copy. Cloning keeps the link to the source
// run.
TEST_F(SimpleTextRunTest, WorkingCopiesResolveTheStyleAndShareWhatFollows) {
    SimpleTextRun* run = AddRun("first");
    // A run that looks different: runs that look alike would merge.
    StyleHandle bold = m_document.StyleManager().NewTextStyle();
    bold.TextStyle()->SetBold(true);
    SimpleTextRun* next = m_document.RootNode().AddChild<SimpleTextRun>(ChildPosition::End(), bold, StringRef("second"));
    PoolManagerSet pools;
    PaginationContextCore core;
    // The working copies come from these pools, which must therefore outlive the copies used
    // below.
    core.m_pools = &pools;
    PaginationContext context(core);
    iMutableElement* copy = run->AsMutable(nullptr, context);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTypeId(), TypeId::kMutableTextRun);
    EXPECT_TRUE(copy->IsMutable());
    EXPECT_TRUE(copy->IsInline());
    // Layout sees the automatic colour resolved; the run's own style keeps it.
    const iTextStyle* seen = copy->GetTextStyle();
    ASSERT_NE(seen, nullptr);
    // With no background the automatic colour becomes opaque black, and the automatic mark is
    // gone.
    EXPECT_EQ(seen->GetColor(), (TextColor{0xFF000000u, false}));
    EXPECT_TRUE(run->GetTextStyle()->GetColor().is_auto);
    EXPECT_EQ(copy->FirstChild(), nullptr);
    // The cast brings both pointers to the same base type, so that the comparison is between equal
    // addresses.
    EXPECT_EQ(copy->NextElement(), static_cast<iConstElement*>(next));
    iMutableElement* clone = copy->Clone(context, nullptr);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(static_cast<MutableTextRun*>(clone)->GetSource(), run);
    // Two objects are live: the working copy and its clone.
    EXPECT_EQ(pools.LiveCount(), 2u);

    // A context without pools has nowhere to make the copy, and the run answers with null instead
    // of failing.
    PaginationContextCore bare;
    PaginationContext bare_context(bare);
    EXPECT_EQ(run->AsMutable(nullptr, bare_context), nullptr);
}


// The background is first laid over white, then its brightness picks the text colour: below 60
// gives white, from 60 on black. Black at alpha 0x80 leaves 255 - 128 = 127 and so black text,
// while alpha 0xF0 leaves 255 - 240 = 15 and so white text.
TEST(TextRunAutoColor, DarkBackgroundsGiveWhiteOthersBlack) {
    struct Case {
        UInt32 background;
        UInt32 color;
    } cases[] = {
        {0x00000000u, 0xFF000000u},  // transparent
        {0x00FFFFFFu, 0xFF000000u},  // transparent white is still transparent
        {0xFF000000u, 0xFFFFFFFFu},  // opaque black
        {0xFFFFFFFFu, 0xFF000000u},
        {0xFF3B3B3Bu, 0xFFFFFFFFu},  // luma 59
        {0xFF3C3C3Cu, 0xFF000000u},  // luma 60
        {0xFF0000FFu, 0xFFFFFFFFu},  // blue: luma 29
        {0x80000000u, 0xFF000000u},  // half-transparent black over white: grey 127
        {0xF0000000u, 0xFFFFFFFFu},  // nearly opaque black: 15
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveAutoColor(c.background), c.color) << std::hex << c.background;
}

// Puts runs in paragraphs instead of directly under the root, because the resolved style depends
// on the enclosing levels.
class TextRunStyleTest : public ::testing::Test {
protected:
    SimpleParagraph& Paragraph() { return m_document.AddParagraph(); }
    // Each run gets a new text style, so setting its colour does not touch the other runs.
    SimpleTextRun* Run(SimpleParagraph& paragraph, TextColor color) {
        StyleHandle style = m_document.StyleManager().NewTextStyle();
        style.TextStyle()->SetColor(color);
        return paragraph.InsertTextRun("text", style, ChildPosition::End());
    }

    SimpleFlowDocument m_document;
};

TEST_F(TextRunStyleTest, AutomaticColourFollowsTheBackgroundBehindTheParagraph) {
    SimpleParagraph& outer = Paragraph();
    // The run sits two paragraphs deep, so the search for a background has an inner and an outer
    // level to pass.
    SimpleParagraph* inner = outer.AddChild<SimpleParagraph>(ChildPosition::End());
    // With a style of its own the inner paragraph has no background yet, and what is set on the
    // outer style can reach the run only from the outside.
    inner->GetStyleHandle() = m_document.StyleManager().NewParagraphStyle();
    SimpleTextRun* run = Run(*inner, TextColor{0xFF000000u, true});

    // No background anywhere: the document's, transparent.
    EXPECT_EQ(run->ResolveRunStyle().TextStyle()->GetColor(), (TextColor{0xFF000000u, false}));
    // The enclosing paragraph's dark style background shows through.
    outer.GetStyleHandle().ParagraphStyle()->SetBackground(0xFF101010u);
    // The grey 0x10 has brightness 16, well below 60, so the text turns white.
    EXPECT_EQ(run->ResolveRunStyle().TextStyle()->GetColor(), (TextColor{0xFFFFFFFFu, false}));
    // The nearer level wins: a light border background on the inner paragraph.
    inner->GetOrCreateBorders(nullptr)->SetBackground(0xFFF0F0F0u);
    // The inner grey 0xF0 has brightness 240 and gives black, although the outer paragraph is
    // still dark.
    EXPECT_EQ(run->ResolveRunStyle().TextStyle()->GetColor(), (TextColor{0xFF000000u, false}));
    // The run's own style keeps its automatic colour.
    EXPECT_TRUE(run->GetTextStyle()->GetColor().is_auto);

    // A colour that is not automatic is the run's own handle.
    SimpleTextRun* red = Run(*inner, TextColor{0xFFFF0000u, false});
    // Comparing handles, not colours, shows that no new style is made when there is nothing to
    // resolve.
    EXPECT_TRUE(red->ResolveRunStyle() == red->GetStyleHolder());
}

// Resolves one run with a tracked insertion three times: outside layout mode 1, inside it, and
// inside it with another tracked-changes mode. The mark belongs to the resolved style, so the
// run's own style must come through unchanged.
TEST_F(TextRunStyleTest, TrackedChangesMarkTheStyleInMarkupLayoutOnly) {
    SimpleParagraph& paragraph = Paragraph();
    SimpleTextRun* run = Run(paragraph, TextColor{0xFF112233u, false});
    SimpleTrackChangesManager& changes = m_document.TrackChangesManager();
    changes.FindOrAddAuthor("first");
    // The change belongs to the second author, so the colour expected below is that author's and
    // not simply that of the first in the list.
    iAuthorManager::Author* second = changes.FindOrAddAuthor("second");
    changes.AddChange(e_change_insertion, run, second, 1);

    // Outside layout mode 1 the change is not shown.
    EXPECT_TRUE(run->ResolveRunStyle() == run->GetStyleHolder());
    m_document.BeginLayoutMode1();
    StyleHandle marked = run->ResolveRunStyle();
    EXPECT_FALSE(marked == run->GetStyleHolder());
    EXPECT_EQ(marked.TextStyle()->GetColor().argb, second->GetColor());
    EXPECT_EQ(marked.TextStyle()->GetUnderlineStyle(), 2);
    // The run's own colour is still the one it was given, so leaving the markup layout needs no
    // undoing.
    EXPECT_EQ(run->GetTextStyle()->GetColor().argb, 0xFF112233u);
    // Another markup mode shows nothing either.
    m_document.PaginationOptions().SetTrackedChangesMode(1);
    EXPECT_TRUE(run->ResolveRunStyle() == run->GetStyleHolder());
    // Closes the mode opened above, so the document is not torn down in the middle of it.
    m_document.EndLayoutMode1();
}

// The style manager keeps the set of characters used with each style. This follows the set as text
// enters a run by creation and by insertion.
TEST_F(TextRunStyleTest, InsertedAndSetTextJoinTheUsedCharacters) {
    SimpleParagraph& paragraph = Paragraph();
    SimpleTextRun* run = Run(paragraph, TextColor{});
    // The reference stays in use across the edits below, which change the run's text but not its
    // style.
    const iTextStyle& style = *run->GetTextStyle();
    FrugalStyleManager& manager = m_document.StyleManager();
    EXPECT_TRUE(manager.GetUsedCharacters(style).Contains('t'));
    EXPECT_FALSE(manager.GetUsedCharacters(style).Contains(0x05D0));
    run->ClearFlags(ElementFlags::kContentChanged);
    // An empty insertion leaves the changed flag clear.
    run->InsertText(2, "");
    EXPECT_FALSE(run->GetFlags() & ElementFlags::kContentChanged);
    // The two bytes encode U+05D0, the character that was missing from the set above. Position 99
    // is beyond the four letters, so they land at the end.
    run->InsertText(99, "\xD7\x90");  // past the end appends
    EXPECT_EQ(std::string(run->GetText().data(), run->GetText().size()), "text\xD7\x90");
    EXPECT_TRUE(run->GetFlags() & ElementFlags::kContentChanged);
    EXPECT_TRUE(manager.GetUsedCharacters(style).Contains(0x05D0));
    // Bytes that do not decode are kept but name no character.
    run->SetText("\xE4\xB8");
    EXPECT_EQ(run->GetText().size(), 2u);
}

}  // namespace
}  // namespace kzr::Layout

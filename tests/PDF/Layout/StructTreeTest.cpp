// The structure tree of the flow output: tag descriptors, the element
// record's tests, and the builder's opening, closing, placement pairing and
// end-of-page clean-up.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PDF/Layout/StructTree.h"

namespace kzr::Layout {
namespace {

std::string Text(StringRef s) { return s.ToString(); }

// The tree below an element as "name(first|second)[child child]".
std::string Dump(const StructElement& e) {
    std::string out = Text(e.GetName());
    if (!e.GetFirstPart().empty() || !e.GetSecondPart().empty()) {
        out += "(" + Text(e.GetFirstPart()) + "|" + Text(e.GetSecondPart()) + ")";
    }
    if (e.GetNumChildren()) {
        out += "[";
        for (UInt32 i = 0; i < e.GetNumChildren(); ++i) out += (i ? " " : "") + Dump(e.GetChild(i));
        out += "]";
    }
    return out;
}

std::string TopName(const StructTreeBuilder& b) { return b.Top() ? Text(b.Top()->GetName()) : "<none>"; }

// Each text is parsed and opened, or closed when it begins with "/".
void Feed(StructTreeBuilder& b, const std::vector<std::string>& tags) {
    for (const std::string& tag : tags) {
        if (tag[0] == '/') {
            b.CloseElement(ParseTagDescriptor(StringRef(tag).SubStr(1)));
        } else {
            b.OpenElement(ParseTagDescriptor(tag));
        }
    }
}

// ---------------------------------------------------------------------------

TEST(TagDescriptorTest, ParsesEveryField) {
    const struct {
        const char* text;
        const char* name;
        const char* first;
        const char* second;
        const char* trailer;
        UInt32 kind;
    } cases[] = {
        {"<<Table::7>>", "Table", "", "7", "", 0},
        {"<<*Header:2:>>", "Header", "2", "", "", 1},
        {"<<  TR::3  >>{spacer_cols:[1;]}", "TR", "", "3", "{spacer_cols:[1;]}", 0},
        {"<<Decorative>>", "Decorative", "", "", "", 0},
        {"<<&x>>", "x", "", "", "", 2},
        {"<<*x>>", "x", "", "", "", 1},
        {"<<#H1::>>", "H1", "", "", "", 4},
        {"<<@Note::1>>", "Note", "", "1", "", 8},
        {"<<P:UL|1_7:12>>", "P", "UL|1_7", "12", "", 0},
        {"<<H2::4>> Title text ", "H2", "", "4", " Title text ", 0},
        {"<<TD::[2,5]>>{cs:2,rs:1}", "TD", "", "[2,5]", "{cs:2,rs:1}", 0},
        // A third colon stays in the second part.
        {"<<a:b:c:d>>", "a", "b", "c:d", "", 0},
        // Text before the descriptor is passed over; the first ">>" ends it.
        {"ab<<Link::3>>x>>y", "Link", "", "3", "x>>y", 0},
        {"<< & Footer:1: >>", " Footer", "1", "", "", 2},
        {"<<>>", "", "", "", "", 0},
        {"<<*>>", "", "", "", "", 1},
        // Without both markers nothing is taken, not even the kind.
        {"<<*Table::7", "", "", "", "", 0},
        {"Table::7>>", "", "", "", "", 0},
        {">><<Table::7", "", "", "", "", 0},
        {"", "", "", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TagDescriptor tag = ParseTagDescriptor(c.text);
        EXPECT_EQ(Text(tag.name), c.name);
        EXPECT_EQ(Text(tag.first_part), c.first);
        EXPECT_EQ(Text(tag.second_part), c.second);
        EXPECT_EQ(Text(tag.trailer), c.trailer);
        EXPECT_EQ(tag.kind, c.kind);
        EXPECT_EQ(tag.IsPlacement(), c.kind == 2);
        EXPECT_EQ(tag.HasEntry(), c.kind == 4);
    }
}

// ---------------------------------------------------------------------------

TEST(StructElementTest, NameTests) {
    const struct {
        const char* name;
        bool paragraph, cell, row, table, link, decorative;
    } cases[] = {
        {"P", true, false, false, false, false, false},
        {"H1", true, false, false, false, false, false},
        {"H9x", true, false, false, false, false, false},
        {"H", false, false, false, false, false, false},
        {"Hx", false, false, false, false, false, false},
        {"p", false, false, false, false, false, false},
        {"PP", false, false, false, false, false, false},
        {"TD", false, true, false, false, false, false},
        {"TH", false, true, false, false, false, false},
        {"td", false, false, false, false, false, false},
        {"TR", false, false, true, false, false, false},
        {"Table", false, false, false, true, false, false},
        {"table", false, false, false, false, false, false},
        {"Link", false, false, false, false, true, false},
        {"Decorative", false, false, false, false, false, true},
        {"", false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StructElement e(c.name, "", "");
        EXPECT_EQ(e.IsParagraphOrHeading(), c.paragraph);
        EXPECT_EQ(e.IsTableCell(), c.cell);
        EXPECT_EQ(e.IsTableRow(), c.row);
        EXPECT_EQ(e.IsTable(), c.table);
        EXPECT_EQ(e.IsLink(), c.link);
        EXPECT_EQ(e.IsDecorative(), c.decorative);
    }
}

TEST(StructElementTest, ListKeys) {
    const struct {
        const char* first_part;
        bool ok;
        UInt32 level;
        const char* id;
    } cases[] = {
        {"UL|2_17", true, 2, "17"},
        {"OL|0_x", true, 0, "x"},
        {"OL|4294967295_a_b", true, 4294967295u, "a_b"},
        {"UL|2_", false, 0, ""},             // empty identifier
        {"UL2_17", false, 0, ""},            // no "|"
        {"UL|_17", false, 0, ""},            // no number
        {"UL|2-17", false, 0, ""},           // no "_"
        {"UL|4294967296_1", false, 0, ""},   // number too large
        {"LI|1_2", false, 0, ""},
        {"ul|1_2", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first_part);
        ListKey key{99, "untouched"};
        EXPECT_EQ(StructElement::ParseListKey(c.first_part, key), c.ok);
        EXPECT_EQ(key.level, c.ok ? c.level : 99u);
        EXPECT_EQ(key.id, c.ok ? c.id : "untouched");
    }
}

TEST(StructElementTest, CellPositions) {
    const struct {
        const char* second_part;
        UInt32 column, row;
    } cases[] = {
        {"[3,5]", 3, 5},
        {"[4]", 4, 0},
        {"", 0, 0},
        {"[,7]", 0, 7},
        {"[12,34]{cs:2}", 12, 34},
        {"3,5", 0, 0},             // no "["
        {"[x,5]", 0, 0},           // the "," must follow a number or the "["
        {"[4294967295,1]", 4294967295u, 1},
        {"[4294967296,1]", 0, 0},  // beyond 32 bits: missing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second_part);
        const StructElement::Position p = StructElement("TD", "", c.second_part).CellPosition();
        EXPECT_EQ(p.column, c.column);
        EXPECT_EQ(p.row, c.row);
    }
}

TEST(StructElementTest, Emptiness) {
    const struct {
        const char* what;
        const char* name;
        bool child, mcid, trailer;
        bool empty;
    } cases[] = {
        {"bare span", "Span", false, false, false, true},
        {"span with content", "Span", false, true, false, false},
        {"span with trailer", "Span", false, false, true, false},
        {"span with child", "Span", true, false, false, false},
        {"table with content only", "Table", false, true, true, true},
        {"table with a row", "Table", true, false, false, false},
        {"bare cell", "TD", false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StructElement e(c.name, "", "");
        if (c.child) e.AddChild("Span", "", "");
        if (c.mcid) e.AddMarkedContentId(7);
        if (c.trailer) e.SetTrailer("{cs:2,rs:1}");
        EXPECT_EQ(e.IsEmpty(), c.empty);
    }
}

TEST(StructElementTest, KeysMatchTheConcatenatedParts) {
    StructElement parent("Table", "", "1");
    parent.AddChild("TR", "", "3");
    parent.AddChild("A", "", "1").AddMarkedContentId(1);
    parent.AddChild("T", "R", "3");
    parent.AddChild("A", "", "1").AddMarkedContentId(2);
    parent.AddChild("C", "x", "");

    EXPECT_TRUE(parent.GetChild(0).Matches("TR3"));
    EXPECT_TRUE(parent.GetChild(2).Matches("TR3"));  // the split of the key does not matter
    EXPECT_FALSE(parent.GetChild(0).Matches("TR"));
    EXPECT_FALSE(parent.GetChild(0).Matches("TR33"));
    EXPECT_TRUE(parent.Matches("Table1"));
    EXPECT_EQ(parent.FindChild("TR3"), &parent.GetChild(0));
    EXPECT_EQ(parent.FindChild("Cx"), &parent.GetChild(4));
    EXPECT_EQ(parent.FindChild("C"), nullptr);

    // The first match goes; the others keep their order.
    parent.RemoveChild("A1");
    EXPECT_EQ(Dump(parent), "Table(|1)[TR(|3) T(R|3) A(|1) C(x|)]");
    EXPECT_EQ(parent.GetChild(2).GetMarkedContentIds()[0], 2u);
    parent.RemoveChild("nothing");
    parent.RemoveChild("TR3");
    parent.RemoveChild("TR3");
    EXPECT_EQ(Dump(parent), "Table(|1)[A(|1) C(x|)]");
}

TEST(StructElementTest, DeepTreesAreDeletedWithoutRecursion) {
    auto root = std::make_unique<StructElement>("Div", "", "");
    StructElement* at = root.get();
    for (int i = 0; i < 300000; ++i) at = &at->AddChild("Div", "", "");
    root.reset();
}

// ---------------------------------------------------------------------------

TEST(StructTreeBuilderTest, CreationAndMarkedContentIds) {
    StructTreeBuilder b;
    EXPECT_EQ(Text(b.Root().GetName()), "document");
    EXPECT_TRUE(b.Root().GetFirstPart().empty() && b.Root().GetSecondPart().empty());
    EXPECT_EQ(b.Top(), nullptr);
    EXPECT_EQ(b.NextMarkedContentId(), 0u);
    EXPECT_EQ(b.NextMarkedContentId(), 1u);
    b.ResetMarkedContentIds();
    EXPECT_EQ(b.NextMarkedContentId(), 0u);
    EXPECT_EQ(b.NextMarkedContentId(), 1u);
    EXPECT_EQ(b.NextMarkedContentId(), 2u);
}

TEST(StructTreeBuilderTest, EndTagsCloseTheirElementAndWhatIsOpenInside) {
    const struct {
        const char* end_tag;
        bool closed;
        const char* top;  // afterwards
    } cases[] = {
        {"<<TR::0>>", true, "Table"},     // closes the cell and the row
        {"<<TD::[0,0]>>", true, "TR"},
        {"<<Table::1>>", true, "Page"},
        {"<<Page:1:>>", true, "<none>"},
        {"<<Figure::1>>", false, "TD"},
        {"<<TR::1>>", false, "TD"},
        {"<<TR:0:>>", true, "Table"},     // the same key
        {"<<document>>", false, "TD"},    // the root is never closed
        {"no tag", false, "TD"},
        {"<<>>", false, "TD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end_tag);
        StructTreeBuilder b;
        Feed(b, {"<<Page:1:>>", "<<Table::1>>", "<<TR::0>>", "<<TD::[0,0]>>"});
        EXPECT_EQ(b.CloseElement(ParseTagDescriptor(c.end_tag)), c.closed);
        EXPECT_EQ(TopName(b), c.top);
        // Closed elements stay in the tree.
        EXPECT_EQ(Dump(b.Root()), "document[Page(1|)[Table(|1)[TR(|0)[TD(|[0,0])]]]]");
    }
}

TEST(StructTreeBuilderTest, OpeningSetsPartsTrailerAndCounts) {
    StructTreeBuilder b;
    EXPECT_FALSE(b.OpenElement(ParseTagDescriptor("<<>>")));
    EXPECT_FALSE(b.OpenElement(ParseTagDescriptor("no tag")));
    EXPECT_EQ(b.GetNumChildren(), 0u);

    EXPECT_TRUE(b.OpenElement(ParseTagDescriptor("<<TR::2>>{spacer_cols:[1;]}")));
    EXPECT_EQ(Text(b.Top()->GetTrailer()), "{spacer_cols:[1;]}");
    EXPECT_TRUE(b.OpenElement(ParseTagDescriptor("<<TD::[0,2]>>")));
    EXPECT_TRUE(b.CloseElement(ParseTagDescriptor("<<TD::[0,2]>>")));
    EXPECT_TRUE(b.OpenElement(ParseTagDescriptor("<<TD::[1,2]>>{cs:2,rs:1}")));
    EXPECT_EQ(Text(b.Top()->GetTrailer()), "{cs:2,rs:1}");
    EXPECT_EQ(b.GetTagCount("TD"), 2u);
    EXPECT_EQ(b.GetTagCount("TR"), 1u);
    EXPECT_EQ(b.GetTagCount("Table"), 0u);
}

// "&" marks where content placed elsewhere belongs, "*" the content: they
// meet by key in either order.
TEST(StructTreeBuilderTest, PlacementsAndContentsPairByKey) {
    const struct {
        const char* what;
        std::vector<std::string> tags;
        const char* tree;  // after the end of the page
    } cases[] = {
        {"place first: the content fills the placeholder",
         {"<<Page:1:>>", "<<P::1>>", "/<<P::1>>", "<<&Header:1:>>", "/<<&Header:1:>>", "<<P::2>>", "/<<P::2>>",
          "<<*Header:1:>>", "<<H1::3>>", "/<<H1::3>>", "/<<*Header:1:>>"},
         "document[Page(1|)[P(|1) Header(1|)[H1(|3)] P(|2)]]"},
        {"content first: the place takes it",
         {"<<Page:1:>>", "<<*Footer:2:>>", "<<P::9>>", "/<<P::9>>", "/<<*Footer:2:>>", "<<P::1>>", "/<<P::1>>",
          "<<&Footer:2:>>", "/<<&Footer:2:>>"},
         "document[Page(1|)[P(|1) Footer(2|)[P(|9)]]]"},
        {"content with a second part, closed by its own end tag",
         {"<<Page:1:>>", "<<*Float::5>>", "<<Figure::x>>", "/<<Figure::x>>", "/<<*Float::5>>", "<<P::1>>",
          "<<&Float::5>>", "/<<&Float::5>>", "/<<P::1>>"},
         "document[Page(1|)[P(|1)[Float(|5)[Figure(|x)]]]]"},
        {"a place whose content never came leaves nothing",
         {"<<Page:1:>>", "<<&Header:1:>>", "/<<&Header:1:>>", "<<P::1>>", "/<<P::1>>"},
         "document[Page(1|)[P(|1)]]"},
        {"content never placed is deleted",
         {"<<Page:1:>>", "<<*Header:4:>>", "<<P::1>>", "/<<P::1>>", "/<<*Header:4:>>"}, "document[Page(1|)]"},
        {"content for another key leaves the place empty",
         {"<<Page:1:>>", "<<&Header:1:>>", "/<<&Header:1:>>", "<<*Header:2:>>", "/<<*Header:2:>>"},
         "document[Page(1|)]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StructTreeBuilder b;
        Feed(b, c.tags);
        b.EndPage();
        EXPECT_EQ(Dump(b.Root()), c.tree);
        EXPECT_EQ(TopName(b), "Page");
        EXPECT_TRUE(b.CloseElement(ParseTagDescriptor("<<Page:1:>>")));
        EXPECT_EQ(b.Top(), nullptr);
    }
}

TEST(StructTreeBuilderTest, ContentFillsThePlaceholderAndPairsLastOnePage) {
    StructTreeBuilder b;
    Feed(b, {"<<Page:1:>>", "<<&Header:1:>>"});
    StructElement* placeholder = b.Top();
    b.CloseElement(ParseTagDescriptor("<<&Header:1:>>"));
    ASSERT_TRUE(b.OpenElement(ParseTagDescriptor("<<*Header:1:>>")));
    EXPECT_EQ(b.Top(), placeholder);
    b.Top()->AddMarkedContentId(b.NextMarkedContentId());
    EXPECT_TRUE(b.CloseElement(ParseTagDescriptor("<<*Header:1:>>")));
    // Detached content is one element per key: while it is open it is not
    // opened again (the name is counted all the same).
    ASSERT_TRUE(b.OpenElement(ParseTagDescriptor("<<*Float::1>>")));
    EXPECT_FALSE(b.OpenElement(ParseTagDescriptor("<<*Float::1>>")));
    EXPECT_EQ(b.GetTagCount("Float"), 2u);
    EXPECT_TRUE(b.CloseElement(ParseTagDescriptor("<<*Float::1>>")));
    EXPECT_EQ(TopName(b), "Page");
    b.EndPage();
    b.CloseElement(ParseTagDescriptor("<<Page:1:>>"));
    EXPECT_EQ(Dump(b.Root()), "document[Page(1|)[Header(1|)]]");
    EXPECT_EQ(placeholder->GetMarkedContentIds().size(), 1u);

    // The next page starts without pending places or detached content.
    Feed(b, {"<<Page:2:>>", "<<*Header:2:>>", "/<<*Header:2:>>"});
    b.EndPage();
    Feed(b, {"/<<Page:2:>>", "<<Page:3:>>", "<<&Header:2:>>", "/<<&Header:2:>>"});
    b.EndPage();
    EXPECT_EQ(Dump(b.Root()), "document[Page(1|)[Header(1|)] Page(2|) Page(3|)]");
}

// A written page is dropped while a place inside it still waits for its
// content: the end of the page must not reach into the dropped elements.
TEST(StructTreeBuilderTest, DroppingAWrittenPageForgetsThePlacesInsideIt) {
    StructTreeBuilder b;
    Feed(b, {"<<Page:1:>>", "<<Table::1>>", "<<&A::1>>", "/<<&A::1>>", "/<<Table::1>>", "/<<Page:1:>>"});
    b.DropClosedChildren();
    EXPECT_EQ(Dump(b.Root()), "document");
    b.EndPage();
    EXPECT_EQ(Dump(b.Root()), "document");
    // The key is free again on the next page.
    Feed(b, {"<<Page:2:>>", "<<*A::1>>", "<<P::1>>", "/<<P::1>>", "/<<*A::1>>", "<<&A::1>>", "/<<&A::1>>"});
    b.EndPage();
    EXPECT_EQ(Dump(b.Root()), "document[Page(2|)[A(|1)[P(|1)]]]");

    // Content that opened a place of a closed page is closed with the page
    // when the page is dropped.
    StructTreeBuilder c;
    Feed(c, {"<<Page:1:>>", "<<&E::1>>", "/<<Page:1:>>", "<<*E::1>>"});
    EXPECT_EQ(TopName(c), "E");
    c.DropClosedChildren();
    EXPECT_EQ(c.Top(), nullptr);
    EXPECT_FALSE(c.CloseElement(ParseTagDescriptor("<<*E::1>>")));
    c.EndPage();
    EXPECT_EQ(Dump(c.Root()), "document");
}

// Sequences the layout should not produce must still leave a sound tree.
TEST(StructTreeBuilderTest, EndOfPageWithNestedOrOpenLeftovers) {
    const struct {
        const char* what;
        std::vector<std::string> tags;
        const char* top;   // after the end of the page
        const char* tree;
    } cases[] = {
        // The outer placeholder ("A1" before "B2") is removed first, with the
        // inner one inside it.
        {"a place inside a place",
         {"<<Page:1:>>", "<<&A::1>>", "<<&B::2>>", "/<<&B::2>>", "/<<&A::1>>"}, "Page", "document[Page(1|)]"},
        {"a place inside a place, both open",
         {"<<Page:1:>>", "<<&A::1>>", "<<&B::2>>"}, "Page", "document[Page(1|)]"},
        {"a place inside content never placed",
         {"<<Page:1:>>", "<<*A::1>>", "<<&B::2>>", "/<<&B::2>>", "/<<*A::1>>"}, "Page", "document[Page(1|)]"},
        {"content still open at the end of the page",
         {"<<Page:1:>>", "<<P::1>>", "<<*Header:1:>>", "<<Span::1>>"}, "P", "document[Page(1|)[P(|1)]]"},
        {"a place still open, with content opened inside",
         {"<<Page:1:>>", "<<&Footer:1:>>", "<<*Float::2>>"}, "Page", "document[Page(1|)]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StructTreeBuilder b;
        Feed(b, c.tags);
        b.EndPage();
        EXPECT_EQ(TopName(b), c.top);
        EXPECT_EQ(Dump(b.Root()), c.tree);
        b.CloseElement(ParseTagDescriptor("<<Page:1:>>"));
        EXPECT_EQ(b.Top(), nullptr);
    }
}

TEST(StructTreeBuilderTest, ContentIsNeverPlacedInsideItself) {
    StructTreeBuilder b;
    Feed(b, {"<<Page:1:>>", "<<*Float::1>>", "<<P::1>>"});
    // Still open: the place is refused and the content stays where it was.
    EXPECT_FALSE(b.OpenElement(ParseTagDescriptor("<<&Float::1>>")));
    EXPECT_EQ(TopName(b), "P");
    Feed(b, {"<<&Inner::1>>", "/<<&Inner::1>>", "/<<*Float::1>>"});
    // Its own placeholder, filled later, holds the place of its container.
    Feed(b, {"<<*Inner::1>>"});
    EXPECT_FALSE(b.OpenElement(ParseTagDescriptor("<<&Float::1>>")));
    Feed(b, {"/<<*Inner::1>>"});
    EXPECT_TRUE(b.OpenElement(ParseTagDescriptor("<<&Float::1>>")));
    Feed(b, {"/<<&Float::1>>"});
    b.EndPage();
    EXPECT_EQ(Dump(b.Root()), "document[Page(1|)[Float(|1)[P(|1)[Inner(|1)]]]]");
}

}  // namespace
}  // namespace kzr::Layout

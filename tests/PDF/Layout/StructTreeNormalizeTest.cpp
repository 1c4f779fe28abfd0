// Normalizing the structure of a page: paragraphs around a single element
// give way to it, list items gather into nested lists, and neither a deep
// tree nor a huge list level costs a stack frame or an element per level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDF/Layout/StructTree.h"

namespace kzr::Layout {
namespace {

// "name(first|second)[children]", ids as "#n".
std::string NormalizeDump(const StructElement& e) {
    std::string out = e.GetName().ToString();
    if (!e.GetFirstPart().empty() || !e.GetSecondPart().empty()) {
        out += "(" + e.GetFirstPart().ToString() + "|" + e.GetSecondPart().ToString() + ")";
    }
    for (UInt32 id : e.GetMarkedContentIds()) out += "#" + std::to_string(id);
    if (e.GetNumChildren()) {
        out += "[";
        for (UInt32 i = 0; i < e.GetNumChildren(); ++i) out += (i ? " " : "") + NormalizeDump(e.GetChild(i));
        out += "]";
    }
    return out;
}

// Children given as "name" or "name/first part"; ids as "name#n".
void NormalizeAddChildren(StructElement& parent, const std::vector<std::string>& children) {
    for (const std::string& spec : children) {
        std::string name = spec, first;
        const std::size_t slash = spec.find('/');
        if (slash != std::string::npos) {
            name = spec.substr(0, slash);
            first = spec.substr(slash + 1);
        }
        const std::size_t hash = name.find('#');
        const std::string id = hash == std::string::npos ? std::string() : name.substr(hash + 1);
        if (hash != std::string::npos) name.resize(hash);
        StructElement& child = parent.AddChild(name, first, StringRef());
        if (!id.empty()) child.AddMarkedContentId(std::stoul(id));
    }
}

TEST(StructTreeNormalize, ParagraphsAroundOneElementGiveWay) {
    struct Case {
        const char* what;
        const char* name;
        std::vector<std::string> children;
        bool with_id;
        bool with_trailer;
        const char* want;
    };
    const Case cases[] = {
        {"P around a link", "P", {"Link"}, false, false, "Div[Link]"},
        {"heading around a link", "H2", {"Link#4"}, false, false, "Div[Link#4]"},
        {"two children stay", "P", {"Link", "Span"}, false, false, "Div[P[Link Span]]"},
        {"own content stays", "P", {"Link"}, true, false, "Div[P#9[Link]]"},
        // A trailer carries the paragraph's own text: it is not dropped.
        {"own trailer stays", "P", {"Link"}, false, true, "Div[P[Link]]"},
        {"other types stay", "Sect", {"Link"}, false, false, "Div[Sect[Link]]"},
        {"H without a digit stays", "Hx", {"Link"}, false, false, "Div[Hx[Link]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StructElement root("Div", StringRef(), StringRef());
        StructElement& p = root.AddChild(c.name, StringRef(), StringRef());
        NormalizeAddChildren(p, c.children);
        if (c.with_id) p.AddMarkedContentId(9);
        if (c.with_trailer) p.SetTrailer("{lang:fr}");
        root.Normalize();
        EXPECT_EQ(NormalizeDump(root), c.want);
    }
    // Each level collapses once on the way down: P[P[Link]] keeps one P.
    StructElement root("Div", StringRef(), StringRef());
    root.AddChild("P", StringRef(), StringRef()).AddChild("P", StringRef(), StringRef()).AddChild("Link", StringRef(), StringRef());
    root.Normalize();
    EXPECT_EQ(NormalizeDump(root), "Div[P[Link]]");
}

TEST(StructTreeNormalize, ListItemsGatherIntoNestedLists) {
    struct Case {
        const char* what;
        std::vector<std::string> children;
        const char* want;
    };
    const Case cases[] = {
        {"one run between paragraphs",
         {"P", "A/UL|0_a", "B/UL|0_a", "P"},
         "Div[P UL(|0_a)[LI[LBody[A]] LI[LBody[B]]] P]"},
        {"a deeper item nests after the item before it",
         {"A/UL|0_a", "B/UL|1_a", "C/UL|0_a"},
         "Div[UL(|0_a)[LI[LBody[A]] UL(a|)[LI[LBody[B]]] LI[LBody[C]]]]"},
        {"two keys: two sibling lists",
         {"A/OL|0_a", "B/UL|0_b"},
         "Div[OL(|0_a)[LI[LBody[A]]] UL(|0_b)[LI[LBody[B]]]]"},
        {"a run ending at the last child takes it",
         {"P", "A/UL|0_a"},
         "Div[P UL(|0_a)[LI[LBody[A]]]]"},
        {"a level skipped nests twice",
         {"A/UL|0_a", "B/UL|2_a"},
         "Div[UL(|0_a)[LI[LBody[A]] UL(a|)[UL(a|a)[LI[LBody[B]]]]]]"},
        {"not list keys",
         {"A/UL|_a", "B/UL|0_", "C/XL|0_a", "D/UL|x_a"},
         "Div[A(UL|_a|) B(UL|0_|) C(XL|0_a|) D(UL|x_a|)]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StructElement root("Div", StringRef(), StringRef());
        NormalizeAddChildren(root, c.children);
        root.Normalize();
        EXPECT_EQ(NormalizeDump(root), c.want);
    }
}

TEST(StructTreeNormalize, ListsInsideCollapsedParagraphsAndCellsAreGrouped) {
    StructElement root("Div", StringRef(), StringRef());
    StructElement& cell = root.AddChild("TD", StringRef(), StringRef());
    NormalizeAddChildren(cell, {"A/UL|0_k", "B/UL|0_k"});
    StructElement& p = root.AddChild("P", StringRef(), StringRef());
    NormalizeAddChildren(p.AddChild("Span", StringRef(), StringRef()), {"C/OL|0_m"});
    root.Normalize();
    EXPECT_EQ(NormalizeDump(root), "Div[TD[UL(|0_k)[LI[LBody[A]] LI[LBody[B]]]] Span[OL(|0_m)[LI[LBody[C]]]]]");
}

// Depth of the deepest element below e, without recursing.
UInt32 NormalizeDepth(const StructElement& e) {
    UInt32 deepest = 0;
    std::vector<std::pair<const StructElement*, UInt32>> work{{&e, 0}};
    while (!work.empty()) {
        const auto [at, depth] = work.back();
        work.pop_back();
        deepest = std::max(deepest, depth);
        for (UInt32 i = 0; i < at->GetNumChildren(); ++i) work.push_back({&at->GetChild(i), depth + 1});
    }
    return deepest;
}

TEST(StructTreeNormalize, HugeLevelsAndDeepTreesAreBounded) {
    // A level of 999,999 nests no further than the deepest list level.
    StructElement lists("Div", StringRef(), StringRef());
    NormalizeAddChildren(lists, {"A/UL|0_a", "B/UL|999999_a", "C/UL|4294967295_a"});
    lists.Normalize();
    // Div > UL > nested lists up to the last level > LI > LBody > item.
    EXPECT_EQ(NormalizeDepth(lists), StructElement::kMaxNormalizeListLevel + 4);
    ASSERT_EQ(lists.GetNumChildren(), 1u);

    // 200,000 nested paragraphs, each around the next, and list items at the
    // bottom: no recursion on the way down or back.
    StructElement deep("Div", StringRef(), StringRef());
    StructElement* at = &deep;
    for (int i = 0; i < 200000; ++i) at = &at->AddChild(i % 2 ? "P" : "Sect", StringRef(), StringRef());
    NormalizeAddChildren(*at, {"A/UL|0_a", "B/UL|0_a"});
    deep.Normalize();
    // Each "P" gave way to its "Sect" but the last, which holds the list:
    // Div > 100,000 Sect > P > UL > LI > LBody > item.
    EXPECT_EQ(NormalizeDepth(deep), 100000u + 5);
}

TEST(StructTreeNormalize, SwapExchangesEverything) {
    StructElement a("A", "a1", "a2");
    a.SetTrailer("ta");
    a.AddMarkedContentId(1);
    NormalizeAddChildren(a, {"X", "Y", "Z"});  // past the inline room
    StructElement b("B", "b1", "b2");
    NormalizeAddChildren(b, {"W"});
    a.Swap(b);
    EXPECT_EQ(NormalizeDump(a), "B(b1|b2)[W]");
    EXPECT_EQ(NormalizeDump(b), "A(a1|a2)#1[X Y Z]");
    EXPECT_EQ(b.GetTrailer().ToString(), "ta");
    EXPECT_TRUE(a.GetTrailer().empty());
    b.Swap(b);
    EXPECT_EQ(NormalizeDump(b), "A(a1|a2)#1[X Y Z]");
}

}  // namespace
}  // namespace kzr::Layout

namespace kzr::Layout {
namespace {

void NormalizeFeed(StructTreeBuilder& b, const std::vector<std::string>& tags) {
    for (const std::string& tag : tags) {
        if (tag == "+") {
            b.Top()->AddMarkedContentId(b.NextMarkedContentId());
        } else if (tag[0] == '/') {
            b.CloseElement(ParseTagDescriptor(StringRef(tag).SubStr(1)));
        } else {
            b.OpenElement(ParseTagDescriptor(tag));
        }
    }
}

// A page's tree is normalized while elements are still open and places
// still wait for their content: what the builder holds stays alive and in
// place (ASan reports it otherwise), and the tags after it go on.
TEST(StructTreeNormalize, TheBuildersElementsStayWhereItFindsThem) {
    StructTreeBuilder b;
    NormalizeFeed(b, {"<<Div::>>", "<<P::>>", "<<&Float::2>>", "/<<&Float::2>>", "/<<P::>>", "/<<Div::>>"});
    NormalizeFeed(b, {"<<P::>>", "<<Link::>>"});
    b.NormalizeTree();
    NormalizeFeed(b, {"+", "/<<Link::>>", "/<<P::>>", "<<*Float::2>>", "+", "/<<*Float::2>>"});
    EXPECT_EQ(NormalizeDump(b.Root()), "document[Div[P[Float(|2)#1]] P[Link#0]]");
    // Closed, the same tree gives way as any other.
    b.Root().Normalize();
    EXPECT_EQ(NormalizeDump(b.Root()), "document[Div[Float(|2)#1] Link#0]");
}

}  // namespace
}  // namespace kzr::Layout

namespace kzr::Layout {
namespace {

// A place moved away by normalizing (here into a list body) is no longer
// its parent's child: the content that comes for it opens nothing and goes
// to the element open at the time, rather than into a record the end of
// the page deletes.
TEST(StructTreeNormalize, ContentForAPlaceMovedAwayOpensNothing) {
    StructTreeBuilder b;
    NormalizeFeed(b, {"<<Div::>>", "<<&Float:UL|0_a:>>", "/<<&Float:UL|0_a:>>", "<<Span::>>", "/<<Span::>>"});
    b.NormalizeTree();
    EXPECT_EQ(NormalizeDump(b.Root()), "document[Div[UL(|0_a)[LI[LBody[Float]]] Span]]");
    EXPECT_FALSE(b.OpenElement(ParseTagDescriptor("<<*Float:UL|0_a:>>")));
    NormalizeFeed(b, {"+"});
    b.EndPage();
    EXPECT_EQ(NormalizeDump(b.Root()), "document[Div#0[UL(|0_a)[LI[LBody[Float]]] Span]]");
}

}  // namespace
}  // namespace kzr::Layout

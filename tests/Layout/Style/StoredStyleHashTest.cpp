// The hashes of the style store's table: stored styles are equal only with
// the same parent objects, so the children of distinct parents of equal
// content must not pile up under one hash (each new one was compared with
// all of them: separate lists cost the square of their number), while
// equal children still share one stored style, also after their parent
// changed.
#include "Layout/Style/StoredStyleHash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/Markup/MarkupFixture.h"
#include "Layout/Style/FrugalParagraphStyle.h"
#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Style/FrugalTextStyle.h"

namespace kzr::Layout {
namespace {

StyleHandle StoreHashNew(FrugalStyleManager& store, StyleKind kind) {
    return kind == StyleKind::eText ? store.NewTextStyle() : store.NewParagraphStyle();
}

// The stored style a handle shares.
const void* StoreHashStored(const StyleHandle& handle) {
    if (handle.GetKind() == StyleKind::eText) return static_cast<FrugalTextStyle*>(handle.TextStyle())->Shared().get();
    return static_cast<FrugalParagraphStyle*>(handle.ParagraphStyle())->Shared().get();
}

// A child of `parent` with one own value; committed when the next style of
// its kind changes.
StyleHandle StoreHashChild(FrugalStyleManager& store, StyleKind kind, const StyleHandle& parent) {
    StyleHandle child = StoreHashNew(store, kind);
    child.AnyTextStyle()->AddParentStyle(*parent.AnyTextStyle(), kPrimaryParent, 0);
    child.AnyTextStyle()->SetStrokeWidth(3);
    return child;
}

class StoredStyleHashTest : public ::testing::TestWithParam<StyleKind> {};

TEST_P(StoredStyleHashTest, ChildrenOfDistinctEqualParentsTakeTheirOwnSlotsAndHashes) {
    const StyleKind kind = GetParam();
    FrugalStyleManager store;
    constexpr int kCount = 64;
    std::vector<StyleHandle> parents;
    std::vector<StyleHandle> children;
    for (int i = 0; i < kCount; ++i) {
        parents.push_back(StoreHashNew(store, kind));
        parents.back().AnyTextStyle()->SetFontSize(9);
    }
    for (int i = 0; i < kCount; ++i) children.push_back(StoreHashChild(store, kind, parents[i]));
    // A second child of the first parent, equal to the first child.
    StyleHandle twin = StoreHashChild(store, kind, parents[0]);
    StoreHashNew(store, kind);  // commits the twin

    for (int i = 1; i < kCount; ++i) ASSERT_EQ(StoreHashStored(parents[i]), StoreHashStored(parents[0])) << i;
    std::vector<const void*> stored;
    for (int i = 0; i < kCount; ++i) {
        const void* own = StoreHashStored(children[i]);
        for (const void* other : stored) ASSERT_NE(own, other) << "child " << i;
        stored.push_back(own);
        EXPECT_EQ(children[i].AnyTextStyle()->GetFontSize(), 9.0);
    }
    EXPECT_EQ(StoreHashStored(twin), StoreHashStored(children[0]));
    EXPECT_EQ(store.GetLongestHashChain(kind), 1u);
}

TEST_P(StoredStyleHashTest, AChildStoredBeforeItsParentChangedIsStillShared) {
    const StyleKind kind = GetParam();
    FrugalStyleManager store;
    StyleHandle parent = StoreHashNew(store, kind);
    parent.AnyTextStyle()->SetFontSize(9);
    StyleHandle first = StoreHashChild(store, kind, parent);
    parent.AnyTextStyle()->SetFontSize(20);  // commits the first child
    StyleHandle second = StoreHashChild(store, kind, parent);
    StoreHashNew(store, kind);
    EXPECT_EQ(StoreHashStored(first), StoreHashStored(second));
    EXPECT_EQ(first.AnyTextStyle()->GetFontSize(), 20.0);
}

TEST_P(StoredStyleHashTest, ParentsOfAnotherStoreStillShareTheirChildren) {
    const StyleKind kind = GetParam();
    FrugalStyleManager other;
    StyleHandle foreign = StoreHashNew(other, kind);
    foreign.AnyTextStyle()->SetFontSize(9);
    StoreHashNew(other, kind);
    FrugalStyleManager store;
    // The other store's first handle has the index this store's first has.
    StyleHandle local = StoreHashNew(store, kind);
    local.AnyTextStyle()->SetFontSize(9);
    StyleHandle a = StoreHashChild(store, kind, foreign);
    StyleHandle b = StoreHashChild(store, kind, foreign);
    StyleHandle c = StoreHashChild(store, kind, local);
    StoreHashNew(store, kind);
    EXPECT_EQ(StoreHashStored(a), StoreHashStored(b));
    EXPECT_NE(StoreHashStored(a), StoreHashStored(c));
    EXPECT_EQ(store.GetLongestHashChain(kind), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoredStyleHashTest, ::testing::Values(StyleKind::eText, StyleKind::eParagraph),
                         [](const ::testing::TestParamInfo<StyleKind>& info) {
                             return std::string(info.param == StyleKind::eText ? "Text" : "Paragraph");
                         });

// Each separate list has its own level label style, the parent of its
// items' paragraph styles.
TEST(StoredStyleHashMarkupTest, SeparateListsKeepTheParagraphHashesApart) {
    struct Case {
        const char* name;
        std::string one;
        bool html;
    };
    const Case cases[] = {
        {"html", "<ul><li>a</li></ul>", true},
        {"markdown", "- a\n\npara\n\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Template::Testing::TemplateParagraph paragraph;
        std::string markup;
        for (int i = 0; i < 48; ++i) markup += c.one;
        if (c.html)
            paragraph.Html(markup);
        else
            paragraph.Markdown(markup);
        int items = 0;
        for (SimpleParagraph* p : paragraph.Paragraphs()) items += p->GetListItemInfo() != nullptr;
        EXPECT_EQ(items, 48);
        EXPECT_EQ(paragraph.m_document.StyleManager().GetLongestHashChain(StyleKind::eParagraph), 1u);
    }
}

}  // namespace
}  // namespace kzr::Layout

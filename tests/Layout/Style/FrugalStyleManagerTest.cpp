// The style store: frugal text styles sharing stored contents, the one edit
// target, added copies, named styles, paragraph labels, list styles with
// counted handles, the default style as the root, the store's written form
// (parsed by Python's json module) and the font keys.
#include "Layout/Style/FrugalStyleManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include <stdexcept>
#include <string>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/FrugalTextStyle.h"
#include "Layout/Style/InheritableParagraphStyle.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::Layout {
namespace {

const InheritableTextStyle* FrugalManStored(const StyleHandle& handle) {
    return static_cast<FrugalTextStyle*>(handle.TextStyle())->Shared().get();
}

TEST(FrugalStyleManagerTest, NewStyleReadsTheDefaultStyle) {
    FrugalStyleManager manager;
    StyleHandle handle = manager.NewTextStyle();
    EXPECT_EQ(handle.GetIndex(), 0u);
    EXPECT_EQ(handle.GetKind(), StyleKind::eText);
    iTextStyle* style = handle.TextStyle();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->GetFontFace(), StringRef("Arial"));
    EXPECT_EQ(style->GetFontSize(), 11.0);
    EXPECT_EQ(style->AsParagraphStyle(), nullptr);
    EXPECT_EQ(style->AsInheritable()->AsParagraphStyle(), nullptr);
    EXPECT_EQ(handle.ParagraphStyle(), nullptr);  // another kind
    EXPECT_EQ(manager.GetTextStyle(1), nullptr);
    EXPECT_EQ(manager.GetParagraphStyle(0), nullptr);
}

TEST(FrugalStyleManagerTest, EqualStylesShareOneStoredStyle) {
    FrugalStyleManager manager;
    StyleHandle a = manager.NewTextStyle();
    a.TextStyle()->SetBold(true).SetFontFace("Times");
    StyleHandle b = manager.NewTextStyle();  // a is committed now
    EXPECT_TRUE(a.TextStyle()->GetBold());
    b.TextStyle()->SetFontFace("Times").SetBold(true);
    EXPECT_NE(FrugalManStored(a), FrugalManStored(b));  // b is still being edited
    StyleHandle c = manager.NewTextStyle();
    EXPECT_EQ(FrugalManStored(a), FrugalManStored(b));
    // A change of one leaves the other as it was.
    b.TextStyle()->SetItalic(true);
    EXPECT_FALSE(a.TextStyle()->GetItalic());
    EXPECT_TRUE(b.TextStyle()->GetItalic());
    EXPECT_NE(FrugalManStored(a), FrugalManStored(b));
    (void)c;
}

TEST(FrugalStyleManagerTest, OnlyChangesMakeTheEditTarget) {
    FrugalStyleManager manager;
    StyleHandle a = manager.NewTextStyle();
    StyleHandle b = manager.NewTextStyle();
    const InheritableTextStyle* shared_a = FrugalManStored(a);
    // Reading makes no copy.
    (void)a.TextStyle()->GetFontSize();
    (void)a.TextStyle()->GetFlags();
    (void)a.TextStyle()->GetHash();
    EXPECT_EQ(FrugalManStored(a), shared_a);
    // A target for writing does, even when only read from.
    a.TextStyle()->GetPropertyTarget(50);
    EXPECT_NE(FrugalManStored(a), shared_a);
    // A plain style has no inheritance view: nothing happens, no copy.
    const InheritableTextStyle* shared_b = FrugalManStored(b);
    SimpleTextStyle plain;
    b.TextStyle()->AddParentStyle(plain, kSecondaryParent, 0);
    b.TextStyle()->RemoveParentStyle(plain);
    EXPECT_EQ(FrugalManStored(b), shared_b);
    // A cycle through the inheritance view is refused before any copy.
    iInheritableStyle* view_b = b.TextStyle()->AsInheritable();
    view_b->AddParent(*view_b, kSecondaryParent, 0);
    EXPECT_EQ(FrugalManStored(b), shared_b);
    a.TextStyle()->AddParentStyle(*b.TextStyle(), kPrimaryParent, 0);
    view_b->AddParent(*a.TextStyle()->AsInheritable(), kSecondaryParent, 0);
    EXPECT_EQ(view_b->GetParents().count, 0u);
}

TEST(FrugalStyleManagerTest, ParentsAreHandlesSeenWithTheirNewContent) {
    FrugalStyleManager manager;
    StyleHandle parent = manager.NewTextStyle();
    StyleHandle child = manager.NewTextStyle();
    child.TextStyle()->AddParentStyle(*parent.TextStyle(), kPrimaryParent, 0);
    parent.TextStyle()->SetUnderlineStyle(8);
    EXPECT_EQ(child.TextStyle()->GetUnderlineStyle(), 8);
    manager.NewTextStyle();  // commits the parent
    EXPECT_EQ(child.TextStyle()->GetUnderlineStyle(), 8);
}

TEST(FrugalStyleManagerTest, DeepUnnamedAncestryStaysEditable) {
    // The store keys parents by identity, so a chain past the nesting limit
    // stays editable, while writing the properties (parents whole) refuses.
    FrugalStyleManager manager;
    const int count = static_cast<int>(Limits::kMaxNesting) + 40;
    std::vector<StyleHandle> chain;
    for (int i = 0; i < count; ++i) chain.push_back(manager.NewTextStyle());
    for (int i = count - 2; i >= 0; --i) {
        chain[i].TextStyle()->AddParentStyle(*chain[i + 1].TextStyle(), kPrimaryParent, 0);
        chain[i].TextStyle()->SetStrokeWidth(i);
    }
    StyleHandle last = manager.NewTextStyle();  // commits the top of the chain
    for (int i = 0; i + 1 < count; ++i) {
        ASSERT_EQ(chain[i].TextStyle()->GetStrokeWidth(), i);
        ASSERT_EQ(chain[i].TextStyle()->AsInheritable()->GetParents().count, 1u);
    }
    JsonSerializer json(false, false, true);
    InliningTreeSerializer out(json);
    EXPECT_THROW(chain[0].TextStyle()->WriteProperties(out, 0), LayoutException);
    (void)last;
}

TEST(FrugalStyleManagerTest, AddedCopiesAreShared) {
    FrugalStyleManager manager;
    SimpleTextStyle source;
    source.SetFontFace("Courier").SetFontSize(8).SetKerning(true);
    StyleHandle a = manager.AddTextStyle(source);
    StyleHandle b = manager.AddTextStyle(source);
    EXPECT_NE(a.GetIndex(), b.GetIndex());
    EXPECT_EQ(FrugalManStored(a), FrugalManStored(b));
    EXPECT_TRUE(a.TextStyle()->SameValues(source));
    std::unique_ptr<iStyleManager::iStyleIterator<iTextStyle>> it(manager.NewTextStyleIterator());
    int distinct = 0;
    for (; it->IsValid(); it->Next()) {
        ASSERT_NE(it->Current(), nullptr);
        ++distinct;
    }
    EXPECT_EQ(distinct, 1);
    FrugalStyleManager empty;
    std::unique_ptr<iStyleManager::iStyleIterator<iTextStyle>> none(empty.NewTextStyleIterator());
    EXPECT_FALSE(none->IsValid());
}

// The precise switches have no group but still tell stored styles apart:
// an added copy keeps them, and committing an edit target keeps its own.
TEST(FrugalStyleManagerTest, PreciseSwitchesKeepStylesApart) {
    struct Case {
        const char* name;
        bool ascender;
        bool descender;
    };
    for (const Case& c : {Case{"ascender", true, false}, Case{"descender", false, true}, Case{"both", true, true}}) {
        SCOPED_TRACE(c.name);
        FrugalStyleManager manager;
        StyleHandle plain = manager.NewTextStyle();
        plain.TextStyle()->SetBold(true);
        StyleHandle a = manager.NewTextStyle();
        iTextStyle* style = a.TextStyle();
        style->CopyFrom(manager.GetDefaultTextStyle());
        style->SetBold(true).SetUsePreciseAscender(c.ascender).SetUsePreciseDescender(c.descender);
        StyleHandle b = manager.AddTextStyle(*style);
        EXPECT_EQ(b.TextStyle()->GetUsePreciseAscender(), c.ascender);
        EXPECT_EQ(b.TextStyle()->GetUsePreciseDescender(), c.descender);
        b.TextStyle()->SetItalic(true);  // commits a
        EXPECT_EQ(a.TextStyle()->GetUsePreciseAscender(), c.ascender);
        EXPECT_EQ(a.TextStyle()->GetUsePreciseDescender(), c.descender);
        EXPECT_NE(FrugalManStored(a), FrugalManStored(plain));
        EXPECT_FALSE(plain.TextStyle()->GetUsePreciseAscender() || plain.TextStyle()->GetUsePreciseDescender());
        const UInt32 precise = (c.ascender ? TextFlags::kUsePreciseAscender : 0u) |
                               (c.descender ? TextFlags::kUsePreciseDescender : 0u);
        EXPECT_EQ(a.TextStyle()->GetFlags(), TextFlags::kBold | precise);
        EXPECT_NE(a.TextStyle()->GetHash(), plain.TextStyle()->GetHash());
        // A copy through the handle takes the switches with it.
        StyleHandle copy = manager.NewTextStyle();
        copy.TextStyle()->CopyFrom(*a.TextStyle());
        EXPECT_TRUE(copy.TextStyle()->SameValues(*a.TextStyle()));
    }
}

TEST(FrugalStyleManagerTest, NamesBelongToOneHandle) {
    FrugalStyleManager manager;
    StyleHandle a = manager.AddTextStyle(manager.GetDefaultTextStyle());
    StyleHandle b = manager.AddTextStyle(manager.GetDefaultTextStyle());
    a.TextStyle()->SetName("Only");
    EXPECT_EQ(a.TextStyle()->GetName(), StringRef("Only"));
    EXPECT_TRUE(b.TextStyle()->GetName().empty());
}

TEST(FrugalStyleManagerTest, NamedStyles) {
    FrugalStyleManager manager;
    StyleHandle first = manager.GetOrCreateNamedTextStyle("Heading");
    StyleHandle again = manager.GetOrCreateNamedTextStyle("Heading");
    EXPECT_EQ(first, again);
    EXPECT_EQ(first.TextStyle()->GetName(), StringRef("Heading"));
    EXPECT_EQ(manager.FindNamedTextStyle("Heading"), first);
    EXPECT_TRUE(manager.FindNamedParagraphStyle("Heading").IsEmpty());
    manager.GetOrCreateNamedTextStyle("Body");
    manager.GetOrCreateNamedTextStyle("B");
    const NamedStyleList list = manager.GetNamedTextStyles();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "B");
    EXPECT_EQ(list[1].name, "Body");
    EXPECT_EQ(list[2].name, "Heading");
    StyleHandle para = manager.GetOrCreateNamedParagraphStyle("Quote");
    EXPECT_EQ(para.GetKind(), StyleKind::eParagraph);
    EXPECT_EQ(para.ParagraphStyle()->GetName(), StringRef("Quote"));
}

TEST(FrugalStyleManagerTest, ParagraphStylesByLabel) {
    FrugalStyleManager manager;
    EXPECT_EQ(manager.FindParagraphStyle("Default"), &manager.GetDefaultParagraphStyle());
    StyleHandle one = manager.NewParagraphStyle();
    StyleHandle two = manager.NewParagraphStyle();
    EXPECT_EQ(manager.FindParagraphStyle("Style 1"), one.ParagraphStyle());
    EXPECT_EQ(manager.FindParagraphStyle("Style 2"), two.ParagraphStyle());
    for (const char* label : {"Style 0", "Style -1", "Style 1x", "Style 3", "style 1", "Style ", "Style",
                              "Style 99999999999999999999999999999999999999"}) {
        EXPECT_EQ(manager.FindParagraphStyle(label), nullptr) << label;
    }
}

TEST(FrugalStyleManagerTest, ListStylesCountTheirHandles) {
    FrugalStyleManager manager;
    StyleHandle list = manager.NewListStyle();
    EXPECT_EQ(list.GetKind(), StyleKind::eList);
    EXPECT_EQ(manager.GetListStyleUses(0), 1);
    {
        StyleHandle copy = list;
        StyleHandle assigned;
        assigned = copy;
        EXPECT_EQ(manager.GetListStyleUses(0), 3);
        StyleHandle moved = std::move(assigned);
        EXPECT_EQ(manager.GetListStyleUses(0), 3);
    }
    EXPECT_EQ(manager.GetListStyleUses(0), 1);
    list.Reset();
    EXPECT_EQ(manager.GetListStyleUses(0), 0);
    EXPECT_NE(manager.GetListStyle(0), nullptr);
    try {
        manager.GetListStyle(static_cast<UInt32>(-1));
        FAIL() << "a bad index was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Out of bounds access in FlexVector");
    }
    EXPECT_THROW(manager.AddRefListStyle(1), std::runtime_error);
    manager.GetListStyle(0)->GetOrCreateLevel(2);
    StyleHandle copied = manager.AddListStyle(*manager.GetListStyle(0));
    EXPECT_EQ(copied.ListStyle()->GetLevelCount(), 3u);
}

TEST(FrugalStyleManagerTest, DefaultStyleStaysTheRoot) {
    FrugalStyleManager manager;
    StyleHandle partial = manager.NewTextStyle();
    partial.TextStyle()->SetFontSize(30);
    // Copying a style that sets almost nothing must not make the root
    // fall back to itself.
    manager.SetDefaultTextStyle(*partial.TextStyle());
    EXPECT_EQ(manager.GetDefaultTextStyle().GetFontSize(), 30.0);
    EXPECT_EQ(manager.GetDefaultTextStyle().AsInheritable()->GetPresenceMask(false),
              FrugalStyleManager::kDefaultPresence);
    StyleHandle fresh = manager.NewTextStyle();
    EXPECT_EQ(fresh.TextStyle()->GetFontSize(), 30.0);
    EXPECT_EQ(fresh.TextStyle()->GetFontFace(), StringRef("Arial"));
    StyleHandle para = manager.NewParagraphStyle();
    para.ParagraphStyle()->SetFontSize(7);
    manager.SetDefaultParagraphStyle(*para.ParagraphStyle());
    EXPECT_EQ(fresh.TextStyle()->GetFontSize(), 7.0);
}

TEST(FrugalStyleManagerTest, FontKeys) {
    SimpleTextStyle style;
    style.SetFontFace("Arial").SetBold(true).SetItalic(true).SetTextClass(2);
    EXPECT_EQ(FrugalStyleManager::FontKeyOf(style, 0), "Arial_B_I_SYM");
    SimpleTextStyle math;
    math.SetFontFace("Arial").SetTextClass(5);
    EXPECT_EQ(FrugalStyleManager::FontKeyOf(math, 0), "Arial_MATH");
    EXPECT_EQ(FrugalStyleManager::FontKeyOf(math, 2), "Arial_SYM_MATH");
    FrugalStyleManager manager;
    manager.RegisterStyleFont(style, "Face-BoldItalic");
    EXPECT_EQ(manager.FindStyleFont(style), StringRef("Face-BoldItalic"));
    EXPECT_TRUE(manager.FindStyleFont(math).empty());
}

TEST(FrugalStyleManagerTest, WrittenFormOfANewStore) {
    if (!support::HaveTool(support::Python())) KZR_SKIP_MISSING("python3");
    FrugalStyleManager manager;
    JsonSerializer json(false, false, true);
    manager.Serialize(json);
    const std::string text = json.GetJsonText().ToString();
    const std::string check =
        "import json,sys\n"
        "d=json.loads(sys.argv[1])\n"
        "t,p=d['DefaultTextStyle'],d['DefaultParagraphStyle']\n"
        "ok=t==p and t['28']=='Arial' and t['34']==11 and d['NamedTextStyles']==[] "
        "and d['NamedParagraphStyles']==[] and list(d)==['DefaultTextStyle','DefaultParagraphStyle',"
        "'NamedTextStyles','NamedParagraphStyles']\n"
        "print('ok' if ok else 'bad')\n";
    const support::CommandResult result = support::RunCommand({support::Python(), "-c", check, text});
    EXPECT_EQ(result.output, "ok\n") << text;
}

}  // namespace
}  // namespace kzr::Layout

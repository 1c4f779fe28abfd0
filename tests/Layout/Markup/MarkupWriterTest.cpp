// The markup writer: where inserted content goes (the prototype run, cut
// and cloned paragraphs and their flags), which styles it takes, headings
// and their fallback, list levels and their presets, rules, and the kinds
// it ignores.
#include "Layout/Markup/MarkupWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "Layout/Style/TextStyleHash.h"
#include "MarkupFixture.h"

namespace kzr::Layout::Template {
namespace {

using Testing::TemplateParagraph;

// Turns a level's label format into text that can be compared. GetFormatParts reports the number
// of parts through count, so it has to run before RenderListFormat reads the array. A bullet level
// comes out as its glyph, a numbered one as a placeholder with its suffix, such as "{0}.".
std::string LabelText(const iListStyle::iLevel& level) {
    UInt32 count = 0;
    const ListFormatPart* parts = level.GetFormatParts(count);
    return RenderListFormat(parts, count);
}

TEST(MarkupWriterTest, OtherKindsDoNothing) {
    TemplateParagraph doc;
    doc.Insert("<b>x</b>", 0);
    doc.Insert("<b>x</b>", 3);
    EXPECT_EQ(doc.Paragraphs().size(), 1u);
    EXPECT_TRUE(doc.mp_prototype->GetText().empty());
}

TEST(MarkupWriterTest, NewParagraphsAreMarkedAndCutOnesFlagged) {
    TemplateParagraph doc;
    // Content after the template: the paragraph is cut in front of it.
    SimpleTextRun* tail = doc.mp_paragraph->AddText(StringRef("tail"));
    // The loose "lead" fills the prototype run, and each p element then opens a paragraph, three
    // in all. The last one takes over what stood after the prototype, which is why the summary
    // ends in "twotail".
    doc.Html("lead<p>one</p><p>two</p>");
    const auto paragraphs = doc.Paragraphs();
    ASSERT_EQ(paragraphs.size(), 3u);
    EXPECT_EQ(doc.Summary(), "lead\none\ntwotail");
    EXPECT_TRUE(paragraphs[0]->GetFlags() & TemplateFlags::kTemplateSplit);
    EXPECT_FALSE(paragraphs[0]->GetFlags() & TemplateFlags::kTemplateInserted);
    EXPECT_TRUE(paragraphs[1]->GetFlags() & TemplateFlags::kTemplateSplit);
    EXPECT_EQ(tail->GetParent(), paragraphs[2]);
    // Every run the writer wrote carries the mark; the template's own does not.
    for (SimpleParagraph* p : paragraphs)
        for (iContentElement* e = p->FirstChild(); e; e = e->Next())
            EXPECT_EQ((e->GetFlags() & TemplateFlags::kTemplateInserted) != 0, e != tail);

    // With nothing behind the prototype there is no content to move. The first p element still
    // opens a new paragraph rather than reusing the empty template paragraph, so two elements give
    // three paragraphs and the written ones start at index 1. Other tests here count from 1 for
    // the same reason.
    TemplateParagraph cloned;
    cloned.Html("<p>a</p><p>b</p>");
    const auto made = cloned.Paragraphs();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_FALSE(made[0]->GetFlags() & TemplateFlags::kTemplateInserted);
    EXPECT_TRUE(made[1]->GetFlags() & TemplateFlags::kTemplateInserted);
    EXPECT_TRUE(made[2]->GetFlags() & TemplateFlags::kTemplateInserted);
}

TEST(MarkupWriterTest, TextTakesTheDefaultStyleOutsideParagraphsAndTheRunsInside) {
    TemplateParagraph doc;
    StyleHandle run_style = doc.m_document.StyleManager().NewTextStyle();
    run_style.TextStyle()->SetFontSize(17).SetFontFace(StringRef("Courier New"));
    // The run is set to 17 and its paragraph to 9, so the size found on a written run tells which
    // of them, or the manager's default, it was taken from.
    doc.mp_prototype->GetStyleHolder() = run_style;
    StyleHandle paragraph_style = doc.m_document.StyleManager().NewParagraphStyle();
    paragraph_style.ParagraphStyle()->SetFontSize(9);
    doc.mp_paragraph->GetStyleHandle() = paragraph_style;
    const double default_size = doc.m_document.StyleManager().GetDefaultTextStyle().GetFontSize();

    doc.Html("loose<p>inside</p>");
    const auto paragraphs = doc.Paragraphs();
    ASSERT_EQ(paragraphs.size(), 2u);
    // Loose text is written into the prototype run itself, yet loses the run's 17 for the default;
    // text inside a p element keeps the prototype's size and face.
    const iTextStyle* loose = doc.mp_prototype->GetTextStyle();
    EXPECT_EQ(doc.mp_prototype->GetText(), StringRef("loose"));
    EXPECT_DOUBLE_EQ(loose->GetFontSize(), default_size);
    const auto* inside = static_cast<const SimpleTextRun*>(paragraphs[1]->FirstChild());
    ASSERT_EQ(inside->GetText(), StringRef("inside"));
    EXPECT_DOUBLE_EQ(inside->GetTextStyle()->GetFontSize(), 17);
    EXPECT_EQ(inside->GetTextStyle()->GetFontFace(), StringRef("Courier New"));
    // The template paragraph's own style is left as it was.
    EXPECT_DOUBLE_EQ(paragraph_style.ParagraphStyle()->GetFontSize(), 9);
}

TEST(MarkupWriterTest, HeadingsFallBackToLowerLevelsThenTheBase) {
    struct HeadingCase {
        std::vector<int> styles;
        const char* html;
        const char* summary;
    };
    // The search goes downwards: h3 with levels 1 and 2 present takes 2, h6 with just 1 takes 1.
    // With level 2 alone, h1 finds nothing at or below itself, so the text stays in the base style
    // and the summary has no H prefix.
    const HeadingCase cases[] = {
        {{1, 2}, "<h3>x</h3>", "H2 x"},
        {{1}, "<h6>x</h6>", "H1 x"},
        {{}, "<h2>x</h2>", "x"},
        {{2}, "<h1>x</h1>", "x"},
    };
    for (const HeadingCase& c : cases) {
        TemplateParagraph doc(c.styles);
        doc.Html(c.html);
        EXPECT_EQ(doc.Summary(), c.summary) << c.html;
    }
    TemplateParagraph doc;
    // All six heading styles exist here, so the exceptions for 7 and 0 come from the level's
    // range, 1 to 6, and not from a style that is absent.
    MarkupWriter writer(doc.m_context, doc.m_path, nullptr);
    EXPECT_THROW(writer.ResolveHeadingStyle(7), LayoutAssertException);
    EXPECT_THROW(writer.ResolveHeadingStyle(0), LayoutAssertException);
}

TEST(MarkupWriterTest, ListLevelsTakeTheirPresetsOnce) {
    TemplateParagraph doc;
    doc.Html("<ul><li>a<ul><li>b<ul><li>c<ul><li>d</li></ul></li></ul></li></ul>"
             "<ol><li>e</li></ol></li></ul>"
             "<ol><li>f<ol><li>g<ol><li>h</li></ol></li></ol></li></ol>");
    const auto paragraphs = doc.Paragraphs();
    // Index 0 is the template paragraph, left empty. Items a to d are 1 to 4, each one level
    // deeper, e is 5 at level 1 inside a, and f, g, h are 6 to 8.
    ASSERT_EQ(paragraphs.size(), 9u);
    const iListStyle* first = paragraphs[1]->GetListItemInfo()->GetListStyleHandle().ListStyle();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetLevelCount(), 4u);
    const char* bullets[] = {"\xEE\xB6\xB7", "o", "\xEE\xBA\xA7", "\xEE\xB6\xB7"};
    const char* faces[] = {"Symbol", "Courier New", "Wingdings", "Symbol"};
    for (UInt32 k = 0; k < 4; ++k) {
        const iListStyle::iLevel& level = first->GetLevel(k);
        EXPECT_EQ(LabelText(level), bullets[k]) << k;
        EXPECT_FALSE(level.IsOrdered());
        const iParagraphStyle* label = level.GetLabelParagraphStyle().ParagraphStyle();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetFontFace(), StringRef(faces[k])) << k;
        EXPECT_DOUBLE_EQ(label->GetStartIndent(), (k + 1) * 36.0);
        EXPECT_DOUBLE_EQ(label->GetTextIndent(), -18.0);
    }
    for (UInt32 k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(paragraphs[1 + k]->GetStyleHandle().ParagraphStyle()->GetStartIndent(), (k + 1) * 36.0) << k;
    // The ordered list nested where an unordered one was keeps the bullets.
    EXPECT_EQ(paragraphs[5]->GetListItemInfo()->GetLevel(), 1);
    EXPECT_EQ(paragraphs[5]->GetListItemInfo()->GetListId(), paragraphs[1]->GetListItemInfo()->GetListId());
    // A new outermost list: a new list style and a new list.
    const SimpleListItemInfo* f = paragraphs[6]->GetListItemInfo();
    EXPECT_NE(f->GetListId(), paragraphs[1]->GetListItemInfo()->GetListId());
    const iListStyle* second = f->GetListStyleHandle().ListStyle();
    ASSERT_NE(second, first);
    ASSERT_EQ(second->GetLevelCount(), 3u);
    const UInt8 formats[] = {kListFormatDecimal, kListFormatLowerLetter, kListFormatLowerRoman};
    for (UInt32 k = 0; k < 3; ++k) {
        EXPECT_TRUE(second->GetLevel(k).IsOrdered());
        EXPECT_EQ(second->GetLevel(k).GetNumberFormat(), formats[k]) << k;
        // The number in the braces is the level's own index, so the second level renders as "{1}."
        // and not as a chain with the outer numbers.
        EXPECT_EQ(LabelText(second->GetLevel(k)), "{" + std::to_string(k) + "}.");
    }
}

TEST(MarkupWriterTest, ItemsHaveNoSpaceAfterAndTheLastGetsTheBasesBack) {
    TemplateParagraph doc;
    StyleHandle base = doc.m_document.StyleManager().NewParagraphStyle();
    base.ParagraphStyle()->SetSpaceAfter(6);
    doc.mp_paragraph->GetStyleHandle() = base;
    // The space of 6 is wanted after the list and not between its items: a gets 0, and b, as the
    // last item, gets the base's 6 again.
    doc.Html("<ul><li>a</li><li>b</li></ul><p>c</p>");
    const auto paragraphs = doc.Paragraphs();
    ASSERT_EQ(paragraphs.size(), 4u);
    EXPECT_DOUBLE_EQ(paragraphs[1]->GetStyleHandle().ParagraphStyle()->GetSpaceAfter(), 0);
    // Every item, the first made in the list and the later ones copied from
    // it, is indented by its level.
    EXPECT_DOUBLE_EQ(paragraphs[1]->GetStyleHandle().ParagraphStyle()->GetStartIndent(), 36);
    EXPECT_DOUBLE_EQ(paragraphs[2]->GetStyleHandle().ParagraphStyle()->GetStartIndent(), 36);
    EXPECT_DOUBLE_EQ(paragraphs[2]->GetStyleHandle().ParagraphStyle()->GetSpaceAfter(), 6);
    EXPECT_FALSE(paragraphs[3]->HasListItemInfo());
    // The items' own styles changed, not the template's.
    EXPECT_DOUBLE_EQ(base.ParagraphStyle()->GetSpaceAfter(), 6);
}

TEST(MarkupWriterTest, ARuleIsAThinWideGreyBox) {
    TemplateParagraph doc;
    doc.Html("a<hr>b");
    const auto paragraphs = doc.Paragraphs();
    ASSERT_EQ(paragraphs.size(), 3u);
    iContentElement* first = paragraphs[1]->FirstChild();
    ASSERT_TRUE(first && first->IsKind(TypeId::kBox));
    auto* box = static_cast<SimpleBox*>(first->AsContentNode());
    EXPECT_DOUBLE_EQ(box->GetHeight(), 1.5);
    EXPECT_EQ(box->GetHorizontalScalability(), 7);
    EXPECT_TRUE(box->GetFlags() & TemplateFlags::kTemplateInserted);
    // Text after a rule starts a paragraph of its own.
    EXPECT_EQ(doc.Summary(), "a\nR \nb");

    // After a heading the rule takes neither its style nor its size.
    TemplateParagraph heading;
    heading.Html("<h2>T</h2><hr>");
    const auto after = heading.Paragraphs();
    ASSERT_EQ(after.size(), 3u);
    // The fixture names its heading styles, so an empty name shows that the rule's paragraph did
    // not inherit Heading2.
    EXPECT_TRUE(after[2]->GetStyleHandle().ParagraphStyle()->GetName().empty());
    // The rule's paragraph ends in a text run. Its size has to match its paragraph's, which in
    // turn must differ from the heading's, set by the fixture to 4 * 2 = 8.
    const iContentElement* run = after[2]->LastChild();
    ASSERT_TRUE(run && run->IsKind(TypeId::kTextRun));
    EXPECT_DOUBLE_EQ(static_cast<const SimpleTextRun*>(run)->GetTextStyle()->GetFontSize(),
                     after[2]->GetStyleHandle().ParagraphStyle()->GetFontSize());
    EXPECT_NE(after[1]->GetStyleHandle().ParagraphStyle()->GetFontSize(),
              after[2]->GetStyleHandle().ParagraphStyle()->GetFontSize());
}

// Items of separate lists parented by distinct label styles never compare
// equal, and every list would lengthen the style store's search.
TEST(MarkupWriterTest, SeparateListsShareLabelStylesUnlessAStyleAttributeChangesOne) {
    TemplateParagraph doc;
    // Each list ends at the plain paragraph after it, so a, b and c belong to three lists, at
    // indexes 1, 3 and 5 behind the empty template paragraph.
    doc.Markdown("- a\n\npara\n\n- b\n\npara\n\n1. c\n");
    auto paragraphs = doc.Paragraphs();
    ASSERT_EQ(paragraphs.size(), 6u);
    auto label = [](const SimpleParagraph* p) {
        return p->GetListItemInfo()->GetListStyleHandle().ListStyle()->GetLevel(0).GetLabelParagraphStyle();
    };
    EXPECT_EQ(label(paragraphs[1]), label(paragraphs[3]));
    EXPECT_TRUE(paragraphs[1]->GetStyleHandle().ParagraphStyle()->Equals(*paragraphs[3]->GetStyleHandle().ParagraphStyle()));
    // An ordered list's labels are set up apart.
    EXPECT_FALSE(label(paragraphs[5]) == label(paragraphs[1]));
    EXPECT_EQ(label(paragraphs[1]).ParagraphStyle()->GetFontFace(), StringRef("Symbol"));

    TemplateParagraph html;
    // The third list is the point of the sequence: it comes after one whose style attribute
    // changed the label face, so finding Symbol on it shows that the change went to a separate
    // style and not into the shared one.
    html.Html("<ul><li>a</li></ul><ul style=\"font-family: 'Courier New'\"><li>b</li></ul><ul><li>c</li></ul>");
    paragraphs = html.Paragraphs();
    ASSERT_EQ(paragraphs.size(), 4u);
    EXPECT_EQ(label(paragraphs[1]).ParagraphStyle()->GetFontFace(), StringRef("Symbol"));
    EXPECT_EQ(label(paragraphs[2]).ParagraphStyle()->GetFontFace(), StringRef("Courier New"));
    EXPECT_EQ(label(paragraphs[3]).ParagraphStyle()->GetFontFace(), StringRef("Symbol"));
}

TEST(MarkupWriterTest, PlainParagraphsShareAStyleThatListItemsNeverReach) {
    TemplateParagraph doc;
    StyleHandle base = doc.m_document.StyleManager().NewParagraphStyle();
    base.ParagraphStyle()->SetSpaceAfter(6);
    doc.mp_paragraph->GetStyleHandle() = base;
    // In Markdown the opening paragraph p fills the template paragraph, so p is index 0 here and
    // the eight blocks give eight paragraphs.
    doc.Markdown("p\n\n- a\n  - b\n- d\n\nq\n\n1. e\n\nr\n\ns\n");
    const auto paragraphs = doc.Paragraphs();
    ASSERT_EQ(paragraphs.size(), 8u) << doc.Summary();
    // Returns the pointer itself, so comparing two results below tests for a shared style object
    // and not for equal values.
    auto style = [&](UInt32 i) { return paragraphs[i]->GetStyleHandle().ParagraphStyle(); };
    // Item info changes its paragraph's style in place: a style shared with
    // another level's item, or with a plain paragraph, would take that change.
    const struct {
        UInt32 index;
        double start_indent;
        double space_after;
        bool item;
    } cases[] = {
        {0, 0, 6, false}, {1, 36, 0, true}, {2, 72, 0, true}, {3, 36, 6, true},
        {4, 0, 6, false}, {5, 36, 6, true}, {6, 0, 6, false}, {7, 0, 6, false},
    };
    // Items are indented 36 a level, so b at level 1 has 72. The space after is 6 for d, which
    // closes the first list, and for e, which is both first and last of its list; a and b have
    // items following and get 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_DOUBLE_EQ(style(c.index)->GetStartIndent(), c.start_indent);
        EXPECT_DOUBLE_EQ(style(c.index)->GetSpaceAfter(), c.space_after);
        EXPECT_EQ(paragraphs[c.index]->HasListItemInfo(), c.item);
    }
    // The plain paragraphs after the lists need no entry each.
    EXPECT_EQ(style(4), style(6));
    EXPECT_EQ(style(6), style(7));
    // Items a and d are on the same level but differ in space after, 0 against 6; sharing one
    // style would give both the last item's spacing.
    EXPECT_NE(style(1), style(3));
    EXPECT_DOUBLE_EQ(base.ParagraphStyle()->GetSpaceAfter(), 6);
}

TEST(MarkupWriterTest, TwoListsNumberApart) {
    TemplateParagraph doc;
    // No content separates the two lists, so their ids are what keeps b from being counted as the
    // second item of the first.
    doc.Html("<ol><li>a</li></ol><ol><li>b</li></ol>");
    const auto paragraphs = doc.Paragraphs();
    ASSERT_EQ(paragraphs.size(), 3u);
    EXPECT_NE(paragraphs[1]->GetListItemInfo()->GetListId(), paragraphs[2]->GetListItemInfo()->GetListId());
    // An item outside any list is a plain paragraph.
    TemplateParagraph loose;
    loose.Html("<li>x</li>");
    EXPECT_EQ(loose.Summary(), "x");
}

}  // namespace
}  // namespace kzr::Layout::Template

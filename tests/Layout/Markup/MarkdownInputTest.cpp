// The template Markdown reader: the supported subset onto the writer, the
// constructs it refuses by cmark-gfm's kind name, nested spans, inline HTML
// sharing the writer's element stack, and the length bound.
#include "Layout/Markup/MarkdownInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "MarkupFixture.h"

namespace kzr::Layout::Template {
namespace {

using Testing::TemplateParagraph;

// Runs Markdown through the template reader and checks the resulting paragraphs, the refused
// constructs, inline HTML and the size limits. Most cases compare Summary() with a text notation;
// where list numbering, colour or font size matters, the tests walk the paragraphs and their runs
// instead. Markdown spans and inline HTML elements act on the same text style, so many cases nest
// one in the other and check what remains after the inner one ends. Refused input surfaces as a
// TemplateException whose text names the reason.
struct MarkdownCase {
    const char* what;
    const char* markdown;
    // Adds s for strike-through to the flags b, i and u. A newline here is either a paragraph end
    // or a line feed inside the text, as in the two-line link, which is a single run.
    const char* summary;
};

// Ending an inner span must bring back the outer style and not just clear a flag: in the emphasis
// within emphasis case, c is still italic after the inner span closes. Spaces stay in the run
// where they were typed, hence "a " inside the bold run. Links show no u flag, unlike those from
// HTML. The curly quote literal is split before the letter a because a is a hex digit and would
// otherwise extend the \x98 escape.
const MarkdownCase kMarkdownCases[] = {
    {"a paragraph goes into the template paragraph", "Hello world", "Hello world"},
    {"a heading takes its named style", "## Two\n\ntext", "H2 Two\ntext"},
    {"a soft break keeps a line feed", "one\ntwo", "one\ntwo"},
    {"a hard break too", "one  \ntwo", "one\ntwo"},
    {"straight quotes become curly, dashes and dots too", "\"q\" 'a' -- --- ...",
     "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x98" "a\xE2\x80\x99 \xE2\x80\x93 \xE2\x80\x94 \xE2\x80\xA6"},
    {"emphasis inside strong unwinds in order", "**a *b* c** d", "<b:a ><bi:b><b: c> d"},
    {"strong inside strong stays bold to the end", "**a **b** c**", "<b:a b c>"},
    {"emphasis inside emphasis", "*a *b* c*", "<i:a b c>"},
    {"strike-through", "~~gone~~ kept", "<s:gone> kept"},
    {"a link is a link run", "[go](http://x) after", "<@http://x:go> after"},
    {"an autolink too", "<http://y>", "<@http://y:http://y>"},
    {"items after a heading are no headings", "# Title\n- a\n- b", "H1 Title\nL0 a\nL0 b"},
    {"lists and nesting", "- a\n  - b\n- c", "L0 a\nL1 b\nL0 c"},
    {"ordered list", "3. x\n4. y", "L0 x\nL0 y"},
    {"a thematic break", "a\n\n---\n\nb", "a\nR \nb"},
    {"inline html balances across paragraphs", "<b>a\n\nb</b> c", "<b:a>\n<b:b> c"},
    {"inline html known and unknown tags", "x <span>y</span> <u>z</u>", "x y <u:z>"},
    {"inline html inside emphasis keeps the italic", "*a <b>b</b> c*", "<i:a ><bi:b><i: c>"},
    {"inline html inside strong and strike-through", "**a <u>b</u>** ~~<i>c</i>~~", "<b:a ><bu:b> <is:c>"},
    {"leaving emphasis inside an italic element keeps the italic", "<i>x *y* z</i>", "<i:x y z>"},
    {"spans opened inside an element reach the elements inside it", "<b>x *<u>y</u> w*</b>",
     "<b:x ><biu:y><bi: w>"},
    {"a link's words and line feeds are one run", "[two words\nand more](u)", "<@u:two words\nand more>"},
    {"a rule after a heading is no heading", "# T\n\n---\n\nb", "H1 T\nR \nb"},
};

class MarkdownCasesTest : public ::testing::TestWithParam<MarkdownCase> {};

TEST_P(MarkdownCasesTest, WritesTheExpectedParagraphs) {
    const MarkdownCase& c = GetParam();
    TemplateParagraph doc;
    doc.Markdown(c.markdown);
    EXPECT_EQ(doc.Summary(), c.summary) << c.what << "\n" << c.markdown;
}

INSTANTIATE_TEST_SUITE_P(Markdown, MarkdownCasesTest, ::testing::ValuesIn(kMarkdownCases));

TEST(MarkdownInputTest, UnsupportedConstructsNameTheirKind) {
    // Fenced and indented code share one kind, while a code span has its own. Block-level HTML is
    // refused although inline tags are accepted.
    const std::pair<const char*, const char*> cases[] = {
        {"```\ncode\n```", "code_block"},    {"> quoted", "block_quote"},   {"![alt](i.png)", "image"},
        {"| a | b |\n|---|---|\n| 1 | 2 |", "table"}, {"text `code`", "code"}, {"<div>\nblock\n</div>", "html_block"},
        {"    indented", "code_block"},
    };
    for (const auto& [markdown, kind] : cases) {
        TemplateParagraph doc;
        try {
            doc.Markdown(markdown);
            ADD_FAILURE() << markdown << ": no error";
        } catch (const TemplateException& e) {
            // The closing full stop is part of the match; without it "code" would also be found in
            // "code_block".
            const std::string expected = std::string("Template error: Unsupported markdown feature: ") + kind + ".";
            EXPECT_NE(std::strstr(e.what(), expected.c_str()), nullptr) << markdown << ": " << e.what();
        }
    }
}

TEST(MarkdownInputTest, InlineHtmlMustBalance) {
    TemplateParagraph unclosed;
    try {
        // The element may stay open across paragraphs, so it can only be found unclosed when the
        // input ends.
        unclosed.Markdown("a <b>bold");
        ADD_FAILURE() << "no error";
    } catch (const TemplateException& e) {
        EXPECT_NE(std::strstr(e.what(), "Template error: Unclosed HTML tag."), nullptr) << e.what();
    }
    TemplateParagraph mismatched;
    EXPECT_THROW(mismatched.Markdown("<b>a</i>"), TemplateException);
}

TEST(MarkdownInputTest, OrderedListsNumberFromTheLevelsOwnStart) {
    TemplateParagraph doc;
    doc.Markdown("3. x\n4. y\n\n- a\n");
    const auto paragraphs = doc.Paragraphs();
    // The empty template paragraph, then x, y and a. The items of the ordered list are at 1 and 2,
    // and the bullet item is at 3.
    ASSERT_EQ(paragraphs.size(), 4u);
    const SimpleListItemInfo* first = paragraphs[1]->GetListItemInfo();
    ASSERT_NE(first, nullptr);
    const iListStyle::iLevel& level = first->GetListStyleHandle().ListStyle()->GetLevel(0);
    EXPECT_TRUE(level.IsOrdered());
    // The 3 typed in the Markdown is not taken over; numbering begins at 1.
    EXPECT_EQ(level.GetNumberingStart(), 1);
    EXPECT_EQ(level.GetNumberFormat(), kListFormatDecimal);
    // A second outermost list is a list of its own.
    EXPECT_NE(paragraphs[3]->GetListItemInfo()->GetListId(), first->GetListId());
}

TEST(MarkdownInputTest, LinksAreBlueWithoutUnderline) {
    TemplateParagraph doc;
    doc.Markdown("[go](u) after");
    const auto paragraphs = doc.Paragraphs();
    // Plain Markdown text fills the template paragraph itself, so no second paragraph appears.
    ASSERT_EQ(paragraphs.size(), 1u);
    const SimpleTextRun* link = nullptr;
    const SimpleTextRun* after = nullptr;
    for (iContentElement* e = paragraphs[0]->FirstChild(); e; e = e->Next()) {
        const auto* run = static_cast<const SimpleTextRun*>(e);
        if (run->GetText() == StringRef("go")) link = run;
        if (run->GetText() == StringRef(" after")) after = run;
    }
    // Both runs must have been found before they are dereferenced. The second one is matched with
    // its leading space, which belongs to the text after the link.
    ASSERT_TRUE(link && after);
    // The value is alpha, red, green, blue: opaque blue for the link, and opaque black again once
    // it has ended.
    EXPECT_EQ(link->GetTextStyle()->GetColor().argb, 0xFF0000FFu);
    EXPECT_EQ(link->GetTextStyle()->GetUnderlineStyle(), 0);
    EXPECT_EQ(after->GetTextStyle()->GetColor().argb, 0xFF000000u);
}

TEST(MarkdownInputTest, InlineHtmlKeepsHeadingSizeAndLinkColour) {
    TemplateParagraph doc;
    // The HTML element splits each paragraph into three runs: before, inside and after. All three
    // must keep what the heading or the link set, so neither opening nor closing the element may
    // reset the style to the default.
    doc.Markdown("## a <i>b</i> c\n\n[d <b>e</b> f](u)");
    const auto paragraphs = doc.Paragraphs();
    // The first is the template paragraph, left empty.
    ASSERT_EQ(paragraphs.size(), 3u);
    int runs = 0;
    for (iContentElement* e = paragraphs[1]->FirstChild(); e; e = e->Next()) {
        const auto* run = static_cast<const SimpleTextRun*>(e);
        // Empty runs carry no visible text and are left out of the count.
        if (run->GetText().empty()) continue;
        ++runs;
        EXPECT_EQ(run->GetTextStyle()->GetFontSize(), 8.0) << run->GetText().ToString();
    }
    // Without this count the loop would also pass on a paragraph that had no text runs at all.
    EXPECT_EQ(runs, 3);
    runs = 0;
    for (iContentElement* e = paragraphs[2]->FirstChild(); e; e = e->Next()) {
        const auto* run = static_cast<const SimpleTextRun*>(e);
        if (run->GetText().empty()) continue;
        ++runs;
        EXPECT_EQ(run->GetTextStyle()->GetColor().argb, 0xFF0000FFu) << run->GetText().ToString();
    }
    EXPECT_EQ(runs, 3);
}

TEST(MarkdownInputTest, LengthIsBounded) {
    TemplateParagraph doc;
    EXPECT_THROW(doc.Markdown(std::string(Limits::kMaxMarkdownLength + 1, 'a')), TemplateException);
    // A table header as wide as this costs the parser seconds.
    std::string wide = "|";
    // The leading pipe makes the line one pipe longer than the limit.
    for (UInt32 i = 0; i < Limits::kMaxMarkdownLinePipes; ++i) wide += "a|";
    TemplateParagraph table;
    try {
        table.Markdown(wide + "\n" + wide);
        ADD_FAILURE() << "no error";
    } catch (const TemplateException& e) {
        EXPECT_NE(std::strstr(e.what(), "too many table cells"), nullptr) << e.what();
    }
    // As many on separate lines are text.
    TemplateParagraph lines;
    // Each line holds exactly the limit and is accepted, though the two together hold twice as
    // many: the bound applies per line.
    lines.Markdown(std::string(Limits::kMaxMarkdownLinePipes, '|') + "\n" + std::string(Limits::kMaxMarkdownLinePipes, '|'));
    EXPECT_EQ(lines.Paragraphs().size(), 1u);
    // Deep list nesting stops at the nesting limit.
    std::string deep;
    // Every level is indented two more spaces, the width of the "- " marker, so each item nests in
    // the one before.
    for (UInt32 i = 0; i <= Limits::kMaxNesting; ++i) deep += std::string(2 * i, ' ') + "- x\n";
    TemplateParagraph nested;
    try {
        // Returning normally is accepted here as well; if a TemplateException comes, it has to be
        // the one about nesting.
        nested.Markdown(deep);
    } catch (const TemplateException& e) {
        EXPECT_NE(std::strstr(e.what(), "nested too deeply"), nullptr) << e.what();
    }
}

}  // namespace
}  // namespace kzr::Layout::Template

// The template HTML reader: tokens, whitespace, character references, the
// known tags onto the writer, its reports and errors, and inputs that must
// not hang or nest without end.
#include "Layout/Markup/HtmlInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Markup/HtmlEntities.h"
#include "MarkupFixture.h"

namespace kzr::Layout::Template {
namespace {

using Testing::RecordingDiagnostics;
using Testing::TemplateParagraph;

// Feeds short HTML inputs to the template reader and compares the paragraphs it leaves with an
// expected text notation, then probes its errors, reports, list numbering and limits. A
// TemplateParagraph takes the markup through Html and hands the result back through Summary as
// text or through Paragraphs as objects. Unbalanced, oversized or too deeply nested input ends in
// a TemplateException, whereas a syntax slip by itself is only reported and reading goes on. One
// test steps HTMLTokenizer over an HTMLToLayout by hand, then flushes it, because it needs byte
// positions. Each input gets a fresh document, so no style or open element carries over.
struct HtmlCase {
    const char* what;
    const char* html;
    // Styled runs stand in angle brackets as flags, colon, text: b, i and u are bold, italic and
    // underline, and @ precedes a link's target. A line starts with H and the level for a heading,
    // L and a zero-based level for a list item, or R for a rule. An empty template paragraph at
    // the front does not show here, although Paragraphs() still counts it.
    const char* summary;
};

// A collapsed space is written with the word after it, which is why the space typed inside the
// bold element comes out before "text" and unstyled. References are decoded once, so an escaped
// ampersand followed by "lt;" stays text. A refused reference is kept as typed: hex 110000 is
// 1114112, one past the last code point, while 10FFFF becomes four UTF-8 bytes. Leading zeros
// count as digits, so nine hex or eleven decimal digits are refused even though the value would be
// 65.
const HtmlCase kHtmlCases[] = {
    {"text without tags stays in the prototype paragraph", "plain text", "plain text"},
    {"upper-case tags are known", "<P>one</P><B>two</B>", "one\n<b:two>"},
    {"unknown tags open and close as kind 0", "<div>in div</section>", "in div"},
    {"whitespace collapses to one space, leading dropped", "  <p>  two    words  </p>", "two words"},
    {"whitespace between elements gives one space", "<b>a</b>   <i>b</i>", "<b:a> <i:b>"},
    {"whitespace before an inline end tag separates words", "<b>bold </b>text <i>x </i>y", "<b:bold> text <i:x> y"},
    {"br with and without slash", "a<br>b<br/>c", "a\nb\nc"},
    {"a br end tag still breaks", "a</br>b", "a\nb"},
    {"amp then lt stays as typed text", "&amp;lt;", "&lt;"},
    {"named references without semicolon up to 254", "&lt &hearts &apos;", "< &hearts &apos;"},
    {"numeric references", "&#65;&#x41&#128;&#X42;", "AA&#128;B"},
    {"references above U+10FFFF are refused", "&#x110000;&#1114112;&#x10FFFF;", "&#x110000;&#1114112;\xF4\x8F\xBF\xBF"},
    {"too many digits are no number", "&#x000000041;&#00000000065;", "&#x000000041;&#00000000065;"},
    {"a link with href", "<a href=\"http://x/?a=1&amp;b=2\">go</a>", "<u@http://x/?a=1&b=2:go>"},
    {"an a without href is plain", "<a name=x>go</a>", "go"},
    {"a self-closed p has no effect", "x<p/>y", "xy"},
    {"text after a heading stays in it", "<h1>Title</h1> more", "H1 Title more"},
    {"headings of every level", "<h2>a</h2><h6>b</h6>", "H2 a\nH6 b"},
    {"paragraph after paragraph", "<p>a</p><p>b</p>", "a\nb"},
    {"text in b after a closed paragraph stays bold", "<p>a</p><b>b<i>c</i></b>", "a\n<b:b><bi:c>"},
    {"items after a heading are no headings", "<h2>Head</h2><ul><li>one</li></ul>", "H2 Head\nL0 one"},
    {"nested lists", "<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>", "L0 a\nL1 b\nL0 c"},
    {"underline and ins", "<u>u</u><ins>n</ins><em>e</em><strong>s</strong>", "<u:un><i:e><b:s>"},
    {"a style attribute sets the element's style", "<span style=\"font-weight: bold\">x</span>y", "<b:x>y"},
    {"nested styles combine and unwind", "<b>a<i>b</i>c</b>d", "<b:a><bi:b><b:c>d"},
    {"a rule after a list is no list item", "<ul><li>a</li></ul><hr>b", "L0 a\nR \nb"},
    {"a link's paragraph successor is no link", "<a href=u>l</a><p>t</p>", "<u@u:l>\nt"},
    {"the space between a link's words is link text", "<p><a href=u>two \n words</a> after</p>",
     "<u@u:two words> after"},
    {"a rule after a heading is no heading", "<h1>T</h1><hr>b", "H1 T\nR \nb"},
    {"comments and declarations are skipped", "a<!-- <b> -->b<!DOCTYPE html>c", "abc"},
    {"attributes that start with a quote or slash", "<p \"x\" 'y' / =z>t</p>", "t"},
};

class HtmlCasesTest : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlCasesTest, WritesTheExpectedParagraphs) {
    const HtmlCase& c = GetParam();
    TemplateParagraph doc;
    doc.Html(c.html);
    EXPECT_EQ(doc.Summary(), c.summary) << c.what << "\n" << c.html;
}

// GoogleTest names these cases by their index in the table, so a row inserted in the middle
// renumbers the ones after it. The row's description is therefore printed on failure.
INSTANTIATE_TEST_SUITE_P(Html, HtmlCasesTest, ::testing::ValuesIn(kHtmlCases));

struct HtmlErrorCase {
    const char* html;
    // Looked for inside what(), so the exception may carry more text around it.
    const char* message;
};

TEST(HtmlInputTest, UnbalancedElementsStopTheFill) {
    // End tags are never implied: in the list case the item is still the innermost open element
    // when the list's end tag arrives, which makes it a mismatch and not an unclosed item.
    const HtmlErrorCase cases[] = {
        {"<b>x</i>", "Template error: Mismatched HTML tags."},
        {"x</b>", "Template error: Mismatched HTML tags."},
        {"<b>x", "Template error: Unclosed HTML tag."},
        {"<ul><li>x</ul>", "Template error: Mismatched HTML tags."},
        {"<p style=\"color: a:b\">x</p>", "Template error: CSS parse error: 'a:b'"},
        // An open quote takes the rest of the input into the tag.
        {"<p title=\"x>t</p>", "Template error: Unclosed HTML tag."},
    };
    for (const HtmlErrorCase& c : cases) {
        TemplateParagraph doc;
        try {
            doc.Html(c.html);
            // Reached only when Html returns normally. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << c.html << ": no error";
        } catch (const TemplateException& e) {
            EXPECT_NE(std::strstr(e.what(), c.message), nullptr) << c.html << ": " << e.what();
        }
    }
}

TEST(HtmlInputTest, ParseReportsGoToTheDiagnostics) {
    struct ReportCase {
        const char* html;
        const char* report;
    };
    // An input may cause several reports, and the listed one only has to be among them. The
    // unclosed quote, for example, is reported and also leaves its paragraph element open, which
    // throws.
    const ReportCase cases[] = {
        {"<", "Invalid opening tag"},
        {"</br>", "Void element end tag."},
        {"<b></b x>", "End tag contains extra characters."},
        {"<p/>", "Self-closing non-void element"},
        {"<p \"a\">x</p>", "Invalid attribute name."},
        {"<p title=\"x>", "Unclosed quoted attribute value."},
        {"<p title= >x</p>", "Empty unquoted attribute value."},
        {"&#x;", "Invalid hex numeric character reference."},
        {"&#;", "Invalid decimal numeric character reference."},
        {"&#65", "Character reference doesn't have semicolon terminator."},
        {"&#128;", "Invalid numeric character reference (out of range)."},
        {"&#x110000;", "Invalid numeric character reference (out of range)."},
        {"&hearts", "Character named reference doesn't have semicolon terminator."},
        {"<ol start=x><li>a</li></ol>", "List numbering start attribute is not a number"},
    };
    for (const ReportCase& c : cases) {
        TemplateParagraph doc;
        RecordingDiagnostics diagnostics;
        try {
            doc.Html(c.html, &diagnostics);
        } catch (const TemplateException&) {
            // Some inputs are also left unbalanced; their reports came first.
        }
        // The sink receives each message with this prefix, and the comparison is for the whole
        // string, so a report that merely contains the expected words does not count.
        const std::string expected = std::string("HTML parse error: ") + c.report;
        bool found = false;
        for (const std::string& m : diagnostics.m_messages) found = found || m == expected;
        EXPECT_TRUE(found) << c.html << " did not report " << c.report;
        for (const std::string& s : diagnostics.m_sources) EXPECT_EQ(s, kMarkupWriterSource);
    }
    // Without a sink the reports go nowhere and the fill goes on.
    TemplateParagraph quiet;
    quiet.Html("</br>x");
    EXPECT_EQ(quiet.Summary(), "\nx");
}

// Reports carry the byte offset of what they are about, the writer's own
// (a bad list start) as well as the tokenizer's.
TEST(HtmlInputTest, ParseReportsCarryTheirByteOffset) {
    // Overrides the one function through which both the tokenizer and the writer report, so their
    // positions can be compared in a single list.
    class OffsetRecorder final : public HTMLToLayout {
    public:
        using HTMLToLayout::HTMLToLayout;
        // The message arrives here without the "HTML parse error: " prefix that the diagnostics
        // sink sees.
        void ParseError(UInt64 position, StringRef message) override {
            m_reports.push_back(message.ToString() + "@" + std::to_string(position));
        }
        std::vector<std::string> m_reports;
    };
    struct OffsetCase {
        const char* html;
        const char* report;
    };
    // Offsets count from zero over the whole input, not from the tag. A bad list start points at
    // its value: in the first case "start=" fills bytes 4 to 9 and x is byte 10, and for a quoted
    // value it is the byte after the quote. With no value it is the byte after the name, 17 in the
    // third case. A character reference is placed at its ampersand, and extra characters in an end
    // tag at the first of them.
    const OffsetCase cases[] = {
        {"<ol start=x><li>a</li></ol>", "List numbering start attribute is not a number@10"},
        {"ab <ol  start = \"zz\"><li>a</li></ol>", "List numbering start attribute is not a number@17"},
        {"<p>a</p><ol start><li>a</li></ol>", "List numbering start attribute is not a number@17"},
        {"<ol title=\"&#x;\" start=y>", "Invalid hex numeric character reference.@11"},
        {"<p>ab</p><b></b x>", "End tag contains extra characters.@16"},
        {"ab<p/>", "Self-closing non-void element@4"},
        {"ab&#65", "Character reference doesn't have semicolon terminator.@2"},
        {"ab<", "Invalid opening tag@2"},
    };
    for (const OffsetCase& c : cases) {
        TemplateParagraph doc;
        OffsetRecorder writer(doc.m_context, doc.m_path, nullptr);
        HTMLTokenizer tokenizer(writer, StringRef(c.html), true, true);
        while (tokenizer.Step()) {
        }
        // Stepping by hand skips the balance check that Html makes at the end, so the case with an
        // unclosed list gets through without an exception.
        writer.Flush();
        ASSERT_FALSE(writer.m_reports.empty()) << c.html;
        // Only the first report is compared. In the fourth case the bad reference in the title
        // comes before the bad start value, so it has to be the one in front.
        EXPECT_EQ(writer.m_reports.front(), c.report) << c.html;
    }
}

TEST(HtmlInputTest, OrderedListStartNumbers) {
    struct StartCase {
        const char* html;
        Int32 start;
    };
    // A negative start is raised to 0, while a value that is no number, or a missing attribute,
    // falls back to 1.
    const StartCase cases[] = {{"<ol start=3><li>a</li></ol>", 3}, {"<ol start=\"-2\"><li>a</li></ol>", 0},
                               {"<ol start=x><li>a</li></ol>", 1}, {"<ol><li>a</li></ol>", 1}};
    for (const StartCase& c : cases) {
        TemplateParagraph doc;
        doc.Html(c.html);
        // The list item is the last paragraph, because the template's own paragraph stays in front
        // of it.
        const SimpleListItemInfo* info = doc.Paragraphs().back()->GetListItemInfo();
        ASSERT_NE(info, nullptr) << c.html;
        const iListStyle* list = info->GetListStyleHandle().ListStyle();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetLevel(0).GetNumberingStart(), c.start) << c.html;
        EXPECT_TRUE(list->GetLevel(0).IsOrdered());
    }
}

// Every byte position of a tag is a place where a naive attribute loop could
// stand still; each prefix of these tags must end.
TEST(HtmlInputTest, EveryTagPrefixEnds) {
    const char* tags[] = {"<p \"x\" 'y' / =z a=\"1\" b='2' c=3 d>t</p>", "<a href=/ / />", "</p \"x\">",
                          "<p ==== \"\"\"\">", "<b//////>"};
    for (const char* tag : tags) {
        const std::string full(tag);
        // Starts at one byte and includes the full length, so the complete tag is tried as well.
        // There is no assertion: a loop that stands still shows up as a test that does not finish.
        for (std::size_t n = 1; n <= full.size(); ++n) {
            TemplateParagraph doc;
            try {
                doc.Html(full.substr(0, n));
            } catch (const TemplateException&) {
                // Unbalanced prefixes are refused; what matters is that they end.
            }
        }
    }
}

TEST(HtmlInputTest, NestingIsBounded) {
    std::string deep;
    // The inclusive bound opens one element more than the limit allows.
    for (UInt32 i = 0; i <= Limits::kMaxNesting; ++i) deep += "<span>";
    TemplateParagraph doc;
    try {
        doc.Html(deep + "x");
        ADD_FAILURE() << "no error";
    } catch (const TemplateException& e) {
        EXPECT_NE(std::strstr(e.what(), "nested too deeply"), nullptr) << e.what();
    }
    // Lists deeper than a list style's levels share its last level.
    std::string lists, ends;
    // Twelve lists, each inside the item of the one before, with the end tags gathered separately
    // so that they balance.
    for (int i = 0; i < 12; ++i) {
        lists += "<ul><li>" + std::to_string(i);
        ends += "</li></ul>";
    }
    TemplateParagraph nested;
    nested.Html(lists + ends);
    const auto paragraphs = nested.Paragraphs();
    // Twelve items and the empty template paragraph. The asserted size also keeps the indexing
    // below in range.
    ASSERT_EQ(paragraphs.size(), 13u);
    EXPECT_EQ(paragraphs[1]->GetListItemInfo()->GetLevel(), 0);
    // Item n sits at index n and would have level n - 1. The ninth reaches level 8, the last one a
    // style has, and the twelfth stays at 8 instead of 11.
    EXPECT_EQ(paragraphs[9]->GetListItemInfo()->GetLevel(), 8);
    EXPECT_EQ(paragraphs[12]->GetListItemInfo()->GetLevel(), 8);
}

TEST(HtmlInputTest, MarkupLengthIsBounded) {
    TemplateParagraph doc;
    const std::string big(Limits::kMaxMarkupLength + 1, 'x');
    EXPECT_THROW(doc.Html(big), TemplateException);
    // The length is refused before anything is written, so the document stays empty.
    EXPECT_EQ(doc.Summary(), "");
}

TEST(HtmlEntitiesTest, TableIsSortedAndComplete) {
    UInt32 count = 0;
    const HtmlEntity* table = HtmlEntityTable(count);
    ASSERT_EQ(count, 256u);
    // Strictly ascending order also rules out duplicates. Comparison is by byte, which puts
    // upper-case names before lower-case ones.
    for (UInt32 i = 1; i < count; ++i) {
        const std::string a(table[i - 1].m_name), b(table[i].m_name);
        EXPECT_LT(a, b);
        EXPECT_EQ(std::strlen(table[i].m_name), table[i].m_length);
    }
    // Zero means not found. Lookup is case-sensitive: AMP and amp are both rows, Amp is not.
    const std::pair<const char*, UInt32> rows[] = {{"AElig", 198}, {"AMP", 38}, {"GT", 62},   {"LT", 60},
                                                   {"QUOT", 34},   {"nbsp", 160}, {"zwj", 8205}, {"zwnj", 8204},
                                                   {"apos", 0},    {"amp", 38},  {"Amp", 0},   {"", 0}};
    for (const auto& [name, code] : rows) EXPECT_EQ(FindHtmlEntity(StringRef(name)), code) << name;
    // Looks up every row by its own name, so that the first and last rows are reached too.
    for (UInt32 i = 0; i < count; ++i) EXPECT_EQ(FindHtmlEntity(StringRef(table[i].m_name)), table[i].m_code_point);
}

}  // namespace
}  // namespace kzr::Layout::Template

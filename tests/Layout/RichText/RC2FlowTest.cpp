// Rich text and plain text turned into flow documents: paragraphs and runs,
// styles from declarations and defaults, direction, and hostile input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/RichText/RC2Flow.h"
#include "Layout/RichText/RCToFlowImpl.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {
namespace {

// Feeds plain strings and markup to RC2Flow and checks the flow document it builds: paragraph
// breaks, run styles, direction and the limits on bad or oversized input. Each test starts from
// RCDefaults, changes the fields it is about, constructs the flow and then reads the document's
// current section. RCParagraphs and RCFirstRun reach the nodes whose styles are checked, while
// RCShape reduces a whole section to strings for one comparison. The node pointers lead into the
// flow's document, so the flow has to stay alive while they are used.
Common::RichTextDefaults RCDefaults() {
    Common::RichTextDefaults d;
    d.m_font_size = 12;
    d.m_text_color = 0xFF000000u;
    return d;
}

// Looks at direct children only and skips other kinds of element, so paragraphs inside a floating
// box are not found.
std::vector<SimpleParagraph*> RCParagraphs(iContentNode& node) {
    std::vector<SimpleParagraph*> out;
    for (iContentElement* child = node.FirstChild(); child; child = child->Next())
        if (auto* p = dynamic_cast<SimpleParagraph*>(child)) out.push_back(p);
    return out;
}

// Runs as "text" and signals as "|", one string per paragraph.
std::vector<std::string> RCShape(RC2Flow& flow) {
    std::vector<std::string> out;
    for (SimpleParagraph* p : RCParagraphs(flow.Document().CurrentSection())) {
        // A paragraph without children stays "", while one that holds an empty run becomes "[]";
        // the expected shapes depend on that difference.
        std::string line;
        for (iContentElement* child = p->FirstChild(); child; child = child->Next()) {
            if (auto* run = dynamic_cast<SimpleTextRun*>(child))
                line += "[" + run->GetText().ToString() + "]";
            else
                line += "|";
        }
        out.push_back(line);
    }
    return out;
}

// Null when the paragraph has no run, which callers check with a fatal assertion where the input
// could lead there.
SimpleTextRun* RCFirstRun(SimpleParagraph& p) {
    for (iContentElement* child = p.FirstChild(); child; child = child->Next())
        if (auto* run = dynamic_cast<SimpleTextRun*>(child)) return run;
    return nullptr;
}

using Shape = std::vector<std::string>;

// "\r\n" counts as one break and a lone "\r" also breaks. Empty lines in the middle give
// paragraphs without a run, but a break at the very end gives a last paragraph with an empty run.
// Empty text gives no paragraph at all.
TEST(RC2FlowTest, PlainTextBreaksIntoParagraphs) {
    struct Case {
        const char* text;
        const char* contents;
        Shape shape;
    } cases[] = {
        {"one\r\ntwo", "", {"[one]", "[two]"}},
        {"one\n", "", {"[one]", "[]"}},
        {"a\n\n\nb", "", {"[a]", "", "", "[b]"}},
        {"", "", {}},
        // The plain contents win over plain rich text.
        {"ignored", "used\rtoo", {"[used]", "[too]"}},
    };
    for (const Case& c : cases) {
        Common::RichTextDefaults d = RCDefaults();
        // Empty contents leave the text itself in use, so only the last case replaces it.
        d.m_wrapped_lines = c.contents;
        RC2Flow flow(StringRef(c.text), d);
        EXPECT_EQ(RCShape(flow), c.shape) << c.text;
    }
}

TEST(RC2FlowTest, MarkupParagraphsAndStyles) {
    RC2Flow flow(StringRef("<body><p style=\"text-align:center\">Hi <span "
                           "style=\"font-weight:bold\">there</span></p>"
                           "</body>"),
                 RCDefaults());
    auto paragraphs = RCParagraphs(flow.Document().CurrentSection());
    // The closing "p" leaves an empty paragraph behind it, hence the trailing "". This has to be a
    // fatal assertion: the lines below index the first paragraph and step to its second child,
    // which exist only if the shape is right.
    ASSERT_EQ(RCShape(flow), (Shape{"[Hi ][there]", ""}));
    EXPECT_EQ(paragraphs[0]->GetStyleHandle().ParagraphStyle()->GetJustification(), 3);
    SimpleTextRun* there = dynamic_cast<SimpleTextRun*>(paragraphs[0]->FirstChild()->Next());
    ASSERT_NE(there, nullptr);
    EXPECT_TRUE(there->GetTextStyle()->GetBold());

    // A root "p" loses its style, its text still gets a paragraph.
    RC2Flow bare(StringRef("<p style=\"text-align:right\">x</p>"), RCDefaults());
    auto lone = RCParagraphs(bare.Document().CurrentSection());
    ASSERT_FALSE(lone.empty());
    EXPECT_NE(lone[0]->GetStyleHandle().ParagraphStyle()->GetJustification(), 2);
}

// The line feed between two "p" elements shows up as a paragraph without children, never as a run
// holding the line feed. The last case checks that an escaped ampersand neither splits the run nor
// stays escaped.
TEST(RC2FlowTest, LineFeedsBetweenElements) {
    struct Case {
        const char* markup;
        Shape shape;
    } cases[] = {
        {"<body><p>a</p>\n<p>b</p></body>", {"[a]", "", "[b]", ""}},
        // The end of a "p" right after a line feed opens no further paragraph.
        {"<p>a\n</p>", {"[a]", ""}},
        {"<body><p>a&amp;b</p></body>", {"[a&b]", ""}},
    };
    for (const Case& c : cases) {
        RC2Flow flow(StringRef(c.markup), RCDefaults());
        EXPECT_EQ(RCShape(flow), c.shape) << c.markup;
    }
}

// The weight 700 does not make a run bold, the keyword does. A style suffix on the family is cut
// off and turned into flags, so Helvetica-BoldOblique becomes Helvetica, bold and italic, but
// "Times-Roman" is kept whole. A negative size is ignored and leaves the default 12, while a huge
// one is cut to 14400.
TEST(RC2FlowTest, DeclarationsOnARun) {
    struct Case {
        const char* style;
        bool bold, italic;
        const char* face;
        double size;
    } cases[] = {
        {"font-weight:700", false, false, "Arial", 12},
        {"font-weight:bold", true, false, "Arial", 12},
        {"font-family:'Courier-Bold'", true, false, "Courier", 12},
        {"font-family:Helvetica-BoldOblique", true, true, "Helvetica", 12},
        {"font-family:Times-Roman", false, false, "Times-Roman", 12},
        {"font-size:20pt", false, false, "Arial", 20},
        {"font-size:-3pt", false, false, "Arial", 12},
        // Sizes from documents are clamped, not taken as they stand.
        {"font-size:1e300pt", false, false, "Arial", 14400},
    };
    for (const Case& c : cases) {
        Common::RichTextDefaults d = RCDefaults();
        // A default face that no declaration names shows which cases leave the face alone.
        d.m_font_name = "Arial";
        const std::string text = std::string("<p><span style=\"") + c.style + "\">x</span></p>";
        RC2Flow flow(StringRef(text), d);
        auto paragraphs = RCParagraphs(flow.Document().CurrentSection());
        ASSERT_FALSE(paragraphs.empty()) << c.style;
        SimpleTextRun* run = RCFirstRun(*paragraphs[0]);
        ASSERT_NE(run, nullptr) << c.style;
        const iTextStyle* style = run->GetTextStyle();
        EXPECT_EQ(style->GetBold(), c.bold) << c.style;
        EXPECT_EQ(style->GetItalic(), c.italic) << c.style;
        EXPECT_EQ(style->GetFontFace().ToString(), c.face) << c.style;
        EXPECT_DOUBLE_EQ(style->GetFontSize(), c.size) << c.style;
    }
}

TEST(RC2FlowTest, DefaultsColourOpacityAndDescriptor) {
    Common::RichTextDefaults d = RCDefaults();
    d.m_text_color = 0xFF123456u;
    d.m_opacity = 0.5;
    d.m_font_name = "Courier-Bold";
    d.m_descriptor_info = true;  // both names empty: falls back to the font name
    RC2Flow flow(StringRef("x"), d);
    const iTextStyle& style = flow.Document().DefaultTextStyle();
    // The opacity scales the alpha byte and the fraction is dropped: 255 * 0.5 = 127.5 becomes
    // 127, or 0x7F. The colour bytes stay as they were.
    EXPECT_EQ(style.GetColor().argb, 0x7F123456u);
    EXPECT_EQ(style.GetFontFace().ToString(), "Courier");
    EXPECT_TRUE(style.GetBold());
}

TEST(RC2FlowTest, VerticalCentringWrapsOnlyEmptyContent) {
    Common::RichTextDefaults d = RCDefaults();
    // A default style applies before any content exists, so the whole content can still go into a
    // box. That box, not a paragraph, is then the section's first child.
    d.m_default_style = "text-valign:center";
    RC2Flow flow(StringRef("<p>x</p>"), d);
    EXPECT_TRUE(flow.IsVerticallyCentred());
    EXPECT_FALSE(flow.IsUnwrapped());
    auto* box = dynamic_cast<SimpleFloatingBox*>(flow.Document().CurrentSection().FirstChild());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetVerticalAlignment(), 2);

    // Here the declaration arrives when "x" is already in the flow, too late to wrap it, and
    // IsUnwrapped reports that.
    RC2Flow late(StringRef("<p>x<span style=\"text-valign:bottom\">y</span></p>"), RCDefaults());
    EXPECT_TRUE(late.IsUnwrapped());
    EXPECT_FALSE(late.IsVerticallyCentred());
}

// The contents are followed alongside the markup's text, and a line feed in them becomes a break
// at the same place: "abcd" against "ab\ncd" splits after two characters. Where the contents run
// out first, the run is split there without a break, as in "[ab][c]". Text that does not match the
// contents, "xyz" against "ab\n", gets no break either. A "br" counts by its namespace, so a
// prefixed XHTML one works like the plain one.
TEST(RC2FlowTest, ContentsBringBackLineBreaks) {
    struct Case {
        const char* markup;
        const char* contents;
        Shape shape;
    } cases[] = {
        {"<p>abcd</p>", "ab\ncd", {"[ab]|[cd]", ""}},
        // The contents end right where the text does: no line break, and
        // nothing is read past their end.
        {"<p>ab</p>", "ab", {"[ab]", ""}},
        {"<p>abc</p>", "ab", {"[ab][c]", ""}},
        {"<p>xyz</p>", "ab\n", {"[][xyz]", ""}},
        // A line end of the markup is kept, once, with or without contents.
        {"<p>ab<br/>cd</p>", "", {"[ab]|[cd]", ""}},
        {"<p>ab<br/>cd</p>", "ab\ncd", {"[ab]|[cd]", ""}},
        {"<p>ab<br/><br/>cd</p>", "", {"[ab]||[cd]", ""}},
        {"<p>ab<br/><br/>cd</p>", "ab\n\ncd", {"[ab]||[cd]", ""}},
        {"<p xmlns:x=\"http://www.w3.org/1999/xhtml\"><span>ab</span><x:br/>cd</p>", "", {"[ab]|[cd]", ""}},
    };
    for (const Case& c : cases) {
        Common::RichTextDefaults d = RCDefaults();
        d.m_wrapped_lines = c.contents;
        RC2Flow flow(StringRef(c.markup), d);
        EXPECT_EQ(RCShape(flow), c.shape) << c.markup;
    }
}

TEST(RC2FlowTest, ContentsCursorStaysInsideItsBytes) {
    // Contents cut off inside a larger buffer: the byte after them is a line
    // feed that is not theirs and must not be taken as one.
    std::string buffer = std::string(kMaxRichContentsBytes, 'a') + "\n";
    Common::RichTextDefaults d = RCDefaults();
    d.m_wrapped_lines = buffer;
    // One character more than the contents may hold, so the text goes on to the very position
    // where the buffer has its line feed.
    const std::string markup = "<p>" + std::string(kMaxRichContentsBytes + 1, 'a') + "</p>";
    RC2Flow flow(StringRef(markup), d);
    auto paragraphs = RCParagraphs(flow.Document().CurrentSection());
    ASSERT_FALSE(paragraphs.empty());
    // The text may be split into several runs; only a child that is not a run would be a break.
    for (iContentElement* child = paragraphs[0]->FirstChild(); child; child = child->Next())
        EXPECT_NE(dynamic_cast<SimpleTextRun*>(child), nullptr) << "a line break the contents do not hold";
}

// Right to left needs more than half of the characters. Four Latin and four Hebrew letters are 4
// of 8 and stay left to right, though by bytes they would be 8 of 12. The space counts as a
// character too, which makes the third case 4 of 7.
TEST(RC2FlowTest, DirectionCountsCharactersNotBytes) {
    struct Case {
        const char* text;
        bool rtl;
    } cases[] = {
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", true},          // Hebrew, 4 letters
        {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", true},  // Arabic
        {"ab \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", true},       // 4 of 7
        {"abcd\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", false},     // 4 of 8: not more than half
        {"hello", false},
        {"\xE4\xB8\xAD\xE6\x96\x87", false},  // CJK
    };
    for (const Case& c : cases) {
        // Plain text and markup must come to the same direction for the same characters.
        for (const bool markup : {false, true}) {
            const std::string text = markup ? std::string("<p>") + c.text + "</p>" : std::string(c.text);
            RC2Flow flow(StringRef(text), RCDefaults());
            auto paragraphs = RCParagraphs(flow.Document().CurrentSection());
            ASSERT_FALSE(paragraphs.empty());
            EXPECT_EQ(paragraphs[0]->GetStyleHandle().ParagraphStyle()->GetDisplayRtl(), c.rtl)
                << c.text << (markup ? " (markup)" : "");
        }
    }
}

// Each byte that starts no valid sequence counts as one character and moves on by one byte, so a
// cut-off lead byte at the end still finishes the count. The last case is one Hebrew letter, two
// bad bytes and one four-byte right-to-left character: 1 + 2 + 1 = 4, of which 2 are right to
// left.
TEST(RC2FlowTest, CountCharactersAdvancesOverBadBytes) {
    struct Case {
        std::string bytes;
        UInt64 characters, rtl;
    } cases[] = {
        {"\xD7", 1, 0},
        {"\xFF\xFE\x80", 3, 0},
        {"\xED\xA0\x80", 3, 0},  // an encoded surrogate is three bad bytes
        {"\xD7\xA9"
         "\xC0\xAF"
         "\xF0\x9E\xB8\x80",
         4, 2},
    };
    for (const Case& c : cases) {
        UInt64 n = 0, rtl = 0;
        CountCharacters(StringRef(c.bytes), n, rtl);
        EXPECT_EQ(n, c.characters);
        EXPECT_EQ(rtl, c.rtl);
    }
}

// The XML parser turns "&amp;" into "&", so the flow receives "&#0;" as text and resolves the
// reference itself. Zero and surrogates name no character and become U+FFFD, the bytes EF BF BD,
// while #x41 becomes "A".
TEST(RC2FlowTest, ReferencesAndBytesThatNameNoCharacter) {
    struct Case {
        const char* markup;
        const char* text;
    } cases[] = {
        {"<p>a&amp;#0;b</p>",
         "a\xEF\xBF\xBD"
         "b"},
        {"<p>a&amp;#xD800;b</p>",
         "a\xEF\xBF\xBD"
         "b"},
        {"<p>a&amp;#x41;b</p>", "aAb"},
    };
    for (const Case& c : cases) {
        RC2Flow flow(StringRef(c.markup), RCDefaults());
        auto paragraphs = RCParagraphs(flow.Document().CurrentSection());
        ASSERT_FALSE(paragraphs.empty());
        SimpleTextRun* run = RCFirstRun(*paragraphs[0]);
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->GetText().ToString(), c.text) << c.markup;
    }
    // The explicit length 5 keeps the zero byte and the "c" after it. The literal is split after
    // \xFF because the hex escape would otherwise take in the "b".
    const std::string bytes("a\xFF" "b\0c", 5);
    RC2Flow plain(StringRef(bytes), RCDefaults());
    EXPECT_EQ(RCShape(plain), (Shape{"[a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c]"}));
}

TEST(RC2FlowTest, BadMarkupThrowsAndManyBreaksAreBounded) {
    EXPECT_THROW(RC2Flow(StringRef("<p>unclosed"), RCDefaults()), Common::Exception);
    // Each line feed would open a paragraph, twice as many as allowed. The excess is dropped
    // without an exception, unlike the unclosed markup above.
    RC2Flow many(StringRef(std::string(kMaxRichTextNodes * 2, '\n')), RCDefaults());
    EXPECT_LE(RCParagraphs(many.Document().CurrentSection()).size(), kMaxRichTextNodes);
}

TEST(RC2Flow, RunsTakeWhatTheirParagraphDeclaresAndKeepTheirOwn) {
    RC2Flow flow(StringRef("<body><p style=\"font-weight:bold;font-size:20pt;color:#00FF00\">a <span "
                           "style=\"font-weight:normal;color:#FF0000\">b</span> c</p><p>d</p></body>"),
                 RCDefaults());
    std::vector<SimpleParagraph*> paragraphs = RCParagraphs(flow.Document().CurrentSection());
    ASSERT_GE(paragraphs.size(), 2u);
    std::vector<const iTextStyle*> styles;
    // The static cast relies on every child being a text run, so this markup must not contain a
    // line break.
    for (iContentElement* child = paragraphs[0]->FirstChild(); child; child = child->Next())
        styles.push_back(static_cast<SimpleTextRun*>(child)->GetTextStyle());
    // The runs are "a ", "b" and " c", in that order; the indexes below depend on it.
    ASSERT_EQ(styles.size(), 3u);
    for (const iTextStyle* style : styles) ASSERT_NE(style, nullptr);
    // Plain text of a declaring paragraph, before and after a span.
    for (UInt32 i : {0u, 2u}) {
        EXPECT_TRUE(styles[i]->GetBold());
        EXPECT_EQ(styles[i]->GetFontSize(), 20);
        EXPECT_EQ(styles[i]->GetColor().argb, 0xFF00FF00u);
    }
    // The span's own declarations win, the rest is the paragraph's.
    EXPECT_FALSE(styles[1]->GetBold());
    // Six hex digits carry no alpha, so the colour reads back opaque, with 0xFF on top.
    EXPECT_EQ(styles[1]->GetColor().argb, 0xFFFF0000u);
    EXPECT_EQ(styles[1]->GetFontSize(), 20);
    // A paragraph without declarations leaves its text at the defaults.
    const iTextStyle* plain = RCFirstRun(*paragraphs[1])->GetTextStyle();
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->GetBold());
    EXPECT_EQ(plain->GetFontSize(), 12);
}

}  // namespace
}  // namespace kzr::Layout

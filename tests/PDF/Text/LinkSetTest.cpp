// Web and e-mail addresses found in page text: where an address ends, which
// addresses become URIs (http, https, "www." and e-mail only), line breaks,
// pages, and the glyph runs a match covers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "PDF/Text/ExtractedText.h"
#include "PDF/Text/LinkSet.h"
#include "SDF/Obj.h"

namespace kzr::PDF::testing {
namespace link_set_test {

// Pages of text, each a list of lines shown 14 points apart from y = 256
// down, at x = 20, in a Type 3 font (object 3) whose printable ASCII
// glyphs fill a box 5 points wide and 10 high at the size used, 10, and
// whose space paints nothing; code 127 is the tilde operator (/similar,
// U+223C), as TeX sets the tilde of an address.
std::string TextPages(const std::vector<std::vector<std::string>>& pages) {
    static const char* const kPunctuation[] = {
        "exclam",  "quotedbl", "numbersign", "dollar", "percent",   "ampersand", "quotesingle", "parenleft",
        "parenright", "asterisk", "plus",   "comma",  "hyphen",    "period",    "slash"};
    static const char* const kDigits[] = {"zero", "one", "two", "three", "four",
                                          "five", "six", "seven", "eight", "nine"};
    static const char* const kMore[] = {"colon", "semicolon", "less", "equal", "greater", "question", "at"};
    static const char* const kBrackets[] = {"bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
                                            "grave"};
    static const char* const kBraces[] = {"braceleft", "bar", "braceright", "asciitilde"};
    std::vector<std::string> names(128);
    for (int c = 33; c <= 47; ++c) names[c] = kPunctuation[c - 33];
    for (int c = 48; c <= 57; ++c) names[c] = kDigits[c - 48];
    for (int c = 58; c <= 64; ++c) names[c] = kMore[c - 58];
    for (int c = 'A'; c <= 'Z'; ++c) names[c] = std::string(1, char(c));
    for (int c = 91; c <= 96; ++c) names[c] = kBrackets[c - 91];
    for (int c = 'a'; c <= 'z'; ++c) names[c] = std::string(1, char(c));
    for (int c = 123; c <= 126; ++c) names[c] = kBraces[c - 123];
    names[127] = "similar";
    std::string differences = "32 /space";
    std::string procs = "/space 5 0 R";
    std::string widths = "50";
    for (int c = 33; c <= 127; ++c) {
        differences += " /" + names[c];
        procs += " /" + names[c] + " 4 0 R";
        widths += " 50";
    }

    std::map<unsigned, std::string> objects;
    std::string kids;
    unsigned n = 10;
    for (const auto& lines : pages) {
        std::string content = "BT /F1 10 Tf 20 270 Td 14 TL";
        for (const std::string& line : lines) content += " (" + line + ") '";
        content += " ET";
        objects[n] = "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(n + 1) + " 0 R >>";
        objects[n + 1] = "<< /Length LEN >>\nstream\n" + content + "\nendstream";
        kids += std::to_string(n) + " 0 R ";
        n += 2;
    }
    objects[2] = "<< /Type /Pages /Count " + std::to_string(pages.size()) + " /Kids [" + kids +
                 "] /MediaBox [0 0 400 300] /Resources << /Font << /F1 3 0 R >> >> >>";
    objects[3] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 50 100] /FontMatrix [0.01 0 0 0.01 0 0] "
                 "/FirstChar 32 /LastChar 127 /Widths [" + widths + "] /Encoding << /Type /Encoding /Differences [" +
                 differences + "] >> /CharProcs << " + procs + " >> /Resources << >> >>";
    objects[4] = "<< /Length LEN >>\nstream\n50 0 d0 0 0 50 100 re f\nendstream";
    objects[5] = "<< /Length LEN >>\nstream\n50 0 d0\nendstream";
    return ObjectsFile(objects);
}

PDFDoc Open(const std::string& bytes) { return PDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size()); }

// The targets found on the page object, in order.
std::vector<std::string> Targets(const LinkSet& set, const SDF::Obj* page) {
    std::vector<std::string> out;
    const auto it = set.GetLinks().find(page);
    if (it == set.GetLinks().end()) return out;
    for (const LinkRecord& r : it->second) out.push_back(r.m_text);
    return out;
}

TEST(LinkSet, WhereAnAddressEndsAndWhatItOpens) {
    const struct {
        const char* line;
        std::vector<std::string> targets;
    } cases[] = {
        {"See www.example.com.", {"http://www.example.com"}},
        {"at http://a.example/x, or", {"http://a.example/x"}},
        {"at https://a.example/x: then", {"https://a.example/x"}},
        {"is http://a.example/?q? yes", {"http://a.example/?q"}},
        {"go http://a.example/x! now", {"http://a.example/x"}},
        {"dash http://a.example/x- end", {"http://a.example/x"}},
        {"\\(see http://a.example/wiki/Foo_\\(bar\\)\\)", {"http://a.example/wiki/Foo_(bar)"}},
        {"Write to ME@EXAMPLE.ORG today", {"mailto:ME@EXAMPLE.ORG"}},
        {"HTTPS://A.EXAMPLE/Path and WWW.B.EXAMPLE", {"https://A.EXAMPLE/Path", "http://WWW.B.EXAMPLE"}},
        {"first.last+tag@mail.example.org, please", {"mailto:first.last+tag@mail.example.org"}},
        {"See http://www.penguin.cz/\\177utx/pstoedit-pcb/ now", {"http://www.penguin.cz/~utx/pstoedit-pcb/"}},
        // Only http, https, "www." and e-mail addresses open anything.
        {"ftp://ftp.example.com/pub ftp.example.org file:///etc/passwd FILE://C:/boot.ini", {}},
        {"javascript:alert\\(1\\) JavaScript:void\\(0\\) data:text/html,x", {}},
        {"javascript:x@y.example", {"mailto:x@y.example"}},
        {"no address here", {}},
    };
    for (const auto& c : cases) {
        PDFDoc doc = Open(TextPages({{c.line}}));
        const LinkSet set(doc);
        EXPECT_EQ(set.GetDocument(), &doc);
        EXPECT_EQ(Targets(set, ObjOf(doc, 10)), c.targets) << c.line;
        if (c.targets.empty()) EXPECT_TRUE(set.GetLinks().empty()) << c.line;
    }
}

TEST(LinkSet, TheRectangleCoversTheAddressOnly) {
    // The same address with and without a full stop after it, at the same
    // x on two lines: the same rectangle but for its height.
    PDFDoc doc = Open(TextPages({{"www.example.com.", "www.example.com"}}));
    const LinkSet set(doc);
    const std::vector<LinkRecord>& records = set.GetLinks().at(ObjOf(doc, 10));
    ASSERT_EQ(records.size(), 2u);
    const Rect& dot = records[0].m_rect;
    const Rect& plain = records[1].m_rect;
    // 15 glyphs 5 points wide from x = 20, the full stop left out; each
    // line's box holds its glyphs (baseline 256 or 242, 10 high).
    EXPECT_EQ((std::vector<double>{dot.x1, dot.x2, plain.x1, plain.x2}), (std::vector<double>{20, 95, 20, 95}));
    EXPECT_DOUBLE_EQ(dot.y1 - plain.y1, 14.0);
    EXPECT_DOUBLE_EQ(dot.y2 - plain.y2, 14.0);
    EXPECT_LE(dot.y1, 256.0);
    EXPECT_GE(dot.y2, 266.0);
}

TEST(LinkSet, ALineBreakEndsAnAddress) {
    PDFDoc doc = Open(TextPages({{"read http://a.example/very", "long/path now"}}));
    const LinkSet set(doc);
    EXPECT_EQ(Targets(set, ObjOf(doc, 10)), (std::vector<std::string>{"http://a.example/very"}));
}

// A line that ends in a hyphen runs on into the next in the search text,
// the hyphen kept: the address goes on there, one record per line.
TEST(LinkSet, AHyphenAtTheLineEndJoinsTheLines) {
    PDFDoc doc = Open(TextPages({{"see www.exam-", "ple.com/x now"}}));
    const LinkSet set(doc);
    const std::vector<LinkRecord>& records = set.GetLinks().at(ObjOf(doc, 10));
    ASSERT_EQ(records.size(), 2u);
    for (const LinkRecord& r : records) EXPECT_EQ(r.m_text, "http://www.exam-ple.com/x");
    // "www.exam-" from x = 40 on the first line, "ple.com/x" from 20 on the
    // second.
    EXPECT_EQ((std::vector<double>{records[0].m_rect.x1, records[0].m_rect.x2}), (std::vector<double>{40, 85}));
    EXPECT_EQ((std::vector<double>{records[1].m_rect.x1, records[1].m_rect.x2}), (std::vector<double>{20, 65}));
    EXPECT_DOUBLE_EQ(records[0].m_rect.y1 - records[1].m_rect.y1, 14.0);
}

TEST(LinkSet, PagesKeepTheirOwnRecords) {
    PDFDoc doc = Open(TextPages({{"www.one.example"}, {"nothing"}, {"a@b.example and www.three.example"}}));
    const LinkSet set(doc);
    EXPECT_EQ(set.GetLinks().size(), 2u);
    EXPECT_EQ(Targets(set, ObjOf(doc, 10)), (std::vector<std::string>{"http://www.one.example"}));
    EXPECT_EQ(set.GetLinks().count(ObjOf(doc, 12)), 0u);
    EXPECT_EQ(Targets(set, ObjOf(doc, 14)),
              (std::vector<std::string>{"mailto:a@b.example", "http://www.three.example"}));
    for (const auto& [page, records] : set.GetLinks()) {
        for (const LinkRecord& r : records) EXPECT_EQ(r.m_flags, 1);
    }
}

TEST(LinkSet, DocumentWithoutPagesGivesNoLinks) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    const LinkSet set(doc);
    EXPECT_TRUE(set.GetLinks().empty());
    EXPECT_EQ(set.GetDocument(), &doc);
    EXPECT_EQ(set.m_finder.m_expression.ConvertToUtf8(), kLinkPattern);
}

// Glyph runs of a match from the glyph offsets of its characters; `page`
// holds the offsets of every character of the page, which decide which
// glyphs between two characters are used.
TEST(LinkSet, GlyphRunsOfAMatch) {
    const struct {
        const char* what;
        std::vector<Int32> page;
        std::size_t first, last;
        std::vector<std::pair<Int32, Int32>> runs;
    } cases[] = {
        {"consecutive glyphs", {0, 1, 2, 3, 4, 5}, 1, 5, {{1, 4}}},
        {"a glyph twice", {4, 4, 5}, 0, 3, {{4, 2}}},
        {"a line break splits", {3, 4, kLineSeparatorOffset, 10, 11}, 0, 5, {{3, 2}, {10, 2}}},
        {"characters without glyph are passed over", {3, -1, 4}, 0, 3, {{3, 2}}},
        {"a lower glyph starts a new run", {5, 6, 2, 3}, 0, 4, {{5, 2}, {2, 2}}},
        {"unused glyphs between belong to the run", {0, 2, 5}, 0, 3, {{0, 6}}},
        {"a used glyph between ends the run", {0, 2, 1}, 0, 2, {{0, 1}, {2, 1}}},
        {"only separators", {-1, kLineSeparatorOffset}, 0, 2, {}},
        {"past the end is cut", {7, 8}, 0, 9, {{7, 2}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<Int32, Int32>> runs;
        for (const LinkGlyphRun& r : FindLinkGlyphRuns(c.page, c.first, c.last, CountUsedGlyphs(c.page))) {
            runs.emplace_back(r.m_start, r.m_length);
        }
        EXPECT_EQ(runs, c.runs) << c.what;
    }
}

}  // namespace link_set_test
}  // namespace kzr::PDF::testing

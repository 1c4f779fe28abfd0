/*
 * Feeds CSS texts to a stylesheet reader and checks the rules it keeps, the coverage and symbol
 * ranges that stand outside the rules, and the rule it picks for a request. A rule ends up with
 * one source, so the first test also fixes the order of preference among formats. Scoring compares
 * the slant, family and weight of each kept rule with those of a request built by a helper. Ranges
 * belong to the sheet as a whole, and code points are held against them there and not per rule.
 */
#include "FontSupport/FontFaceStylesheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontSupport/FontRequest.h"

namespace kzr::FontSupport {
namespace {

FontRequest Request(const char* family, UInt16 style = 0, std::vector<UInt32> codepoints = {}) {
    FontRequest r;
    r.SetFamilyName(StringRef(family));
    r.AddStyle(style);
    // An empty vector may hand out a null data pointer, so a request without code points skips the
    // call altogether.
    if (!codepoints.empty()) r.AddCodepoints(codepoints.data(), static_cast<UInt32>(codepoints.size()));
    return r;
}

// The list holds single code points and not range bounds: {0x41, 0x100} is a set of two, without
// what lies between.
CodepointSet Set(std::vector<UInt32> codepoints) {
    CodepointSet set;
    set.AddCodepoints(codepoints.data(), static_cast<UInt32>(codepoints.size()));
    return set;
}

TEST(FontFaceStylesheetTest, RulesAndTheirSources) {
    struct Case {
        const char* why;
        const char* css;
        // Of the first rule; rules: how many were read.
        size_t rules;
        const char* url;
        SourceFormat format;
        const char* family;
        // 500 is what a rule gets when no weight could be read from it: the declaration is
        // missing, is a word such as "bold", has a unit behind the number or does not fit in 32
        // bits.
        Int32 weight;
        const char* style;
    };
    // The position in the src list does not decide. In the first row the plain a.ttf comes first
    // and the brotli source wins, while woff is taken only where the other choice is woff2, which
    // is not accepted at all. Rows with 0 rules leave the later columns unused.
    const Case cases[] = {
        {"brotli before plain", "@font-face { font-family: 'Kzr Sans'; src: url(a.ttf) format(\"truetype\"), "
                                "url('a.ttf.brotli') format('brotli truetype'); font-weight: 700; font-style: italic; }",
         1, "a.ttf.brotli", SourceFormat::kBrotliTrueType, "Kzr Sans", 700, "italic"},
        {"a source without a format is never taken",
         "@font-face{font-family:K;src:url(plain.ttf), url(packed.lzma) format(lzma truetype);}", 1, "packed.lzma",
         SourceFormat::kLzmaTrueType, "K", 500, ""},
        {"woff only when nothing better", "@font-face{src:url(w.woff2) format(woff2), url(w.woff) format(woff);}", 1,
         "w.woff", SourceFormat::kWoff, "", 500, ""},
        {"only woff2: the rule fails and reading stops",
         "@font-face{src:url(a.woff2) format(woff2);} @font-face{src:url(b.ttf) format(ttf);}", 0, "",
         SourceFormat::kNone, "", 0, ""},
        {"a last declaration without ';' is not read",
         "@font-face{src:url(b.otf) format(opentype); font-weight: 700}", 1, "b.otf", SourceFormat::kTrueType, "", 500,
         ""},
        {"bold", "@font-face{src:url(b.otf) format(otf);font-weight:bold;}", 1, "b.otf", SourceFormat::kTrueType, "",
         500, ""},
        {"normal", "@font-face{src:url(b.otf) format(otf);font-weight:normal;}", 1, "b.otf", SourceFormat::kTrueType, "",
         500, ""},
        {"not only a number", "@font-face{src:url(b.otf) format(otf);font-weight:700px;}", 1, "b.otf",
         SourceFormat::kTrueType, "", 500, ""},
        {"beyond 32 bits", "@font-face{src:url(b.otf) format(otf);font-weight:99999999999;}", 1, "b.otf",
         SourceFormat::kTrueType, "", 500, ""},
        {"local name as family", "@font-face{src:local(\"Kzr Serif\"), url(s.ttf) format(ttf);}", 1, "s.ttf",
         SourceFormat::kTrueType, "Kzr Serif", 500, ""},
        {"format texts are exact", "@font-face{src:url(s.ttf) format(TrueType);}", 0, "", SourceFormat::kNone, "", 0,
         ""},
        {"an empty body fails", "@font-face{   }", 0, "", SourceFormat::kNone, "", 0, ""},
        {"no closing brace", "@font-face{src:url(s.ttf) format(ttf);", 0, "", SourceFormat::kNone, "", 0, ""},
        {"a comment at the front is skipped",
         "  /* @font-face{src:url(old.ttf) format(ttf);} */ @font-face{src:url(new.ttf) format(ttf);}", 1, "new.ttf",
         SourceFormat::kTrueType, "", 500, ""},
        {"a comment elsewhere is not recognised",
         "x /* @font-face{src:url(inside.ttf) format(ttf);} */", 1, "inside.ttf", SourceFormat::kTrueType, "", 500, ""},
        {"an unclosed comment", "/* @font-face{src:url(c.ttf) format(ttf);}", 1, "c.ttf", SourceFormat::kTrueType, "",
         500, ""},
    };
    for (const Case& c : cases) {
        FontFaceStylesheet sheet;
        // Parse answers whether at least one rule was kept, so its result and the rule count have
        // to agree in every row.
        EXPECT_EQ(sheet.Parse(StringRef(c.css)), c.rules != 0) << c.why;
        // This has to be fatal: with fewer rules than expected, front() below would be called on
        // an empty list.
        ASSERT_EQ(sheet.GetRules().size(), c.rules) << c.why;
        if (!c.rules) continue;
        const FontFaceRule& rule = sheet.GetRules().front();
        EXPECT_EQ(rule.url.ToString(), c.url) << c.why;
        EXPECT_EQ(rule.format, c.format) << c.why;
        EXPECT_EQ(rule.family.ToString(), c.family) << c.why;
        EXPECT_EQ(rule.weight, c.weight) << c.why;
        EXPECT_EQ(rule.style.ToString(), c.style) << c.why;
    }
    // A default StringRef carries no text, so parsing fails and the sheet still reports that it
    // holds none.
    FontFaceStylesheet empty;
    EXPECT_FALSE(empty.Parse(StringRef()));
    EXPECT_FALSE(empty.HasText());
}

TEST(FontFaceStylesheetTest, CoverageAndSymbolRanges) {
    FontFaceStylesheet latin;
    ASSERT_TRUE(latin.Parse(StringRef("@font-face{src:url(a.ttf) format(ttf);} unicode-range: U+0-100;")));
    // The end of a range is exclusive: U+0-100 stops at 0xFF, so 0x100 is outside. One uncovered
    // code point is enough to reject the whole set, although 0x41 is covered.
    EXPECT_TRUE(latin.RejectsCodepoints(Set({0x41, 0x100})));
    EXPECT_FALSE(latin.RejectsCodepoints(Set({0x41})));
    EXPECT_TRUE(latin.GetSymbolRanges().empty());

    FontFaceStylesheet anything;
    ASSERT_TRUE(anything.Parse(StringRef("@font-face{src:url(a.ttf) format(ttf);}")));
    EXPECT_FALSE(anything.RejectsCodepoints(Set({0x41, 0x4E00})));
    // Without a closing ";" the range is not read either.
    ASSERT_TRUE(anything.Parse(StringRef("@font-face{src:url(a.ttf) format(ttf);} unicode-range: U+0-100")));
    // 0x4E00 lies far outside U+0-100, so it would be rejected had the unfinished range been
    // taken. A sheet without coverage rejects nothing.
    EXPECT_FALSE(anything.RejectsCodepoints(Set({0x4E00})));

    struct Case {
        const char* ranges;
        std::vector<FT::SymbolRange> expected;
    };
    // The middle number is the length, again with an exclusive end: 0x5B - 0x41 = 26 and 0x63 -
    // 0x61 = 2. Ranges are paired by position and stay in the order of the text, so 0x61 comes
    // before 0x41. In the fourth row 26 code points face 25, and the list stays empty.
    const Case cases[] = {
        {"unicode-range: U+0041-005B; symbol-range: U+F041-F05B;", {{0x41, 26, 0x41}}},
        {"unicode-range: U+61-63,U+41-43; symbol-range: U+F061-F063,U+F041-F043;", {{0x61, 2, 0x61}, {0x41, 2, 0x41}}},
        {"unicode-range: U+41-5B; symbol-range: U+F041-F05B,U+F061-F07B;", {}},  // different counts
        {"unicode-range: U+41-5B; symbol-range: U+F041-F05A;", {}},             // different lengths
        {"symbol-range: U+F041-F05B;", {}},                                     // nothing to pair with
    };
    for (const Case& c : cases) {
        FontFaceStylesheet sheet;
        // Parsing must succeed in all rows: symbol ranges that cannot be paired are dropped
        // without costing the sheet its rules.
        ASSERT_TRUE(sheet.Parse(StringRef(std::string("@font-face{src:url(a.ttf) format(ttf);}") + c.ranges)));
        EXPECT_EQ(sheet.GetSymbolRanges(), c.expected) << c.ranges;
    }
}

TEST(FontFaceStylesheetTest, BestRuleForTheRequest) {
    const char* const css =
        "@font-face{font-family:Kzr Sans;src:url(regular.ttf) format(ttf);}"
        "@font-face{font-family:Kzr Sans;src:url(regular-again.ttf) format(ttf);}"
        "@font-face{font-family:Kzr Sans;font-style:Italic;src:url(italic.ttf) format(ttf);}"
        "@font-face{font-family:Kzr Sans;font-style:oblique;font-weight:700;src:url(bold.ttf) format(ttf);}"
        "@font-face{font-family:Franklin Gothic;font-weight:700;src:url(franklin-bold.ttf) format(ttf);}"
        "@font-face{font-family:Franklin Gothic;font-weight:400;src:url(franklin-light.ttf) format(ttf);}";
    FontFaceStylesheet sheet;
    ASSERT_TRUE(sheet.Parse(StringRef(css)));
    // The second regular rule differs from the first only in its URL and is kept as a rule of its
    // own, which the tie below depends on.
    ASSERT_EQ(sheet.GetRules().size(), 6u);
    // Same family, weight and slant, no style: a perfect score.
    EXPECT_DOUBLE_EQ(sheet.GetRules()[0].Score(Request("Kzr Sans")), 1.0);
    // Slant 0 of 2, family 1 of 0.8, weight 1 of 2.
    EXPECT_DOUBLE_EQ(sheet.GetRules()[2].Score(Request("Kzr Sans")), 2.8 / 4.8);
    // A request without a family gets nothing for that part, while slant and weight earn their
    // full 2 each: 4 / 4.8. The divisor is the sum of the three maxima, 2 + 0.8 + 2.
    EXPECT_DOUBLE_EQ(sheet.GetRules()[0].Score(FontRequest()), (2.0 + 0.0 + 2.0) / 4.8);

    struct Case {
        const char* family;
        UInt16 style;
        const char* url;
    };
    // A request of style 0 wants weight 500, so plain Franklin Gothic is 100 away from the 400
    // rule and 200 from the 700 one. With 200 added the wanted weight is 700, which the bold rule
    // meets exactly.
    const Case cases[] = {
        {"Kzr Sans", 0, "regular.ttf"},                    // ties keep the earlier rule
        {"Kzr Sans", StyleBits::kItalic, "italic.ttf"},    // "Italic" counts, "oblique" does not
        {"Kzr Sans", StyleBits::kBold, "bold.ttf"},
        {"Franklin Gothic", 0, "franklin-light.ttf"},     // 500 is nearer 400 than 700
        {"Franklin Gothic Book", 0, "franklin-bold.ttf"}, // another Franklin asks 200 more
        {"franklin", 0, "franklin-bold.ttf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sheet.PickRule(Request(c.family, c.style)).ToString(), c.url) << c.family << " " << c.style;
    FontFaceStylesheet none;
    // With no rules to choose from, the answer is an empty URL and not a failure.
    EXPECT_TRUE(none.PickRule(Request("X")).empty());
}

}  // namespace
}  // namespace kzr::FontSupport

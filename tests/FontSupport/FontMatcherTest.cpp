/*
 * Builds font matchers from JSON documents and checks which URL a request gets from them. A
 * document lists fonts, with their variants and extensions, and rules that tie a name pattern to a
 * font id. The constructor reads all of it and throws on a malformed document. A lookup then goes
 * through the rules in order, chooses a variant by weight and slant and an extension by
 * preference, and joins the file name to the font's root and the caller's base. The tests follow
 * that path, from patterns through construction and inheritance to whole lookups.
 */
#include "FontSupport/FontMatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/TextMatchLimits.h"
#include "Common/WarningCapture.h"
#include "Support/ExceptionText.h"

namespace kzr::FontSupport {
namespace {

// A negative offset means that the text parsed. The check is not fatal, because a fatal gtest
// assertion needs a function returning void; a mistyped document is therefore recorded and the
// value is still returned.
WorkerVar Json(const std::string& text) {
    Int32 offset = -1;
    const WorkerVar value = WorkerVar::FromJson(StringRef(text), &offset);
    EXPECT_LT(offset, 0) << text;
    return value;
}

// Substitutes are allowed by default, so a test that wants only what the rules themselves give
// must pass 0 or other options.
FontRequest Request(const char* family, UInt16 style = 0, UInt32 options = FontRequest::kAllowSubstitute) {
    FontRequest r;
    r.SetFamilyName(StringRef(family));
    r.AddStyle(style);
    r.SetOptions(options);
    return r;
}

std::string Url(const FontMatcher& m, const FontRequest& r, const char* base = "",
                const SubstituteFont** entry = nullptr) {
    // The returned object is a temporary, so its text is copied into a std::string before it goes
    // away. An empty string is how a lookup without an answer shows up in the tests.
    return m.FindSubstituteURL(r, StringRef(base), entry).GetStringRef().ToString();
}

// One font "f" of the given variants and extensions, and the rules.
std::string Document(const std::string& variants, const std::string& ext, const std::string& rules,
                     const std::string& extra_font_fields = "") {
    // The arguments are pasted in as raw JSON, so extra_font_fields must be empty or end with a
    // comma, as "ext" follows it directly. Rules have to name "f" as their target to reach the
    // font.
    return R"({"fontList":[{"id":"f","family":"Fam","coverage":"U+20-7F",)" + extra_font_fields +
           R"("ext":)" + ext + R"(,"variants":)" + variants + R"(}],"matchPatterns":)" + rules + "}";
}

// Pattern matchers ------------------------------------------------------------------

TEST(PatternMatcherTest, WildcardsAndExactMatches) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
        bool exactly;
    };
    // A match is exact when the wildcards took in nothing but spaces, or nothing at all: the star
    // in "Arial*" may stand for two spaces, but " Narrow" makes the match inexact. A "?" takes one
    // character, so "Times?New*" fails on two spaces. Without a wildcard at the end, a trailing
    // space already breaks the match.
    const Case cases[] = {
        {"Arial*", "Arial Narrow", true, false},
        {"Arial*", "Arial  ", true, true},
        {"Arial*", "Arial", true, true},
        {"arial*", "Arial", false, false},  // case counts
        {"A?ial", "Arial", true, false},
        {"Times?New*", "Times New", true, true},
        {"Times?New*", "Times  New", false, false},
        {"Times*New", "Times   New", true, true},
        {"Times New*", "Times New Roman", true, false},
        {"*Sans*", "Liberation Sans Mono", true, false},
        {"*a*b*c", "xaxxbxxbc", true, false},  // a star backs up past a partial match
        {"a.b", "axb", false, false},          // regular-expression bytes stand for themselves
        {"a+(b)", "a+(b)", true, true},
        {"Fam", "Fam ", false, false},         // the whole name
        {"", "", true, true},
    };
    for (const Case& c : cases) {
        WildcardPatternMatcher m{StringRef(c.pattern)};
        EXPECT_EQ(m.Matches(StringRef(c.name)), c.matches) << c.pattern << " / " << c.name;
        EXPECT_EQ(m.MatchesExactly(StringRef(c.name)), c.exactly) << c.pattern << " / " << c.name;
    }
    // The star covers 250 spaces here, and the match still counts as exact.
    EXPECT_TRUE(WildcardPatternMatcher(StringRef("a*")).MatchesExactly(StringRef("a" + std::string(250, ' '))));
}

// Names come from documents: a name on which the expression engine gives up,
// or one too long to try, matches nothing, with a warning, and never throws.
TEST(PatternMatcherTest, HostileNamesMatchNothingWithAWarning) {
    // The name holds no "b", so the pattern must fail, but only after the ways of sharing out the
    // letters among five stars have been tried, and their number grows steeply with the length.
    // The name is exactly at the byte limit, so it passes the length check and it is the engine
    // that gives up.
    const WildcardPatternMatcher backtracking{StringRef("*a*a*a*a*b")};
    const std::string name(kMaxWildcardNameBytes, 'a');
    {
        // Each capture sits in a block of its own, so that its count covers only the calls made
        // inside that block.
        Common::WarningCapture warnings;
        EXPECT_FALSE(backtracking.Matches(StringRef(name)));
        EXPECT_EQ(warnings.Count(), 1u);
        EXPECT_TRUE(warnings.Contains("Wildcard rule not matched")) << warnings.Messages().front();
    }
    {
        Common::WarningCapture warnings;
        const WildcardPatternMatcher any_start{StringRef("*a")};
        EXPECT_TRUE(any_start.Matches(StringRef(name)));  // at the limit: tried
        EXPECT_FALSE(any_start.Matches(StringRef(name + "a")));
        // Only spaces stand before the "a", so by its content this would be an exact match; the
        // length alone turns it down.
        EXPECT_FALSE(any_start.MatchesExactly(StringRef(std::string(kMaxWildcardNameBytes + 1, ' ') + "a")));
        // One warning for each of the two overlong names, and none for the name at the limit.
        EXPECT_EQ(warnings.Count(), 2u);
        EXPECT_TRUE(warnings.Contains("not matched against wildcard rules"));
    }
    // A lookup with such a name goes on to the rules after.
    const FontMatcher m(Json(Document(R"({"500":"F"})", R"(["ttf"])",
                                      R"([{"type":"Wildcard","match":"*a*a*a*a*b","target":"f"},)"
                                      R"({"type":"Wildcard","match":"a*","target":"f"}])")));
    Common::WarningCapture warnings;
    // The first rule gives up on this name and counts as not matching, so the answer has to come
    // from "a*". With options 0 no substitute could hide a lookup that stopped early.
    EXPECT_EQ(Url(m, Request(name.c_str(), 0, 0)), "F.ttf");
    // A lower bound, because how often one lookup tries the name against a rule is not fixed here.
    EXPECT_GE(warnings.Count(), 1u);

    // Patterns come from metadata: an overlong one is a malformed document.
    const std::string rule = R"({"type":"Wildcard","match":")" + std::string(kMaxWildcardPatternBytes + 1, '*') + "\"}";
    // An overlong name costs a warning and a missed match, while an overlong pattern stops
    // construction with an exception.
    EXPECT_TRUE(support::CatchReport([&] { CreateFromJson(Json(rule)); }).thrown);
}

TEST(PatternMatcherTest, TypesFromRulesAndTheirValues) {
    struct Case {
        const char* rule;
        const char* type;
    };
    // The type is read without regard to case. A wildcard of a lone "*" becomes an "All" matcher,
    // which is why kSkipCatchAll also passes over such a rule in a lookup.
    const Case cases[] = {
        {R"({"type":"Wildcard","match":"Ar*"})", "Wildcard"}, {R"({"type":"wildcard","match":"Ar*"})", "Wildcard"},
        {R"({"type":"WILDCARD","match":"Ar*"})", "Wildcard"}, {R"({"type":"Wildcard","match":"*"})", "All"},
        {R"({"type":"string","match":"Arial"})", "String"},   {R"({"type":"ALL"})", "All"},
        {R"({"type":"None"})", "None"},
    };
    for (const Case& c : cases) EXPECT_EQ(CreateFromJson(Json(c.rule))->GetType(), StringRef(c.type)) << c.rule;

    const support::ExceptionReport bad = support::CatchReport([] { CreateFromJson(Json(R"({"type":"Regex"})")); });
    EXPECT_EQ(bad.message, "Unrecognized matcher type: Regex");
    EXPECT_EQ(bad.condition, "false");
    EXPECT_EQ(bad.function, "CreateFromJson");
    // A missing type reads as empty text, so the message ends right after the colon and the space.
    EXPECT_EQ(support::CatchReport([] { CreateFromJson(Json(R"({"match":"x"})")); }).message,
              "Unrecognized matcher type: ");

    const auto wild = CreateFromJson(Json(R"({"type":"Wildcard","match":"Ar*"})"));
    EXPECT_EQ(wild->ToValue().AsStringRef(), StringRef("Ar*"));
    // The value is the pattern as it was written: the backslash and the characters special to
    // regular expressions come back without added escapes.
    EXPECT_EQ(WildcardPatternMatcher(StringRef("a\\?b.(c)*")).ToValue().AsStringRef(), StringRef("a\\?b.(c)*"));
    EXPECT_EQ(wild->Compare(WildcardPatternMatcher(StringRef("Ar*"))), 0);
    EXPECT_NE(wild->Compare(WildcardPatternMatcher(StringRef("Ar?"))), 0);
    StringPatternMatcher s{StringRef("Arial")};
    EXPECT_EQ(s.ToValue().AsStringRef(), StringRef("Arial"));
    EXPECT_LT(s.Compare(StringPatternMatcher(StringRef("Arial Black"))), 0);  // shorter first
    // At equal length the bytes decide: "Arial" and "Arhal" first differ at "i" against "h", and
    // "i" is the greater.
    EXPECT_GT(s.Compare(StringPatternMatcher(StringRef("Arhal"))), 0);
    EXPECT_TRUE(AllPatternMatcher().ToValue().IsNull());
    EXPECT_EQ(AllPatternMatcher().Compare(AllPatternMatcher()), 0);
    // A catch-all matches a name but not exactly, so what is reserved for exact matches, such as
    // taking a variant of another weight, does not follow from it.
    EXPECT_FALSE(AllPatternMatcher().MatchesExactly(StringRef("x")));
    EXPECT_FALSE(NonePatternMatcher().Matches(StringRef("x")));
    EXPECT_NE(AllPatternMatcher().Compare(NonePatternMatcher()), 0);
}

// Building ---------------------------------------------------------------------------

TEST(FontMatcherTest, MalformedDocumentsAreReported) {
    struct Case {
        const char* json;
        const char* message;
        const char* condition;
        const char* function;
    };
    // The condition column is the text of the failed check, so rewording that check in the matcher
    // changes what is expected here. The function column names the place that threw, which may be
    // the font's constructor or CreateFromJson, called while the matcher is being built.
    const Case cases[] = {
        {"[1]", "Expecting a json dictionary", "json_src.is_dictionary()", "FontMatcher"},
        {R"({"matchPatterns":[]})", "Input json missing required array \"fonts\"",
         "input_dict.HasKey(\"fontList\") && input_dict.Get(\"fontList\").is_array()", "FontMatcher"},
        {R"({"fontList":{},"matchPatterns":[]})", "Input json missing required array \"fonts\"",
         "input_dict.HasKey(\"fontList\") && input_dict.Get(\"fontList\").is_array()", "FontMatcher"},
        {R"({"fontList":[]})", "Input json missing required array \"matchPatterns\"",
         "input_dict.HasKey(\"matchPatterns\") && input_dict.Get(\"matchPatterns\").is_array()", "FontMatcher"},
        {R"({"fontList":[3],"matchPatterns":[]})", "SubstituteFont json source must be an object",
         "input.is_dictionary()", "SubstituteFont"},
        {R"({"fontList":[{"id":"a","variants":{}}],"matchPatterns":[]})",
         "SubstituteFont extension array missing or malformed", "ext_array.is_array()", "SubstituteFont"},
        {R"({"fontList":[{"id":"a","ext":["ttf"],"variants":["x"]}],"matchPatterns":[]})",
         "Variant dictionary missing or malformed", "variant_dict.is_dictionary()", "SubstituteFont"},
        {R"({"fontList":[{"id":"kid","parent":"nobody"}],"matchPatterns":[]})",
         "Cannot find parent nobody for for font id kid", "parent", "FontMatcher"},
        {R"({"fontList":[],"matchPatterns":[{"type":"Regex"}]})", "Unrecognized matcher type: Regex", "false",
         "CreateFromJson"},
    };
    for (const Case& c : cases) {
        // The matcher is constructed inside the lambda, so that the exception is caught and turned
        // into a report whose parts can be compared.
        const support::ExceptionReport r = support::CatchReport([&] { FontMatcher m(Json(c.json)); });
        EXPECT_TRUE(r.thrown) << c.json;
        EXPECT_EQ(r.message, c.message) << c.json;
        EXPECT_EQ(r.condition, c.condition) << c.json;
        EXPECT_EQ(r.function, c.function) << c.json;
        EXPECT_EQ(r.file, "FontMatcher") << c.json;
    }
    // A child needs neither extensions nor variants; values of other types
    // read as empty.
    const FontMatcher m(Json(R"({"fontList":[{"id":"p","ext":["ttf"],"variants":{"500":"P"}},
        {"id":"c","parent":"p"},{"id":7,"family":false,"mono":"yes","ext":[1],"variants":{"500":2}}],
        "matchPatterns":[{"type":"All","target":"c"}]})"));
    EXPECT_EQ(m.GetFontCount(), 3u);
    // The third font has the number 7 as its id, which reads as empty text, so it is found under
    // the empty name.
    const SubstituteFont* odd = m.FindFont(StringRef(""));
    ASSERT_NE(odd, nullptr);
    EXPECT_TRUE(odd->GetFamilyName().empty());
    // "yes" is a string and not a JSON true, so the font does not become fixed-pitch.
    EXPECT_FALSE(odd->request.HasStyle(StyleBits::kFixedPitch));
    // An element of the wrong type keeps its place as an empty entry and is not dropped, so the
    // list is as long as in the document.
    ASSERT_EQ(odd->extensions.size(), 1u);
    EXPECT_TRUE(odd->extensions[0].empty());
    EXPECT_TRUE(odd->variant_files[0].empty());
}

TEST(FontMatcherTest, ChildrenInheritFromTheirParentsInListOrder) {
    // Fonts are resolved once, in the order of the list, and a child copies what its parent holds
    // at that moment. The grandchild stands before its own parent on purpose. A document whose
    // children are to inherit everything must list each parent first.
    const FontMatcher m(Json(R"({"fontList":[
        {"id":"base","family":"Base Sans","mono":true,"coverage":"U+20-7F","ext":["ttf"],
         "variants":{"500":"Base-Regular","700":"Base-Bold"},"rootURL":"base/"},
        {"id":"grandchild","parent":"child","coverage":"U+400-500"},
        {"id":"child","parent":"base","family":"Child Sans","coverage":"U+370-400"},
        {"id":"late","parent":"grandchild"}],
      "matchPatterns":[]})"));
    const SubstituteFont* child = m.FindFont(StringRef("child"));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->id.AsStringRef(), StringRef("child"));
    EXPECT_EQ(child->parent.AsStringRef(), StringRef("base"));
    EXPECT_EQ(child->GetFamilyName(), StringRef("Child Sans"));
    EXPECT_TRUE(child->request.HasStyle(StyleBits::kFixedPitch));
    EXPECT_EQ(child->root_url.AsStringRef(), StringRef("base/"));
    ASSERT_EQ(child->variant_files.size(), 2u);
    EXPECT_EQ(child->variant_files[1].AsStringRef(), StringRef("Base-Bold"));
    // A child's own coverage replaces the inherited one and is not added to it: 0x3A9 comes from
    // U+370-400, while 0x41, covered by the base, is gone.
    EXPECT_TRUE(child->request.GetCodepoints().Contains(0x3A9));
    EXPECT_FALSE(child->request.GetCodepoints().Contains(0x41));

    // Resolved before its parent: it took what the parent held then (its
    // family, but no variants and no fixed pitch yet).
    const SubstituteFont* grandchild = m.FindFont(StringRef("grandchild"));
    ASSERT_NE(grandchild, nullptr);
    EXPECT_TRUE(grandchild->variant_files.empty());
    EXPECT_FALSE(grandchild->request.HasStyle(StyleBits::kFixedPitch));
    EXPECT_EQ(grandchild->GetFamilyName(), StringRef("Child Sans"));
    EXPECT_TRUE(grandchild->request.GetCodepoints().Contains(0x450));
    // Resolved after: what the resolved grandchild holds.
    const SubstituteFont* late = m.FindFont(StringRef("late"));
    ASSERT_NE(late, nullptr);
    // By now "child" has its variants, but "late" copies from "grandchild", which was resolved too
    // early and has none. Nothing goes back up the chain to fill the gap.
    EXPECT_TRUE(late->variant_files.empty());
    EXPECT_EQ(late->parent.AsStringRef(), StringRef("grandchild"));
}

TEST(FontMatcherTest, RemappedRanges) {
    struct Case {
        const char* text;
        std::vector<RemappedRange> ranges;  // empty: dropped
    };
    // The fields are the first target, the first source and the length, with the end included:
    // 0x5A - 0x41 + 1 = 26. Spaces, empty items, lower case and a missing "U+" are accepted. One
    // bad item drops the whole text. 0-10FFFF alone fills the code space with 0x110000 code
    // points, so the two more of 0-1 are too many. In 41-42:10FFFF the second character would land
    // on 0x110000.
    const Case cases[] = {
        {"U+41-U+5A:U+E041", {{0xE041, 0x41, 26}}},
        {" 20-20:f020 , ,u+30-39:  U+F030", {{0xF020, 0x20, 1}, {0xF030, 0x30, 10}}},
        {"41-5A", {}},          // no target
        {"41:5A-E041", {}},     // the colon before the dash
        {"41-5Z:E041", {}},     // not hexadecimal
        {"5A-41:E041", {}},     // an end before its start would wrap the length
        {"0-FFFFFFFF:0", {}},   // beyond Unicode: 4 billion code points
        {"0-10FFFF:0,0-1:0", {}},  // more than the code space in all
        {"41-42:10FFFF", {}},   // drawn beyond Unicode
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<RemappedRange> out;
        // Empty text is valid and gives no ranges, while malformed text gives none and returns
        // false; the second half of the condition tells the two apart.
        EXPECT_EQ(ParseRemappedRanges(StringRef(c.text), out), !c.ranges.empty() || !*c.text) << c.text;
        EXPECT_EQ(out, c.ranges) << c.text;
    }

    // The ranges' characters are covered, and byte codes also in the
    // Microsoft block and the family's own symbol block.
    const FontMatcher m(Json(R"({"fontList":[
        {"id":"p","ext":["ttf"],"variants":{"500":"P"}},
        {"id":"w","parent":"p","family":"Wingdings","coverage":"U+3000-3001","remappedRanges":"41-42:E041"},
        {"id":"big","parent":"p","remappedRanges":"0-FFFFFFFF:0"}],
      "matchPatterns":[]})"));
    const SubstituteFont* w = m.FindFont(StringRef("w"));
    ASSERT_NE(w, nullptr);
    UInt32 count = 0;
    const RemappedRange* ranges = w->GetRemappedRanges(count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(ranges[0], (RemappedRange{0xE041, 0x41, 2}));
    // 0x41 and 0x42 are the remapped characters, 0xF041 and 0xF042 the same codes above 0xF000,
    // and 0xEE41 and 0xEE42 those in the block for Wingdings. 0x3000 comes from the coverage
    // field. U+00A0 is covered although the document does not name it.
    for (const UInt32 cp : {0x41u, 0x42u, 0xF041u, 0xF042u, 0xEE41u, 0xEE42u, 0x3000u, 0xA0u})
        EXPECT_TRUE(w->request.GetCodepoints().Contains(cp)) << std::hex << cp;
    EXPECT_FALSE(w->request.GetCodepoints().Contains(0x43));
    const SubstituteFont* big = m.FindFont(StringRef("big"));
    ASSERT_NE(big, nullptr);
    // Ranges that cannot be read do not fail the document: the font stays, with a null pointer and
    // a count of zero.
    EXPECT_EQ(big->GetRemappedRanges(count), nullptr);
    // count still held 1 from the font before, so the call must write the zero itself.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(big->request.GetCodepoints().GetCount(), 1u);  // U+00A0 alone
}

// Looking up -----------------------------------------------------------------------------

TEST(FontMatcherTest, VariantKeysOfTheRequest) {
    const FontMatcher m(Json(Document(
        R"({"500":"R","500I":"I","700":"B","700I":"BI","1000":"X","1000I":"XI","100":"T"})", R"(["ttf"])",
        R"([{"type":"String","match":"Fam","target":"f"}])")));
    struct Case {
        UInt16 style;
        const char* url;
    };
    // The low part of the style stands for a weight: 0 is 500, 1 is 100, 2 is 200, 6 is 700 and 9
    // is 1000. Italic adds "I" to the key, so 6 with kItalic looks for "700I". With options 0 the
    // key must be there exactly.
    const Case cases[] = {
        {0, "R.ttf"},          {StyleBits::kItalic, "I.ttf"}, {6, "B.ttf"},  {6 | StyleBits::kItalic, "BI.ttf"},
        {9, "X.ttf"},          {9 | StyleBits::kItalic, "XI.ttf"}, {1, "T.ttf"},
        // No "200" and no "100I", and no style mismatch allowed. A name
        // without style words is not asked for again at the regular weight
        // (which would also replace the answers above).
        {2, ""},               {1 | StyleBits::kItalic, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Url(m, Request("Fam", c.style, 0)), c.url) << std::hex << c.style;
}

TEST(FontMatcherTest, NearestVariantWhenTheStyleMayDiffer) {
    // Without kAllowSubstitute the URL can only come from the one rule, so each line shows the
    // choice among the variants and nothing else. The nearest weight wins, then the one nearer
    // 500, then the earlier key.
    const auto url = [](const char* variants, UInt16 style) {
        const FontMatcher m(Json(Document(variants, R"(["ttf"])", R"([{"type":"String","match":"Fam","target":"f"}])")));
        return Url(m, Request("Fam", style, FontRequest::kAllowStyleMismatch));
    };
    EXPECT_EQ(url(R"({"300":"L","700":"B"})", 0), "L.ttf");  // equally far, equally near 500: the earlier
    // Style 6 wants 700: 550 is 150 away and 900 is 200 away.
    EXPECT_EQ(url(R"({"550":"M","900":"H"})", 6), "M.ttf");
    EXPECT_EQ(url(R"({"100":"T","900":"H"})", 0), "T.ttf");
    EXPECT_EQ(url(R"({"100":"T","600":"S","900":"H"})", 7), "H.ttf");  // 800
    EXPECT_EQ(url(R"({"300":"L","800":"X"})", 4), "L.ttf");  // 550: both 250 away, 300 nearer 500
    // Both keys are 400 away from 600. From 500, however, 200 is only 300 away and 1000 is 500
    // away, so the key listed later wins.
    EXPECT_EQ(url(R"({"1000":"U","200":"T"})", 5), "T.ttf");  // 600: the later key nearer 500
    EXPECT_EQ(url(R"({"700":"B","500I":"I"})", StyleBits::kItalic | 6), "I.ttf");  // the slant must agree
    // Only the weight may differ: with no italic variant there is no URL, even though the weight
    // fits exactly.
    EXPECT_EQ(url(R"({"700":"B"})", StyleBits::kItalic), "");
    // Only for a rule that matches exactly.
    const FontMatcher m(Json(Document(R"({"300":"L"})", R"(["ttf"])",
                                      R"([{"type":"Wildcard","match":"Fam*","target":"f"}])")));
    EXPECT_EQ(Url(m, Request("Fam", 0, FontRequest::kAllowStyleMismatch)), "L.ttf");
    // The star takes in "ily", so the match is not exact, and the 300 variant is not offered for
    // the wanted 500.
    EXPECT_EQ(Url(m, Request("Family", 0, FontRequest::kAllowStyleMismatch)), "");
}

TEST(FontMatcherTest, ExtensionsInOrderOfPreference) {
    const char* const rule = R"([{"type":"All","target":"f"}])";
    {
        FontMatcher m(Json(Document(R"({"500":"F"})", R"(["ttf.brotli","ttf"])", rule)));
        // The matcher's own preference list decides and not the order in the font: the two
        // documents list their extensions in opposite orders and give the same URL.
        EXPECT_EQ(Url(m, Request("X")), "F.ttf.brotli");
        m.RemoveExtension(StringRef("brotli"));
        EXPECT_EQ(Url(m, Request("X")), "F.ttf.brotli");  // "ttf" lies inside "ttf.brotli"
    }
    {
        FontMatcher m(Json(Document(R"({"500":"F"})", R"(["ttf","ttf.brotli"])", rule)));
        EXPECT_EQ(Url(m, Request("X")), "F.ttf.brotli");
        // With the packed forms gone, "ttf" is the first preference left. It finds the font's
        // plain "ttf" first, because that stands before "ttf.brotli" in this document.
        for (const char* ext : {"brotli", "lzma", "flate"}) m.RemoveExtension(StringRef(ext));
        EXPECT_EQ(Url(m, Request("X")), "F.ttf");
        m.PreferExtension(StringRef(".otf."));
        EXPECT_EQ(m.GetExtensions().front().AsStringRef(), StringRef("otf"));
        // Dots at either end are stripped, and an extension already in the list moves to the front
        // without being doubled. Two of the five defaults were left after the removals, and two
        // remain.
        EXPECT_EQ(m.GetExtensions().size(), 2u);
        m.PreferExtension(StringRef("ttf"));
        EXPECT_EQ(m.GetExtensions().front().AsStringRef(), StringRef("ttf"));
        EXPECT_EQ(m.GetExtensions().size(), 2u);
    }
    {
        FontMatcher m(Json(Document(R"({"500":"F"})", R"(["TTF"])", rule)));
        // Extensions are compared without regard to case, but the URL keeps the font's own
        // spelling.
        EXPECT_EQ(Url(m, Request("X")), "F.TTF");
        m.RemoveExtension(StringRef(".ttf"));
        EXPECT_EQ(Url(m, Request("X")), "");
    }
    // A font without extensions yields no URL, even where a rule leads to it and the variant
    // exists.
    const FontMatcher none(Json(Document(R"({"500":"F"})", "[]", rule)));
    EXPECT_EQ(Url(none, Request("X")), "");
    const std::vector<std::string> defaults = {"brotli", "lzma", "flate", "ttf", "otf"};
    std::vector<std::string> got;
    for (const FlexString& e : none.GetExtensions()) got.push_back(e.AsStringRef().ToString());
    EXPECT_EQ(got, defaults);
}

TEST(FontMatcherTest, UrlsUnderTheBase) {
    struct Case {
        const char* base;
        const char* root;
        const char* url;
    };
    // A root starting with "/" replaces the whole path after the host, port included in what is
    // kept, but on a base without a scheme only the last folder. A root starting with "//" brings
    // its own host and takes the scheme of the base, if there is one. A slash is put before the
    // file name where the root lacks one, and a closing backslash becomes a slash.
    const Case cases[] = {
        {"http://server/fonts/", "/webfonts/", "http://server/webfonts/OpenSans-Bold.ttf"},
        {"http://server/fonts/", "", "http://server/fonts/OpenSans-Bold.ttf"},
        {"http://server/fonts", "sub", "sub/OpenSans-Bold.ttf"},
        {"https://server:8080/a/b/", "/c", "https://server:8080/c/OpenSans-Bold.ttf"},
        {"http://s:8/a/", "/c/", "http://s:8/c/OpenSans-Bold.ttf"},  // a one-digit port
        {"http://s/a:b/c/", "/d/", "http://s/d/OpenSans-Bold.ttf"},  // a colon in the path
        {"file:///usr/share/fonts/", "/srv/webfonts", "file:///srv/webfonts/OpenSans-Bold.ttf"},
        {"https://server/fonts/", "//cdn.example/f/", "https://cdn.example/f/OpenSans-Bold.ttf"},
        {"fonts/", "//cdn/f", "//cdn/f/OpenSans-Bold.ttf"},
        {"", "", "OpenSans-Bold.ttf"},
        {"", "pack\\", "pack/OpenSans-Bold.ttf"},
        {"/pack/fonts/", "/other", "/pack/other/OpenSans-Bold.ttf"},
    };
    for (const Case& c : cases) {
        // An empty root leaves the field out of the document altogether. The comma at the end is
        // needed because "ext" follows.
        const std::string root = *c.root ? std::string(R"("rootURL":")") + c.root + R"(",)" : std::string();
        std::string escaped;
        // The table holds a single backslash, which JSON would read as the start of an escape, so
        // it is doubled first.
        for (const char ch : root) escaped += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
        const FontMatcher m(Json(Document(R"({"700":"OpenSans-Bold"})", R"(["ttf"])",
                                          R"([{"type":"All","target":"f"}])", escaped)));
        // Style 6 asks for weight 700, the only variant in the document, so a wrong URL here comes
        // from the joining.
        EXPECT_EQ(Url(m, Request("X", 6), c.base), c.url) << c.base << " + " << c.root;
    }
    EXPECT_EQ(JoinURLPath(StringRef("http://a/b"), StringRef("/c")).GetStringRef(), StringRef("http://a/c"));
    EXPECT_EQ(JoinURL(StringRef("http://a/b"), StringRef("")).GetStringRef(), StringRef("http://a/b"));
    // A second part that is a complete URL wins outright, and an empty one leaves the base as it
    // was.
    EXPECT_EQ(JoinURL(StringRef("http://a/b"), StringRef("http://c/d")).GetStringRef(), StringRef("http://c/d"));
}

TEST(FontMatcherTest, RulesInOrder) {
    const FontMatcher m(Json(R"({"fontList":[
        {"id":"sans","family":"Sans","coverage":"U+20-7F","ext":["ttf"],"variants":{"500":"Sans","900":"SansBlack","1000":"SansUltra"}},
        {"id":"mono","family":"Mono","mono":true,"coverage":"U+20-7F","ext":["ttf"],"variants":{"500":"Mono"}},
        {"id":"greek","family":"Greek","coverage":"U+20-400","ext":["otf"],"variants":{"500":"Greek"}}],
      "matchPatterns":[
        {"type":"String","match":"Helvetica","target":"sans"},
        {"type":"Wildcard","match":"Courier*","target":"mono"},
        {"type":"String","match":"Missing","target":"nowhere"},
        {"type":"Wildcard","match":"*","target":"greek"}]})"));
    const SubstituteFont* entry = nullptr;
    EXPECT_EQ(Url(m, Request("Helvetica"), "", &entry), "Sans.ttf");
    // Fatal, because the next line goes through the pointer.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->id.AsStringRef(), StringRef("sans"));

    // A fixed-pitch font answers a non-exact match only for a fixed-pitch
    // request or a family named " Mono"; here the catch-all answers.
    EXPECT_EQ(Url(m, Request("Courier New")), "Greek.otf");
    EXPECT_EQ(Url(m, Request("Courier New", StyleBits::kFixedPitch)), "Mono.ttf");
    EXPECT_EQ(Url(m, Request("Courier Mono")), "Mono.ttf");
    EXPECT_EQ(Url(m, Request("Courier  ")), "Mono.ttf");  // exact: spaces only

    // The catch-all ("*" is "All") is skipped with kSkipCatchAll, also in
    // the last-resort pass; a rule whose target is missing is passed over.
    EXPECT_EQ(Url(m, Request("Missing")), "Greek.otf");
    EXPECT_EQ(Url(m, Request("Missing", 0, FontRequest::kSkipCatchAll)), "");
    EXPECT_EQ(Url(m, Request("Missing", 0, FontRequest::kSkipCatchAll | FontRequest::kAllowSubstitute)), "Sans.ttf");

    // Code points the entry does not cover: no URL from it, in any pass.
    FontRequest cyrillic = Request("Helvetica");
    const UInt32 cps[] = {0x41, 0x3A9};
    cyrillic.AddCodepoints(cps, 2);
    // 0x3A9 lies outside U+20-7F, so the exact Helvetica rule gives nothing, and the lookup goes
    // on to the catch-all, whose font covers up to U+400.
    EXPECT_EQ(Url(m, cyrillic, "", &entry), "Greek.otf");
    const UInt32 han = 0x4E00;
    cyrillic.AddCodepoints(&han, 1);
    EXPECT_EQ(Url(m, cyrillic, "", &entry), "");
    // entry still pointed at a font from an earlier lookup, so a failed one has to reset it; a
    // caller may rely on null for no match.
    EXPECT_EQ(entry, nullptr);

    // The name's own style words: 'Helvetica Black' at weight 700 tries
    // Helvetica at 1000, then 900; at 500 only at 900.
    EXPECT_EQ(Url(m, Request("Helvetica Black", 6, 0)), "SansUltra.ttf");
    EXPECT_EQ(Url(m, Request("Helvetica Black", 0, 0)), "SansBlack.ttf");
    const FontMatcher no_ultra(Json(R"({"fontList":[
        {"id":"sans","family":"Sans","ext":["ttf"],"variants":{"900":"SansBlack"}}],
      "matchPatterns":[{"type":"String","match":"Helvetica","target":"sans"}]})"));
    // Two steps up from the bold request is 1000, which this font lacks, so the lookup falls back
    // to 900, the weight of "Black" itself.
    EXPECT_EQ(Url(no_ultra, Request("Helvetica Black", 6, 0)), "SansBlack.ttf");
    // Style 8 stands for 900 and finds the key directly, with no style word in the name.
    EXPECT_EQ(Url(no_ultra, Request("Helvetica", 8, 0)), "SansBlack.ttf");
    // Nothing in the name asks for a heavier weight, so 500 is wanted. The font has only 900, and
    // options 0 allow no mismatch.
    EXPECT_EQ(Url(no_ultra, Request("Helvetica", 0, 0)), "");
}

}  // namespace
}  // namespace kzr::FontSupport

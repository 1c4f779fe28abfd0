// The difference count of two dictionaries under key rules, and the
// token-by-token comparison of rich-text markups.
#include <gtest/gtest.h>

#include <string>

#include "PDF/Annots/XFDFCompare.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

using SDF::Obj;
using testing::ObjOf;
using testing::OpenObjects;

const char* const kKeys[] = {"Contents", "Rect", "C", nullptr};

int g_dict_rule_runs = 0;
bool CountingDictRule(Obj*, Obj*) {
    ++g_dict_rule_runs;
    return false;
}
// Absent on either side never agrees, otherwise always.
bool BothPresent(Obj* a, Obj* b) { return a && b; }

struct CountCase {
    const char* what;
    const char* a;
    const char* b;
    int differences;
    int dict_rule_runs;
};

// Object 10 is a, 20 is b; 11 and 12 are targets of references.
const CountCase kCountCases[] = {
    {"equal", "<< /Contents (x) /Rect [0 0 1 1] >>", "<< /Contents (x) /Rect [0 0 1 1] >>", 0, 0},
    {"unlisted key differs freely", "<< /Contents (x) /M (1) /Zz 3 >>", "<< /Contents (x) /M (2) >>", 0, 0},
    {"listed key only in b", "<< >>", "<< /Contents (x) >>", 1, 0},
    {"listed key only in a", "<< /Contents (x) >>", "<< >>", 1, 0},
    {"numbers within tolerance", "<< /Rect [0 0 1.000 1] >>", "<< /Rect [0 0 1.005 1] >>", 0, 0},
    {"numbers outside tolerance", "<< /Rect [0 0 1.0 1] >>", "<< /Rect [0 0 1.01 1] >>", 1, 0},
    {"deep through references", "<< /C 11 0 R >>", "<< /C [1 0 0] >>", 0, 0},
    {"deep through references, differing", "<< /C 12 0 R >>", "<< /C [1 0 0] >>", 1, 0},
    {"each key counts once", "<< /Rect [0 0 1 1] /C [0] /V 1 >>", "<< /Rect [1 1 2 2] /C [1] >>", 3, 0},
    {"value rule sees an absent side", "<< /V 1 >>", "<< >>", 1, 0},
    {"value rule on both", "<< /V 1 >>", "<< /V (other) >>", 0, 0},
    {"value rule, key only in b", "<< >>", "<< /V 1 >>", 1, 0},
    {"dictionary rule of a key neither has never runs", "<< /Contents (x) >>", "<< /Contents (x) >>", 0, 0},
    {"dictionary rule of a key both have runs once", "<< /BS 1 >>", "<< /BS 2 >>", 1, 1},
    {"dictionary rule of a key only b has", "<< >>", "<< /BS 2 >>", 1, 1},
    {"value rule wins over the key list", "<< /Contents 1 >>", "<< /Contents (z) >>", 0, 0},
};

TEST(XFDFCompareTest, CountDictionaryDifferences) {
    for (const CountCase& c : kCountCases) {
        PDFDoc doc = OpenObjects({{10, c.a}, {20, c.b}, {11, "[1 0.001 0]"}, {12, "[1 0.1 0]"}});
        const MergeValueRules values = {{"V", BothPresent}, {"Contents", BothPresent}};
        const MergeDictRules dicts = {{"BS", CountingDictRule}, {"Border", CountingDictRule}};
        g_dict_rule_runs = 0;
        EXPECT_EQ(CountDictionaryDifferences(ObjOf(doc, 10), ObjOf(doc, 20), kKeys, values, dicts), c.differences)
            << c.what;
        EXPECT_EQ(g_dict_rule_runs, c.dict_rule_runs) << c.what;
    }
}

TEST(XFDFCompareTest, CountWithoutKeyListAndWithReferenceLoops) {
    // Two dictionaries that hold themselves: the deep comparison ends.
    PDFDoc doc = OpenObjects({{10, "<< /C 10 0 R /X 1 >>"}, {20, "<< /C 20 0 R /X 1 >>"}, {21, "<< /C 21 0 R /X 2 >>"}});
    const char* const keys[] = {"C", nullptr};
    EXPECT_EQ(CountDictionaryDifferences(ObjOf(doc, 10), ObjOf(doc, 20), keys, {}, {}), 0);
    EXPECT_EQ(CountDictionaryDifferences(ObjOf(doc, 10), ObjOf(doc, 21), keys, {}, {}), 1);
    EXPECT_EQ(CountDictionaryDifferences(ObjOf(doc, 10), ObjOf(doc, 21), nullptr, {}, {}), 0);
}

TEST(XFDFCompareTest, MergeDeepEqualOfAbsentValues) {
    PDFDoc doc = OpenObjects({{10, "1"}});
    EXPECT_TRUE(MergeDeepEqual(nullptr, nullptr));
    EXPECT_FALSE(MergeDeepEqual(ObjOf(doc, 10), nullptr));
    EXPECT_FALSE(MergeDeepEqual(nullptr, ObjOf(doc, 10)));
}

struct MarkupCase {
    const char* a;
    const char* b;
    bool equal;
};

const MarkupCase kMarkupCases[] = {
    {"<p>a</p>", "<p>a</p>", true},
    {"<p >a</p>", "<p>a</p>", true},                       // white space inside a tag
    {"<p\n dir=\"ltr\">a</p>", "<pdir=\"ltr\">a</p>", true},  // every white space of a tag goes
    {"<p> a</p>", "<p>a</p>", true},                       // leading white space of a text
    {"<p>a </p>", "<p>a</p>", false},                      // trailing white space counts
    {"<p>a b</p>", "<p>ab</p>", false},                    // inner white space counts
    {"<<p>a</p>", "<p>a</p>", true},                       // a run of "<" cuts once
    {"<p>a<<</p>", "<p>a</p>", true},
    {"<p>a</p>", "<p>A</p>", false},
    {"<p>a</p>", "<p>a</p><p/>", false},                   // one sequence ends first
    {"<p>a</p><p/>", "<p>a</p>", false},
    {" \r\n\t", "", true},                                 // a's leading white space alone
    {" \r\n\t", " ", false},
    {"", "", true},
    {"", "<p/>", false},
    {"\n<p>a</p>", "<p>a</p>", true},                      // dropped from a only
    {"<p>a</p>", "\n<p>a</p>", false},                     // b's first token is white space
    {"x<p>a</p>", "x<p>a</p>", true},                      // text before the first tag is a token
    {"<p>x", "<p>x>", false},
    {"<b>1 &amp; 2</b>", "<b>1 &amp; 2</b>", true},
};

TEST(XFDFCompareTest, EqualMarkupTokenByToken) {
    for (const MarkupCase& c : kMarkupCases) {
        EXPECT_EQ(EqualMarkup(c.a, c.b), c.equal) << "'" << c.a << "' vs '" << c.b << "'";
    }
}

TEST(XFDFCompareTest, EqualIgnoringWhitespace) {
    EXPECT_TRUE(EqualIgnoringWhitespace("a b\tc\r\n\v\fd", "abcd"));
    EXPECT_TRUE(EqualIgnoringWhitespace("  ", ""));
    EXPECT_FALSE(EqualIgnoringWhitespace("ab", "abc"));
    EXPECT_FALSE(EqualIgnoringWhitespace("abc ", "ab"));
    EXPECT_FALSE(EqualIgnoringWhitespace("ab", "ba"));
}

}  // namespace
}  // namespace kzr::PDF

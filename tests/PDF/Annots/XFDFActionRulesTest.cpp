// The action comparisons of the XFDF merge, field lists by full field name,
// embedded go-to targets, "Next" chain lengths and field names.
#include <gtest/gtest.h>

#include <string>

#include "PDF/Annots/XFDFActionRules.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

using SDF::Obj;
using testing::ObjOf;
using testing::OpenObjects;

using ActionRule = bool (*)(Obj*, Obj*);

// a is object 10, b object 20 (empty: none). Objects 30 to 33 are a field
// "a.b" (30 the parent "a", 31 its kid "b"), a script stream (32) and a
// widget of no field (33).
struct ActionCase {
    // Printed when the case fails, since all rows of a table run in one test.
    const char* what;
    ActionRule rule;
    // Source text of object 10. An empty string passes a null pointer to the rule, which is not
    // the same as the empty dictionary "<< >>".
    const char* a;
    const char* b;
    // The expected result for a against b in this order. The rules need not give the same answer
    // with the sides swapped, so the rows that say "other side" mean b.
    bool same;
};

// Some rows depend on small differences between the rules. Reset compares only the lowest flag
// bit, so 1 equals 3 but not 2, and rounds 0.6 to 1; Submit truncates 0.5 to 0. Reset finds a
// field by its full name "a.b", while Hide uses the dictionary's own /T, so object 31 matches "b".
// A /JavaScript entry in a makes the rule accept a /JS that b alone has.
const ActionCase kCases[] = {
    {"URI equal", CompareURIActions, "<< /S /URI /URI (http://x) >>", "<< /S /URI /URI (http://x) >>", true},
    {"URI differs", CompareURIActions, "<< /URI (http://x) >>", "<< /URI (http://y) >>", false},
    {"URI empty against none", CompareURIActions, "<< /URI () >>", "<< >>", true},
    {"Named NextPage against none", CompareNamedActions, "<< /S /Named /N /NextPage >>", "<< /S /Named >>", false},
    {"Named empty name against none", CompareNamedActions, "<< /N / >>", "<< >>", true},
    {"Named equal", CompareNamedActions, "<< /N /PrevPage >>", "<< /N /PrevPage >>", true},
    {"JS stream with a lone CR against a string with LF", CompareJavaScriptActions, "<< /JS 32 0 R >>",
     "<< /JS (app.alert\\(1\\);\\n) >>", true},
    {"JS stream against another script", CompareJavaScriptActions, "<< /JS 32 0 R >>", "<< /JS (app.alert\\(2\\);) >>",
     false},
    {"JS strings", CompareJavaScriptActions, "<< /JS (a<b) >>", "<< /JS <FEFF0061003C0062> >>", true},
    {"JS none on the other side", CompareJavaScriptActions, "<< /JS (x) >>", "<< >>", false},
    {"JS none on both", CompareJavaScriptActions, "<< >>", "<< >>", true},
    {"JS only the other side, empty", CompareJavaScriptActions, "<< >>", "<< /JS () >>", true},
    {"JS only the other side", CompareJavaScriptActions, "<< >>", "<< /JS (x) >>", false},
    {"JS only the other side, a JavaScript entry", CompareJavaScriptActions, "<< /JavaScript 1 >>", "<< /JS (x) >>",
     true},
    {"Reset Flags 1 against 3", CompareResetFormActions, "<< /Flags 1 >>", "<< /Flags 3 >>", true},
    {"Reset Flags 1 against 2", CompareResetFormActions, "<< /Flags 1 >>", "<< /Flags 2 >>", false},
    {"Reset Flags 0.6 rounds to 1", CompareResetFormActions, "<< /Flags 0.6 >>", "<< /Flags 1 >>", true},
    {"Reset fields by full name", CompareResetFormActions, "<< /Fields [31 0 R] >>", "<< /Fields [(a.b)] >>", true},
    {"Reset one action missing", CompareResetFormActions, "<< >>", "", false},
    {"Hide H true against none", CompareHideActions, "<< /T (a) /H true >>", "<< /T [(a)] >>", true},
    {"Hide H false against none", CompareHideActions, "<< /T (a) /H false >>", "<< /T [(a)] >>", false},
    {"Hide other target", CompareHideActions, "<< /T (a) >>", "<< /T [(b)] >>", false},
    {"Hide a widget of no field", CompareHideActions, "<< /T 33 0 R >>", "<< /T [(b)] >>", false},
    {"Hide a field dictionary by its name", CompareHideActions, "<< /T 31 0 R >>", "<< /T [(b)] >>", true},
    {"Submit same URL", CompareSubmitFormActions, "<< /F << /FS /URL /F (http://s) >> /Flags 4 >>",
     "<< /F << /F (http://s) >> /Flags 4 >>", true},
    {"Submit other URL", CompareSubmitFormActions, "<< /F << /F (http://s) >> >>", "<< /F << /F (http://t) >> >>",
     false},
    {"Submit string against dictionary", CompareSubmitFormActions, "<< /F (http://s) >>",
     "<< /F << /F (http://s) >> >>", true},
    {"Submit other has no F", CompareSubmitFormActions, "<< /F (http://s) >>", "<< >>", false},
    {"Submit no F against an empty one", CompareSubmitFormActions, "<< >>", "<< /F << /F () >> >>", true},
    {"Submit no F against a URL", CompareSubmitFormActions, "<< >>", "<< /F << /F (u) >> >>", false},
    {"Submit flags differ", CompareSubmitFormActions, "<< /F (u) /Flags 4 >>", "<< /F << /F (u) >> >>", false},
    {"Submit flag 0.5 truncates to the default", CompareSubmitFormActions, "<< /F (u) /Flags 0.5 >>",
     "<< /F << /F (u) >> >>", true},
    {"Submit fields differ", CompareSubmitFormActions, "<< /F (u) /Fields [(x)] >>",
     "<< /F << /F (u) >> /Fields [(y)] >>", false},
    {"Submit F of another kind", CompareSubmitFormActions, "<< /F 5 >>", "<< /F << /F (u) >> >>", true},
};

// In an array, a field dictionary stands for its full name, "a.b" for object 31; given alone, a
// dictionary counts by its /T, its own or an inherited one. A single text or dictionary is
// compared with the first item only, so "(a.b)" equals a list of two. An empty list equals none,
// but a dictionary without a name doesn't equal an empty name.
const ActionCase kFieldListCases[] = {
    {"field dictionary against its full name", CompareFieldLists, "[31 0 R]", "[(a.b)]", true},
    {"sizes differ", CompareFieldLists, "[31 0 R]", "[(a.b) (c)]", false},
    {"names compare as XML text", CompareFieldLists, "[(a<b)]", "[(a&lt;b)]", false},
    {"strings equal", CompareFieldLists, "[(x&y)]", "[<FEFF007800260079>]", true},
    {"empty list against none", CompareFieldLists, "[]", "", true},
    {"list against none", CompareFieldLists, "[(a)]", "", false},
    {"none against a list", CompareFieldLists, "", "[(a)]", false},
    {"a single text against the first item", CompareFieldLists, "(a.b)", "[(a.b) (z)]", true},
    {"a dictionary by its own /T", CompareFieldLists, "<< /T (a) >>", "[(a)]", true},
    {"a dictionary by its inherited /T", CompareFieldLists, "<< /Parent 30 0 R >>", "[(a)]", true},
    {"a dictionary without /T", CompareFieldLists, "<< /Subtype /Widget >>", "[()]", false},
    {"a number is no list", CompareFieldLists, "3", "[(a)]", false},
};

// A missing /N or /P counts as an empty text, so "/P ()" equals no /P, while a page number on one
// side makes the targets differ. Nested /T targets are compared level by level. In the last row
// objects 10 and 20 each contain themselves, so the comparison has to stop by itself and still
// report equal.
const ActionCase kTargetCases[] = {
    {"equal", CompareEmbeddedTargets, "<< /R /C /N (doc.pdf) >>", "<< /R /C /N (doc.pdf) >>", true},
    {"relation differs", CompareEmbeddedTargets, "<< /R /C /N (d) >>", "<< /R /P >>", false},
    {"empty name against none", CompareEmbeddedTargets, "<< /R /P /N () >>", "<< /R /P >>", true},
    {"page number and annotation", CompareEmbeddedTargets, "<< /R /C /P 2 /A 0 >>", "<< /R /C /P 2 /A 0 >>", true},
    {"page only on the other side", CompareEmbeddedTargets, "<< /R /C >>", "<< /R /C /P 2 >>", false},
    {"named page as text", CompareEmbeddedTargets, "<< /R /C /P () >>", "<< /R /C >>", true},
    {"nested targets differ", CompareEmbeddedTargets, "<< /R /C /N (d) /T << /R /C /N (e) >> >>",
     "<< /R /C /N (d) /T << /R /C /N (f) >> >>", false},
    {"nested target on one side", CompareEmbeddedTargets, "<< /R /P /T << /R /P >> >>", "<< /R /P >>", false},
    {"targets nested in themselves end", CompareEmbeddedTargets, "<< /R /C /T 10 0 R >>", "<< /R /C /T 20 0 R >>",
     true},
};

// Each case gets a new document, so nothing a rule may change or cache can reach the next one.
// Objects 10 and 20 have fixed numbers because some case texts refer to them.
void RunActionCases(const ActionCase* begin, const ActionCase* end) {
    for (const ActionCase* c = begin; c != end; ++c) {
        // The script stream's /Length of 14 covers the 13 characters of "app.alert(1);" and the
        // CR. The LF after it belongs to the line end before endstream, so the script itself ends
        // in a lone CR, as the table's first JS row needs.
        std::map<unsigned, std::string> objects = {
            {30, "<< /T (a) /FT /Tx /Kids [31 0 R] >>"},
            {31, "<< /T (b) /Parent 30 0 R >>"},
            {32, "<< /Length 14 >>\nstream\napp.alert(1);\r\nendstream"},
            {33, "<< /Type /Annot /Subtype /Widget >>"},
        };
        // An empty text would not be a valid object, so none is added, and the call below passes
        // null for that side.
        if (*c->a) objects[10] = c->a;
        if (*c->b) objects[20] = c->b;
        PDFDoc doc = OpenObjects(objects);
        EXPECT_EQ(c->rule(*c->a ? ObjOf(doc, 10) : nullptr, *c->b ? ObjOf(doc, 20) : nullptr), c->same) << c->what;
    }
}

TEST(XFDFActionRulesTest, Actions) { RunActionCases(std::begin(kCases), std::end(kCases)); }
TEST(XFDFActionRulesTest, FieldLists) { RunActionCases(std::begin(kFieldListCases), std::end(kFieldListCases)); }
TEST(XFDFActionRulesTest, EmbeddedTargets) { RunActionCases(std::begin(kTargetCases), std::end(kTargetCases)); }

TEST(XFDFActionRulesTest, CountNextActions) {
    // Object 10 has an array as /Next, 11 to 14 form a straight chain, 15 and 16 point at each
    // other, 17 points at itself, and 18 is a string.
    PDFDoc doc = OpenObjects({{10, "<< /S /URI /Next [11 0 R] >>"},
                              {11, "<< /S /URI /Next 12 0 R >>"},
                              {12, "<< /S /URI /Next 13 0 R >>"},
                              {13, "<< /S /URI /Next 14 0 R >>"},
                              {14, "<< /S /URI >>"},
                              {15, "<< /S /URI /Next 16 0 R >>"},
                              {16, "<< /S /URI /Next 15 0 R >>"},
                              {17, "<< /S /URI /Next 17 0 R >>"},
                              {18, "(not an action)"}});
    EXPECT_EQ(CountNextActions(ObjOf(doc, 10)), 1);  // an array of actions counts once
    EXPECT_EQ(CountNextActions(ObjOf(doc, 11)), 3);  // three dictionaries follow
    EXPECT_EQ(CountNextActions(ObjOf(doc, 14)), 0);
    // From 15 the walk counts 16, then 15 again as it closes the loop, which gives 2. By the same
    // rule 17, its own successor, gives 1.
    EXPECT_EQ(CountNextActions(ObjOf(doc, 15)), 2);  // a loop ends where it started
    EXPECT_EQ(CountNextActions(ObjOf(doc, 17)), 1);
    // Something that isn't a dictionary has no next actions, and the same answer is expected for
    // null below.
    EXPECT_EQ(CountNextActions(ObjOf(doc, 18)), 0);
    EXPECT_EQ(CountNextActions(nullptr), 0);
}

TEST(XFDFActionRulesTest, FieldNameOf) {
    PDFDoc doc = OpenObjects({{30, "<< /T (a) /FT /Tx /Kids [31 0 R] >>"},
                              {31, "<< /T (b) /Parent 30 0 R >>"},
                              {32, "<< /T (c) >>"},
                              {33, "<FEFF00E9>"},
                              {34, "/a.b"}});
    // The name is joined from the top down with a dot, "a" from object 30 and "b" from 31. Object
    // 31 has no /FT of its own; it counts as a field through its parent's.
    EXPECT_EQ(FieldNameOf(ObjOf(doc, 31)).ConvertToUtf8(), "a.b");
    EXPECT_EQ(FieldNameOf(ObjOf(doc, 32)).ConvertToUtf8(), "");  // no /FT: not a field
    // A string is taken as the name itself: the UTF-16 text with the single character U+00E9 comes
    // out as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(FieldNameOf(ObjOf(doc, 33)).ConvertToUtf8(), "\xC3\xA9");
    // A name object is not a text, so even one that looks like a full field name gives an empty
    // result.
    EXPECT_EQ(FieldNameOf(ObjOf(doc, 34)).ConvertToUtf8(), "");
    EXPECT_EQ(FieldNameOf(nullptr).ConvertToUtf8(), "");
}

}  // namespace
}  // namespace kzr::PDF

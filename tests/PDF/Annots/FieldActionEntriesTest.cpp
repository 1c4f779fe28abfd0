/*
 * Checks how the action entries of a document's field are compared with those of an imported
 * dictionary: /A as a chain of actions, and /AA trigger by trigger. Each case is written as PDF
 * text, opened as a small form, and handed to the comparison as objects 10 and 11, with object 12
 * ready as a parent to inherit from. A mouse-up action under /AA can also be carried in the
 * imported /A, so both tables have cases for it.
 */
#include "PDF/Annots/FieldActionEntries.h"

#include <gtest/gtest.h>

#include <string>

#include "PDF/Annots/FieldTestUtil.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

// first is object 10 (a field whose parent, when it has one, is 12),
// second object 11.
struct EntriesCase {
    const char* what;
    const char* first;
    const char* second;
    bool match;
};

// Opens a new document for each case and keeps it open until the comparator has returned, as both
// objects come from it. The form has objects 10 to 12 only, so the looping chain through object 13
// cannot be run through here.
bool Compare(bool (*comparator)(SDF::Obj*, SDF::Obj*), const EntriesCase& c, const char* parent) {
    PDFDoc doc = testing::OpenForm("[10 0 R]", {{10, c.first}, {11, c.second}, {12, parent}});
    return comparator(testing::ObjOf(doc, 10), testing::ObjOf(doc, 11));
}

// Takes part only when the first dictionary names 12 as its /Parent. It has a script-free /A and
// an /X trigger but no /K, so no /K case can match by inheritance.
constexpr const char* kParent = "<< /T (p) /A << /S /URI /URI (p) >> /AA << /X << /S /URI /URI (x) >> >> >>";

// The field's /U action is taken as following its own /A chain. With /A (a) and /U (u), an
// imported /A of (a) whose /Next is (u) matches, and one whose /Next is (v) does not. Without an
// /A, the /U action alone is matched, but a /K action does not take its place.
TEST(FieldActionEntriesTest, FieldActionAgainstTheImportedChain) {
    const EntriesCase cases[] = {
        {"same action", "<< /T (f) /A << /S /URI /URI (a) >> >>", "<< /A << /S /URI /URI (a) >> >>", true},
        {"other action", "<< /T (f) /A << /S /URI /URI (a) >> >>", "<< /A << /S /URI /URI (b) >> >>", false},
        {"none in the document", "<< /T (f) >>", "<< /A << /S /URI /URI (a) >> >>", false},
        {"inherited from the parent", "<< /Parent 12 0 R >>", "<< /A << /S /URI /URI (p) >> >>", true},
        {"own chain then the mouse-up action",
         "<< /T (f) /A << /S /URI /URI (a) >> /AA << /U << /S /URI /URI (u) >> >> >>",
         "<< /A << /S /URI /URI (a) /Next << /S /URI /URI (u) >> >> >>", true},
        {"own chain then another action",
         "<< /T (f) /A << /S /URI /URI (a) >> /AA << /U << /S /URI /URI (u) >> >> >>",
         "<< /A << /S /URI /URI (a) /Next << /S /URI /URI (v) >> >> >>", false},
        {"only a mouse-up action", "<< /T (f) /AA << /U << /S /URI /URI (u) >> >> >>",
         "<< /A << /S /URI /URI (u) >> >>", true},
        {"neither A nor a mouse-up action", "<< /T (f) /AA << /K << /S /URI /URI (u) >> >> >>",
         "<< /A << /S /URI /URI (u) >> >>", false},
        {"a looping own chain ends", "<< /T (f) /A 13 0 R /AA << /U << /S /URI /URI (u) >> >> >>",
         "<< /A << /S /URI /URI (u) >> >>", true},
    };
    for (const EntriesCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Object 13 is its own /Next, so a walk that did not notice the repeat would never return.
        PDFDoc doc = testing::OpenForm("[10 0 R]", {{10, c.first},
                                                    {11, c.second},
                                                    {12, kParent},
                                                    {13, "<< /S /URI /URI (a) /Next 13 0 R >>"}});
        EXPECT_EQ(FieldActionEntriesMatch(testing::ObjOf(doc, 10), testing::ObjOf(doc, 11)), c.match);
    }
}

// A trigger on the field counts only if it can fire and its action is supported: /K on a bare
// widget, /PO on a field and a /Launch action are all matched by an empty import. In the other
// direction, an imported trigger must be found on the field or its parent, so /X fails against an
// empty /AA but passes when object 12 is the parent.
TEST(FieldActionEntriesTest, AdditionalActionsByTrigger) {
    const EntriesCase cases[] = {
        {"none on either side", "<< /T (f) >>", "<< >>", true},
        {"only the imported side", "<< /T (f) >>", "<< /AA << /K << /S /URI /URI (k) >> >> >>", false},
        {"same trigger, same action", "<< /T (f) /AA << /K << /S /URI /URI (k) >> >> >>",
         "<< /AA << /K << /S /URI /URI (k) >> >> >>", true},
        {"same trigger, other action", "<< /T (f) /AA << /K << /S /URI /URI (k) >> >> >>",
         "<< /AA << /K << /S /URI /URI (j) >> >> >>", false},
        {"a field trigger missing on the other side", "<< /T (f) /AA << /K << /S /URI /URI (k) >> >> >>", "<< >>",
         false},
        {"a field trigger on a widget cannot fire", "<< /Subtype /Widget /AA << /K << /S /URI /URI (k) >> >> >>",
         "<< >>", true},
        {"an annotation trigger on a field cannot fire", "<< /T (f) /AA << /PO << /S /URI /URI (k) >> >> >>",
         "<< /AA << >> >>", true},
        {"only unsupported actions", "<< /T (f) /AA << /K << /S /Launch /F (x) >> >> >>", "<< >>", true},
        {"mouse-up carried in the imported A", "<< /T (f) /AA << /U << /S /URI /URI (u) >> >> >>",
         "<< /A << /S /URI /URI (u) >> /AA << >> >>", true},
        {"mouse-up lost", "<< /T (f) /AA << /U << /S /URI /URI (u) >> >> >>", "<< /AA << >> >>", false},
        {"an imported trigger the field lacks", "<< /T (f) /AA << >> >>",
         "<< /AA << /X << /S /URI /URI (x) >> >> >>", false},
        {"an imported trigger a parent has", "<< /Parent 12 0 R /AA << >> >>",
         "<< /AA << /X << /S /URI /URI (x) >> >> >>", true},
        {"not dictionaries", "<< /T (f) /AA [1] >>", "<< /AA << >> >>", false},
    };
    for (const EntriesCase& c : cases) {
        // The expectation itself prints only two booleans, so the trace is what names the failing
        // case.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Compare(&AdditionalActionEntriesMatch, c, kParent), c.match);
    }
}

}  // namespace
}  // namespace kzr::PDF

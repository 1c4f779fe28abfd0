// The difference count of a merge under the entry rules: one annotation of
// the document against imported copies, each changed in one entry the rules
// name (counted once) or only in the ways an export and import change an
// annotation (not counted).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "PDF/Annots/XFDFCompare.h"
#include "PDF/Annots/XFDFEntryRules.h"
#include "PDF/Annots/XFDFNameRules.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

using testing::ObjOf;
using testing::OpenObjects;

using Entries = std::vector<std::pair<std::string, std::string>>;

// The annotation that all rows start from. Its values are chosen so that dropping an entry has a
// known effect: CA 0.5 is not the default, so losing it counts, while Q 0 is the default, so
// losing it does not. /IRT refers to object 21, which the test has to supply.
const Entries kLine = {
    {"Type", "/Annot"},
    {"Subtype", "/Line"},
    {"Rect", "[10 10 110 60]"},
    {"L", "[10 10 110 60]"},
    {"LE", "[/None /OpenArrow]"},
    {"Contents", "(Line\\rtwo)"},
    {"T", "(Author)"},
    {"Subj", "(Note)"},
    {"C", "[1 0 0]"},
    {"IC", "[0 0 1]"},
    {"CA", "0.5"},
    {"Q", "0"},
    {"BS", "<< /W 2 /S /D /D [3 2] >>"},
    {"NM", "(line-1)"},
    {"RC", "(<body><p>Line</p><p>two</p></body>)"},
    {"IRT", "21 0 R"},
    {"M", "(D:20260101)"},
};

// Describes how the imported copy departs from kLine. The document's own annotation is never
// changed.
struct Change {
    const char* what;
    // A key found in kLine gets the new value in place; any other key is added at the end.
    Entries set;                    // entries replaced or added
    std::vector<std::string> drop;  // entries taken out
    // The total over all keys, so a row that changes two judged entries expects 2.
    int differences;
};

// Writes the entries as the text of a PDF dictionary with the change applied. The entries are
// taken by value because the loop overwrites them, and kLine must stay intact for the next row.
std::string DictText(Entries entries, const Change& change) {
    std::string out = "<<";
    for (auto& [key, value] : entries) {
        bool dropped = false;
        for (const std::string& d : change.drop) dropped = dropped || d == key;
        for (const auto& [k, v] : change.set) {
            // If a key is listed twice in set, the last value wins here.
            if (k == key) value = v;
        }
        // drop is tested after set has been applied, so a key named in both is left out. The
        // second loop does not bring it back, since it still finds the key among the entries.
        if (!dropped) out += " /" + key + " " + value;
    }
    // Adds only keys that the base lacks, such as /Zz. Without the present test, a replaced key
    // like /T would be written twice in one dictionary.
    for (const auto& [k, v] : change.set) {
        bool present = false;
        for (const auto& [key, value] : entries) present = present || key == k;
        if (!present) out += " /" + k + " " + v;
    }
    return out + " >>";
}

TEST(XFDFMergeTableTest, OneDifferencePerChangedEntry) {
    // The rows for a move show how the rules work together. From [10 10 110 60] to [15 20 115 70]
    // the size stays 100 by 50 and the shift is (5, 10). /Rect therefore agrees, and /L agrees if
    // it moved as well; if it stayed behind, /L alone counts. In the resized row the lower left
    // corner stays put, so /L still agrees and /Rect alone counts.
    const Change changes[] = {
        {"the same annotation", {}, {}, 0},
        {"moved with its line", {{"Rect", "[15 20 115 70]"}, {"L", "[15 20 115 70]"}}, {}, 0},
        {"moved without its line", {{"Rect", "[15 20 115 70]"}}, {}, 1},
        {"resized", {{"Rect", "[10 10 111 60]"}}, {}, 1},
        {"a line feed for the carriage return", {{"Contents", "(Line\\ntwo)"}}, {}, 0},
        {"other contents", {{"Contents", "(Line 2)"}}, {}, 1},
        {"other author", {{"T", "(Someone)"}}, {}, 1},
        {"no author", {}, {"T"}, 1},
        {"no subject", {}, {"Subj"}, 1},
        {"colour within the tolerance", {{"C", "[1 0.004 0]"}}, {}, 0},
        {"other colour", {{"C", "[0 0 1]"}}, {}, 1},
        {"no interior colour", {}, {"IC"}, 1},
        {"opacity within the tolerance", {{"CA", "0.501"}}, {}, 0},
        {"no opacity: the default 1", {}, {"CA"}, 1},
        {"no quadding: 0 is the default", {}, {"Q"}, 0},
        {"quadding 0.4 on both sides", {{"Q", "0.4"}}, {}, 1},
        {"other quadding", {{"Q", "1"}}, {}, 1},
        {"wider border", {{"BS", "<< /W 3 /S /D /D [3 2] >>"}}, {}, 1},
        {"no dash array", {{"BS", "<< /W 2 /S /D >>"}}, {}, 1},
        {"other name", {{"NM", "(line-2)"}}, {}, 1},
        {"no name", {}, {"NM"}, 1},
        {"our writer's head against a bare body tag",
         {{"RC",
           "(<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" "
           "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" xfa:APIVersion=\"Acrobat:10.1.3\" "
           "xfa:spec=\"2.0.2\"><p>Line</p><p>two</p></body>)"}},
         {},
         1},
        {"rich text with an empty-element tag", {{"RC", "(<body ><p>Line</p><p> two</p></body>)"}}, {}, 0},
        {"other rich text", {{"RC", "(<body><p>Line</p><p>three</p></body>)"}}, {}, 1},
        {"other line end: only the start counts", {{"LE", "[/None /Circle]"}}, {}, 0},
        {"other line start", {{"LE", "[/Circle /OpenArrow]"}}, {}, 1},
        {"reply to the parent by its name", {{"IRT", "(parent)"}}, {}, 0},
        {"reply to another name", {{"IRT", "(other)"}}, {}, 1},
        {"reply to nothing", {}, {"IRT"}, 1},
        {"an entry no rule names", {{"M", "(D:20270101)"}, {"Zz", "1"}}, {}, 0},
        {"two entries", {{"Contents", "(x)"}, {"T", "(y)"}}, {}, 2},
    };
    // Keys compared by value only; the rest have rules of their own.
    const char* const keys[] = {"Subtype", nullptr};
    // Each of these is handed the two values of its key, with null for a side that lacks it.
    const MergeValueRules values = {
        {"Q", CompareQuadding},   {"CA", CompareOpacity},      {"Contents", CompareContents},
        {"T", CompareTitle},      {"Subj", CompareOptionalText}, {"RC", CompareRichText},
        {"LE", CompareLineEndings}, {"IC", CompareOptionalArray}, {"C", CompareColor},
        {"IRT", ReferenceMatchesIRT},
    };
    // These are handed both annotations whole: /L can only be judged with both /Rect entries at
    // hand, and a missing /NM needs the annotation to generate a name from. Neither side has
    // /Border in these rows, so its rule adds nothing to any count.
    const MergeDictRules dicts = {
        {"BS", CompareBorderStyle}, {"Border", CompareBorder}, {"Rect", CompareRect},
        {"L", CompareLineCoords},   {"NM", NameMatchesNM},
    };
    for (const Change& change : changes) {
        // Object 20 is the annotation of the document, 21 the parent that "21 0 R" leads to, and
        // 30 the imported copy. The name (parent) in 21 is what lets the text (parent) stand for
        // the reference.
        PDFDoc doc = OpenObjects({{20, DictText(kLine, Change{"", {}, {}, 0})},
                                  {21, "<< /Type /Annot /Subtype /Text /Rect [0 0 5 5] /NM (parent) >>"},
                                  {30, DictText(kLine, change)}});
        // The document's annotation goes first and the imported one second; several rules are not
        // symmetric, so the order matters. /M and /Type are in neither the key list nor a rule
        // table, so they never count.
        EXPECT_EQ(CountDictionaryDifferences(ObjOf(doc, 20), ObjOf(doc, 30), keys, values, dicts),
                  change.differences)
            << change.what << ": " << DictText(kLine, change);
    }
}

}  // namespace
}  // namespace kzr::PDF

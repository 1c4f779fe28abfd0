// The field-key comparisons of the form-data merge (first dictionary read
// with inheritance, second through its own entries), the text views they
// are made of, and the line-ending test of annotation kinds.
#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "PDF/Annot.h"
#include "PDF/Annots/FieldCompare.h"
#include "PDF/Annots/FieldTestUtil.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

using SDF::Obj;
using testing::Objects;
using testing::ObjOf;
using testing::OpenForm;

// Object 10 is the first dictionary, 20 the second; 11 and 12 are there
// for parents, streams and loops.
struct CompareCase {
    const char* what;
    // A plain function pointer, so one table can hold the cases of all the keys.
    FieldCompareCallback callback;
    const char* first;
    const char* second;
    bool same;
    // When left empty, the object is not put into the document at all. A case that refers to 11
    // has to give its text here.
    const char* more = "";  // object 11
    const char* more2 = "";  // object 12
};

// A missing entry agrees with its key's empty or default value: /Q 0, an empty text for /TU and
// /T, an empty string, name or array for /DV, an empty list for /Opt. /FT has no such value, so a
// type on one side only differs. Numbers become integers in different ways: /Q 0.4 is truncated to
// 0, while /Ff 3.6 is rounded to 4 and 3.4 to 3. An entry of the wrong type is not a default: /Q
// /Left differs from no /Q.
const CompareCase kCompareCases[] = {
    // "Q"
    {"Q: second's 0 is the default", SameFieldQuadding, "<< /T (a) >>", "<< /Q 0 >>", true},
    {"Q: second's 1 is not", SameFieldQuadding, "<< /T (a) >>", "<< /Q 1 >>", false},
    {"Q: first's own 1 against none", SameFieldQuadding, "<< /T (a) /Q 1 >>", "<< >>", false},
    {"Q: first's 0.4 truncates to 0", SameFieldQuadding, "<< /T (a) /Q 0.4 >>", "<< >>", true},
    {"Q: a name is no default", SameFieldQuadding, "<< /T (a) >>", "<< /Q /Left >>", false},
    {"Q: inherited from the parent", SameFieldQuadding, "<< /T (a) /Parent 11 0 R >>", "<< /Q 2 >>", true,
     "<< /T (p) /Q 2 >>"},
    {"Q: neither", SameFieldQuadding, "<< /T (a) >>", "<< >>", true},
    // "FT"
    {"FT: inherited equal", SameFieldType, "<< /Parent 11 0 R >>", "<< /FT /Tx >>", true, "<< /T (p) /FT /Tx >>"},
    {"FT: different", SameFieldType, "<< /FT /Tx >>", "<< /FT /Btn >>", false},
    {"FT: only first", SameFieldType, "<< /FT /Tx >>", "<< >>", false},
    {"FT: only second", SameFieldType, "<< /T (a) >>", "<< /FT /Ch >>", false},
    {"FT: neither", SameFieldType, "<< /T (a) >>", "<< >>", true},
    // "TU"
    {"TU: empty second against none", SameFieldTooltip, "<< /T (a) >>", "<< /TU () >>", true},
    {"TU: text against none", SameFieldTooltip, "<< /T (a) >>", "<< /TU (tip) >>", false},
    {"TU: the widget's field holds it", SameFieldTooltip, "<< /Parent 11 0 R >>", "<< /TU (tip) >>", true,
     "<< /T (p) /TU (tip) >>"},
    {"TU: equal texts in two encodings", SameFieldTooltip, "<< /T (a) /TU <FEFF00740069> >>", "<< /TU (ti) >>",
     true},
    {"TU: a name is no empty text", SameFieldTooltip, "<< /T (a) /TU /x >>", "<< >>", false},
    // "DV"
    {"DV: equal strings", SameFieldDefaultValue, "<< /T (a) /DV (abc) >>", "<< /DV (abc) >>", true},
    {"DV: strings equal but for line ends", SameFieldDefaultValue, "<< /T (a) /DV (x\\r\\ny) >>",
     "<< /DV (x\\ny) >>", true},
    {"DV: different strings", SameFieldDefaultValue, "<< /T (a) /DV (abc) >>", "<< /DV (abd) >>", false},
    {"DV: name against string text", SameFieldDefaultValue, "<< /T (a) /DV /Yes >>", "<< /DV (Yes) >>", true},
    {"DV: number against name text", SameFieldDefaultValue, "<< /T (a) /DV 12 >>", "<< /DV /12 >>", true},
    {"DV: number against other text", SameFieldDefaultValue, "<< /T (a) /DV 12 >>", "<< /DV (12.0) >>", false},
    {"DV: stream data against string", SameFieldDefaultValue, "<< /T (a) /DV 11 0 R >>", "<< /DV (hello) >>",
     true, "<< /Length 5 >>\nstream\nhello\nendstream"},
    {"DV: empty array against none", SameFieldDefaultValue, "<< /T (a) >>", "<< /DV [] >>", true},
    {"DV: empty name against none", SameFieldDefaultValue, "<< /T (a) /DV / >>", "<< >>", true},
    {"DV: name against none", SameFieldDefaultValue, "<< /T (a) >>", "<< /DV /Off >>", false},
    // "Ff"
    {"Ff: multiline matters for text", SameFieldFlags, "<< /T (a) /FT /Tx /Ff 4096 >>", "<< /Ff 0 >>", false},
    {"Ff: bit 15 does not for text", SameFieldFlags, "<< /T (a) /FT /Tx /Ff 32768 >>", "<< /Ff 0 >>", true},
    {"Ff: bit 15 does for buttons", SameFieldFlags, "<< /T (a) /FT /Btn /Ff 32768 >>", "<< /Ff 0 >>", false},
    {"Ff: 3.6 rounds to 4", SameFieldFlags, "<< /T (a) /FT /Tx /Ff 3.6 >>", "<< /Ff 4 >>", true},
    {"Ff: 3.4 rounds to 3", SameFieldFlags, "<< /T (a) /FT /Tx /Ff 3.4 >>", "<< /Ff 4 >>", false},
    {"Ff: combo matters for choices", SameFieldFlags, "<< /T (a) /FT /Ch /Ff 131072 >>", "<< >>", false},
    {"Ff: only bits 0-2 for signatures", SameFieldFlags, "<< /T (a) /FT /Sig /Ff 4096 >>", "<< >>", true},
    {"Ff: read-only for signatures", SameFieldFlags, "<< /T (a) /FT /Sig /Ff 1 >>", "<< >>", false},
    {"Ff: type and flags of the widget's field", SameFieldFlags, "<< /Parent 11 0 R >>", "<< /Ff 0 >>", false,
     "<< /T (p) /FT /Tx /Ff 4096 >>"},
    {"Ff: no type, neither has flags", SameFieldFlags, "<< /T (a) >>", "<< >>", true},
    {"Ff: no type, equal numbers", SameFieldFlags, "<< /T (a) /Ff 0 >>", "<< /Ff 0 >>", false},
    {"Ff: unknown type", SameFieldFlags, "<< /T (a) /FT /Xx /Ff 1 >>", "<< >>", false},
    {"Ff: huge number reads as 0", SameFieldFlags, "<< /T (a) /FT /Tx /Ff 1e300 >>", "<< >>", true},
    // "T"
    {"T: full name against dotted text", SameFieldName, "<< /T (b) /Parent 11 0 R >>", "<< /T (a.b) >>", true,
     "<< /T (a) >>"},
    {"T: partial name is not the full name", SameFieldName, "<< /T (b) /Parent 11 0 R >>", "<< /T (b) >>", false,
     "<< /T (a) >>"},
    {"T: widget takes its field's name", SameFieldName, "<< /Parent 11 0 R >>", "<< /T (a) >>", true,
     "<< /T (a) >>"},
    {"T: empty second against none", SameFieldName, "<< /FT /Tx >>", "<< /T () >>", true},
    {"T: text against none", SameFieldName, "<< /FT /Tx >>", "<< /T (x) >>", false},
    {"T: second's name is no string", SameFieldName, "<< /T (a) >>", "<< /T /a >>", false},
    {"T: first's empty text, second no string", SameFieldName, "<< /T () >>", "<< /T /a >>", true},
    {"T: names that loop end", SameFieldName, "<< /T (b) /Parent 11 0 R >>", "<< /T (a.b) >>", true,
     "<< /T (a) /Parent 10 0 R >>"},
    {"T: neither", SameFieldName, "<< /FT /Tx >>", "<< >>", true},
    // "MaxLen"
    {"MaxLen: equal", SameFieldMaxLen, "<< /T (a) /MaxLen 5 >>", "<< /T (a) /MaxLen 5 >>", true},
    {"MaxLen: on the field's only widget", SameFieldMaxLen, "<< /T (a) /Kids [11 0 R] >>", "<< /T (a) /MaxLen 5 >>",
     true, "<< /Parent 10 0 R /MaxLen 5 >>"},
    {"MaxLen: one side", SameFieldMaxLen, "<< /T (a) /MaxLen 5 >>", "<< /T (a) >>", false},
    {"MaxLen: neither", SameFieldMaxLen, "<< /T (a) >>", "<< >>", true},
    {"MaxLen: no number", SameFieldMaxLen, "<< /T (a) /MaxLen (5) >>", "<< >>", true},
    // "Opt"
    {"Opt: equal lists", SameFieldOptions, "<< /T (a) /Opt [(x) [(e) (E)]] >>", "<< /Opt [(x) [(e) (E)]] >>", true},
    {"Opt: a display text differs", SameFieldOptions, "<< /T (a) /Opt [[(e) (E)]] >>", "<< /Opt [[(e) (F)]] >>",
     false},
    {"Opt: the widget's field holds it", SameFieldOptions, "<< /Parent 11 0 R >>", "<< /Opt [(x)] >>", true,
     "<< /T (p) /Opt [(x)] >>"},
    {"Opt: empty second against none", SameFieldOptions, "<< /T (a) >>", "<< /Opt [] >>", true},
    {"Opt: list against none", SameFieldOptions, "<< /T (a) /Opt [(x)] >>", "<< >>", false},
    // Stand-in
    {"AlwaysSame", AlwaysSame, "<< /T (a) /MaxLen 5 >>", "<< >>", true},
};

// Holds no state; it ties the table's row type to the parameterized test.
class FieldCompareCases : public ::testing::TestWithParam<CompareCase> {};

// In the /Ff rows the first dictionary's field type selects the bits that count. 4096 is bit 12
// and matters for /Tx; 32768 is bit 15 and matters for /Btn but not for /Tx; /Sig looks at bits 0
// to 2 only, so 4096 against nothing agrees and 1 does not. Without a type, two absent entries
// agree, but two written zeros do not.
TEST_P(FieldCompareCases, AgreeAsTheRuleSays) {
    const CompareCase& c = GetParam();
    Objects objects{{10, c.first}, {20, c.second}};
    // Objects 11 and 12 are added only when the case gives them a text, so the document has no
    // empty object bodies.
    if (*c.more) objects[11] = c.more;
    if (*c.more2) objects[12] = c.more2;
    PDFDoc doc = OpenForm("[10 0 R]", objects);
    // The order of the arguments matters: the first dictionary may take its entry from a parent
    // or, for /MaxLen, from its only widget, while the second is read as it stands. Swapped, the
    // inheritance cases would look for the entry in the wrong place.
    EXPECT_EQ(c.callback(ObjOf(doc, 10), ObjOf(doc, 20)), c.same) << c.what;
}

// GoogleTest numbers the generated tests by table position, so a row added in the middle renumbers
// those after it. The case's own text in the failure message stays the reliable way to find it.
INSTANTIATE_TEST_SUITE_P(Keys, FieldCompareCases, ::testing::ValuesIn(kCompareCases));

// Runs nine callbacks over every pair of four sides, 144 calls in all. The loops check only that
// nothing is thrown, since a merge may meet a missing or malformed dictionary on either side.
TEST(FieldCompareTest, MissingDictionariesNeverThrow) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (a) /FT /Tx /Q 1 /Ff 1 /DV (x) /TU (t) /MaxLen 3 /Opt [(o)] >>"},
                                       {11, "(not a dictionary)"}});
    const FieldCompareCallback callbacks[] = {SameFieldQuadding, SameFieldType,    SameFieldTooltip,
                                              SameFieldDefaultValue, SameFieldFlags, SameFieldName,
                                              SameFieldMaxLen,  SameFieldOptions, AlwaysSame};
    // In order: no pointer, a field that has all the compared entries, an object that is a string,
    // and an object number the document does not have. The full field makes each callback also
    // meet a present entry against a missing one.
    Obj* sides[] = {nullptr, ObjOf(doc, 10), ObjOf(doc, 11), ObjOf(doc, 99)};
    for (FieldCompareCallback callback : callbacks) {
        for (Obj* first : sides) {
            for (Obj* second : sides) EXPECT_NO_THROW(callback(first, second));
        }
    }
    // Every entry missing on both sides agrees.
    EXPECT_TRUE(SameFieldType(nullptr, nullptr));
    // A string has no entries to read, so object 11 counts like the null pointer: no type and no
    // flags on either side, which agrees.
    EXPECT_TRUE(SameFieldFlags(nullptr, ObjOf(doc, 11)));
}

// The three text views accept more and more kinds of object. GetStringTextUtf8 reads strings only,
// GetPlainText also names, and GetSummaryText also numbers and stream data. So the name in object
// 18 gives "", "N x" and "N x", and the number 2.5 has text only in the last. A boolean has none
// even there.
TEST(FieldCompareTest, TextViewsOfValues) {
    // FEFF marks a string as big-endian UTF-16, and #20 in a name stands for a blank. Object 16 is
    // therefore the single letter U+00E9, and object 18 is N, blank, x.
    PDFDoc doc = OpenForm("[]", {{10, "()"},
                                 {11, "<FEFF>"},
                                 {12, "/"},
                                 {13, "[]"},
                                 {14, "[()]"},
                                 {15, "null"},
                                 {16, "<FEFF00E9>"},
                                 {17, "2.5"},
                                 {18, "/N#20x"},
                                 {19, "<< /Length 3 >>\nstream\nabc\nendstream"},
                                 {20, "true"}});
    EXPECT_TRUE(IsEmptyText(ObjOf(doc, 10)));
    EXPECT_TRUE(IsEmptyText(ObjOf(doc, 11)));  // a byte-order mark alone
    // An empty name is not an empty text, though it is an empty value further down. The two tests
    // are not interchangeable: only IsEmptyValue looks beyond strings.
    EXPECT_FALSE(IsEmptyText(ObjOf(doc, 12)));
    EXPECT_FALSE(IsEmptyText(ObjOf(doc, 15)));
    EXPECT_FALSE(IsEmptyText(nullptr));
    EXPECT_TRUE(IsEmptyValue(ObjOf(doc, 12)));
    EXPECT_TRUE(IsEmptyValue(ObjOf(doc, 13)));
    // The array's own length decides. One empty string inside is enough to make it a value.
    EXPECT_FALSE(IsEmptyValue(ObjOf(doc, 14)));
    // Null is the absence of a value rather than an empty one, so a caller has to test for it
    // separately.
    EXPECT_FALSE(IsEmptyValue(ObjOf(doc, 15)));
    EXPECT_FALSE(IsEmptyValue(ObjOf(doc, 20)));

    // U+00E9 takes two bytes in UTF-8, C3 A9, which shows that the text is converted and not
    // copied byte by byte.
    EXPECT_EQ(GetStringTextUtf8(ObjOf(doc, 16)), "\xC3\xA9");
    EXPECT_EQ(GetStringTextUtf8(ObjOf(doc, 18)), "");
    EXPECT_EQ(GetPlainText(ObjOf(doc, 16)), "\xC3\xA9");
    EXPECT_EQ(GetPlainText(ObjOf(doc, 18)), "N x");
    EXPECT_EQ(GetPlainText(ObjOf(doc, 17)), "");
    EXPECT_EQ(GetSummaryText(ObjOf(doc, 17)), "2.5");
    EXPECT_EQ(GetSummaryText(ObjOf(doc, 18)), "N x");
    EXPECT_EQ(GetSummaryText(ObjOf(doc, 19)), "abc");
    EXPECT_EQ(GetSummaryText(ObjOf(doc, 20)), "");

    // The empty string and the lone byte-order mark both read as no text and so are equal. The
    // empty string and the empty name differ, although each is an empty value by itself.
    EXPECT_TRUE(TextValuesEqual(ObjOf(doc, 10), ObjOf(doc, 11)));
    EXPECT_FALSE(TextValuesEqual(ObjOf(doc, 10), ObjOf(doc, 12)));
    // Both arguments are the same array object, so this shows only that an array equals itself.
    EXPECT_TRUE(TextValuesEqual(ObjOf(doc, 13), ObjOf(doc, 13)));
}

TEST(FieldCompareTest, NumberTextIsTheStreamDefault) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{12, "12"}, {0.5, "0.5"}, {-3, "-3"}, {1234567, "1.23457e+06"}, {0.0001, "0.0001"},
                 {0.00001, "1e-05"}, {1.0 / 3, "0.333333"}, {100000, "100000"}};
    for (const auto& c : cases) EXPECT_EQ(GetNumberText(c.value), c.text) << c.value;
}

// For free text the /IT entry decides, and it has to be the name /FreeTextCallout; a string with
// the same letters does not count. For the other kinds the type argument alone decides: object 14
// says /Line throughout, yet it gives true as a line or polyline and false as a polygon, square or
// ink.
TEST(FieldCompareTest, LineEndingKinds) {
    PDFDoc doc = OpenForm("[]", {{10, "<< /Subtype /FreeText /IT /FreeTextCallout >>"},
                                 {11, "<< /Subtype /FreeText /IT /FreeTextTypeWriter >>"},
                                 {12, "<< /Subtype /FreeText >>"},
                                 {13, "<< /Subtype /FreeText /IT (FreeTextCallout) >>"},
                                 {14, "<< /Subtype /Line >>"}});
    const struct {
        int type;
        unsigned obj;
        bool has;
    } cases[] = {{Annot::e_FreeText, 10, true},  {Annot::e_FreeText, 11, false}, {Annot::e_FreeText, 12, false},
                 {Annot::e_FreeText, 13, false}, {Annot::e_FreeText, 99, false}, {Annot::e_Line, 14, true},
                 {Annot::e_Polyline, 14, true},  {Annot::e_Polygon, 14, false},  {Annot::e_Square, 14, false},
                 {Annot::e_Ink, 14, false}};
    // Object 99 is not in the document, so the free text case with it also covers a missing
    // dictionary.
    for (const auto& c : cases) EXPECT_EQ(HasLineEndings(c.type, ObjOf(doc, c.obj)), c.has) << c.type << " " << c.obj;
}

}  // namespace
}  // namespace kzr::PDF

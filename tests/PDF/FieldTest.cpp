// Form fields: the field view (type, inheritance, flags, value equality),
// names, /Opt lookups, appearance states, the field iterator on well-formed
// and hostile forms, and the hook through which signing reaches them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Annots/FieldTestUtil.h"
#include "PDF/Annots/FieldValues.h"
#include "PDF/Annots/FormFieldAccessImpl.h"
#include "PDF/Field.h"
#include "SDF/Array.h"
#include "SDF/FormFieldAccess.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Str.h"

namespace kzr::PDF {
namespace {

using testing::Objects;
using testing::ObjOf;
using testing::OpenForm;

// Object numbers of the fields the iterator stands on, in order (-1 for a
// direct dictionary).
std::vector<long> Walk(PDFDoc& doc) {
    std::vector<long> out;
    // Begin may already be at the end, for example for an empty /Fields, so IsEnd is asked before
    // the first Current.
    for (FieldIterator it = FieldIterator::Begin(*doc.GetSDFDoc()); !it.IsEnd(); it.Next()) {
        // A direct dictionary has no object number of its own, hence the -1, which no indirect
        // object can produce.
        out.push_back(it.Current()->IsIndirect() ? long(it.Current()->GetObjNum()) : -1);
        if (out.size() > 1000) break;  // a runaway walk fails the comparison
    }
    return out;
}

std::string Utf8(const UString& text) { return text.ConvertToUtf8(); }

// An appearance stream, for the states of /AP /N.
const char kStream[] = "<< /Length LEN >>\nstream\nq Q\nendstream";

struct WalkCase {
    const char* what;
    const char* fields;
    Objects objects;
    std::vector<long> expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints a parameter by its label,
// not as a dump of its bytes. It has to be in the namespace of WalkCase for that.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.what; }

// Needs no members: the base class supplies GetParam.
class FieldIteratorTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(FieldIteratorTest, VisitsFieldsDepthFirst) {
    const WalkCase& c = GetParam();
    PDFDoc doc = OpenForm(c.fields, c.objects);
    EXPECT_EQ(Walk(doc), c.expected) << c.what;
}

// The expected lists name nodes without /Kids; a node that has the key, even an empty array, is
// not reported. What is no dictionary is treated by position: before the first field it is passed
// over, after it the walk ends. A null written in the array is skipped in both places, but a
// reference to a missing object ends the walk. A node reached a second time is not reported again.
const WalkCase kWalkCases[] = {
    {"plain fields in order", "[10 0 R 11 0 R]",
     {{10, "<< /FT /Tx /T (a) >>"}, {11, "<< /FT /Tx /T (b) >>"}}, {10, 11}},
    {"null, then an empty /Kids, then a plain field: starts at the plain field",
     "[null 10 0 R 11 0 R]", {{10, "<< /T (p) /Kids [] >>"}, {11, "<< /FT /Tx /T (b) >>"}}, {11}},
    {"kids are walked depth first, widgets included", "[10 0 R 13 0 R]",
     {{10, "<< /FT /Btn /T (r) /Kids [11 0 R 12 0 R] >>"},
      {11, "<< /Parent 10 0 R /Subtype /Widget >>"},
      {12, "<< /Parent 10 0 R /Subtype /Widget >>"},
      {13, "<< /FT /Tx /T (t) >>"}},
     {11, 12, 13}},
    {"empty /Kids deep inside climbs to the next element", "[10 0 R 14 0 R]",
     {{10, "<< /T (a) /Kids [11 0 R 12 0 R] >>"},
      {11, "<< /T (b) /Kids [13 0 R] >>"},
      {13, "<< /T (c) /Kids [] >>"},
      {12, "<< /FT /Tx /T (d) >>"},
      {14, "<< /FT /Tx /T (e) >>"}},
     {12, 14}},
    {"no dictionary in the place of the first field is passed over", "[10 0 R 11 0 R null]",
     {{10, "[1 2]"}, {11, "<< /FT /Tx /T (b) >>"}}, {11}},
    {"a number as the first kid of the first field is passed over", "[10 0 R 12 0 R]",
     {{10, "<< /T (a) /Kids [7 11 0 R] >>"}, {11, "<< /FT /Tx /T (b) >>"}, {12, "<< /FT /Tx /T (c) >>"}},
     {11, 12}},
    {"a number in /Kids after a field ends the walk", "[10 0 R 13 0 R]",
     {{10, "<< /T (a) /Kids [11 0 R 7 12 0 R] >>"}, {11, "<< /Subtype /Widget >>"}, {12, "<< /Subtype /Widget >>"},
      {13, "<< /FT /Tx /T (c) >>"}},
     {11}},
    {"a missing object after a field ends the walk", "[10 0 R 5 0 R 11 0 R]",
     {{10, "<< /FT /Tx /T (a) >>"}, {11, "<< /FT /Tx /T (b) >>"}}, {10}},
    {"a string after a field ends the walk", "[10 0 R (x) 11 0 R]",
     {{10, "<< /FT /Tx /T (a) >>"}, {11, "<< /FT /Tx /T (b) >>"}}, {10}},
    {"Null kids are skipped", "[10 0 R 12 0 R]",
     {{10, "<< /T (a) /Kids [null 11 0 R null] >>"}, {11, "<< /Subtype /Widget >>"}, {12, "<< /FT /Tx /T (c) >>"}},
     {11, 12}},
    {"no /Fields array", "7", {}, {}},
    {"an empty /Fields array", "[]", {}, {}},
    {"only nulls", "[null null]", {}, {}},
    {"a /Kids loop back to an ancestor ends", "[10 0 R]",
     {{10, "<< /T (a) /Kids [11 0 R] >>"}, {11, "<< /T (b) /Kids [10 0 R 12 0 R] >>"},
      {12, "<< /FT /Tx /T (c) >>"}},
     {12}},
    {"a node that is its own kid", "[10 0 R 11 0 R]",
     {{10, "<< /T (a) /Kids [10 0 R] >>"}, {11, "<< /FT /Tx /T (b) >>"}}, {11}},
    {"a field listed twice is walked once", "[10 0 R 10 0 R 11 0 R]",
     {{10, "<< /FT /Tx /T (a) >>"}, {11, "<< /FT /Tx /T (b) >>"}}, {10, 11}},
    {"a shared /Kids array is walked once", "[10 0 R 11 0 R]",
     {{10, "<< /T (a) /Kids 12 0 R >>"}, {11, "<< /T (b) /Kids 12 0 R >>"}, {12, "[13 0 R]"},
      {13, "<< /FT /Tx /T (c) >>"}},
     {13}},
    {"direct field dictionaries", "[<< /FT /Tx /T (a) >>]", {}, {-1}},
};

// Each row becomes a test of its own, so one failing form does not hide the results of the others.
INSTANTIATE_TEST_SUITE_P(Walks, FieldIteratorTest, ::testing::ValuesIn(kWalkCases));

TEST(FieldIteratorDepthTest, NestingBeyondTheBoundIsPassedOver) {
    // A chain of kMaxFieldDepth + 10 nodes, each the only kid of the one
    // before, then a plain field beside it.
    Objects objects;
    // The chain uses the object numbers from 10 up to 10 + depth, where the last one is the leaf.
    const unsigned first = 10, depth = kMaxFieldDepth + 10;
    for (unsigned k = 0; k < depth; ++k) {
        // Node k points to the next number: k = 0 is object 10 with the kid 11, and the last node
        // points to the leaf set below.
        objects[first + k] = "<< /T (n) /Kids [" + std::to_string(first + k + 1) + " 0 R] >>";
    }
    objects[first + depth] = "<< /FT /Tx /T (deep) >>";
    // Number 5 lies below the chain, so it does not replace one of its nodes.
    objects[5] = "<< /FT /Tx /T (shallow) >>";
    // The deep chain comes first in /Fields, so the walk has to get out of it again to reach
    // object 5.
    PDFDoc doc = OpenForm("[10 0 R 5 0 R]", objects);
    // Two things at once: the leaf beyond the bound is not reported, and giving up on the chain
    // does not end the whole walk.
    EXPECT_EQ(Walk(doc), (std::vector<long>{5}));
}

TEST(FormFieldAccessTest, InstalledHookWalksNamesAndLocks) {
    // Has to run before the hook is fetched below, where a null result stops the test.
    InstallFormFieldAccess();
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Tx /T (a) /Ff 2 /V (x) /Kids [11 0 R 12 0 R] >>"},
                                       {11, "<< /Parent 10 0 R /Subtype /Widget >>"},
                                       {12, "<< /Parent 10 0 R /Subtype /Widget >>"}});
    SDF::iFormFieldAccess* access = SDF::GetFormFieldAccess();
    ASSERT_NE(access, nullptr);
    // Compares pointers: the hook must hand out the same dictionary as the direct call, not an
    // equal copy.
    EXPECT_EQ(access->GetAcroFormDict(*doc.GetSDFDoc()), GetAcroFormDict(*doc.GetSDFDoc()));
    std::vector<SDF::Obj*> seen;
    access->ForEachField(*doc.GetSDFDoc(), [&](SDF::Obj* field) {
        seen.push_back(field);
        return true;
    });
    // The widget's terminal field.
    ASSERT_EQ(seen.size(), 1u);
    // The iterator would stand on the two widgets 11 and 12; the hook maps them to their common
    // field and reports it once.
    EXPECT_EQ(seen[0], ObjOf(doc, 10));
    EXPECT_EQ(Utf8(access->GetFullFieldName(seen[0])), "a");
    ASSERT_NE(access->GetFieldValue(seen[0]), nullptr);
    EXPECT_EQ(access->GetFieldValue(seen[0])->GetAsPDFText(), "x");
    // /Ff starts as 2, and the read-only bit adds 1, which gives the 3 checked below.
    access->SetReadOnly(ObjOf(doc, 12));  // a widget: its field is locked
    // The terminal field (the parent) gets the bit; other bits stay.
    EXPECT_EQ(ObjOf(doc, 10)->FindObj(SDF::Name("Ff"))->GetNumber(), 3.0);
    // The lock is stored on the field alone; a widget gets no /Ff from it.
    EXPECT_EQ(ObjOf(doc, 11)->FindObj(SDF::Name("Ff")), nullptr);
}

// The field view ----------------------------------------------------------------

struct TypeCase {
    const char* dict;
    Field::Type type;
};

TEST(FieldTest, TypeComesFromInheritedFTAndButtonFlags) {
    // The button rows turn on two bits: 32768 (bit 15) for radio and 65536 (bit 16) for push
    // button; 98304 is both together. A negative /Ff of -1 counts as every bit set, so it also
    // ends up as a push button.
    const TypeCase cases[] = {
        {"<< /T (f) /FT /Btn /Ff 65536 >>", Field::e_button},
        {"<< /T (f) /FT /Btn /Ff 32768 >>", Field::e_radio},
        {"<< /T (f) /FT /Btn /Ff 98304 >>", Field::e_button},  // push button wins
        {"<< /T (f) /FT /Btn >>", Field::e_check},
        {"<< /T (f) /FT /Tx >>", Field::e_text},
        {"<< /T (f) /FT /Ch >>", Field::e_choice},
        {"<< /T (f) /FT /Sig >>", Field::e_signature},
        {"<< /T (f) /FT /Other >>", Field::e_null},
        {"<< /T (f) /FT (Tx) >>", Field::e_null},
        {"<< /Parent 11 0 R >>", Field::e_radio},  // both inherited
        {"<< /T (f) /FT /Btn /Ff -1 >>", Field::e_button},  // all bits
    };
    for (const TypeCase& c : cases) {
        // Object 11 matters just for the row whose dictionary has nothing but /Parent; the other
        // rows do not refer to it.
        PDFDoc doc = OpenForm("[10 0 R]", {{10, c.dict}, {11, "<< /FT /Btn /Ff 32768 >>"}});
        Field field(ObjOf(doc, 10));
        // Validity asks for an /FT, not for a known one: /Other and the string (Tx) pass here and
        // still give e_null as the type.
        EXPECT_TRUE(field.IsValid()) << c.dict;
        EXPECT_EQ(field.GetType(), c.type) << c.dict;
    }
}

TEST(FieldTest, FieldWithoutFTIsInvalidAndHasNoType) {
    // The parent chain loops and never names /FT.
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (a) /Parent 11 0 R >>"}, {11, "<< /Parent 10 0 R >>"}});
    // Objects 10 and 11 are each other's parent, so the search for /FT has to notice the
    // repetition to come back at all.
    Field field(ObjOf(doc, 10));
    EXPECT_FALSE(field.IsValid());
    EXPECT_FALSE(Field(nullptr).IsValid());
    EXPECT_FALSE(Field(ObjOf(doc, 30)).IsValid());  // no such object
    try {
        // A missing /FT throws, whereas an /FT with an unknown name gives e_null; callers cannot
        // treat the two alike.
        field.GetType();
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Required field attribute (/FT) not found");
    }
    try {
        // A write to an invalid field is refused with an exception and not silently dropped.
        field.SetFlag(Field::e_read_only, true);
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "SetFlag cannot be called on an invalid field.");
    }
}

TEST(FieldTest, TerminalFieldValueAndFlags) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Tx /T (a) /V (x) /Ff 4 /Kids [11 0 R] >>"},
                                       {11, "<< /Parent 10 0 R /Subtype /Widget >>"},
                                       {12, "<< /FT /Tx /Subtype /Widget >>"}});
    Field widget(ObjOf(doc, 11));
    // The widget has no /T, so its actual field is the parent. Object 10 has one and is its own
    // actual field.
    EXPECT_EQ(widget.GetActualField().mp_leaf_node, ObjOf(doc, 10));
    EXPECT_EQ(Field(ObjOf(doc, 10)).GetActualField().mp_leaf_node, ObjOf(doc, 10));
    EXPECT_EQ(Field(ObjOf(doc, 12)).GetActualField().mp_leaf_node, nullptr);  // no /T, no parent
    ASSERT_NE(widget.GetValue(), nullptr);
    EXPECT_EQ(widget.GetValue()->GetAsPDFText(), "x");
    EXPECT_TRUE(widget.GetFlag(Field::e_no_export));

    // Traced through /Ff: 4 with bit 0 set is 5, and 5 without bit 2 (value 4) is 1. The bits not
    // named in a call stay as they were.
    widget.SetFlag(Field::e_read_only, true);
    EXPECT_EQ(ObjOf(doc, 10)->FindObj(SDF::Name("Ff"))->GetNumber(), 5.0);
    widget.SetFlag(Field::e_no_export, false);
    EXPECT_EQ(ObjOf(doc, 10)->FindObj(SDF::Name("Ff"))->GetNumber(), 1.0);
    // Both writes went through the widget's handle, yet the widget itself has no /Ff.
    EXPECT_EQ(ObjOf(doc, 11)->FindObj(SDF::Name("Ff")), nullptr);
}

struct EqualCase {
    const char* current;  // the field's /V, or null for none
    const char* value;    // object 20, or null for none
    bool equal;
};

TEST(FieldTest, ValueEqualityUsesToleranceAndText) {
    // Numbers may differ by 0.005 but not by 0.006, and the tolerance also holds inside arrays and
    // dictionaries. Arrays need the same length, strings compare by decoded text, and a name never
    // equals a string of the same letters. A missing value and a null object count as the same.
    const EqualCase cases[] = {
        {"1", "1.005", true},
        {"1", "1.006", false},
        {"[1 (a)]", "[1.001 (a)]", true},
        {"[1 (a)]", "[1 (a) 2]", false},
        {"(abc)", "<FEFF006100620063>", true},  // same text, other encoding
        {"(abc)", "(abd)", false},
        {"/Yes", "/Yes", true},
        {"/Yes", "(Yes)", false},
        {"<< /A 1 >>", "<< /A 1.002 >>", true},
        {nullptr, nullptr, true},
        {nullptr, "null", true},
        {"(a)", nullptr, false},
        {nullptr, "(a)", false},
    };
    for (const EqualCase& c : cases) {
        // A null current leaves /V out altogether, which is different input from writing "/V
        // null".
        Objects objects{{10, std::string("<< /FT /Tx /T (a) ") + (c.current ? std::string("/V ") + c.current : "") +
                                 " >>"}};
        // Object 20 exists just when the row has a value; otherwise the comparison below gets a
        // null pointer.
        if (c.value) objects[20] = c.value;
        PDFDoc doc = OpenForm("[10 0 R]", objects);
        Field field(ObjOf(doc, 10));
        EXPECT_EQ(field.IsValueEqual(c.value ? ObjOf(doc, 20) : nullptr), c.equal)
            << (c.current ? c.current : "none") << " vs " << (c.value ? c.value : "none");
    }
}

TEST(FieldTest, ValueEqualityEndsOnLoopingArrays) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Tx /T (a) /V 20 0 R >>"}, {20, "[20 0 R]"}, {21, "[21 0 R]"}});
    // Each array is its own single element, so an element-by-element comparison would descend
    // without end. It has to be cut off, and the cut counts as not equal.
    EXPECT_FALSE(Field(ObjOf(doc, 10)).IsValueEqual(ObjOf(doc, 21)));
}

TEST(FieldTest, FullNamesJoinTheTextsUpTheParents) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (a) /Kids [11 0 R] >>"},
                                       {11, "<< /T <FEFF00E9> /Parent 10 0 R /Kids [12 0 R] >>"},
                                       {12, "<< /T (c) /Parent 11 0 R /Kids [13 0 R] >>"},
                                       {13, "<< /Parent 12 0 R /Subtype /Widget >>"},
                                       {14, "<< /T (x) /Parent 15 0 R >>"},
                                       {15, "<< /T (y) /Parent 14 0 R >>"},
                                       {16, "<< /T 5 /Parent 10 0 R >>"}});
    // The parts are put in root-first order with a dot between them. The middle one is decoded
    // from UTF-16, so the bytes <FEFF00E9> appear as the two UTF-8 bytes of one letter.
    EXPECT_EQ(Utf8(GetFullFieldName(ObjOf(doc, 12))), "a.\xC3\xA9.c");
    EXPECT_EQ(Utf8(GetFullFieldName(ObjOf(doc, 13))), "a.\xC3\xA9.c");  // a widget has its field's name
    // The walk collects "x" from object 14 and "y" from 15, then meets 14 again and stops; turned
    // root first, this is "y.x".
    EXPECT_EQ(Utf8(GetFullFieldName(ObjOf(doc, 14))), "y.x");          // a /Parent loop ends
    // The number in /T adds neither a text nor a dot.
    EXPECT_EQ(Utf8(GetFullFieldName(ObjOf(doc, 16))), "a");            // a /T that is no text
    EXPECT_EQ(Utf8(GetFullFieldName(nullptr)), "");
}

TEST(FieldTest, OptIndexMatchesStringsAndSecondElementsOfPairs) {
    // A plain string matches by itself, a pair by its second item alone: "B" finds index 1, "b"
    // finds nothing. The one-item pair and the number match nothing but still take up positions,
    // so the last string has index 4. Its octal byte is compared as decoded text with the UTF-8
    // input.
    PDFDoc doc = OpenForm("[]", {{10, "[(a) [(b) (B)] [(c)] 7 (\\351)]"}, {11, "<< >>"}});
    SDF::Obj* opt = ObjOf(doc, 10);
    const struct {
        const char* text;
        int index;
    } cases[] = {{"a", 0}, {"B", 1}, {"b", -1}, {"c", -1}, {"", -1}, {"\xC3\xA9", 4}, {"zz", -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(FindOptIndex(opt, UString::FromStdStringUtf8(c.text)), c.index) << c.text;
    }
    // An /Opt that is a dictionary, or null as below, gives -1 and no exception.
    EXPECT_EQ(FindOptIndex(ObjOf(doc, 11), UString::FromStdStringUtf8("a")), -1);
    EXPECT_EQ(FindOptIndex(nullptr, UString::FromStdStringUtf8("a")), -1);
}

// The same rule for value objects, one at a time and many at once; the
// many-at-once form must give the first match, as the one-at-a-time scan.
TEST(FieldTest, ChoiceOptionIndicesOfValueObjects) {
    // "(a)" is both option 0 and the second item of pair 1, and "(B)" is both pair 2 and option 3;
    // such repeats show that the lowest index wins. The value 12 0 R is an indirect string that
    // has to be resolved, and 99 0 R refers to an object that does not exist.
    PDFDoc doc = OpenForm("[]", {{10, "[(a) [(x) (a)] [(b) (B)] (B) [(c)] 7 (\\351) [(y) 5]]"},
                                 {11, "[(a) (B) (b) (c) /a 5 () (\\351) 12 0 R 99 0 R (zz)]"},
                                 {12, "(B)"},
                                 {13, "<< >>"}});
    SDF::Obj* opt = ObjOf(doc, 10);
    SDF::Obj* values = ObjOf(doc, 11);
    // Position by position for object 11: "(B)" gives 2 and not 3, the reference to "(B)" gives 2
    // as well, and the octal string gives 6. The name /a does not match the string "(a)".
    const std::vector<int> expected = {0, 2, -1, -1, -1, -1, -1, 6, 2, -1, -1};
    // Guards the loop below, which uses the same index for the values and for this list.
    ASSERT_EQ(values->Size(), expected.size());
    OptIndexList all;
    FindOptIndices(opt, values, all);
    ASSERT_EQ(all.size(), expected.size());
    for (UInt32 i = 0; i < values->Size(); ++i) {
        // Both forms are held against one expected list, so a change to just one of them shows up
        // here.
        EXPECT_EQ(FindChoiceOptionIndex(values->GetAt(i), opt), expected[i]) << i;
        EXPECT_EQ(all[i], expected[i]) << i;
    }
    // /Opt that is no array: -1 for each value.
    OptIndexList none;
    FindOptIndices(ObjOf(doc, 13), values, none);
    // Copied into a plain vector for the comparison; the list has one -1 for each value, not an
    // empty result.
    EXPECT_EQ(std::vector<Int32>(none.begin(), none.end()), std::vector<Int32>(values->Size(), -1));
    EXPECT_EQ(FindChoiceOptionIndex(nullptr, opt), -1);
}

TEST(FieldTest, ManySelectedValuesAgainstALongOptionList) {
    // 200000 values against 200000 options: one scan of /Opt per value
    // would take 4e10 comparisons.
    const int n = 200000;
    std::string opt = "[";
    std::string values = "[";
    for (int i = 0; i < n; ++i) {
        opt += "(o" + std::to_string(i) + ") ";
        // The values run backwards: value 0 is the last option, value n - 1 is "(o0)".
        values += "(o" + std::to_string(n - 1 - i) + ") ";
    }
    values += "(none)]";
    // One more "(o0)" follows at index n, so this text occurs twice in /Opt. An index table that
    // let later entries replace earlier ones would give 200000 for it and not 0.
    PDFDoc doc = OpenForm("[]", {{10, opt + "(o0)]"}, {11, values}});
    OptIndexList indices;
    FindOptIndices(ObjOf(doc, 10), ObjOf(doc, 11), indices);
    ASSERT_EQ(indices.size(), UInt32(n + 1));
    // Value 0 is "o199999", which stands at option index 199999.
    EXPECT_EQ(indices[0], n - 1);
    EXPECT_EQ(indices[n - 1], 0);  // the first of two equal options
    // The extra value "(none)" is in no option; it is why the list has n + 1 entries.
    EXPECT_EQ(indices[n], -1);
}

// The field text holds /FT along with /V, because the type decides how the two values are
// compared.
struct ValueEqualsCase {
    const char* field;  // the field dictionary's entries
    const char* value;  // object 20, or null for none
    bool equal;
};

TEST(FieldTest, FieldValueEqualsByTypeAndPresence) {
    // A missing /V, a null and an empty string form one group and equal each other for a text
    // field; the number 5 and the name /N are outside of it. Line ends are unified for text and
    // choice fields but not for buttons. A signature does not even equal a missing value when it
    // has none itself.
    const ValueEqualsCase cases[] = {
        {"/FT /Tx /V (a)", "(a)", true},
        {"/FT /Tx /V (a)", "(b)", false},
        {"/FT /Tx /V 1", "1.005", true},
        {"/FT /Tx /V 1", "1.006", false},
        // Texts of text and choice fields compare with line ends taken as one.
        {"/FT /Tx /V (a\\r\\nb)", "(a\\nb)", true},
        {"/FT /Ch /V (a\\rb)", "(a\\nb)", true},
        {"/FT /Btn /V (a\\rb)", "(a\\nb)", false},
        {"/FT /Tx /V (abc)", "<FEFF006100620063>", true},
        {"/FT /Btn /V /Yes", "/Yes", true},
        {"/FT /Btn /V /Yes", "/Off", false},
        {"/FT /Btn /Ff 32768 /V /A", "/A", true},
        {"/FT /Ch /V [(a) (b)]", "[(a) (b)]", true},
        {"/FT /Ch /V [(a) (b)]", "[(a)]", false},
        // A value that is missing, null or empty: equal to a field without one.
        {"/FT /Tx", "(a)", false},
        {"/FT /Tx", nullptr, true},
        {"/FT /Tx", "null", true},
        {"/FT /Tx", "()", true},
        {"/FT /Tx /V ()", nullptr, true},
        {"/FT /Tx /V null", "()", true},
        {"/FT /Tx /V (a)", nullptr, false},
        {"/FT /Tx /V 5", "()", false},
        {"/FT /Tx /V /N", nullptr, false},
        // Signatures and other types never equal.
        {"/FT /Sig /V (a)", "(a)", false},
        {"/FT /Sig", nullptr, false},
        {"/FT /Xx /V (a)", "(a)", false},
    };
    for (const ValueEqualsCase& c : cases) {
        Objects objects{{10, std::string("<< /T (a) ") + c.field + " >>"}};
        // Without a value there is no object 20, and the call gets a null pointer.
        if (c.value) objects[20] = c.value;
        PDFDoc doc = OpenForm("[10 0 R]", objects);
        EXPECT_EQ(FieldValueEquals(Field(ObjOf(doc, 10)), c.value ? ObjOf(doc, 20) : nullptr), c.equal)
            << c.field << " vs " << (c.value ? c.value : "none");
    }
    // The value is inherited; a field without /FT fails.
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (a) /FT /Tx /V (v) /Kids [11 0 R] >>"},
                                       {11, "<< /T (b) /Parent 10 0 R >>"},
                                       {12, "<< /T (c) >>"},
                                       {20, "(v)"}});
    // Object 11 has a name but neither /V nor /FT; both come from its parent.
    EXPECT_TRUE(FieldValueEquals(Field(ObjOf(doc, 11)), ObjOf(doc, 20)));
    // No /FT means the kind of comparison is unknown, which is an exception and not a false.
    EXPECT_THROW(FieldValueEquals(Field(ObjOf(doc, 12)), ObjOf(doc, 20)), FieldTypeException);
}

TEST(FieldTest, AppearanceStateGoesToTheMatchingWidget) {
    PDFDoc doc = OpenForm("[10 0 R]",
                          {{10, "<< /FT /Btn /Ff 32768 /T (r) /AS /One /Kids [11 0 R 12 0 R 13 0 R] >>"},
                           {11, "<< /Parent 10 0 R /AS /One /AP << /N << /Off 3 0 R /One 3 0 R >> >> >>"},
                           {12, "<< /Parent 10 0 R /AS /Off /AP << /N << /Two 3 0 R /Off 3 0 R >> >> >>"},
                           {13, "<< /Parent 10 0 R /AP << /N << /Off 3 0 R >> >> >>"},
                           {3, kStream}});
    // Reads /AS anew on each call, since the calls below change it; "-" stands for no such key.
    auto as = [&](unsigned n) {
        SDF::Obj* v = ObjOf(doc, n)->FindObj(SDF::Name("AS"));
        return v ? std::string(v->GetName()) : std::string("-");
    };
    // Object 10 has kids, so it loses its own /AS. Widget 12 has the state "Two" and gets it; 11
    // and 13 do not and are set to "Off", even 13, which had no /AS before.
    EXPECT_TRUE(SetAppearanceState(ObjOf(doc, 10), "Two"));
    EXPECT_EQ(as(10), "-");
    EXPECT_EQ(as(11), "Off");
    EXPECT_EQ(as(12), "Two");
    EXPECT_EQ(as(13), "Off");
    // The result tells whether something was changed, not whether a widget matched: the state is
    // already "Two", so a repeated call gives false.
    EXPECT_FALSE(SetAppearanceState(ObjOf(doc, 10), "Two"));  // nothing changes now
    // The call may also start at a single widget. Its /N names just /Off, so its on-state is taken
    // to be "Yes", and asking for "Yes" turns it on.
    EXPECT_TRUE(SetAppearanceState(ObjOf(doc, 13), "Yes"));   // on-state defaults to Yes
    EXPECT_EQ(as(13), "Yes");
}

TEST(FieldTest, AppearanceStateEndsOnLoopingKids) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Btn /T (r) /Kids [11 0 R 10 0 R] >>"},
                                       {11, "<< /Parent 10 0 R /Kids [10 0 R 12 0 R] >>"},
                                       {12, "<< /Parent 11 0 R /AP << /N << /On 3 0 R >> >> >>"},
                                       {3, kStream}});
    // Object 10 lists itself and also comes up again under 11. The walk must not follow it a
    // second time, and must still get down to object 12 at the second level.
    EXPECT_TRUE(SetAppearanceState(ObjOf(doc, 10), "On"));
    EXPECT_STREQ(ObjOf(doc, 12)->FindObj(SDF::Name("AS"))->GetName(), "On");
}

TEST(FieldTest, OnStateAndOffStateNames) {
    // Object 12 lists its on-state before /Off and object 10 after it; the position does not
    // matter.
    PDFDoc doc = OpenForm("[]", {{10, "<< /AP << /N << /Off 3 0 R /Yes 3 0 R >> >> >>"},
                                 {11, "<< /AP << /N << /Off 3 0 R >> >> >>"},
                                 {12, "<< /AP << /N << /Choice1 3 0 R /Off 3 0 R >> >> >>"},
                                 {13, "<< /AP << /N 5 >> >>"},
                                 {14, "<< >>"},
                                 {3, kStream}});
    EXPECT_EQ(GetOnStateName(ObjOf(doc, 10)), "Yes");
    EXPECT_EQ(GetOnStateName(ObjOf(doc, 11)), "Yes");
    EXPECT_EQ(GetOnStateName(ObjOf(doc, 12)), "Choice1");
    // An /N that is no dictionary, like a missing /AP below, leads to the default name.
    EXPECT_EQ(GetOnStateName(ObjOf(doc, 13)), "Yes");
    EXPECT_EQ(GetOnStateName(ObjOf(doc, 14)), "Yes");
    // Letter case is ignored but the length counts: "Of" and "Offf" are both refused, as is "0ff",
    // which begins with a digit.
    for (const char* off : {"Off", "off", "OFF", "oFf"}) EXPECT_TRUE(IsOffStateName(off)) << off;
    for (const char* other : {"Of", "Offf", "", "0ff"}) EXPECT_FALSE(IsOffStateName(other)) << other;
    // Null is a permitted argument and is not an off-state.
    EXPECT_FALSE(IsOffStateName(nullptr));
}

TEST(FieldTest, AcroFormDictionary) {
    PDFDoc with = OpenForm("[]", {});
    EXPECT_NE(GetAcroFormDict(*with.GetSDFDoc()), nullptr);
    // Built without the form helper: the document has a page tree and no form dictionary.
    PDFDoc without = testing::OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    EXPECT_EQ(GetAcroFormDict(*without.GetSDFDoc()), nullptr);
    // A document without a form gives an iterator that is at its end from the start, so callers
    // need no check of their own before walking.
    EXPECT_TRUE(FieldIterator::Begin(*without.GetSDFDoc()).IsEnd());
}

// The handle: flag kinds, inheritance, names, pending values ------------------

// Each flag kind and the /Ff bit it stands for.
const struct {
    int kind;
    // Counted from 0, so bit 16 has the value 65536. e_radios_in_unison and e_rich_text share bit
    // 25, and /Ff alone cannot tell them apart.
    int bit;
} kFlagBits[] = {
    {Field::e_read_only, 0},       {Field::e_required, 1},       {Field::e_no_export, 2},
    {Field::e_push_button, 16},    {Field::e_radio_button, 15},  {Field::e_toggle_to_off, 14},
    {Field::e_radios_in_unison, 25}, {Field::e_multiline, 12},   {Field::e_password, 13},
    {Field::e_file_select, 20},    {Field::e_no_spellcheck, 22}, {Field::e_no_scroll, 23},
    {Field::e_comb, 24},           {Field::e_rich_text, 25},     {Field::e_combo, 17},
    {Field::e_edit, 18},           {Field::e_sort, 19},          {Field::e_multiselect, 21},
    {Field::e_commit_on_sel_change, 26},
};

TEST(FieldFlagTest, EachKindReadsItsOwnBitOfTheTerminalField) {
    // Every kind is asked against every single-bit /Ff, so a kind that reads a wrong bit fails in
    // two places: at its own bit and at the one it reads by mistake.
    for (const auto& f : kFlagBits) {
        // The bit on the field; the widget below it is asked.
        const std::string field = "<< /FT /Tx /T (a) /Ff " + std::to_string(1u << f.bit) + " /Kids [11 0 R] >>";
        PDFDoc doc = OpenForm("[10 0 R]", {{10, field}, {11, "<< /Parent 10 0 R /Subtype /Widget >>"}});
        const Field widget(ObjOf(doc, 11));
        for (const auto& other : kFlagBits) {
            // Compares bits and not kinds, because two kinds share bit 25 and are both true when
            // it is set.
            const bool same_bit = other.bit == f.bit;
            // e_toggle_to_off is true while its bit is clear.
            const bool expected = other.kind == Field::e_toggle_to_off ? !same_bit : same_bit;
            EXPECT_EQ(widget.GetFlag(other.kind), expected) << "bit " << f.bit << ", kind " << other.kind;
        }
        // The mask is the plain bit even for e_toggle_to_off; the inversion belongs to reading and
        // writing the flag.
        EXPECT_EQ(FieldFlagMask(f.kind), 1u << f.bit) << f.kind;
    }
}

TEST(FieldFlagTest, MissingFfAndKindsOutsideTheTable) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Ch /T (a) >>"}, {11, "<< /FT /Ch /T (b) /Ff 1 >>"}});
    Field field(ObjOf(doc, 10));
    // Without /Ff every bit counts as clear, which makes each flag false except the inverted
    // e_toggle_to_off.
    for (int kind = 0; kind <= 18; ++kind) EXPECT_EQ(field.GetFlag(kind), kind == Field::e_toggle_to_off) << kind;
    // Kinds outside 0 to 18 answer false, negative ones included, and are not reported as errors.
    for (int kind : {19, 20, 31, 100, -1}) EXPECT_FALSE(field.GetFlag(kind)) << kind;
    EXPECT_EQ(FieldFlagMask(19), 0u);

    // A kind outside the table writes nothing: the /Ff object stays.
    Field with_ff(ObjOf(doc, 11));
    // Kept to compare identity: a rewrite with the same number 1 would pass a check of the value
    // alone.
    SDF::Obj* before = ObjOf(doc, 11)->FindObj(SDF::Name("Ff"));
    with_ff.SetFlag(19, true);
    with_ff.SetFlag(-3, false);
    EXPECT_EQ(ObjOf(doc, 11)->FindObj(SDF::Name("Ff")), before);
    EXPECT_EQ(before->GetNumber(), 1.0);
    // A field without /Ff does not get one from an unknown kind either.
    field.SetFlag(19, true);
    EXPECT_EQ(ObjOf(doc, 10)->FindObj(SDF::Name("Ff")), nullptr);
}

TEST(FieldFlagTest, RadioWidgetBelowItsField) {
    // 49152 is 32768 + 16384, so bits 15 (radio) and 14 are both set.
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Btn /T (r) /Ff 49152 /Kids [11 0 R] >>"},
                                       {11, "<< /Parent 10 0 R /Subtype /Widget >>"}});
    Field widget(ObjOf(doc, 11));
    EXPECT_EQ(widget.GetType(), Field::e_radio);
    // False because bit 14 is set: the flag has the opposite sense of its bit.
    EXPECT_FALSE(widget.GetFlag(Field::e_toggle_to_off));
    EXPECT_TRUE(widget.GetFlag(Field::e_radio_button));
    EXPECT_FALSE(widget.GetFlag(Field::e_push_button));
}

struct SetFlagCase {
    const char* what;
    int kind;
    bool value;
    double field_ff;  // the field's /Ff before (-1: none)
    double expected;
};

TEST(FieldFlagTest, SetFlagWritesTheFieldAndClearsTheWidget) {
    // Both directions of the inverted flag are covered: true clears bit 14, so 16385 becomes 1,
    // and false sets it, so a field without /Ff gets 16384.
    const SetFlagCase cases[] = {
        {"read-only on /Ff 2", Field::e_read_only, true, 2, 3},
        {"clear a bit", Field::e_no_export, false, 7, 3},
        {"radio button on", Field::e_radio_button, true, -1, 32768},
        {"toggle-to-off true clears bit 14", Field::e_toggle_to_off, true, 16384 + 1, 1},
        {"toggle-to-off false sets bit 14", Field::e_toggle_to_off, false, -1, 16384},
        {"bit 26", Field::e_commit_on_sel_change, true, -1, 67108864},
    };
    for (const SetFlagCase& c : cases) {
        // std::to_string of a double would write "2.000000"; the cast gives a plain integer.
        const std::string ff = c.field_ff < 0 ? "" : "/Ff " + std::to_string(static_cast<long>(c.field_ff));
        PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Btn /T (a) " + ff + " /Kids [11 0 R] >>"},
                                           {11, "<< /Parent 10 0 R /Subtype /Widget /Ff 8 >>"}});
        // Set through the widget, which has a stray /Ff of 8. That 8 must not be mixed into the
        // field's flags: the first row expects 3, not 11.
        Field(ObjOf(doc, 11)).SetFlag(c.kind, c.value);
        SDF::Obj* written = ObjOf(doc, 10)->FindObj(SDF::Name("Ff"));
        // Fatal, because the next line dereferences the pointer.
        ASSERT_NE(written, nullptr) << c.what;
        EXPECT_EQ(written->GetNumber(), c.expected) << c.what;
        // The write also removes the widget's own entry, so the flags are left in one place.
        EXPECT_EQ(ObjOf(doc, 11)->FindObj(SDF::Name("Ff")), nullptr) << c.what;
        // Reads the flag back through the same handle, which shows that setting and getting invert
        // e_toggle_to_off alike.
        EXPECT_EQ(Field(ObjOf(doc, 11)).GetFlag(c.kind), c.value) << c.what;
    }
}

TEST(FieldFlagTest, InvalidFieldsAndLoopsWriteNothing) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /Parent 11 0 R /FT /Tx >>"},
                                       {11, "<< /Parent 10 0 R /Ff 4 >>"},
                                       {12, "<< /Subtype /Widget >>"}});
    // Neither node has /T: the actual field is the parent, the walk for the
    // named node loops.
    Field looping(ObjOf(doc, 10));
    // Here the call returns without an exception and without writing, so a caller gets no sign
    // that the flag was not set.
    looping.SetFlag(Field::e_read_only, true);
    EXPECT_EQ(ObjOf(doc, 11)->FindObj(SDF::Name("Ff"))->GetNumber(), 4.0);
    // The cast gives both elements the type SDF::Obj*, which the braced list of the loop needs to
    // deduce its element type.
    for (SDF::Obj* obj : {ObjOf(doc, 12), static_cast<SDF::Obj*>(nullptr)}) {
        try {
            Field(obj).GetFlag(Field::e_read_only);
            FAIL() << "no exception";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "GetFlag cannot be called on an invalid field.");
            // The condition text is compared as well as the message, so rewording the check in
            // GetFlag breaks this test.
            EXPECT_STREQ(e.GetConditionalExpression(), "actual_field.IsValid()");
        }
    }
}

TEST(FieldTest, TypeNamesAreCaseSensitiveAndAMissingTypeThrowsItsOwnType) {
    const TypeCase cases[] = {
        {"<< /T (f) /FT /btn >>", Field::e_null},
        {"<< /T (f) /FT /TX >>", Field::e_null},
        {"<< /T (f) /FT /Sig >>", Field::e_signature},
        {"<< /T (f) /FT /Btn /Ff 49152 >>", Field::e_radio},
    };
    // Names in /FT are compared exactly, unlike the off-state names, where letter case is ignored.
    // A name in the wrong case is an unknown type and not a missing one.
    for (const TypeCase& c : cases) {
        PDFDoc doc = OpenForm("[10 0 R]", {{10, c.dict}});
        EXPECT_EQ(Field(ObjOf(doc, 10)).GetType(), c.type) << c.dict;
    }
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (a) >>"}});
    try {
        Field(ObjOf(doc, 10)).GetType();
        FAIL() << "no exception";
    } catch (const FieldTypeException& e) {
        EXPECT_STREQ(e.GetTypeName(), "FieldTypeException");
        EXPECT_STREQ(e.GetMessage(), "Required field attribute (/FT) not found");
        EXPECT_STREQ(e.GetConditionalExpression(), "o != NULL");
        // The function name is part of the checked report, so moving the throw into a helper would
        // be noticed here.
        EXPECT_STREQ(e.GetFunction(), "GetType");
        EXPECT_EQ(e.GetCode(), 0);
    }
}

TEST(FieldTest, InheritableAttributeMovesTheNodeAndEndsOnLoops) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (a) /DA (x) /Kids [11 0 R] >>"},
                                       {11, "<< /Parent 10 0 R /Q 1 >>"},
                                       {12, "<< /Parent 13 0 R >>"},
                                       {13, "<< /Parent 12 0 R >>"},
                                       {14, "<< /Parent 5 >>"}});
    // The pointer is both input and output: the lookup moves it to the node on which the attribute
    // was found.
    SDF::Obj* node = ObjOf(doc, 11);
    SDF::Obj* da = FindInheritableAttribute(node, "DA");
    ASSERT_NE(da, nullptr);
    EXPECT_EQ(da->GetAsPDFText(), "x");
    // /DA was found one level up, so the pointer has moved from the widget to its parent.
    EXPECT_EQ(node, ObjOf(doc, 10));
    node = ObjOf(doc, 11);
    EXPECT_EQ(FindInheritableAttribute(node, "Q")->GetNumber(), 1.0);
    // Found on the starting node itself, so the pointer stays.
    EXPECT_EQ(node, ObjOf(doc, 11));
    for (unsigned start : {12u, 14u}) {
        node = ObjOf(doc, start);
        EXPECT_EQ(FindInheritableAttribute(node, "FT"), nullptr) << start;  // a cycle; a parent that is no dict
        // After a failed search the pointer is back at, or still on, its start; callers can go on
        // using it.
        EXPECT_EQ(node, ObjOf(doc, start));
    }
    node = nullptr;
    try {
        // A null start is an error with an exception, unlike a search that finds nothing.
        FindInheritableAttribute(node, "FT");
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Field is not valid.");
    }
}

TEST(FieldTest, FullNamesOfWidgetsAndUnnamedNodes) {
    PDFDoc doc = OpenForm("[10 0 R 20 0 R]", {{10, "<< /T (x) /FT /Tx /Kids [11 0 R] >>"},
                                             {11, "<< /Parent 10 0 R /Subtype /Widget >>"},
                                             {20, "<< /T (a) /Kids [21 0 R] >>"},
                                             {21, "<< /Parent 20 0 R /Kids [22 0 R] >>"},
                                             {22, "<< /T (b) /FT /Tx /Parent 21 0 R /Kids [23 0 R] >>"},
                                             {23, "<< /Parent 22 0 R /Subtype /Widget >>"},
                                             {24, "<< /T 30 0 R /Parent 25 0 R >>"},
                                             {25, "<< /T 30 0 R >>"},
                                             {30, "(s)"}});
    EXPECT_EQ(Utf8(GetFullFieldName(ObjOf(doc, 10))), "x");
    EXPECT_EQ(Utf8(GetFullFieldName(ObjOf(doc, 11))), "x");
    // Object 21 between "a" and "b" has no /T and is skipped without leaving an empty part or a
    // second dot.
    EXPECT_EQ(Utf8(GetFullFieldName(ObjOf(doc, 23))), "a.b");
    // A node without /T takes the name of the nearest named node above it, whether it is a widget
    // or not.
    EXPECT_EQ(Utf8(GetFullFieldName(ObjOf(doc, 21))), "a");
    // Two nodes sharing one /T object: the second meeting ends the name.
    EXPECT_EQ(Utf8(GetFullFieldName(ObjOf(doc, 24))), "s");
}

TEST(FieldTest, PendingValueComesBeforeV) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (a) /Kids [11 0 R] >>"},
                                       {11, "<< /T (b) /FT /Tx /V (old) /Parent 10 0 R /Kids [12 0 R] >>"},
                                       {12, "<< /Parent 11 0 R /Subtype /Widget >>"},
                                       {13, "<< /T (c) /FT /Tx /V (own) >>"}});
    Field widget(ObjOf(doc, 12));
    // Nothing is queued yet, so GetValue falls back to /V.
    EXPECT_EQ(widget.GetPendingValue(), nullptr);
    EXPECT_EQ(widget.GetValue()->GetAsPDFText(), "old");
    SDF::Str queued("new");
    // Queued under the full name, not under an object: "a" comes from object 10 and "b" from 11.
    // The widget and its field share this name, so both find the entry.
    SetDeferredFieldValue(*doc.GetSDFDoc(), UString("a.b"), &queued);
    ASSERT_NE(widget.GetPendingValue(), nullptr);
    // The pending value now hides the "old" that /V holds.
    EXPECT_EQ(widget.GetValue()->GetAsPDFText(), "new");
    EXPECT_EQ(Field(ObjOf(doc, 11)).GetValue()->GetAsPDFText(), "new");
    EXPECT_EQ(Field(ObjOf(doc, 13)).GetPendingValue(), nullptr);  // another name
    EXPECT_EQ(Field(ObjOf(doc, 13)).GetValue()->GetAsPDFText(), "own");
}

TEST(FieldTest, DefaultValueAndTerminalField) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (a) /FT /Tx /DV (d) /Kids [11 0 R] >>"},
                                       {11, "<< /Parent 10 0 R /Subtype /Widget >>"},
                                       {12, "<< /T (n) /Kids [] >>"},
                                       {13, "<< /Parent 14 0 R >>"},
                                       {14, "<< /Parent 13 0 R /FT /Tx >>"}});
    // Found on the parent, as the widget has no /DV of its own.
    EXPECT_EQ(Field(ObjOf(doc, 11)).GetDefaultValue()->GetAsPDFText(), "d");
    // An invalid field gives null here, where GetType and GetFlag would throw.
    EXPECT_EQ(Field(ObjOf(doc, 12)).GetDefaultValue(), nullptr);  // no /FT: invalid
    EXPECT_EQ(Field(ObjOf(doc, 11)).GetTerminalField().mp_leaf_node, ObjOf(doc, 10));
    EXPECT_EQ(Field(ObjOf(doc, 10)).GetTerminalField().mp_leaf_node, ObjOf(doc, 10));
    EXPECT_EQ(Field(ObjOf(doc, 12)).GetTerminalField().mp_leaf_node, nullptr);  // named but untyped
    // Object 13 does reach an /FT through its parent, but no node of the loop has a name; a
    // terminal field needs both.
    EXPECT_EQ(Field(ObjOf(doc, 13)).GetTerminalField().mp_leaf_node, nullptr);  // a loop without /T
    EXPECT_EQ(Field(nullptr).GetTerminalField().mp_leaf_node, nullptr);
}

}  // namespace
}  // namespace kzr::PDF

// Readers on top of the field handle: option pairs, on-states, quadding,
// maximum length, trigger actions, field-level attributes, the text of a
// value (huge and looping forms included), widgets and their appearances.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "PDF/Annots/FieldTestUtil.h"
#include "PDF/Field.h"
#include "PDF/PDFLimits.h"
#include "PDF/TriggerAction.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

using testing::Objects;
using testing::ObjOf;
using testing::OpenForm;

std::string Utf8(const UString& text) { return text.ConvertToUtf8(); }
UString U(const char* utf8) { return UString::FromStdStringUtf8(utf8); }

// Object 3 in the tests below. The states of /AP /N must refer to a stream, because the on-state
// lookup passes over an entry that is a plain dictionary.
const char kStream[] = "<< /Length LEN >>\nstream\nq Q\nendstream";

TEST(FieldOptTest, ExportAndDisplayValuesOfOptionPairs) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (c) /FT /Ch /Opt [(a) [(e) (Eee)] [(x)] 5] /Kids [11 0 R] >>"},
                                       {11, "<< /Parent 10 0 R /Subtype /Widget >>"}});
    // The handle stands on the nameless widget while /Opt sits on object 10, so each lookup below
    // first has to climb to the named parent.
    const Field widget(ObjOf(doc, 11));
    const struct {
        const char* text;
        const char* export_value;   // for the text as display text
        const char* display_value;  // for the text as export value
    } cases[] = {
        {"Eee", "e", "Eee"},
        {"a", "", "a"},  // a plain string has no separate export value
        {"e", "", "Eee"},
        {"zz", "", "zz"},
        {"x", "", "x"},  // a pair needs two items
    };
    for (const auto& c : cases) {
        // Export lookup goes from the second item of a pair to the first: "Eee" gives "e". A text
        // that is no pair's second item gives an empty string, which is how "not found" and "no
        // separate export value" look alike here.
        EXPECT_EQ(Utf8(widget.GetOptExportValue(U(c.text))), c.export_value) << c.text;
        // Display lookup runs the other way, "e" to "Eee", and hands an unmatched text back
        // unchanged, so "zz" stays "zz" instead of becoming empty.
        EXPECT_EQ(Utf8(widget.GetOptDisplayValue(U(c.text))), c.display_value) << c.text;
    }
    ASSERT_NE(widget.GetOpt(), nullptr);
    // The size counts raw entries: the one-item pair [(x)] and the number 5 are included although
    // neither lookup can match them.
    EXPECT_EQ(widget.GetOpt()->Size(), 4u);
}

TEST(FieldOptTest, OptIsNotInheritedAndMustBeAnArray) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (p) /FT /Ch /Opt [(a)] /Kids [11 0 R] >>"},
                                       {11, "<< /T (k) /Parent 10 0 R >>"},
                                       {12, "<< /T (n) /FT /Ch /Opt (a) >>"},
                                       {13, "<< /Subtype /Widget /FT /Ch >>"},
                                       {14, "<< /Parent 15 0 R >>"},
                                       {15, "<< /Parent 14 0 R >>"}});
    EXPECT_EQ(Field(ObjOf(doc, 11)).GetOpt(), nullptr);  // the named kid's own, which it lacks
    // A missing /Opt is not an error for the display lookup; the text comes back as it was given.
    EXPECT_EQ(Utf8(Field(ObjOf(doc, 11)).GetOptDisplayValue(U("a"))), "a");
    {
        // The braces limit the capture to this one lookup.
        Common::WarningCapture warnings;
        EXPECT_EQ(Field(ObjOf(doc, 12)).GetOpt(), nullptr);
        EXPECT_TRUE(warnings.Contains("Optional Opt object is not an array"));
    }
    // No named node and no parent left: the missing-key failure.
    try {
        Field(ObjOf(doc, 13)).GetOpt();
        // FAIL() records the failure and returns from the test body, so without an exception the
        // checks below do not run either.
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        // Looks for the key's name within the message, so its other wording may change without
        // breaking the test.
        EXPECT_NE(std::string(e.GetMessage()).find("Parent"), std::string::npos) << e.GetMessage();
    }
    // Objects 14 and 15 are each other's parent. Unlike object 13, which runs out of parents and
    // throws, a loop gives null.
    EXPECT_EQ(Field(ObjOf(doc, 14)).GetOpt(), nullptr);  // a loop ends
}

TEST(FieldReaderTest, OnStateNames) {
    const struct {
        const char* normal;
        const char* on;
    } cases[] = {
        {"<< /Off 3 0 R /On 3 0 R >>", "On"},
        {"<< /OFF 3 0 R /1 3 0 R >>", "1"},
        {"<< /Off 3 0 R >>", "Yes"},
        {"<< /A << /X 1 >> /B 3 0 R /Off 3 0 R >>", "B"},  // a dictionary is no appearance
        {"<< /oFf 3 0 R /Offx 3 0 R >>", "Offx"},
        {"3 0 R", "Yes"},
        {"<< >>", "Yes"},
    };
    for (const auto& c : cases) {
        PDFDoc doc = OpenForm("[]", {{10, std::string("<< /AP << /N ") + c.normal + " >> >>"}, {3, kStream}});
        // The name must differ from "Off" as a whole and in any letter case: "OFF" and "oFf" are
        // passed over, "Offx" is taken. When no entry qualifies, or /N is itself a stream and so
        // has no named states, the answer falls back to "Yes".
        EXPECT_EQ(GetOnStateName(ObjOf(doc, 10)), c.on) << c.normal;
    }
    // A null annotation takes the same fallback instead of failing.
    EXPECT_EQ(GetOnStateName(nullptr), "Yes");
}

TEST(FieldReaderTest, JustificationAndMaxLen) {
    const struct {
        const char* entries;  // of the field, which has one widget kid
        const char* kid;
        int q;
        Int32 max_len;
    } cases[] = {
        {"/Q 1.9", "", 1, -1},
        {"/Q 2", "", 2, -1},
        {"/Q 3", "", 0, -1},
        {"/Q -1", "", 0, -1},
        {"/Q (1)", "", 0, -1},
        {"/MaxLen 12", "/MaxLen 4", 0, 12},
        {"", "/MaxLen 4", 0, 4},  // on the first widget only
        {"/MaxLen (10)", "", 0, -1},
        {"/MaxLen 7.8", "", 0, 7},
        {"/MaxLen 99999999999", "", 0, 2147483647},
    };
    for (const auto& c : cases) {
        PDFDoc doc = OpenForm("[10 0 R]",
                              {{10, std::string("<< /T (t) /FT /Tx ") + c.entries + " /Kids [11 0 R] >>"},
                               {11, std::string("<< /Parent 10 0 R /Subtype /Widget ") + c.kid + " >>"}});
        // Asked of the widget, answered from its parent. The number is truncated before use, so
        // 1.9 gives 1; values outside 0 to 2 and a /Q that is no number give 0.
        EXPECT_EQ(Field(ObjOf(doc, 11)).GetJustification(), c.q) << c.entries;
        // The field's own entry wins, 12 over the widget's 4, and the widget counts just when the
        // field has none. 7.8 is truncated to 7, 99999999999 is held at the largest Int32, and -1
        // means no usable limit.
        EXPECT_EQ(Field(ObjOf(doc, 10)).GetMaxLen(), c.max_len) << c.entries << " " << c.kid;
    }
    // Inherited from above the field.
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (p) /MaxLen 9 /Q 2 /Kids [11 0 R] >>"},
                                       {11, "<< /T (t) /FT /Tx /Parent 10 0 R >>"},
                                       {12, "<< /Subtype /Widget >>"}});
    EXPECT_EQ(Field(ObjOf(doc, 11)).GetMaxLen(), 9);
    EXPECT_EQ(Field(ObjOf(doc, 11)).GetJustification(), 2);
    EXPECT_EQ(Field(ObjOf(doc, 12)).GetMaxLen(), -1);  // no actual field
    EXPECT_EQ(Field(nullptr).GetMaxLen(), -1);
}

TEST(TriggerActionTest, TriggerNumbersAndTheirKeys) {
    // The key of trigger n is at index n - 1, since trigger 0 has no key in /AA. "C" stands at
    // both 12 and 16, so two trigger numbers lead to the same entry.
    const char* keys[] = {"E", "X", "D", "U", "Fo", "Bl", "PO", "PC", "PV", "PI", "O",
                          "C", "K", "F", "V", "C",  "WC", "WS", "DS", "WP", "DP"};
    std::string aa;
    // Each action carries its own key as /N, so the action that comes back tells which key was
    // read. "C" is written twice with the same content, so it does not matter which of the two is
    // kept.
    for (const char* key : keys) aa += std::string("/") + key + " << /S /Named /N /" + key + " >> ";
    PDFDoc doc = OpenForm("[]", {{10, "<< /A << /S /Named /N /Act >> /AA << " + aa + " >> >>"},
                                 {11, "<< /AA 5 >>"},
                                 {12, "[1]"}});
    SDF::Obj* dict = ObjOf(doc, 10);
    // Turns a missing action into "-", so that a failed lookup shows up as a mismatch and not as a
    // null dereference.
    auto named = [](SDF::Obj* action) {
        return action ? std::string(action->FindObj(SDF::Name("N"))->GetName()) : std::string("-");
    };
    // Trigger 0 is the one that reads /A; the loop below covers the numbers that go to /AA.
    EXPECT_EQ(named(GetAnnotTriggerAction(dict, 0)), "Act");
    for (int trigger = 1; trigger <= 21; ++trigger) {
        EXPECT_EQ(named(GetAnnotTriggerAction(dict, trigger)), keys[trigger - 1]) << trigger;
        EXPECT_STREQ(GetTriggerKey(trigger), keys[trigger - 1]);
    }
    // The valid range is 0 to 21; numbers on either side of it give null without an exception.
    for (int trigger : {-1, 22, 100}) EXPECT_EQ(GetAnnotTriggerAction(dict, trigger), nullptr) << trigger;
    EXPECT_EQ(GetAnnotTriggerAction(ObjOf(doc, 11), 13), nullptr);  // /AA that is no dictionary
    // Object 12 is an array, so there is no dictionary to look in.
    EXPECT_EQ(GetAnnotTriggerAction(ObjOf(doc, 12), 0), nullptr);
    EXPECT_EQ(GetAnnotTriggerAction(ObjOf(doc, 40), 0), nullptr);  // a free entry
    EXPECT_EQ(GetAnnotTriggerAction(nullptr, 0), nullptr);
}

TEST(TriggerActionTest, FieldTriggersComeFromTheNearestNodeThatHasThem) {
    PDFDoc doc = OpenForm("[10 0 R]",
                          {{10, "<< /T (a) /FT /Tx /AA << /K 20 0 R /C 21 0 R >> /Kids [11 0 R] >>"},
                           {11, "<< /Parent 10 0 R /Subtype /Widget /AA << /K 22 0 R >> /A 23 0 R >>"},
                           {12, "<< /Parent 13 0 R >>"},
                           {13, "<< /Parent 12 0 R >>"},
                           {20, "<< /S /JavaScript /JS (k) >>"},
                           {21, "<< /S /JavaScript /JS (c) >>"},
                           {22, "<< /S /JavaScript /JS (wk) >>"},
                           {23, "<< /S /URI /URI (u) >>"}});
    const Field widget(ObjOf(doc, 11));
    // The widget's own /K (object 22) hides the one of its parent (object 20).
    EXPECT_EQ(widget.GetTriggerAction(e_action_trigger_keystroke), ObjOf(doc, 22));
    // The search goes key by key: the widget has an /AA but no /C in it, so the walk continues to
    // the parent's /AA and does not stop at the first /AA it meets.
    EXPECT_EQ(widget.GetTriggerAction(e_action_trigger_calculate), ObjOf(doc, 21));
    EXPECT_EQ(widget.GetTriggerAction(12), ObjOf(doc, 21));  // the other number of "C"
    EXPECT_EQ(widget.GetTriggerAction(e_action_trigger_activate), ObjOf(doc, 23));
    EXPECT_EQ(widget.GetTriggerAction(e_action_trigger_validate), nullptr);
    EXPECT_EQ(Field(ObjOf(doc, 12)).GetTriggerAction(e_action_trigger_format), nullptr);  // a loop ends

    // The field level: the widget's own /AA does not count.
    EXPECT_EQ(GetFieldAdditionalAction(ObjOf(doc, 11), "K"), ObjOf(doc, 20));
    EXPECT_EQ(GetFieldAdditionalAction(ObjOf(doc, 10), "C"), ObjOf(doc, 21));
    EXPECT_EQ(GetFieldAdditionalAction(ObjOf(doc, 10), "V"), nullptr);
    // The widget has no /T, so the lookup starts from its named parent, which holds /FT.
    EXPECT_EQ(FindFieldLevelAttribute(ObjOf(doc, 11), "FT")->GetName(), std::string("Tx"));
    EXPECT_EQ(FindFieldLevelAttribute(ObjOf(doc, 23), "S"), nullptr);  // no /T, no parent
    EXPECT_EQ(FindFieldLevelAttribute(ObjOf(doc, 12), "S"), nullptr);
}

// A zlib stream of n zero bytes.
std::string Zeros(std::size_t n) {
    const std::string data(n, '\0');
    // compressBound gives the worst-case size, so the buffer is large enough for any input of n
    // bytes. compress2 takes this capacity in size and leaves the written length there, which the
    // resize below needs to drop the unused tail.
    uLongf size = compressBound(static_cast<uLong>(n));
    std::string out(size, '\0');
    // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns a string.
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
                        static_cast<uLong>(n), 9),
              Z_OK);
    out.resize(size);
    return out;
}

// The value is a std::string and not a pointer because the UTF-16 stream holds NUL bytes; it is
// built with an explicit length, as a copy from the bare pointer would end at the first NUL.
struct ValueTextCase {
    const char* what;
    const char* field;  // entries of field 10
    std::string value;  // object 20
    const char* text;
};

// A stream of UTF-16 text with its byte-order mark (NULs inside).
const char kUtf16Stream[] = "<< /Length LEN >>\nstream\n\xFE\xFF\x00h\x00\xE9\nendstream";

TEST(FieldValueTextTest, TextOfValuesByFieldType) {
    const ValueTextCase cases[] = {
        {"check box name", "/FT /Btn", "/On", "On"},
        {"check box string", "/FT /Btn", "(On)", "Off"},
        {"radio name", "/FT /Btn /Ff 32768", "/Choice1", "Choice1"},
        {"push button", "/FT /Btn /Ff 65536", "/On", ""},
        {"text string", "/FT /Tx", "(hello)", "hello"},
        {"text UTF-16", "/FT /Tx", "<FEFF00E9>", "\xC3\xA9"},
        {"text stream UTF-16", "/FT /Tx",
         std::string(kUtf16Stream, sizeof kUtf16Stream - 1), "h\xC3\xA9"},
        {"text stream PDFDoc", "/FT /Tx", "<< /Length LEN >>\nstream\nline\nendstream", "line"},
        {"text number", "/FT /Tx", "5", ""},
        {"choice pair", "/FT /Ch /Opt [(a) [(b) (Bee)]]", "(b)", "Bee"},
        {"choice plain", "/FT /Ch /Opt [(a) [(b) (Bee)]]", "(a)", "a"},
        {"choice unknown", "/FT /Ch /Opt [(a)]", "(z)", "z"},
        {"choice without /Opt", "/FT /Ch", "(z)", "z"},
        {"multi-selection", "/FT /Ch /Opt [[(a) (A)] (b) [(c) (C)]]", "[(a) (b) (c)]", "A\nb\nC"},
        {"multi-selection with a number", "/FT /Ch", "[(a) 1 (c)]", "a\n\nc"},
        {"choice name", "/FT /Ch", "/a", ""},
        {"signature", "/FT /Sig", "(x)", ""},
        {"unknown type", "/FT /Zz", "(x)", ""},
    };
    for (const ValueTextCase& c : cases) {
        // The value is object 20 and is not linked from the field, so the text depends on the
        // value handed in and on the field's type and /Opt.
        PDFDoc doc = OpenForm("[10 0 R]", {{10, std::string("<< /T (f) ") + c.field + " >>"}, {20, c.value}});
        // The type decides which kinds of object count: a check box takes a name and turns a
        // string into "Off", while a choice takes a string and gives nothing for a name. In a
        // multi-selection an unusable item keeps its line, so [(a) 1 (c)] becomes "a", an empty
        // line, "c".
        EXPECT_EQ(Utf8(FieldValueToText(Field(ObjOf(doc, 10)), ObjOf(doc, 20))), c.text) << c.what;
        // Null gives an empty text for every type in the table, even for the check box that
        // answers "Off" to a string.
        EXPECT_EQ(Utf8(FieldValueToText(Field(ObjOf(doc, 10)), nullptr)), "") << c.what;
    }
}

TEST(FieldValueTextTest, AStreamThatInflatesBeyondTheBoundIsCut) {
    // The stream inflates to 100000 bytes more than the bound, while the compressed form in the
    // document stays small.
    const std::size_t inflated = static_cast<std::size_t>(kMaxFieldValueStreamBytes) + 100000;
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (f) /FT /Tx >>"},
                                       {20, "<< /Length LEN /Filter /FlateDecode >>\nstream\n" + Zeros(inflated) +
                                                "\nendstream"},
                                       // Claims far more than it holds.
                                       {21, "<< /Length 4000000000 >>\nstream\nabc\nendstream"}});
    Common::WarningCapture warnings;
    const UString text = FieldValueToText(Field(ObjOf(doc, 10)), ObjOf(doc, 20));
    // The zero bytes carry no byte-order mark and turn into one character each, so the text length
    // equals the number of bytes kept.
    EXPECT_EQ(static_cast<UInt64>(text.GetLength()), kMaxFieldValueStreamBytes);
    EXPECT_TRUE(warnings.Contains("Field value stream cut"));
    // At most what the file holds.
    const UString short_text = FieldValueToText(Field(ObjOf(doc, 10)), ObjOf(doc, 21));
    // A loose upper limit: it shows that the claimed length of 4000000000 is not believed, without
    // fixing the exact text.
    EXPECT_LT(short_text.GetLength(), 1 << 20);
}

TEST(FieldValueTextTest, ChoiceDisplayTextComparesBytes) {
    PDFDoc doc = OpenForm("[]", {{10, "[(a) [(b) (Bee)] [(b) (Second)] [<FEFF0061> (Wide)] [(c)] [1 (One)]]"},
                                 {11, "(b)"},
                                 {12, "(a)"},
                                 {13, "<FEFF0061>"},
                                 {14, "/b"},
                                 {15, "(c)"}});
    SDF::Obj* opt = ObjOf(doc, 10);
    EXPECT_EQ(Utf8(GetChoiceDisplayText(ObjOf(doc, 11), opt)), "Bee");   // the first pair
    EXPECT_EQ(Utf8(GetChoiceDisplayText(ObjOf(doc, 12), opt)), "a");     // a plain string ends the walk
    EXPECT_EQ(Utf8(GetChoiceDisplayText(ObjOf(doc, 13), opt)), "Wide");  // same text, other bytes: its pair
    EXPECT_EQ(Utf8(GetChoiceDisplayText(ObjOf(doc, 14), opt)), "");      // no string
    // The pair [(c)] has no second item to show, so the value's own text is the answer.
    EXPECT_EQ(Utf8(GetChoiceDisplayText(ObjOf(doc, 15), opt)), "c");
    EXPECT_EQ(Utf8(GetChoiceDisplayText(ObjOf(doc, 11), ObjOf(doc, 12))), "b");  // /Opt no array
    EXPECT_EQ(Utf8(GetChoiceDisplayText(nullptr, opt)), "");
}

TEST(FieldWidgetsTest, WidgetsOfFieldsAndOfWidgets) {
    PDFDoc doc = OpenForm("[10 0 R 20 0 R]",
                          {{10, "<< /T (a) /FT /Tx /Kids [11 0 R 12 0 R 13 0 R null 5] >>"},
                           {11, "<< /Parent 10 0 R /Subtype /Widget /AP << /N 3 0 R >> >>"},
                           {12, "<< /T (sub) /Parent 10 0 R >>"},
                           {13, "<< /Parent 10 0 R /Subtype /Widget /AP << /N 3 0 R >> >>"},
                           {20, "<< /T (m) /FT /Btn /Subtype /Widget /AP << /N 3 0 R >> >>"},
                           {21, "<< /T (n) /Kids [11 0 R] >>"},
                           {3, kStream}});
    // Object 12 is left out because its own /T makes it a field of its own, and the null and the
    // number 5 in /Kids are no dictionaries. The order follows /Kids.
    const std::vector<SDF::Obj*> two{ObjOf(doc, 11), ObjOf(doc, 13)};
    EXPECT_EQ(Field(ObjOf(doc, 10)).GetWidgets(), two);
    EXPECT_EQ(Field(ObjOf(doc, 13)).GetWidgets(), two);  // a widget and its siblings
    EXPECT_EQ(Field(ObjOf(doc, 20)).GetWidgets(), std::vector<SDF::Obj*>{ObjOf(doc, 20)});
    EXPECT_TRUE(Field(ObjOf(doc, 21)).GetWidgets().empty());  // no /FT: invalid
    EXPECT_TRUE(Field(nullptr).GetWidgets().empty());

    // Called on the field, this reaches the widgets below it.
    Field(ObjOf(doc, 10)).EraseAppearances();
    EXPECT_EQ(ObjOf(doc, 11)->FindObj(SDF::Name("AP")), nullptr);
    EXPECT_EQ(ObjOf(doc, 13)->FindObj(SDF::Name("AP")), nullptr);
    // Object 20 belongs to another field and keeps its appearance.
    EXPECT_NE(ObjOf(doc, 20)->FindObj(SDF::Name("AP")), nullptr);
}

}  // namespace
}  // namespace kzr::PDF

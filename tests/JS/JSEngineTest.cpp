// Form scripts of a document and the value updates that run them: the
// direct path with scripts off, the keystroke, validate, format and
// calculate events with scripts on, the values and widget flags the
// scripts change, document scripts, the fatal-error and limit paths, the
// two configuration failures, and the form description as Python's json
// module reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "Filters/ExtBufInputFilter.h"
#include "JS/JSEngine.h"
#include "JS/JSLimits.h"
#include "JS/JsonPDFInfoExport.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AnnotationContext.h"
#include "PDF/Annots/FieldTestUtil.h"
#include "PDF/Annots/PythonJsonTestUtil.h"
#include "PDF/FormScripts.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SaveTestUtil.h"
#include "SDF/Str.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "duktape.h"

namespace kzr::JS {
namespace {

using Objects = std::map<unsigned, std::string>;
using PDF::testing::ObjOf;

// A form on one page: the fields given (numbers from 10) and the widgets
// listed on the page; with a document script when one is given.
PDF::PDFDoc OpenScriptForm(const std::string& fields, const std::string& annots, Objects objects,
                           const std::string& doc_script = "", const std::string& form_extra = "") {
    // The script is pasted into a PDF literal string, so its parentheses must be balanced or
    // escaped by the caller. Objects 1, 2, 3 and, with a document script, 90 are written here and
    // replace entries the caller gave under those numbers.
    std::string names;
    if (!doc_script.empty()) {
        names = " /Names << /JavaScript << /Names [(init) 90 0 R] >> >>";
        objects[90] = "<< /S /JavaScript /JS (" + doc_script + ") >>";
    }
    // form_extra lands inside the AcroForm dictionary, which is where a test puts its calculation
    // order, /CO.
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields " + fields + " " + form_extra + " >>" + names +
                 " >>";
    objects[2] = "<< /Type /Pages /Count 1 /Kids [3 0 R] >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots " + annots + " >>";
    return PDF::testing::OpenObjects(objects);
}

// A text field and widget in one dictionary, with more entries.
std::string TextField(const char* name, const std::string& extra = "") {
    // The extra text goes in last and unchanged, so it can add /V, /F or /AA. The name is also
    // pasted as it is and follows the escape rules of PDF strings.
    return std::string("<< /FT /Tx /T (") + name + ") /Type /Annot /Subtype /Widget /Rect [0 0 50 20] /P 3 0 R " +
           extra + " >>";
}

// Nothing is escaped here. The PDF parser removes one level of backslashes, so a C++ literal with
// \\( reaches the engine as a plain parenthesis.
std::string JsAction(const std::string& script) { return "<< /S /JavaScript /JS (" + script + ") >>"; }

std::string TextOf(SDF::Obj* obj) {
    if (!obj) return "<none>";
    SDF::Obj* r = obj->Resolve(true);
    if (r->IsName()) return std::string("/") + r->GetName();
    if (r->IsString()) return r->GetAsPDFText();
    return "<other>";
}

// Reads /V from object n itself, so tests pass the number of the field and not that of a separate
// widget under it.
std::string ValueOf(PDF::PDFDoc& doc, UInt32 n) { return TextOf(ObjOf(doc, n)->FindObj(SDF::Name("V"))); }

// Keeps the order of the result, because several tests check the order in which fields were
// changed and not just which ones.
std::vector<UInt32> Numbers(const FieldUpdateResult& r) {
    std::vector<UInt32> out;
    for (const PDF::Field& f : r.fields) out.push_back(f.GetSDFObj()->GetObjNum());
    return out;
}

// The system-wide setting on and the hooks installed for the test; both
// as before after it.
class FormScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hooks are read before InstallFormScriptHooks replaces them; the other way round
        // TearDown would put the test's own hooks back.
        m_hooks = PDF::GetFormScriptHooks();
        InstallFormScriptHooks();
        PDF::SetFormScriptsEnabled(true);
        m_time = GetScriptTimeLimitMs();
        // Half a second is enough for ordinary scripts and keeps the tests with endless loops
        // short.
        SetScriptTimeLimitMs(500);
    }
    void TearDown() override {
        // The setting is shared by the whole process, and the FormScriptsOff tests expect to find
        // it off.
        PDF::SetFormScriptsEnabled(false);
        PDF::SetFormScriptHooks(m_hooks);
        SetScriptTimeLimitMs(m_time);
    }

    // Runs one update as a host would, with scripts allowed unless another mode is given. What it
    // returns lists the changed fields; an empty list means that the value was refused or nothing
    // changed.
    FieldUpdateResult Set(PDF::PDFDoc& doc, UInt32 n, const char* text, int mode = e_with_scripts) {
        return SetFieldValueFromUString(PDF::Field(ObjOf(doc, n)), UString::FromStdStringUtf8(text), mode);
    }

private:
    const PDF::FormScriptHooks* m_hooks = nullptr;
    UInt32 m_time = 0;
};

// Even with e_with_scripts the system-wide setting decides. Field 10 would become X if its
// validate script ran, and field 11 would get 7 from its calculation; neither happens.
TEST(FormScriptsOff, ValuesAreSetDirectlyAndNoContextIsMade) {
    ASSERT_FALSE(PDF::GetFormScriptsEnabled());
    PDF::PDFDoc doc = OpenScriptForm("[10 0 R 11 0 R]", "[10 0 R 11 0 R]",
                                     {{10, TextField("a", "/AA << /V " + JsAction("event.value = 'X';") + " >>")},
                                      {11, TextField("t", "/AA << /C " + JsAction("event.value = 7;") + " >>")}},
                                     "var ran = 1;");
    const FieldUpdateResult r =
        SetFieldValueFromUString(PDF::Field(ObjOf(doc, 10)), UString::FromStdStringUtf8("hello"), e_with_scripts);
    EXPECT_EQ(ValueOf(doc, 10), "hello");
    EXPECT_EQ(ValueOf(doc, 11), "<none>");
    EXPECT_EQ(Numbers(r), std::vector<UInt32>{10});
    // With no context record there was also no place for the document script to run.
    EXPECT_EQ(FindContextRecord(*doc.GetSDFDoc()), nullptr);
    // The same value again changes nothing.
    EXPECT_TRUE(SetFieldValueFromUString(PDF::Field(ObjOf(doc, 10)), UString::FromStdStringUtf8("hello"), 0)
                    .fields.empty());
    // The format event gives the display value.
    EXPECT_EQ(RunFormatEvent(PDF::Field(ObjOf(doc, 10))).ConvertToUtf8(), "hello");
}

TEST(FormScriptsOff, ButtonStatesFromText) {
    PDF::PDFDoc doc = OpenScriptForm(
        "[10 0 R 11 0 R]", "[10 0 R]",
        {{10, "<< /FT /Btn /T (c) /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /V /On /AS /On "
              "/AP << /N << /On 20 0 R /Off 20 0 R >> >> >>"},
         {11, "<< /FT /Btn /Ff 65536 /T (p) >>"},
         {20, "<< /Length 0 >>\nstream\n\nendstream"}});
    const PDF::Field check(ObjOf(doc, 10));
    for (const char* off : {"OFF", "off", "oFf"}) {
        SCOPED_TRACE(off);
        // Turns the box on first, so that each spelling has a state to change; after the first
        // pass it would already be off.
        SetFieldValueFromUString(check, UString::FromStdStringUtf8("On"), e_direct);
        SetFieldValueFromUString(check, UString::FromStdStringUtf8(off), e_direct);
        EXPECT_EQ(ValueOf(doc, 10), "/Off");
        // The appearance state has to follow the value, or the widget would still be drawn as
        // checked. The name stored is /Off whatever the case of the text.
        EXPECT_EQ(TextOf(ObjOf(doc, 10)->FindObj(SDF::Name("AS"))), "/Off");
    }
    // No state name is passed here: true ends up as /On, the state other than Off in the field's
    // /AP /N.
    SetCheckFieldValue(check, true);
    EXPECT_EQ(ValueOf(doc, 10), "/On");
    SetCheckFieldValue(check, false);
    EXPECT_EQ(ValueOf(doc, 10), "/Off");
    // A push button takes no value.
    EXPECT_TRUE(SetFieldValueFromUString(PDF::Field(ObjOf(doc, 11)), UString::FromStdStringUtf8("x"), 1).fields.empty());
    EXPECT_EQ(ValueOf(doc, 11), "<none>");
}

// Setting a to 4 makes the sum 4 + 2.5 = 6.5. In floating point 0.1 + 0.2 is 0.30000000000000004,
// and the stored text must be 0.3. Entry 99 of the calculation order names no object of the file
// and must not stop the other two.
TEST_F(FormScriptTest, CalculationsStoreRoundedNumbersAndReportEveryChangedField) {
    PDF::PDFDoc doc = OpenScriptForm(
        "[10 0 R 11 0 R 12 0 R 13 0 R]", "[10 0 R 11 0 R 12 0 R 13 0 R]",
        {{10, TextField("a", "/V (1)")},
         {11, TextField("b", "/V (2.5)")},
         {12, TextField("sum", "/AA << /C " + JsAction("AFSimple_Calculate\\(\"SUM\", [\"a\", \"b\"]\\);") + " >>")},
         {13, TextField("tenths", "/AA << /C " + JsAction("event.value = 0.1 + 0.2; this.pageNum = 4;") + " >>")}},
        "var loaded = true;", "/CO [13 0 R 12 0 R 99 0 R]");
    // The calculation order lists 13 before 12, the reverse of the field list, so the result shows
    // which of the two is followed.
    const FieldUpdateResult r = Set(doc, 10, "4");
    EXPECT_EQ(ValueOf(doc, 10), "4");
    EXPECT_EQ(ValueOf(doc, 12), "6.5");
    EXPECT_EQ(ValueOf(doc, 13), "0.3");
    // The calculation order: the set field first, then as the scripts changed them.
    EXPECT_EQ(Numbers(r), (std::vector<UInt32>{10, 13, 12}));
    EXPECT_EQ(r.requested_page, 4);
    // The next update sees the new values (and the calculation asks for
    // the page again).
    const FieldUpdateResult again = Set(doc, 11, "10");
    // 4 from the first update plus the new 10: the sum has to read the values as they are now, not
    // those from when the form was loaded.
    EXPECT_EQ(ValueOf(doc, 12), "14");
    EXPECT_EQ(again.requested_page, 4);
}

// In /F, 2 is Hidden, 4 is Print and 32 is NoView. Widget 15 starts with 6 (Hidden and Print) and
// widget 16 with 36 (Print and NoView), so clearing Print alone would not be enough to pass for
// either.
TEST_F(FormScriptTest, DisplayNoPrintClearsPrintOnEveryWidget) {
    PDF::PDFDoc doc = OpenScriptForm(
        "[10 0 R 14 0 R]", "[10 0 R 15 0 R 16 0 R]",
        {{10, TextField("a", "/AA << /V " + JsAction("this.getField\\('d'\\).display = display.noPrint;") + " >>")},
         {14, "<< /FT /Tx /T (d) /Kids [15 0 R 16 0 R] >>"},
         {15, "<< /Type /Annot /Subtype /Widget /Parent 14 0 R /Rect [0 0 9 9] /F 6 >>"},
         {16, "<< /Type /Annot /Subtype /Widget /Parent 14 0 R /Rect [9 0 19 9] /F 36 >>"}});
    const FieldUpdateResult r = Set(doc, 10, "go");
    for (UInt32 n : {15u, 16u}) {
        SCOPED_TRACE(n);
        const PDF::Annot w(ObjOf(doc, n));
        EXPECT_FALSE(w.GetFlag(PDF::Annot::e_print));
        EXPECT_FALSE(w.GetFlag(PDF::Annot::e_hidden));
        EXPECT_FALSE(w.GetFlag(PDF::Annot::e_no_view));
    }
    // In the order the scripts changed them: the display before the value.
    EXPECT_EQ(Numbers(r), (std::vector<UInt32>{14, 10}));
    // display.hidden (1) sets NoView and Print.
    SDF::Obj* v = ObjOf(doc, 10)->FindObj(SDF::Name("AA"))->FindObj(SDF::Name("V"));
    // This string object takes the script directly and not through the PDF parser, so the
    // parentheses carry no backslashes.
    v->Put(SDF::Name("JS"), new SDF::Str("this.getField('d').display = display.hidden;"));
    // The dictionary was edited behind the engine's back, so the form description is renewed
    // before the next update is to run the new script.
    UpdateJSFormDescription(*doc.GetSDFDoc());
    // Uses another text than before, so that the update is a real change.
    Set(doc, 10, "again");
    const PDF::Annot w(ObjOf(doc, 15));
    // The widget had none of the three flags after noPrint, so both flags seen here were set by
    // this second script.
    EXPECT_TRUE(w.GetFlag(PDF::Annot::e_print));
    EXPECT_TRUE(w.GetFlag(PDF::Annot::e_no_view));
    EXPECT_FALSE(w.GetFlag(PDF::Annot::e_hidden));
}

TEST_F(FormScriptTest, QpdfReadsTheScriptedValuesAndFlags) {
    KZR_REQUIRE_TOOL("qpdf");
    PDF::PDFDoc doc = OpenScriptForm(
        "[10 0 R 11 0 R 14 0 R]", "[10 0 R 11 0 R 15 0 R 16 0 R]",
        {{10, TextField("a", "/F 4")},
         {11, TextField("twice", "/F 4 /AA << /C " + JsAction("event.value = 2 * getField\('a'\).value;") + " >>")},
         {14, "<< /FT /Tx /T (d) /AA << /C " +
                  JsAction("this.getField\('d'\).display = display.noPrint; event.value = 'shown';") +
                  " >> /Kids [15 0 R 16 0 R] >>"},
         {15, "<< /Type /Annot /Subtype /Widget /Parent 14 0 R /P 3 0 R /Rect [0 0 9 9] /F 6 >>"},
         {16, "<< /Type /Annot /Subtype /Widget /Parent 14 0 R /P 3 0 R /Rect [9 0 19 9] /F 4 >>"}},
        "var ready = 1;");
    // Field 11 calculates 2 * 0.7 = 1.4. The form has no /CO entry, yet both calculations are
    // expected to run.
    Set(doc, 10, "0.7");
    // The saved file is read by qpdf, so the check does not depend on this library's own reader.
    // There is one row per widget, hence d twice, and its flags 6 and 4 have both become 0. The u:
    // prefix is how qpdf's JSON marks a text string.
    EXPECT_EQ(PDF::testing::SavedQpdfFieldRows(
                  doc, "f['fullname']+'='+str(f['value'])+' '+str(f['annotation']['annotationflags'])"),
              (std::vector<std::string>{"a=u:0.7 4", "d=u:shown 0", "d=u:shown 0", "twice=u:1.4 4"}));
}

TEST_F(FormScriptTest, KeystrokeRejectsAndValidateChangesTheValue) {
    PDF::PDFDoc doc = OpenScriptForm(
        "[10 0 R 11 0 R]", "[10 0 R 11 0 R]",
        {{10, TextField("k", "/V (old) /AA << /K " +
                                 JsAction("if \\(event.willCommit && event.value == 'bad'\\) event.rc = false;") +
                                 " >>")},
         {11, TextField("v", "/AA << /V " + JsAction("event.value = String\\(event.value\\).toUpperCase\\(\\);") +
                                 " >>")}},
        // Without a document script, a context or a validate script the
        // value would be set directly.
        "var ready = 1;");
    // The script sets rc to false for this text, so the update reports no field and the old value
    // stays.
    EXPECT_TRUE(Set(doc, 10, "bad").fields.empty());
    EXPECT_EQ(ValueOf(doc, 10), "old");
    EXPECT_EQ(Numbers(Set(doc, 10, "good")), std::vector<UInt32>{10});
    EXPECT_EQ(ValueOf(doc, 10), "good");
    Set(doc, 11, "abc");
    EXPECT_EQ(ValueOf(doc, 11), "ABC");
    // Merged field values reach the scripts through the form-script hook.
    PDF::FieldValueMap merged{{"v", "xyz"}};
    // The map is keyed by field name. XYZ in capitals shows that the validate script ran on the
    // merged value; a direct write would have left xyz.
    PDF::WidgetContext().UpdateWidgetFromValues(*doc.GetSDFDoc(), ObjOf(doc, 11), merged);
    EXPECT_EQ(ValueOf(doc, 11), "XYZ");

    // The keystroke event on its own, not committing: the script's change
    // and rc come back.
    PDF::Field field(ObjOf(doc, 10));
    SDF::Obj* k = ObjOf(doc, 10)->FindObj(SDF::Name("AA"))->FindObj(SDF::Name("K"));
    // The new script answers through both members that come back: the change in capitals, and an
    // rc that is true only if the selection end arrived as 2.
    k->Put(SDF::Name("JS"), new SDF::Str("event.change = event.change.toUpperCase(); event.rc = event.selEnd == 2;"));
    UpdateJSFormDescription(*doc.GetSDFDoc());
    KeystrokeData data;
    data.name = UString::FromStdStringUtf8("k");
    data.value = UString::FromStdStringUtf8("go");
    data.change = UString::FromStdStringUtf8("x");
    // Equal start and end mean a caret without a selection, here behind the two characters of
    // "go", where the x is being typed.
    data.sel_start = 2;
    data.sel_end = 2;
    OwnedJsonDom result;
    // The result stays in its JSON form here; ParseEventResult then picks rc and change out of it.
    RunKeystrokeEvent(result, field, data, false);
    const EventResult e = ParseEventResult(result.dom);
    EXPECT_TRUE(e.rc);
    EXPECT_EQ(e.change.ConvertToUtf8(), "X");
}

// The stored value and the text shown differ: -1234.5 has two decimals, grouping, a leading dollar
// sign and parentheses in place of the minus, and 0.125 times 100 gives 12.5%. The date is stored
// year first and still understood. A field without a format script gives its value.
TEST_F(FormScriptTest, FormatEventGivesTheScriptsText) {
    PDF::PDFDoc doc = OpenScriptForm(
        "[10 0 R 11 0 R 12 0 R 13 0 R]", "[10 0 R 11 0 R 12 0 R 13 0 R]",
        {{10, TextField("n", "/V (-1234.5) /AA << /F " + JsAction("AFNumber_Format\\(2, 0, 2, 0, \"$\", true\\);") +
                                 " >>")},
         {11, TextField("p", "/V (0.125) /AA << /F " + JsAction("AFPercent_Format\\(1, 0\\);") + " >>")},
         {12, TextField("d", "/V (2024-03-05) /AA << /F " + JsAction("AFDate_FormatEx\\(\"mmm d, yyyy\"\\);") +
                                 " >>")},
         {13, TextField("plain", "/V (as is)")}});
    EXPECT_EQ(RunFormatEvent(PDF::Field(ObjOf(doc, 10))).ConvertToUtf8(), "($1,234.50)");
    EXPECT_EQ(RunFormatEvent(PDF::Field(ObjOf(doc, 11))).ConvertToUtf8(), "12.5%");
    EXPECT_EQ(RunFormatEvent(PDF::Field(ObjOf(doc, 12))).ConvertToUtf8(), "Mar 5, 2024");
    EXPECT_EQ(RunFormatEvent(PDF::Field(ObjOf(doc, 13))).ConvertToUtf8(), "as is");
    // Through the hook the appearance code calls.
    EXPECT_EQ(PDF::GetFormScriptHooks()->run_format_event(PDF::Field(ObjOf(doc, 10))).ConvertToUtf8(),
              "($1,234.50)");
}

void RecordEvent(const char* name, const char* data, void* user) {
    // user must point to a vector of strings that lives as long as events can arrive; the cast
    // cannot check that.
    static_cast<std::vector<std::string>*>(user)->push_back(std::string(name) + ":" + data);
}

// The validate script calls shout, which the document script defines, so both have to share one
// global scope and the document script has to run first.
TEST_F(FormScriptTest, DocumentScriptsRunFirstAndReachTheHost) {
    PDF::PDFDoc doc = OpenScriptForm(
        "[10 0 R]", "[10 0 R]",
        {{10, TextField("a", "/AA << /V " + JsAction("event.value = shout\\(event.value\\);") + " >>")}},
        "function shout\\(s\\) { return s + '!'; } print\\('x'\\); Native_Event\\(p_doc, 'opened', "
        "String\\(getField\\('a'\\) !== null\\)\\);");
    std::vector<std::string> events;
    // Registered before the first update, because the document script sends its event while the
    // context is being set up. The data is "true" only if getField already finds the field at that
    // time.
    SetScriptEventCallback(*doc.GetSDFDoc(), &RecordEvent, &events);
    Set(doc, 10, "hi");
    EXPECT_EQ(ValueOf(doc, 10), "hi!");
    EXPECT_EQ(events, std::vector<std::string>{"opened:true"});
}

// Native_Event's first argument must be a pointer (a type error in the
// script otherwise) and only the document's own handle reaches its handler;
// the other two arguments reach it as text, whatever their kind.
TEST_F(FormScriptTest, NativeEventNeedsTheDocumentHandle) {
    struct Row {
        const char* call;
        const char* events;  // what the handler gets, "|" between events
    };
    // Each row ends with a marker. "returned" means that the call came back normally, "caught"
    // that it threw, with the name of the error. The forged pointer therefore gives "returned"
    // alone: no error, but no event either.
    const Row rows[] = {
        {"Native_Event(1, 'a', 'b')", "caught:TypeError"},
        {"Native_Event('p_doc', 'a', 'b')", "caught:TypeError"},
        {"Native_Event({}, 'a', 'b')", "caught:TypeError"},
        {"Native_Event()", "caught:TypeError"},
        {"Native_Event(null, 'a', 'b')", "caught:TypeError"},
        // A pointer the script made names no document: nothing is called.
        {"Native_Event(Duktape.Pointer('x'), 'forged', '')", "returned:"},
        {"Native_Event(p_doc, 1, 2)", "1:2|returned:"},
        {"Native_Event(p_doc, null, {})", "null:[object Object]|returned:"},
        {"Native_Event(p_doc)", "undefined:undefined|returned:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        // The markers are themselves sent with the real p_doc, so they get through whatever the
        // call under test does.
        std::string script = std::string("try { ") + row.call +
                             "; Native_Event(p_doc, 'returned', ''); } catch (e) { Native_Event(p_doc, 'caught', "
                             "e.name); }";
        std::string literal;
        for (char c : script) {
            // The script becomes a PDF literal string in OpenScriptForm, so its parentheses are
            // escaped here, once for all rows.
            if (c == '(' || c == ')') literal += '\\';
            literal += c;
        }
        // A new document for each row, since the document script runs when the context is made and
        // the events of one row must not mix with the next.
        PDF::PDFDoc doc = OpenScriptForm("[10 0 R]", "[10 0 R]", {{10, TextField("a")}}, literal);
        std::vector<std::string> events;
        SetScriptEventCallback(*doc.GetSDFDoc(), &RecordEvent, &events);
        // Field a has no script of its own; the update is there to get the context made and the
        // document script run.
        Set(doc, 10, "hi");
        std::string joined;
        for (const std::string& e : events) joined += (joined.empty() ? "" : "|") + e;
        EXPECT_EQ(joined, row.events);
    }
}

duk_ret_t EngineTestFatal(duk_context* ctx) {
    // duk_fatal does not come back to its caller, so the return below just satisfies the
    // signature.
    duk_fatal(ctx, "test fatal");
    return 0;
}

TEST_F(FormScriptTest, AFatalErrorSwitchesTheDocumentsScriptsOff) {
    PDF::PDFDoc doc = OpenScriptForm(
        "[10 0 R 11 0 R]", "[10 0 R 11 0 R]",
        {{10, TextField("a", "/AA << /V " + JsAction("crash\\(\\);") + " >>")},
         {11, TextField("b", "/AA << /V " + JsAction("event.value = 'scripted';") + " >>")}});
    // Makes the context before any event, so that crash can be defined in the same heap that the
    // validate scripts will use.
    duk_context* ctx = GetJSContext(*doc.GetSDFDoc()).m_heap.get();
    ASSERT_NE(ctx, nullptr);
    duk_push_c_function(ctx, &EngineTestFatal, 0);
    // Takes the function off the stack again, so the stack is left as it was found.
    duk_put_global_string(ctx, "crash");

    Common::WarningCapture warnings;
    const FieldUpdateResult r = Set(doc, 10, "direct");
    EXPECT_TRUE(warnings.Contains("Fatal JavaScript error occurred: test fatal.Shutting down JS engine."));
    // The event did not finish: the value went in directly.
    EXPECT_EQ(ValueOf(doc, 10), "direct");
    EXPECT_EQ(Numbers(r), std::vector<UInt32>{10});
    // The state is checked from both sides: the engine's own answer, the one the PDF code gets,
    // and the heap, which is gone while the record stays to remember that scripts are off.
    EXPECT_FALSE(DocumentScriptsOn(*doc.GetSDFDoc()));
    EXPECT_FALSE(PDF::FormScriptsOn(*doc.GetSDFDoc()));
    EXPECT_FALSE(FindContextRecord(*doc.GetSDFDoc())->m_heap);
    // Every later update takes the direct path; no heap is made again.
    Set(doc, 11, "typed");
    // The validate script would have stored "scripted", so the typed text proves that it did not
    // run.
    EXPECT_EQ(ValueOf(doc, 11), "typed");
    // Asking for the context again returns the record without a heap and does not start a new one.
    EXPECT_FALSE(GetJSContext(*doc.GetSDFDoc()).m_heap);
}

// Passed to the callback as its user pointer. It holds the address of the test's document, so both
// must outlive the events.
struct NestedUpdate {
    PDF::PDFDoc* doc;
    UInt32 field;
};

void SetFromEvent(const char*, const char*, void* user) {
    const auto& nested = *static_cast<NestedUpdate*>(user);
    // The result of the inner update is dropped, so the field it changes is not reported to the
    // outer caller.
    SetFieldValueFromUString(PDF::Field(ObjOf(*nested.doc, nested.field)), UString::FromStdStringUtf8("inner"),
                             e_with_scripts);
}

// The host's callback runs an update whose script meets a fatal error while
// the outer script still runs in the same heap: both end, on the direct
// path, and the heap is freed once (the sanitizers watch).
TEST_F(FormScriptTest, AFatalErrorInANestedEventEndsTheOuterOneToo) {
    PDF::PDFDoc doc = OpenScriptForm(
        "[10 0 R 11 0 R]", "[10 0 R 11 0 R]",
        {{10, TextField("outer", "/AA << /V " + JsAction("Native_Event\(p_doc, 'e', ''\); event.value = 'late';") +
                                     " >>")},
         {11, TextField("inner", "/AA << /V " + JsAction("crash\(\);") + " >>")}});
    duk_context* ctx = GetJSContext(*doc.GetSDFDoc()).m_heap.get();
    ASSERT_NE(ctx, nullptr);
    duk_push_c_function(ctx, &EngineTestFatal, 0);
    duk_put_global_string(ctx, "crash");
    // The chain is: setting field 10 runs its validate script, Native_Event calls SetFromEvent,
    // that sets field 11, and field 11's script calls crash. The fatal error thus arises two
    // updates deep.
    NestedUpdate nested{&doc, 11};
    SetScriptEventCallback(*doc.GetSDFDoc(), &SetFromEvent, &nested);
    Common::WarningCapture warnings;
    const FieldUpdateResult r = Set(doc, 10, "outer value");
    EXPECT_EQ(ValueOf(doc, 11), "inner");
    // The outer script must not continue after Native_Event, or the value would be "late". It is
    // the text given to Set, written directly.
    EXPECT_EQ(ValueOf(doc, 10), "outer value");
    // Lists field 10 alone, although field 11 changed as well during the call.
    EXPECT_EQ(Numbers(r), std::vector<UInt32>{10});
    EXPECT_FALSE(DocumentScriptsOn(*doc.GetSDFDoc()));
    EXPECT_FALSE(FindContextRecord(*doc.GetSDFDoc())->m_heap);
}

TEST_F(FormScriptTest, RunawayScriptsAreStoppedAndTheNextEventRuns) {
    PDF::PDFDoc doc = OpenScriptForm(
        "[10 0 R 11 0 R 12 0 R]", "[10 0 R 11 0 R 12 0 R]",
        {{10, TextField("loop", "/V (x) /AA << /V " + JsAction("for \\(;;\\) {}") + " >>")},
         {11, TextField("deep", "/V (x) /AA << /V " + JsAction("function f\\(\\) { return f\\(\\); } f\\(\\);") + " >>")},
         {12, TextField("ok", "/AA << /V " + JsAction("event.value = 'ran';") + " >>")}});
    {
        // The capture is limited to this block, so it sees the warnings of the endless loop and
        // not those of the later updates.
        Common::WarningCapture warnings;
        EXPECT_TRUE(Set(doc, 10, "y").fields.empty());
        EXPECT_TRUE(warnings.Contains("time limit"));
    }
    EXPECT_EQ(ValueOf(doc, 10), "x");
    // A script stopped by the engine's recursion limit ends its own run;
    // the validation failed, so the value is refused.
    EXPECT_TRUE(Set(doc, 11, "y").fields.empty());
    // Both fields start with x, so an unchanged x shows a refused value and not one that was never
    // there.
    EXPECT_EQ(ValueOf(doc, 11), "x");
    Set(doc, 12, "y");
    EXPECT_EQ(ValueOf(doc, 12), "ran");
    // Hitting a limit is an ordinary script error; unlike a fatal error it must not switch the
    // document's scripts off.
    EXPECT_TRUE(DocumentScriptsOn(*doc.GetSDFDoc()));
}

// A validate script that fails, however it fails, refuses the value as one
// that sets rc to false does; one that deals with its own error and one
// that passes let it in. The document's scripts stay on.
TEST_F(FormScriptTest, AValidationThatFailsRefusesTheValue) {
    struct Case {
        const char* what;
        const char* script;
        const char* value;  // after setting "new" over "old"
    };
    // The row with an error after a change matters most: event.value was already set when the
    // script failed, and that half-finished value must be thrown away too. A caught error, in
    // contrast, leaves the validation a success.
    const std::vector<Case> cases = {
        {"rc set to false", "event.rc = false;", "old"},
        {"an error thrown", "throw new Error\\(\"no\"\\);", "old"},
        {"a name that is not defined", "event.value = noSuchThing\\(\\);", "old"},
        {"an error after a change", "event.value = 'changed'; null.x;", "old"},
        {"the recursion limit", "function f\\(\\) { return f\\(\\) + 1; } f\\(\\);", "old"},
        {"the memory limit", "var a = []; for \\(;;\\) a.push\\(new Uint8Array\\(1 << 20\\)\\);", "old"},
        {"the time limit", "for \\(;;\\) {}", "old"},
        {"an error the script catches itself",
         "try { noSuchThing\\(\\); } catch \\(e\\) {} event.value = 'ok';", "ok"},
        {"a validation that passes", "event.value = String\\(event.value\\) + '!';", "new!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDF::PDFDoc doc = OpenScriptForm(
            "[10 0 R 11 0 R]", "[10 0 R 11 0 R]",
            {{10, TextField("v", "/V (old) /AA << /V " + JsAction(c.script) + " >>")},
             {11, TextField("next", "/AA << /V " + JsAction("event.value = 'ran';") + " >>")}});
        Common::WarningCapture warnings;
        const FieldUpdateResult r = Set(doc, 10, "new");
        EXPECT_EQ(ValueOf(doc, 10), c.value);
        // The list of changed fields must agree with the stored value: empty exactly for the rows
        // that keep "old".
        EXPECT_EQ(r.fields.empty(), std::string(c.value) == "old");
        EXPECT_TRUE(DocumentScriptsOn(*doc.GetSDFDoc()));
        // A second field with a simple script shows that the same context can still run scripts
        // after the failure, including after the memory limit.
        Set(doc, 11, "y");
        EXPECT_EQ(ValueOf(doc, 11), "ran");
    }
}

TEST_F(FormScriptTest, LargeOptionListsAndValuesLoad) {
    // Loading is slow under the sanitizers: a limit that lets it finish.
    SetScriptTimeLimitMs(kDefaultScriptTimeLimitMs * 10);
    // 100000 options, o0 to o99999, make the form description large; the script reads back their
    // number.
    std::string options = "[";
    for (int i = 0; i < 100000; ++i) options += "(o" + std::to_string(i) + ") ";
    options += "]";
    // 2^20 characters, 1048576, stored as the value before the update.
    const std::string big(1 << 20, 'v');
    PDF::PDFDoc doc = OpenScriptForm(
        "[10 0 R 11 0 R]", "[10 0 R 11 0 R]",
        {{10, "<< /FT /Ch /Ff 131072 /T (list) /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /Opt " + options + " >>"},
         {11, TextField("big", "/V (" + big + ") /AA << /V " +
                                   JsAction("event.value = String\\(event.value.length\\) + ' ' + "
                                            "getField\\('list'\\).exportValues.length;") +
                                   " >>")}});
    // One more character makes the value differ from the stored one and gives the length 1048577,
    // so the script is seen to get the new text whole.
    Set(doc, 11, (big + "w").c_str());
    EXPECT_EQ(ValueOf(doc, 11), "1048577 100000");
}

TEST_F(FormScriptTest, ConfigurationFailures) {
    PDF::PDFDoc doc = OpenScriptForm("[10 0 R]", "[10 0 R]",
                                     {{10, TextField("a", "/AA << /V " + JsAction("event.value = 1;") + " >>")}});
    // The fixture restores only the time limit, so the heap limit is saved and put back here.
    const UInt64 heap = GetScriptHeapLimitBytes();
    // 2048 bytes are too few for the engine to start, so the failure comes from making the heap
    // and not from a script.
    SetScriptHeapLimitBytes(2048);
    try {
        Set(doc, 10, "x");
        ADD_FAILURE() << "no failure";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Failed to create a Duktape heap");
    }
    SetScriptHeapLimitBytes(heap);
    // The record exists but has no heap, so a later update can try again.
    EXPECT_FALSE(FindContextRecord(*doc.GetSDFDoc())->m_heap);

    // A resource document without the library.
    const std::string bytes = PDF::testing::ObjectsFile({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    // The replacement has no script library in it, so this time the heap can be made and loading
    // the library is what fails.
    PDF::SetResourceDoc(std::make_unique<Filters::ExtBufInputFilter>(reinterpret_cast<const UInt8*>(bytes.data()),
                                                                     bytes.size()));
    try {
        Set(doc, 10, "x");
        ADD_FAILURE() << "no failure";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "JavaScript implementation not in resource file.");
    }
    // The resource document is shared by the process. The built-in one is put back before the last
    // checks, and later tests need it as well.
    PDF::SetResourceDoc(nullptr);
    PDF::LoadBuiltInResourceDoc();
    EXPECT_FALSE(FindContextRecord(*doc.GetSDFDoc())->m_heap);
    // With the library back the update runs its script.
    Set(doc, 10, "x");
    // The number 1 from the script is stored as text. Configuration failures, unlike a fatal
    // error, do not switch scripts off for the document.
    EXPECT_EQ(ValueOf(doc, 10), "1");
}

// The helpers of the script library, run in the context of an empty form
// on a made-up event.
TEST_F(FormScriptTest, LibraryHelpersShapeValues) {
    // The fields x.a and x.b give the helpers a parent name, x, to expand. No widget is on the
    // page, as the helpers work on values alone.
    PDF::PDFDoc doc = OpenScriptForm("[10 0 R 11 0 R 12 0 R]", "[]",
                                     {{10, TextField("x.a", "/V (2)")},
                                      {11, TextField("x.b", "/V (3)")},
                                      {12, TextField("y", "/V (10)")}});
    // All cases share this one heap, so a case must not depend on globals that another has left
    // behind.
    duk_context* ctx = GetJSContext(*doc.GetSDFDoc()).m_heap.get();
    ASSERT_NE(ctx, nullptr);
    struct Case {
        const char* call;
        const char* value;      // event.value before
        bool will_commit;
        const char* expected;   // event.value, rc after
    };
    // In the sums, x stands for its children: 2 + 3 = 5 and an average of 2.5. The product of x.a
    // and y is 2 * 10 = 20, and a name without a field gives 0. A keystroke that is refused keeps
    // its text and turns rc false, as for 30 February or month 13.
    const Case cases[] = {
        {"AFNumber_Format(2, 0, 0, 0, '', false)", "1234567.891", false, "1,234,567.89 true"},
        {"AFNumber_Format(0, 1, 0, 0, ' EUR', false)", "-3.6", false, "-4 EUR true"},
        {"AFNumber_Format(2, 2, 3, 0, '', false)", "-1234.5", false, "(1.234,50) true"},
        {"AFNumber_Format(1, 3, 0, 0, '', false)", "0.04", false, "0,0 true"},
        {"AFNumber_Format(2, 0, 0, 0, '', false)", "abc", false, "abc true"},
        {"AFNumber_Keystroke(2, 0)", "12.5x", true, "12.5x false"},
        {"AFNumber_Keystroke(2, 0)", "1,234.5", true, "1,234.5 true"},
        {"AFNumber_Keystroke(2, 0)", "", true, " true"},
        {"AFPercent_Format(2, 0)", "0.5", false, "50.00% true"},
        {"AFRange_Validate(true, 0, true, 10)", "11", false, "11 false"},
        {"AFRange_Validate(true, 0, true, 10)", "10", false, "10 true"},
        {"AFSimple_Calculate('SUM', 'x')", "", false, "5 true"},
        {"AFSimple_Calculate('PRD', ['x.a', 'y'])", "", false, "20 true"},
        {"AFSimple_Calculate('AVG', 'x.a, x.b')", "", false, "2.5 true"},
        {"AFSimple_Calculate('MAX', ['x', 'y'])", "", false, "10 true"},
        {"AFSimple_Calculate('MIN', ['nothere'])", "", false, "0 true"},
        {"AFDate_FormatEx('yyyy-mm-dd')", "3/9/2021", false, "2021-03-09 true"},
        {"AFDate_FormatEx('dd mmmm yy')", "2021-12-01", false, "01 December 21 true"},
        {"AFDate_KeystrokeEx('mm/dd/yyyy')", "02/30/2021", true, "02/30/2021 false"},
        {"AFDate_KeystrokeEx('mm/dd/yyyy')", "02/28/2021", true, "02/28/2021 true"},
        {"AFDate_Keystroke(2)", "13/01/21", true, "13/01/21 false"},
        {"AFDate_Format(12)", "1/2/03 3:04 pm", false, "1/2/03 3:04 pm true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Replaces the global event for each case, so value and rc start fresh. The value is put
        // between single quotes and must not contain any. The final expression joins both results
        // with a blank, which is why an empty value expects " true".
        const std::string script = std::string("event = formHost.Events.Field.create('Test', null, {value: '") +
                                   c.value + "', willCommit: " + (c.will_commit ? "true" : "false") + "}); " +
                                   c.call + "; String(event.value) + ' ' + event.rc";
        EXPECT_EQ(RunScriptForText(ctx, script), c.expected);
    }
}

TEST(FormDescription, PythonReadsFieldsWidgetsAndCalculationOrder) {
    if (!PDF::testing::HavePythonJson()) KZR_SKIP_MISSING("python3 (python3)");
    // Field 17 has no /FT and so appears neither among the fields nor in the calculation order,
    // although /CO names it. Field 18 is missing from /Fields and is found through the page's
    // annotations. The quote in the first name tests the escaping in the JSON text.
    PDF::PDFDoc doc = OpenScriptForm(
        "[10 0 R 14 0 R 17 0 R]", "[10 0 R 15 0 R 16 0 R 18 0 R]",
        {{10, TextField("a\\\"q", "/V (1) /AA << /C " + JsAction("event.value = 2;") + " >>")},
         {14, "<< /FT /Btn /T (r) /Ff 49152 /Kids [15 0 R 16 0 R] >>"},
         {15, "<< /Type /Annot /Subtype /Widget /Parent 14 0 R /Rect [0 0 9 9] /AP << /N << /One 20 0 R /Off 20 0 R >> "
              ">> >>"},
         {16, "<< /Type /Annot /Subtype /Widget /Parent 14 0 R /Rect [9 0 19 9] /AP << /N << /Two 20 0 R >> "
              "/D << /Off 20 0 R >> >> >>"},
         {17, "<< /T (noType) >>"},
         // A widget of a field the form does not list.
         {18, "<< /FT /Ch /Ff 131072 /T (loose) /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /Opt [(x) [(e) (E)]] >>"},
         {20, "<< /Length 0 >>\nstream\n\nendstream"}},
        "", "/CO [10 0 R 17 0 R 14 0 R]");
    // Python parses the text and prints it with sorted keys, so the comparison tests that it is
    // valid JSON and does not depend on the order in which members were written.
    const std::vector<std::string> read =
        PDF::testing::ReadJsonInPython({WriteFormDescription(*doc.GetSDFDoc())}, "", ", sort_keys=True");
    ASSERT_EQ(read.size(), 1u);
    // The appearances of widget 16 join the states of /N and /D: Two comes from one and Off from
    // the other. For an option given as a pair, the export value e is listed and not the label E.
    EXPECT_EQ(read[0],
              R"({"calculationOrder":["a\"q","r"],)"
              R"("fields":[{"actions":{"C":[{"javascript":"event.value = 2;","name":"JavaScript"}]},"flags":[],)"
              R"("name":"a\"q","type":"Tx","value":"1"},{"flags":["Radio"],"name":"r","type":"Btn"},)"
              R"({"flags":["Combo"],"name":"loose","options":[{"value":"x"},{"value":"e"}],"type":"Ch"}],)"
              R"("widgets":[{"appearances":{"Off":{},"One":{}},"fieldName":"r"},)"
              R"({"appearances":{"Off":{},"Two":{}},"fieldName":"r"}]})");
}

}  // namespace
}  // namespace kzr::JS

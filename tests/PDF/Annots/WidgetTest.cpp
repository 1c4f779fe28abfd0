// Widget annotations: the field behind a widget, the button caption, the
// default appearance, the highlight a viewer gives it, font removal from
// default-appearance texts, and the /MK dictionary with its colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "CorpusManifest.h"
#include "PDF/AnnotsUtil.h"
#include "PDF/Annots/FieldTestUtil.h"
#include "PDF/Annots/Widget.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF::Annots {
namespace {

using PDF::testing::ObjOf;
using PDF::testing::OpenForm;

std::string Utf8(const UString& text) { return text.ConvertToUtf8(); }

// StripFontFromDA edits the text in place and pads it: the cases expect a space at both ends of a
// non-empty result, while a text that is nothing but a selection, such as "/Helv 12 Tf", comes
// back empty rather than as spaces. A text already padded, such as " 0 g ", stays as it is.
// Spacing inside the result is part of the contract too, which is why the two-selection case
// expects two spaces before "1 0 0 rg".
TEST(StripFontFromDATest, RemovesFontSelections) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/Helv 12 Tf 0 g", " 0 g "},
        {"0 g /Helv 12 Tf", " 0 g "},
        {"/F1 10 Tf /F2 8 Tf 1 0 0 rg", "  1 0 0 rg "},
        {"/F1 10 Tfx", " /F1 10 Tfx "},
        {"", ""},
        {" 0 g ", " 0 g "},
        {"/Helv 12 Tf", ""},
        {"0 g\t/Helv 12 Tf\n1 w", " 0 g\t\n1 w "},
        // No "/" before a selection: nothing to remove, the scan goes on.
        {"12 Tf 0 g", " 12 Tf 0 g "},
        {"12 Tf /F1 3 Tf 0 g", " 12 Tf  0 g "},
        {" Tf", " Tf "},
        // The last "/" before the operator starts the removal.
        {"/A /B 1 Tf Tf 0 g", " 0 g "},
        // Anything but white space after " Tf" ends the removal.
        {"/F1 1 Tf0 /F2 2 Tf", " /F1 1 Tf0 /F2 2 Tf "},
    };
    for (const auto& c : cases) {
        // The call changes its argument, so each case works on its own copy of the table's
        // literal.
        std::string da = c.in;
        StripFontFromDA(da);
        EXPECT_EQ(da, c.out) << '"' << c.in << '"';
    }
}

// The input is 100000 characters holding 20000 operators and not one "/", so nothing can be
// removed. The scan has to move past an operator it can't remove; if it looked at the same one
// again, this test would never finish.
TEST(StripFontFromDATest, ManySelectionsWithoutNamesEnd) {
    std::string da;
    for (int i = 0; i < 20000; ++i) da += "9 Tf ";
    // Only the leading space is added, because the input already ends in one.
    const std::string expected = " " + da;
    StripFontFromDA(da);
    EXPECT_EQ(da, expected);
}

// Objects 11 and 12 are kids without /T or /FT, so their field data has to come from object 10
// through /Parent. Object 20 is field and widget in one dictionary, and has neither /MK nor /DA.
TEST(WidgetTest, FieldCaptionAndDefaultAppearance) {
    PDFDoc doc = OpenForm("[10 0 R 20 0 R]",
                          {{10, "<< /T (a) /FT /Tx /DA (/Cour 9 Tf 0 g) /Kids [11 0 R 12 0 R] >>"},
                           {11, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /MK << /CA (Press) >> >>"},
                           {12, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /MK << /CA /Press >> >>"},
                           {20, "<< /T (b) /FT /Btn /Type /Annot /Subtype /Widget >>"},
                           {21, "<< /Subtype /Widget /MK 5 >>"}});
    const Widget widget(ObjOf(doc, 11));
    // The field handle starts at the widget's own dictionary even though /T and /FT are in object
    // 10; the type on the next line is then found by inheritance.
    EXPECT_EQ(widget.GetField().mp_leaf_node, ObjOf(doc, 11));
    EXPECT_EQ(widget.GetField().GetType(), Field::e_text);
    EXPECT_EQ(Utf8(widget.GetNormalCaption()), "Press");
    EXPECT_EQ(Utf8(Widget(ObjOf(doc, 12)).GetNormalCaption()), "");  // a name is no caption
    EXPECT_EQ(Utf8(Widget(ObjOf(doc, 20)).GetNormalCaption()), "");  // no /MK
    // The widget has no /DA of its own, so this text is the one inherited from object 10.
    EXPECT_EQ(Utf8(widget.GetDefaultAppearance()), "/Cour 9 Tf 0 g");
    // Neither the field nor the form has /DA.
    EXPECT_EQ(Utf8(Widget(ObjOf(doc, 20)).GetDefaultAppearance()), "/Helv 0 Tf 0 g ");

    // Two kinds of invalid widget must fail alike: a null pointer, and the object for number 40,
    // which the document doesn't define. The cast gives both list items the same type, which the
    // braced list needs.
    for (SDF::Obj* invalid : {static_cast<SDF::Obj*>(nullptr), ObjOf(doc, 40)}) {
        // A plain try block is used because EXPECT_THROW can't look at the message and function
        // name. FAIL() returns from the test when the call comes back normally.
        try {
            Widget(invalid).GetField();
            FAIL() << "no exception";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "Operation on invalid object");
            EXPECT_STREQ(e.GetFunction(), "GetField");
        }
        EXPECT_THROW(Widget(invalid).GetDefaultAppearance(), Common::Exception);
    }
}

// The third argument of OpenForm adds entries to the form dictionary. A string /DA there serves a
// field that has none, but a name under the same key is ignored, and the built-in "/Helv 0 Tf 0 g
// " is returned as if the form had no /DA.
TEST(WidgetTest, FormDefaultAppearanceOnlyAsAString) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (a) /FT /Tx /Subtype /Widget >>"}}, "/DA (/Helv 10 Tf)");
    EXPECT_EQ(Utf8(Widget(ObjOf(doc, 10)).GetDefaultAppearance()), "/Helv 10 Tf");
    PDFDoc named = OpenForm("[10 0 R]", {{10, "<< /T (a) /FT /Tx /Subtype /Widget >>"}}, "/DA /Helv");
    EXPECT_EQ(Utf8(Widget(ObjOf(named, 10)).GetDefaultAppearance()), "/Helv 0 Tf 0 g ");
}

// One row of the highlight table: the field entries to try and the three results expected from
// GetWidgetHighlightInfo.
struct HighlightCase {
    const char* what;
    const char* field;  // entries of field 10, whose widget 11 is asked
    // 0 means no highlight, 1 a text or choice field that can be filled in, 2 a signature field
    // that isn't signed yet.
    unsigned kind;
    // Expected from bit value 2 of /Ff, but only while the field gets a highlight at all.
    bool required;
    // Expected only for a choice field with the flag 131072 (1 << 17); the same bit on a text
    // field means nothing here.
    bool combo;
};

TEST(WidgetTest, HighlightInfo) {
    // Read-only wins over required: /Ff 3 is 1 (read-only) plus 2 (required), and the row expects
    // kind 0 with required false. A signature counts as signed only when its /V has /Contents, so
    // a /V with just a /Type still gets kind 2.
    const HighlightCase cases[] = {
        {"text field", "/FT /Tx", 1, false, false},
        {"required text field", "/FT /Tx /Ff 2", 1, true, false},
        {"read-only required text field", "/FT /Tx /Ff 3", 0, false, false},
        {"combo box", "/FT /Ch /Ff 131072", 1, false, true},
        {"list box", "/FT /Ch", 1, false, false},
        {"combo flag on a text field", "/FT /Tx /Ff 131072", 1, false, false},
        {"unsigned signature", "/FT /Sig /Ff 2", 2, true, false},
        {"signature with an empty value", "/FT /Sig /V << /Type /Sig >>", 2, false, false},
        {"signed signature", "/FT /Sig /V << /Type /Sig /Contents <00> >>", 0, false, false},
        {"no type", "", 0, false, false},
    };
    for (const HighlightCase& c : cases) {
        // The entries under test go into the parent field and the widget has none of them, so
        // every row also checks that type, flags and value are inherited.
        PDFDoc doc = OpenForm("[10 0 R]", {{10, std::string("<< /T (f) ") + c.field + " /Kids [11 0 R] >>"},
                                           {11, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R >>"}});
        const WidgetHighlightInfo info = GetWidgetHighlightInfo(Annot(ObjOf(doc, 11)));
        EXPECT_EQ(info.kind, c.kind) << c.what;
        EXPECT_EQ(info.required, c.required) << c.what;
        EXPECT_EQ(info.combo, c.combo) << c.what;
    }
    // The subtype decides before the field entries do: this annotation has /FT /Tx, but as a /Text
    // annotation it gets no highlight.
    PDFDoc doc = OpenForm("[]", {{10, "<< /Type /Annot /Subtype /Text /FT /Tx /T (x) >>"}});
    EXPECT_EQ(GetWidgetHighlightInfo(Annot(ObjOf(doc, 10))).kind, 0u);  // no widget
    EXPECT_EQ(GetWidgetHighlightInfo(Annot(nullptr)).kind, 0u);
}

TEST(WidgetMKTest, ColourComponentCounts) {
    const struct {
        const char* what;
        const char* mk;
        // Expected lengths of the /BC and /BG arrays. A missing entry, an empty array and a value
        // that isn't an array all count as 0.
        int bc, bg;
    } cases[] = {
        {"no /MK", "", 0, 0},
        {"empty /MK", "/MK << >>", 0, 0},
        {"RGB border, gray background", "/MK << /BC [1 0 0] /BG [0.5] >>", 3, 1},
        {"border colour as a number", "/MK << /BC 1 /BG [] >>", 0, 0},
        {"/MK not a dictionary", "/MK [1 2 3]", 0, 0},
    };
    for (const auto& c : cases) {
        PDFDoc doc = OpenForm("[]", {{10, std::string("<< /Type /Annot /Subtype /Widget ") + c.mk + " >>"}});
        SDF::Obj* widget = ObjOf(doc, 10);
        EXPECT_EQ(GetMKColorComponentCount(widget, "BC"), c.bc) << c.what;
        EXPECT_EQ(GetMKColorComponentCount(widget, "BG"), c.bg) << c.what;
        // Asking for a count must leave the annotation unchanged. Only the first row has no /MK,
        // so the entry must be absent there and still present in the others.
        EXPECT_EQ(widget->FindObj(SDF::Name("MK")) != nullptr, std::string(c.mk) != "") << "no /MK is made";
    }
    EXPECT_EQ(GetMKColorComponentCount(nullptr, "BC"), 0);
}

TEST(AnnotsUtilTest, MKDictionaryAndColours) {
    PDFDoc doc = OpenForm("[]", {{10, "<< /MK << /BC [1 0.5] /BG [0.1 0.2 0.3 0.4 0.9] /R 90 >> >>"},
                                 {11, "<< >>"},
                                 {12, "<< /MK 7 >>"},
                                 {13, "<< /MK << /BC 1 /BG [(x)] >> >>"},
                                 {14, "[1]"}});
    SDF::Obj* with_mk = ObjOf(doc, 10);
    SDF::Obj* mk = GetMKDict(with_mk, false);
    ASSERT_NE(mk, nullptr);
    // Asking for creation when a dictionary is already there must return that same object, or the
    // colours in it would be lost.
    EXPECT_EQ(GetMKDict(with_mk, true), mk);
    const Common::ColorComponents bc = GetMKColor(with_mk, "BC");
    // Components the array doesn't give are filled with zeros, so [1 0.5] becomes (1, 0.5, 0, 0).
    EXPECT_EQ(bc, Common::ColorComponents(1, 0.5, 0, 0));
    // Four components are the limit; the fifth number, 0.9, is dropped.
    EXPECT_EQ(GetMKColor(with_mk, "BG"), Common::ColorComponents(0.1, 0.2, 0.3, 0.4));
    EXPECT_EQ(GetMKColor(ObjOf(doc, 11), "BC"), Common::ColorComponents(0, 0, 0, 0));
    EXPECT_EQ(GetMKColor(ObjOf(doc, 13), "BC"), Common::ColorComponents(0, 0, 0, 0));  // no array
    // The container and its items are treated differently: a /BC that isn't an array reads as all
    // zeros, but an array holding a string throws.
    EXPECT_THROW(GetMKColor(ObjOf(doc, 13), "BG"), Common::Exception);  // no number

    // This lookup has to run before the creating call below, which adds /MK to the same object 11
    // for good.
    EXPECT_EQ(GetMKDict(ObjOf(doc, 11), false), nullptr);
    SDF::Obj* created = GetMKDict(ObjOf(doc, 11), true);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->IsDict());
    // The new dictionary must be attached to the annotation, not just returned, so a fresh lookup
    // has to give the same pointer.
    EXPECT_EQ(ObjOf(doc, 11)->FindObj(SDF::Name("MK")), created);
    // A non-dictionary entry: found as it is, replaced when creating.
    EXPECT_TRUE(GetMKDict(ObjOf(doc, 12), false)->IsNumber());
    EXPECT_TRUE(GetMKDict(ObjOf(doc, 12), true)->IsDict());

    // Object 14 is an array, so it passes the null half of the condition and fails the dictionary
    // half; both inputs must report the same text.
    for (SDF::Obj* bad : {static_cast<SDF::Obj*>(nullptr), ObjOf(doc, 14)}) {
        try {
            GetMKDict(bad, false);
            FAIL() << "no exception";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "operation on invalid object");
            EXPECT_STREQ(e.GetConditionalExpression(), "an_obj && an_obj->IsDict()");
            EXPECT_STREQ(e.GetFunction(), "GetMKDict");
        }
    }
}

// qpdf's view of each widget of a form: object number, full name, kind,
// inherited flags and quadding, one line each.
std::vector<std::vector<std::string>> QpdfWidgets(const std::string& path) {
    // The script has qpdf print its form data as JSON and writes one tab-separated line per
    // widget. Buttons are told apart by qpdf's radio and check box flags, and a field type outside
    // the known four is printed as "null". These words must match those in KindName.
    const support::CommandResult result = support::RunCommand(
        {support::Python(), "-c",
         "import json,subprocess,sys\n"
         "j=json.loads(subprocess.run(['qpdf','--json','--json-key=acroform',sys.argv[1]],"
         "capture_output=True).stdout)\n"
         "for f in j['acroform']['fields']:\n"
         "  t=f['fieldtype']\n"
         "  if t=='/Btn': k='radio' if f['isradiobutton'] else ('check' if f['ischeckbox'] else 'button')\n"
         "  else: k={'/Tx':'text','/Ch':'choice','/Sig':'signature'}.get(t,'null')\n"
         "  print('%s\\t%s\\t%s\\t%d\\t%d'%(f['annotation']['object'].split()[0],f['fullname'],k,"
         "f['fieldflags'],f['quadding']))\n",
         path},
        support::ErrorOutput::e_discard);
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> row = test::SplitTabs(line);
        // Lines without exactly five cells are dropped, so output that isn't the script's table
        // gives an empty result, which the caller reports as a failure.
        if (row.size() == 5) rows.push_back(row);
    }
    return rows;
}

const char* KindName(Field::Type type) {
    // Indexed by the enum's value, so the order must follow Field::Type, and the words must equal
    // the ones the script in QpdfWidgets prints.
    static const char* const kNames[] = {"button", "check", "radio", "text", "choice", "signature", "null"};
    return kNames[type];
}

struct CorpusFormCase {
    const char* file;
    // The form's own /Q is a default qpdf applies and the field readers
    // leave to the appearance code.
    bool form_has_q;
};

// GoogleTest finds this overload by argument lookup and shows the file name in its messages;
// without it a failing case would be printed as raw bytes.
void PrintTo(const CorpusFormCase& c, std::ostream* os) { *os << c.file; }

class CorpusWidgetFieldTest : public ::testing::TestWithParam<CorpusFormCase> {};

// Every widget qpdf lists: its field's full name, type, flags and quadding
// as qpdf reads them, and the widget among its field's widgets.
TEST_P(CorpusWidgetFieldTest, FieldsOfWidgetsMatchQpdf) {
    for (const char* tool : {"qpdf", "python3"}) {
        if (!support::HaveTool(tool)) KZR_SKIP_MISSING(tool);
    }
    const std::filesystem::path dir = test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    const std::string path = (dir / GetParam().file).string();
    const auto rows = QpdfWidgets(path);
    ASSERT_FALSE(rows.empty()) << "qpdf lists no widgets of " << path;
    PDFDoc doc{UString::FromStdStringUtf8(path)};
    for (const auto& row : rows) {
        // The first cell is the number from qpdf's reference text, so "12 0 R" leads to object 12.
        SDF::Obj* obj = doc.GetSDFDoc()->GetObj(static_cast<UInt32>(std::stoul(row[0])));
        const Widget widget(obj);
        ASSERT_TRUE(widget.IsValid()) << row[0];
        // A kid without /Parent: qpdf finds its field through the field's
        // /Kids, the handle only up /Parent (button-set.pdf has one).
        if (!obj->FindObj(SDF::Name("T")) && !obj->FindObj(SDF::Name("Parent"))) continue;
        const Field field = widget.GetField();
        EXPECT_EQ(Utf8(GetFullFieldName(field.GetSDFObj())), row[1]) << row[0];
        EXPECT_STREQ(KindName(field.GetType()), row[2].c_str()) << row[0];
        // The flags are read from GetActualField() instead of the widget's own handle, since qpdf
        // reports the flags of the field.
        EXPECT_EQ(field.GetActualField().GetFlags(), std::stoul(row[3])) << row[0];
        if (!GetParam().form_has_q) {
            EXPECT_EQ(field.GetJustification(), std::stoi(row[4])) << row[0];
        }
        // This closes the circle: from widget to field, and from the field's widget list back to
        // the same object.
        const std::vector<SDF::Obj*> widgets = field.GetWidgets();
        EXPECT_NE(std::find(widgets.begin(), widgets.end(), obj), widgets.end()) << row[0];
        const WidgetHighlightInfo info = GetWidgetHighlightInfo(widget);
        // Bit value 1 of the flags is read-only, and such a field must get no highlight whatever
        // its type, the rule the HighlightInfo table checks on small documents.
        const bool read_only = (std::stoul(row[3]) & 1u) != 0;
        if (read_only) {
            EXPECT_EQ(info.kind, 0u) << row[0];
        }
    }
}

// Each file becomes a test of its own. Only default-da-q.pdf is marked as having a form-level /Q,
// so quadding is compared for all the others.
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusWidgetFieldTest,
                         ::testing::Values(CorpusFormCase{"qpdf/field-types.pdf", false},
                                           CorpusFormCase{"qpdf/button-set.pdf", false},
                                           CorpusFormCase{"qpdf/default-da-q.pdf", true},
                                           CorpusFormCase{"qpdf/digitally-signed.pdf", false},
                                           CorpusFormCase{"pdfium/combobox_form.pdf", false},
                                           CorpusFormCase{"pdfium/listbox_form.pdf", false},
                                           CorpusFormCase{"pdfium/click_form.pdf", false},
                                           CorpusFormCase{"py-pdf/pdflatex-forms.pdf", false}));

}  // namespace
}  // namespace kzr::PDF::Annots

// The form-field tree by name: fields created by full name, a field that is
// its own widget split in two, a widget merged into a field, the imported
// on-state of a widget, and a merged widget joining the form; the saved
// trees checked with qpdf --check and qpdf --json (read with Python's json).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/FieldTestUtil.h"
#include "PDF/Annots/FieldTree.h"
#include "PDF/Annots/WidgetOnState.h"
#include "PDF/Field.h"
#include "PDF/PDFAcroFormsImpl.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;
using testing::Objects;
using testing::ObjOf;
using testing::OpenForm;
using testing::OpenObjects;

Obj* TreeGet(Obj* dict, const char* key) { return dict ? dict->FindObj(Name(key)) : nullptr; }

UString TreeName(const char* text) { return UString(StringRef(text)); }

// A value as text: names as /N, numbers, strings as (text), references as
// "n 0 R", "-" for none.
std::string TreeShow(Obj* value) {
    if (!value) return "-";
    if (value->IsIndirect() && !value->IsFree() && value->Resolve(true)->IsDict()) {
        return std::to_string(value->GetObjNum()) + " 0 R";
    }
    value = value->Resolve(true);
    if (value->IsName()) return std::string("/") + value->GetName();
    if (value->IsNumber()) return std::to_string(static_cast<long long>(value->GetNumber()));
    if (value->IsString()) return "(" + value->GetAsPDFText() + ")";
    if (value->IsArray()) return "[" + std::to_string(value->Size()) + "]";
    return "?";
}

// The tree below a node, one node as T (or "_" without /T), ":FT" when it
// has one, "*" for a widget, and its kids in braces.
std::string TreeShape(Obj* node, int depth = 0) {
    if (!IsFieldDict(node)) return "?";
    std::string out;
    Obj* t = TreeGet(node, "T");
    out += t ? t->GetAsPDFText() : "_";
    if (Obj* ft = TreeGet(node, "FT")) out += std::string(":") + ft->GetName();
    if (TreeGet(node, "Subtype")) out += "*";
    Obj* kids = TreeGet(node, "Kids");
    if (kids && kids->IsArray()) {
        out += "{";
        for (UInt32 i = 0; i < kids->Size() && depth < 20; ++i)
            out += (i ? "," : "") + TreeShape(kids->GetAt(i), depth + 1);
        out += "}";
    }
    return out;
}

Obj* TreeFields(PDFDoc& doc) { return TreeGet(GetAcroFormDict(*doc.GetSDFDoc()), "Fields"); }

std::string TreeForm(PDFDoc& doc) {
    Obj* fields = TreeFields(doc);
    if (!fields || !fields->IsArray()) return "no fields";
    std::string out;
    for (UInt32 i = 0; i < fields->Size(); ++i) out += (i ? " " : "") + TreeShape(fields->GetAt(i));
    return out;
}

// qpdf lists the fields of the widgets on pages: every leaf of the form
// goes on one new page, as a widget (a terminal node made one).
void TreePlaceLeavesOnPage(PDFDoc& doc) {
    Obj* pages = doc.GetPagesDict();
    Obj* page = SDF::SDFDoc::CreateIndirectDict(*doc.GetSDFDoc());
    SDF::PutName(*page, "Type", "Page");
    page->Put(Name("Parent"), pages);
    Obj* box = SDF::PutArray(*page, "MediaBox");
    for (double v : {0.0, 0.0, 100.0, 100.0}) SDF::PushBackNumber(*box, v);
    Obj* annots = SDF::PutArray(*page, "Annots");
    for (FieldIterator it = FieldIterator::Begin(*doc.GetSDFDoc()); !it.IsEnd(); it.Next()) {
        Obj* leaf = it.Current();
        if (!TreeGet(leaf, "Subtype")) {
            SDF::PutName(*leaf, "Type", "Annot");
            SDF::PutName(*leaf, "Subtype", "Widget");
            Obj* rect = SDF::PutArray(*leaf, "Rect");
            for (double v : {0.0, 0.0, 10.0, 10.0}) SDF::PushBackNumber(*rect, v);
        }
        leaf->Put(Name("P"), page);
        annots->PushBack(leaf);
    }
    TreeGet(pages, "Kids")->PushBack(page);
    SDF::PutNumberByName(*pages, "Count", TreeGet(pages, "Count") ? TreeGet(pages, "Count")->GetNumber() + 1 : 1);
}

// qpdf's rows (the Python expression row of f) of the saved form's widgets,
// sorted, or the qpdf --check failure.
std::vector<std::string> TreeQpdfRows(PDFDoc& doc, const std::string& row) {
    TreePlaceLeavesOnPage(doc);
    return testing::SavedQpdfFieldRows(doc, row);
}

std::vector<std::string> TreeQpdfNames(PDFDoc& doc) { return TreeQpdfRows(doc, "f['fullname']"); }

const char kTreeWidget[] = "/Type /Annot /Subtype /Widget /Rect [0 0 10 10]";

// --- InteractiveFieldCreate ---------------------------------------------------

TEST(InteractiveFieldCreateTest, NameInDocumentWithoutFormMakesFormAndNodes) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    bool existed = true;
    Field field = InteractiveFieldCreate(*doc.GetSDFDoc(), TreeName("a.b.c"), Field::e_text, existed);
    EXPECT_FALSE(existed);
    Obj* form = TreeGet(doc.GetSDFDoc()->GetRoot(), "AcroForm");
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->IsIndirect());
    EXPECT_TRUE(TreeGet(form, "Fields")->IsIndirect());
    EXPECT_EQ(TreeForm(doc), "a{b{c:Tx}}");
    Obj* c = field.GetSDFObj();
    EXPECT_EQ(TreeShow(TreeGet(c, "T")), "(c)");
    EXPECT_EQ(GetFullFieldName(c).ConvertToUtf8(), "a.b.c");
    EXPECT_EQ(TreeGet(c, "Kids"), nullptr);
    // The nodes link up to the root field, which has no /Parent.
    Obj* a = TreeFields(doc)->GetAt(0);
    EXPECT_EQ(TreeGet(a, "Parent"), nullptr);
    EXPECT_EQ(TreeGet(TreeGet(c, "Parent"), "Parent")->Resolve(true), a->Resolve(true));

    // Below an existing intermediate node only the rest is made, and a
    // second button type gets its flags.
    field = InteractiveFieldCreate(*doc.GetSDFDoc(), TreeName("a.b.d"), Field::e_radio, existed);
    EXPECT_FALSE(existed);
    EXPECT_EQ(TreeForm(doc), "a{b{c:Tx,d:Btn}}");
    EXPECT_EQ(field.GetType(), Field::e_radio);
    EXPECT_EQ(TreeShow(TreeGet(field.GetSDFObj(), "Ff")), "32768");
    field = InteractiveFieldCreate(*doc.GetSDFDoc(), TreeName("a.go"), Field::e_button, existed);
    EXPECT_EQ(TreeShow(TreeGet(field.GetSDFObj(), "Ff")), "65536");
    field = InteractiveFieldCreate(*doc.GetSDFDoc(), TreeName(".x..y"), Field::e_choice, existed);
    EXPECT_EQ(TreeForm(doc), "a{b{c:Tx,d:Btn},go:Btn} {x{{y:Ch}}}");

    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    EXPECT_EQ(TreeQpdfNames(doc), (std::vector<std::string>{".x..y", "a.b.c", "a.b.d", "a.go"}));
}

struct TreeCreateFailure {
    const char* what;
    std::string fields;
    Objects objects;
    const char* name;
    Field::Type type;
    const char* message;
};

void PrintTo(const TreeCreateFailure& c, std::ostream* os) { *os << c.what; }

class InteractiveFieldCreateFailureTest : public ::testing::TestWithParam<TreeCreateFailure> {};

// Each refusal leaves the tree as it was.
TEST_P(InteractiveFieldCreateFailureTest, RefusesAndChangesNothing) {
    const TreeCreateFailure& c = GetParam();
    PDFDoc doc = OpenForm(c.fields, c.objects);
    const std::string before = TreeForm(doc);
    bool existed = false;
    EXPECT_EQ(support::MessageOf([&] { InteractiveFieldCreate(*doc.GetSDFDoc(), TreeName(c.name), c.type, existed); }),
              c.message);
    EXPECT_EQ(TreeForm(doc), before);
}

const std::string kTreeDots(300, '.');

const TreeCreateFailure kTreeCreateFailures[] = {
    {"a name going on below a terminal text field",
     "[10 0 R]",
     {{10, "<< /T (a) /FT /Tx /Kids [11 0 R] >>"}, {11, std::string("<< ") + kTreeWidget + " /Parent 10 0 R >>"}},
     "a.b",
     Field::e_text,
     "An existing field of the same type already has this name"},
    {"a name that stops at a node with named kids",
     "[10 0 R]",
     {{10, "<< /T (a) /Kids [11 0 R] >>"}, {11, "<< /T (b) /FT /Tx /Parent 10 0 R >>"}},
     "a",
     Field::e_text,
     "An existing field of the same type already has this name"},
    {"a check box named like a text field",
     "[10 0 R]",
     {{10, "<< /T (a) /FT /Tx >>"}},
     "a",
     Field::e_check,
     "An existing field with the same name has a different type"},
    {"a text field named like a choice field",
     "[10 0 R]",
     {{10, "<< /T (a) /FT /Ch >>"}},
     "a",
     Field::e_text,
     "An existing field with the same name has a different type"},
    {"a type without /FT", "[]", {}, "n", Field::e_null, "Unknown field type"},
    {"a name of more parts than a tree may nest",
     "[]",
     {},
     kTreeDots.c_str(),
     Field::e_text,
     "Form fields cannot nest deeper than 256 levels"},
    {"/Fields that is no array", "7", {}, "n", Field::e_text, "AcroForm missing required Fields entry"},
};

INSTANTIATE_TEST_SUITE_P(Cases, InteractiveFieldCreateFailureTest, ::testing::ValuesIn(kTreeCreateFailures));

TEST(InteractiveFieldCreateTest, SameNameAgainGivesNewWidgetKid) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (a) /FT /Tx /Ff 4096 /Kids [11 0 R] >>"},
                                       {11, std::string("<< ") + kTreeWidget + " /Parent 10 0 R >>"}});
    bool existed = true;
    Field field = InteractiveFieldCreate(*doc.GetSDFDoc(), TreeName("a"), Field::e_text, existed);
    EXPECT_FALSE(existed);
    EXPECT_EQ(TreeForm(doc), "a:Tx{_*,_}");
    Obj* kid = field.GetSDFObj();
    EXPECT_TRUE(kid->IsIndirect());
    EXPECT_EQ(TreeShow(TreeGet(kid, "Parent")), "10 0 R");
    EXPECT_EQ(TreeGet(kid, "T"), nullptr);
    EXPECT_EQ(TreeShow(TreeGet(ObjOf(doc, 10), "Ff")), "4096");

    // A field without /Subtype and /Kids is taken as it is.
    PDFDoc plain = OpenForm("[10 0 R]", {{10, "<< /T (a) /FT /Tx >>"}});
    field = InteractiveFieldCreate(*plain.GetSDFDoc(), TreeName("a"), Field::e_text, existed);
    EXPECT_EQ(field.GetSDFObj()->Resolve(true), ObjOf(plain, 10)->Resolve(true));
    EXPECT_EQ(TreeForm(plain), "a:Tx");
}

TEST(InteractiveFieldCreateTest, CheckBoxNamedLikeMergedCheckBoxSplitsIt) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, std::string("<< ") + kTreeWidget +
                                                " /T (agree) /FT /Btn /Ff 2 /TU (Tip) /V /Yes /DV /Off /AS /Yes >>"}});
    bool existed = false;
    Field field = InteractiveFieldCreate(*doc.GetSDFDoc(), TreeName("agree"), Field::e_check, existed);
    EXPECT_TRUE(existed);
    EXPECT_EQ(TreeForm(doc), "agree:Btn{_*,_}");
    Obj* node = TreeFields(doc)->GetAt(0);
    Obj* old = ObjOf(doc, 10);
    EXPECT_EQ(TreeShow(TreeGet(node, "Kids")->GetAt(0)), "10 0 R");
    EXPECT_EQ(TreeGet(field.GetSDFObj(), "Parent")->Resolve(true), node->Resolve(true));
    // The flags are left as they were; the value goes with the field.
    EXPECT_EQ(TreeShow(TreeGet(node, "Ff")), "2");
    EXPECT_EQ(TreeShow(TreeGet(node, "TU")), "(Tip)");
    EXPECT_EQ(TreeShow(TreeGet(node, "V")), "/Yes");
    EXPECT_EQ(TreeShow(TreeGet(node, "DV")), "/Off");
    for (const char* key : {"T", "FT", "Ff", "TU", "V", "DV"}) EXPECT_EQ(TreeGet(old, key), nullptr) << key;
    EXPECT_EQ(TreeShow(TreeGet(old, "AS")), "/Yes");

    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    EXPECT_EQ(TreeQpdfNames(doc), (std::vector<std::string>{"agree", "agree"}));
}

TEST(InteractiveFieldCreateTest, RadioNamedLikeCheckBoxIsTakenWithWarning) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (a) /FT /Btn /Ff 2 /Kids [] >>"}});
    Common::WarningCapture warnings;
    bool existed = false;
    Field field = InteractiveFieldCreate(*doc.GetSDFDoc(), TreeName("a"), Field::e_radio, existed);
    EXPECT_TRUE(existed);
    EXPECT_TRUE(warnings.Contains("An existing field with the same name has a different type"));
    EXPECT_EQ(TreeShow(TreeGet(ObjOf(doc, 10), "Ff")), "2");  // no radio flag
    EXPECT_EQ(TreeGet(field.GetSDFObj(), "Parent")->Resolve(true), ObjOf(doc, 10)->Resolve(true));
}

// The look-up and the walks down a hostile tree end.
TEST(InteractiveFieldCreateTest, LoopsAndDeepChainsEnd) {
    Objects objects;
    const unsigned first = 10, depth = 10000;
    for (unsigned k = 0; k < depth; ++k) {
        objects[first + k] = "<< /T (n) /Kids [" + std::to_string(first + k + 1) + " 0 R] >>";
    }
    objects[first + depth] = "<< /T (n) /FT /Tx >>";
    objects[5] = "<< /T (loop) /Kids [6 0 R] >>";
    objects[6] = "<< /T (x) /Kids [5 0 R] >>";
    PDFDoc doc = OpenForm("[10 0 R 5 0 R]", objects);
    bool existed = false;
    Common::WarningCapture warnings;
    std::vector<Obj*> walked;
    for (FieldIterator it = FieldIterator::Begin(*doc.GetSDFDoc()); !it.IsEnd() && walked.size() < 10; it.Next()) {
        walked.push_back(it.Current());
    }
    EXPECT_TRUE(walked.empty());
    // The look-up follows the loop one part a step; the rest goes below
    // the node it ends on.
    Field y = InteractiveFieldCreate(*doc.GetSDFDoc(), TreeName("loop.x.loop.x.y"), Field::e_text, existed);
    EXPECT_EQ(TreeGet(y.GetSDFObj(), "Parent")->GetObjNum(), 6u);
    EXPECT_EQ(testing::ItemNumbers(ObjOf(doc, 6), "Kids"), "5 " + std::to_string(y.GetSDFObj()->GetObjNum()));
    // A name that matches no root is made beside them.
    InteractiveFieldCreate(*doc.GetSDFDoc(), TreeName("z"), Field::e_text, existed);
    EXPECT_EQ(TreeFields(doc)->Size(), 3u);
}

// --- SplitMergedField ----------------------------------------------------------

TEST(SplitMergedFieldTest, FieldKeysMoveValuesStay) {
    const std::string keys =
        "/T (w) /FT /Tx /TU (u) /TM (m) /Ff 1 /AA << >> /DA (/Helv 0 Tf) /Q 1 /DS (d) /RV (r) /Opt [(o)] "
        "/MaxLen 4 /TI 0 /I [0] /Lock 9 0 R /SV 9 0 R /V (v) /DV (dv) /MK << >>";
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /T (p) /Kids [12 11 0 R] >>"},
                                       {11, std::string("<< ") + kTreeWidget + " /Parent 10 0 R " + keys + " >>"},
                                       {9, "<< >>"}});
    Obj* node = ObjOf(doc, 11);
    Obj* f = SplitMergedField(node, ObjOf(doc, 10));
    ASSERT_TRUE(f->IsIndirect());
    EXPECT_EQ(testing::ItemNumbers(ObjOf(doc, 10), "Kids"), "- " + std::to_string(f->GetObjNum()));
    EXPECT_EQ(TreeShow(TreeGet(f, "Parent")), "10 0 R");
    EXPECT_EQ(testing::ItemNumbers(f, "Kids"), "11");
    EXPECT_EQ(TreeGet(node, "Parent")->GetObjNum(), f->GetObjNum());
    for (const char* key :
         {"T", "FT", "TU", "TM", "Ff", "AA", "DA", "Q", "DS", "RV", "Opt", "MaxLen", "TI", "I", "Lock", "SV"}) {
        EXPECT_NE(TreeGet(f, key), nullptr) << key;
        EXPECT_EQ(TreeGet(node, key), nullptr) << key;
    }
    // A shared value stays shared.
    EXPECT_EQ(TreeShow(TreeGet(f, "Lock")), "9 0 R");
    for (const char* key : {"V", "DV", "MK", "Subtype", "Rect"}) {
        EXPECT_EQ(TreeGet(f, key), nullptr) << key;
        EXPECT_NE(TreeGet(node, key), nullptr) << key;
    }
    EXPECT_EQ(GetFullFieldName(node).ConvertToUtf8(), "p.w");
}

TEST(SplitMergedFieldTest, ContainerArrayAndNodeNotListed) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, std::string("<< ") + kTreeWidget + " /T (a) /FT /Tx >>"},
                                       {11, std::string("<< ") + kTreeWidget + " /T (b) /FT /Tx >>"}});
    Obj* fields = TreeFields(doc);
    Obj* f = SplitMergedField(ObjOf(doc, 10), fields);
    EXPECT_EQ(fields->GetAt(0)->GetObjNum(), f->GetObjNum());
    EXPECT_EQ(TreeGet(f, "Parent"), nullptr);
    EXPECT_EQ(TreeForm(doc), "a:Tx{_*}");
    // Not in the array: a new node above it all the same, nothing replaced.
    Obj* g = SplitMergedField(ObjOf(doc, 11), fields);
    EXPECT_EQ(fields->Size(), 1u);
    EXPECT_EQ(TreeShape(g), "b:Tx{_*}");
    // A direct node cannot be shared as a kid.
    PDFDoc direct = OpenForm("[<< /T (a) /FT /Tx /Subtype /Widget >>]", {});
    EXPECT_EQ(support::MessageOf([&] { SplitMergedField(TreeFields(direct)->GetAt(0), TreeFields(direct)); }),
              "corrupt forms");
}

// --- Field::MergeField -----------------------------------------------------------

// A text field a with one widget kid and its values, and a top-level merged
// field and widget b of the same type that is to join it.
PDFDoc TreeMergeDoc(const std::string& a_keys = "", const std::string& b_keys = "") {
    return OpenForm(
        "[10 0 R 20 0 R]",
        {{10, "<< /T (a) /FT /Tx /V (old) /DV (olddv) /TU (tip) /MaxLen 8 /Kids [11 0 R] " + a_keys + " >>"},
         {11, std::string("<< ") + kTreeWidget + " /Parent 10 0 R >>"},
         {20,
          std::string("<< ") + kTreeWidget + " /T (b) /FT /Tx /V (new) /Ff 4096 /DA (/Helv 9 Tf) " + b_keys + " >>"}});
}

TEST(FieldMergeFieldTest, WithoutReplacingWidgetLosesFieldKeys) {
    PDFDoc doc = TreeMergeDoc();
    Obj* widget = ObjOf(doc, 20);
    Field(ObjOf(doc, 11)).MergeField(widget, false);
    EXPECT_EQ(TreeForm(doc), "a:Tx{_*,_*}");
    EXPECT_EQ(TreeShow(TreeGet(widget, "Parent")), "10 0 R");
    for (const char* key : {"T", "FT", "V", "Ff", "DA"}) EXPECT_EQ(TreeGet(widget, key), nullptr) << key;
    Obj* a = ObjOf(doc, 10);
    EXPECT_EQ(TreeShow(TreeGet(a, "V")), "(old)");
    EXPECT_EQ(TreeShow(TreeGet(a, "TU")), "(tip)");
    EXPECT_EQ(TreeGet(a, "Ff"), nullptr);
    EXPECT_EQ(TreeShow(TreeGet(widget, "Rect")), "[4]");

    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    EXPECT_EQ(TreeQpdfNames(doc), (std::vector<std::string>{"a", "a"}));
}

TEST(FieldMergeFieldTest, ReplacingTakesWidgetKeysButNameAndErasesMissingOnesButValue) {
    PDFDoc doc = TreeMergeDoc();
    Obj* widget = ObjOf(doc, 20);
    Field(ObjOf(doc, 10)).MergeField(widget, true);
    Obj* a = ObjOf(doc, 10);
    EXPECT_EQ(TreeShow(TreeGet(a, "T")), "(a)");
    EXPECT_EQ(TreeShow(TreeGet(a, "V")), "(new)");
    EXPECT_EQ(TreeShow(TreeGet(a, "Ff")), "4096");
    EXPECT_EQ(TreeShow(TreeGet(a, "DA")), "(/Helv 9 Tf)");
    // Missing on the widget: gone from the field, but for its value.
    EXPECT_EQ(TreeGet(a, "DV"), nullptr);
    EXPECT_EQ(TreeGet(a, "TU"), nullptr);
    EXPECT_EQ(TreeGet(a, "MaxLen"), nullptr);
    for (const char* key : {"T", "FT", "V", "Ff", "DA"}) EXPECT_EQ(TreeGet(widget, key), nullptr) << key;
    // A widget without a value leaves the field's.
    PDFDoc kept = TreeMergeDoc("", "");
    Obj* bare = ObjOf(kept, 20);
    bare->Erase(Name("V"));
    bare->Erase(Name("T"));
    Field(ObjOf(kept, 10)).MergeField(bare, true);
    EXPECT_EQ(TreeShow(TreeGet(ObjOf(kept, 10), "V")), "(old)");
    EXPECT_EQ(TreeShow(TreeGet(ObjOf(kept, 10), "T")), "(a)");
    EXPECT_EQ(TreeForm(kept), "a:Tx{_*,_*}");
}

TEST(FieldMergeFieldTest, FieldThatIsItsOwnWidgetIsSplitFirst) {
    PDFDoc doc =
        OpenForm("[10 0 R 20 0 R]", {{10, std::string("<< ") + kTreeWidget + " /T (a) /FT /Tx /V (v) /DV (dv) >>"},
                                     {20, std::string("<< ") + kTreeWidget + " /T (a) /FT /Tx >>"}});
    Field(ObjOf(doc, 10)).MergeField(ObjOf(doc, 20), false);
    EXPECT_EQ(TreeForm(doc), "a:Tx{_*,_*}");
    Obj* node = TreeFields(doc)->GetAt(0);
    EXPECT_EQ(testing::ItemNumbers(node, "Kids"), "10 20");
    EXPECT_EQ(TreeShow(TreeGet(node, "V")), "(v)");
    EXPECT_EQ(TreeShow(TreeGet(node, "DV")), "(dv)");
    EXPECT_EQ(TreeGet(ObjOf(doc, 10), "V"), nullptr);

    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    EXPECT_EQ(TreeQpdfRows(doc, "f['fullname']+' '+str(f['value'])"), (std::vector<std::string>{"a u:v", "a u:v"}));
}

TEST(FieldMergeFieldTest, SoleWidgetMergedIntoItsOwnFieldKeepsTheField) {
    PDFDoc doc = TreeMergeDoc();
    Field(ObjOf(doc, 10)).MergeField(ObjOf(doc, 11), false);
    EXPECT_EQ(TreeForm(doc), "a:Tx{_*} b:Tx*");
}

TEST(FieldMergeFieldTest, RefusedMerges) {
    PDFDoc doc = TreeMergeDoc();
    EXPECT_EQ(support::MessageOf([&] { Field().MergeField(ObjOf(doc, 20), true); }), "corrupt forms");
    EXPECT_EQ(support::MessageOf([&] { Field(ObjOf(doc, 11)).MergeField(ObjOf(doc, 10), true); }), "corrupt forms");
    PDFDoc other = TreeMergeDoc();
    EXPECT_EQ(support::MessageOf([&] { Field(ObjOf(doc, 10)).MergeField(ObjOf(other, 20), true); }), "corrupt forms");
    PDFDoc direct = OpenForm("[10 0 R << /T (b) /Subtype /Widget >>]", {{10, "<< /T (a) /FT /Tx /Kids [] >>"}});
    EXPECT_EQ(support::MessageOf([&] { Field(ObjOf(direct, 10)).MergeField(TreeFields(direct)->GetAt(1), true); }),
              "corrupt forms");
    EXPECT_EQ(TreeForm(doc), "a:Tx{_*} b:Tx*");
    // A widget with no field above it: nothing happens.
    Field(ObjOf(doc, 11)->FindObj(Name("Rect"))).MergeField(ObjOf(doc, 20), true);
    EXPECT_EQ(TreeForm(doc), "a:Tx{_*} b:Tx*");
}

// --- Imported on-states ------------------------------------------------------------

struct TreeOnStateCase {
    const char* keys;
    const char* state;
};

TEST(WidgetOnStateTest, ImportedOnState) {
    const TreeOnStateCase cases[] = {
        {"/OnState /On", "On"},
        {"/OnState (Gr\\374n)", "Gr\xC3\xBCn"},
        {"/Aprefs [<< /AppearanceState /Off >> << /AppearanceState /On >>]", "On"},
        {"/Aprefs [<< /AppearanceState /A /AnnotState /x >> << /AppearanceState (OFF) >> << /AppearanceState (B) >>]",
         "B"},
        {"/OnState () /Aprefs [<< /AppearanceState /C >>]", "C"},
        {"/OnState /On /Aprefs [<< /AppearanceState /C >>]", "On"},
        {"/OnState ()", ""},
        {"/OnState 5", ""},
        {"/Aprefs [<< /AppearanceState /Off >>]", "Yes"},
        {"", "Yes"},
    };
    for (const TreeOnStateCase& c : cases) {
        PDFDoc doc = OpenObjects({{10, std::string("<< ") + kTreeWidget + " " + c.keys + " >>"}});
        Obj* widget = ObjOf(doc, 10);
        EXPECT_EQ(GetImportedOnState(widget, false), c.state) << c.keys;
        EXPECT_EQ(TreeGet(widget, "OnState") != nullptr, std::string(c.keys).find("OnState") != std::string::npos);
        EXPECT_EQ(GetImportedOnState(widget, true), c.state) << c.keys;
        EXPECT_EQ(TreeGet(widget, "OnState"), nullptr);
        EXPECT_EQ(TreeGet(widget, "Aprefs"), nullptr);
    }
}

TEST(WidgetOnStateTest, RenameOnState) {
    const std::string ap = " /AP << /N << /Off 9 0 R /Yes 9 0 R >> >> /AS /Yes";
    PDFDoc doc = OpenObjects({{9, "<< /Length 0 >>\nstream\n\nendstream"},
                              {10, std::string("<< ") + kTreeWidget + " /FT /Btn /T (c) /V /On" + ap + " >>"},
                              {11, std::string("<< ") + kTreeWidget + " /FT /Btn /T (d) /V /Off" + ap + " >>"}});
    RenameOnState(ObjOf(doc, 10), "On");
    Obj* n = TreeGet(TreeGet(ObjOf(doc, 10), "AP"), "N");
    EXPECT_NE(TreeGet(n, "On"), nullptr);
    EXPECT_EQ(TreeGet(n, "Yes"), nullptr);
    EXPECT_EQ(TreeShow(TreeGet(ObjOf(doc, 10), "AS")), "/On");
    // A value that is another state leaves /AS alone.
    RenameOnState(ObjOf(doc, 11), "On");
    EXPECT_NE(TreeGet(TreeGet(TreeGet(ObjOf(doc, 11), "AP"), "N"), "On"), nullptr);
    EXPECT_EQ(TreeShow(TreeGet(ObjOf(doc, 11), "AS")), "/Yes");
}

// --- UpdateFieldsAndRefreshWidgetAPEntry -------------------------------------------

struct TreeRefreshCall {
    unsigned object;
    bool keeps_existing;
};

std::vector<TreeRefreshCall> g_tree_refreshes;
int g_tree_refresh_failure = 0;  // 1: FieldTypeException, 2: Exception

void RecordTreeRefresh(const Annot& annot, AppearanceRefreshOptions& options, Obj* target) {
    (void)target;
    g_tree_refreshes.push_back(
        {annot.GetSDFObj()->GetObjNum(), options.HasKey("RefreshExisting") && !options.GetRefreshExisting()});
    if (g_tree_refresh_failure == 1) {
        throw FieldTypeException("o != NULL", __LINE__, __FILE__, "GetType", "Required field attribute (/FT) not found",
                                 0);
    }
    if (g_tree_refresh_failure == 2) KZR_FAIL("Bad appearance");
}

class UpdateFieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_tree_refreshes.clear();
        g_tree_refresh_failure = 0;
        mp_previous = SetAppearanceFramework(&m_recorder);
    }
    void TearDown() override { SetAppearanceFramework(mp_previous); }

    AppearanceFramework m_recorder{&RecordTreeRefresh, nullptr};
    const AppearanceFramework* mp_previous = nullptr;
};

TEST_F(UpdateFieldsTest, NewTopLevelFieldTakesMappedValue) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"},
                              {10, std::string("<< ") + kTreeWidget + " /T (box) /FT /Btn >>"},
                              {11, std::string("<< ") + kTreeWidget + " /T (name) /FT /Tx >>"},
                              {12, std::string("<< ") + kTreeWidget + " /T (other) /FT /Tx >>"},
                              {13, std::string("<< ") + kTreeWidget + " /T (none) >>"}});
    FieldValueMap values{{"box", "On"}, {"name", "\xD0\x98\xD0\xBC\xD1\x8F"}, {"none", "x"}};
    for (unsigned n : {10u, 11u, 12u, 13u})
        UpdateFieldsAndRefreshWidgetAPEntry(*doc.GetSDFDoc(), ObjOf(doc, n), values, true);
    EXPECT_EQ(TreeForm(doc), "box:Btn* name:Tx* other:Tx* none*");
    EXPECT_EQ(TreeShow(TreeGet(ObjOf(doc, 10), "V")), "/On");
    EXPECT_EQ(TreeShow(TreeGet(ObjOf(doc, 11), "V")), "(\xD0\x98\xD0\xBC\xD1\x8F)");
    EXPECT_EQ(TreeGet(ObjOf(doc, 12), "V"), nullptr);
    EXPECT_EQ(TreeGet(ObjOf(doc, 13), "V"), nullptr);  // no /FT
    EXPECT_EQ(values.at("other"), "");
    ASSERT_EQ(g_tree_refreshes.size(), 4u);
    for (const TreeRefreshCall& call : g_tree_refreshes) EXPECT_TRUE(call.keeps_existing);

    // Again: the widgets are fields of the form already and stay listed once.
    UpdateFieldsAndRefreshWidgetAPEntry(*doc.GetSDFDoc(), ObjOf(doc, 10), values, false);
    EXPECT_EQ(TreeFields(doc)->Size(), 4u);

    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    EXPECT_EQ(TreeQpdfRows(doc, "f['fullname']+' '+str(f['value'])"),
              (std::vector<std::string>{"box /On", "name u:\xD0\x98\xD0\xBC\xD1\x8F", "none None", "other None"}));
}

TEST_F(UpdateFieldsTest, WithoutSettingValuesNothingIsSetOrRefreshed) {
    PDFDoc doc = OpenObjects({{10, std::string("<< ") + kTreeWidget + " /T (box) /FT /Btn /OnState /On >>"}});
    FieldValueMap values{{"box", "On"}};
    UpdateFieldsAndRefreshWidgetAPEntry(*doc.GetSDFDoc(), ObjOf(doc, 10), values, false);
    EXPECT_EQ(TreeForm(doc), "box:Btn*");
    EXPECT_EQ(TreeGet(ObjOf(doc, 10), "V"), nullptr);
    EXPECT_EQ(TreeGet(ObjOf(doc, 10), "OnState"), nullptr);
    EXPECT_TRUE(g_tree_refreshes.empty());
}

TEST_F(UpdateFieldsTest, WidgetOfExistingNameIsMergedWithReplacing) {
    PDFDoc doc = TreeMergeDoc();
    Obj* widget = ObjOf(doc, 20);
    widget->Put(Name("T"), new SDF::Str(TreeName("a")));
    TreeFields(doc)->EraseAt(1);
    FieldValueMap values;
    UpdateFieldsAndRefreshWidgetAPEntry(*doc.GetSDFDoc(), widget, values, true);
    EXPECT_EQ(TreeForm(doc), "a:Tx{_*,_*}");
    EXPECT_EQ(TreeShow(TreeGet(ObjOf(doc, 10), "V")), "(new)");
    EXPECT_EQ(TreeGet(ObjOf(doc, 10), "TU"), nullptr);
    EXPECT_TRUE(values.empty());
    ASSERT_EQ(g_tree_refreshes.size(), 1u);
    EXPECT_EQ(g_tree_refreshes[0].object, 20u);
}

TEST_F(UpdateFieldsTest, ImportedOnStateIsGivenBackAfterRefresh) {
    PDFDoc doc =
        OpenObjects({{9, "<< /Length 0 >>\nstream\n\nendstream"},
                     {10, std::string("<< ") + kTreeWidget +
                              " /T (c) /FT /Btn /V /On /OnState /On /AP << /N << /Yes 9 0 R /Off 9 0 R >> >> >>"}});
    FieldValueMap values;
    UpdateFieldsAndRefreshWidgetAPEntry(*doc.GetSDFDoc(), ObjOf(doc, 10), values, true);
    Obj* widget = ObjOf(doc, 10);
    EXPECT_NE(TreeGet(TreeGet(TreeGet(widget, "AP"), "N"), "On"), nullptr);
    EXPECT_EQ(TreeShow(TreeGet(widget, "AS")), "/On");
    EXPECT_EQ(TreeGet(widget, "OnState"), nullptr);
}

TEST_F(UpdateFieldsTest, RefreshFailuresAreWarnings) {
    for (int failure : {1, 2}) {
        PDFDoc doc = OpenObjects({{10, std::string("<< ") + kTreeWidget + " /T (t) /FT /Tx >>"}});
        g_tree_refresh_failure = failure;
        Common::WarningCapture warnings;
        FieldValueMap values;
        EXPECT_NO_THROW(UpdateFieldsAndRefreshWidgetAPEntry(*doc.GetSDFDoc(), ObjOf(doc, 10), values, true));
        EXPECT_TRUE(warnings.Contains(failure == 1 ? "Required field attribute (/FT) not found" : "Bad appearance"))
            << failure;
        EXPECT_EQ(TreeForm(doc), "t:Tx*");
    }
}

TEST_F(UpdateFieldsTest, OnlyWidgetsOfTheDocumentJoin) {
    PDFDoc doc =
        OpenObjects({{10, "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /T (t) >>"}, {11, "<< /T (t) /FT /Tx >>"}});
    PDFDoc other = OpenObjects({{10, std::string("<< ") + kTreeWidget + " /T (t) /FT /Tx >>"}});
    FieldValueMap values;
    for (Obj* obj : {ObjOf(doc, 10), ObjOf(doc, 11), ObjOf(other, 10)}) {
        UpdateFieldsAndRefreshWidgetAPEntry(*doc.GetSDFDoc(), obj, values, true);
    }
    EXPECT_EQ(TreeForm(doc), "no fields");
    EXPECT_TRUE(g_tree_refreshes.empty());
}

// With the toolkit's own framework, a widget that has a normal appearance
// keeps it.
TEST(UpdateFieldsRefreshTest, ExistingNormalAppearanceIsKept) {
    const AppearanceFramework* previous = GetAppearanceFramework();
    Annots::InstallAppearanceRefresh();
    PDFDoc doc = OpenObjects({{9, "<< /Length 3 >>\nstream\nq Q\nendstream"},
                              {10, std::string("<< ") + kTreeWidget + " /T (t) /FT /Tx /AP << /N 9 0 R >> >>"}});
    FieldValueMap values;
    UpdateFieldsAndRefreshWidgetAPEntry(*doc.GetSDFDoc(), ObjOf(doc, 10), values, true);
    SetAppearanceFramework(previous);
    EXPECT_EQ(TreeGet(TreeGet(ObjOf(doc, 10), "AP"), "N")->GetObjNum(), 9u);
}

}  // namespace
}  // namespace kzr::PDF

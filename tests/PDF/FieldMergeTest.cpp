// The refresh of every field appearance with the merge of terminal fields
// that share a full name (checked in the saved file by qpdf), and the
// NeedAppearances step after authorisation with its erase-and-retry path.
// A recording appearance framework stands in for the widget generators.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "PDF/Annot.h"
#include "PDF/Annots/FieldTestUtil.h"
#include "PDF/Field.h"
#include "PDF/PDFDoc.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SaveFailureUtil.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using Common::WarningCapture;
using SDF::Name;
using SDF::Obj;
using testing::ItemNumbers;
using testing::Objects;
using testing::ObjOf;

// Refreshes seen, by object number; the call numbers (from 1) at which the
// framework throws a toolkit exception, and one object it always fails for.
std::vector<unsigned> g_merge_refreshed;
std::vector<int> g_merge_throw_at;
int g_merge_throw_from = 0;
unsigned g_merge_failing_object = 0;

void MergeTestRefresh(const Annot& annot, AppearanceRefreshOptions&, SDF::Obj*) {
    const unsigned number = annot.GetSDFObj()->GetObjNum();
    g_merge_refreshed.push_back(number);
    const int call = int(g_merge_refreshed.size());
    bool fail = number == g_merge_failing_object || (g_merge_throw_from && call >= g_merge_throw_from);
    for (int at : g_merge_throw_at) fail = fail || at == call;
    if (fail) KZR_FAIL("generator failed on %u", number);
}
void MergeTestRotate(const Annot&, SDF::Obj*, double) {}
const AppearanceFramework kMergeTestFramework{&MergeTestRefresh, &MergeTestRotate};

class FieldMergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        mp_previous = SetAppearanceFramework(&kMergeTestFramework);
        g_merge_refreshed.clear();
        g_merge_throw_at.clear();
        g_merge_throw_from = 0;
        g_merge_failing_object = 0;
    }
    void TearDown() override { SetAppearanceFramework(mp_previous); }

private:
    const AppearanceFramework* mp_previous = nullptr;
};

// An entry as object text ("n 0 R" for an indirect one), "none" without it.
std::string MergeText(Obj* dict, const char* key) {
    Obj* value = dict->FindObj(Name(key));
    if (!value) return "none";
    if (value->IsIndirect()) return std::to_string(value->GetObjNum()) + " 0 R";
    return SDF::test::ObjectText(*value);
}

Obj* FormOf(PDFDoc& doc) { return GetAcroFormDict(*doc.GetSDFDoc()); }

// A page (3) holding the widgets, and the form with the fields and extra
// AcroForm entries.
PDFDoc MergeDoc(const std::string& fields, const std::string& annots, Objects objects,
                const std::string& form_extra = "") {
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields " + fields + " " + form_extra + " >> >>";
    objects[2] = "<< /Type /Pages /Count 1 /Kids [3 0 R] >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots " + annots + " >>";
    return testing::OpenObjects(objects);
}

const char* const kWidget = "/Type /Annot /Subtype /Widget /P 3 0 R ";

// Three text fields named "a", each its own widget, carrying field-level
// entries of every kind; each has an appearance (40).
Objects ThreeFields() {
    const std::string w = kWidget;
    return {
        {10, "<< " + w + "/Rect [0 0 50 20] /FT /Tx /T (a) /V (one) /DV (d1) /Ff 4096 /DA (/Helv 0 Tf 0 g) "
                         "/MaxLen 5 /Q 1 /AP << /N 40 0 R >> >>"},
        {11, "<< " + w + "/Rect [0 30 50 50] /FT /Tx /T (a) /V (two) /DV (d2) /Ff 2 /TU (tip) /TM (map) "
                         "/AA << /K 41 0 R >> /Opt [(x)] /DA (/Helv 9 Tf 0 g) /U (u) /DS (font: 9pt) /RV (rich) "
                         "/TI 1 /I [0] /Lock 42 0 R /SV 43 0 R /MaxLen 3 /AP << /N 40 0 R >> >>"},
        {12, "<< " + w + "/Rect [0 60 50 80] /FT /Tx /T (a) /V (three) /AP << /N 40 0 R >> >>"},
        {40, "<< /Type /XObject /Subtype /Form /BBox [0 0 50 20] /Length LEN >>\nstream\n0 0 m\nendstream"},
        {41, "<< /S /JavaScript /JS (1) >>"},
        {42, "<< /Type /SigFieldLock /Action /All >>"},
        {43, "<< /Type /SV >>"},
    };
}

PDFDoc ThreeFieldDoc(const std::string& form_extra = "") {
    return MergeDoc("[10 0 R 11 0 R 12 0 R]", "[10 0 R 11 0 R 12 0 R]", ThreeFields(), form_extra);
}

const char* const kFieldLevelKeys[] = {"T",  "V",  "FT", "DV", "MaxLen", "Ff", "TU", "TM",   "AA",
                                       "Opt", "DA", "U",  "DS", "RV",     "TI", "I",  "Lock", "SV"};

// qpdf's list of the saved form's widgets: "full name object parent
// value", sorted (or the qpdf --check failure).
std::vector<std::string> QpdfFieldTree(PDFDoc& doc) {
    return testing::SavedQpdfFieldRows(doc, "' '.join([f['fullname'],f['object'],str(f['parent']),str(f['value'])])");
}

// --- The merge ------------------------------------------------------------

TEST_F(FieldMergeTest, ThreeFieldsOfOneNameBecomeOneFieldWithThreeWidgets) {
    PDFDoc doc = ThreeFieldDoc();
    PDFDoc::RefreshFieldAppearances(*doc.GetSDFDoc());

    // Each field once in the walk, then each merged widget once more.
    EXPECT_EQ(g_merge_refreshed, (std::vector<unsigned>{10, 11, 12, 11, 12}));

    Obj* fields = FormOf(doc)->FindObj(Name("Fields"));
    ASSERT_EQ(fields->Size(), 1u);
    Obj* node = fields->GetAt(0);
    ASSERT_TRUE(node->IsIndirect());
    const unsigned n = node->GetObjNum();
    EXPECT_GT(n, 43u);
    EXPECT_EQ(ItemNumbers(node, "Kids"), "10 11 12");
    EXPECT_EQ(MergeText(node, "T"), "(a)");
    EXPECT_EQ(MergeText(node, "FT"), "/Tx");
    EXPECT_EQ(MergeText(node, "V"), "(one)");
    EXPECT_EQ(MergeText(node, "DV"), "(d1)");
    EXPECT_EQ(MergeText(node, "Ff"), "4096");
    EXPECT_EQ(MergeText(node, "MaxLen"), "5");
    EXPECT_EQ(MergeText(node, "Q"), "1");
    EXPECT_EQ(MergeText(node, "Parent"), "none");
    for (unsigned w : {10u, 11u, 12u}) {
        Obj* widget = ObjOf(doc, w);
        EXPECT_EQ(MergeText(widget, "Parent"), std::to_string(n) + " 0 R") << w;
        EXPECT_NE(widget->FindObj(Name("AP")), nullptr) << w;
        for (const char* key : kFieldLevelKeys) EXPECT_EQ(widget->FindObj(Name(key)), nullptr) << w << " " << key;
    }

    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    const std::string parent = std::to_string(n) + " 0 R";
    EXPECT_EQ(QpdfFieldTree(doc), (std::vector<std::string>{"a 10 0 R " + parent + " u:one",
                                                            "a 11 0 R " + parent + " u:one",
                                                            "a 12 0 R " + parent + " u:one"}));
}

TEST_F(FieldMergeTest, ExistingFieldNodesTakeTheDuplicateWithoutANewNode) {
    const std::string w = kWidget;
    // b: two widgets of one field (no merge); p.a: a field node with one
    // widget, a second p.a its own widget under another root p, which the
    // merge leaves without kids.
    PDFDoc doc = MergeDoc("[10 0 R 30 0 R 31 0 R]", "[20 0 R 21 0 R 22 0 R 13 0 R]",
                          {{10, "<< /T (b) /FT /Tx /V (bv) /Kids [20 0 R 21 0 R] >>"},
                           {20, "<< " + w + "/Rect [0 0 9 9] /Parent 10 0 R >>"},
                           {21, "<< " + w + "/Rect [0 20 9 29] /Parent 10 0 R >>"},
                           {30, "<< /T (p) /Kids [12 0 R] >>"},
                           {31, "<< /T (p) /Kids [13 0 R] >>"},
                           {12, "<< /T (a) /FT /Tx /V (first) /Parent 30 0 R /Kids [22 0 R] >>"},
                           {22, "<< " + w + "/Rect [0 40 9 49] /Parent 12 0 R >>"},
                           {13, "<< " + w + "/Rect [0 60 9 69] /T (a) /FT /Tx /V (second) /Parent 31 0 R >>"}});
    const UInt32 objects_before = doc.GetSDFDoc()->XRefSize();
    PDFDoc::RefreshFieldAppearances(*doc.GetSDFDoc());

    EXPECT_EQ(g_merge_refreshed, (std::vector<unsigned>{20, 21, 22, 13, 13}));
    EXPECT_EQ(doc.GetSDFDoc()->XRefSize(), objects_before);
    EXPECT_EQ(ItemNumbers(ObjOf(doc, 10), "Kids"), "20 21");
    EXPECT_EQ(ItemNumbers(FormOf(doc), "Fields"), "10 30");
    EXPECT_EQ(ItemNumbers(ObjOf(doc, 30), "Kids"), "12");
    EXPECT_EQ(ItemNumbers(ObjOf(doc, 12), "Kids"), "22 13");
    EXPECT_EQ(MergeText(ObjOf(doc, 12), "V"), "(first)");
    EXPECT_EQ(MergeText(ObjOf(doc, 13), "Parent"), "12 0 R");
    EXPECT_EQ(MergeText(ObjOf(doc, 13), "V"), "none");

    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    EXPECT_EQ(QpdfFieldTree(doc),
              (std::vector<std::string>{"b 20 0 R 10 0 R u:bv", "b 21 0 R 10 0 R u:bv", "p.a 13 0 R 12 0 R u:first",
                                        "p.a 22 0 R 12 0 R u:first"}));
}

TEST_F(FieldMergeTest, NewNodeTakesTheFieldsPlaceInsideItsParent) {
    const std::string w = kWidget;
    // p.a is its own widget beside a sibling c; the second p.a comes later.
    PDFDoc doc = MergeDoc("[30 0 R]", "[14 0 R 10 0 R 11 0 R]",
                          {{30, "<< /T (p) /Kids [14 0 R 10 0 R 11 0 R] >>"},
                           {14, "<< " + w + "/Rect [0 0 9 9] /T (c) /FT /Tx /Parent 30 0 R >>"},
                           {10, "<< " + w + "/Rect [0 20 9 29] /T (a) /FT /Tx /DV 41 0 R /Parent 30 0 R >>"},
                           {11, "<< " + w + "/Rect [0 40 9 49] /T (a) /FT /Tx /V (later) /Parent 30 0 R >>"},
                           {41, "(shared)"}});
    PDFDoc::RefreshFieldAppearances(*doc.GetSDFDoc());

    Obj* kids = ObjOf(doc, 30)->FindObj(Name("Kids"));
    ASSERT_EQ(kids->Size(), 2u);
    EXPECT_EQ(kids->GetAt(0)->GetObjNum(), 14u);
    Obj* node = kids->GetAt(1);
    EXPECT_EQ(MergeText(node, "Parent"), "30 0 R");
    EXPECT_EQ(ItemNumbers(node, "Kids"), "10 11");
    // An indirect value is shared, not copied; the first has no /V to give.
    EXPECT_EQ(MergeText(node, "DV"), "41 0 R");
    EXPECT_EQ(MergeText(node, "V"), "none");

    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    const std::string parent = std::to_string(node->GetObjNum()) + " 0 R";
    EXPECT_EQ(QpdfFieldTree(doc), (std::vector<std::string>{"p.a 10 0 R " + parent + " None",
                                                            "p.a 11 0 R " + parent + " None",
                                                            "p.c 14 0 R 30 0 R None"}));
}

TEST_F(FieldMergeTest, FailingFieldIsPassedOverAndTheRestIsMerged) {
    PDFDoc doc = ThreeFieldDoc();
    g_merge_failing_object = 10;
    WarningCapture warnings;
    PDFDoc::RefreshFieldAppearances(*doc.GetSDFDoc());
    EXPECT_EQ(g_merge_refreshed, (std::vector<unsigned>{10, 11, 12, 11, 12}));
    EXPECT_TRUE(warnings.Contains("generator failed on 10"));
    EXPECT_EQ(ItemNumbers(FormOf(doc)->FindObj(Name("Fields"))->GetAt(0), "Kids"), "10 11 12");
}

TEST_F(FieldMergeTest, FormsWithNothingToDo) {
    const std::vector<std::pair<const char*, Objects>> cases = {
        {"no form", {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Count 0 /Kids [] >>"}}},
        {"no fields", {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /NeedAppearances true >> >>"},
                       {2, "<< /Type /Pages /Count 0 /Kids [] >>"}}},
        {"fields not an array", {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields 7 >> >>"},
                                 {2, "<< /Type /Pages /Count 0 /Kids [] >>"}}},
    };
    for (const auto& [what, objects] : cases) {
        PDFDoc doc = testing::OpenObjects(objects);
        EXPECT_NO_THROW(PDFDoc::RefreshFieldAppearances(*doc.GetSDFDoc())) << what;
        EXPECT_NO_THROW(PDFDoc::RefreshAppearancesIfNeeded(*doc.GetSDFDoc())) << what;
        EXPECT_TRUE(g_merge_refreshed.empty()) << what;
    }
}

TEST_F(FieldMergeTest, CorruptFormsStopTheMerge) {
    // Without a first field or a document.
    SDF::Dict loose;
    for (Obj* first : {static_cast<Obj*>(nullptr), static_cast<Obj*>(&loose)}) {
        try {
            MergeField(first, &loose);
            ADD_FAILURE() << "no failure";
        } catch (const Common::Exception& e) {
            EXPECT_EQ(std::string(e.GetMessage()), "corrupt forms");
            EXPECT_EQ(std::string(e.GetConditionalExpression()), "mp_leaf_node && mp_leaf_node->GetDoc()");
        }
    }

    // The first x.a names x as its parent, but x does not list it: there is
    // no place for a new node, and the field stays as it was.
    const std::string w = kWidget;
    PDFDoc doc = MergeDoc("[10 0 R 11 0 R]", "[10 0 R 11 0 R]",
                          {{40, "<< /T (x) /Kids [] >>"},
                           {10, "<< " + w + "/Rect [0 0 9 9] /T (a) /FT /Tx /Parent 40 0 R >>"},
                           {11, "<< " + w + "/Rect [0 20 9 29] /T (a) /FT /Tx /Parent 40 0 R >>"}});
    try {
        PDFDoc::RefreshFieldAppearances(*doc.GetSDFDoc());
        ADD_FAILURE() << "no failure";
    } catch (const Common::Exception& e) {
        EXPECT_EQ(std::string(e.GetMessage()), "corrupt forms");
    }
    EXPECT_EQ(MergeText(ObjOf(doc, 10), "T"), "(a)");
}

TEST_F(FieldMergeTest, DirectDictionariesAreLeftInPlace) {
    // Moving a direct dictionary out of the array that owns it would free
    // it: a direct duplicate, and a direct first field needing a new node,
    // are warned about and stay (the sanitizer watches the rest).
    const std::string w = kWidget;
    const std::string direct = "<< " + w + "/Rect [0 0 9 9] /T (a) /FT /Tx >>";
    PDFDoc doc = MergeDoc("[10 0 R " + direct + "]", "[10 0 R]",
                          {{10, "<< " + w + "/Rect [0 20 9 29] /T (a) /FT /Tx >>"}});
    PDFDoc other = MergeDoc("[" + direct + " 10 0 R]", "[10 0 R]",
                            {{10, "<< " + w + "/Rect [0 20 9 29] /T (a) /FT /Tx >>"}});
    for (PDFDoc* d : {&doc, &other}) {
        WarningCapture warnings;
        PDFDoc::RefreshFieldAppearances(*d->GetSDFDoc());
        EXPECT_TRUE(warnings.Contains("not merged")) << (d == &doc ? "direct duplicate" : "direct first");
        EXPECT_EQ(FormOf(*d)->FindObj(Name("Fields"))->Size(), 2u);
        EXPECT_EQ(MergeText(ObjOf(*d, 10), "T"), "(a)");
    }
}

// --- The NeedAppearances step ---------------------------------------------

TEST_F(FieldMergeTest, NeedAppearancesDecidesTheRefresh) {
    struct NeedCase {
        const char* entry;  // the /NeedAppearances entry text, "" for none
        UInt32 mode;        // conformance mode the document is read for
        bool refreshed;
        const char* after;  // the entry afterwards
    };
    const std::vector<NeedCase> cases = {
        {"/NeedAppearances true", 0, true, "false"},   {"/NeedAppearances false", 0, false, "false"},
        {"", 0, false, "none"},                         {"/NeedAppearances 1", 0, false, "1"},
        {"/NeedAppearances (true)", 0, false, "(true)"}, {"/NeedAppearances true", 1, false, "true"},
        {"/NeedAppearances true", 11, false, "true"},   {"/NeedAppearances true", 12, true, "false"},
    };
    for (const NeedCase& c : cases) {
        g_merge_refreshed.clear();
        const std::string bytes = testing::ObjectsFile(
            {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R] " +
                     std::string(c.entry) + " >> >>"},
             {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 11 0 R 12 0 R] >>"},
             {10, ThreeFields()[10]},
             {11, ThreeFields()[11]},
             {12, ThreeFields()[12]},
             {40, ThreeFields()[40]}});
        SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), true, c.mode);
        PDFDoc::RefreshAppearancesIfNeeded(doc);
        Obj* form = GetAcroFormDict(doc);
        const std::string what = std::string(c.entry) + " mode " + std::to_string(c.mode);
        EXPECT_EQ(g_merge_refreshed.size(), c.refreshed ? 5u : 0u) << what;
        EXPECT_EQ(MergeText(form, "NeedAppearances"), c.after) << what;
        EXPECT_EQ(form->FindObj(Name("Fields"))->Size(), c.refreshed ? 1u : 3u) << what;
    }
}

TEST_F(FieldMergeTest, AuthorisationRunsTheStepAndRetriesWithAppearancesErased) {
    {
        // The merge's refresh of widget 11 fails once: the run stops, every
        // widget loses /AP, and the second run merges what is left.
        PDFDoc doc = ThreeFieldDoc("/NeedAppearances true");
        g_merge_throw_at = {4};
        ASSERT_TRUE(doc.InitSecurityHandler(nullptr));
        EXPECT_EQ(g_merge_refreshed, (std::vector<unsigned>{10, 11, 12, 11, 10, 11, 12, 12}));
        EXPECT_EQ(MergeText(FormOf(doc), "NeedAppearances"), "false");
        Obj* node = FormOf(doc)->FindObj(Name("Fields"))->GetAt(0);
        EXPECT_EQ(ItemNumbers(FormOf(doc), "Fields"), std::to_string(node->GetObjNum()));
        EXPECT_EQ(ItemNumbers(node, "Kids"), "10 11 12");
        for (unsigned w : {10u, 11u, 12u}) EXPECT_EQ(ObjOf(doc, w)->FindObj(Name("AP")), nullptr) << w;
    }
    {
        // Every refresh from the merge on fails: the second failure is
        // dropped and the request is still answered.
        PDFDoc doc = ThreeFieldDoc("/NeedAppearances true");
        g_merge_throw_at.clear();
        g_merge_refreshed.clear();
        g_merge_throw_from = 4;
        EXPECT_TRUE(doc.InitStdSecurityHandler(UString("")));
        EXPECT_EQ(MergeText(FormOf(doc), "NeedAppearances"), "false");
        for (unsigned w : {10u, 11u, 12u}) EXPECT_EQ(ObjOf(doc, w)->FindObj(Name("AP")), nullptr) << w;
    }
    {
        // A successful run keeps the appearances.
        PDFDoc doc = ThreeFieldDoc("/NeedAppearances true");
        g_merge_throw_from = 0;
        g_merge_refreshed.clear();
        ASSERT_TRUE(doc.InitSecurityHandler(nullptr));
        EXPECT_EQ(g_merge_refreshed.size(), 5u);
        for (unsigned w : {10u, 11u, 12u}) EXPECT_NE(ObjOf(doc, w)->FindObj(Name("AP")), nullptr) << w;
    }
}

}  // namespace
}  // namespace kzr::PDF

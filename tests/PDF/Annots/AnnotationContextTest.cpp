// The contexts of the annotation merge: difference counts with their flag
// rules, inherited field keys and installed field comparisons, import tests,
// field values applied by full name and the form font made present.
#include "PDF/Annots/AnnotationContext.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/WarningCapture.h"
#include "PDF/Annot.h"
#include "PDF/Annots/FieldTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjCompare.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;
using testing::ObjOf;
using testing::OpenForm;
using testing::OpenObjects;

Obj* Entry(Obj* dict, const char* key) { return dict ? dict->FindObj(Name(key)) : nullptr; }
std::string NameOf(Obj* obj) { return obj && obj->IsName() ? obj->GetName() : "<none>"; }

struct DifferenceCase {
    const char* name;
    const char* first;
    const char* second;
    Int32 annotation;  // AnnotationContext
    Int32 widget;      // WidgetContext
};

const DifferenceCase kDifferenceCases[] = {
    {"same", "<< /Subtype /Square /Rect [0 0 10 10] /F 4 >>", "<< /Rect [0 0 10 10] /F 4 /Subtype /Square >>", 0, 0},
    {"numbers within the tolerance", "<< /Subtype /Square /Rect [0 0 10 10] >>",
     "<< /Subtype /Square /Rect [0.004 0 10 10] >>", 0, 0},
    {"a key on one side only, and one changed", "<< /Subtype /Square /Contents (a) /C [1 0 0] >>",
     "<< /Subtype /Square /Contents (b) >>", 2, 2},
    {"a null entry counts as missing", "<< /Subtype /Square /T null >>", "<< /Subtype /Square >>", 0, 0},
    {"links into the document are left out", "<< /Subtype /Square /P 10 0 R /Popup 11 0 R /IRT 10 0 R >>",
     "<< /Subtype /Square /P 11 0 R /Parent 10 0 R >>", 0, 0},
    {"print differs", "<< /Subtype /Square /F 4 >>", "<< /Subtype /Square /F 0 >>", 1, 1},
    {"print of a note", "<< /Subtype /Text /F 4 >>", "<< /Subtype /Text /F 0 >>", 0, 1},
    {"no-zoom of a note", "<< /Subtype /Text /F 12 >>", "<< /Subtype /Text /F 4 >>", 1, 1},
    {"read-only", "<< /Subtype /Widget /F 64 >>", "<< /Subtype /Widget >>", 1, 0},
    {"no-view", "<< /Subtype /Widget /F 32 >>", "<< /Subtype /Widget >>", 1, 1},
    {"rounded flags", "<< /Subtype /Square /F 3.6 >>", "<< /Subtype /Square /F 4 >>", 0, 0},
    {"nested values compare deep", "<< /Subtype /Square /BS << /W 2 /D [3 1] >> >>",
     "<< /Subtype /Square /BS << /W 2 /D [3 2] >> >>", 1, 1},
};

TEST(AnnotationContextTest, DifferenceCounts) {
    for (const DifferenceCase& c : kDifferenceCases) {
        PDFDoc doc = OpenObjects({{10, "<< /Type /Page >>"}, {11, "<< /Subtype /Popup >>"}, {20, c.first},
                                  {21, c.second}});
        AnnotationContext annotation;
        WidgetContext widget;
        AnnotationContextBase& annotation_base = annotation;
        AnnotationContextBase& widget_base = widget;
        EXPECT_EQ(annotation_base.GetNumAnnotationDifferences(ObjOf(doc, 20), ObjOf(doc, 21)), c.annotation)
            << c.name;
        EXPECT_EQ(widget_base.GetNumAnnotationDifferences(ObjOf(doc, 20), ObjOf(doc, 21)), c.widget) << c.name;
    }
}

TEST(AnnotationContextTest, FailuresCountSix) {
    PDFDoc doc = OpenObjects({{20, "<< /Subtype (Text) /F 4 >>"}, {21, "<< /Subtype /Text >>"}, {22, "[1 2]"},
                              {23, "<< /Subtype /Square >>"}});
    AnnotationContext annotation;
    // The note test reads a /Subtype that is no name.
    EXPECT_EQ(annotation.GetNumAnnotationDifferences(ObjOf(doc, 20), ObjOf(doc, 21)), kFailedDifferenceCount);
    EXPECT_EQ(annotation.GetNumAnnotationDifferences(ObjOf(doc, 22), ObjOf(doc, 23)), kFailedDifferenceCount);
    EXPECT_EQ(annotation.GetNumAnnotationDifferences(ObjOf(doc, 23), nullptr), kFailedDifferenceCount);
    EXPECT_EQ(WidgetContext().GetNumAnnotationDifferences(nullptr, ObjOf(doc, 23)), kFailedDifferenceCount);
}

bool AgreeAlways(Obj*, Obj*) { return true; }
// /F is a number: reading it as a name fails in the object layer.
bool FailingComparison(Obj* first, Obj*) { return first->FindObj(Name("F"))->GetName() != nullptr; }

void InstallAgreeingFf(Obj*, AnnotKeyComparisons& comparisons) { comparisons["Ff"] = &AgreeAlways; }
void InstallFailingFf(Obj*, AnnotKeyComparisons& comparisons) { comparisons["Ff"] = &FailingComparison; }

// Resets the installed field comparisons when a test ends.
struct InstallerReset {
    ~InstallerReset() { SetFieldKeyComparisonInstaller(nullptr); }
};

TEST(AnnotationContextTest, WidgetsCompareInheritedFieldKeys) {
    InstallerReset reset;
    // The widget inherits /Ff, /DA and /Q from its field; the second has none.
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Tx /T (a) /Ff 4096 /DA (/Helv 0 Tf) /Q 1 /Kids [11 0 R] >>"},
                                       {11, "<< /Subtype /Widget /Parent 10 0 R /F 4 >>"},
                                       {12, "<< /Subtype /Widget /F 4 >>"},
                                       {13, "<< /Subtype /Widget /F 4 /Ff 1 /Q 1 >>"}});
    WidgetContext widget;
    AnnotationContext annotation;
    EXPECT_EQ(widget.GetNumAnnotationDifferences(ObjOf(doc, 11), ObjOf(doc, 12)), 3);
    // Keys the second has are compared as its own entries; the inherited
    // /DA is still missing there.
    EXPECT_EQ(widget.GetNumAnnotationDifferences(ObjOf(doc, 11), ObjOf(doc, 13)), 3);
    // The ordinary context reads own entries only.
    EXPECT_EQ(annotation.GetNumAnnotationDifferences(ObjOf(doc, 11), ObjOf(doc, 12)), 0);

    // An installed comparison decides its key, inherited or own.
    SetFieldKeyComparisonInstaller(&InstallAgreeingFf);
    EXPECT_EQ(widget.GetNumAnnotationDifferences(ObjOf(doc, 11), ObjOf(doc, 12)), 2);
    EXPECT_EQ(widget.GetNumAnnotationDifferences(ObjOf(doc, 11), ObjOf(doc, 13)), 2);
    // A failure inside one gives the failure count.
    SetFieldKeyComparisonInstaller(&InstallFailingFf);
    EXPECT_EQ(widget.GetNumAnnotationDifferences(ObjOf(doc, 12), ObjOf(doc, 13)), kFailedDifferenceCount);
}

TEST(AnnotationContextTest, LoopingParentChainsEndTheCount) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Tx /T (a) /Parent 11 0 R >>"},
                                       {11, "<< /Subtype /Widget /Parent 10 0 R >>"},
                                       {12, "<< /Subtype /Widget >>"}});
    EXPECT_EQ(WidgetContext().GetNumAnnotationDifferences(ObjOf(doc, 11), ObjOf(doc, 12)), 0);
}

struct ImportCase {
    const char* name;
    const char* annot;  // object 11, kid of field 10 (<< /FT /Tx /T (a) >>)
    bool annotation;
    bool widget;
};

const ImportCase kImportCases[] = {
    {"square", "<< /Subtype /Square /Rect [0 0 1 1] >>", true, false},
    {"popup", "<< /Subtype /Popup >>", true, false},
    {"unknown kind", "<< /Subtype /Bogus >>", true, false},
    {"widget of a typed field", "<< /Subtype /Widget /Parent 10 0 R >>", false, true},
    {"widget without a field type", "<< /Subtype /Widget >>", false, false},
    {"not a dictionary", "[/Subtype /Widget]", false, false},
};

TEST(AnnotationContextTest, ImportTests) {
    for (const ImportCase& c : kImportCases) {
        PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Tx /T (a) >>"}, {11, c.annot}});
        const Annot annot(ObjOf(doc, 11));
        EXPECT_EQ(AnnotationContext().ImportSupportsAnnot(annot), c.annotation) << c.name;
        EXPECT_EQ(WidgetContext().ImportSupportsAnnot(annot), c.widget) << c.name;
    }
    EXPECT_FALSE(AnnotationContext().ImportSupportsAnnot(Annot(nullptr)));
    EXPECT_FALSE(WidgetContext().ImportSupportsAnnot(Annot(nullptr)));

    // A /Subtype that is no name fails the handle: a warning and false.
    PDFDoc doc = OpenObjects({{11, "<< /Subtype (Widget) >>"}});
    Common::WarningCapture warnings;
    EXPECT_FALSE(AnnotationContext().ImportSupportsAnnot(Annot(ObjOf(doc, 11))));
    EXPECT_FALSE(WidgetContext().ImportSupportsAnnot(Annot(ObjOf(doc, 11))));
    EXPECT_EQ(warnings.Count(), 2u);
    EXPECT_TRUE(warnings.Contains("Corrupt Annotation: "));
}

const char* const kFormFields = "[10 0 R 20 0 R 30 0 R]";
const testing::Objects kFormObjects{
    {10, "<< /FT /Tx /T (a) /Kids [11 0 R] >>"},
    {11, "<< /Subtype /Widget /Parent 10 0 R /T (b) /DA (/F1 10 Tf 0 g) >>"},
    {20, "<< /FT /Btn /T (c) /Kids [21 0 R] >>"},
    {21, "<< /Subtype /Widget /Parent 20 0 R /AS /Off /AP << /N << /Yes 1 0 R /Off 1 0 R >> >> >>"},
    {30, "<< /FT /Btn /Ff 65536 /T (p) /Subtype /Widget >>"},
    {40, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
};

TEST(AnnotationContextTest, WidgetsTakeTheValueOfTheirFullName) {
    PDFDoc doc = OpenForm(kFormFields, kFormObjects);
    const FieldValueMap values{{"a.b", "caf\xc3\xa9"}, {"c", "Yes"}, {"p", "pressed"}, {"a", "not a widget's"}};
    WidgetContext widget;
    for (unsigned n : {11u, 21u, 30u}) widget.ApplyFieldValues(*doc.GetSDFDoc(), ObjOf(doc, n), values);
    Obj* text = Entry(ObjOf(doc, 11), "V");
    ASSERT_TRUE(text && text->IsString());
    EXPECT_EQ(text->GetAsPDFText(), "caf\xc3\xa9");
    EXPECT_EQ(NameOf(Entry(ObjOf(doc, 20), "V")), "Yes");
    EXPECT_EQ(NameOf(Entry(ObjOf(doc, 21), "AS")), "Yes");
    // A push button holds no value.
    EXPECT_EQ(Entry(ObjOf(doc, 30), "V"), nullptr);

    // A name that is not in the map, and objects that are no widget.
    PDFDoc other = OpenForm(kFormFields, kFormObjects);
    widget.ApplyFieldValues(*other.GetSDFDoc(), ObjOf(other, 11), {{"b", "x"}});
    widget.ApplyFieldValues(*other.GetSDFDoc(), nullptr, values);
    widget.ApplyFieldValues(*other.GetSDFDoc(), ObjOf(other, 40), values);
    EXPECT_EQ(Entry(ObjOf(other, 11), "V"), nullptr);
}

TEST(AnnotationContextTest, OrdinaryContextChangesNothing) {
    PDFDoc doc = OpenForm(kFormFields, kFormObjects, "/DA (/Helv 0 Tf 0 g)");
    PDFDoc reference = OpenForm(kFormFields, kFormObjects, "/DA (/Helv 0 Tf 0 g)");
    AnnotationContext annotation;
    AnnotationContextBase& base = annotation;
    const FieldValueMap values{{"a.b", "x"}, {"c", "Yes"}};
    for (unsigned n : {11u, 21u, 30u, 40u}) {
        base.ApplyFieldValues(*doc.GetSDFDoc(), ObjOf(doc, n), values);
        base.FindOrAddFontInDR(ObjOf(doc, n), *doc.GetSDFDoc());
    }
    base.ApplyFieldValues(*doc.GetSDFDoc(), nullptr, values);
    base.FindOrAddFontInDR(nullptr, *doc.GetSDFDoc());
    const SDF::ComparisonOptions options;
    EXPECT_TRUE(ObjOf(doc, 1)->IsEqualValue(ObjOf(reference, 1), true, options));
}

TEST(AnnotationContextTest, TheWidgetFontIsAddedToTheFormResources) {
    WidgetContext widget;
    {
        // /F1 is missing from the form's resources: it is added as Helvetica.
        PDFDoc doc = OpenForm(kFormFields, kFormObjects, "/DR << /Font << /Helv 40 0 R >> >>");
        widget.FindOrAddFontInDR(ObjOf(doc, 11), *doc.GetSDFDoc());
        Obj* fonts = Entry(Entry(testing::ObjOf(doc, 1)->FindObj(Name("AcroForm")), "DR"), "Font");
        ASSERT_NE(fonts, nullptr);
        EXPECT_EQ(NameOf(Entry(Entry(fonts, "F1"), "BaseFont")), "Helvetica");
        EXPECT_TRUE(Entry(fonts, "F1")->IsIndirect());
        // The existing entry is kept; a second call adds nothing.
        EXPECT_EQ(NameOf(Entry(Entry(fonts, "Helv"), "BaseFont")), "Courier");
        widget.FindOrAddFontInDR(ObjOf(doc, 11), *doc.GetSDFDoc());
        EXPECT_EQ(fonts->Size(), 2u);
    }
    {
        // Without a /DA anywhere the widget selects Helv; /DR is made.
        PDFDoc doc = OpenForm(kFormFields, kFormObjects);
        widget.FindOrAddFontInDR(ObjOf(doc, 21), *doc.GetSDFDoc());
        Obj* fonts = Entry(Entry(testing::ObjOf(doc, 1)->FindObj(Name("AcroForm")), "DR"), "Font");
        ASSERT_NE(fonts, nullptr);
        EXPECT_EQ(NameOf(Entry(Entry(fonts, "Helv"), "Subtype")), "Type1");
        EXPECT_EQ(fonts->Size(), 1u);
    }
    {
        // A document without a form, and /DR that is no dictionary, are left alone.
        PDFDoc doc = OpenObjects({{11, "<< /Subtype /Widget /FT /Tx /T (a) >>"}});
        widget.FindOrAddFontInDR(ObjOf(doc, 11), *doc.GetSDFDoc());
        EXPECT_EQ(ObjOf(doc, 1)->FindObj(Name("AcroForm")), nullptr);
        PDFDoc odd = OpenForm(kFormFields, kFormObjects, "/DR [1 2]");
        widget.FindOrAddFontInDR(ObjOf(odd, 11), *odd.GetSDFDoc());
        EXPECT_TRUE(Entry(ObjOf(odd, 1)->FindObj(Name("AcroForm")), "DR")->IsArray());
    }
}

TEST(AnnotationContextTest, FontNameOfADefaultAppearance) {
    const std::pair<const char*, const char*> cases[] = {
        {"/Helv 12 Tf 0 g", "Helv"},
        {"0 g /F1 9 Tf /F2 10 Tf", "F2"},
        {"  /Cour\t0\nTf", "Cour"},
        {"/F1 12 Tf0 g", ""},  // "Tf0" is no operator
        {"12 Tf", ""},
        {"/ 12 Tf", ""},
        {"", ""},
        {"Tf Tf Tf", ""},
    };
    for (const auto& [da, font] : cases) EXPECT_EQ(GetDAFontName(da), font) << "'" << da << "'";
}

}  // namespace
}  // namespace kzr::PDF

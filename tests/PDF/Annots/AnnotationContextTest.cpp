// The contexts of the annotation merge: difference counts with their flag
// rules, inherited field keys and the field comparisons of widgets, import tests,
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

// A text field a.b, a choice c, a check box k and a signature s, each with
// its entries on the field and one widget below it (11, 21, 31, 51); the
// second dictionary is object 90.
const testing::Objects kFieldKeyObjects{
    {10, "<< /FT /Tx /T (a) /Ff 4096 /Q 1 /MaxLen 5 /TU (tip) /Opt [(x)] /Kids [11 0 R] >>"},
    {11, "<< /Subtype /Widget /Parent 10 0 R /T (b) /F 4 >>"},
    {20, "<< /FT /Ch /T (c) /Opt [(x) (y)] /MaxLen 5 /Kids [21 0 R] >>"},
    {21, "<< /Subtype /Widget /Parent 20 0 R /F 4 >>"},
    {30, "<< /FT /Btn /T (k) /MaxLen 3 /Opt [(on)] /Kids [31 0 R] >>"},
    {31, "<< /Subtype /Widget /Parent 30 0 R /F 4 >>"},
    {40, "<< /Subtype /Widget /F 4 /MaxLen 3 /Opt [(on)] >>"},
    {50, "<< /FT /Sig /T (s) /DA (/Helv 0 Tf 0 g) /Kids [51 0 R] >>"},
    {51, "<< /Subtype /Widget /Parent 50 0 R /F 4 >>"},
};

struct FieldKeyCase {
    const char* name;
    unsigned first;
    const char* second;  // object 90
    Int32 widget;
};

const FieldKeyCase kFieldKeyCases[] = {
    // Text field: Ff, Q and MaxLen are inherited; Opt does not apply.
    {"text: second lacks the inherited keys", 11, "<< /Subtype /Widget /F 4 /T (a.b) >>", 3},
    {"text: second has them", 11, "<< /Subtype /Widget /F 4 /T (a.b) /Ff 4096 /Q 1 /MaxLen 5 >>", 0},
    {"text: a flag that does not matter for text", 11,
     "<< /Subtype /Widget /F 4 /T (a.b) /Ff 36864 /Q 1 /MaxLen 5 >>", 0},
    {"text: multiline differs", 11, "<< /Subtype /Widget /F 4 /T (a.b) /Ff 0 /Q 1 /MaxLen 5 >>", 1},
    {"text: Q 0 is not the inherited 1", 11, "<< /Subtype /Widget /F 4 /T (a.b) /Ff 4096 /Q 0 /MaxLen 5 >>", 1},
    {"text: MaxLen differs", 11, "<< /Subtype /Widget /F 4 /T (a.b) /Ff 4096 /Q 1 /MaxLen 7 >>", 1},
    {"text: Opt is ignored", 11, "<< /Subtype /Widget /F 4 /T (a.b) /Ff 4096 /Q 1 /MaxLen 5 /Opt [(z)] >>", 0},
    {"text: the inherited tooltip", 11, "<< /Subtype /Widget /F 4 /T (a.b) /Ff 4096 /Q 1 /MaxLen 5 /TU (tip) >>",
     0},
    {"text: another tooltip", 11, "<< /Subtype /Widget /F 4 /T (a.b) /Ff 4096 /Q 1 /MaxLen 5 /TU (other) >>", 1},
    {"text: the partial name is not the full name", 11,
     "<< /Subtype /Widget /F 4 /T (b) /Ff 4096 /Q 1 /MaxLen 5 >>", 1},
    {"text: another name", 11, "<< /Subtype /Widget /F 4 /T (a.c) /Ff 4096 /Q 1 /MaxLen 5 >>", 1},
    {"text: the inherited type", 11, "<< /Subtype /Widget /F 4 /T (a.b) /Ff 4096 /Q 1 /MaxLen 5 /FT /Tx >>", 0},
    {"text: another type", 11, "<< /Subtype /Widget /F 4 /T (a.b) /Ff 4096 /Q 1 /MaxLen 5 /FT /Ch >>", 1},
    {"text: an empty default value", 11, "<< /Subtype /Widget /F 4 /T (a.b) /Ff 4096 /Q 1 /MaxLen 5 /DV () >>", 0},
    // Choice: Opt is inherited; MaxLen does not apply.
    {"choice: second lacks the options", 21, "<< /Subtype /Widget /F 4 /T (c) >>", 1},
    {"choice: the same options", 21, "<< /Subtype /Widget /F 4 /T (c) /Opt [(x) (y)] >>", 0},
    {"choice: other options", 21, "<< /Subtype /Widget /F 4 /T (c) /Opt [(x)] >>", 1},
    {"choice: MaxLen is ignored", 21, "<< /Subtype /Widget /F 4 /T (c) /Opt [(x) (y)] /MaxLen 9 >>", 0},
    // Check box: its export values in Opt count; MaxLen does not apply.
    {"check box: second lacks the options", 31, "<< /Subtype /Widget /F 4 /T (k) >>", 1},
    {"check box: MaxLen is ignored", 31, "<< /Subtype /Widget /F 4 /T (k) /Opt [(on)] /MaxLen 9 >>", 0},
    // Without a field type neither applies.
    {"no type: MaxLen and Opt are ignored", 40, "<< /Subtype /Widget /F 4 >>", 0},
    // An inherited key without a field comparison differs when second lacks it.
    {"signature: inherited DA", 51, "<< /Subtype /Widget /F 4 /T (s) >>", 1},
};

TEST(AnnotationContextTest, WidgetsCompareFieldKeysAsTheirFieldReadsThem) {
    AnnotationContext annotation;
    WidgetContext widget;
    for (const FieldKeyCase& c : kFieldKeyCases) {
        testing::Objects objects = kFieldKeyObjects;
        objects[90] = c.second;
        PDFDoc doc = OpenForm("[10 0 R 20 0 R 30 0 R 50 0 R]", objects);
        EXPECT_EQ(widget.GetNumAnnotationDifferences(ObjOf(doc, c.first), ObjOf(doc, 90)), c.widget) << c.name;
    }
    // The ordinary context reads own entries only: no inheritance, and a
    // MaxLen that the widget context ignores counts.
    testing::Objects objects = kFieldKeyObjects;
    objects[90] = "<< /Subtype /Widget /F 4 /T (b) /MaxLen 9 >>";
    PDFDoc doc = OpenForm("[10 0 R 20 0 R 30 0 R 50 0 R]", objects);
    EXPECT_EQ(annotation.GetNumAnnotationDifferences(ObjOf(doc, 11), ObjOf(doc, 90)), 1);
    EXPECT_EQ(widget.GetNumAnnotationDifferences(ObjOf(doc, 31), ObjOf(doc, 90)), 2);  // T and Opt
}

TEST(AnnotationContextTest, AFailingFieldReadGivesTheFailureCount) {
    // The field's default value is a stream whose filter cannot be read.
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Tx /T (a) /DV 12 0 R /Kids [11 0 R] >>"},
                                       {11, "<< /Subtype /Widget /Parent 10 0 R >>"},
                                       {12, "<< /Length 5 /Filter /NoSuchFilter >>\nstream\nhello\nendstream"},
                                       {13, "<< /Subtype /Widget /DV (hello) >>"},
                                       {14, "<< /Subtype /Widget >>"}});
    WidgetContext widget;
    EXPECT_EQ(widget.GetNumAnnotationDifferences(ObjOf(doc, 11), ObjOf(doc, 13)), kFailedDifferenceCount);
    // Without a /DV on the second side the stream is not read.
    EXPECT_EQ(widget.GetNumAnnotationDifferences(ObjOf(doc, 11), ObjOf(doc, 14)), 0);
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

}  // namespace
}  // namespace kzr::PDF

// The merge's sameness rules for /DA, /DS and /AP: which default
// appearances, default styles and appearances count as the same although
// their COS values differ, and which differences in look they must still
// see.
#include "PDF/Annots/AnnotDiffRules.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PDF/Annot.h"
#include "PDF/Font/SubstTestSupport.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF {
namespace {

using PDF::testing::ObjOf;

class AnnotDiffRulesTest : public PDF::testing::SubstEnvironment {};

// Widgets 10 (the document's) and 11 (the arriving one) with the entries
// given, under an AcroForm with the resources given; 12 is a parent field
// of 10 when 10's entries name it.
PDFDoc DiffRulesWidgetDoc(const std::string& a_entries, const std::string& b_entries,
                          const std::string& form_entries = "") {
    return PDF::testing::OpenObjects({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>"},
        {2, "<< /Type /Pages /Count 0 /Kids [] >>"},
        {5, "<< /Fields [10 0 R 11 0 R] " + form_entries + " >>"},
        {10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [0 0 100 20] " + a_entries + " >>"},
        {11, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [0 0 100 20] " + b_entries + " >>"},
        {12, "<< /FT /Tx /T (p) /DA (/Helv 10 Tf 0 g) /Kids [10 0 R] >>"},
        {30, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {31, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
    });
}

TEST_F(AnnotDiffRulesTest, DefaultAppearancesOfWidgets) {
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        const char* form;  // AcroForm entries
        bool same;
    };
    const char* const kHelvDR = "/DR << /Font << /Helv 30 0 R /Cour 31 0 R >> >>";
    const Case cases[] = {
        // No Helv font anywhere: a's name comes from its text and reads
        // "Helvetica", b's is "Helv".
        {"unresolved Helv against Helv", "/DA (/Helv 10 Tf 0 g)", "/DA (/Helv 10 Tf 0 g)", "", false},
        {"unresolved Helv against Helvetica", "/DA (/Helv 10 Tf 0 g)", "/DA (/Helvetica 10 Tf 0 g)", "", true},
        // A resolved font is only tolerated under its own name.
        {"resolved against its name", "/DA (/Helv 10 Tf 0 g)", "/DA (/Helvetica 10 Tf 0 g)", kHelvDR, true},
        {"resolved against the resource name", "/DA (/Helv 10 Tf 0 g)", "/DA (/Helv 10 Tf 0 g)", kHelvDR, false},
        {"other font", "/DA (/Cour 10 Tf 0 g)", "/DA (/Helvetica 10 Tf 0 g)", kHelvDR, false},
        {"size within the tolerance", "/DA (/Helv 10 Tf 0 g)", "/DA (/Helvetica 10.004 Tf 0 g)", "", true},
        {"size past the tolerance", "/DA (/Helv 10 Tf 0 g)", "/DA (/Helvetica 10.01 Tf 0 g)", "", false},
        // The size is read from b's text, its first Tf.
        {"b's first Tf", "/DA (/Helv 10 Tf 0 g)", "/DA (/Helvetica 10 Tf /Helvetica 12 Tf 0 g)", "", true},
        {"b's name runs from the first slash", "/DA (/Helv 10 Tf 0 g)", "/DA (/Helvetica 0 Tr /Helvetica 10 Tf)",
         "", false},
        {"b without Tf", "/DA (/Helv 10 Tf 0 g)", "/DA (0 g)", "", false},
        {"gray against RGB", "/DA (/Helv 10 Tf 0 g)", "/DA (/Helvetica 10 Tf 0 0 0 rg)", "", true},
        // An arriving gray is no red, green and blue triple.
        {"RGB against gray", "/DA (/Helv 10 Tf 0.5 0.5 0.5 rg)", "/DA (/Helvetica 10 Tf 0.5 g)", "", true},
        {"other fill", "/DA (/Helv 10 Tf 1 0 0 rg)", "/DA (/Helvetica 10 Tf 0 0 1 rg)", "", false},
        {"other stroke", "/DA (/Helv 10 Tf 0 g 1 0 0 RG)", "/DA (/Helvetica 10 Tf 0 g 0 0 1 RG)", "", false},
        {"render mode", "/DA (/Helv 10 Tf 0 g)", "/DA (/Helvetica 10 Tf 1 Tr 0 g)", "", false},
        {"scaling", "/DA (/Helv 10 Tf 0 g)", "/DA (/Helvetica 10 Tf 50 Tz 0 g)", "", false},
        {"same scaling", "/DA (/Helv 10 Tf 80 Tz 0 g)", "/DA (/Helvetica 10 Tf 80 Tz 0 g)", "", true},
        // a's DA is inherited; b's is its own.
        {"inherited by a", "/Parent 12 0 R", "/DA (/Helvetica 10 Tf 0 g)", "", true},
        {"both missing", "", "", "", true},
        {"a missing", "", "/DA (/Helvetica 10 Tf 0 g)", "", false},
        {"b missing", "/DA (/Helv 10 Tf 0 g)", "", "", false},
        // The AcroForm's DA is no DA of the widget.
        {"form DA only", "", "", "/DA (/Helv 10 Tf 0 g)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = DiffRulesWidgetDoc(c.a, c.b, c.form);
        EXPECT_EQ(CompareDA(ObjOf(doc, 10), ObjOf(doc, 11)), c.same);
    }
}

TEST_F(AnnotDiffRulesTest, ArrivingDictionaryOfNoDocumentComparesByValue) {
    struct Case {
        const char* name;
        const char* a;
        const char* b_da;  // null: none
        bool same;
    };
    const Case cases[] = {
        {"same text", "/DA (/Helv 10 Tf 0 g)", "/Helv 10 Tf 0 g", true},
        // No graphics state is read: the same look in other words differs.
        {"other text", "/DA (/Helv 10 Tf 0 g)", "/Helv 10 Tf 0 0 0 rg", false},
        {"both missing", "", nullptr, true},
        {"a missing", "", "/Helv 10 Tf 0 g", false},
        {"b missing", "/DA (/Helv 10 Tf 0 g)", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = DiffRulesWidgetDoc(c.a, "");
        SDF::Dict b;
        if (c.b_da) SDF::PutString(b, "DA", c.b_da);
        EXPECT_EQ(CompareFieldDA(ObjOf(doc, 10), &b, 10), c.same);
    }
    // In a document the size to compare is the one given.
    PDFDoc doc = DiffRulesWidgetDoc("/DA (/Helv 10 Tf 0 g)", "/DA (/Helv 10 Tf 0 g)");
    EXPECT_TRUE(CompareFieldDA(ObjOf(doc, 10), ObjOf(doc, 11), 10.005));
    EXPECT_FALSE(CompareFieldDA(ObjOf(doc, 10), ObjOf(doc, 11), 12));
}

// Annotations 10 (the document's) and 11 (the arriving one) of the
// subtypes and entries given; 31 is a Courier font for their resources.
PDFDoc DiffRulesAnnotDoc(const std::string& subtype, const std::string& a_entries, const std::string& b_entries) {
    const std::string head = "<< /Type /Annot /Subtype /" + subtype + " /Rect [0 0 100 20] ";
    return PDF::testing::OpenObjects({
        {2, "<< /Type /Pages /Count 0 /Kids [] >>"},
        {10, head + a_entries + " >>"},
        {11, head + b_entries + " >>"},
        {31, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
    });
}

TEST_F(AnnotDiffRulesTest, DefaultStylesOfFreeText) {
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"same text", "/DS (font: Helvetica 12pt; color: #FF0000)", "/DS (font: Helvetica 12pt; color: #FF0000)", true},
        {"only the alignment differs", "/DS (font-size: 12pt; text-align: left)",
         "/DS (font-size: 12pt; text-align: center)", true},
        {"the same size in other words", "/DS (font-size: 12pt)", "/DS (font-size: 12.0pt)", true},
        {"another size", "/DS (font-size: 11pt)", "/DS (font-size: 12pt)", false},
        {"a size without its unit", "/DS (font-size: 12pt)", "/DS (font-size: 12)", false},
        // Values lose their trailing blanks before they are read.
        {"blanks after the value", "/DS (font-size: 12pt)", "/DS (font-size: 12.0pt \\t)", true},
        // a's size is the one its style resolves to: a later declaration
        // wins over the shorthand.
        {"a's size as resolved", "/DS (font-size: 14.00pt; font-size: 9pt)", "/DS (font-size: 9pt)", true},
        {"the colour in other words", "/DS (color: #FF0000)", "/DS (color: rgb(255,0,0))", true},
        {"another colour", "/DS (color: #FF0000)", "/DS (color: #0000FF)", false},
        {"a colour the reader does not know", "/DS (color: #FF0000)", "/DS (color: red)", false},
        // a's colour is its text colour, one gray component here.
        {"a's gray text colour", "/TextColor [0.5] /DS (color: #000000)", "/DS (color: #808080)", true},
        // a's font is the BaseFont its DA font resource names.
        {"a's font through its resources", "/DA (/F1 12 Tf) /DR << /Font << /F1 31 0 R >> >> /DS (font-family: F1)",
         "/DS (font-family: Courier)", true},
        {"another font", "/DA (/F1 12 Tf) /DR << /Font << /F1 31 0 R >> >> /DS (font-family: F1)",
         "/DS (font-family: Times)", false},
        // Side by side in key order: "color" meets "font-size".
        {"other declarations", "/DS (font-size: 12pt; text-align: left)", "/DS (font-size: 12pt; color: #000000)",
         false},
        {"one side ends first", "/DS (font-size: 12pt; text-align: left)", "/DS (font-size: 12pt)", true},
        {"both missing", "", "", true},
        {"a missing", "", "/DS (font-size: 12pt)", false},
        {"b missing", "/DS (font-size: 12pt)", "", false},
        // Neither side has a style to read.
        {"not strings", "/DS 12", "/DS 13", true},
        {"a string against another kind", "/DS (font-size: 12pt)", "/DS 12", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = DiffRulesAnnotDoc("FreeText", c.a, c.b);
        EXPECT_EQ(CompareDefaultStyles(ObjOf(doc, 10), ObjOf(doc, 11)), c.same);
    }
    // Only free text is read declaration by declaration.
    PDFDoc square = DiffRulesAnnotDoc("Square", "/DS (color: #FF0000)", "/DS (color: rgb(255,0,0))");
    EXPECT_FALSE(CompareDefaultStyles(ObjOf(square, 10), ObjOf(square, 11)));
    PDFDoc same = DiffRulesAnnotDoc("Square", "/DS (color: #FF0000)", "/DS (color: #FF0000)");
    EXPECT_TRUE(CompareDefaultStyles(ObjOf(same, 10), ObjOf(same, 11)));
}

}  // namespace
}  // namespace kzr::PDF

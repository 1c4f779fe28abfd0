// The merge's sameness rules for /DA, /DS and /AP: which default
// appearances, default styles and appearances count as the same although
// their COS values differ, and which differences in look they must still
// see.
#include "PDF/Annots/AnnotDiffRules.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Font/SubstTestSupport.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ObjCompare.h"
#include "SDF/SDFDoc.h"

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

// Two dictionaries' entries and whether the rule finds them the same.
struct DiffRulesPairCase {
    const char* name;
    const char* a;
    const char* b;
    bool same;
};

// Annotations 10 (the document's) and 11 (the arriving one) of the
// subtypes and entries given; 20 is an empty form and 31 a Courier font
// for them.
PDFDoc DiffRulesAnnotDoc(const std::string& subtype, const std::string& a_entries, const std::string& b_entries) {
    const std::string head = "<< /Type /Annot /Subtype /" + subtype + " /Rect [0 0 100 20] ";
    return PDF::testing::OpenObjects({
        {2, "<< /Type /Pages /Count 0 /Kids [] >>"},
        {10, head + a_entries + " >>"},
        {11, head + b_entries + " >>"},
        {20, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream"},
        {31, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
    });
}

TEST_F(AnnotDiffRulesTest, DefaultStylesOfFreeText) {
    const DiffRulesPairCase cases[] = {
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
    for (const DiffRulesPairCase& c : cases) {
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

// The refresh framework behind Annot while a test runs, the previous one
// after.
class AnnotDiffRulesAppearanceTest : public PDF::testing::SubstEnvironment {
protected:
    void SetUp() override {
        mp_previous = GetAppearanceFramework();
        Annots::InstallAppearanceRefresh();
    }
    void TearDown() override { SetAppearanceFramework(mp_previous); }

private:
    const AppearanceFramework* mp_previous = nullptr;
};

// Annotation 10 of the document with a normal appearance our own refresh
// drew; 11 is the arriving one with the entries given.
PDFDoc DiffRulesDrawnDoc(const std::string& subtype, const std::string& a_entries,
                         const std::string& b_entries = "") {
    PDFDoc doc = DiffRulesAnnotDoc(subtype, a_entries, b_entries);
    AppearanceRefreshOptions options;
    Annots::RefreshAnnotAppearance(Annot(ObjOf(doc, 10)), options, nullptr);
    return doc;
}

void DiffRulesSetContent(SDF::Obj* stream, const std::string& content) {
    stream->SetStreamData(reinterpret_cast<const UInt8*>(content.data()), content.size(), nullptr);
}

TEST_F(AnnotDiffRulesAppearanceTest, PresenceOfAppearancesAndReferences) {
    const DiffRulesPairCase cases[] = {
        {"arriving references, no appearance", "", "/Aprefs << /N (x) >>", false},
        {"both present", "/AP << /N 20 0 R >>", "/Aprefs << /N (x) >>", true},
        {"neither", "", "", true},
        // Nothing to regenerate.
        {"appearance without a normal one", "/AP << /D 20 0 R >>", "", true},
    };
    for (const DiffRulesPairCase& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = DiffRulesAnnotDoc("Square", c.a, c.b);
        EXPECT_EQ(CompareAppearances(ObjOf(doc, 10), ObjOf(doc, 11)), c.same);
    }
    PDFDoc doc = DiffRulesAnnotDoc("Square", "", "");
    EXPECT_FALSE(CompareAppearances(nullptr, ObjOf(doc, 11)));
    EXPECT_FALSE(CompareAppearances(ObjOf(doc, 10), nullptr));
}

TEST_F(AnnotDiffRulesAppearanceTest, StoredAppearanceAgainstARefresh) {
    const std::string square = "/C [1 0 0] /BS << /W 2 >>";
    {
        SCOPED_TRACE("drawn by our refresh");
        PDFDoc doc = DiffRulesDrawnDoc("Square", square);
        SDF::Obj* a = ObjOf(doc, 10);
        SDF::Obj* stored = Annot(a).GetAppearance();
        ASSERT_NE(stored, nullptr);
        EXPECT_TRUE(CompareAppearances(a, ObjOf(doc, 11)));
        // The comparison draws elsewhere: the annotation keeps its own.
        EXPECT_EQ(Annot(a).GetAppearance(), stored);
    }
    {
        SCOPED_TRACE("edited by hand");
        PDFDoc doc = DiffRulesDrawnDoc("Square", square);
        DiffRulesSetContent(Annot(ObjOf(doc, 10)).GetAppearance(), "0 0 1 RG 2 w 1 1 98 18 re S");
        EXPECT_FALSE(CompareAppearances(ObjOf(doc, 10), ObjOf(doc, 11)));
    }
    {
        SCOPED_TRACE("entries changed since");
        PDFDoc doc = DiffRulesDrawnDoc("Square", square);
        SDF::PutNumberByName(*ObjOf(doc, 10)->FindObj(SDF::Name("BS")), "W", 5);
        EXPECT_FALSE(CompareAppearances(ObjOf(doc, 10), ObjOf(doc, 11)));
    }
    {
        // The ink runs past the rectangle now: the refresh would grow it.
        SCOPED_TRACE("rectangle too small");
        PDFDoc doc = DiffRulesDrawnDoc("Ink", "/C [0 0 1] /InkList [[5 5 95 15]]");
        SDF::Obj* a = ObjOf(doc, 10);
        EXPECT_TRUE(CompareAppearances(a, ObjOf(doc, 11)));
        SDF::Array* rect = SDF::PutArray(*a, "Rect");
        for (double v : {20.0, 8.0, 40.0, 12.0}) SDF::PushBackNumber(*rect, v);
        EXPECT_FALSE(CompareAppearances(a, ObjOf(doc, 11)));
        EXPECT_EQ(Annot(a).GetRect().x1, 20.0);
    }
}

TEST_F(AnnotDiffRulesAppearanceTest, StatesAndWidgetsAreComparedWithoutChangingThem) {
    // Each state of a check box is regenerated alone and compared with its
    // own stream.
    PDFDoc check = DiffRulesDrawnDoc("Widget", "/FT /Btn /T (cb) /V /Yes /AS /Yes /MK << /CA (4) >>");
    const Annot box(ObjOf(check, 10));
    ScratchDoc scratch;
    ASSERT_NE(box.GetAppearance(Annot::e_normal, "Off"), box.GetAppearance(Annot::e_normal, "Yes"));
    EXPECT_TRUE(IsAppearanceCurrent(box, Annot::e_normal, "Yes", scratch));
    EXPECT_TRUE(IsAppearanceCurrent(box, Annot::e_normal, "Off", scratch));
    DiffRulesSetContent(box.GetAppearance(Annot::e_normal, "Yes"), "0 g 2 2 16 16 re f");
    EXPECT_FALSE(IsAppearanceCurrent(box, Annot::e_normal, "Yes", scratch));
    EXPECT_TRUE(IsAppearanceCurrent(box, Annot::e_normal, "Off", scratch));
    EXPECT_FALSE(IsAppearanceCurrent(box, Annot::e_normal, "Gone", scratch));

    // A text field's refresh reads and caches layout on the widget; the
    // comparison must leave the document's widget exactly as it was.
    PDFDoc text = DiffRulesDrawnDoc("Widget", "/FT /Tx /T (tx) /V (Hello) /DA (/Helv 10 Tf 0 g) /MK << /BC [0 0 1] >>");
    SDF::Obj* widget = ObjOf(text, 10);
    const std::unique_ptr<SDF::Obj> before(widget->Resolve(true)->Clone());
    EXPECT_TRUE(CompareAppearances(widget, ObjOf(text, 11)));
    EXPECT_TRUE(before->IsEqualValue(widget->Resolve(true), false, SDF::ComparisonOptions()));
    SDF::PutString(*widget, "V", "Goodbye");
    EXPECT_FALSE(CompareAppearances(widget, ObjOf(text, 11)));
}

TEST_F(AnnotDiffRulesAppearanceTest, AppearancesThatCannotBeCompared) {
    struct Case {
        const char* name;
        const char* ap;   // /AP of annotation 10
        const char* obj;  // object 20
    };
    const Case cases[] = {
        {"no appearance", "", "<< /Type /XObject >>"},
        {"not a stream", "/AP << /N 20 0 R >>", "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>"},
        {"free object", "/AP << /N 21 0 R >>", "<< >>"},
        // The collector cannot record an image.
        {"content it cannot record", "/AP << /N 20 0 R >>",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 15 >>\nstream\nBI /W 1 /H 1 ID\nendstream"},
        {"box that is not four numbers", "/AP << /N 20 0 R >>",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 10] /Length 0 >>\nstream\n\nendstream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = PDF::testing::OpenObjects({
            {2, "<< /Type /Pages /Count 0 /Kids [] >>"},
            {10, std::string("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] ") + c.ap + " >>"},
            {20, c.obj},
        });
        ScratchDoc scratch;
        EXPECT_FALSE(IsAppearanceCurrent(Annot(ObjOf(doc, 10)), Annot::e_normal, nullptr, scratch));
    }
    // A kind the collector does not compare counts as changed, however it
    // was drawn.
    PDFDoc text = DiffRulesDrawnDoc("Text", "/C [1 1 0]");
    ASSERT_NE(Annot(ObjOf(text, 10)).GetAppearance(), nullptr);
    ScratchDoc scratch;
    EXPECT_FALSE(IsAppearanceCurrent(Annot(ObjOf(text, 10)), Annot::e_normal, nullptr, scratch));
}

}  // namespace
}  // namespace kzr::PDF

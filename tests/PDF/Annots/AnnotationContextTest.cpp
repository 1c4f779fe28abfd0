// The contexts of the annotation merge: which keys each table compares and
// by which rule, the inherited field keys of widgets, the import tests by
// kind and support level, field values set through the script hook, and the
// widget font found in or added to the form's resources.
#include "PDF/Annots/AnnotationContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/FieldTestUtil.h"
#include "PDF/Annots/FieldValues.h"
#include "PDF/Field.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/FormScripts.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjCompare.h"
#include "SDF/Str.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;
using testing::ObjOf;
using testing::OpenForm;
using testing::OpenObjects;

// Tests the two contexts that an annotation merge works through, one for ordinary annotations and
// one for form widgets. Tables of cases are turned into small documents, and the context's count
// of differences or its import answer is compared with the row. Further tests let the widget
// context set field values or look for a font, then inspect the form's dictionaries. The script
// hooks are global, so a test that changes them puts the former ones back; the recorded calls and
// the switch of the recording hook are shared between tests too.
Obj* CtxEntry(Obj* dict, const char* key) { return dict ? dict->FindObj(Name(key)) : nullptr; }
std::string CtxNameOf(Obj* obj) { return obj && obj->IsName() ? obj->GetName() : "<none>"; }
std::string CtxTextOf(Obj* obj) { return obj && obj->IsString() ? obj->GetAsPDFText() : "<none>"; }
// CtxEntry passes null along, so a missing link anywhere in /AcroForm, /DR, /Font gives null here.
Obj* CtxFormFonts(PDFDoc& doc) { return CtxEntry(CtxEntry(CtxEntry(ObjOf(doc, 1), "AcroForm"), "DR"), "Font"); }

// One comparison of two dictionaries with the number of differences expected between them.
struct AnnotDifferenceCase {
    const char* name;
    const char* a;
    const char* b;
    // Each compared key that differs adds one, however much its values differ.
    Int32 count;
};

// Objects 2 to 18 are there for the references of the rows (two pages,
// annotations and replies); a is object 20, b object 21.
const AnnotDifferenceCase kAnnotDifferenceCases[] = {
    {"the same", "<< /Subtype /Square /Rect [0 0 10 10] /F 4 >>", "<< /F 4 /Rect [0 0 10 10] /Subtype /Square >>", 0},
    {"links and structure are not compared", "<< /Subtype /Square /P 10 0 R /Popup 11 0 R /StructParent 3 >>",
     "<< /Subtype /Square /P 11 0 R /Parent 10 0 R /StructParent 4 >>", 0},
    {"another modification date", "<< /Subtype /Square /M (D:20200101) >>", "<< /Subtype /Square /M (D:20210101) >>",
     1},
    {"a listed key only b has", "<< /Subtype /Square >>", "<< /Subtype /Square /Subj (x) >>", 1},
    {"a listed key only a has", "<< /Subtype /Square /Subj (x) >>", "<< /Subtype /Square >>", 1},
    {"unlisted keys on either side", "<< /Subtype /Square /Foo 1 >>", "<< /Subtype /Square /Bar 2 /V (x) >>", 0},
    {"another kind", "<< /Subtype /Square >>", "<< /Subtype /Circle >>", 1},
    {"numbers within the tolerance", "<< /Subtype /Square /CreationDate 1 /Size 2 >>",
     "<< /Subtype /Square /CreationDate 1.005 /Size 2.007 >>", 1},
    {"a moved rectangle", "<< /Subtype /Square /Rect [0 0 10 10] >>", "<< /Subtype /Square /Rect [5 5 15 15] >>", 0},
    {"a resized rectangle", "<< /Subtype /Square /Rect [0 0 10 10] >>", "<< /Subtype /Square /Rect [0 0 12 10] >>",
     1},
    {"a rectangle on one side", "<< /Subtype /Square /Rect [0 0 10 10] >>", "<< /Subtype /Square >>", 1},
    {"visibility bits of a note", "<< /Subtype /Text /F 4 >>", "<< /Subtype /Text /F 3 >>", 0},
    {"no-zoom of a note", "<< /Subtype /Text /F 12 >>", "<< /Subtype /Text /F 4 >>", 1},
    {"print of a square", "<< /Subtype /Square /F 4 >>", "<< /Subtype /Square >>", 1},
    {"interior colour of a square", "<< /Subtype /Square /IC [1 0 0] >>", "<< /Subtype /Square /IC [0 1 0] >>", 1},
    {"interior colour of a note is not compared", "<< /Subtype /Text /IC [1 0 0] >>",
     "<< /Subtype /Text /IC [0 1 0] >>", 0},
    {"an empty interior colour equals none", "<< /Subtype /Circle /IC [] >>", "<< /Subtype /Circle >>", 0},
    {"line endings of a line", "<< /Subtype /Line /LE [/Circle /None] >>", "<< /Subtype /Line >>", 1},
    {"line endings of a square are not compared", "<< /Subtype /Square /LE [/Circle /None] >>",
     "<< /Subtype /Square >>", 0},
    {"line endings of a callout", "<< /Subtype /FreeText /IT /FreeTextCallout /LE /Circle >>",
     "<< /Subtype /FreeText /IT /FreeTextCallout /LE /Square >>", 1},
    {"colour of a redaction is not compared", "<< /Subtype /Redact /C [1 0 0] >>", "<< /Subtype /Redact >>", 0},
    {"colour as gray against RGB", "<< /Subtype /Square /C [1] >>", "<< /Subtype /Square /C [1 1 1] >>", 0},
    {"an empty contents equals none", "<< /Subtype /Square /Contents () >>", "<< /Subtype /Square >>", 0},
    {"a title on one side", "<< /Subtype /Square /T (me) >>", "<< /Subtype /Square >>", 1},
    {"full opacity is the default", "<< /Subtype /Square /CA 1 >>", "<< /Subtype /Square >>", 0},
    {"an icon name as text", "<< /Subtype /Text /Name /Note >>", "<< /Subtype /Text /Name (Note) >>", 0},
    {"open of a popup", "<< /Subtype /Popup /Open true >>", "<< /Subtype /Popup >>", 1},
    {"open of a square is not compared", "<< /Subtype /Square /Open true >>", "<< /Subtype /Square >>", 0},
    {"quadding of a free text", "<< /Subtype /FreeText /Q 1 >>", "<< /Subtype /FreeText >>", 1},
    {"quadding of a square is not compared", "<< /Subtype /Square /Q 1 >>", "<< /Subtype /Square >>", 0},
    // NM is listed and has a rule: the rule wants b's NM.
    {"the same unique name", "<< /Subtype /Square /NM (n1) >>", "<< /Subtype /Square /NM (n1) >>", 0},
    {"a unique name only a has", "<< /Subtype /Square /NM (n1) >>", "<< /Subtype /Square >>", 1},
    {"replies to the same annotation", "<< /Subtype /Text /IRT 12 0 R >>", "<< /Subtype /Text /IRT 12 0 R >>", 0},
    {"replies to different annotations", "<< /Subtype /Text /IRT 12 0 R >>", "<< /Subtype /Text /IRT 13 0 R >>",
     1},
    {"ink that moved with its rectangle", "<< /Subtype /Ink /Rect [0 0 10 10] /InkList [[1 1 2 2]] >>",
     "<< /Subtype /Ink /Rect [5 0 15 10] /InkList [[6 1 7 2]] >>", 0},
    {"ink that did not move with its rectangle", "<< /Subtype /Ink /Rect [0 0 10 10] /InkList [[1 1 2 2]] >>",
     "<< /Subtype /Ink /Rect [5 0 15 10] /InkList [[1 1 2 2]] >>", 1},
    {"ink lists of a square are not compared", "<< /Subtype /Square /InkList [[1 1]] >>",
     "<< /Subtype /Square /InkList [[2 2]] >>", 0},
    {"a line that moved with its rectangle", "<< /Subtype /Line /Rect [0 0 10 10] /L [1 1 9 9] >>",
     "<< /Subtype /Line /Rect [0 5 10 15] /L [1 6 9 14] >>", 0},
    {"a line whose end moved", "<< /Subtype /Line /Rect [0 0 10 10] /L [1 1 9 9] >>",
     "<< /Subtype /Line /Rect [0 0 10 10] /L [1 1 9 8] >>", 1},
    {"vertices that moved with the rectangle", "<< /Subtype /Polygon /Rect [0 0 10 10] /Vertices [0 0 5 5 0 5] >>",
     "<< /Subtype /Polygon /Rect [2 0 12 10] /Vertices [2 0 7 5 2 5] >>", 0},
    {"quad points by value", "<< /Subtype /Highlight /QuadPoints [0 0 1 0 0 1 1 1] >>",
     "<< /Subtype /Highlight /QuadPoints [0 0 2 0 0 1 1 1] >>", 1},
    {"other rich text", "<< /Subtype /Text /RC (<body><p>one</p></body>) >>",
     "<< /Subtype /Text /RC (<body><p>two</p></body>) >>", 1},
    {"the same rich text, an empty element collapsed", "<< /Subtype /Text /RC (<body><p></p></body>) >>",
     "<< /Subtype /Text /RC (<body><p/></body>) >>", 0},
    {"a cloudy border effect", "<< /Subtype /Square /BE << /S /C /I 1 >> >>", "<< /Subtype /Square >>", 1},
    {"a plain border effect is the default", "<< /Subtype /Square /BE << /S /S >> >>", "<< /Subtype /Square >>", 0},
    {"a border width", "<< /Subtype /Square /BS << /W 2 >> >>", "<< /Subtype /Square /BS << /W 1 >> >>", 1},
    {"a border array against a border style", "<< /Subtype /Square /Border [0 0 2] >>",
     "<< /Subtype /Square /BS << /W 2 /S /S >> >>", 0},
    {"border styles of a highlight are not compared", "<< /Subtype /Highlight /BS << /W 2 >> >>",
     "<< /Subtype /Highlight /BS << /W 1 >> >>", 0},
    {"rectangle differences", "<< /Subtype /Square /RD [1 1 1 1] >>", "<< /Subtype /Square >>", 1},
    {"zero rectangle differences are the default", "<< /Subtype /Square /RD [0 0 0 0] >>", "<< /Subtype /Square >>",
     0},
    {"a rotation", "<< /Subtype /Text /Rotate 90 >>", "<< /Subtype /Text >>", 1},
    {"overlay colour of a redaction", "<< /Subtype /Redact /AFC [1 0 0] >>", "<< /Subtype /Redact >>", 1},
    {"overlay colour of a square is not compared", "<< /Subtype /Square /AFC [1 0 0] >>", "<< /Subtype /Square >>",
     0},
    {"a default style", "<< /Subtype /FreeText /DS (font: 12pt Helvetica) >>",
     "<< /Subtype /FreeText /DS (font: 14pt Courier) >>", 1},
    {"a link to the same page", "<< /Subtype /Link /Dest [3 0 R /Fit] >>",
     "<< /Subtype /Link /A << /S /GoTo /D [3 0 R /Fit] >> >>", 0},
    {"a link whose page moved", "<< /Subtype /Link /Dest [3 0 R /Fit] >>",
     "<< /Subtype /Link /A << /S /GoTo /D [4 0 R /Fit] >> >>", 1},
    {"a link to another address", "<< /Subtype /Link /A << /S /URI /URI (http://a.example/) >> >>",
     "<< /Subtype /Link /A << /S /URI /URI (http://b.example/) >> >>", 1},
    {"actions of a square are not compared", "<< /Subtype /Square /A << /S /URI /URI (http://a.example/) >> >>",
     "<< /Subtype /Square /A << /S /URI /URI (http://b.example/) >> >>", 0},
    // 16 replies to 12, 17 to 13: the chains differ at their roots.
    {"reply chains with other roots", "<< /Subtype /Text /IRT 16 0 R >>", "<< /Subtype /Text /IRT 17 0 R >>", 1},
    {"reply chains with the same root", "<< /Subtype /Text /IRT 16 0 R >>", "<< /Subtype /Text /IRT 18 0 R >>", 0},
    // 14 and 15 reply to each other: the comparison ends.
    {"a loop of replies", "<< /Subtype /Text /IRT 14 0 R >>", "<< /Subtype /Text /IRT 15 0 R >>", 1},
};

// Rectangles are compared by size: [0 0 10 10] against [5 5 15 15] counts 0, against [0 0 12 10]
// it counts 1. Points are compared relative to their rectangle, so ink shifted by 5 together with
// its rectangle is equal and ink left behind is not. Defaults equal a missing key, as with /CA 1.
// For a note the flags 4 and 3 count as equal, while 12 against 4 differs in the no-zoom bit, 8.
TEST(AnnotationContextTest, AnnotationTableCountsTheKeysOfTheKind) {
    for (const AnnotDifferenceCase& c : kAnnotDifferenceCases) {
        // Each row gets a document of its own. Pages 3 and 4 are alike, so destinations that name
        // them differ only in the page they lead to.
        PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>"},
                                  {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
                                  {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
                                  {10, "<< /Type /Page >>"},
                                  {11, "<< /Subtype /Popup >>"},
                                  {12, "<< /Subtype /Text /Contents (one) >>"},
                                  {13, "<< /Subtype /Text /Contents (two) >>"},
                                  {14, "<< /Subtype /Text /IRT 15 0 R >>"},
                                  {15, "<< /Subtype /Text /IRT 14 0 R >>"},
                                  {16, "<< /Subtype /Text /IRT 12 0 R >>"},
                                  {17, "<< /Subtype /Text /IRT 13 0 R >>"},
                                  {18, "<< /Subtype /Text /IRT 12 0 R >>"},
                                  {20, c.a},
                                  {21, c.b}});
        AnnotationContext context;
        // The call goes through the base class, the type that both contexts share.
        AnnotationContextBase& base = context;
        // The order of the arguments matters, because some rules look at one side first; object 20
        // is the row's a and object 21 its b.
        EXPECT_EQ(base.GetNumAnnotationDifferences(ObjOf(doc, 20), ObjOf(doc, 21)), c.count) << c.name;
    }
}

TEST(AnnotationContextTest, NonDictionariesAndFailures) {
    PDFDoc doc = OpenObjects({{20, "<< /Subtype (Text) /F 4 >>"}, {21, "<< /Subtype /Text >>"}, {22, "[1 2]"}});
    // The loop owns both contexts and deletes each at the end of its pass. The checks are
    // therefore EXPECTs: a failing ASSERT would return before the delete.
    for (AnnotationContextBase* context :
         {static_cast<AnnotationContextBase*>(new AnnotationContext), static_cast<AnnotationContextBase*>(new WidgetContext)}) {
        // With no dictionary on one side the count is 0, the same answer as for equal annotations,
        // so a caller cannot tell the two cases apart by the count.
        EXPECT_EQ(context->GetNumAnnotationDifferences(ObjOf(doc, 22), ObjOf(doc, 21)), 0);
        EXPECT_EQ(context->GetNumAnnotationDifferences(ObjOf(doc, 21), nullptr), 0);
        EXPECT_EQ(context->GetNumAnnotationDifferences(nullptr, nullptr), 0);
        delete context;
    }
    // The annotation context lets the failure of the subtype read pass.
    EXPECT_THROW(AnnotationContext().GetNumAnnotationDifferences(ObjOf(doc, 20), ObjOf(doc, 21)), Common::Exception);
}

// A text field a.b (with an inherited multiline flag, quadding, length,
// tooltip and options), a choice c, a check box k, a signature s with an
// inherited /DA, a text field n whose only flag (NoToggleToOff) means
// nothing to text, and a widget without any field type. The second
// dictionary is object 90.
const testing::Objects kCtxFieldObjects{
    {10, "<< /FT /Tx /T (a) /Ff 4096 /Q 1 /MaxLen 5 /TU (tip) /Opt [(x)] /V (old) /Kids [11 0 R] >>"},
    {11, "<< /Subtype /Widget /Parent 10 0 R /T (b) /F 4 >>"},
    {20, "<< /FT /Ch /T (c) /Opt [(x) (y)] /MaxLen 5 /Kids [21 0 R] >>"},
    {21, "<< /Subtype /Widget /Parent 20 0 R /F 4 >>"},
    {30, "<< /FT /Btn /T (k) /MaxLen 3 /Opt [(on)] /Kids [31 0 R] >>"},
    {31, "<< /Subtype /Widget /Parent 30 0 R /F 4 >>"},
    {40, "<< /Subtype /Widget /F 4 /MaxLen 3 /Opt [(on)] >>"},
    {50, "<< /FT /Sig /T (s) /DA (/Helv 0 Tf 0 g) /Kids [51 0 R] >>"},
    {51, "<< /Subtype /Widget /Parent 50 0 R /F 4 >>"},
    {60, "<< /FT /Tx /T (n) /Ff 32768 /Kids [61 0 R] >>"},
    {61, "<< /Subtype /Widget /Parent 60 0 R /F 4 >>"},
};

// Compares a widget of kCtxFieldObjects with a dictionary that stands alone.
struct WidgetDifferenceCase {
    const char* name;
    // The number of the widget. It keeps its place in the field tree, so keys inherited from its
    // parent count as its own.
    unsigned a;
    // The rows give this dictionary no /Parent, so it must hold itself whatever the widget
    // inherits.
    const char* b;  // object 90
    Int32 count;
};

// The flag rows can be worked out bit by bit. /Ff 36864 is 4096 + 32768, and the second bit means
// nothing to text, so it equals 4096. /F 1092 is 4 + 64 + 1024 and equals 4, since 64 (read-only)
// and 1024 do not count, whereas 36 is 4 + 32 and the no-view bit 32 does. /T is compared with the
// full name: "a.b" matches, the partial name "b" does not.
const WidgetDifferenceCase kWidgetDifferenceCases[] = {
    // Ff, Q and MaxLen are inherited and b lacks them; Opt does not apply
    // to text.
    {"text: b lacks the inherited keys", 11, "<< /Subtype /Widget /F 4 /T (a.b) >>", 3},
    {"text: b has them", 11, "<< /Subtype /Widget /F 4 /T (a.b) /Ff 4096 /Q 1 /MaxLen 5 >>", 0},
    {"text: only the field value differs", 11, "<< /Subtype /Widget /F 4 /T (a.b) /Ff 4096 /Q 1 /MaxLen 5 /V (new) >>",
     0},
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
    {"text: another type", 11, "<< /Subtype /Widget /F 4 /T (a.b) /Ff 4096 /Q 1 /MaxLen 5 /FT /Ch >>", 1},
    {"text: an empty default value", 11, "<< /Subtype /Widget /F 4 /T (a.b) /Ff 4096 /Q 1 /MaxLen 5 /DV () >>", 0},
    {"text: read-only and high annotation flags do not count", 11,
     "<< /Subtype /Widget /F 1092 /T (a.b) /Ff 4096 /Q 1 /MaxLen 5 >>", 0},
    {"text: no-view counts", 11, "<< /Subtype /Widget /F 36 /T (a.b) /Ff 4096 /Q 1 /MaxLen 5 >>", 1},
    {"text: a listed key only b has", 11, "<< /Subtype /Widget /F 4 /T (a.b) /Ff 4096 /Q 1 /MaxLen 5 /Lock 1 >>", 1},
    // The follow-up runs only when the own keys agree: the missing Ff, Q
    // and MaxLen are not added to the other name.
    {"text: another name, keys missing", 11, "<< /Subtype /Widget /F 4 /T (a.c) >>", 1},
    // The inherited flag is compared by the Ff rule, which ignores a bit
    // that means nothing to text.
    {"text: an inherited flag that does not matter", 61, "<< /Subtype /Widget /F 4 /T (n) >>", 0},
    {"choice: b lacks the options", 21, "<< /Subtype /Widget /F 4 /T (c) >>", 1},
    {"choice: the same options", 21, "<< /Subtype /Widget /F 4 /T (c) /Opt [(x) (y)] >>", 0},
    {"choice: other options", 21, "<< /Subtype /Widget /F 4 /T (c) /Opt [(x)] >>", 1},
    {"choice: MaxLen is ignored", 21, "<< /Subtype /Widget /F 4 /T (c) /Opt [(x) (y)] /MaxLen 9 >>", 0},
    {"check box: b lacks the export values", 31, "<< /Subtype /Widget /F 4 /T (k) >>", 1},
    {"check box: MaxLen is ignored", 31, "<< /Subtype /Widget /F 4 /T (k) /Opt [(on)] /MaxLen 9 >>", 0},
    {"signature: the inherited DA", 51, "<< /Subtype /Widget /F 4 /T (s) >>", 1},
    // Field::GetType fails without a field type.
    {"no field type", 40, "<< /Subtype /Widget /F 4 >>", kFailedDifferenceCount},
};

TEST(AnnotationContextTest, WidgetTableComparesFieldKeysAsTheFieldReadsThem) {
    // One context serves all the rows, so a count must not depend on the counts made before it.
    WidgetContext context;
    for (const WidgetDifferenceCase& c : kWidgetDifferenceCases) {
        // A copy, so that adding object 90 leaves the shared table as it was for the next row.
        testing::Objects objects = kCtxFieldObjects;
        objects[90] = c.b;
        // The form lists the named fields. Widget 40 belongs to none of them and has no field
        // type, which is what makes its row fail.
        PDFDoc doc = OpenForm("[10 0 R 20 0 R 30 0 R 50 0 R 60 0 R]", objects);
        EXPECT_EQ(context.GetNumAnnotationDifferences(ObjOf(doc, c.a), ObjOf(doc, 90)), c.count) << c.name;
    }
    // The annotation context reads own entries only and has no field keys.
    testing::Objects objects = kCtxFieldObjects;
    objects[90] = "<< /Subtype /Widget /F 4 /T (a.b) >>";
    PDFDoc doc = OpenForm("[10 0 R]", objects);
    // Only /T differs, the widget's own "b" against "a.b". The first widget row compares the same
    // two dictionaries and counts 3, because there the inherited /Ff, /Q and /MaxLen are seen and
    // the full name matches.
    EXPECT_EQ(AnnotationContext().GetNumAnnotationDifferences(ObjOf(doc, 11), ObjOf(doc, 90)), 1);  // T
}

TEST(AnnotationContextTest, WidgetFailuresCountSixWithAWarning) {
    // Field 10 holds its default value by reference, and widget 11 inherits it, so the failing
    // stream is met only when a rule asks for the inherited /DV.
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Tx /T (a) /DV 12 0 R /Kids [11 0 R] >>"},
                                       {11, "<< /Subtype /Widget /Parent 10 0 R >>"},
                                       {12, "<< /Length 5 /Filter /NoSuchFilter >>\nstream\nhello\nendstream"},
                                       {13, "<< /Subtype /Widget /DV (hello) >>"},
                                       {14, "<< /Subtype /Widget >>"},
                                       {15, "<< /Subtype /Widget /F 4 >>"}});
    WidgetContext context;
    {
        // The default value is a stream whose filter cannot be read.
        Common::WarningCapture warnings;
        // Object 13 has a /DV, so the rule has to read both values and meets the filter it cannot
        // resolve. The failure ends in a fixed count and exactly one warning, not in an exception.
        EXPECT_EQ(context.GetNumAnnotationDifferences(ObjOf(doc, 11), ObjOf(doc, 13)), kFailedDifferenceCount);
        EXPECT_EQ(warnings.Count(), 1u);
    }
    {
        // A new capture for the second case, so that its count starts from zero.
        Common::WarningCapture warnings;
        EXPECT_EQ(context.GetNumAnnotationDifferences(ObjOf(doc, 15), ObjOf(doc, 14)), kFailedDifferenceCount);
        ASSERT_EQ(warnings.Count(), 1u);
        // The warning must name the missing key, which tells this failure from that of the stream
        // above.
        EXPECT_TRUE(warnings.Contains("/FT")) << warnings.Messages()[0];
    }
    // Without a /DV on b the stream is not read.
    EXPECT_EQ(context.GetNumAnnotationDifferences(ObjOf(doc, 11), ObjOf(doc, 14)), 0);
}

TEST(AnnotationContextTest, LoopingParentChainsEndTheCount) {
    // Objects 10 and 11 are each other's parent, so a search for an inherited key that simply
    // followed /Parent would never end. The count comes out as 0 and not as a failure.
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Tx /T (a) /Parent 11 0 R >>"},
                                       {11, "<< /Subtype /Widget /Parent 10 0 R >>"},
                                       {12, "<< /Subtype /Widget >>"}});
    EXPECT_EQ(WidgetContext().GetNumAnnotationDifferences(ObjOf(doc, 11), ObjOf(doc, 12)), 0);
}

// One annotation and the import answers expected for it at each support level.
struct ImportCase {
    const char* name;
    const char* annot;  // object 11; field 10 is << /FT /Tx /T (a) >>
    // Levels build on each other: a square is accepted from level 1, a file attachment from level
    // 3, a sound at level 4.
    bool level1;        // AnnotationContext at support levels 1, 3 and 4
    bool level3;
    bool level4;
    // The widget context has one answer here, as it is made without a level.
    bool widget;  // WidgetContext
};

// The annotation context also wants a whole rectangle: /Rect [0 0 1] is refused just like a
// missing one. Widgets are never accepted by that context, and the widget context accepts them
// only when the field has a name, so /FT without a /T is not enough.
const ImportCase kImportCases[] = {
    {"square", "<< /Subtype /Square /Rect [0 0 1 1] >>", true, true, true, false},
    {"square without a rectangle", "<< /Subtype /Square >>", false, false, false, false},
    {"square with a short rectangle", "<< /Subtype /Square /Rect [0 0 1] >>", false, false, false, false},
    {"ink", "<< /Subtype /Ink /Rect [0 0 1 1] >>", true, true, true, false},
    {"redaction", "<< /Subtype /Redact /Rect [0 0 1 1] >>", true, true, true, false},
    {"projection", "<< /Subtype /Projection /Rect [0 0 1 1] >>", true, true, true, false},
    {"file attachment", "<< /Subtype /FileAttachment /Rect [0 0 1 1] >>", false, true, true, false},
    {"sound", "<< /Subtype /Sound /Rect [0 0 1 1] >>", false, false, true, false},
    {"popup", "<< /Subtype /Popup /Rect [0 0 1 1] >>", false, false, false, false},
    {"movie", "<< /Subtype /Movie /Rect [0 0 1 1] >>", false, false, false, false},
    {"rich media", "<< /Subtype /RichMedia /Rect [0 0 1 1] >>", false, false, false, false},
    {"unknown kind", "<< /Subtype /Bogus /Rect [0 0 1 1] >>", false, false, false, false},
    {"widget of a named field", "<< /Subtype /Widget /Parent 10 0 R /Rect [0 0 1 1] >>", false, false, false, true},
    {"widget without a name", "<< /Subtype /Widget /FT /Tx /Rect [0 0 1 1] >>", false, false, false, false},
    {"not a dictionary", "[/Subtype /Widget]", false, false, false, false},
};

TEST(AnnotationContextTest, ImportSupportsByKindAndLevel) {
    for (const ImportCase& c : kImportCases) {
        PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Tx /T (a) >>"}, {11, c.annot}});
        const Annot annot(ObjOf(doc, 11));
        // The two named constants stand for levels 1 and 3 of the table; level 4 is passed as a
        // number.
        EXPECT_EQ(AnnotationContext(kReplySupportLevel).ImportSupportsAnnot(annot), c.level1) << c.name;
        EXPECT_EQ(AnnotationContext(kMergeSupportLevel).ImportSupportsAnnot(annot), c.level3) << c.name;
        EXPECT_EQ(AnnotationContext(4).ImportSupportsAnnot(annot), c.level4) << c.name;
        EXPECT_EQ(WidgetContext().ImportSupportsAnnot(annot), c.widget) << c.name;
    }
    // A context made without an argument works at the merge level, so a file attachment passes and
    // a sound does not.
    EXPECT_EQ(AnnotationContext().GetSupportLevel(), kMergeSupportLevel);
    // A null annotation is answered with false by both contexts and must not throw.
    EXPECT_FALSE(AnnotationContext().ImportSupportsAnnot(Annot(nullptr)));
    EXPECT_FALSE(WidgetContext().ImportSupportsAnnot(Annot(nullptr)));

    // A /Subtype that is no name fails the handle: a warning and false.
    PDFDoc doc = OpenObjects({{11, "<< /Subtype (Widget) /Rect [0 0 1 1] >>"}});
    // Set up after the table has run, so that only the two calls below are counted.
    Common::WarningCapture warnings;
    EXPECT_FALSE(AnnotationContext().ImportSupportsAnnot(Annot(ObjOf(doc, 11))));
    EXPECT_FALSE(WidgetContext().ImportSupportsAnnot(Annot(ObjOf(doc, 11))));
    // One warning from each context.
    ASSERT_EQ(warnings.Count(), 2u);
    for (const std::string& message : warnings.Messages()) {
        // rfind with position 0 can match only at the start, so this checks the beginning of the
        // message and leaves the rest open.
        EXPECT_EQ(message.rfind("Corrupt Annotation: Exception: ", 0), 0u) << message;
    }
}

// The top-level fields of the form. The checks of /Fields further down compare against this list,
// with 70 added at the end once that widget has joined.
const char* const kCtxFormFields = "[10 0 R 20 0 R 30 0 R]";
// 70 is a widget of its own field that the form does not list yet.
const testing::Objects kCtxFormObjects{
    {10, "<< /FT /Tx /T (a) /Kids [11 0 R] >>"},
    {11, "<< /Subtype /Widget /Parent 10 0 R /T (b) /Rect [0 0 50 20] >>"},
    {20, "<< /FT /Btn /T (c) /Kids [21 0 R] >>"},
    {21, "<< /Subtype /Widget /Parent 20 0 R /AS /Off /AP << /N << /Yes 40 0 R /Off 40 0 R >> >> >>"},
    {30, "<< /FT /Btn /Ff 65536 /T (p) /Subtype /Widget >>"},
    {40, "<< /Length 0 >>\nstream\n\nendstream"},
    {70, "<< /Subtype /Widget /FT /Tx /T (z) /Rect [0 0 50 20] /AP << /N 40 0 R >> >>"},
};

// Records what the merge asks of the script glue; sets text values itself
// when told to report a change. The refresh of changed fields is the
// annotation layer's, as in an initialised program.
struct CtxScriptCall {
    std::string name;
    std::string text;
    int mode;
};
// Global because the hook is a plain function pointer and gets no place of its own to store the
// calls.
std::vector<CtxScriptCall> g_ctx_script_calls;
// When false the hook records the call but sets nothing and leaves the list of changed fields
// empty, as a script that rejects the value would.
bool g_ctx_script_changes = true;

void CtxRecordSetValue(const Field& field, const UString& text, int mode, std::vector<Field>& changed) {
    // Recorded before the early return, so a call that changes nothing is counted as well.
    g_ctx_script_calls.push_back({GetFullFieldName(field.GetSDFObj()).ConvertToUtf8(), text.ConvertToUtf8(), mode});
    if (!g_ctx_script_changes) return;
    SDF::Str value(text);
    SetValue(field, &value, false);
    // This entry tells the caller that the field changed. Without it neither the refresh of the
    // appearance nor the joining of the form takes place, as the second half of the hook test
    // shows.
    changed.push_back(field);
}

// Installs the recording hook and the appearance refresh for the length of a scope and puts the
// former ones back at its end.
class CtxScriptHooks {
public:
    CtxScriptHooks() {
        m_hooks.set_field_value_from_text = &CtxRecordSetValue;
        // The address of m_hooks stays installed until the destructor runs, so the object has to
        // outlive every call that may reach the hook. The former hooks are kept for the way back.
        m_before = SetFormScriptHooks(&m_hooks);
        // Must be read before the next line installs another framework, or the destructor would
        // restore the new one.
        m_framework = GetAppearanceFramework();
        Annots::InstallAppearanceRefresh();
        // Drops calls left over from an earlier test, since the tests check exact numbers of
        // calls.
        g_ctx_script_calls.clear();
    }
    ~CtxScriptHooks() {
        SetFormScriptHooks(m_before);
        SetAppearanceFramework(m_framework);
    }
    // A copy would hold the same former pointers and restore them a second time, at the end of its
    // own life.
    CtxScriptHooks(const CtxScriptHooks&) = delete;
    CtxScriptHooks& operator=(const CtxScriptHooks&) = delete;

private:
    FormScriptHooks m_hooks;
    const FormScriptHooks* m_before = nullptr;
    const AppearanceFramework* m_framework = nullptr;
};

TEST(AnnotationContextTest, WidgetValuesGoThroughTheScriptHook) {
    Fnt::BuildBase14WidthTables();  // the refresh draws text
    CtxScriptHooks hooks;
    WidgetContext context;
    {
        PDFDoc doc = OpenForm(kCtxFormFields, kCtxFormObjects);
        // The keys are full field names: widget 11 has the partial name b under field a and is
        // looked up as "a.b". The entry "a" names the parent field, so neither of the two widgets
        // takes its value.
        FieldValueMap values{{"a.b", "caf\xc3\xa9"}, {"z", "zed"}, {"a", "not a widget's"}};
        g_ctx_script_changes = true;
        context.UpdateWidgetFromValues(*doc.GetSDFDoc(), ObjOf(doc, 11), values);
        context.UpdateWidgetFromValues(*doc.GetSDFDoc(), ObjOf(doc, 70), values);
        // An assertion, because the next lines index the first call. Two calls for three map
        // entries show that the entry "a" was not used.
        ASSERT_EQ(g_ctx_script_calls.size(), 2u);
        EXPECT_EQ(g_ctx_script_calls[0].name, "a.b");
        EXPECT_EQ(g_ctx_script_calls[0].text, "caf\xc3\xa9");
        EXPECT_EQ(g_ctx_script_calls[0].mode, 0);  // scripts allowed
        EXPECT_EQ(CtxTextOf(CtxEntry(ObjOf(doc, 11), "V")), "caf\xc3\xa9");
        // A changed field is refreshed, and its widget joins the form.
        Obj* normal = CtxEntry(CtxEntry(ObjOf(doc, 70), "AP"), "N");
        // A refreshed widget has a new indirect appearance stream in place of object 40.
        EXPECT_TRUE(normal && normal->IsIndirect() && normal->GetObjNum() != 40);
        EXPECT_EQ(testing::ItemNumbers(CtxEntry(ObjOf(doc, 1), "AcroForm"), "Fields"), "10 20 30 70");
    }
    {
        // Nothing changed: no refresh, and the widget stays out of the form.
        PDFDoc doc = OpenForm(kCtxFormFields, kCtxFormObjects);
        FieldValueMap values{{"z", "zed"}};
        g_ctx_script_changes = false;
        g_ctx_script_calls.clear();
        context.UpdateWidgetFromValues(*doc.GetSDFDoc(), ObjOf(doc, 70), values);
        EXPECT_EQ(g_ctx_script_calls.size(), 1u);
        // Still the stream the widget started with.
        EXPECT_EQ(CtxEntry(CtxEntry(ObjOf(doc, 70), "AP"), "N")->GetObjNum(), 40u);
        EXPECT_EQ(testing::ItemNumbers(CtxEntry(ObjOf(doc, 1), "AcroForm"), "Fields"), "10 20 30");
        // A name the map lacks asks nothing.
        context.UpdateWidgetFromValues(*doc.GetSDFDoc(), ObjOf(doc, 11), values);
        // The map has no "a.b", so the number of calls stays at one.
        EXPECT_EQ(g_ctx_script_calls.size(), 1u);
    }
    // CtxScriptHooks does not restore this switch, so it is set back by hand for later tests.
    g_ctx_script_changes = true;
}

TEST(AnnotationContextTest, WidgetValuesWithoutTheScriptGlueAreSetDirectly) {
    // With no hooks installed the context has to set the values itself. The former hooks are kept
    // and put back in the last line; the checks between are EXPECTs, so a failing one does not
    // skip that.
    const FormScriptHooks* before = SetFormScriptHooks(nullptr);
    PDFDoc doc = OpenForm(kCtxFormFields, kCtxFormObjects);
    // "Yes" is the name of a state in the /AP of widget 21, so it can be chosen as the check box's
    // value.
    FieldValueMap values{{"a.b", "caf\xc3\xa9"}, {"c", "Yes"}, {"p", "pressed"}};
    WidgetContext context;
    // A text widget, the widget of a check box and a push button, in that order; /Ff 65536 is what
    // makes object 30 a push button.
    for (unsigned n : {11u, 21u, 30u}) context.UpdateWidgetFromValues(*doc.GetSDFDoc(), ObjOf(doc, n), values);
    EXPECT_EQ(CtxTextOf(CtxEntry(ObjOf(doc, 11), "V")), "caf\xc3\xa9");
    // The value belongs to the field, object 20, while the state that is shown, /AS, belongs to
    // its widget, object 21. Both must change together or the box would show something other than
    // its value.
    EXPECT_EQ(CtxNameOf(CtxEntry(ObjOf(doc, 20), "V")), "Yes");
    EXPECT_EQ(CtxNameOf(CtxEntry(ObjOf(doc, 21), "AS")), "Yes");
    // A push button holds no value.
    EXPECT_EQ(CtxEntry(ObjOf(doc, 30), "V"), nullptr);
    // "off" in any letter case is the Off state.
    values["c"] = "OFF";
    // The text "OFF" must end up as the name /Off, the key used in the widget's /AP, and not as a
    // name spelled like the input.
    context.UpdateWidgetFromValues(*doc.GetSDFDoc(), ObjOf(doc, 21), values);
    EXPECT_EQ(CtxNameOf(CtxEntry(ObjOf(doc, 20), "V")), "Off");
    SetFormScriptHooks(before);
}

TEST(AnnotationContextTest, OrdinaryContextChangesNothing) {
    PDFDoc doc = OpenForm(kCtxFormFields, kCtxFormObjects, "/DR << /Font << >> >>");
    // A second document from the same input that no call touches; it is what the first one is
    // compared with.
    PDFDoc reference = OpenForm(kCtxFormFields, kCtxFormObjects, "/DR << /Font << >> >>");
    AnnotationContext context;
    AnnotationContextBase& base = context;
    FieldValueMap values{{"a.b", "x"}, {"c", "Yes"}};
    // Object 40 is a stream and no widget, so the calls must also do nothing on an object they are
    // not meant for.
    for (unsigned n : {11u, 21u, 30u, 40u}) {
        base.UpdateWidgetFromValues(*doc.GetSDFDoc(), ObjOf(doc, n), values);
        base.FindOrAddFontInDR(ObjOf(doc, n), *doc.GetSDFDoc());
    }
    const SDF::ComparisonOptions options;
    // The comparison starts at object 1 of both documents, from which the form, its fields and /DR
    // can be reached.
    EXPECT_TRUE(ObjOf(doc, 1)->IsEqualValue(ObjOf(reference, 1), true, options));
    EXPECT_EQ(CtxEntry(ObjOf(doc, 11), "V"), nullptr);
}

// Widget 11 carries the /DA of the row; the form's /DR /Font holds
// Helv (Helvetica) and F1 (Courier) unless the row says otherwise.
struct FontCase {
    const char* name;
    // The text of the widget's /DA; with an empty text the key is left out altogether.
    const char* da;  // "" for none
    const char* dr;  // the AcroForm's extra entries
    const char* expected_da;
    // The key under which the new font must appear; when it is null the two members below are not
    // read.
    const char* added_key;       // null: no font added
    const char* added_base;      // its /BaseFont
    const char* added_subtype;
};

// Objects 40 and 41 are replaced by fonts in the test; in the shared table 40 is an empty stream
// and 41 does not exist.
const char* const kCtxStandardDR = "/DR << /Font << /Helv 40 0 R /F1 41 0 R >> >>";

// Either the /DA or the resources change, not both. /Helvetica is no key, but the font under /Helv
// has that name, so the /DA is rewritten to /Helv. /MyFont matches neither a key nor a font, so a
// font is added under that key and the /DA stays. An empty /Font dictionary is enough for adding;
// when it is missing or is an array, none is created and nothing is added.
const FontCase kFontCases[] = {
    {"the font's own name selects its key", "/Helvetica 12 Tf 0 g", kCtxStandardDR, "/Helv 12 Tf 0 g", nullptr,
     nullptr, nullptr},
    {"a key of that name", "/F1 9 Tf 0 g", kCtxStandardDR, "/F1 9 Tf 0 g", nullptr, nullptr, nullptr},
    {"an unknown name gets Helvetica", "/MyFont 9 Tf 0 g", kCtxStandardDR, "/MyFont 9 Tf 0 g", "MyFont", "Helvetica",
     "Type1"},
    {"a standard name gets itself", "/Courier-Bold 9 Tf 0 g", kCtxStandardDR, "/Courier-Bold 9 Tf 0 g",
     "Courier-Bold", "Courier-Bold", "TrueType"},
    {"an empty font dictionary", "/MyFont 9 Tf", "/DR << /Font << >> >>", "/MyFont 9 Tf", "MyFont", "Helvetica",
     "Type1"},
    {"no Tf", "0 g", kCtxStandardDR, "0 g", nullptr, nullptr, nullptr},
    {"no /DA", "", kCtxStandardDR, "<none>", nullptr, nullptr, nullptr},
    {"no font dictionary", "/MyFont 9 Tf", "/DR << >>", "/MyFont 9 Tf", nullptr, nullptr, nullptr},
    {"fonts that are no dictionary", "/MyFont 9 Tf", "/DR << /Font [1] >>", "/MyFont 9 Tf", nullptr, nullptr, nullptr},
};

TEST(AnnotationContextTest, TheWidgetFontIsFoundOrAddedInTheFormResources) {
    // Built before the contexts are used, because the names of the fonts are needed to match
    // "/Helvetica" to the key Helv.
    Fnt::BuildBase14WidthTables();  // the names of the /DR fonts
    WidgetContext context;
    for (const FontCase& c : kFontCases) {
        testing::Objects objects = kCtxFormObjects;
        // The first character of an empty text is the terminating zero, so *c.da is false and no
        // /DA is written.
        objects[11] = std::string("<< /Subtype /Widget /Parent 10 0 R /T (b)") +
                      (*c.da ? std::string(" /DA (") + c.da + ")" : std::string()) + " >>";
        objects[40] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
        objects[41] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
        PDFDoc doc = OpenForm(kCtxFormFields, objects, c.dr);
        Obj* before = CtxFormFonts(doc);
        // Taken before the call. A missing font dictionary counts as 0, and so does an entry of
        // another kind.
        const UInt32 size = before && before->IsDict() ? before->Size() : 0;
        context.FindOrAddFontInDR(ObjOf(doc, 11), *doc.GetSDFDoc());
        EXPECT_EQ(CtxTextOf(CtxEntry(ObjOf(doc, 11), "DA")), c.expected_da) << c.name;
        // Read again after the call, as the entry could have been put in or replaced.
        Obj* fonts = CtxFormFonts(doc);
        if (!c.added_key) {
            // Without a dictionary there is nothing to count, which is the expected state for the
            // rows that have none.
            if (fonts && fonts->IsDict()) EXPECT_EQ(fonts->Size(), size) << c.name;
            continue;
        }
        ASSERT_TRUE(fonts && fonts->IsDict()) << c.name;
        // Exactly one font more, so the fonts that were there have neither gone nor been doubled.
        EXPECT_EQ(fonts->Size(), size + 1) << c.name;
        Obj* added = CtxEntry(fonts, c.added_key);
        ASSERT_NE(added, nullptr) << c.name;
        // The new font has to be an object of its own that the form refers to, not a dictionary
        // written into /Font.
        EXPECT_TRUE(added->IsIndirect()) << c.name;
        EXPECT_EQ(CtxNameOf(CtxEntry(added, "BaseFont")), c.added_base) << c.name;
        EXPECT_EQ(CtxNameOf(CtxEntry(added, "Subtype")), c.added_subtype) << c.name;
        EXPECT_EQ(CtxNameOf(CtxEntry(added, "Type")), "Font") << c.name;
        // The /Name entry does not follow the key in every case: the Helvetica fallback says Helv
        // even under the key MyFont, while Courier-Bold repeats its key.
        EXPECT_EQ(CtxNameOf(CtxEntry(added, "Name")),
                  std::string(c.added_subtype) == "Type1" ? std::string("Helv") : std::string(c.added_key))
            << c.name;
        // Once added, the key is there: a second call adds nothing.
        context.FindOrAddFontInDR(ObjOf(doc, 11), *doc.GetSDFDoc());
        EXPECT_EQ(fonts->Size(), size + 1) << c.name;
    }
}

TEST(AnnotationContextTest, AnUnreadableFontIsReportedAndPassedOver) {
    Fnt::BuildBase14WidthTables();
    testing::Objects objects = kCtxFormObjects;
    objects[11] = "<< /Subtype /Widget /Parent 10 0 R /T (b) /DA (/Helvetica 10 Tf) >>";
    objects[40] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // A composite font whose descendants are a string instead of an array, so reading it fails.
    // Its /BaseFont is Helvetica too, which means the search must not settle for it by that name.
    objects[42] = "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /DescendantFonts 43 0 R >>";
    objects[43] = "(no fonts)";
    PDFDoc doc = OpenForm(kCtxFormFields, objects, "/DR << /Font << /Bad 42 0 R /Helv 40 0 R >> >>");
    Common::WarningCapture warnings;
    WidgetContext().FindOrAddFontInDR(ObjOf(doc, 11), *doc.GetSDFDoc());
    // Exactly one warning, for the font Bad; the collected messages are printed when the number is
    // wrong.
    EXPECT_EQ(warnings.Count(), 1u) << ::testing::PrintToString(warnings.Messages());
    // The search went on past Bad, found the name Helvetica under the key Helv and rewrote the /DA
    // to that key, keeping the size 10.
    EXPECT_EQ(CtxTextOf(CtxEntry(ObjOf(doc, 11), "DA")), "/Helv 10 Tf");
    // Both entries are still there: the font that failed is not removed, and no fallback font is
    // added, since a match was found.
    EXPECT_EQ(CtxFormFonts(doc)->Size(), 2u);
}

}  // namespace
}  // namespace kzr::PDF

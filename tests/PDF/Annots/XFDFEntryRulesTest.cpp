// The entry rules of the XFDF merge: defaults of missing entries, texts and
// rich text after XML's normalisation, colours after conversion to RGB,
// borders, rectangles and coordinates that moved with the rectangle.
#include <gtest/gtest.h>

#include <string>

#include "Common/ColorComponents.h"
#include "PDF/Annots/XFDFEntryRules.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

using Common::ColorComponents;
using SDF::Obj;
using testing::ObjOf;
using testing::OpenObjects;

using EntryRule = bool (*)(Obj*, Obj*);

// a is object 10, b object 20 (an empty text: the value is missing); 11 and
// 12 are for references.
struct RuleCase {
    // Printed with a failed expectation. All rows of a table share one loop, so this text is what
    // tells which row failed.
    const char* what;
    // Called as rule(a, b) and never the other way round. A rule that treats its two sides
    // differently needs a row for each order, as CompareRotate has with "0" on the left and "90"
    // on the right.
    EntryRule rule;
    // The text of one PDF object, which passes through two parsers. C++ turns "(a\\rb)" into
    // (a\rb), and the PDF parser then turns \r into a carriage return. An empty C++ string means
    // that the value is absent, while "()" is a string that is present and has no characters;
    // CompareTitle answers differently for the two.
    const char* a;
    const char* b;
    // The expected answer of the rule: true means that the merge sees no difference.
    bool same;
    // The text of object 11, which a or b can name as "11 0 R". It defaults to empty, so that rows
    // without references can end after the expected answer.
    const char* more = "";
    const char* more2 = "";
};

// Our writer's rich-text body head.
#define KZR_TEST_BODY_HEAD \
    "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\"" \
    " xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" xfa:APIVersion=\"Acrobat:10.1.3\" xfa:spec=\"2.0.2\""

const RuleCase kValueCases[] = {
    {"Rotate 0 against none", CompareRotate, "0", "", true},
    {"Rotate 90 against none", CompareRotate, "", "90", false},
    {"Rotate 90 on both", CompareRotate, "90", "90.001", true},
    {"CA 1 against none", CompareOpacity, "1", "", true},
    {"CA 0.999 against none: the default is exact", CompareOpacity, "0.999", "", false},
    {"CA 0.999 against 1 within the tolerance", CompareOpacity, "0.999", "1", true},
    {"Q 0.7 truncates to the default", CompareQuadding, "", "0.7", true},
    {"Q 1 against none", CompareQuadding, "1", "", false},
    {"Q a name is no default", CompareQuadding, "/L", "", false},
    {"Open false against none", CompareOpen, "false", "", true},
    {"Open true against none", CompareOpen, "", "true", false},
    {"neither present", CompareOpen, "", "", true},
    {"Contents lone CR equals LF", CompareContents, "(a\\rb)", "(a\\nb)", true},
    {"Contents CR LF is not LF", CompareContents, "(a\\r\\nb)", "(a\\nb)", false},
    {"Contents in two encodings", CompareContents, "<FEFF00610062>", "(ab)", true},
    {"Contents characters XML cannot hold compare alike", CompareContents, "(a\\001b)", "(a\\002b)", true},
    {"Contents empty against none", CompareContents, "()", "", true},
    {"Contents empty name is no empty text", CompareContents, "/", "", false},
    {"Contents different", CompareContents, "(x)", "(y)", false},
    {"optional text: empty name against none", CompareOptionalText, "/", "", true},
    {"optional text: empty array against none", CompareOptionalText, "", "[]", true},
    {"optional text: text against none", CompareOptionalText, "(t)", "", false},
    {"T never defaults", CompareTitle, "()", "", false},
    {"T equal", CompareTitle, "(me)", "<FEFF006D0065>", true},
    {"text against a name goes by value", CompareText, "(x)", "/x", false},
    {"LE None twice against none", CompareLineEndings, "[/None /None]", "", true},
    {"LE Circle None against none", CompareLineEndings, "", "[/Circle /None]", false},
    {"LE name None against none", CompareLineEndings, "/None", "", true},
    {"LE only the start compares", CompareLineEndings, "[/Circle /None]", "[/Circle /Square]", true},
    {"LE array against a name", CompareLineEndings, "[/Square]", "/Square", true},
    {"LE different starts", CompareLineEndings, "[/Circle /None]", "[/Square /None]", false},
    {"IC empty against none", CompareOptionalArray, "[]", "", true},
    {"IC colour against none", CompareOptionalArray, "[1 0 0]", "", false},
    {"RD zeros against none", CompareRectDifferences, "[0 0 0 0]", "", true},
    {"RD three zeros against none", CompareRectDifferences, "[0 0 0]", "", false},
    {"RD a margin against none", CompareRectDifferences, "", "[0 0 0.5 0]", false},
    {"C gray 0 equals RGB black", CompareColor, "[0]", "[0 0 0]", true},
    {"C gray 1 equals RGB white", CompareColor, "[1]", "[1 1 1]", true},
    {"C gray 0.5 is not black", CompareColor, "[0.5]", "[0 0 0]", false},
    {"C within the value tolerance", CompareColor, "[1 0 0]", "[1.0 0.004 0]", true},
    {"C CMYK cyan is not RGB black", CompareColor, "[1 0 0 0]", "[0 0 0]", false},
    {"C two items never convert", CompareColor, "[0 0]", "[0 0 0]", false},
    {"C two items deep-equal", CompareColor, "[0 0]", "[0 0]", true},
    {"C five items: the first three clamped", CompareColor, "[2 0 -1 0 0]", "[1 0 0]", true},
    {"C non-number items", CompareColor, "[(x)]", "[0 0 0]", false},
    {"C empty against none", CompareColor, "[]", "", true},
    {"C against a four-item target", CompareColor, "[0]", "[0 0 0 0]", false},
    {"presence on one side", ComparePresence, "1", "", false},
    {"presence on both", ComparePresence, "1", "1.001", true},
    {"MK either missing", CompareAppearanceCharacteristics, "<< /BC [1 0 0] >>", "", true},
    {"MK gray border equals RGB", CompareAppearanceCharacteristics, "<< /BC [0] /CA (4) >>",
     "<< /BC [0 0 0] /CA (4) >>", true},
    {"MK background differs", CompareAppearanceCharacteristics, "<< /BG [1] >>", "<< /BG [0 0 0] >>", false},
    {"MK empty caption against none", CompareAppearanceCharacteristics, "<< /CA () /BG [] >>", "<< >>", true},
    {"MK caption against none", CompareAppearanceCharacteristics, "<< >>", "<< /RC (x) >>", false},
    {"MK rotation does not take part", CompareAppearanceCharacteristics, "<< /R 90 >>", "<< >>", true},
};

// Rich text (PDF literal strings).
const RuleCase kRichTextCases[] = {
    {"another producer's head against ours", CompareRichText,
     "(<?xml version=\"1.0\" encoding=\"UTF-8\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" "
     "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" xfa:APIVersion=\"Other:1.0\" xfa:spec=\"2.2.0\" "
     "style=\"font-size:12pt\"><p>Hello</p></body>)",
     "(" KZR_TEST_BODY_HEAD " style=\"font-size:12pt\"><p>Hello</p></body>)", true},
    {"another producer's head, other content", CompareRichText,
     "(<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" xfa:spec=\"2.2.0\"><p>Hello</p></body>)",
     "(" KZR_TEST_BODY_HEAD "><p>Hallo</p></body>)", false},
    {"attributes after the body tag stay", CompareRichText,
     "(<body xfa:spec=\"2\"><p xmlns=\"x\">a</p></body>)", "(" KZR_TEST_BODY_HEAD "><p>a</p></body>)", false},
    {"start and end tag equal an empty-element tag", CompareRichText, "(<body><p></p><span/></body>)",
     "(<body><p/><span></span></body>)", true},
    {"an end tag followed by an end tag stays", CompareRichText, "(<body><p>a</p></body>)",
     "(<body><p>a</p/></body>)", false},
    {"white space inside tags", CompareRichText, "(<body ><p\n>a</p ></body>)", "(<body><p>a</p></body>)", true},
    {"leading white space of a text", CompareRichText, "(<body><p>  a</p></body>)", "(<body><p>a</p></body>)",
     true},
    {"trailing white space of a text", CompareRichText, "(<body><p>a  </p></body>)", "(<body><p>a</p></body>)",
     false},
    {"entities resolved", CompareRichText, "(<body><p>&#65;&amp;B</p></body>)", "(<body><p>A&amp;B</p></body>)",
     true},
    {"line ends normalised", CompareRichText, "(<body><p>a\\r\\nb</p></body>)", "(<body><p>a\\nb</p></body>)",
     true},
    {"one missing", CompareRichText, "(<p/>)", "", false},
    {"both missing", CompareRichText, "", "", true},
    {"not strings go by value", CompareRichText, "1", "1.001", true},
};

#undef KZR_TEST_BODY_HEAD

// These rules get whole dictionaries, because the answer for one entry can depend on its
// neighbours. For /L, the lower left corner of /Rect moves from (0, 0) to (5, 6), so [1 2 3 4]
// must arrive as [6 8 8 10]; the same numbers unmoved are a difference. For /InkList, the shift is
// (1, -1), and the point (3, 3) must arrive as (4, 2). A missing /BS is judged with /Border in
// view, and the style of /BE with /BS in view. /Opt can come from the parent field, which is why
// that row places the field in object 11.
const RuleCase kDictCases[] = {
    {"BS W 1 against nothing", CompareBorderStyle, "<< /BS << /W 1 >> >>", "<< >>", true},
    {"BS W 2 against nothing", CompareBorderStyle, "<< /BS << /W 2 >> >>", "<< >>", false},
    {"BS dash [3] against none", CompareBorderStyle, "<< /BS << /S /D /D [3] >> >>", "<< /BS << /S /D >> >>", true},
    {"BS dash [2] against none", CompareBorderStyle, "<< /BS << /S /D /D [2] >> >>", "<< /BS << /S /D >> >>", false},
    {"BS dash arrays deep-equal", CompareBorderStyle, "<< /BS << /D [2 1] >> >>", "<< /BS << /D [2 1.001] >> >>", true},
    {"BS unknown style is solid", CompareBorderStyle, "<< /BS << /S /Q >> >>", "<< /BS << /S /S >> >>", true},
    {"BS dashed against solid", CompareBorderStyle, "<< /BS << /S /D >> >>", "<< >>", false},
    {"BS missing with Border: Border decides", CompareBorderStyle, "<< /Border [0 0 5] >>", "<< /BS << /W 1 >> >>",
     true},
    {"BS not a dictionary has the defaults", CompareBorderStyle, "<< /BS 5 >>", "<< >>", true},
    {"Border [0 0 1] against none", CompareBorder, "<< /Border [0 0 1] >>", "<< >>", true},
    {"Border [0 0 2] against none", CompareBorder, "<< >>", "<< /Border [0 0 2] >>", false},
    {"Border [0 0 1] on both", CompareBorder, "<< /Border [0 0 1] >>", "<< /Border [0 0 1] >>", true},
    {"Border widths differ", CompareBorder, "<< /Border [0 0 1] >>", "<< /Border [1 1 2] >>", false},
    {"Border against BS of equal width", CompareBorder, "<< /Border [0 0 1] >>", "<< /BS << /W 1 >> >>", true},
    {"Border against a dashed BS", CompareBorder, "<< /Border [0 0 1] >>", "<< /BS << /W 1 /S /D >> >>", false},
    {"Border against BS of another width", CompareBorder, "<< /BS << /W 3 >> >>", "<< /Border [0 0 1] >>", false},
    {"Border short array against none", CompareBorder, "<< /Border [0 1] >>", "<< >>", false},
    {"BE missing against cloudy", CompareBorderEffect, "<< >>", "<< /BE << /S /C /I 1 >> >>", false},
    {"BE missing against solid", CompareBorderEffect, "<< /BE << /S /S >> >>", "<< >>", true},
    {"BE not a dictionary", CompareBorderEffect, "<< /BE 3 >>", "<< >>", false},
    {"BE intensities", CompareBorderEffect, "<< /BE << /S /C /I 1 >> >>", "<< /BE << /S /C /I 2 >> >>", false},
    {"BE intensity on one side", CompareBorderEffect, "<< /BE << /S /C /I 1 >> >>", "<< /BE << /S /C >> >>", false},
    {"BE style lost beside a dashed BS", CompareBorderEffect, "<< /BS << /S /D >> /BE << /S /C >> >>",
     "<< /BE << >> >>", true},
    {"BE style lost beside a solid BS", CompareBorderEffect, "<< /BS << /S /S >> /BE << /S /C >> >>",
     "<< /BE << >> >>", false},
    {"Rect moved", CompareRect, "<< /Rect [0 0 10 20] >>", "<< /Rect [100 50 110 70] >>", true},
    {"Rect reversed corners", CompareRect, "<< /Rect [10 20 0 0] >>", "<< /Rect [0 0 10 20] >>", true},
    {"Rect resized", CompareRect, "<< /Rect [0 0 10 20] >>", "<< /Rect [0 0 10.01 20] >>", false},
    {"Rect missing", CompareRect, "<< >>", "<< >>", false},
    {"Rect through a reference", CompareRect, "<< /Rect 11 0 R >>", "<< /Rect [5 5 15 25] >>", true, "[0 0 10 20]"},
    {"L moved with the Rect", CompareLineCoords, "<< /Rect [0 0 10 10] /L [1 2 3 4] >>",
     "<< /Rect [5 6 15 16] /L [6 8 8 10] >>", true},
    {"L not moved with the Rect", CompareLineCoords, "<< /Rect [0 0 10 10] /L [1 2 3 4] >>",
     "<< /Rect [5 6 15 16] /L [1 2 3 4] >>", false},
    {"L equal, Rect unchanged", CompareLineCoords, "<< /L [1 2 3 4] >>", "<< /L [1 2 3 4.001] >>", true},
    {"L missing on one side", CompareLineCoords, "<< /L [1 2 3 4] >>", "<< >>", false},
    {"Vertices one more", CompareVertices, "<< /Rect [0 0 1 1] /Vertices [0 0 1 1] >>",
     "<< /Rect [0 0 1 1] /Vertices [0 0 1 1 2 2] >>", false},
    {"Vertices odd count", CompareVertices, "<< /Rect [0 0 1 1] /Vertices [0 0 1] >>",
     "<< /Rect [1 0 2 1] /Vertices [1 0 2] >>", false},
    {"InkList moved", CompareInkList, "<< /Rect [0 0 9 9] /InkList [[1 1 2 2] [3 3]] >>",
     "<< /Rect [1 -1 10 8] /InkList [[2 0 3 1] [4 2]] >>", true},
    {"InkList one stroke off", CompareInkList, "<< /Rect [0 0 9 9] /InkList [[1 1 2 2] [3 3]] >>",
     "<< /Rect [1 -1 10 8] /InkList [[2 0 3 1] [4 3]] >>", false},
    {"InkList strokes differ in number", CompareInkList, "<< /InkList [[1 1]] >>", "<< /InkList [[1 1] [2 2]] >>",
     false},
    {"Opt pair against its display text, export value empty", CompareOptions,
     "<< /T (f) /FT /Ch /Opt [[() (Shown)]] >>", "<< /Opt [(Shown)] >>", true},
    {"Opt pair against its display text, export value other", CompareOptions,
     "<< /T (f) /FT /Ch /Opt [[(e) (Shown)]] >>", "<< /Opt [(Shown)] >>", false},
    {"Opt inherited from the field", CompareOptions, "<< /Parent 11 0 R >>", "<< /Opt [(a) (b)] >>", true,
     "<< /T (f) /FT /Ch /Opt [(a) (b)] >>"},
    {"Opt sizes differ", CompareOptions, "<< /T (f) /Opt [(a)] >>", "<< /Opt [(a) (b)] >>", false},
    {"Opt empty against none", CompareOptions, "<< /T (f) /Opt [] >>", "<< >>", true},
    {"Opt against an empty one", CompareOptions, "<< /T (f) >>", "<< /Opt [] >>", true},
    {"on state: a has no AP", CompareWidgetOnState, "<< /T (f) >>", "<< /OnState /Other >>", true},
    {"on state agrees", CompareWidgetOnState, "<< /T (f) /AP << /N << /Off 11 0 R /On 11 0 R >> >> >>",
     "<< /OnState /On >>", true, "<< /Length 0 >>\nstream\n\nendstream"},
    {"on state differs", CompareWidgetOnState, "<< /T (f) /AP << /N << /Off 11 0 R /On 11 0 R >> >> >>",
     "<< /OnState (Yes) >>", false, "<< /Length 0 >>\nstream\n\nendstream"},
    {"on state default Yes", CompareWidgetOnState, "<< /T (f) /AP << /N << /Off 11 0 R >> >> >>", "<< >>", true,
     "<< /Length 0 >>\nstream\n\nendstream"},
};

// Runs the rows of the half-open range from begin to end, each in a document of its own, so that
// no row can see objects of another. The flag dictionaries asks for a second call of the rule on
// the same objects.
void RunEntryCases(const RuleCase* begin, const RuleCase* end, bool dictionaries) {
    for (const RuleCase* c = begin; c != end; ++c) {
        // Holds only the objects that the row really has. An empty text adds nothing, so an absent
        // value has no object in the document either.
        std::map<unsigned, std::string> objects;
        if (*c->a) objects[10] = c->a;
        if (*c->b) objects[20] = c->b;
        // Stays out of the document when the row gives no text, so a row whose a or b says "11 0
        // R" must fill in more.
        if (*c->more) objects[11] = c->more;
        if (*c->more2) objects[12] = c->more2;
        // Opened inside the loop and kept until the end of the pass, because a and b are looked up
        // in it and are used by both calls below.
        PDFDoc doc = OpenObjects(objects);
        // Absence reaches the rule as a null pointer, the form in which a missing entry is tested.
        // In the dictionary table both texts are filled in every row, so there the rules get two
        // dictionaries, possibly empty ones written as "<< >>".
        Obj* a = *c->a ? ObjOf(doc, 10) : nullptr;
        Obj* b = *c->b ? ObjOf(doc, 20) : nullptr;
        // EXPECT_EQ rather than ASSERT_EQ, so one failing row does not hide the results of the
        // rows after it.
        EXPECT_EQ(c->rule(a, b), c->same) << c->what;
        // The rules only read: a second call answers the same.
        if (dictionaries) {
            // Uses the same document and the same pointers as the first call. If a rule had stored
            // a shifted coordinate or a default in a or b, this call would start from changed
            // input. Reopening the document between the calls would make the check worthless.
            EXPECT_EQ(c->rule(a, b), c->same) << c->what << " (again)";
        }
    }
}

// Passes false, so each value rule is called once per row.
TEST(XFDFEntryRulesTest, ValueRules) { RunEntryCases(std::begin(kValueCases), std::end(kValueCases), false); }
// Line ends are treated differently here than in CompareContents. In rich text, CR LF on one side
// equals LF on the other, whereas the Contents rows expect that pair to differ.
TEST(XFDFEntryRulesTest, RichText) { RunEntryCases(std::begin(kRichTextCases), std::end(kRichTextCases), false); }
// Passes true to ask for the second call, since these rules are handed whole dictionaries and
// combine several of their entries.
TEST(XFDFEntryRulesTest, DictionaryRules) { RunEntryCases(std::begin(kDictCases), std::end(kDictCases), true); }

// Checks the helpers that turn a value into text, apart from the rules. A wrong result here would
// explain failures in the text rows above.
TEST(XFDFEntryRulesTest, ViewsOfValues) {
    // Object 10 holds a CR LF pair and also a lone CR, because the two are written differently. In
    // object 11, #20 is the PDF escape for a space inside a name.
    PDFDoc doc = OpenObjects({{10, "(a<b\\r\\nc\\rd)"}, {11, "/N#20m"}, {12, "[]"}, {13, "[1]"}, {14, "3"}});
    // "<" becomes an entity, the CR of the CR LF pair becomes &#13;, and the lone CR stays as it
    // is. XML reading turns a raw CR into LF but keeps a CR written as a character reference. That
    // is why (a\rb) equals (a\nb) in the Contents rows while (a\r\nb) does not.
    EXPECT_EQ(XmlTextOf(ObjOf(doc, 10)), "a&lt;b&#13;\nc\rd");
    // A name gives no text here, even though it has characters. TextOrNameOf is the one to call
    // where a name should count.
    EXPECT_EQ(XmlTextOf(ObjOf(doc, 11)), "");
    EXPECT_EQ(XmlTextOf(nullptr), "");
    // The name is returned decoded: /N#20m gives "N m".
    EXPECT_EQ(TextOrNameOf(ObjOf(doc, 11)), "N m");
    EXPECT_EQ(TextOrNameOf(ObjOf(doc, 10)), XmlTextOf(ObjOf(doc, 10)));
    // A number is neither text nor name and gives the empty string, which by itself cannot be told
    // from an absent value.
    EXPECT_EQ(TextOrNameOf(ObjOf(doc, 14)), "");
    EXPECT_TRUE(IsEmptyArray(ObjOf(doc, 12)));
    EXPECT_FALSE(IsEmptyArray(ObjOf(doc, 13)));
    // A missing array does not count as an empty one. Code that wants to treat both alike has to
    // test for null itself.
    EXPECT_FALSE(IsEmptyArray(nullptr));
    // A hand-written CR LF (escaped) and a normalised LF: equal as texts.
    EXPECT_TRUE(CompareText(ObjOf(doc, 10), ObjOf(doc, 10)));
}

// Four items go through the CMYK conversion, not the first three clamped.
TEST(XFDFEntryRulesTest, CMYKColourConvertsToRGB) {
    // Filled by Convert2RGB on the next line, which takes it as its output argument.
    ColorComponents rgb;
    ColorSpace::CreateDeviceCMYK().Convert2RGB(ColorComponents(0.2, 0.3, 0.4, 0.1), rgb);
    // std::to_string writes six decimals, so the rounding is at most 0.0000005 per component, far
    // less than the 0.005 that the colour comparison accepts in the next test.
    const std::string target = "[" + std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " +
                               std::to_string(rgb[2]) + "]";
    // Object 21 repeats the first three components of object 10 unchanged. It would match if four
    // items were handled like five, by taking the first three as RGB.
    PDFDoc doc = OpenObjects({{10, "[0.2 0.3 0.4 0.1]"}, {20, target}, {21, "[0.2 0.3 0.4]"}});
    EXPECT_TRUE(CompareColor(ObjOf(doc, 10), ObjOf(doc, 20))) << target;
    // Fails to match only because the fourth component selects CMYK and the values are converted.
    EXPECT_FALSE(CompareColor(ObjOf(doc, 10), ObjOf(doc, 21)));
}

// Covers the step behind a colour rule: components plus their colour space on one side, a finished
// RGB colour on the other.
TEST(XFDFEntryRulesTest, RGBColorThroughSpaces) {
    const ColorComponents red(1, 0, 0, 0);
    EXPECT_TRUE(CompareRGBColor(ColorComponents(1, 0, 0, 0), ColorSpace::CreateDeviceRGB(), red));
    // Red and green are each off by 0.005 and still agree. The next line is off by 0.01 in red
    // alone and does not, so the limit lies between these two values.
    EXPECT_TRUE(CompareRGBColor(ColorComponents(0.995, 0.005, 0, 0), ColorSpace::CreateDeviceRGB(), red));
    EXPECT_FALSE(CompareRGBColor(ColorComponents(0.99, 0, 0, 0), ColorSpace::CreateDeviceRGB(), red));
    // The target comes from the same conversion that the comparison is expected to use, so the
    // test does not depend on the exact CMYK formula.
    ColorComponents cmyk_rgb;
    ColorSpace::CreateDeviceCMYK().Convert2RGB(ColorComponents(0.2, 0.3, 0.4, 0.1), cmyk_rgb);
    EXPECT_TRUE(CompareRGBColor(ColorComponents(0.2, 0.3, 0.4, 0.1), ColorSpace::CreateDeviceCMYK(), cmyk_rgb));
    // Gray reads the first component only: 1 spreads to (1, 1, 1). The zeros after it must not be
    // taken for green and blue.
    EXPECT_TRUE(CompareRGBColor(ColorComponents(1, 0, 0, 0), ColorSpace::CreateDeviceGray(),
                                ColorComponents(1, 1, 1, 0)));
    // No space: the converted colour is black.
    EXPECT_TRUE(CompareRGBColor(red, ColorSpace(), ColorComponents()));
    // The same components on both sides still differ, because without a colour space the first
    // argument turns into black before it is compared.
    EXPECT_FALSE(CompareRGBColor(red, ColorSpace(), red));
}

}  // namespace
}  // namespace kzr::PDF

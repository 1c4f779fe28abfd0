// Free-text style: which of /TextColor, /LineColor, /DS and /DA gives each
// property, the generated /DS, the style read back from an appearance and
// the style attribute of rich text. Damaged DA and DS texts must fall back
// to the defaults with a warning, never fail the caller.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/FreeTextStyle.h"
#include "PDF/Annots/MarkupTestUtil.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Font/SubstTestSupport.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Annots {
namespace {

using markup_test::AnnotOfSubtype;
using markup_test::StringEntry;
using PDF::testing::ObjOf;

// Fonts of DR and of appearances need the standard font tables.
class FreeTextStyleTest : public PDF::testing::SubstEnvironment {};

// The annotation is object 10 of the returned document, which is where the tests look it up;
// entries holds only the extra keys of its dictionary.
PDFDoc StyleTestDoc(const std::string& entries) { return AnnotOfSubtype("FreeText", entries); }

// Only a count of 4 shows the fourth component; otherwise it prints as 0. The second and third
// print as stored, so "1: 0.5 0 0 0" also proves that a gray result overwrote whatever the caller
// had preset there.
std::string StyleTestColorText(const Common::ColorComponents& c, int count) {
    char text[120];
    std::snprintf(text, sizeof text, "%d: %g %g %g %g", count, c[0], c[1], c[2], count == 4 ? c[3] : 0.0);
    return text;
}

std::string StyleTestTextColor(PDFDoc& doc) {
    // The presets are values that no expected result contains. A getter that returned without
    // writing its outputs would show as "-1: 9 9 9 0" instead of passing for black.
    Common::ColorComponents color(9, 9, 9, 9);
    int count = -1;
    FreeText(ObjOf(doc, 10)).GetTextColor(color, count);
    return StyleTestColorText(color, count);
}

std::string StyleTestLineColor(PDFDoc& doc) {
    Common::ColorComponents color(9, 9, 9, 9);
    int count = -1;
    FreeText(ObjOf(doc, 10)).GetLineColor(color, count);
    return StyleTestColorText(color, count);
}

TEST_F(FreeTextStyleTest, EachPropertyFromItsSource) {
    struct Case {
        const char* entries;
        const char* text_color;
        const char* line_color;
        const char* font;
        double size;
    };
    // An empty colour array counts as no colour, so "0.25 g" in DA supplies both properties. Six
    // numbers in LineColor are read as a four-component colour from the first four. With no source
    // at all the result is one-component black, Helvetica and 12.
    const Case cases[] = {
        {"/DA (/Helv 9 Tf 1 0 0 rg)", "3: 1 0 0 0", "3: 1 0 0 0", "Helvetica", 9},
        {"/DA (/Helv 9 Tf 1 0 0 rg) /DS (font: Helvetica 9pt; color: #00FF00; font-size: 14pt)", "3: 0 1 0 0",
         "3: 1 0 0 0", "Helvetica", 14},
        // A size without its unit is no size.
        {"/DA (/Helv 9 Tf) /DS (font-size: 14)", "1: 0 0 0 0", "1: 0 0 0 0", "Helvetica", 9},
        {"/DS (font-size: 14)", "1: 0 0 0 0", "1: 0 0 0 0", "Helvetica", 12},
        // TextColor wins over DS; LineColor never reads DS.
        {"/TextColor [0.5] /DS (color: #00FF00) /DA (0 0 1 rg)", "1: 0.5 0 0 0", "3: 0 0 1 0", "Helvetica", 12},
        {"/LineColor [0 1 0 0 0.5 0.5] /DA (0 0 0 1 k)", "4: 0 0 0 1", "4: 0 1 0 0", "Helvetica", 12},
        {"/TextColor [] /LineColor [] /DA (0.25 g)", "1: 0.25 0 0 0", "1: 0.25 0 0 0", "Helvetica", 12},
        {"", "1: 0 0 0 0", "1: 0 0 0 0", "Helvetica", 12},
        // The BaseFont is looked up under the name as read ("Helvetica").
        {"/DA (/Helv 12 Tf) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> >>", "1: 0 0 0 0",
         "1: 0 0 0 0", "Helvetica", 12},
        {"/DA (/Helv 12 Tf) /DS (font-family: Arial) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> >>",
         "1: 0 0 0 0", "1: 0 0 0 0", "Arial", 12},
        {"/DA (/F1 7 Tf) /DS (font-family: Arial) /DR << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> >>",
         "1: 0 0 0 0", "1: 0 0 0 0", "Helvetica-Bold", 7},
        {"/DA (/F1 7 Tf)", "1: 0 0 0 0", "1: 0 0 0 0", "F1", 7},
    };
    for (const Case& c : cases) {
        PDFDoc doc = StyleTestDoc(c.entries);
        // Constructed after the document, so the count covers the reads below and not the building
        // of the test file. Falling back from one source to the next must stay silent, even for a
        // DS size without its unit.
        Common::WarningCapture warnings;
        EXPECT_EQ(StyleTestTextColor(doc), c.text_color) << c.entries;
        EXPECT_EQ(StyleTestLineColor(doc), c.line_color) << c.entries;
        EXPECT_EQ(FreeText(ObjOf(doc, 10)).GetFontName(), c.font) << c.entries;
        // Exact comparison of doubles is fine here, since the sizes in the table are whole
        // numbers.
        EXPECT_EQ(FreeText(ObjOf(doc, 10)).GetFontSize(), c.size) << c.entries;
        EXPECT_EQ(warnings.Count(), 0u) << c.entries;
    }
}

TEST_F(FreeTextStyleTest, GeneratedDefaultStyleIsStoredOnce) {
    struct Case {
        const char* entries;
        const char* style;
    };
    // Generated sizes have two decimals and colours are cut, not rounded, to bytes: 0.5 x 255 =
    // 127.5 gives 127. Full K converts to rgb(35,31,32), not to zero. In the escaped font name #3B
    // is a semicolon and #3A a colon; both are dropped. A DS that already exists comes back
    // untouched, so "8pt" does not turn into "8.00pt".
    const Case cases[] = {
        {"/DA (/Helv 9 Tf 1 0 0 rg)", "font: Helvetica 9.00pt; color: rgb(255,0,0)"},
        {"", "font: Helvetica 12.00pt; color: rgb(0,0,0)"},
        {"/DA (/F1 10.5 Tf 0 0 0 1 k) /DR << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> >> >>",
         "font: Times-Roman 10.50pt; color: rgb(35,31,32)"},
        {"/DA (/Helv 9 Tf) /TextColor [0.5]", "font: Helvetica 9.00pt; color: rgb(127,127,127)"},
        // Sizes no style can use fall back to 12.
        {"/DA (/Helv 0 Tf)", "font: Helvetica 12.00pt; color: rgb(0,0,0)"},
        {"/DA (/Helv -1 Tf)", "font: Helvetica 12.00pt; color: rgb(0,0,0)"},
        {"/DA (/Helv 1e30 Tf)", "font: Helvetica 12.00pt; color: rgb(0,0,0)"},
        // A name that would end the declaration loses those characters.
        {"/DA (/A#3Bcolor#3Ared 9 Tf)", "font: Acolorred 9.00pt; color: rgb(0,0,0)"},
        {"/DS (font: Courier 8pt)", "font: Courier 8pt"},
    };
    for (const Case& c : cases) {
        PDFDoc doc = StyleTestDoc(c.entries);
        FreeText annot(ObjOf(doc, 10));
        // The first call may have to generate the text and must then write it to the annotation,
        // which the next check reads directly from the dictionary. The second call finds the
        // stored entry and has to return the same text.
        EXPECT_EQ(annot.GetOrGenerateDefaultStyle(), c.style) << c.entries;
        EXPECT_EQ(StringEntry(ObjOf(doc, 10), "DS"), c.style) << c.entries;
        EXPECT_EQ(annot.GetOrGenerateDefaultStyle(), c.style) << c.entries;
    }
}

TEST_F(FreeTextStyleTest, DamagedDAFallsBackWithAWarning) {
    // A DA of one megabyte of operators nobody knows, and DAs that fail.
    std::string huge = "/DA (";
    while (huge.size() < (1u << 20)) huge += "1 2 3 xyz ";
    // The usable operators come last, after some hundred thousand unknown ones, so the expected
    // font and green colour appear only if the reader gets through the whole text and drops the
    // operands of each unknown operator.
    huge += "/Helv 9 Tf 0 1 0 rg)";
    struct Case {
        std::string entries;
        const char* text_color;
        const char* font;
        double size;
        const char* style;
        // Whether "Bad DA string" is expected. Unknown operators and a font missing from DR are no
        // damage; a wrong number or kind of operands for a known operator is.
        bool warned;
    };
    // One bad operator discards the whole DA for the getters. In "/Helv 9 Tf 1 0 rg" the Tf is
    // well formed, yet the size comes back as 12, not 9. The generated style differs from
    // GetFontName in these cases: it still carries the name Helv from the DA, while the getter
    // answers Helvetica.
    const Case cases[] = {
        {huge, "3: 0 1 0 0", "Helvetica", 9, "font: Helvetica 9.00pt; color: rgb(0,255,0)", false},
        {"/DA (/Helv 9 Tf 1 0 0 qq 0 0 1 rg)", "3: 0 0 1 0", "Helvetica", 9,
         "font: Helvetica 9.00pt; color: rgb(0,0,255)", false},
        // Wrong operand counts and kinds.
        {"/DA (/Helv Tf 1 0 0 rg)", "1: 0 0 0 0", "Helvetica", 12, "font: Helv 12.00pt; color: rgb(0,0,0)", true},
        {"/DA (/Helv /X Tf)", "1: 0 0 0 0", "Helvetica", 12, "font: Helv 12.00pt; color: rgb(0,0,0)", true},
        {"/DA (/Helv 9 Tf 1 0 rg)", "1: 0 0 0 0", "Helvetica", 12, "font: Helv 12.00pt; color: rgb(0,0,0)", true},
        // A font that names nothing in DR is only a name.
        {"/DA (/Nowhere 9 Tf) /DR << /Font << >> >>", "1: 0 0 0 0", "Nowhere", 9,
         "font: Nowhere 9.00pt; color: rgb(0,0,0)", false},
    };
    for (const Case& c : cases) {
        PDFDoc doc = StyleTestDoc(c.entries);
        FreeText annot(ObjOf(doc, 10));
        Common::WarningCapture warnings;
        // Keeps a failure in the first case from printing a megabyte; substr simply returns the
        // whole text when it is shorter than 60.
        const std::string label = c.entries.substr(0, 60);
        EXPECT_EQ(StyleTestTextColor(doc), c.text_color) << label;
        EXPECT_EQ(annot.GetFontName(), c.font) << label;
        EXPECT_EQ(annot.GetFontSize(), c.size) << label;
        // This must stay the last read. It writes DS into the annotation, and DS is itself a
        // source for the text colour, the font name and the size, so an earlier call would change
        // what the other getters return.
        EXPECT_EQ(annot.GetOrGenerateDefaultStyle(), c.style) << label;
        // Only the presence of the message is checked, so it does not matter how many of the four
        // reads parse the DA and repeat the warning.
        EXPECT_EQ(warnings.Contains("Bad DA string"), c.warned) << label;
    }
}

TEST_F(FreeTextStyleTest, InvalidHandleFailsTheAssertingReads) {
    FreeText none;
    Common::ColorComponents color;
    int count = 0;
    // Caught by hand because EXPECT_THROW cannot look into the exception. The condition and
    // function name are compared as text, so rewording the check or renaming the method changes
    // this test too.
    try {
        none.GetTextColor(color, count);
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetConditionalExpression(), "this->IsValid()");
        EXPECT_STREQ(e.GetMessage(), "Operation on invalid object");
        EXPECT_STREQ(e.GetFunction(), "GetTextColor");
    }
    EXPECT_THROW(none.GetLineColor(color, count), Common::Exception);
    EXPECT_THROW(none.GetFontSize(), Common::Exception);
}

// Object 10 a FreeText with the appearance object 20 (content as given and
// the font F1, named as given), object 21 a form drawn by it.
PDFDoc StyleTestAppearanceDoc(const std::string& entries, const std::string& content, const std::string& font_name,
                     const std::string& bbox = "[0 0 100 50]", const std::string& form_content = "") {
    // The annotation rectangle is fixed at 100 by 50, so the default box gives a scale of 1 and a
    // box of 50 by 25 a scale of 2. Form 21 lists itself as X in its own resources, which lets
    // form_content draw the form recursively.
    return PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R] >>"},
         {10, "<< /Type /Annot /Subtype /FreeText /Rect [0 0 100 50] /AP << /N 20 0 R >> " + entries + " >>"},
         {20, "<< /Type /XObject /Subtype /Form /BBox " + bbox +
                  " /Resources << /Font << /F1 22 0 R >> /XObject << /X 21 0 R >> >> /Length LEN >>\nstream\n" +
                  content + "\nendstream"},
         {21, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 50] /Resources << /Font << /F1 22 0 R >> "
              "/XObject << /X 21 0 R >> >> /Length LEN >>\nstream\n" +
                  form_content + "\nendstream"},
         {22, "<< /Type /Font /Subtype /Type1 /BaseFont /" + font_name + " >>"}});
}

std::string StyleTestDerived(PDFDoc& doc, bool unscaled, std::string* color = nullptr) {
    // "unset" separates an output that was never written from one that was set to an empty string;
    // both occur in the tests below.
    std::string style = "unset";
    std::string found = "unset";
    DeriveStyleFromAppearance(ObjOf(doc, 10), style, found, unscaled);
    if (color) *color = found;
    return style;
}

TEST_F(FreeTextStyleTest, StyleReadBackFromTheAppearance) {
    // Three strings at 10 pt in black against one at 12 pt in red: the most frequent style has to
    // win, not the largest or the last. Each string is a single letter, so counting strings or
    // characters gives the same answer.
    const std::string three_and_one = "BT /F1 10 Tf 0 g (a) Tj (b) Tj (c) Tj /F1 12 Tf 1 0 0 rg (d) Tj ET";
    struct Case {
        const char* entries;
        std::string content;
        const char* font;
        const char* bbox;
        bool unscaled;
        const char* style;
        const char* color;
    };
    // In the first Q case the font size 5 grows by 1.5 from the text matrix and by 2 from the CTM
    // to 15, which beats the 9 seen equally often. The subset prefix "ABCDEF+" is dropped from the
    // family. A box without area leaves sizes unscaled. With no text the style is still written,
    // as the alignment alone or empty, but the colour stays unset.
    const Case cases[] = {
        {"", three_and_one, "Helvetica", "[0 0 100 50]", false, "font: Helvetica 10pt;color: #000000", "#000000"},
        // The box is half the rectangle: sizes double unless unscaled.
        {"", three_and_one, "Helvetica", "[0 0 50 25]", false, "font: Helvetica 20pt;color: #000000", "#000000"},
        {"", three_and_one, "Helvetica", "[0 0 50 25]", true, "font: Helvetica 10pt;color: #000000", "#000000"},
        {"", three_and_one, "Helvetica", "[0 0 0 0]", false, "font: Helvetica 10pt;color: #000000", "#000000"},
        // The text matrix and CTM scale the size; equal counts go to the
        // larger size.
        {"/Q 2", "q 1 0 0 2 0 0 cm BT /F1 5 Tf 1 0 0 1.5 0 0 Tm (a) Tj ET Q BT /F1 9 Tf (b) Tj ET",
         "ABCDEF+Arial", "[0 0 100 50]", false, "font: Arial 15pt;color: #000000;text-align:right", "#000000"},
        {"/Q 1", "0 0 1 RG 0 0 10 10 re S", "Helvetica", "[0 0 100 50]", false, ";text-align:center", "unset"},
        {"", "0 0 10 10 re f", "Helvetica", "[0 0 100 50]", false, "", "unset"},
        // A form's text counts.
        {"", "/X Do", "Helvetica", "[0 0 100 50]", false, "font: Helvetica 8pt;color: #00FF00", "#00FF00"},
    };
    for (const Case& c : cases) {
        // Form 21 always holds green 8 pt text, yet only the case whose content says "/X Do" may
        // report it. The others show that a form merely listed in the resources is not counted.
        PDFDoc doc = StyleTestAppearanceDoc(c.entries, c.content, c.font, c.bbox, "BT /F1 8 Tf 0 1 0 rg (x) Tj ET");
        std::string color;
        EXPECT_EQ(StyleTestDerived(doc, c.unscaled, &color), c.style) << c.content;
        EXPECT_EQ(color, c.color) << c.content;
    }
}

TEST_F(FreeTextStyleTest, StyleReadBackLeavesOutputsOnFailure) {
    // Another subtype, no appearance, content that does not parse.
    PDFDoc square = AnnotOfSubtype("Square", "/AP << /N 20 0 R >>");
    EXPECT_EQ(StyleTestDerived(square, false), "unset");
    PDFDoc bare = StyleTestDoc("");
    // Without an appearance the effective style comes from DS, and the control characters 1 and 2
    // must be gone from the result. The space after \x01 also ends the escape, which would
    // otherwise swallow following hex digits.
    SDF::PutText(*ObjOf(bare, 10), "DS", UString::FromStdStringUtf8("font: Courier\x01 8pt\x02"));
    EXPECT_EQ(StyleTestDerived(bare, false), "unset");
    EXPECT_EQ(GetEffectiveDefaultStyle(ObjOf(bare, 10)), "font: Courier 8pt");
    PDFDoc broken = StyleTestAppearanceDoc("", "BT /F1 10 Tf (a) Tj ET", "Helvetica", "[/a /b /c /d]");
    EXPECT_EQ(StyleTestDerived(broken, false), "unset");
    // When both are available, the style derived from the appearance wins over DS. The content
    // sets no colour, so the initial black is reported.
    PDFDoc derived = StyleTestAppearanceDoc("/DS (font: Courier 8pt)", "BT /F1 10 Tf (a) Tj ET", "Helvetica");
    EXPECT_EQ(GetEffectiveDefaultStyle(ObjOf(derived, 10)), "font: Helvetica 10pt;color: #000000");
}

TEST_F(FreeTextStyleTest, SelfDrawingFormIsWalkedWithinBounds) {
    // Each level draws the form twice: without bounds 2^32 visits.
    PDFDoc doc = StyleTestAppearanceDoc("", "/X Do", "Helvetica", "[0 0 100 50]", "BT /F1 6 Tf (x) Tj ET /X Do /X Do");
    // Every string drawn has the same size and colour, so the expected style does not depend on
    // where the walk stops.
    EXPECT_EQ(StyleTestDerived(doc, false), "font: Helvetica 6pt;color: #000000");
}

TEST_F(FreeTextStyleTest, StyleAttributeOfRichText) {
    struct Case {
        const char* text;
        UInt32 start;
        const char* result;
    };
    // Outputs start as: family "F", size 5, colour 0.5 gray, line height 7.
    const Case cases[] = {
        {"font-size:10pt;line-height:normal", 0, "F 10 0.5 0 0 gray 10"},
        {"line-height:normal", 0, "F 5 0.5 0 0 gray 5"},
        {"font-size:10px", 0, "F -1 0.5 0 0 gray 7"},
        {"<p style=\"font-family:Times; color:#FF8000;line-height:13.5pt\">", 10, "Times 5 1 0.501961 0 rgb 13.5"},
        {"color:rgb(0,0,255)\" font-size:30pt", 0, "F 5 0 0 1 rgb 7"},
        {"color:blue; font-size: 8pt ", 0, "F 8 0.5 0 0 gray 7"},
        {"abc", 3, "F 5 0.5 0 0 gray 7"},
    };
    for (const Case& c : cases) {
        std::string family = "F";
        double size = 5;
        Common::ColorComponents color(0.5, 0, 0, 0);
        ColorSpace space = ColorSpace::CreateDeviceGray();
        double line_height = 7;
        ReadStyleAttribute(c.text, c.start, family, size, color, space, line_height);
        char text[200];
        std::snprintf(text, sizeof text, "%s %g %g %g %g %s %g", family.c_str(), size, color[0], color[1], color[2],
                      space.GetType() == ColorSpace::e_device_rgb ? "rgb" : "gray", line_height);
        // The expected text is wrapped in a std::string so that contents are compared; two
        // character pointers would be compared by address.
        EXPECT_EQ(text, std::string(c.result)) << c.text;
    }
    std::string family;
    double size = 0, line_height = 0;
    Common::ColorComponents color;
    ColorSpace space;
    // The start may equal the length, as in the "abc" case with 3, which reads nothing; one past
    // that throws. A line height that is neither "normal" nor a number throws as well, unlike an
    // unknown colour name.
    EXPECT_THROW(ReadStyleAttribute("abc", 4, family, size, color, space, line_height), Common::Exception);
    EXPECT_THROW(ReadStyleAttribute("line-height: tall", 0, family, size, color, space, line_height),
                 Common::Exception);
}

}  // namespace
}  // namespace kzr::PDF::Annots

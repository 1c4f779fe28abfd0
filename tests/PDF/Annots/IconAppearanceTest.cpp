// Icon appearances of notes, sounds and file attachments: the content text
// of each icon, its colour and opacity parts, the note's square, refreshes
// in place, and the icons as two renderers show them.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "AppearanceRenderUtil.h"
#include "MarkupTestUtil.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/Kinds.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"

namespace kzr::PDF::Annots {
namespace {

using namespace appearance_test;
using markup_test::AnnotOfSubtype;
using markup_test::EntryNumbers;
using markup_test::RectText;
using PDF::testing::ObjOf;

// Picks the kind class by the subtype string and refreshes through a temporary object of it. The
// result stays behind in the dictionary or in the target, so callers read it back from there. A
// subtype other than these three does nothing and reports nothing, so a new kind needs its own
// line here before a test can use it. A null target is what the tests pass to have the annotation
// get its own appearance.
void RefreshIcon(const std::string& subtype, SDF::Obj* dict, SDF::Obj* target = nullptr) {
    RefreshOptions options;
    options.SetRefreshTarget(target);
    if (subtype == "Text") Text(dict).RefreshAppearanceImpl(&options);
    if (subtype == "Sound") Sound(dict).RefreshAppearanceImpl(&options);
    if (subtype == "FileAttachment") FileAttachment(dict).RefreshAppearanceImpl(&options);
}

// Builds a document whose object 10 is the annotation, refreshes it and returns the content as a
// string, since the document ends with this call. The rectangle is already 20 by 20, so a note's
// resizing leaves it as it is: the upper left corner 100, 120 gives 100 100 120 120 again.
std::string IconContent(const std::string& subtype, const std::string& entries) {
    PDFDoc doc = AnnotOfSubtype(subtype, "/Rect [100 100 120 120] " + entries);
    RefreshIcon(subtype, ObjOf(doc, 10));
    return NormalContent(ObjOf(doc, 10));
}

// Every coordinate pair before m, l, c, v and y lies in the box.
void ExpectPointsWithin(const std::string& content, double x1, double y1, double x2, double y2) {
    // The number is how many operands the operator takes. For c, v and y the pairs include control
    // points, which can lie outside the curve itself, so a box passed in has to hold the control
    // points too.
    const std::vector<std::pair<const char*, int>> operators = {{"m", 2}, {"l", 2}, {"c", 6}, {"v", 4}, {"y", 4}};
    for (const auto& [op, count] : operators) {
        for (const std::vector<double>& operands : OperandsOf(content, op, count)) {
            // Steps over x, y pairs: six operands of c give k = 0, 2 and 4. Writing the test as k
            // + 1 < size also keeps an empty list from wrapping below zero, as size() - 1 would.
            for (std::size_t k = 0; k + 1 < operands.size(); k += 2) {
                EXPECT_GE(operands[k], x1) << op;
                EXPECT_LE(operands[k], x2) << op;
                EXPECT_GE(operands[k + 1], y1) << op;
                EXPECT_LE(operands[k + 1], y2) << op;
            }
        }
    }
}

// The fixed icons as they are written: white colour text where the
// colour goes.
constexpr char kParagraph[] =
    "0 G 0 i 0.59 w 4 M 1 j 0 J []0 d 0.52 14.81 m 1.36 19.69 6.83 19.71 10.61 19.43 c 10.61 13.02 10.61 6.73 "
    "10.61 0.37 c 10.14 0.37 9.67 0.37 9.01 0.37 c 9.01 6.24 9.01 11.54 9.01 17.78 c 8.32 17.78 7.86 17.78 7.20 "
    "17.78 c 7.20 11.92 7.20 6.19 7.20 0.37 c 6.69 0.37 6.25 0.37 5.65 0.37 c 5.65 3.29 5.65 5.79 5.65 8.77 c "
    "2.43 8.63 -0.03 11.59 0.52 14.81 c h B ";
// A triangle with its apex at 5.27 + 4.74 = 10.01, filled and stroked by B. The colour tests use
// it too, since its content is the colour text followed by exactly this string.
constexpr char kInsert[] =
    "0 G 0 i 0.59 w 4 M 0 j 0 J []0 d 10.01 0.33 m 0.54 0.33 l 5.27 8.35 l 10.01 16.36 l 14.74 8.35 l 19.47 "
    "0.33 l 10.01 0.33 l h B ";
// The leading blank and the double blank before the matrix are part of the expected text. The cm
// moves the origin, so the end point 11.31 14.196 lands at 18.4936 15.4021. No q or Q surrounds
// it, so the shift holds to the end of the stream and anything appended would be moved as well.
constexpr char kCheck[] =
    " 0 G 0 i 0.59 w 4 M 1 j 0 J []0 d  1 0 0 1 7.1836 1.2061 cm 0 0 m 6.691 11.152 11.31 14.196 v 10.773 "
    "15.201 9.626 16.892 8.155 17.587 c 2.293 10.706 -0.255 4.205 y -4.525 9.177 l -6.883 5.608 l h b ";
// Three arcs that are stroked and never filled, which is why they can stand before the colour
// text. The line width, miter limit and black stroke set here are still in force when the body is
// drawn.
constexpr char kSpeakerWaves[] =
    "0 G 0 i 0.59 w 4 M 0 j 1 J []0 d  12.08 9.68 m 14.61 7.90 12.08 5.37 v S 13.77 11.99 m 19.05 8.29 13.77 "
    "3.01 v S 15.74 14.56 m 24.10 8.70 15.74 0.35 v S ";
// Follows the colour text, whose own trailing blank plus the one here makes two. It changes only
// the join and cap at first and relies on the 0.59 width from the waves; the thin line at the end
// then sets 0.2.
constexpr char kSpeakerBody[] =
    " 1 j 0 J  9.68 14.38 m 5.43 10.05 l 5.43 10.05 l 0.38 10.05 l 0.38 5.01 l 5.43 5.01 l 5.43 5.03 l 9.68 "
    "0.70 l 9.68 14.38 l h B 0.2 w 0 j  5.19 10.07 m 5.19 5.09 l S ";
// Sets its own fills, white for the frame and black for four bars, so /C has no effect on this
// part. The black bars serve as shadows of the coloured ones that follow.
constexpr char kGraphFrame[] =
    "1 1 1 rg 0 G 0 i 0.39 w 4 M 1 j 0 J []0 d 19.65 0.24 m 0.27 0.24 l 0.27 19.62 l 19.65 19.62 l 19.65 0.24 "
    "l h B 0 g 9.43 1.35 m 6.34 1.35 l 6.34 10.24 l 9.43 10.24 l 9.43 1.35 l h B 4.98 1.35 m 1.89 1.35 l 1.89 "
    "14.53 l 4.98 14.53 l 4.98 1.35 l h B 13.88 1.35 m 10.79 1.35 l 10.79 17.60 l 13.88 17.60 l 13.88 1.35 l h "
    "B 18.34 1.35 m 15.24 1.35 l 15.24 13.16 l 18.34 13.16 l 18.34 1.35 l h B ";
constexpr char kGraphBars[] =
    "8.89 1.90 m 5.79 1.90 l 5.79 10.78 l 8.89 10.78 l 8.89 1.90 l h B 4.44 1.90 m 1.34 1.90 l 1.34 15.07 l "
    "4.44 15.07 l 4.44 1.90 l h B 13.34 1.90 m 10.25 1.90 l 10.25 18.14 l 13.34 18.14 l 13.34 1.90 l h B 17.79 "
    "1.90 m 14.70 1.90 l 14.70 13.70 l 17.79 13.70 l 17.79 1.90 l h B";

// Compares the whole content, so a changed blank or digit fails as surely as a changed path. The
// cases have neither /C nor an opacity entry, so the colour is the default white and no graphics
// state comes first.
TEST(IconAppearanceTest, FixedIconsAreWrittenAsGiven) {
    const std::string white = "1 1 1 rg ";
    struct Case {
        const char* subtype;
        const char* name;
        std::string content;
    };
    // The order of the parts differs by icon: the three notes begin with the colour, while the
    // speaker and the graph draw something before it. An attachment with an unlisted name gets a
    // bare stroke colour, with no colour text and no path.
    const std::vector<Case> cases = {
        {"Text", "/Name /Paragraph", white + kParagraph},
        {"Text", "/Name /Insert", white + kInsert},
        {"Text", "/Name /Check", white + kCheck},
        {"Sound", "/Name /Speaker", kSpeakerWaves + white + kSpeakerBody},
        // An unlisted or missing name draws the speaker.
        {"Sound", "/Name /Foo", kSpeakerWaves + white + kSpeakerBody},
        {"Sound", "", kSpeakerWaves + white + kSpeakerBody},
        {"FileAttachment", "/Name /Graph", kGraphFrame + white + kGraphBars},
        {"FileAttachment", "/Name /Foo", "1 G"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subtype) + " " + c.name);
        EXPECT_EQ(IconContent(c.subtype, c.name), c.content);
    }
}

// Covers icons whose content begins with the colour text; the speaker and the graph, which draw
// before it, are therefore not in this table. The paths are checked by their bounds instead of
// their full text.
TEST(IconAppearanceTest, EveryIconHasItsStateBoxAndExtent) {
    struct Case {
        const char* subtype;
        const char* name;
        const char* prefix;  // after the colour text, where it comes first
        const char* bbox;
        // An outer limit, not a measured size: the test passes if the points stay inside, even
        // when none reaches the edge. It may exceed the form's box, as for the unnamed attachment
        // with x from -0.51 to 14.37 in a box 14 wide, where the renderer clips to /BBox.
        Rect extent;  // of the path points
    };
    const std::vector<Case> cases = {
        {"Text", "/Name /Comment", "0 G 0 i 0.60 w 4 M 1 j 0 J []0 d ", "0 0 20 20", {0.36, 0.32, 19.62, 17.63}},
        {"Text", "/Name /Key", "0 G 0 i ", "0 0 20 20", {0.22, 0.55, 17.33, 17.11}},
        {"Text", "/Name /Help", "0 G 0 i 0.59 w 4 M 1 j 0 J []0 d ", "0 0 20 20", {0.36, 0.33, 19.62, 19.59}},
        {"Text", "/Name /NewParagraph", "0 G 0 i 0.58 w 4 M 0 j 0 J []0 d ", "0 0 20 20", {0.58, 0.12, 12.81, 19.37}},
        {"Text", "", "0 G 0 i 0.61 w 4 M 0 j 0 J []0 d ", "0 0 20 20", {0.38, 0.36, 17.69, 19.65}},
        // An unlisted name draws the note.
        {"Text", "/Name /Foo", "0 G 0 i 0.61 w 4 M 0 j 0 J []0 d ", "0 0 20 20", {0.38, 0.36, 17.69, 19.65}},
        {"Sound", "/Name /Mic", "0 G 0 i 0.59 w 4 M 1 j 0 J []0 d ", "0 0 20 20", {0.52, 0.59, 12.42, 17.14}},
        {"FileAttachment", "", "0 G 0 i 0.61 w 4 M 1 j 0 J []0 d ", "0 0 14 20", {-0.51, 0.36, 14.37, 19.63}},
        {"FileAttachment", "/Name /Paperclip", "0 G 0 i 0.59 w 4 M 1 j 0 J []0 d ", "0 0 7 17",
         {0.48, 0.31, 6.60, 16.57}},
        {"FileAttachment", "/Name /Tag", "0 i ", "0 0 20 16", {0.20, 0.35, 19.58, 15.63}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subtype) + " " + c.name);
        // Red, unlike the default white, shows that the colour came from /C and not from a fixed
        // text.
        PDFDoc doc = AnnotOfSubtype(c.subtype, std::string("/Rect [100 100 120 120] /C [1 0 0] ") + c.name);
        SDF::Obj* dict = ObjOf(doc, 10);
        RefreshIcon(c.subtype, dict);
        SDF::Obj* form = Annot(dict).GetAppearance();
        ASSERT_TRUE(form);
        const std::string content = DecodedText(form);
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        // Finding the same text later in the content gives npos and fails.
        EXPECT_EQ(content.rfind(std::string("1 0 0 rg ") + c.prefix, 0), 0u) << content.substr(0, 80);
        EXPECT_EQ(EntryNumbers(form, "BBox"), c.bbox);
        EXPECT_STREQ(form->FindObj(SDF::Name("Subtype"))->GetName(), "Form");
        EXPECT_STREQ(form->FindObj(SDF::Name("Type"))->GetName(), "XObject");
        EXPECT_EQ(form->FindObj(SDF::Name("FormType"))->GetNumber(), 1);
        EXPECT_FALSE(form->FindObj(SDF::Name("Matrix")));
        // An opaque icon names no fonts or graphics states, so it needs no resources. The missing
        // /Filter below means that the content is stored as plain text.
        EXPECT_FALSE(form->FindObj(SDF::Name("Resources")));
        EXPECT_FALSE(form->FindObj(SDF::Name("Filter")));
        const Rect& e = c.extent;
        ExpectPointsWithin(content, e.x1, e.y1, e.x2, e.y2);
        // Without at least one m the bounds check above would have nothing to compare and would
        // pass on an empty picture.
        EXPECT_EQ(CountOperator(content, "m") > 0, true);
        // The stream saves no state of its own, so its colour and line settings last until the
        // form ends.
        EXPECT_EQ(CountOperator(content, "q") + CountOperator(content, "Q"), 0);
    }
}

// One number is a grey and is written three times as RGB; a missing or empty /C gives white.
// Components keep six significant digits, not six decimals: 0.0000012345678 becomes 0.00000123457.
TEST(IconAppearanceTest, ColourText) {
    struct Case {
        const char* colour;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"", "1 1 1 rg "},
        {"/C []", "1 1 1 rg "},
        {"/C [1 0 0]", "1 0 0 rg "},
        {"/C [0.5]", "0.5 0.5 0.5 rg "},
        {"/C [0.333333333 0.25 0.125]", "0.333333 0.25 0.125 rg "},
        // Held to 0 to 1, and never in exponent notation.
        {"/C [2 -1 0.5]", "1 0 0.5 rg "},
        {"/C [0.00005 0.0000012345678 0]", "0.00005 0.00000123457 0 rg "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        // Insert is used because its content after the colour is known in full, so the comparison
        // also shows that the colour leaves the path untouched.
        EXPECT_EQ(IconContent("Text", std::string("/Name /Insert ") + c.colour), c.text + std::string(kInsert));
    }
}

// /ca and /CA end up as separate entries of one graphics state, and an entry the annotation lacks
// stays out of it. The state exists when a value is below opaque: 0.999 x 1024 is 1022.976, which
// rounds to 1023 and so still counts, and the value is written as 0.999, not as a rounded
// fraction. Sounds get no state even at 0.5.
TEST(IconAppearanceTest, OpacityState) {
    struct Case {
        const char* subtype;
        const char* entries;
        bool state;
        const char* ca;  // in G0, or "absent"
        const char* stroke_ca;
    };
    const std::vector<Case> cases = {
        // The fill does not take /CA.
        {"Text", "/CA 0.5", true, "absent", "0.5"},
        {"Text", "/ca 0.25", true, "0.25", "absent"},
        {"FileAttachment", "/ca 0.999 /CA 0.2", true, "0.999", "0.2"},
        // 0.9996 x 1024 rounds to 1024: opaque.
        {"Text", "/ca 0.9996 /CA 0.9996", false, "", ""},
        {"FileAttachment", "/CA 1", false, "", ""},
        {"Sound", "/CA 0.5 /ca 0.5", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subtype) + " " + c.entries);
        PDFDoc doc = AnnotOfSubtype(c.subtype, std::string("/Rect [100 100 120 120] ") + c.entries);
        SDF::Obj* dict = ObjOf(doc, 10);
        RefreshIcon(c.subtype, dict);
        SDF::Obj* form = Annot(dict).GetAppearance();
        const std::string content = DecodedText(form);
        EXPECT_EQ(content.rfind("/G0 gs ", 0) == 0, c.state) << content.substr(0, 40);
        SDF::Obj* g0 = FindObjWithPath(form, "Resources/ExtGState/G0");
        // Compares presence with the expectation in both directions, and stops the test on a
        // mismatch because the checks below dereference the state.
        ASSERT_EQ(g0 != nullptr, c.state);
        if (!c.state) continue;
        // Turns an entry into text so that a missing key, "absent", can be compared in the same
        // way as a number and is not mistaken for 0.
        auto number = [&](const char* key) {
            SDF::Obj* v = g0->FindObj(SDF::Name(key));
            if (!v) return std::string("absent");
            char text[32];
            std::snprintf(text, sizeof text, "%g", v->GetNumber());
            return std::string(text);
        };
        EXPECT_EQ(number("ca"), c.ca);
        EXPECT_EQ(number("CA"), c.stroke_ca);
        EXPECT_STREQ(g0->FindObj(SDF::Name("Type"))->GetName(), "ExtGState");
        // With /AIS false the alpha values count as opacity and not as shape.
        EXPECT_FALSE(g0->FindObj(SDF::Name("AIS"))->GetBool());
    }
}

// The upper left corner stays and the size becomes 20 by 20: from [100 100 300 200] the corner is
// 100, 200, so the square runs from y 180 to 200. The array is not put in order first, so in the
// last case y2 is 100 and the square hangs below it, from 80 to 100.
TEST(IconAppearanceTest, NoteBecomesATwentyPointSquare) {
    struct Case {
        const char* rect;
        const char* expected;
    };
    const std::vector<Case> cases = {{"[100 100 300 200]", "100 180 120 200"},
                                     // Read as stored: x1 and y2 of the array.
                                     {"[300 100 100 200]", "300 180 320 200"},
                                     {"[100 200 300 100]", "100 80 120 100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect);
        PDFDoc doc = AnnotOfSubtype("Text", std::string("/Rect ") + c.rect);
        SDF::Obj* dict = ObjOf(doc, 10);
        RefreshIcon("Text", dict);
        EXPECT_EQ(RectText(Annot(dict).GetRect()), c.expected);
        EXPECT_EQ(EntryNumbers(Annot(dict).GetAppearance(), "BBox"), "0 0 20 20");
    }
    // A target of another document gets the square as "AnnotBBox".
    PDFDoc doc = AnnotOfSubtype("Text", "/Rect [100 100 300 200]");
    SDF::Obj* dict = ObjOf(doc, 10);
    // Owns the target stream, so it has to live until the last check on it.
    SDF::SDFDoc scratch;
    SDF::Obj* target = SDF::CreateIndirectStream(scratch, StringRef("old"));
    RefreshIcon("Text", dict, target);
    // With a foreign target the annotation is only read: its rectangle keeps the old size and no
    // /AP appears.
    EXPECT_EQ(RectText(Annot(dict).GetRect()), "100 100 300 200");
    EXPECT_FALSE(dict->FindObj(SDF::Name("AP")));
    EXPECT_EQ(EntryNumbers(target, "AnnotBBox"), "100 180 120 200");
    // The content begins with the default white and the note's first operator, so the "old" bytes
    // were replaced and not added to.
    EXPECT_EQ(DecodedText(target).rfind("1 1 1 rg 0 G", 0), 0u);
}

TEST(IconAppearanceTest, RefreshRewritesTheExistingStream) {
    // The old appearance is hex-encoded and has resources of its own.
    const std::string old_ap = "<< /Type /XObject /Subtype /Form /BBox [0 0 5 5] /Filter /ASCIIHexDecode "
                               "/Resources << /Font << /F1 12 0 R >> >> /Length 9 >>\nstream\n302030206d>\nendstream";
    // An empty string stands for no opacity entry; the expectations below branch on its first
    // character, which is then the terminating zero.
    for (const char* opacity : {"", "/CA 0.5"}) {
        SCOPED_TRACE(opacity);
        PDFDoc doc = PDF::testing::OpenObjects(
            {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R] >>"},
             {10, std::string("<< /Type /Annot /Subtype /Text /Name /Insert /Rect [10 10 30 30] ") + opacity +
                      " /AP << /N 11 0 R >> >>"},
             {11, old_ap},
             {12, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
        SDF::Obj* dict = ObjOf(doc, 10);
        SDF::Obj* ap = dict->FindObj(SDF::Name("AP"));
        SDF::Obj* target = Annot(dict).GetAppearance();
        RefreshIcon("Text", dict, target);
        // The same /AP dictionary and the same stream object must remain. The stream keeps number
        // 11, so the reference 11 0 R in /N still leads to the new content.
        EXPECT_EQ(dict->FindObj(SDF::Name("AP")), ap);
        EXPECT_EQ(Annot(dict).GetAppearance(), target);
        EXPECT_EQ(target->GetObjNum(), 11u);
        // The new content is plain text. If /ASCIIHexDecode stayed in the dictionary, a reader
        // would try to decode the operators as hex digits.
        EXPECT_FALSE(target->FindObj(SDF::Name("Filter")));
        const std::string content = DecodedText(target);
        EXPECT_EQ(content, std::string(*opacity ? "/G0 gs " : "") + "1 1 1 rg " + kInsert);
        EXPECT_EQ(EntryNumbers(target, "BBox"), "0 0 20 20");
        // With a state the resources are replaced; without one they stay.
        SDF::Obj* resources = target->FindObj(SDF::Name("Resources"));
        ASSERT_TRUE(resources);
        // The old /Font entry survives exactly when no state is written. With /CA 0.5 the
        // dictionary is replaced as a whole, not merged, so /F1 is gone and /ExtGState takes its
        // place.
        EXPECT_EQ(resources->FindObj(SDF::Name("Font")) != nullptr, !*opacity);
        EXPECT_EQ(resources->FindObj(SDF::Name("ExtGState")) != nullptr, bool(*opacity));
    }
}

// Constructing a kind object from null is allowed here; it is the refresh that throws. The exact
// message is compared, so a failure of another sort does not pass.
TEST(IconAppearanceTest, InvalidHandlesFail) {
    for (const char* subtype : {"Text", "Sound", "FileAttachment"}) {
        SCOPED_TRACE(subtype);
        EXPECT_EQ(support::MessageOf([&] { RefreshIcon(subtype, nullptr); }), "Operation on invalid object");
    }
}

TEST(IconAppearanceRenderTest, EveryIconShowsInItsBox) {
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) KZR_REQUIRE_TOOL(tool);
    struct Icon {
        const char* subtype;
        const char* name;
    };
    const std::vector<Icon> icons = {
        {"Text", "Comment"},   {"Text", "Key"},      {"Text", "Help"},          {"Text", "NewParagraph"},
        {"Text", "Paragraph"}, {"Text", "Insert"},   {"Text", "Note"},          {"Text", "Check"},
        {"Sound", "Speaker"},  {"Sound", "Mic"},     {"FileAttachment", "Graph"}, {"FileAttachment", "PushPin"},
        {"FileAttachment", "Paperclip"}, {"FileAttachment", "Tag"}, {"FileAttachment", "Unknown"}};
    // Icons 40 points apart on a 200 x 200 page, each in a 30-point box.
    std::map<unsigned, std::string> objects = {
        {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
        {8, "<< /R 8000 /C 1 /B 8 /E /Raw /Length 4 >>\nstream\n\x80\x80\x80\x80\nendstream"}};
    std::string annots;
    // Five columns and three rows for the fifteen icons, with i / 5 an integer division. Icon 7 is
    // in column 2 and row 1, so its box is 90 90 120 120.
    auto box_of = [](std::size_t i) {
        const double x = 10 + double(i % 5) * 40, y = 150 - double(i / 5) * 60;
        return Rect(x, y, x + 30, y + 30);
    };
    // Annotations take object numbers from 10 upwards, clear of the page tree 2, the page 3 and
    // the sound stream 8.
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const Rect b = box_of(i);
        // What a sound or an attachment carries, without which a viewer
        // leaves it out.
        const std::string subtype = icons[i].subtype;
        const std::string payload = subtype == "Sound"            ? " /Sound 8 0 R"
                                    : subtype == "FileAttachment" ? " /FS << /Type /Filespec /F (a.txt) >>"
                                                                  : "";
        objects[unsigned(10 + i)] = "<< /Type /Annot /F 4 /C [1 0 0] /Subtype /" + subtype + " /Name /" +
                                    icons[i].name + payload + " /Rect [" + RectText(b) + "] >>";
        annots += std::to_string(10 + i) + " 0 R ";
    }
    // Written after the loop because /Annots needs the finished list of references.
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + annots + "] >>";
    PDFDoc doc = PDF::testing::OpenObjects(objects);
    // Has to happen before saving, so that the file already holds the generated appearances the
    // renderers are to draw.
    for (std::size_t i = 0; i < icons.size(); ++i) RefreshIcon(icons[i].subtype, ObjOf(doc, UInt32(10 + i)));
    support::ScratchDir dir("kzr-icons");
    for (const PageImage& page : SaveCheckAndRender(doc, dir, "icons", 200)) {
        SCOPED_TRACE(page.tool);
        ASSERT_TRUE(page.ok) << page.log;
        for (std::size_t i = 0; i < icons.size(); ++i) {
            SCOPED_TRACE(icons[i].name);
            // Notes are 20-point squares at the upper left of their box.
            Rect r = Annot(ObjOf(doc, UInt32(10 + i))).GetRect();
            // The unlisted attachment name produces a stroke colour and no path, so its box must
            // stay empty; the other fourteen must leave ink.
            const bool drawn = std::string(icons[i].name) != "Unknown";
            // The rectangle is read after the refresh, so for notes it is the new square and for
            // the others the whole 30-point box. One point is taken off each side to keep the
            // sample away from the edge.
            EXPECT_EQ(page.Inked(r.x1 + 1, r.y1 + 1, r.x2 - 1, r.y2 - 1), drawn) << RectText(r);
            // Nothing below a note's square, within its old box.
            if (std::string(icons[i].subtype) == "Text") EXPECT_FALSE(page.Inked(r.x1, r.y1 - 9, r.x2, r.y1 - 2));
        }
    }
}

// Note names that are not in the icon table but have pictures of their
// own, each sampled where it differs from the Note (which is red at
// every "blank" point below, and the Note's own box too).
TEST(IconAppearanceRenderTest, UnlistedNoteNamesWithPicturesOfTheirOwn) {
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) KZR_REQUIRE_TOOL(tool);
    struct Icon {
        const char* name;
        // A negative x marks an icon without a blank point to test.
        double blank_x, blank_y;  // icon space: white here
        double ink_x, ink_y;      // red here
    };
    const std::vector<Icon> icons = {
        {"Circle", 10, 10, 10, 2},    // a ring: hollow in the middle
        {"Cross", 10, 3, 4, 4},       // an X: open between its lower arms
        {"Star", 2, 2, 10, 15},       // a star: open in the corners
        {"RightArrow", 3, 3, 5, 10},  // an arrow: its shaft is narrow
        {"Foo", -1, -1, 2, 2},        // any other name is the Note
    };
    std::map<unsigned, std::string> objects = {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"}};
    std::string annots;
    // The boxes are 20-point squares at y 170, which is the size a note is given anyway. The
    // refresh therefore leaves them in place and one unit of icon space is one point on the page.
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const double x = 10 + double(i) * 35;
        objects[unsigned(10 + i)] = "<< /Type /Annot /Subtype /Text /F 4 /C [1 0 0] /Name /" +
                                    std::string(icons[i].name) + " /Rect [" + RectText(Rect(x, 170, x + 20, 190)) +
                                    "] >>";
        annots += std::to_string(10 + i) + " 0 R ";
    }
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + annots + "] >>";
    PDFDoc doc = PDF::testing::OpenObjects(objects);
    for (std::size_t i = 0; i < icons.size(); ++i) RefreshIcon("Text", ObjOf(doc, UInt32(10 + i)));
    support::ScratchDir dir("kzr-note-icons");
    for (const PageImage& page : SaveCheckAndRender(doc, dir, "notes", 200)) {
        SCOPED_TRACE(page.tool);
        ASSERT_TRUE(page.ok) << page.log;
        for (std::size_t i = 0; i < icons.size(); ++i) {
            const Icon& icon = icons[i];
            SCOPED_TRACE(icon.name);
            // Must match the placing used when the annotations were built. For Star, i = 2 gives x
            // = 80, so its ink point 10, 15 is sampled at 90, 185.
            const double x = 10 + double(i) * 35, y = 170;
            const std::vector<int> ink = page.At(x + icon.ink_x, y + icon.ink_y);
            // The limits leave room for slight differences in colour between the renderers while
            // still telling red from white, whose green and blue would be far above 80.
            EXPECT_TRUE(ink[0] > 200 && ink[1] < 80 && ink[2] < 80) << ink[0] << "," << ink[1] << "," << ink[2];
            if (icon.blank_x < 0) continue;
            // A picture that wrongly fell back to the Note would still pass the ink test wherever
            // both are red; this second sample is what tells them apart.
            const std::vector<int> blank = page.At(x + icon.blank_x, y + icon.blank_y);
            EXPECT_TRUE(blank[0] > 230 && blank[1] > 230 && blank[2] > 230)
                << blank[0] << "," << blank[1] << "," << blank[2];
        }
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots

/*
 * Checks how a default appearance string (DA) is turned into graphics state, and how a form field
 * finds its DA and its fonts. The first part feeds strings to DAParser against a small document
 * built in memory, then looks at two results: the values the parser recorded and the state left in
 * the shared builder, which a parse resets first. The second part builds a form and goes through
 * FieldDA and GetResolvedDAFontName, which add inheritance, the order of the resource dictionaries
 * and the reuse of parsed states. Most of the first part is tables of strings, with a fresh parser
 * for each row.
 */
#include "PDF/Content/DAParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Field.h"
#include "PDF/Font/Font.h"
#include "PDF/PatternColor.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

namespace kzr::PDF {
namespace {

using DocPtr = Common::CountedRef<SDF::SDFDoc>;

// Object 4 is the AcroForm-like DR (fonts Helv and F1, ExtGState GS1,
// colour space CS1, pattern P1); 9 a field's own DR that overrides F1 and
// adds F2; 10 the DA "/F1 9 Tf" stored in the document.
DocPtr OpenDAFixture() {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    // The values differ from the start state so that a lookup shows: line width 3.5 against 1, and
    // CS1 naming a four-component space where the start is gray.
    pdf.Obj(4, "<< /Font << /Helv 5 0 R /F1 6 0 R >> /ExtGState << /GS1 << /LW 3.5 /CA 0.25 >> >> "
               "/ColorSpace << /CS1 /DeviceCMYK >> /Pattern << /P1 7 0 R >> >>");
    // The fonts differ in BaseFont, and the tests read that name back to tell which resource entry
    // was used.
    pdf.Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 33 /Widths [278 278] >>");
    pdf.Obj(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 32 /LastChar 33 /Widths [600 600] >>");
    pdf.Obj(7, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
               "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >> >>");
    pdf.Obj(8, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /FirstChar 32 /LastChar 33 /Widths [250 250] >>");
    // F1 is also in object 4, under Courier, so it shows which dictionary is searched first; F2 is
    // here alone, so it shows whether this dictionary is searched at all.
    pdf.Obj(9, "<< /Font << /F1 8 0 R /F2 8 0 R >> >>");
    pdf.Obj(10, "(/F1 9 Tf)");
    const std::string bytes = pdf.Build("/Root 1 0 R");
    return DocPtr(new SDF::SDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), true, 0));
}

class DAParserTest : public ::testing::Test {
protected:
    DAParserTest() : m_doc(OpenDAFixture()), m_dr(m_doc->GetObj(4)), m_own_dr(m_doc->GetObj(9)) {}

    // Parses text as a direct string against the fixture's resources.
    void Parse(DAParser& parser, const std::string& text, SDF::Obj* first, SDF::Obj* second = nullptr) {
        // Built from pointer and length, so the text needs no closing zero. The string object is
        // gone when this returns; the checks then read the parser and the builder.
        SDF::Str da(reinterpret_cast<const UInt8*>(text.data()), static_cast<UInt32>(text.size()));
        parser.Parse(m_builder, nullptr, &da, first, second);
    }
    void Parse(DAParser& parser, const std::string& text) { Parse(parser, text, m_dr); }

    // The state of the builder that the parses share: it shows the latest parse, so read it after
    // the Parse it is meant to check.
    GStateImpl& State() { return m_builder.GetGStateImpl(); }
    // The font found in the resources, or empty when there is none. The parser's GetFontName is
    // the name in the DA instead: after "/F1 12 Tf" it says F1 while this says Courier.
    std::string FontName() {
        const Font font = State().GetFont();
        return font.IsEmpty() ? std::string() : std::string(font.GetName());
    }

    // Must stay declared before the two dictionaries. Members are initialised in the order of
    // declaration, and both pointers are looked up in this document, which has to live as long as
    // they are used.
    DocPtr m_doc;
    SDF::Obj* m_dr;
    SDF::Obj* m_own_dr;
    ElementBuilderImpl m_builder;
};

// The leading components (an inline value always holds four).
void ExpectColor(const Common::ColorComponents& color, const std::vector<double>& expected) {
    // Guards the indexing below. A failed ASSERT leaves this helper only, and the calling test
    // goes on. Components beyond the expected ones are not looked at, so {0.5} passes for a color
    // that holds four values as long as the first is 0.5.
    ASSERT_GE(color.GetCount(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(color[static_cast<int>(i)], expected[i]) << i;
}

TEST_F(DAParserTest, FontAndGrayFillFromTheCommonDA) {
    DAParser parser(nullptr);
    Parse(parser, "/Helv 12 Tf 0 g");
    // Helv is the one name in these tests that the parser reports in another form; F1, F2 or an
    // unknown Zz9 come back as written.
    EXPECT_EQ(parser.GetFontName(), "Helvetica");
    EXPECT_DOUBLE_EQ(parser.GetFontSize(), 12);
    EXPECT_EQ(FontName(), "Helvetica");
    EXPECT_DOUBLE_EQ(State().GetFontSize(), 12);
    EXPECT_EQ(State().GetFillColorSpace().GetType(), ColorSpace::e_device_gray);
    ExpectColor(State().GetFillColor(), {0});
    // Nothing else was given.
    EXPECT_EQ(parser.GetCharSpacing(), -1);
    EXPECT_EQ(parser.GetWordSpacing(), -1);
    EXPECT_EQ(parser.GetHorizScale(), -1);
    EXPECT_EQ(parser.GetLeading(), -1);
    EXPECT_EQ(parser.GetTextRise(), -1);
}

TEST_F(DAParserTest, StrokeAndFillSidesStaySeparate) {
    DAParser parser(nullptr);
    // The two sides get different colors, so a parser that mixed up RG and rg would show red and
    // blue exchanged. The blanks at both ends must not matter.
    Parse(parser, " 1 0 0 RG 0 0 1 rg /Helv 12 Tf ");
    EXPECT_EQ(State().GetStrokeColorSpace().GetType(), ColorSpace::e_device_rgb);
    ExpectColor(State().GetStrokeColor(), {1, 0, 0});
    EXPECT_EQ(State().GetFillColorSpace().GetType(), ColorSpace::e_device_rgb);
    ExpectColor(State().GetFillColor(), {0, 0, 1});
}

TEST_F(DAParserTest, EmptyOrMissingDALeavesEverythingAtItsStart) {
    // No characters, blanks alone and a comment alone: three ways for the string to hold no
    // operator.
    for (const char* text : {"", "   ", "% only a comment\n"}) {
        SCOPED_TRACE(text);
        DAParser parser(nullptr);
        Parse(parser, text);
        EXPECT_EQ(parser.GetFontName(), "");
        EXPECT_EQ(parser.GetFontSize(), 0);
        // -1 means that the operator did not occur. The font size has no such mark: it starts at
        // 0, the same as after "/F1 0 Tf", and there the name tells the two apart.
        EXPECT_EQ(parser.GetCharSpacing(), -1);
        EXPECT_TRUE(State().GetFont().IsEmpty());
        EXPECT_EQ(State().GetFillColorSpace().GetType(), ColorSpace::e_device_gray);
        ExpectColor(State().GetFillColor(), {0});
        EXPECT_DOUBLE_EQ(State().GetLineWidth(), 1);
    }
    // Not a string: nothing is read, the builder is still reset.
    m_builder.GetGStateImpl().SetLineWidth(7);
    DAParser parser(nullptr);
    SDF::Name not_a_string("Helv");
    parser.Parse(m_builder, nullptr, &not_a_string, m_dr, nullptr);
    parser.Parse(m_builder, nullptr, nullptr, m_dr, nullptr);
    EXPECT_DOUBLE_EQ(State().GetLineWidth(), 1);
    EXPECT_EQ(parser.GetFontName(), "");
}

TEST_F(DAParserTest, ResetStartsFromTheGivenElementsState) {
    ElementBuilderImpl other;
    other.Reset();
    // The line width is not touched by the DA, so it must survive as 4; the green fill is there to
    // be replaced by 0.5 g.
    other.GetGStateImpl().SetLineWidth(4);
    other.rg(0, 1, 0);
    DAParser parser(nullptr);
    SDF::Str da("0.5 g");
    // Null for both dictionaries: g needs no resources.
    parser.Parse(m_builder, &other, &da, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(State().GetLineWidth(), 4);
    ExpectColor(State().GetFillColor(), {0.5});
}

// Each operator of the vocabulary on a default state: what it leaves.
struct DAOperatorCase {
    const char* da;
    // Gets the parser for the values it records and the state for those it applies; most cases
    // need just one of them.
    std::function<void(const DAParser&, GStateImpl&)> check;
};

TEST_F(DAParserTest, EachOperatorActsOnTheState) {
    // Because each row starts from a reset state, a row states the complete string it depends on,
    // and rows can be added or moved freely.
    const std::vector<DAOperatorCase> cases = {
        {"0.25 G", [](const DAParser&, GStateImpl& g) { ExpectColor(g.GetStrokeColor(), {0.25}); }},
        {"0.1 0.2 0.3 0.4 K",
         [](const DAParser&, GStateImpl& g) {
             // The operands must keep their order, and the k row has them reversed, so neither a
             // swapped order nor a swapped side can pass both rows.
             EXPECT_EQ(g.GetStrokeColorSpace().GetType(), ColorSpace::e_device_cmyk);
             ExpectColor(g.GetStrokeColor(), {0.1, 0.2, 0.3, 0.4});
         }},
        {"0.4 0.3 0.2 0.1 k", [](const DAParser&, GStateImpl& g) { ExpectColor(g.GetFillColor(), {0.4, 0.3, 0.2, 0.1}); }},
        // Operands outside 0..1 are clamped; NaN gives 0.
        {"2 0 -1 rg", [](const DAParser&, GStateImpl& g) { ExpectColor(g.GetFillColor(), {1, 0, 0}); }},
        {"2 0 -1 RG", [](const DAParser&, GStateImpl& g) { ExpectColor(g.GetStrokeColor(), {1, 0, 0}); }},
        {"/DeviceRGB cs 0.1 0.2 0.3 sc",
         [](const DAParser&, GStateImpl& g) {
             // DeviceRGB is not listed under ColorSpace in object 4, so the device name has to
             // resolve without a resource entry.
             EXPECT_EQ(g.GetFillColorSpace().GetType(), ColorSpace::e_device_rgb);
             ExpectColor(g.GetFillColor(), {0.1, 0.2, 0.3});
         }},
        {"/CS1 CS 0.1 0.2 0.3 0.4 SC",
         [](const DAParser&, GStateImpl& g) {
             // Here the name does come from the resources: CS1 stands for DeviceCMYK in object 4,
             // and SC then takes four components.
             EXPECT_EQ(g.GetStrokeColorSpace().GetType(), ColorSpace::e_device_cmyk);
             ExpectColor(g.GetStrokeColor(), {0.1, 0.2, 0.3, 0.4});
         }},
        // A colour space the resources lack changes nothing.
        {"/Nope cs", [](const DAParser&, GStateImpl& g) {
             EXPECT_EQ(g.GetFillColorSpace().GetType(), ColorSpace::e_device_gray);
         }},
        {"0.5 sc", [](const DAParser&, GStateImpl& g) { ExpectColor(g.GetFillColor(), {0.5}); }},
        {"0.3 scn", [](const DAParser&, GStateImpl& g) { ExpectColor(g.GetFillColor(), {0.3}); }},
        {"0.3 /P1 scn",
         [](const DAParser&, GStateImpl& g) {
             EXPECT_NE(g.GetFillPattern().GetSDFObj(), nullptr);
             // The name that comes last picks the pattern, and the numbers before it are kept as
             // color components.
             ExpectColor(g.GetFillColor(), {0.3});
         }},
        {"/P1 SCN", [](const DAParser&, GStateImpl& g) { EXPECT_NE(g.GetStrokePattern().GetSDFObj(), nullptr); }},
        {"/Missing scn", [](const DAParser&, GStateImpl& g) { EXPECT_EQ(g.GetFillPattern().GetSDFObj(), nullptr); }},
        {"2 J 1 j 3 w 0.5 i",
         [](const DAParser&, GStateImpl& g) {
             EXPECT_EQ(g.GetLineCap(), 2);
             EXPECT_EQ(g.GetLineJoin(), 1);
             EXPECT_DOUBLE_EQ(g.GetLineWidth(), 3);
             EXPECT_DOUBLE_EQ(g.GetFlatness(), 0.5);
         }},
        // Integer operands take the integer part and saturate.
        {"1.9 J 99999999999999999999 Tr", [](const DAParser&, GStateImpl& g) {
             EXPECT_EQ(g.GetLineCap(), 1);
             // The mode is not held to the range 0 to 7 that PDF defines; the number is merely cut
             // to the largest 32-bit int.
             EXPECT_EQ(g.GetTextRenderMode(), 2147483647);
         }},
        {"[3 1] 2 d",
         [](const DAParser&, GStateImpl& g) {
             std::vector<double> dashes;
             // The array comes first and the phase second, so "[3 1] 2 d" means 3 on, 1 off,
             // starting 2 into the pattern.
             g.GetDashArray(dashes);
             EXPECT_EQ(dashes, (std::vector<double>{3, 1}));
             EXPECT_DOUBLE_EQ(g.GetDashPhase(), 2);
         }},
        {"/GS1 gs",
         [](const DAParser&, GStateImpl& g) {
             EXPECT_DOUBLE_EQ(g.GetLineWidth(), 3.5);
             // CA is the alpha for strokes; PDF has a separate key, ca, for fills.
             EXPECT_DOUBLE_EQ(g.GetStrokeAlpha(), 0.25);
         }},
        {"/NoSuchState gs", [](const DAParser&, GStateImpl& g) { EXPECT_DOUBLE_EQ(g.GetLineWidth(), 1); }},
        {"/Saturation ri", [](const DAParser&, GStateImpl& g) {
             EXPECT_EQ(g.GetRenderingIntent(), GStateImpl::RenderingIntentFromName("Saturation"));
         }},
        {"ri 1 ri", [](const DAParser&, GStateImpl& g) {
             // The first ri has no operand and the second a number. Neither fails, unlike the
             // other operators when their operands are missing.
             EXPECT_EQ(g.GetRenderingIntent(), GStateImpl::RenderingIntentFromName("RelativeColorimetric"));
         }},
        {"1 Tc 2 Tw 90 Tz 14 TL 3 Ts 1 Tr",
         [](const DAParser& p, GStateImpl& g) {
             EXPECT_DOUBLE_EQ(g.GetCharSpacing(), 1);
             EXPECT_DOUBLE_EQ(g.GetWordSpacing(), 2);
             // Tz is kept in percent, as written, and not turned into a factor of 0.9.
             EXPECT_DOUBLE_EQ(g.GetHorizontalScale(), 90);
             EXPECT_DOUBLE_EQ(g.GetLeading(), 14);
             EXPECT_DOUBLE_EQ(g.GetTextRise(), 3);
             EXPECT_EQ(g.GetTextRenderMode(), 1);
             EXPECT_DOUBLE_EQ(p.GetCharSpacing(), 1);
             EXPECT_DOUBLE_EQ(p.GetWordSpacing(), 2);
             EXPECT_DOUBLE_EQ(p.GetHorizScale(), 90);
             EXPECT_DOUBLE_EQ(p.GetLeading(), 14);
             EXPECT_DOUBLE_EQ(p.GetTextRise(), 3);
         }},
        // Only the first characters name an operator.
        {"1 0 0 Rx", [](const DAParser&, GStateImpl& g) { ExpectColor(g.GetStrokeColor(), {1, 0, 0}); }},
        {"/F1 7 Tfx", [](const DAParser& p, GStateImpl&) { EXPECT_DOUBLE_EQ(p.GetFontSize(), 7); }},
        {"5 Tcq", [](const DAParser& p, GStateImpl&) { EXPECT_DOUBLE_EQ(p.GetCharSpacing(), 5); }},
        // Unknown and out-of-vocabulary operators go with their operands.
        {"[1] 2 dd q 1 0 0 1 5 5 cm 0 0 9 9 re f Q 4 M (x) Tj 3 3 Td 0.5 g",
         [](const DAParser&, GStateImpl& g) {
             std::vector<double> dashes;
             g.GetDashArray(dashes);
             // dd must not be read as d, although Rx, Tfx and Tcq are taken for the operators they
             // begin with.
             EXPECT_TRUE(dashes.empty());
             EXPECT_DOUBLE_EQ(g.GetMiterLimit(), 10);
             // This fill also proves that the operands of the skipped operators were dropped. Had
             // the 3 3 of Td stayed, g would find three operands and fail, since it takes exactly
             // one.
             ExpectColor(g.GetFillColor(), {0.5});
         }},
        {"BT /F1 10 Tf ET", [](const DAParser& p, GStateImpl& g) {
             // BT and ET are skipped without disturbing the Tf between them.
             EXPECT_EQ(p.GetFontName(), "F1");
             EXPECT_DOUBLE_EQ(g.GetFontSize(), 10);
         }},
        // Operands left without an operator at the end are dropped.
        {"0.5 g 1 1", [](const DAParser&, GStateImpl& g) { ExpectColor(g.GetFillColor(), {0.5}); }},
    };
    for (const DAOperatorCase& c : cases) {
        SCOPED_TRACE(c.da);
        DAParser parser(nullptr);
        Parse(parser, c.da);
        // Must follow the Parse above directly, since the next row's parse resets the state that
        // check reads.
        c.check(parser, State());
    }
}

TEST_F(DAParserTest, TmAndTfNeedNoTextObject) {
    DAParser parser(nullptr);
    // Neither operator stands between BT and ET here. The last two operands of Tm, 10 and 20, are
    // the translation, read back as h and v.
    Parse(parser, "2 0 0 2 10 20 Tm /F1 8 Tf");
    const Common::Matrix2D m = m_builder.GetTextMatrix();
    EXPECT_DOUBLE_EQ(m.a, 2);
    EXPECT_DOUBLE_EQ(m.h, 10);
    EXPECT_DOUBLE_EQ(m.v, 20);
    EXPECT_EQ(FontName(), "Courier");
}

// Font resolution: name kept as written (but Helv), size kept, the font of
// the resources that has it, the second dictionary searched first.
struct DAFontCase {
    const char* da;
    // Whether object 9 is passed as the second dictionary.
    bool with_own_dr;
    // What the parser reports, which is set even when no resource has the font.
    const char* name;
    double size;
    const char* font;  // empty: no font in the builder
};

TEST_F(DAParserTest, FontNamesSizesAndResourceOrder) {
    const std::vector<DAFontCase> cases = {
        {"/Zz9 9 Tf", false, "Zz9", 9, ""},
        {"/F1 0 Tf", false, "F1", 0, "Courier"},
        {"/F1 -1 Tf", false, "F1", -1, "Courier"},
        {"/F1 1000000000000000000000000000000 Tf", false, "F1", 1e30, "Courier"},
        // Exponents are no PDF number syntax, but writers put them.
        {"/F1 1e30 Tf", false, "F1", 1e30, "Courier"},
        {"/F1 1e30x Tf", false, "F1", 0, "Courier"},
        {"/F1 12 Tf", true, "F1", 12, "Times-Roman"},
        {"/Helv 12 Tf", true, "Helvetica", 12, "Helvetica"},
        {"/F2 5 Tf", false, "F2", 5, ""},
        {"/F2 5 Tf", true, "F2", 5, "Times-Roman"},
        // The last Tf wins, also when it names nothing.
        {"/F1 12 Tf /Zz 6 Tf", false, "Zz", 6, ""},
    };
    for (const DAFontCase& c : cases) {
        SCOPED_TRACE(c.da);
        DAParser parser(nullptr);
        // With object 9 present, F1 is found there as Times-Roman before object 4's Courier is
        // considered. Helv is missing from object 9, so the search goes on to object 4.
        Parse(parser, c.da, m_dr, c.with_own_dr ? m_own_dr : nullptr);
        EXPECT_EQ(parser.GetFontName(), c.name);
        // Compared exactly: sizes are not clamped, so -1 and 1e30 come through. "1e30x" still
        // counts as an operand, so Tf has its two, but its value is 0.
        EXPECT_EQ(parser.GetFontSize(), c.size);
        EXPECT_EQ(State().GetFontSize(), c.size);
        // In the last row the unknown Zz also takes away the Courier set by the first Tf, instead
        // of leaving it in place under a new name.
        EXPECT_EQ(FontName(), c.font);
    }
}

TEST_F(DAParserTest, ReadsTheDAStringOfItsDocument) {
    SDF::Obj* da = m_doc->GetObj(10);
    // The DA is an object of the document and is given to the constructor as well, where the other
    // tests pass null.
    DAParser parser(da);
    parser.Parse(m_builder, nullptr, da, m_dr, nullptr);
    EXPECT_EQ(parser.GetFontName(), "F1");
    EXPECT_EQ(FontName(), "Courier");
}

// Failures: condition and message, and what the operators before kept.
struct DAFailureCase {
    const char* da;
    // The text of the condition that failed. It is "false" for sc and SC, whose failures carry a
    // full sentence as message in place of the operator's name.
    const char* condition;
    // For the count checks this is the operator as the parser understood it, not as it was
    // written: Rx is reported as RG and Tcq as Tc.
    const char* message;
};

TEST_F(DAParserTest, MalformedOperatorsFailAndKeepEarlierEffects) {
    // Every string opens with a valid 0.5 g, the earlier effect that has to survive. It also shows
    // that an operator uses up its operands: in "0.5 g g" the second g finds none left.
    const std::vector<DAFailureCase> cases = {
        {"0.5 g 0 0 rg", "m_operand_stack.size() == 3", "rg"},
        {"0.5 g g", "m_operand_stack.size() == 1", "g"},
        {"0.5 g 1 0 Rx", "m_operand_stack.size() == 3", "RG"},
        {"0.5 g 1 2 Tcq", "m_operand_stack.size() == 1", "Tc"},
        {"0.5 g 0 0 0 1 G", "m_operand_stack.size() == 1", "G"},
        {"0.5 g 12 Tf", "m_operand_stack.size() == 2", "Tf"},
        {"0.5 g /F1 Tfx", "m_operand_stack.size() == 2", "Tf"},
        {"0.5 g 0 0 0 k", "m_operand_stack.size() == 4", "k"},
        {"0.5 g 1 0 0 1 0 Tm", "m_operand_stack.size() == 6", "Tm"},
        {"0.5 g [1] d", "m_operand_stack.size() == 2", "d"},
        {"0.5 g scn", "m_operand_stack.size() > 0", "scn"},
        {"0.5 g SCN", "m_operand_stack.size() > 0", "SCN"},
        {"0.5 g 0.5 0.5 sc", "false", "Invalid number of arguments for sc operator."},
        {"0.5 g SC", "false", "Invalid number of arguments for SC operator."},
        {"0.5 g 1 2 3 4 5 SC", "false", "Invalid number of arguments for SC operator."},
    };
    for (const DAFailureCase& c : cases) {
        SCOPED_TRACE(c.da);
        DAParser parser(nullptr);
        try {
            Parse(parser, c.da);
            // Records the failure without throwing, so the checks after the catch still run for
            // this row.
            ADD_FAILURE() << "no failure";
        } catch (const Common::Exception& e) {
            // Compared letter by letter with the source text of the parser's condition. Renaming
            // m_operand_stack there, or rewriting a check, means changing this table too.
            EXPECT_STREQ(e.GetConditionalExpression(), c.condition);
            EXPECT_STREQ(e.GetMessage(), c.message);
            EXPECT_STREQ(e.GetFileName(), "DAParser");
            EXPECT_STREQ(e.GetFunction(), "Parse");
        }
        // The exception does not roll the builder back: the fill set before the failing operator
        // is still there.
        ExpectColor(State().GetFillColor(), {0.5});
        // Holds for the two Tf rows as well: a Tf that fails on its count records no name.
        EXPECT_EQ(parser.GetFontName(), "");
    }
}

TEST_F(DAParserTest, OperandsOfTheWrongKindFail) {
    for (const char* da : {"/Helv 12 /X Tf", "12 12 Tf", "/X g", "(a) 0 0 rg", "true w", "[1 /x] 0 d", "1 1 d",
                           "1 /P1 /P2 scn", "1 cs", "(s) ri /F1 (x) Tf", "null 12 Tf"}) {
        SCOPED_TRACE(da);
        DAParser parser(nullptr);
        // Most rows have a fitting count with an operand of the wrong type. In "(s) ri /F1 (x) Tf"
        // the ri passes, as the parse below shows by itself, and it is the string given as font
        // size that throws.
        EXPECT_THROW(Parse(parser, da), Common::Exception);
    }
    // A name as the first operand of ri is required; anything else is no intent.
    DAParser parser(nullptr);
    Parse(parser, "(s) ri");
    EXPECT_EQ(State().GetRenderingIntent(), GStateImpl::RenderingIntentFromName("RelativeColorimetric"));
}

TEST_F(DAParserTest, LargeInputIsReadInOnePass) {
    // A megabyte of operators: the last of each kind wins.
    std::string da;
    while (da.size() < (1u << 20)) da += "0.25 g /F1 11 Tf 1 Tc foo bar ";
    // Differs from the 0.25 in the repeated piece, so the check passes only if the parser got to
    // the very end.
    da += "0.75 g";
    DAParser parser(nullptr);
    Parse(parser, da);
    ExpectColor(State().GetFillColor(), {0.75});
    EXPECT_EQ(parser.GetFontName(), "F1");
    EXPECT_DOUBLE_EQ(parser.GetCharSpacing(), 1);
}

}  // namespace
}  // namespace kzr::PDF

namespace kzr::PDF {
namespace {

// Catalog 1 with an AcroForm whose DA is "/Helv 10 Tf 0 g" and whose DR
// has Helv (Helvetica) and F1 (Courier); field 20 gives its kid 21 the DA
// "/F1 8 Tf 1 0 0 rg", and 21's own DR maps F1 to Times-Roman; field 22 has
// no DA (the AcroForm's applies); field 23 names a font nobody has.
DocPtr OpenFormFixture(bool form_da) {
    SDF::testing::PdfFixture pdf;
    // form_da leaves out the DA alone. The DR stays in both variants, so a missing font in the
    // variant without it is due to the missing string, not to missing resources.
    pdf.Obj(1, std::string("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R 22 0 R 23 0 R] ") +
                   (form_da ? "/DA (/Helv 10 Tf 0 g) " : "") + "/DR 4 0 R >> >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    pdf.Obj(4, "<< /Font << /Helv 5 0 R /F1 6 0 R >> >>");
    pdf.Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 32 /Widths [250] >>");
    pdf.Obj(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 32 /LastChar 32 /Widths [250] >>");
    pdf.Obj(8, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /FirstChar 32 /LastChar 32 /Widths [250] >>");
    pdf.Obj(20, "<< /T (p) /FT /Tx /DA (/F1 8 Tf 1 0 0 rg) /Kids [21 0 R] >>");
    // The field has no DA of its own and inherits that of its parent. Its DR is written in place,
    // not as a reference, and the reuse test below edits it there.
    pdf.Obj(21, "<< /T (c) /Parent 20 0 R /DR << /Font << /F1 8 0 R >> >> >>");
    pdf.Obj(22, "<< /T (own) /FT /Tx >>");
    pdf.Obj(23, "<< /T (odd) /FT /Tx /DA (/Zz 9 Tf) >>");
    const std::string bytes = pdf.Build("/Root 1 0 R");
    return DocPtr(new SDF::SDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), true, 0));
}

// Does for a GState what FontName does in the DAParser tests: the name of the resolved font, or
// empty without one.
std::string FontOf(GState& gs) {
    const Font font = gs.GetFont();
    return font.IsEmpty() ? std::string() : std::string(font.GetName());
}

TEST(FieldDATest, InheritedDAWithFieldResourcesSearchedFirst) {
    DocPtr doc = OpenFormFixture(true);
    FieldDA reader(Field(doc->GetObj(21)));
    GState& gs = reader.GetDAGraphicsState();
    // The string comes from field 20 but F1 is looked up in 21's own DR first. Courier here would
    // mean that the form's DR was used.
    EXPECT_EQ(FontOf(gs), "Times-Roman");
    EXPECT_DOUBLE_EQ(gs.GetFontSize(), 8);
    ExpectColor(gs.GetFillColor(), {1, 0, 0});
    EXPECT_EQ(reader.GetDAFontName(), "F1");
    // Starts as the opposite of the expected result, so the check below fails if the call does not
    // write it. The other tests of this call do the same with false.
    bool from_da = true;
    EXPECT_EQ(GetResolvedDAFontName(Field(doc->GetObj(21)), from_da), "Times-Roman");
    // False because the name is that of a font found in the resources; it is true when no font was
    // found and the name rests on the DA or its default.
    EXPECT_FALSE(from_da);
}

TEST(FieldDATest, FallsBackToTheFormDAThenToHelvetica) {
    DocPtr doc = OpenFormFixture(true);
    FieldDA own(Field(doc->GetObj(22)));
    EXPECT_EQ(FontOf(own.GetDAGraphicsState()), "Helvetica");
    // Asks the same reader a second time, which gives the state that the first call parsed.
    EXPECT_DOUBLE_EQ(own.GetDAGraphicsState().GetFontSize(), 10);
    EXPECT_EQ(own.GetDAFontName(), "Helvetica");

    DocPtr bare = OpenFormFixture(false);
    FieldDA none(Field(bare->GetObj(22)));
    // With no DA anywhere the state has no font at all, yet the name still falls back to
    // Helvetica. A caller that needs a font has to check the state and not rely on the name.
    EXPECT_TRUE(none.GetDAGraphicsState().GetFont().IsEmpty());
    EXPECT_EQ(none.GetDAFontName(), "Helvetica");
    bool from_da = false;
    EXPECT_EQ(GetResolvedDAFontName(Field(bare->GetObj(22)), from_da), "Helvetica");
    EXPECT_TRUE(from_da);
}

TEST(FieldDATest, UnknownFontResolvesToTheDAName) {
    DocPtr doc = OpenFormFixture(true);
    bool from_da = false;
    // Neither the field nor the form has a font Zz, so the name in the DA is handed back as it is.
    EXPECT_EQ(GetResolvedDAFontName(Field(doc->GetObj(23)), from_da), "Zz");
    EXPECT_TRUE(from_da);
}

TEST(FieldDATest, GraphicsStateIsParsedOnce) {
    DocPtr doc = OpenFormFixture(true);
    FieldDA reader(Field(doc->GetObj(21)));
    // This call does the parse, so it has to come before the DA is changed; otherwise the reader
    // would see the new string and the check below would find blue.
    reader.GetDAGraphicsState();
    // A changed DA after the first call is not read again.
    SDF::PutString(*doc->GetObj(20), "DA", "0 0 1 rg");
    ExpectColor(reader.GetDAGraphicsState().GetFillColor(), {1, 0, 0});
    // The kept state belongs to one reader: a new one for the same field reads the parent's DA as
    // it now stands.
    FieldDA fresh(Field(doc->GetObj(21)));
    ExpectColor(fresh.GetDAGraphicsState().GetFillColor(), {0, 0, 1});
}

// A reader under FieldDAReuse answers what a parse of the DA against the
// dictionaries as they are now gives, though an earlier reader of the same
// string and dictionaries kept its state.
TEST(FieldDATest, ReuseAnswersWhatAParseGivesNow) {
    DocPtr doc = OpenFormFixture(true);
    // Points into field 21's own dictionary, so the steps change what the next reader will find
    // without touching the form's fonts.
    SDF::Obj* field_fonts = doc->GetObj(21)->FindObj(SDF::Name("DR"))->FindObj(SDF::Name("Font"));
    SDF::Obj* form_dr = doc->GetObj(4);
    struct Step {
        const char* what;
        // Run before the step's reader is made. Changes add up and are not undone, so the order of
        // the steps matters: the later ones get Times-Roman from the form's F1 as an earlier one
        // set it.
        std::function<void()> change;
        const char* font;
        std::vector<double> fill;
        int fill_space;
    };
    // The second step changes nothing, so a kept state may answer it. The later ones change a
    // dictionary, the string or both, and a state kept from before would give a wrong font, color
    // or color space.
    const std::vector<Step> steps = {
        {"first reader", [] {}, "Times-Roman", {1, 0, 0}, ColorSpace::e_device_rgb},
        {"same string and resources", [] {}, "Times-Roman", {1, 0, 0}, ColorSpace::e_device_rgb},
        {"the field's font entry moved to another font",
         [&] { field_fonts->Put(SDF::Name("F1"), doc->GetObj(6)); }, "Courier", {1, 0, 0},
         ColorSpace::e_device_rgb},
        {"the field's entry gone: the form's F1",
         [&] {
             field_fonts->Erase(SDF::Name("F1"));
             // The form's F1 was Courier, the same as the answer of the step before. Pointing it
             // to Times-Roman makes a stale answer visible.
             form_dr->FindObj(SDF::Name("Font"))->Put(SDF::Name("F1"), doc->GetObj(8));
         },
         "Times-Roman", {1, 0, 0}, ColorSpace::e_device_rgb},
        {"a colour space looked up in the resources",
         [&] {
             SDF::PutName(*SDF::PutDict(*form_dr, "ColorSpace"), "CS0", "DeviceRGB");
             // A new string that depends on a color space from the resources, which prepares the
             // last step: there CS0 changes while the string stays the same.
             SDF::PutString(*doc->GetObj(20), "DA", "/F1 8 Tf /CS0 cs 0 0 1 sc");
         },
         "Times-Roman", {0, 0, 1}, ColorSpace::e_device_rgb},
        {"the colour space changed under the same string",
         [&] { SDF::PutName(*form_dr->FindObj(SDF::Name("ColorSpace")), "CS0", "DeviceGray"); }, "Times-Roman",
         {0, 0, 1}, ColorSpace::e_device_gray},
    };
    // Needs a name: an unnamed object would be destroyed at the end of this statement, before the
    // first reader is made. It stays in force for all the steps.
    const FieldDAReuse reuse;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // A new reader for each step, since a single one would keep its first state whether or not
        // reuse is on.
        FieldDA reader(Field(doc->GetObj(21)));
        GState& gs = reader.GetDAGraphicsState();
        EXPECT_EQ(FontOf(gs), step.font);
        EXPECT_DOUBLE_EQ(gs.GetFontSize(), 8);
        // In the last step this is the check that matters: font, size and components are as
        // before, and just the type of the space has gone from RGB to gray.
        EXPECT_EQ(gs.GetFillColorSpace().GetType(), step.fill_space);
        // The three operands of sc are kept even when CS0 has become gray, so the last step still
        // expects 0 0 1.
        ExpectColor(gs.GetFillColor(), step.fill);
        EXPECT_EQ(reader.GetDAFontName(), "F1");
    }
}

}  // namespace
}  // namespace kzr::PDF

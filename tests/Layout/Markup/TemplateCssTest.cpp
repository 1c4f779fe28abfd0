// The CSS value readers of templates: lengths and their errors, colours
// against an independent CSS parser, and declarations applied to a style and
// a list level.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Layout/Markup/TemplateCss.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Style/iTextStyle.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout::Template {
namespace {

// ---------------------------------------------------------------- lengths

struct CssLengthCase {
    // Passed to the reader as it stands, so padding and upper case here test the reader itself.
    const char* value;
    // Points in one em: with 10, "2em" gives 2 * 10 = 20. A value of 0 means there is no style to
    // take a size from, and an em length then reads as 0.
    double em_size;
    // Chooses between passing the units context and passing null; without a context "2rem" gives 0
    // even though em_size is 10.
    bool with_units;
    // In points, whatever unit the text uses: 12 pixels are 12 * 72 / 96 = 9.
    double expected;
};

// Each row fixes one unit or one spelling of a number. The exponent rows matter because the 'e' of
// "1e1pt" has to go to the number and not to the unit, while the 'e' of "2em" has to go to the
// unit.
TEST(TemplateCssLength, ReadsNumbersWithUnits) {
    const CssLengthCase cases[] = {
        {"12", 0, false, 9.0},          // a plain number is in pixels
        {"12pt", 0, false, 12.0},
        {" 12PT ", 0, false, 12.0},     // trimmed and lower-cased
        {"1pc", 0, false, 12.0},
        {"1in", 0, false, 72.0},
        {"25.4mm", 0, false, 72.0},
        {"2.54cm", 0, false, 72.0},
        {"-4px", 0, false, -3.0},
        {"2em", 10, false, 20.0},
        {"2em", 0, false, 0.0},         // no style
        {"2rem", 10, false, 0.0},       // no units context
        {"2rem", 0, true, 22.0},
        {"1e1pt", 0, false, 10.0},
        {"1E+1PT", 0, false, 10.0},
        {".5in", 0, false, 36.0},
    };
    // The root size in points that rem lengths are multiplied by, so "2rem" is 2 * 11 = 22.
    const CSSUnitsContext units{11.0};
    for (const CssLengthCase& c : cases) {
        SCOPED_TRACE(c.value);
        // The last argument is the unit for a number without one, which is why "12" reads as 9 and
        // not as 12. The tolerance is there because metric lengths such as 25.4mm go through
        // factors that a double can't hold exactly.
        EXPECT_NEAR(ReadCSSLength(c.value, c.em_size, c.with_units ? &units : nullptr, "px"), c.expected, 1e-9);
    }
}

struct CssLengthErrorCase {
    // The message quotes the value, or the part of it that was not understood, so the two columns
    // have to be changed together.
    const char* value;
    const char* message;
};

// Two kinds of failure are told apart here: no number at the start ("abc") and a number followed
// by an unknown unit. In "3e" no digits follow the 'e', so it can't be an exponent and is reported
// as the unit; in "0x10pt" the number is 0 and the rest is the unit.
TEST(TemplateCssLength, RefusesMalformedLengths) {
    const CssLengthErrorCase cases[] = {
        {"", "Template error: Invalid CSS length (empty)."},
        {"  ", "Template error: Invalid CSS length (empty)."},
        {"1 2pt", "Template error: Invalid CSS length: '1 2pt'."},
        {"50%", "Template error: Cannot use relative CSS lengths: '50%'."},
        {"abc", "Template error: Expecting number, got: 'abc'\n"},
        {"3ex", "Template error: Unrecognized CSS unit: 'ex'."},
        {"12p", "Template error: Unrecognized CSS unit: 'p'."},
        {"3e", "Template error: Unrecognized CSS unit: 'e'."},
        // The float reader's own forms are no CSS numbers.
        {"inf", "Template error: Expecting number, got: 'inf'\n"},
        {"nanpt", "Template error: Expecting number, got: 'nanpt'\n"},
        {"1e999pt", "Template error: Expecting number, got: '1e999pt'\n"},
        {"0x10pt", "Template error: Unrecognized CSS unit: 'x10pt'."},
    };
    for (const CssLengthErrorCase& c : cases) {
        SCOPED_TRACE(c.value);
        try {
            // The result is dropped, as the call must not return. The empty texts fail too, so a
            // missing length is an error and not a length of 0.
            ReadCSSLength(c.value, 0.0, nullptr, "px");
            // Reached when the reader accepts the text. It records a failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const TemplateException& e) {
            // Compares the characters, not the pointers, and the whole message with its prefix.
            // The "Expecting number" messages end in a newline, which is part of what is checked.
            EXPECT_STREQ(e.GetMessage(), c.message);
        }
    }
}

// ---------------------------------------------------------------- colours

struct CssColorCase {
    const char* text;
    // Alpha is the top byte, then red, green and blue. An alpha of 0.5 is 0.5 * 255 = 127.5 and is
    // cut to 127, hence the 7F in the expected value.
    UInt32 argb;
};

// A three-digit colour doubles its digits, so "abc" becomes AABBCC. The list also holds texts that
// name no colour yet must not throw: "url(x)" and "nosuchcolour" give opaque black, unlike the
// malformed texts of the next test.
TEST(TemplateCssColor, ReadsTheListedForms) {
    const CssColorCase cases[] = {
        {"#F00", 0xFFFF0000u},
        {"#ff0000", 0xFFFF0000u},
        {"# abc", 0xFFAABBCCu},
        {"rgba(0, 0, 255, 0.5)", 0x7F0000FFu},
        {"rgba(1,2,3,1)", 0xFF010203u},
        {"rgb( 1 , 2 , 3 )", 0xFF010203u},
        {"rgb(00, 007, 255)", 0xFF0007FFu},  // leading zeros
        {"rgba(00,0,0,0)", 0x00000000u},
        {"url(x)", 0xFF000000u},           // other functions: black, no error
        {"red", 0xFFFF0000u},
        {"nosuchcolour", 0xFF000000u},     // unknown words are black
    };
    for (const CssColorCase& c : cases) {
        SCOPED_TRACE(c.text);
        // ReadCSSColor gets the text without any trimming or lower-casing by the test, so the rows
        // are written in lower case apart from hex digits.
        EXPECT_EQ(ReadCSSColor(c.text), c.argb);
    }
}

// The texts break one rule at a time: digit count, digit alphabet, component range, component
// count, text after the parenthesis, missing parentheses, alpha range. A text that starts as '#'
// or rgb() is refused when malformed and doesn't fall back to black as an unknown word does.
TEST(TemplateCssColor, RefusesMalformedColours) {
    const char* const cases[] = {"", "#ff00", "#ff0", "#12345g", "#ff 000", "#", "rgb(256,0,0)",
                                 "rgb(1,2)", "rgb(1,2,3) x", "rgb 1,2,3", "rgba(1,2,3)", "rgba(1,2,3,1.5)",
                                 "rgba(1,2,3,nan)", "rgb(-1,0,0)", "rgb(10%,0,0)"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // The text is wrapped in a std::string so that the contents are compared; two char
        // pointers would be compared by address. This one valid entry sits beside "#ff00" to show
        // that the digit count alone makes the difference.
        if (std::string(text) == "#ff0") {
            EXPECT_EQ(ReadCSSColor(text), 0xFFFFFF00u);  // three digits are fine
            continue;
        }
        // Checks the exception type alone; the wording is covered by the hsl test below, which has
        // an rgb text in its list.
        EXPECT_THROW(ReadCSSColor(text), TemplateException);
    }
}

// A worked row: hsl(210,50%,40%) has a chroma of (1 - |2 * 0.4 - 1|) * 0.5 = 0.4, so its channels
// run from 0.2 to 0.6. Hue 210 lies halfway between cyan and blue, which puts green at 0.4. Times
// 255 that is 51, 102 and 153, or 336699.
TEST(TemplateCssColor, ReadsHslAsCssLevel3) {
    // Expected values from Python's colorsys.hls_to_rgb, rounded to nearest.
    const CssColorCase cases[] = {
        {"hsl(0,0%,0%)", 0xFF000000u},
        {"hsl(0,100%,50%)", 0xFFFF0000u},
        {"hsl(120,100%,50%)", 0xFF00FF00u},
        {"hsl( 210 , 50% , 40% )", 0xFF336699u},
        {"hsl(30,80%,45%)", 0xFFCF7317u},
        {"hsl(300,60%,70%)", 0xFFE085E0u},
        {"hsl(0,0%,30%)", 0xFF4C4C4Cu},         // 76.5: an exact half goes to the even value
        {"hsl(-120,100%,50%)", 0xFF0000FFu},    // the hue is taken modulo 360
        {"hsl(480,100%,50%)", 0xFF00FF00u},
        {"hsl(-355,20%,12%)", 0xFF251A18u},     // the same as hsl(5,20%,12%), half included
        {"hsl(120.5,100%,50%)", 0xFF00FF02u},   // any number of degrees
        {"hsl(+1e2,100%,50%)", 0xFF55FF00u},
        {"hsl(120,150%,50%)", 0xFF00FF00u},     // saturation and lightness clamp to 0-100 %
        {"hsl(120,-10%,50%)", 0xFF808080u},
        {"hsl(0,100%,120%)", 0xFFFFFFFFu},
        {"hsl(0,100%,-5%)", 0xFF000000u},
        {"hsla(120,100%,50%,0.5)", 0x7F00FF00u},  // alpha truncated, as for rgba
        {"hsla(120, 100%, 25%, 0)", 0x00008000u},
        {"hsla(120,100%,50%,1)", 0xFF00FF00u},
    };
    for (const CssColorCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Exact equality is meant, since the rows pin down the rounding. hsl(120.5,100%,50%) has a
        // blue of 0.5 / 60 * 255 = 2.125, which rounds to 2, and hsl(120,-10%,50%) is a grey of
        // 127.5, which goes to the even 128, or 80 in hex.
        EXPECT_EQ(ReadCSSColor(c.text), c.argb);
    }
}

// Percent signs are required on saturation and lightness and refused on the hue, and units such as
// deg are refused as well. The number forms that strtod would take but CSS does not (inf, nan,
// hex) have rows of their own.
TEST(TemplateCssColor, RefusesMalformedHslAsMalformedRgb) {
    const char* const cases[] = {
        "rgb(1,2)",              // the message hsl shares
        "hsl(0,0,0)",            "hsl(0%,0%,0%)",       "hsl(0,0%)",          "hsl(0,0%,0%,1)",
        "hsla(0,0%,0%)",         "hsla(0,0%,0%,1.5)",   "hsla(0,0%,0%,-0.1)", "hsla(0,0%,0%,)",
        "hsl(,0%,0%)",           "hsl(120deg,50%,50%)", "hsl(0,50 %,0%)",     "hsl(0,5.%,0%)",
        "hsl(inf,0%,0%)",        "hsl(nan,0%,0%)",      "hsl(1e999,0%,0%)",   "hsl(0x10,0%,0%)",
        "hsl(0,0%,0%) x",        "hsl 0,0%,0%",         "hsl",                "hsl(1 2,0%,0%)",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        try {
            ReadCSSColor(text);
            ADD_FAILURE() << "no error";
        } catch (const TemplateException& e) {
            // The message carries the text unchanged, so the expected string can be built from the
            // input. One wording for all rows means that a caller can't tell from it which
            // component was at fault.
            EXPECT_EQ(std::string(e.GetMessage()), std::string("Template error: Invalid CSS color: '") + text + "'.");
        }
    }
}

// ------------------------------------------------------------ declarations

TEST(TemplateCssApply, SetsTheListedPropertiesAndIgnoresOthers) {
    // A style without a list level: each property checked below lands in this object.
    SimpleTextStyle style;
    // Sets the base for the em length in the next call; 2em of 10 is the 20 expected below.
    style.SetFontSize(10);
    // One text mixes the cases that need care: a keyword in mixed case, a quoted family name whose
    // quotes must go, unknown properties, an empty declaration between two semicolons and a
    // semicolon at the end. None of them may stop the declarations that follow.
    ApplyCSS("font-size: 2em; color: Red; font-family: 'Times New Roman'; font-style: oblique; "
             "font-weight: 700; margin: 0; text-align: center;; background-color: #00F;",
             &style, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(style.GetFontSize(), 20.0);
    EXPECT_EQ(style.GetColor().argb, 0xFFFF0000u);
    // A colour set by CSS must also clear the automatic flag; checking the argb value alone would
    // miss a colour that is stored but still marked automatic.
    EXPECT_FALSE(style.GetColor().is_auto);
    EXPECT_EQ(style.GetFontFace(), StringRef("Times New Roman"));
    // The style has one italic flag, so oblique sets it as well.
    EXPECT_TRUE(style.GetItalic());
    // The numeric weight 700 does not turn bold on; the word "bold" in the next call does.
    EXPECT_FALSE(style.GetBold());
    EXPECT_EQ(style.GetTextBackgroundColor(), 0xFF0000FFu);
    // Applied over the style of the first call. The size has no unit and is read as pixels, so 12
    // becomes 9 points and replaces the earlier 20.
    ApplyCSS("font-weight: bold; font-size: 12", &style, nullptr, nullptr);
    EXPECT_TRUE(style.GetBold());
    EXPECT_DOUBLE_EQ(style.GetFontSize(), 9.0);
}

TEST(TemplateCssApply, TransparentIsNoColour) {
    SimpleTextStyle style;
    // Gives both colours a visible value first. Without this the checks below would also pass if
    // transparent were skipped and the style kept its defaults.
    ApplyCSS("background-color: #00F; text-decoration: underline red", &style, nullptr, nullptr);
    ApplyCSS("background-color: Transparent; text-decoration: underline transparent", &style, nullptr, nullptr);
    // Fully transparent is the value 0 with alpha 0, which differs from opaque black, the result
    // for a word that names no colour.
    EXPECT_EQ(style.GetTextBackgroundColor(), 0x00000000u);
    EXPECT_FALSE(HasTextBackground(style));  // nothing is painted behind the text
    EXPECT_EQ(style.GetUnderlineColor(), 0x00000000u);
}

TEST(TemplateCssApply, StopsAtTheFirstMalformedValue) {
    SimpleTextStyle style;
    try {
        // The value "a:b" has a second colon and breaks the declaration syntax itself.
        // Declarations are applied as they are read: 14pt is already in the style when the error
        // is thrown, and 20pt is never reached.
        ApplyCSS("font-size: 14pt; color: a:b; font-size: 20pt", &style, nullptr, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const TemplateException& e) {
        EXPECT_STREQ(e.GetMessage(), "Template error: CSS parse error: 'a:b'");
    }
    EXPECT_DOUBLE_EQ(style.GetFontSize(), 14.0);  // what came before stays
    // Here the declaration is well formed and the colour reader refuses the value; its exception
    // passes through ApplyCSS.
    EXPECT_THROW(ApplyCSS("color: #ff00", &style, nullptr, nullptr), TemplateException);
    // Without a style, style properties are skipped, even malformed ones.
    EXPECT_NO_THROW(ApplyCSS("font-size: abc", nullptr, nullptr, nullptr));
    // A negative font size would mirror the text; the size stays.
    try {
        // The length reader accepts negative lengths ("-4px" is -3), so the refusal belongs to the
        // font-size property and uses the wording of a malformed length.
        ApplyCSS("font-size: -40pt", &style, nullptr, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const TemplateException& e) {
        EXPECT_STREQ(e.GetMessage(), "Template error: Invalid CSS length: '-40pt'.");
    }
    // Still the 14 points of the first call: the refused value was not stored before the check.
    EXPECT_DOUBLE_EQ(style.GetFontSize(), 14.0);
}

// Flattens the format parts of a list level into one string that a test can compare. A reference
// to level 2 followed by a full stop becomes "{2}.", and a level without parts gives an empty
// string.
std::string CssLabelOf(const iListStyle::iLevel& level) {
    UInt32 count = 0;
    // The count comes back through the reference argument and bounds the loop; the array carries
    // no end mark.
    const ListFormatPart* parts = level.GetFormatParts(count);
    std::string out;
    for (UInt32 i = 0; i < count; ++i) {
        // A negative reference marks a part that is plain text. The number is written before the
        // text of the same part, so a part holding both reads in the order of the label.
        if (parts[i].m_level_reference >= 0) out += "{" + std::to_string(parts[i].m_level_reference) + "}";
        out += parts[i].m_text;
    }
    return out;
}

// Covers three outcomes: a known numbering keyword, a literal or bullet text without a number, and
// an unknown keyword, which falls back to decimal numbering. "none" gives an empty label.
TEST(TemplateCssApply, ListLabels) {
    const struct {
        const char* css;
        const char* label;
        // Numbering format expected afterwards; 0 in the rows whose label has no level reference.
        UInt8 format;
    } cases[] = {
        {"list-style: upper-roman", "{2}.", kListFormatUpperRoman},
        {"list-style-type: lower-alpha", "{2}.", kListFormatLowerLetter},
        {"list-style: 'x'", "x", 0},
        {"list-style: \"- \"", "- ", 0},
        {"list-style: none", "", 0},
        {"list-style: disc", "\xE2\x80\xA2", 0},
        {"list-style: foo", "{2}.", kListFormatDecimal},
        {"list-style: decimal-leading-zero", "{2}.", kListFormatDecimalZero},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.css);
        // Level 2 is the one the numbered labels must refer to, hence the "{2}" in the table. A
        // new level for each row keeps one label from leaking into the next.
        SimpleListStyleLevel level(2);
        // Gives every row the same starting format. The bullet rows therefore hold whether
        // ApplyCSS writes 0 or leaves the field alone.
        level.SetNumberFormat(0);
        // The style is null here, so the call shows that list properties need the level only.
        ApplyCSS(c.css, nullptr, &level, nullptr);
        EXPECT_EQ(CssLabelOf(level), c.label);
        EXPECT_EQ(level.GetNumberFormat(), c.format);
    }
}

// What our reader gives: "error" or eight hex digits.
std::string CssOurReading(const std::string& text) {
    // As a declaration hands it over: trimmed and lower-cased.
    std::string value = StringRef(text).Trim(StringRef(" \t\n\r\f", 5)).ToString();
    // Folds ASCII letters alone and leaves other bytes as they are, so a UTF-8 sequence such as C3
    // A9 is passed on intact.
    for (char& c : value)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    try {
        // Eight hex digits and the terminating zero; a 32-bit value can't need more, so the text
        // is never cut.
        char hex[9];
        std::snprintf(hex, sizeof(hex), "%08X", ReadCSSColor(value));
        return hex;
    } catch (const TemplateException&) {
        return "error";
    }
}

// Colour texts of many shapes, the same on every run.
std::vector<std::string> CssGeneratedColorTexts(std::size_t count) {
    // The C++ standard fixes the number sequence of this engine for a given seed, so a failing
    // text can be met again. The library's distributions have no such guarantee, which is why the
    // next line takes a remainder instead.
    std::mt19937 random(86);
    // Gives 0 to n - 1 and needs n above zero. The constants passed below must match the length of
    // the list they index, so adding an entry to a list means raising its number too.
    auto pick = [&](UInt32 n) { return static_cast<UInt32>(random() % n); };
    // Half of the draws, four values of eight, give a plain component from 0 to 255. The other
    // half take one of four irregular forms, so that a text of three components often mixes good
    // and bad ones.
    auto component = [&]() -> std::string {
        switch (pick(8)) {
        case 0: return std::to_string(300 + pick(1000));       // out of range
        case 1: return "-" + std::to_string(pick(50));         // negative
        case 2: return std::to_string(pick(101)) + "%";        // percentage
        case 3: return std::to_string(pick(256)) + ".5";       // not an integer
        default: return std::to_string(pick(256));
        }
    };
    // One space in a third of the draws, two spaces in a fifth of the rest (2 of 15 overall),
    // otherwise nothing.
    auto space = [&]() -> std::string { return pick(3) == 0 ? " " : (pick(5) == 0 ? "  " : ""); };
    // The default branch appends the number without padding, so 5 gives "0.5" and 50 gives "0.50",
    // the same alpha in two spellings. Two branches are outside 0 to 1.
    auto alpha = [&]() -> std::string {
        switch (pick(6)) {
        case 0: return "1.5";
        case 1: return "-0.25";
        case 2: return "1";
        case 3: return "0";
        default: return "0." + std::to_string(pick(100));
        }
    };
    // Negative hues reach -400 and large ones 1359, so the reduction to one turn is tested over
    // several turns in one direction and more than one in the other.
    auto hue = [&]() -> std::string {
        switch (pick(6)) {
        case 0: return "-" + std::to_string(1 + pick(400));    // negative
        case 1: return std::to_string(360 + pick(1000));       // past a turn
        case 2: return std::to_string(pick(360)) + ".5";       // not an integer
        default: return std::to_string(pick(360));
        }
    };
    // Five of eight draws are whole percentages from 0 to 100. The others go over 100, below 0 or
    // have a fraction; the fraction stays in range, as 99.5 is the largest.
    auto percent = [&]() -> std::string {
        switch (pick(8)) {
        case 0: return std::to_string(101 + pick(100)) + "%";  // over 100 %
        case 1: return "-" + std::to_string(1 + pick(30)) + "%";
        case 2: return std::to_string(pick(100)) + ".5%";
        default: return std::to_string(pick(101)) + "%";
        }
    };
    // Holds 22 characters, both cases of the letters included, which is the number that the pick
    // of a digit uses.
    const char* const hex_digits = "0123456789abcdefABCDEF";
    std::vector<std::string> texts;
    while (texts.size() < count) {
        std::string t;
        // The numbers of case labels set the weights: two of twelve for hex, rgb and rgba each,
        // one each for hsl and hsla, and one for each of the four fixed lists.
        switch (pick(12)) {
        case 0:
        case 1: {
            // Half of the entries are the valid lengths 3 and 6, so that good and bad digit counts
            // come up about equally often.
            const UInt32 lengths[] = {3, 6, 3, 6, 4, 8, 5, 2};
            t = "#";
            const UInt32 n = lengths[pick(8)];
            for (UInt32 i = 0; i < n; ++i) t += hex_digits[pick(22)];
            // One text in eight gets a character that is no hex digit. The index starts at 1 to
            // keep the '#', and ends at n, the last character: with n = 3 it is 1 to 3.
            if (pick(8) == 0) t[1 + pick(n)] = "gz -"[pick(4)];
            break;
        }
        case 2:
        case 3:
            // Spaces may stand on both sides of each component, where the reader has to skip them
            // without ending the component list.
            t = "rgb(" + space() + component() + space() + "," + space() + component() + space() + "," + space() +
                component() + space() + ")";
            break;
        case 4:
        case 5:
            t = "rgba(" + space() + component() + "," + space() + component() + "," + space() + component() + "," +
                space() + alpha() + space() + ")";
            break;
        case 6:
            // Hue and percentages are drawn independently, so one text can need several
            // corrections at once, such as a negative hue with a saturation over 100 %.
            t = "hsl(" + space() + hue() + space() + "," + space() + percent() + "," + space() + percent() + space() +
                ")";
            break;
        case 7:
            t = "hsla(" + hue() + "," + space() + percent() + "," + space() + percent() + "," + space() + alpha() +
                ")";
            break;
        case 8: {
            // Upper case and padding around a plain form.
            const char* const bases[] = {"RGB(10,20,30)", "Red",  " blue ",           "#ABC",
                                         "RGBA(0,0,0,0.5)", "NAVY", "HSL(120,100%,25%)", " hsla(0,0%,0%,0.5) "};
            t = bases[pick(8)];
            break;
        }
        case 9: {
            // Forms a reader may be lenient about.
            const char* const odd[] = {"rgb (1,2,3)", "rgb(1,2,3",  "rgb(1 2,3,4)", "rgb(1,2,3,4)",
                                       "rgb(00,0,0)", "rgba(1,2,3,.5)", "rgb(+1,2,3)", "rgb()"};
            // These fixed forms test the syntax around the numbers: a space before the
            // parenthesis, a missing end, too many components, leading zeros, a sign and an empty
            // list.
            t = odd[pick(8)];
            break;
        }
        case 10: {
            // Malformed or doubtful hsl.
            const char* const odd[] = {
                "hsl(120,50,50%)",     "hsl(120%,50%,50%)",   "hsl(120deg,50%,50%)", "hsl(120,50 %,50%)",
                "hsl(120,50%)",        "hsla(120,50%,50%)",   "hsl(120,50%,50%,1)",  "hsl (120,50%,50%)",
                "hsl(120,50%,50%",     "hsl()",               "hsl(1 2,50%,50%)",    "hsla(120,50%,50%,)",
                "hsl(+120,50%,50%)",   "hsl(.5e2,50%,50%)",   "hsl(120,5.%,50%)",    "hsl(120,50%,50%)x",
                "hsl(-355,20%,12%)"};  // an exact half, read as hsl(5,20%,12%)
            t = odd[pick(17)];
            break;
        }
        default: {
            const char* const garbage[] = {"transparent", "currentcolor", "notacolour", "12", "#", "(", "rgb",
                                           "red blue",    "url(x)",       "rgb(1,2,3)x", "#fff;", "\xC3\xA9"};
            // Most of these are no colour at all. Some are near misses, such as a valid rgb() or
            // hex colour with one character too many.
            t = garbage[pick(12)];
            break;
        }
        }
        texts.push_back(t);
    }
    return texts;
}

// A difference from the independent parser that is by design, and why.
struct CssReviewedDifference {
    const char* why;
    // Gets the text trimmed and lower-cased, then the two results. Ours is "error" or eight hex
    // digits, theirs "none" or eight hex digits. It is asked only about texts on which the two
    // disagree.
    bool (*applies)(const std::string& lowered, const std::string& ours, const std::string& theirs);
};

// A test for a prefix: rfind with position 0 can match at the start alone. "rgb" therefore covers
// "rgba(" too, and also the bare word, while "rgb " with its space picks the forms with a gap
// before the parenthesis.
bool CssIsFunction(const std::string& s, const char* name) { return s.rfind(name, 0) == 0; }

// The arguments of an hsl() or hsla() text, trimmed; empty for anything else.
std::vector<std::string> CssHslArguments(const std::string& s) {
    std::vector<std::string> out;
    const std::size_t open = s.find('(');
    // Callers test for an empty result before they index, since this is how every text that isn't
    // hsl shows itself.
    if (!CssIsFunction(s, "hsl") || open == std::string::npos) return out;
    // Without a ')' the search gives npos and the length becomes a huge number, which substr cuts
    // to what is there. So "hsl(120,50%,50%" still yields three arguments. Anything after the
    // first ')' is left out.
    const std::string inner = s.substr(open + 1, s.find(')', open) - open - 1);
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = inner.find(',', from);
        // The piece is added before the test for a last comma, so "hsl()" gives one empty argument
        // and a comma at the end gives an empty last one.
        out.push_back(StringRef(inner).SubStr(static_cast<UInt32>(from),
                                              static_cast<UInt32>(comma == std::string::npos ? inner.size() - from
                                                                                              : comma - from))
                          .Trim(StringRef(" \t\n\r\f", 5))
                          .ToString());
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return out;
}

bool CssOutside(const std::string& number, double low, double high) {
    // strtod stops at the first character that is no part of a number, so "150%" compares as 150.
    // An empty argument reads as 0. Both bounds count as inside.
    const double v = std::strtod(number.c_str(), nullptr);
    return v < low || v > high;
}

// Both colours, every channel within 1 of the other.
bool CssWithinOne(const std::string& ours, const std::string& theirs) {
    // Leaves out "error" and "none", which have five and four characters, so a refusal never
    // counts as close to a colour.
    if (ours.size() != 8 || theirs.size() != 8) return false;
    // Takes two digits at a time, one channel each, alpha included. The channels are compared as
    // numbers because 7F and 80 are one step apart yet share no digit.
    for (std::size_t i = 0; i < 8; i += 2) {
        const long a = std::strtol(ours.substr(i, 2).c_str(), nullptr, 16);
        const long b = std::strtol(theirs.substr(i, 2).c_str(), nullptr, 16);
        if (a - b > 1 || b - a > 1) return false;
    }
    return true;
}

// The order matters: the first entry that applies gets the count, and the summary gives entries by
// their position here. An entry placed too early, or one with a loose condition, would hide
// differences that belong to later ones.
const CssReviewedDifference kCssReviewedDifferences[] = {
    {"words that name no colour (and 'currentcolor') are opaque black, never an error",
     [](const std::string& s, const std::string& ours, const std::string&) {
         // Bound to the exact result, opaque black. If an unknown word came back as another
         // colour, no entry would explain it and the test would fail.
         return ours == "FF000000" && s.find('(') == std::string::npos && s.rfind('#', 0) != 0;
     }},
    {"functions other than rgb(), rgba(), hsl() and hsla() (url, ...) are opaque black, never an error",
     [](const std::string& s, const std::string& ours, const std::string&) {
         return ours == "FF000000" && s.find('(') != std::string::npos && !CssIsFunction(s, "rgb") &&
                !CssIsFunction(s, "hsl");
     }},
    {"components are unsigned decimal integers of at most 255 (the foundation's reader: no sign, no '00'): "
     "percentages, fractions, signs and out-of-range values are refused, where CSS clips or converts them; an "
     "alpha outside 0..1 is refused too",
     [](const std::string& s, const std::string& ours, const std::string&) {
         // Needs no look at the other result: had the independent parser refused the text too, the
         // pair would count as agreement and never get here.
         return ours == "error" && CssIsFunction(s, "rgb");
     }},
    {"only 3 and 6 hexadecimal digits are read; the 4- and 8-digit forms with alpha are refused",
     [](const std::string& s, const std::string& ours, const std::string&) {
         // The sizes include the '#', so 5 and 9 are the forms with four and eight digits.
         return ours == "error" && s.rfind('#', 0) == 0 && (s.size() == 5 || s.size() == 9);
     }},
    {"'rgb' or 'hsl' followed by spaces before '(' is read as the function; CSS needs the '(' right after the name",
     [](const std::string& s, const std::string&, const std::string& theirs) {
         // The space at the end of each name is what selects these texts, such as "rgb (1,2,3)".
         return theirs == "none" && (CssIsFunction(s, "rgb ") || CssIsFunction(s, "rgba ") ||
                                     CssIsFunction(s, "hsl ") || CssIsFunction(s, "hsla "));
     }},
    {"a component ends at a space, and what follows it within the component is not looked at",
     [](const std::string& s, const std::string&, const std::string& theirs) {
         // Meant for texts such as "rgb(1 2,3,4)". A text with a gap before the parenthesis has a
         // space too, but the entry above has already taken it.
         return theirs == "none" && CssIsFunction(s, "rgb") && s.find(' ') != std::string::npos;
     }},
    {"the hue may be any number of degrees, as CSS level 3 has it; the independent parser takes integers only",
     [](const std::string& s, const std::string& ours, const std::string& theirs) {
         // Looks for a point or an exponent in the first argument, as in "120.5" or ".5e2". The
         // test for an empty list comes before args[0] is touched.
         const std::vector<std::string> args = CssHslArguments(s);
         return theirs == "none" && ours != "error" && !args.empty() &&
                args[0].find_first_of(".e") != std::string::npos;
     }},
    {"saturation and lightness outside 0-100 % are clamped before the conversion, as CSS level 3 has it; the "
     "independent parser converts the raw values and clips only the channels",
     [](const std::string& s, const std::string& ours, const std::string& theirs) {
         const std::vector<std::string> args = CssHslArguments(s);
         // Requires a colour on both sides, so this entry explains a different value but never a
         // refusal. The size is checked before the second and third arguments are read.
         return ours != "error" && theirs != "none" && args.size() >= 3 &&
                (CssOutside(args[1], 0, 100) || CssOutside(args[2], 0, 100));
     }},
    {"a hue outside 0-360 is reduced in degrees first, so it reads exactly as the same hue inside one turn; the "
     "independent parser divides first, and its rounding error settles an exact half the other way (one channel "
     "step)",
     [](const std::string& s, const std::string& ours, const std::string& theirs) {
         const std::vector<std::string> args = CssHslArguments(s);
         // The upper bound is just under 360 because 360 itself is already reduced to 0, while
         // 359.5, the largest generated hue below a turn, is not. The tolerance of one step keeps
         // this entry from covering a wrong conversion.
         return !args.empty() && CssOutside(args[0], 0, 359.999) && CssWithinOne(ours, theirs);
     }},
    {"an hsla() alpha outside 0..1 is refused, as rgba()'s is; CSS clips it",
     [](const std::string& s, const std::string& ours, const std::string& theirs) {
         const std::vector<std::string> args = CssHslArguments(s);
         // Four arguments are needed before the last one is read. An alpha inside the range that
         // we refused would not be explained here.
         return ours == "error" && theirs != "none" && CssIsFunction(s, "hsla") && args.size() == 4 &&
                CssOutside(args[3], 0, 1);
     }},
};

// Compares both readers on the full list of names and on generated texts. A difference passes only
// if an entry of the table above applies to it, so a change in the reader shows up as an
// unexplained text.
TEST(TemplateCssColor, AgreesWithAnIndependentParserButForReviewedDifferences) {
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    if (!data) KZR_SKIP_MISSING("the test data folder (KZR_TEST_DATA_DIR)");
    const std::string script = std::string(data) + "/Layout/css-colors.py";
    const std::string python = "/usr/bin/python3";
    // Tries the import on its own first. A machine without the module then skips the test, while a
    // failure of the script itself further down is still reported as one.
    if (support::RunCommand({python, "-c", "import tinycss2.color3"}, support::ErrorOutput::e_discard).status != 0)
        KZR_SKIP_MISSING("python3-tinycss2 (/usr/bin/python3)");

    const support::CommandResult names = support::RunCommand({python, script, "names"});
    ASSERT_EQ(names.status, 0) << names.output;
    std::vector<std::string> texts = support::OutputLines(names.output);
    // The CSS keywords: 147 colour names, "transparent" and "currentcolor".
    auto css_special = [](const std::string& name) { return name == "transparent" || name == "currentcolor"; };
    std::size_t name_count = 0;
    // Adds 1 for each name that isn't one of the two special words; the bool converts to 0 or 1.
    for (const std::string& name : texts) name_count += !css_special(name);
    EXPECT_EQ(name_count, 147u);
    EXPECT_EQ(texts.size(), 149u);
    const std::vector<std::string> generated = CssGeneratedColorTexts(500);
    // The generated texts go behind the names. The last loop relies on this order when it takes
    // the first texts.size() - generated.size() entries as names.
    texts.insert(texts.end(), generated.begin(), generated.end());

    support::ScratchDir dir("kzr-css-colors");
    std::string joined;
    // One text to a line, and the script's answers are matched by line number. A text that held a
    // line break would shift all answers after it.
    for (const std::string& t : texts) joined += t + "\n";
    const std::string input = dir.Write("texts.txt", joined);
    const support::CommandResult read = support::RunCommand({python, script, "read", input});
    ASSERT_EQ(read.status, 0) << read.output;
    const std::vector<std::string> theirs = support::OutputLines(read.output);
    // Must stop the test on a mismatch, because the loops below index both lists with the same
    // number.
    ASSERT_EQ(theirs.size(), texts.size());

    std::size_t same = 0;
    // One counter for each table entry, sized from the table so that a new entry needs no change
    // here.
    std::vector<std::size_t> reviewed(sizeof(kCssReviewedDifferences) / sizeof(kCssReviewedDifferences[0]));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string ours = CssOurReading(texts[i]);
        // The two sides have different words for a refusal, "error" and "none"; both refusing is
        // agreement just as two equal colours are.
        const bool agree = ours == theirs[i] || (ours == "error" && theirs[i] == "none");
        if (agree) {
            ++same;
            continue;
        }
        // Repeats the preparation done in CssOurReading, so the table's conditions see the text
        // that the reader saw.
        std::string lowered = StringRef(texts[i]).Trim(StringRef(" \t\n\r\f", 5)).ToString();
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        bool explained = false;
        // Ends at the first entry that applies, so each difference is counted once and the counts
        // add up with the agreeing texts to the total.
        for (std::size_t r = 0; r < reviewed.size() && !explained; ++r) {
            if (kCssReviewedDifferences[r].applies(lowered, ours, theirs[i])) {
                ++reviewed[r];
                explained = true;
            }
        }
        // Doesn't stop the loop, so a single run lists every unexplained text with both results.
        EXPECT_TRUE(explained) << "'" << texts[i] << "': ours " << ours << ", theirs " << theirs[i];
    }
    // Every colour name and "transparent" agree exactly; "currentcolor" is reviewed.
    for (std::size_t i = 0; i < texts.size() - generated.size(); ++i) {
        if (texts[i] != "currentcolor") {
            // Skips the table on purpose: for a colour name no difference is acceptable, not even
            // one that an entry would explain.
            EXPECT_EQ(CssOurReading(texts[i]), theirs[i]) << texts[i];
        }
    }
    std::printf("[ colours ] %zu texts, %zu agree;", texts.size(), same);
    // Positions are printed from 1, so "reviewed 1" is the first entry of the table.
    for (std::size_t r = 0; r < reviewed.size(); ++r) std::printf(" reviewed %zu: %zu;", r + 1, reviewed[r]);
    std::printf("\n");
}

}  // namespace
}  // namespace kzr::Layout::Template

#include "PDF/Annots/FieldNumberFormat.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Common/WarningCapture.h"
#include "PDF/Annots/FieldTestUtil.h"
#include "PDF/Field.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF::Annots {
namespace {

UString U8(const std::string& text) { return UString::FromStdStringUtf8(text); }

UString Units(std::initializer_list<Unicode> units) {
    return UString(units.begin(), static_cast<int>(units.size()));
}

// Skips (fails under CI=true) without the two locales scripts/setup makes.
#define REQUIRE_NUMBER_LOCALES()                                                          \
    do {                                                                                  \
        if (!FindSystemNumberLocale("en_US") || !FindSystemNumberLocale("de_DE"))         \
            KZR_SKIP_MISSING("the en_US.UTF-8 and de_DE.UTF-8 locales (locales, scripts/setup)"); \
    } while (0)

// Installs a lookup for as long as it lives.
class ScopedNumberLocaleLookup {
public:
    explicit ScopedNumberLocaleLookup(NumberLocaleLookup lookup) : m_previous(SetNumberLocaleLookup(lookup)) {}
    ~ScopedNumberLocaleLookup() { SetNumberLocaleLookup(m_previous); }
    ScopedNumberLocaleLookup(const ScopedNumberLocaleLookup&) = delete;
    ScopedNumberLocaleLookup& operator=(const ScopedNumberLocaleLookup&) = delete;

private:
    NumberLocaleLookup m_previous;
};

std::optional<std::locale> LookupWithoutGerman(const char* name) {
    if (std::string(name) == "de_DE") return std::nullopt;
    return FindSystemNumberLocale(name);
}

// The text, or "error: <message>" for a format failure.
std::string Formatted(int decimals, int style, const char* currency, bool first, const char* text) {
    try {
        return FormatNumberText(decimals, style, U8(currency), first, U8(text)).ConvertToUtf8();
    } catch (const NumberLocaleException& e) {
        return std::string("locale: ") + e.GetMessage();
    } catch (const NumberFormatException& e) {
        return std::string("error: ") + e.GetMessage();
    }
}

constexpr const char* kRange = "error: Form field formatting function argument is out of range";
constexpr const char* kNoNumber = "error: Form field value is not a number";

TEST(FieldNumberFormatTest, NumberTextByStyle) {
    REQUIRE_NUMBER_LOCALES();
    struct Case {
        int decimals;
        int style;
        const char* currency;
        bool first;
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {2, 0, "$", true, "1234.5", "$1,234.50"},
        {2, 1, "$", true, "1234.5", "$1234.50"},
        {2, 2, "$", true, "1234.5", "$1.234,50"},
        {2, 3, "$", true, "1234.5", "$1234,50"},
        {2, 0, "$", false, "1234.5", "1,234.50$"},
        {2, 2, " EUR", false, "-1234567.891", "-1.234.567,89 EUR"},
        {0, 0, "", true, "1234567.5", "1,234,568"},
        {3, 0, "", true, "999.9996", "1,000.000"},
        {1, 1, "", true, "1,5", "1.5"},
        {2, 0, "$", true, "1,234.50", "1,234.50"},
        {2, 3, "", true, "1.5,0", "1.5,0"},
        // The number the text starts with, as the standard conversion reads it.
        {2, 1, "", true, "  +7kg", "7.00"},
        {2, 1, "", true, "1e3", "1000.00"},
        {2, 1, "", true, ".25", "0.25"},
        {2, 0, "", true, "-0", "-0.00"},
        {100, 1, "", true, "1", "1." + std::string(100, '0')},
        {2, 0, "", true, "abc", kNoNumber},
        {2, 0, "", true, "", kNoNumber},
        {2, 0, "", true, "+-1", kNoNumber},
        {2, 0, "", true, "inf", kNoNumber},
        {2, 0, "", true, "nan", kNoNumber},
        {2, 0, "", true, "\xd9\xa1", kNoNumber},  // an Arabic-Indic one
        {2, 0, "", true, "1e400", kRange},
        {-1, 0, "", true, "1", kRange},
        {101, 0, "", true, "1", kRange},
        {1000000000, 0, "", true, "1", kRange},
        {2, 4, "", true, "1", kRange},
        {2, -1, "", true, "1", kRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " style " + std::to_string(c.style));
        EXPECT_EQ(Formatted(c.decimals, c.style, c.currency, c.first, c.text), c.expected);
    }
}

// The operating system's grouping as Python's locale module applies it,
// for both locales, against ours.
TEST(FieldNumberFormatTest, GroupingMatchesPythonLocale) {
    REQUIRE_NUMBER_LOCALES();
    KZR_REQUIRE_TOOL(support::Python());
    const char* values[] = {"0", "-12.345", "999.995", "1000", "123456789.125", "-98765432109.5", "0.0001"};
    const int decimals[] = {0, 2, 5};
    std::ostringstream script;
    script << "import locale\n"
              "for name in ['en_US.UTF-8','de_DE.UTF-8']:\n"
              "  locale.setlocale(locale.LC_NUMERIC, name)\n"
              "  for v in [";
    for (const char* v : values) script << "'" << v << "',";
    script << "]:\n    for d in [0,2,5]:\n      print(locale.format_string('%.*f', (d, float(v)), grouping=True))\n";
    const support::CommandResult python = support::RunCommand({support::Python(), "-c", script.str()});
    ASSERT_EQ(python.status, 0) << python.output;
    const std::vector<std::string> expected = support::OutputLines(python.output);
    std::vector<std::string> ours;
    for (int style : {0, 2})
        for (const char* v : values)
            for (int d : decimals) ours.push_back(Formatted(d, style, "", true, v));
    EXPECT_EQ(ours, expected);
}

TEST(FieldNumberFormatTest, Unescape) {
    struct Case {
        const char* what;
        UString script;
        UString expected;
    };
    const Case cases[] = {
        {"line feed escape gives a carriage return", U8("a\\nb"), U8("a\rb")},
        {"quotes and backslash", U8("\\\\ \\' \\\""), U8("\\ ' \"")},
        {"four digits", U8("\\u0041\\u00e9x"), U8("A\xc3\xa9x")},
        {"one unit of a pair each", U8("\\ud83d\\ude00"), U8("\xf0\x9f\x98\x80")},
        {"short at the end", U8("x\\u004"), U8("x\\u004")},
        {"nothing after u", U8("\\u"), U8("\\u")},
        {"digits stop early", U8("\\u00G1"), U8("\\u00G1")},
        {"an escape after short digits", U8("\\u0\\n"), U8("\\u0\r")},
        {"other characters keep the backslash", U8("\\t\\x41"), U8("\\t\\x41")},
        {"a backslash before a backslash pair", U8("\\\\\\n"), U8("\\\r")},
        {"lone final backslash", U8("ab\\"), U8("ab\\")},
        {"only a backslash", U8("\\"), U8("\\")},
        {"a lone surrogate passes through", Units({'\\', 'u', 0xD800}), Units({'\\', 'u', 0xD800})},
        {"an escaped lone surrogate", U8("\\uDC00"), Units({0xDC00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UnescapeFormatScript(c.script), c.expected);
    }
}

TEST(FieldNumberFormatTest, ParseOneCall) {
    struct Case {
        const char* script;
        // "name|arg|arg..." or "none".
        const char* expected;
    };
    const Case cases[] = {
        {"AFNumber_Format(2, 0, 0, 0, \"$\", true);", "AFNumber_Format|2|0|0|0|$|true"},
        {" \t\r\nAF Number_Format ( 2 ,\n0 )", "AFNumber_Format|2|0"},
        {"f('a, b', \"it's\", ' ')", "f|a, b|it's| "},
        {"f('x'y\"z\")", "f|xyz"},
        {"_f9()", "_f9"},
        {"f('')", "f|"},
        {"f(,)", "f||"},
        {"f(1,2,3,4,5,6)", "f|1|2|3|4|5|6"},
        {"f(1,2,3,4,5,6,7)", "none"},
        {"f(1,2,3,4,5,6,)", "none"},
        {"f(1) g(2)", "f|1"},
        {"9f(1)", "none"},
        {"(1)", "none"},
        {"a.f(1)", "none"},
        {"f = 1", "none"},
        {"f(1", "none"},
        {"f('1)", "none"},
        {"f", "none"},
        {"", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        FormatScriptCall call;
        std::string got = "none";
        if (ParseFormatCall(U8(c.script), call)) {
            got = call.name.ConvertToUtf8();
            for (const UString& arg : call.args) got += "|" + arg.ConvertToUtf8();
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(FieldNumberFormatTest, FunctionArguments) {
    REQUIRE_NUMBER_LOCALES();
    struct Case {
        std::vector<const char*> args;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {{"2", "0", "0", "0", "$", "true"}, "1234.5", "$1,234.50"},
        {{"2", "0", "0", "0", "$", "false"}, "1234.5", "1,234.50$"},
        {{"2", "0", "0", "0", "$", "0"}, "1234.5", "1,234.50$"},
        {{"2", "0", "0", "0", "$", "1"}, "1234.5", "$1,234.50"},
        {{"2", "0", "0", "0", "$", "FALSE"}, "1234.5", "$1,234.50"},
        {{"2", "0", "0", "0", "$", ""}, "1234.5", "$1,234.50"},
        {{" +1x", "1", "9", "9", "", "true"}, "2.25", "2.2"},
        {{"2.9", "3", "0", "0", "", "true"}, "2", "2,00"},
        {{"x", "0", "0", "0", "", "true"}, "1", "error: Form field formatting function argument is not a number"},
        {{"2", "", "0", "0", "", "true"}, "1", "error: Form field formatting function argument is not a number"},
        {{"99999999999999999999", "0", "0", "0", "", "true"}, "1", kRange},
        {{"2", "-2147483649", "0", "0", "", "true"}, "1", kRange},
        {{"2", "0", "0", "0", "$"}, "1", "error: Form field formatting function needs six arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        std::vector<UString> args;
        for (const char* a : c.args) args.push_back(U8(a));
        std::string got;
        try {
            got = AFNumber_Format(args, U8(c.text)).ConvertToUtf8();
        } catch (const NumberFormatException& e) {
            got = std::string("error: ") + e.GetMessage();
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Object 10 is the field JsFormatText is given; 11 its parent, 12 a
// second kid of it.
struct FieldCase {
    const char* what;
    std::string field;
    std::string parent;
    const char* expected;
};

std::string FormatOf(const FieldCase& c, const char* value) {
    const std::string script = "AFNumber_Format(2, 0, 0, 0, '', true)";
    const std::string stream =
        "<< /Length " + std::to_string(script.size()) + " >>\nstream\n" + script + "\nendstream";
    PDFDoc doc = testing::OpenForm("[11 0 R]", {{10, c.field}, {11, c.parent}, {12, "<< /Parent 11 0 R >>"},
                                                {13, stream}});
    return JsFormatText(Field(testing::ObjOf(doc, 10)), U8(value)).ConvertToUtf8();
}

std::string FormatAction(const std::string& js) { return "/AA << /F << /S /JavaScript /JS " + js + " >> >>"; }

TEST(FieldNumberFormatTest, FormatActionOfTheField) {
    REQUIRE_NUMBER_LOCALES();
    const std::string dollars = FormatAction("(AFNumber_Format\\(2, 0, 0, 0, \"\\\\u0024\", true\\);)");
    const std::string euros = FormatAction("(AFNumber_Format(2, 2, 0, 0, ' \\\\u20ac', false))");
    const FieldCase cases[] = {
        {"own action", "<< /FT /Tx /T (a) " + dollars + " >>", "<< >>", "$1,234.50"},
        {"text field, only kid: the parent's", "<< /Parent 11 0 R " + dollars + " >>",
         "<< /FT /Tx /T (p) /Kids [10 0 R] " + euros + " >>", "1.234,50 \xe2\x82\xac"},
        {"text field, only kid of a parent without one", "<< /Parent 11 0 R " + dollars + " >>",
         "<< /FT /Tx /T (p) /Kids [10 0 R] >>", "$1,234.50"},
        {"text field, one of two kids: its own", "<< /Parent 11 0 R " + dollars + " >>",
         "<< /FT /Tx /T (p) /Kids [10 0 R 12 0 R] " + euros + " >>", "$1,234.50"},
        {"choice field, only kid: its own", "<< /Parent 11 0 R " + dollars + " >>",
         "<< /FT /Ch /T (p) /Kids [10 0 R] " + euros + " >>", "$1,234.50"},
        {"no type, only kid: its own", "<< /Parent 11 0 R " + dollars + " >>",
         "<< /T (p) /Kids [10 0 R] " + euros + " >>", "$1,234.50"},
        {"an ancestor's action further up is not used", "<< /Parent 11 0 R >>",
         "<< /FT /Tx /T (p) /Kids [10 0 R 12 0 R] " + euros + " >>", "1234.5"},
        {"no action", "<< /FT /Tx /T (a) >>", "<< >>", "1234.5"},
        {"a script stream is not read", "<< /FT /Tx /T (a) " + FormatAction("13 0 R") + " >>", "<< >>", "1234.5"},
        {"empty script", "<< /FT /Tx /T (a) " + FormatAction("()") + " >>", "<< >>", "1234.5"},
        {"other function", "<< /FT /Tx /T (a) " + FormatAction("(AFPercent_Format(2, 0))") + " >>", "<< >>",
         "1234.5"},
        {"five arguments", "<< /FT /Tx /T (a) " + FormatAction("(AFNumber_Format(2, 0, 0, 0, true))") + " >>",
         "<< >>", "1234.5"},
        {"seven arguments", "<< /FT /Tx /T (a) " + FormatAction("(AFNumber_Format(2, 0, 0, 0, '', true, 1))") + " >>",
         "<< >>", "1234.5"},
        {"a character before the call",
         "<< /FT /Tx /T (a) " + FormatAction("(;AFNumber_Format(2, 0, 0, 0, '', 1))") + " >>",
         "<< >>", "1234.5"},
        {"the action is no dictionary", "<< /FT /Tx /T (a) /AA << /F (x) >> >>", "<< >>", "1234.5"},
        {"/JS is no string", "<< /FT /Tx /T (a) " + FormatAction("42") + " >>", "<< >>", "1234.5"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        Common::WarningCapture warnings;
        EXPECT_EQ(FormatOf(c, "1234.5"), c.expected);
        EXPECT_EQ(warnings.Count(), 0u);
    }
}

TEST(FieldNumberFormatTest, FailuresWarnAndLeaveTheText) {
    REQUIRE_NUMBER_LOCALES();
    struct Case {
        const char* what;
        const char* js;
        const char* value;
        const char* first_message;
    };
    const Case cases[] = {
        {"negative decimals", "AFNumber_Format(-1, 0, 0, 0, '', true)", "1234.5",
         "Form field formatting function argument is out of range"},
        {"style out of range", "AFNumber_Format(2, 4, 0, 0, '', true)", "1234.5",
         "Form field formatting function argument is out of range"},
        {"a billion decimals", "AFNumber_Format(1000000000, 0, 0, 0, '', true)", "1234.5",
         "Form field formatting function argument is out of range"},
        {"decimals beyond the integer range", "AFNumber_Format(99999999999, 0, 0, 0, '', true)", "1234.5",
         "Form field formatting function argument is out of range"},
        {"decimals no number", "AFNumber_Format(two, 0, 0, 0, '', true)", "1234.5",
         "Form field formatting function argument is not a number"},
        {"value no number", "AFNumber_Format(2, 0, 0, 0, '', true)", "n/a", "Form field value is not a number"},
        {"value beyond the double range", "AFNumber_Format(2, 0, 0, 0, '', true)", "1e999",
         "Form field formatting function argument is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FieldCase field{c.what, "<< /Parent 11 0 R " + FormatAction(std::string("(") + c.js + ")") + " >>",
                              "<< /FT /Tx /T (outer) /Kids [10 0 R 12 0 R] >>", ""};
        Common::WarningCapture warnings;
        EXPECT_EQ(FormatOf(field, c.value), c.value);
        EXPECT_EQ(warnings.Messages(),
                  (std::vector<std::string>{c.first_message, std::string("Invalid arguments in 'outer' form field "
                                                                         "formatter function: ") + c.js}));
    }

    // A name with a lone surrogate is reported with a replacement character.
    const FieldCase damaged{
        "", "<< /FT /Tx /T <FEFFD8000041> " + FormatAction("(AFNumber_Format(-1, 0, 0, 0, '', 1))") + " >>", "<< >>",
        ""};
    Common::WarningCapture warnings;
    EXPECT_EQ(FormatOf(damaged, "1"), "1");
    EXPECT_TRUE(warnings.Contains("Invalid arguments in '\xef\xbf\xbd" "A' form field formatter function"));
}

TEST(FieldNumberFormatTest, MissingLocaleWarns) {
    const ScopedNumberLocaleLookup without_german(&LookupWithoutGerman);
    const FieldCase field{"", "<< /FT /Tx /T (a) " + FormatAction("(AFNumber_Format(2, 2, 0, 0, '', true))") + " >>",
                          "<< >>", ""};
    Common::WarningCapture warnings;
    EXPECT_EQ(FormatOf(field, "1234.5"), "1234.5");
    EXPECT_EQ(warnings.Messages(),
              std::vector<std::string>{"Locale 'de_DE' is not supported by the OS, preventing data formatting in PDF "
                                       "form fields. Please add the locale support to your operating system or "
                                       "enable JavaScript in the Quillorn SDK."});
    // The classic styles need no system locale.
    EXPECT_EQ(Formatted(2, 3, "", true, "1234.5"), "1234,50");
    EXPECT_EQ(Formatted(2, 2, "", true, "1234.5"), "locale: de_DE");
}

// Script and value texts of a megabyte are read in one pass each.
TEST(FieldNumberFormatTest, LargeTexts) {
    const UString backslashes = U8(std::string(1000000, '\\'));
    EXPECT_EQ(UnescapeFormatScript(backslashes).GetLength(), 500000);
    FormatScriptCall call;
    EXPECT_FALSE(ParseFormatCall(backslashes, call));

    const std::string long_name(1000000, 'f');
    EXPECT_FALSE(ParseFormatCall(U8(long_name), call));
    ASSERT_TRUE(ParseFormatCall(U8("f('" + long_name + "')"), call));
    EXPECT_EQ(call.args.at(0).GetLength(), 1000000);

    EXPECT_EQ(Formatted(2, 1, "", true, std::string(1000000, '9').c_str()), kRange);
    EXPECT_EQ(Formatted(2, 1, "", true, ("5" + std::string(1000000, ' ')).c_str()), "5.00");
    EXPECT_EQ(Formatted(2, 1, "", true, ("0." + std::string(1000000, '0') + "1").c_str()), kRange);
}

}  // namespace
}  // namespace kzr::PDF::Annots

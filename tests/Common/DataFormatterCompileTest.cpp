/*
 * Checks how spreadsheet-style format codes become operation lists, by printing each compiled list
 * as text and comparing it with an expected string. A code first goes through ExtractLiterals,
 * which swaps literals for dollar markers; CompileSection then builds the record for one section,
 * with number, date, text or general programs nested inside. The trace helpers at the top follow
 * that nesting recursively, so a single string shows a whole program. The literal pre-pass and the
 * thousands scaling are also compared with regular-expression references on generated input. The
 * last tests run Format from code to final text, pattern and colour.
 */
#include "Common/DataFormatter.h"

#include <gtest/gtest.h>

#include <boost/algorithm/hex.hpp>
#include <boost/regex.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Common {
namespace {

using CompileOperation = DataFormatter::Operation;
using CompileOperationList = DataFormatter::OperationList;

// Declared ahead because the two trace functions call each other: a list prints its records, and a
// record prints the lists nested inside it.
std::string CompileTraceOf(const CompileOperationList& list);

// Looks a function up by its address, since a compiled operation carries no name of its own. An
// operation that should appear in expected programs needs a row here, or it prints as "?plain".
const char* CompilePlainName(CompileOperation::Plain function) {
    const struct {
        CompileOperation::Plain function;
        const char* name;
    } names[] = {
        {&DataFormatter::AssignResultColor, "AssignResultColor"},
        {&DataFormatter::AssignResultValueAndPattrern, "AssignResultValueAndPattrern"},
        {&DataFormatter::AssignResultValue, "AssignResultValue"},
        {&DataFormatter::MakeResult, "MakeResult"},
        {&DataFormatter::FinalSectionCode, "FinalSectionCode"},
        {&DataFormatter::FinalGeneralCode, "FinalGeneralCode"},
        {&DataFormatter::FinalNumberCode, "FinalNumberCode"},
        {&DataFormatter::Condition1, "Condition1"},
        {&DataFormatter::Condition2, "Condition2"},
        {&DataFormatter::Condition3, "Condition3"},
        {&DataFormatter::Condition4, "Condition4"},
        {&DataFormatter::Condition6, "Condition6"},
        {&DataFormatter::TestValueKind, "TestValueKind"},
        {&DataFormatter::CheckNumber, "CheckNumber"},
        {&DataFormatter::ReplaceText, "ReplaceText"},
        {&DataFormatter::AbsN, "AbsN"},
        {&DataFormatter::DivideNByFactor, "DivideNByFactor"},
        {&DataFormatter::RoundNAndAssignResultValue, "RoundNAndAssignResultValue"},
        {&DataFormatter::FormatAsNumberDecimal, "FormatAsNumberDecimal"},
        {&DataFormatter::FormatAsNumberExponential, "FormatAsNumberExponential"},
        {&DataFormatter::FormatAsNumberFractial, "FormatAsNumberFractial"},
        {&DataFormatter::FormatAsDateTimeNormal, "FormatAsDateTimeNormal"},
    };
    for (const auto& entry : names)
        if (entry.function == function) return entry.name;
    // An unknown or null function still yields text, so a comparison fails with a readable trace
    // instead of crashing.
    return "?plain";
}

// Prints the shorter form when it reads back to the same double, and falls back to 17 digits
// otherwise. For example 0.1 stays "0.1", while 0.1 + 0.2 does not survive 15 digits and prints as
// "0.30000000000000004". Infinity of either sign prints as "inf".
std::string CompileTraceOfDouble(double value) {
    if (std::isinf(value)) return "inf";
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    if (std::strtod(text, nullptr) != value) std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// A parameter record as "Push{...}" with every engaged member, in the order
// of the record; members that a compiler record must never set show up too.
std::string CompileTraceOfRecord(const DataFormatter::FuncVariables& v) {
    // Plain strings and lists count as set when they are not empty, but the optional members count
    // as set when engaged, even if they hold an empty string. That difference matters: the pattern
    // "0." must show str2='' in its trace, which is not the same as having no str2 at all.
    std::vector<std::string> fields;
    if (!v.m_result.empty()) fields.push_back("result='" + v.m_result + "'");
    if (!v.m_pattern.empty()) fields.push_back("pattern='" + v.m_pattern + "'");
    if (v.m_color) fields.push_back("color");
    if (!v.m_value.empty()) fields.push_back("value='" + v.m_value + "'");
    // Only the name is printed for the type, as for the colour, the literals and the done flag. It
    // is enough to make a trace differ when one of them is set unexpectedly.
    if (v.m_type != 0) fields.push_back("type");
    if (!v.m_literals.empty()) fields.push_back("literals");
    if (v.m_str1) fields.push_back("str1='" + *v.m_str1 + "'");
    if (v.m_str2) fields.push_back("str2='" + *v.m_str2 + "'");
    if (v.m_str3) fields.push_back("str3='" + *v.m_str3 + "'");
    if (v.m_int1) fields.push_back("int1=" + std::to_string(*v.m_int1));
    if (v.m_int2) fields.push_back("int2=" + std::to_string(*v.m_int2));
    if (v.m_double) fields.push_back("double=" + CompileTraceOfDouble(*v.m_double));
    // Only the plain function of a condition is printed; a condition built in another way would
    // show as "?plain".
    if (v.m_condition) fields.push_back(std::string("condition=") + CompilePlainName(v.m_condition->GetPlain()));
    // Nested programs are printed in full between square brackets, which is where the recursion
    // happens. Its depth follows the nesting of the records.
    if (v.m_codes) fields.push_back("codes=[" + CompileTraceOf(*v.m_codes) + "]");
    if (v.m_switch1) fields.push_back("switch1=[" + CompileTraceOf(*v.m_switch1) + "]");
    if (v.m_switch2) fields.push_back("switch2=[" + CompileTraceOf(*v.m_switch2) + "]");
    if (v.m_done) fields.push_back("done");
    std::string text = "Push{";
    for (std::size_t i = 0; i < fields.size(); ++i) text += (i ? " " : "") + fields[i];
    return text + "}";
}

// A program as the names of its operations, separated by spaces.
std::string CompileTraceOf(const CompileOperationList& list) {
    std::string text;
    for (const CompileOperation& operation : list) {
        if (!text.empty()) text += ' ';
        // The plain function is tested first. Otherwise the operation has to be PushVariables with
        // a record attached before that record is dereferenced; anything else becomes
        // "?operation".
        if (operation.GetPlain()) {
            text += CompilePlainName(operation.GetPlain());
        } else if (operation.GetWithVariables() == &DataFormatter::PushVariables && operation.GetVariables()) {
            text += CompileTraceOfRecord(*operation.GetVariables());
        } else {
            text += "?operation";
        }
    }
    return text;
}

// The number program N inside CheckNumber, Push{codes=N}, FinalNumberCode.
std::string CompileNumberInner(DataFormatter& formatter, const std::string& pattern, bool negative) {
    // Compiles one number pattern and returns only the part that varies between patterns, so that
    // the expected strings in the layout table stay short. A trace "CheckNumber Push{codes=[AbsN]}
    // FinalNumberCode" would come back as "AbsN".
    const CompileOperationList list = DataFormatter::CompileNumber(formatter, pattern, negative);
    const std::string trace = CompileTraceOf(list);
    const std::string head = "CheckNumber Push{codes=[", tail = "]} FinalNumberCode";
    // The length test has to come first: with a shorter trace the unsigned subtraction for the
    // tail would wrap around, and head and tail could overlap. A wrong frame is returned as text
    // with the whole trace, so the caller's comparison fails and shows it.
    if (trace.size() < head.size() + tail.size() || trace.compare(0, head.size(), head) != 0 ||
        trace.compare(trace.size() - tail.size(), tail.size(), tail) != 0)
        return "unexpected frame: " + trace;
    return trace.substr(head.size(), trace.size() - head.size() - tail.size());
}

// The n-th literal is replaced by a bracket holding n dollar signs, and its text is stored at
// index n - 1. Thus "a" in quotes, an escaped b and "_c" become [$][$$][$$$] with the literals
// "a", "b" and a space. A fill disappears without using up a marker, and incomplete marks at the
// end of the code remain as written.
TEST(DataFormatterCompile, LiteralPrePass) {
    const struct {
        const char* why;
        // These are std::string and not character pointers because some rows contain NUL bytes and
        // are built with an explicit length.
        std::string code;
        std::string marked;
        std::vector<std::string> literals;
    } cases[] = {
        {"quoted text with a separator", "0.00;\"a;b\"", "0.00;[$]", {"a;b"}},
        {"markers count up in order", "\"a\"\\b_c", "[$][$$][$$$]", {"a", "b", " "}},
        {"fill and its character go", "*-0", "0", {}},
        {"space placeholder", "0_)", "0[$]", {" "}},
        {"two-byte character after a backslash", "\\\xC3\xA9", "[$]", {"\xC3\xA9"}},
        {"three-byte character after a backslash", "0\\\xE2\x82\xAC", "0[$]", {"\xE2\x82\xAC"}},
        {"four-byte character after a backslash", "\\\xF0\x9F\x98\x80x", "[$]x", {"\xF0\x9F\x98\x80"}},
        {"space placeholder before a multi-byte character", "_\xC3\xA9", "[$]", {" "}},
        {"fill of a multi-byte character", "*\xE2\x82\xAC" "0", "0", {}},
        {"underscore before a backslash: empty literal", "_\\0", "[$]0", {""}},
        {"star before a backslash: empty literal", "*\\0", "[$]0", {""}},
        {"star before an underscore: a space", "*_0", "[$]0", {" "}},
        {"escaped quote", "\\\"a\"", "[$]a\"", {"\""}},
        {"empty quotes stay, the next pair is a literal", "\"\"abc\"", "\"[$]", {"abc"}},
        {"a fill before a quote takes the quote", "*\"abc\"", "abc\"", {}},
        {"empty quotes alone stay", "0\"\"", "0\"\"", {}},
        {"lone underscore at the end stays", "0_", "0_", {}},
        {"lone backslash at the end stays", "0\\", "0\\", {}},
        {"lone star at the end stays", "0*", "0*", {}},
        {"unterminated quote stays", "\"abc", "\"abc", {}},
        {"backslash before a continuation byte stays", "\\\x80", "\\\x80", {}},
        {"backslash before a cut multi-byte character stays", "0\\\xC3", "0\\\xC3", {}},
        {"NUL after a backslash", std::string("\\\0" "0", 3), "[$]0", {std::string(1, '\0')}},
        {"NUL inside quotes", std::string("\"a\0b\"", 5), "[$]", {std::string("a\0b", 3)}},
        {"NUL after an underscore", std::string("_\0", 2), "[$]", {" "}},
        {"NUL outside literals is kept", std::string("0\0" "0", 3), std::string("0\0" "0", 3), {}},
        {"newline inside quotes", "\"a\nb\"", "[$]", {"a\nb"}},
        {"escaped backslash", "\\\\\\\\", "[$][$$]", {"\\", "\\"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const DataFormatter::ExtractedCode extracted = DataFormatter::ExtractLiterals(c.code);
        EXPECT_EQ(extracted.m_code, c.marked);
        // Asserted, not merely expected, because the loop below indexes the extracted literals by
        // the expected count. A mismatch ends the test at this row.
        ASSERT_EQ(extracted.m_literals.size(), c.literals.size());
        for (std::size_t i = 0; i < c.literals.size(); ++i) EXPECT_EQ(extracted.m_literals[i], c.literals[i]);
    }
}

// The pre-pass through Python's regular expressions: the same pattern and
// inner searches over bytes (with "." matching every byte, as ours does).
const char* const kCompilePrePassScript = R"py(
import re, sys
ch = rb'(?:[\x00-\x7F]|[\xC0-\xDF].|[\xE0-\xEF]..|[\xF0-\xF7]...)'
whole = re.compile(rb'"([^"]+)"|\\(' + ch[3:-1] + rb')|(_' + ch + rb')|(\*' + ch + rb')', re.S)
quoted = re.compile(rb'"([^"]+)"', re.S)
escaped = re.compile(rb'\\(.*)', re.S)
space = re.compile(rb'(_.*)', re.S)
for line in open(sys.argv[1]):
    code = bytes.fromhex(line.strip())
    literals = []
    def replace(m):
        t = m.group(0)
        inner = quoted.search(t) or escaped.search(t)
        if inner:
            literals.append(inner.group(1))
        elif space.search(t):
            literals.append(b' ')
        else:
            return b''
        return b'[' + b'$' * len(literals) + b']'
    marked = whole.sub(replace, code)
    print(' '.join([marked.hex()] + ['L' + l.hex() for l in literals]))
)py";

// Hex keeps NUL and line feed bytes from breaking the one-code-per-line files; "a" followed by a
// line feed becomes "610a". Lower case is required, because Python's hex() prints lower case and
// the results are compared as strings.
std::string CompileHex(const std::string& bytes) {
    std::string hex;
    boost::algorithm::hex_lower(bytes.begin(), bytes.end(), std::back_inserter(hex));
    return hex;
}

// Writes every code as one hex line, lets the script process them in a single run, and compares
// line by line. Each result line holds the marked code followed by its literals.
TEST(DataFormatterCompile, LiteralPrePassAgreesWithPython) {
    KZR_REQUIRE_TOOL("python3");
    // Quotes, escapes, space and fill marks, NUL, line feeds, lead and
    // continuation bytes of every length, and marker characters.
    const std::string alphabet("\"\\_*0a;\0\n\x80\xA9\xC3\xE2\xF0[$]", 18);
    // A few fixed codes come first so that they are covered whatever the generator produces. The
    // empty code gives an empty line in both directions, so the line count below also depends on
    // blank lines being kept.
    std::vector<std::string> codes = {"", "0.00;\"a;b\"", "\\\xF0\x9F\x98\x80", "_\\*\\*_"};
    // The seed is fixed, so each run tests the same codes and a failure can be repeated. The
    // unsigned arithmetic wraps modulo 2^32, which is well defined.
    std::uint32_t seed = 2024;
    for (int n = 0; n < 4000; ++n) {
        seed = seed * 1664525u + 1013904223u;
        // Lengths run from 0 to 16. The upper bits are used here and below because the low bits of
        // a generator with a power-of-two modulus repeat after short periods.
        std::string code((seed >> 24) % 17, ' ');
        for (char& c : code) {
            seed = seed * 1664525u + 1013904223u;
            c = alphabet[(seed >> 16) % alphabet.size()];
        }
        codes.push_back(code);
    }
    std::string listing;
    for (const std::string& code : codes) listing += CompileHex(code) + "\n";
    support::ScratchDir dir("kzr-format-prepass");
    // With "-c" the script text takes the place of a script file, so the path returned by Write
    // arrives as sys.argv[1], which is the file the script opens.
    const support::CommandResult run = support::RunCommand(
        {support::Python(), "-c", kCompilePrePassScript, dir.Write("codes", listing)}, support::ErrorOutput::e_keep);
    // The status is checked before the output is parsed, and at most 2000 characters of the output
    // go into the failure message.
    ASSERT_EQ(run.status, 0) << run.output.substr(0, 2000);
    const std::vector<std::string> lines = support::OutputLines(run.output);
    // Results are matched to codes purely by position, so the counts must agree before any line is
    // indexed.
    ASSERT_EQ(lines.size(), codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const DataFormatter::ExtractedCode extracted = DataFormatter::ExtractLiterals(codes[i]);
        std::string ours = CompileHex(extracted.m_code);
        // The "L" in front of each literal must match the script's prefix. It keeps an empty
        // literal visible: a star or underscore before a backslash yields one, and it would
        // otherwise add nothing but a space.
        for (const std::string& literal : extracted.m_literals) ours += " L" + CompileHex(literal);
        EXPECT_EQ(ours, lines[i]) << "code " << testing::PrintToString(codes[i]);
    }
}

TEST(DataFormatterCompile, MarkersGrowOneDollarPerLiteral) {
    std::string code;
    // Each pair is one space placeholder, so 600 characters give 300 literals.
    for (int i = 0; i < 300; ++i) code += "_x";
    const DataFormatter::ExtractedCode extracted = DataFormatter::ExtractLiterals(code);
    ASSERT_EQ(extracted.m_literals.size(), 300u);
    std::string expected;
    // The marked text grows with the square of the literal count: marker n takes n + 2 characters,
    // so 300 of them take 45,750.
    for (int n = 1; n <= 300; ++n) expected += "[" + std::string(n, '$') + "]";
    EXPECT_EQ(extracted.m_code, expected);
}

// Counts the characters 0, # and ?, and nothing else. "#,##0.00?" has three #, three 0 and one ?,
// which makes 7; the dollar signs of a literal marker do not count, so inserting literals leaves
// the number of digits unchanged.
TEST(DataFormatterCompile, CountDigitPlaceholders) {
    EXPECT_EQ(DataFormatter::CountDigitPlaceholders(""), 0);
    EXPECT_EQ(DataFormatter::CountDigitPlaceholders("abc.,%"), 0);
    EXPECT_EQ(DataFormatter::CountDigitPlaceholders("#,##0.00?"), 7);
    EXPECT_EQ(DataFormatter::CountDigitPlaceholders("[$$]0?#x"), 3);
    EXPECT_EQ(DataFormatter::CountDigitPlaceholders(std::string(4096, '0')), 4096);
}

// Commas scale when they directly follow a placeholder and no further placeholder comes before the
// end of the text. Each such comma is removed and multiplies the divisor by 1000. In "0,0," the
// first comma has a 0 after it and only groups, while the last one scales, giving "0,0" and 1000.
TEST(DataFormatterCompile, ScaleByThousands) {
    const struct {
        const char* integer_part;
        const char* scaled;
        double divisor;
    } cases[] = {
        {"#,##0,", "#,##0", 1000},
        {"0,,", "0", 1e6},
        {"#,##0", "#,##0", 1},            // commas between placeholders group, not scale
        {"0,x", "0x", 1000},              // only non-placeholders may follow
        {"0,,[$]", "0[$]", 1e6},          // a literal marker after the commas
        {",0", ",0", 1},                  // commas before every placeholder
        {"0,0,", "0,0", 1000},            // the last run counts, the first groups
        {"?,", "?", 1000},
        {"#,", "#", 1000},
        {"0,\n0", "0\n0", 1000},          // "$" before a line feed; the rest stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.integer_part);
        // Has to start at 1 for each row, since the call multiplies into it and would otherwise
        // carry over the factor of the row before.
        double divisor = 1;
        EXPECT_EQ(DataFormatter::ScaleByThousands(c.integer_part, divisor), c.scaled);
        EXPECT_EQ(divisor, c.divisor);
    }
    double divisor = 2;  // the divisor is multiplied, not set
    EXPECT_EQ(DataFormatter::ScaleByThousands("0,", divisor), "0");
    EXPECT_EQ(divisor, 2000);
    divisor = 1;
    // 200 commas mean 1000 to the power 200, or 10^600. That is beyond the range of a double, so
    // the divisor becomes infinity while the commas are still removed.
    EXPECT_EQ(DataFormatter::ScaleByThousands("0" + std::string(200, ','), divisor), "0");
    EXPECT_TRUE(std::isinf(divisor));
}

// The plain search that ScaleByThousands stands for.
std::string CompileReferenceScale(const std::string& integer_part, double& divisor) {
    // The three groups are the placeholder, the comma run, and a rest free of placeholders up to a
    // line end. In this syntax "$" also matches before a line break inside the text, which is why
    // the tested alphabets include such characters.
    static const boost::regex scaling(R"pat((0|#|\?)(,+)([^0?#]*)$)pat", boost::regex::perl);
    boost::smatch match;
    if (!boost::regex_search(integer_part, match, scaling)) return integer_part;
    divisor *= std::pow(1000.0, static_cast<double>(match[2].length()));
    // Everything but the comma run is put back together. The suffix is not empty when "$" matched
    // before a line break: for "0,\n0" the match is "0,", the suffix is the line feed and the 0,
    // and the result is "0\n0".
    return match.prefix().str() + match[1].str() + match[3].str() + match.suffix().str();
}

// Every text of up to 6 characters from an alphabet of placeholders, commas,
// line ends and another character, and longer random texts, scale as the
// plain search does.
TEST(DataFormatterCompile, ScaleByThousandsMatchesThePlainSearch) {
    // Compares the text and the divisor exactly, with no tolerance, and reports whether both
    // agree. The callers stop at the first mismatch, so one defect does not produce thousands of
    // failure messages.
    const auto check = [](const std::string& text) {
        double expected_divisor = 1, divisor = 1;
        const std::string expected = CompileReferenceScale(text, expected_divisor);
        const std::string scaled = DataFormatter::ScaleByThousands(text, divisor);
        EXPECT_EQ(scaled, expected) << testing::PrintToString(text);
        EXPECT_EQ(divisor, expected_divisor) << testing::PrintToString(text);
        return scaled == expected && divisor == expected_divisor;
    };
    const std::string alphabet = "0#,x\n\r";
    std::vector<std::size_t> digits;
    // Six characters over lengths 0 to 6 make 55,987 texts, few enough to try them all.
    for (std::size_t length = 0; length <= 6; ++length) {
        // The vector is a counter in base 6 whose digits index the alphabet. Length 0 works as
        // well: the empty text is checked once and the loop ends at once.
        digits.assign(length, 0);
        for (;;) {
            std::string text;
            for (std::size_t d : digits) text += alphabet[d];
            if (!check(text)) return;
            // Adds one to the counter, lowest index first, carrying while a digit reaches the
            // alphabet size. From digits 5, 0 the first wraps to 0 and the second becomes 1. If
            // every digit wraps, i reaches the length and all texts of this length have been seen.
            std::size_t i = 0;
            while (i < length && ++digits[i] == alphabet.size()) digits[i++] = 0;
            if (i == length) break;
        }
    }
    // The comma appears three times to make runs of commas frequent: 3 of the 13 characters are
    // commas.
    const std::string wide = "0#?,,,x\n\r\f[$]";
    std::uint32_t seed = 12345;
    for (int n = 0; n < 20000; ++n) {
        seed = seed * 1664525u + 1013904223u;
        // Lengths run from 8 to 31, beyond what the exhaustive loop covers.
        std::string text(8 + (seed >> 24) % 24, ' ');
        for (char& c : text) {
            seed = seed * 1664525u + 1013904223u;
            c = wide[(seed >> 16) % wide.size()];
        }
        if (!check(text)) return;
    }
}

// A run of commas before long literal markers: the plain search gives up
// after seconds of backtracking; the answer is that nothing scales.
TEST(DataFormatterCompile, ScaleByThousandsOfCommasBeforeLongMarkers) {
    // The markers alone come to 1,449,250 characters. The final 0 is a placeholder behind the 500
    // commas, so none of them scales and the text must come back unchanged with the divisor still
    // 1.
    std::string integer_part = "0" + std::string(500, ',');
    for (int n = 1; n <= 1700; ++n) integer_part += "[" + std::string(n, '$') + "]";
    integer_part += "0";
    double divisor = 1;
    EXPECT_EQ(DataFormatter::ScaleByThousands(integer_part, divisor), integer_part);
    EXPECT_EQ(divisor, 1);
    // The new comma stands after the last placeholder, so it alone scales: one character is
    // removed, the 500 earlier commas remain, and the divisor goes from 1 to 1000.
    integer_part += ",";
    EXPECT_EQ(DataFormatter::ScaleByThousands(integer_part, divisor), integer_part.substr(0, integer_part.size() - 1));
    EXPECT_EQ(divisor, 1000);
}

// Shows which layout a pattern gets and how it is cut up. For a decimal, str1 and str2 are the
// parts around the separator and int1 counts the placeholders after it; "0.0%" gives str2 "0%" but
// int1 1. For an exponent, int1 counts the integer placeholders, int2 the decimals, and str3 holds
// what follows the sign. Patterns without a usable separator, exponent or fraction are rounded as
// a whole.
TEST(DataFormatterCompile, NumberLayouts) {
    DataFormatter formatter;
    const std::string decimal = " FormatAsNumberDecimal AssignResultValue";
    const std::string exponent = " FormatAsNumberExponential AssignResultValue";
    const std::string fraction = " FormatAsNumberFractial AssignResultValue";
    // A percent is a division by 0.01, so 0.125 becomes 12.5. It is expected once, however many
    // percent signs the pattern has, as the "0%%" row shows.
    const std::string percent = "Push{double=0.01} DivideNByFactor ";
    const struct {
        const char* pattern;
        // When set, the program must begin with AbsN, so that the layout works on the magnitude.
        bool negative;
        std::string program;
    } cases[] = {
        {"0.00", false, "Push{str1='0' str2='00' int1=2}" + decimal},
        {".00", false, "Push{str1='0' str2='00' int1=2}" + decimal},
        {"0.", false, "Push{str1='0' str2='' int1=0}" + decimal},
        {"#,##0.00", false, "Push{str1='#,##0' str2='00' int1=2}" + decimal},
        {"0.00", true, "AbsN Push{str1='0' str2='00' int1=2}" + decimal},
        {"#,##0", false, "Push{str1='#,##0'} RoundNAndAssignResultValue"},
        {"#,##0", true, "AbsN Push{str1='#,##0'} RoundNAndAssignResultValue"},
        {"0%", false, percent + "Push{str1='0%'} RoundNAndAssignResultValue"},
        {"0%%", false, percent + "Push{str1='0%%'} RoundNAndAssignResultValue"},
        {"0.0%", false, percent + "Push{str1='0' str2='0%' int1=1}" + decimal},
        {"0.00E+00", false, "Push{str1='0' str2='00' str3='00' int1=1 int2=2}" + exponent},
        {"0.00e-00", false, "Push{str1='0' str2='00' str3='00' int1=1 int2=2}" + exponent},
        {".0E-0", false, "Push{str1='#' str2='0' str3='0' int1=1 int2=1}" + exponent},
        {"##0.0E+0", false, "Push{str1='##0' str2='0' str3='0' int1=3 int2=1}" + exponent},
        {"0E+0", false, "Push{str1='0' str2='' str3='0' int1=1 int2=0}" + exponent},
        {"0.00E+00%", false, "Push{str1='0' str2='00' str3='00%' int1=1 int2=2}" + exponent},
        {"0.00E+00", true, "AbsN Push{str1='0' str2='00' str3='00' int1=1 int2=2}" + exponent},
        {"0E0.0", false, "Push{str1='0E0' str2='0' int1=1}" + decimal},  // no sign: no exponent
        {"0.0E", false, "Push{str1='0' str2='0E' int1=1}" + decimal},
        {"0.0\nE-0", false, "Push{str1='0' str2='0\n' str3='0' int1=1 int2=1}" + exponent},
        {"0E+0.0E+0", false, "Push{str1='0' str2='' str3='0.0E+0' int1=1 int2=0}" + exponent},
        {"# ?/?", false, "Push{str1='#' str2=' ?' str3='?'}" + fraction},
        {"?/?", false, "Push{str1='' str2='?' str3='?'}" + fraction},
        {"# ?" "?/8", false, "Push{str1='#' str2=' ?" "?' str3='8'}" + fraction},
        {"#/100", false, "Push{str1='' str2='#' str3='100'}" + fraction},
        {"0 0/0.0", false, "Push{str1='0' str2=' 0' str3='0.0'}" + fraction},
        {"0%/?", false, percent + "Push{str1='0%/?'} RoundNAndAssignResultValue"},  // "%" before "/"
        {"x0/?", false, "Push{str1='' str2='x0' str3='?'}" + fraction},
        {"0/x", false, "Push{str1='0/x'} RoundNAndAssignResultValue"},
        {"#,##0,.00", false, "Push{double=1000} DivideNByFactor Push{str1='#,##0' str2='00' int1=2}" + decimal},
        {"0,,.0", false, "Push{double=1000000} DivideNByFactor Push{str1='0' str2='0' int1=1}" + decimal},
        {"0.0,,", false, "Push{str1='0' str2='0,,' int1=1}" + decimal},
        {"#,##0,", false, "Push{str1='#,##0,'} RoundNAndAssignResultValue"},
        {"x.0", false, "Push{str1='x.0'} RoundNAndAssignResultValue"},
        {"x.0.00", false, "Push{str1='x.0' str2='00' int1=2}" + decimal},
        {"a0.0", false, "Push{str1='a0' str2='0' int1=1}" + decimal},
        {"[$]0.0", false, "Push{str1='[$]0' str2='0' int1=1}" + decimal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(CompileNumberInner(formatter, c.pattern, c.negative), c.program);
    }
}

const std::string kGeneralProgram =
    "TestValueKind Push{switch1=[CheckNumber Push{codes=[Push{str1='#,##0' str2='00' int1=2} FormatAsNumberDecimal "
    "AssignResultValue]} FinalNumberCode] switch2=[Push{str1='[d]'} FormatAsDateTimeNormal AssignResultValue]} "
    "FinalGeneralCode";

// These builders return bare programs, without the AssignResultValueAndPattrern, MakeResult and
// condition that CompileSection puts around them. CompileText and CompileDateTime pass the pattern
// through unchanged as str1.
TEST(DataFormatterCompile, GeneralTextAndDateTime) {
    DataFormatter formatter;
    EXPECT_EQ(CompileTraceOf(DataFormatter::CompileGeneral(formatter)), kGeneralProgram);
    EXPECT_EQ(CompileTraceOf(DataFormatter::CompileDateTime(formatter, "yyyy-mm-dd")),
              "Push{str1='yyyy-mm-dd'} FormatAsDateTimeNormal AssignResultValue");
    EXPECT_EQ(CompileTraceOf(DataFormatter::CompileText(formatter, "Total: @")),
              "Push{str1='Total: @'} ReplaceText AssignResultValue");
}

// Checks the condition and the program chosen for a section from its content and position. An own
// comparison such as [>=100] switches off the positional condition and is then removed from the
// pattern. A number section left without a condition gets Condition4, and a date section takes
// Condition6 in place of any positional one. Text, literal and general sections keep whatever
// their position gives, possibly nothing.
TEST(DataFormatterCompile, Sections) {
    DataFormatter formatter;
    const std::string round0 = "CheckNumber Push{codes=[Push{str1='0'} RoundNAndAssignResultValue]} FinalNumberCode";
    // The cleaned pattern as result and pattern, then what the class adds.
    const auto shown = [](const std::string& pattern) {
        // Used as a prefix by every expected program. The trailing space is needed because the
        // next operation name is appended directly.
        return "Push{str1='" + pattern + "'} AssignResultValueAndPattrern ";
    };
    const auto dated = [&](const std::string& pattern) {
        return shown(pattern) + "Push{str1='" + pattern + "'} FormatAsDateTimeNormal AssignResultValue MakeResult";
    };
    const auto texted = [&](const std::string& pattern) {
        return shown(pattern) + "Push{str1='" + pattern + "'} ReplaceText AssignResultValue MakeResult";
    };
    // Shared by all rows whose pattern is "0" once its brackets are gone, such as "[>=100]0" and
    // "[$-409]0". Reusing it states that nothing of the bracket reaches the program.
    const std::string number0 = shown("0") + round0 + " MakeResult";
    const struct {
        const char* why;
        std::string section;
        // The index counts from zero, so 1 of 2 is the second section, the one for negative
        // numbers.
        Int64 index, count;
        std::string condition;  // empty: none
        std::string program;
    } cases[] = {
        {"only section: the number class gives Condition4", "0", 0, 1, "Condition4", number0},
        {"first of two", "0", 0, 2, "Condition2", number0},
        {"first of three", "0", 0, 3, "Condition1", number0},
        {"first of four", "0", 0, 4, "Condition1", number0},
        {"second: negative section shows the magnitude", "0", 1, 2, "Condition3",
         shown("0") + "CheckNumber Push{codes=[AbsN Push{str1='0'} RoundNAndAssignResultValue]} FinalNumberCode "
                      "MakeResult"},
        {"third", "0", 2, 3, "Condition4", number0},
        {"fourth: no positional condition", "0", 3, 4, "Condition4", number0},
        {"comparison: no positional condition, cleaned away", "[>=100]0", 0, 2, "Condition4", number0},
        {"comparison in the second section: no Condition3 and no AbsN", "[<0]0", 1, 2, "Condition4", number0},
        {"comparison with a decimal number", "[>1.5]0", 0, 3, "Condition4", number0},
        {"a comma is no decimal separator of a comparison", "[>1,5]0", 0, 3, "Condition1", number0},
        {"literal only, third section", "[$]", 2, 3, "Condition4", shown("[$]") + "MakeResult"},
        {"literal only, fourth section: no condition", "[$]", 3, 4, "", shown("[$]") + "MakeResult"},
        {"empty section", "", 0, 1, "", shown("") + "MakeResult"},
        {"empty second section", "", 1, 2, "Condition3", shown("") + "MakeResult"},
        {"text keeps the positional condition", "@", 1, 2, "Condition3", texted("@")},
        {"text in fourth place", "[$]@", 3, 4, "", texted("[$]@")},
        {"text wins over date letters", "d@", 0, 1, "", texted("d@")},
        {"letters make a date section", "0.0 km", 0, 1, "Condition6", dated("0.0 km")},
        {"date replaces the positional condition", "YYYY", 1, 2, "Condition6", dated("YYYY")},
        {"elapsed hours stay", "[h]:mm", 0, 1, "Condition6", dated("[h]:mm")},
        {"upper-case elapsed marker goes", "[H]:mm", 0, 1, "Condition6", dated(":mm")},
        {"locale code goes", "[$-409]0", 0, 1, "Condition4", number0},
        {"mixed letters in a bracket go", "[hm]0", 0, 1, "Condition4", number0},
        {"empty brackets stay", "[]0", 0, 1, "Condition4",
         shown("[]0") + "CheckNumber Push{codes=[Push{str1='[]0'} RoundNAndAssignResultValue]} FinalNumberCode "
                        "MakeResult"},
        {"marker brackets stay", "[$$]0", 0, 1, "Condition4",
         shown("[$$]0") + "CheckNumber Push{codes=[Push{str1='[$$]0'} RoundNAndAssignResultValue]} "
                          "FinalNumberCode MakeResult"},
        {"colour, upper case, as written", "[RED]0", 0, 1, "Condition4",
         "Push{str1='RED'} AssignResultColor " + number0},
        {"only the first colour counts, both go", "[red][Blue]0", 0, 1, "Condition4",
         "Push{str1='red'} AssignResultColor " + number0},
        {"colour of a literal section", "[Green][$]", 1, 2, "Condition3",
         "Push{str1='Green'} AssignResultColor " + shown("[$]") + "MakeResult"},
        {"unknown colour is an unknown bracket", "[Gold]0", 0, 1, "Condition4", number0},
        {"general, any case", "GENERAL", 0, 1, "", shown("GENERAL") + kGeneralProgram + " MakeResult"},
        {"general wins over everything else", "general 0.00 @ yy", 1, 2, "Condition3",
         shown("general 0.00 @ yy") + kGeneralProgram + " MakeResult"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const CompileOperationList list = DataFormatter::CompileSection(formatter, c.section, c.index, c.count);
        // A compiled section is two operations: a push of the record with its program and
        // condition, then FinalSectionCode to act on it. The size is asserted because both
        // elements are indexed next.
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[1].GetPlain(), &DataFormatter::FinalSectionCode);
        EXPECT_EQ(list[0].GetWithVariables(), &DataFormatter::PushVariables);
        const DataFormatter::FuncVariables* record = list[0].GetVariables();
        ASSERT_NE(record, nullptr);
        if (c.condition.empty()) {
            EXPECT_FALSE(record->m_condition);
        } else {
            ASSERT_TRUE(record->m_condition);
            // Conditions are expected to be plain functions without a record of their own; the
            // name lookup below relies on that.
            EXPECT_EQ(record->m_condition->GetWithVariables(), nullptr);
            EXPECT_STREQ(CompilePlainName(record->m_condition->GetPlain()), c.condition.c_str());
        }
        ASSERT_TRUE(record->m_codes);
        EXPECT_EQ(CompileTraceOf(*record->m_codes), c.program);
        // Nothing but the program and the condition is set.
        DataFormatter::FuncVariables rest = *record;
        // Works on a copy with the two expected members cleared. If the compiler set any other
        // traced member, the copy would no longer print as an empty push.
        rest.m_codes.reset();
        rest.m_condition.reset();
        EXPECT_EQ(CompileTraceOfRecord(rest), "Push{}");
    }
}

// Codes of the longest accepted length whose literal markers grow to about
// 2 MB still compile to their ordinary programs.
TEST(DataFormatterCompile, LongCodesCompileToTheirPrograms) {
    DataFormatter formatter;
    // The 1023 pairs take 2046 characters as code, but the markers they turn into take 525,822, so
    // the section compiler sees far more text than the code contains.
    std::string pairs, markers;
    for (int n = 1; n <= 1023; ++n) {
        pairs += "_x";
        markers += "[" + std::string(n, '$') + "]";
    }
    // Runs the pre-pass and then compiles the result as section 0 of 1. The extracted literals are
    // dropped, since these checks look only at the markers left in the patterns.
    const auto compile_only_section = [&](const std::string& code) {
        const DataFormatter::ExtractedCode extracted = DataFormatter::ExtractLiterals(code);
        return DataFormatter::CompileSection(formatter, extracted.m_code, 0, 1);
    };
    // The number program inside the section program inside its record.
    const auto number_program = [](const CompileOperationList& section) -> CompileOperationList {
        // Finds CheckNumber and takes the program from the push right after it; the bound i + 1
        // keeps that next element in range. The list is returned by value because callers pass a
        // temporary section that is gone after the call.
        const CompileOperationList& program = *section[0].GetVariables()->m_codes;
        for (UInt32 i = 0; i + 1 < program.size(); ++i)
            if (program[i].GetPlain() == &DataFormatter::CheckNumber) return *program[i + 1].GetVariables()->m_codes;
        // An empty list makes the size assertions of the callers fail before they index into it.
        return {};
    };

    {
        SCOPED_TRACE("separators before the markers: a decimal, not an exponent");
        const std::string dots(2048, '.');
        const CompileOperationList numbers = number_program(compile_only_section(dots + pairs + "0"));
        ASSERT_EQ(numbers.size(), 3u);
        EXPECT_EQ(numbers[1].GetPlain(), &DataFormatter::FormatAsNumberDecimal);
        const DataFormatter::FuncVariables& record = *numbers[0].GetVariables();
        EXPECT_EQ(record.m_str1, "0");
        // The first of the 2048 dots is the separator, which leaves 2047 in the decimals. Nothing
        // stands before it, so the integer part becomes "0", as for ".00" in the layout table.
        EXPECT_EQ(record.m_str2, std::string(2047, '.') + markers + "0");
        // Only the final 0 counts, despite the half million marker characters in front of it.
        EXPECT_EQ(record.m_int1, 1);
    }
    {
        SCOPED_TRACE("markers, then separators and an exponent");
        const CompileOperationList numbers =
            number_program(compile_only_section("0" + pairs + std::string(1000, '.') + "00E+00"));
        ASSERT_EQ(numbers.size(), 3u);
        EXPECT_EQ(numbers[1].GetPlain(), &DataFormatter::FormatAsNumberExponential);
        const DataFormatter::FuncVariables& record = *numbers[0].GetVariables();
        EXPECT_EQ(record.m_str1, "0" + markers);
        EXPECT_EQ(record.m_int1, 1);
        // Again the first dot separates, so 999 of the 1000 stay in front of the two decimals. The
        // integer part is the 0 with all markers behind it, and its placeholder count is still 1.
        EXPECT_EQ(record.m_str2, std::string(999, '.') + "00");
        EXPECT_EQ(record.m_int2, 2);
        EXPECT_EQ(record.m_str3, "00");
    }
    {
        SCOPED_TRACE("open brackets stay");
        // Without a closing bracket nothing is recognised as a bracket code, so nothing is
        // removed. The text has no placeholder, letter or "@" either, which leaves a program that
        // only shows the pattern.
        const CompileOperationList section = compile_only_section(std::string(4096, '['));
        const CompileOperationList& program = *section[0].GetVariables()->m_codes;
        EXPECT_EQ(CompileTraceOf(program), "Push{str1='" + std::string(4096, '[') +
                                               "'} AssignResultValueAndPattrern MakeResult");
    }
}

// Whole codes through Format, with values and sections that need no number
// or date layout: literal and text sections, colours, conditions by position.
TEST(DataFormatterCompile, FormatOfLiteralAndTextSections) {
    const struct {
        const char* why;
        std::string value;
        // The rows pass 1 for numbers, 2 for a date value and 3 for texts. The value itself is
        // always given as text.
        Int32 kind;
        std::string code;
        std::string text;
        // The pattern of the chosen section after cleaning, with the literals put back in place of
        // their markers. For the value x and the code \<@_)\> the text is "<x >" and the pattern
        // "<@ >".
        std::string pattern;
        // Empty when the section used has no colour code, which is distinct from any colour value.
        // The rows show the layout: a top byte of FF, then red, green and blue.
        std::optional<UInt32> color;
    } cases[] = {
        {"a quoted ';' does not split sections", "-1", 1, "0.00;\"a;b\"", "a;b", "a;b", {}},
        {"third section takes a zero", "0", 1, "0;-0;\"zero\"", "zero", "zero", {}},
        {"fourth section takes a text value", "abc", 3, "0;-0;0;@", "abc", "@", {}},
        {"an empty second section gives the empty text", "-5", 1, "0;", "", "", {}},
        {"space placeholder and escaped characters", "x", 3, "\\<@_)\\>", "<x >", "<@ >", {}},
        {"escaped multi-byte character", "x", 3, "\\\xE2\x82\xAC@", "\xE2\x82\xAC" "x", "\xE2\x82\xAC@", {}},
        {"fills vanish", "x", 3, "*-@*.", "x", "@", {}},
        {"NUL inside quotes", "x", 3, std::string("\"a\0b\"@", 6), std::string("a\0bx", 4),
         std::string("a\0b@", 4), {}},
        {"colour names in any case", "x", 3, "[RED]@", "x", "@", 0xFFFF0000u},
        {"only the first colour code counts", "x", 3, "[blue][Red]@", "x", "@", 0xFF0000FFu},
        {"unknown brackets go, markers come back", "x", 3, "[$-409]\"[h]\"@", "[h]x", "[h]@", {}},
        {"General of a text value shows the cleaned pattern", "x", 3, "[Green]General", "General", "General",
         0xFF00FF00u},
        {"a literal section of a date value", "45366", 2, "\"day\"", "day", "day", {}},
        {"a text section of a number in second place", "-2", 1, "0;(@)", "(-2)", "(@)", {}},
        {"sections after the fourth are dropped", "abc", 3, "0;0;0;\"four\";\"five\"", "four", "four", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new formatter for every row, so that no result can depend on the row before it.
        DataFormatter formatter;
        const DataFormatter::FormatResult result = formatter.Format(c.value, c.kind, c.code, "");
        EXPECT_EQ(result.m_text, c.text);
        EXPECT_EQ(result.m_pattern, c.pattern);
        EXPECT_EQ(result.m_color, c.color);
    }
}

// Whole number codes through Format: what each compiled layout shows.
TEST(DataFormatterCompile, FormatOfNumberSections) {
    // Follows values through the layouts compiled above. With "#,##0,.00" the value 1234567 is
    // divided by 1000 to 1234.567 and shown as "1,234.57". With "#,##0;[Red]-#,##0" the value -5
    // reaches the second section as the magnitude 5, and the minus in "-5" comes from the code
    // itself.
    const struct {
        std::string value;
        std::string code;
        std::string text;
        std::optional<UInt32> color;
    } cases[] = {
        {"5", "*-0", "5", {}},                     // the fill vanishes
        {"5", "0_)", "5 ", {}},                    // "_)" is one space
        {"1234.5", "0.00", "1234.50", {}},
        {"0.5", ".00", "0.50", {}},
        {"1234567", "#,##0", "1,234,567", {}},
        {"1234567", "#,##0,.00", "1,234.57", {}},  // one scaling comma: thousands
        {"12345678", "0,,.0", "12.3", {}},
        {"0.125", "0.0%", "12.5%", {}},
        {"0.5", "0%", "50%", {}},
        {"12345", "0.00E+00", "1.23E+04", {}},
        {"12345", "0.00E-00", "1.23E+04", {}},     // the code's sign is not kept
        {"2.25", "# ?/?", "2 1/4", {}},
        {"0.5", "?/?", "1/2", {}},
        {"-1.5", "0.00;(0.00)", "(1.50)", {}},     // the negative section shows the magnitude
        {"-5", "[>=100]0.0;0", "-5.0", {}},        // an own comparison: the first section takes every number
        {"0", "0;", "0", {}},
        {"-5", "#,##0;[Red]-#,##0", "-5", 0xFFFF0000u},
        {"1234.5", "[Blue]General", "1,234.50", 0xFF0000FFu},
        {"5", "0.0 km", "", {}},                   // letters: a date section, no number applies
        {"abc", "0.00;-0.00", "", {}},             // no section applies to a text that is no number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + " of " + c.value);
        DataFormatter formatter;
        // Every row is passed as a number, including "abc". That row checks that a value which
        // cannot be read as a number gives an empty text under number sections.
        const DataFormatter::FormatResult result = formatter.Format(c.value, 1, c.code, "");
        EXPECT_EQ(result.m_text, c.text);
        EXPECT_EQ(result.m_color, c.color);
    }
}

// Date sections through Format: the classes and brackets the compiler keeps.
TEST(DataFormatterCompile, FormatOfDateSections) {
    // Date values are day counts with the time as a fraction. 1.25 is one day and six hours, so
    // the elapsed marker [h] gives 30. 45366 is 15 March 2024, which puts day 1 on 31 December
    // 1899 and explains the month 12 in the second row. In "0.0 km" only the m is a date field, so
    // it turns into the month 3 and the rest is copied.
    const struct {
        std::string value;
        std::string code;
        std::string text;
    } cases[] = {
        {"1.25", "[h]:mm", "30:00"},              // the elapsed marker stays for the date operation
        {"1.25", "[H]:mm", ":12"},                // upper case goes: mm alone is the month
        {"45366", "0.0 km", "0.0 k3"},            // a letter makes the section a date section
        {"45366", "[$-409]d mmm yyyy", "15 Mar 2024"},
        {"45366", "General", "[15]"},             // the date branch of General
        {"45366", "0;-0;yyyy", "2024"},           // the first number sections do not take dates
        {"45366", "\"d\"d", "d15"},               // a quoted letter is a literal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + " of " + c.value);
        DataFormatter formatter;
        // Kind 2 marks each value as a date, so sections with number conditions pass it over, as
        // the row "0;-0;yyyy" shows.
        EXPECT_EQ(formatter.Format(c.value, 2, c.code, "").m_text, c.text);
    }
}

}  // namespace
}  // namespace kzr::Common

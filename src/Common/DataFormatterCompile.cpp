// The compiler of format codes: the literal pre-pass, the section compiler
// and the number-section compiler. Every step is a regular-expression search
// or replacement over bytes (narrow boost::regex, Perl syntax, no Unicode
// mode), so a code that is not UTF-8 or holds a NUL byte compiles like any
// other. Codes are untrusted: Format refuses codes longer than 4096 bytes,
// and a search whose backtracking exceeds the library's bound throws
// boost::regex_error, which Format converts.
#include "Common/DataFormatter.h"

#include <boost/regex.hpp>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>

namespace kzr::Common {

namespace {

using DFCOperation = DataFormatter::Operation;
using DFCOperationList = DataFormatter::OperationList;
using DFCVariables = DataFormatter::FuncVariables;

boost::regex DFCRegex(const std::string& text, bool ignore_case = false) {
    boost::regex::flag_type flags = boost::regex::perl;
    if (ignore_case) flags |= boost::regex::icase;
    return boost::regex(text, flags);
}

// The patterns that do not depend on the separators, compiled once
// (thread-safe static initialisation) and only read afterwards.
struct DFCPatterns {
    // A quoted text, or a backslash, "_" or "*" before one UTF-8 character.
    // Written with hexadecimal escapes so that the pattern text stays ASCII;
    // \x00 is the NUL byte, so a NUL after a backslash is a literal as well.
    boost::regex literal{DFCRegex(
        R"pat("([^"]+)"|\\([\x00-\x7F]|[\xC0-\xDF].|[\xE0-\xEF]..|[\xF0-\xF7]...))pat"
        R"pat(|(_(?:[\x00-\x7F]|[\xC0-\xDF].|[\xE0-\xEF]..|[\xF0-\xF7]...)))pat"
        R"pat(|(\*(?:[\x00-\x7F]|[\xC0-\xDF].|[\xE0-\xEF]..|[\xF0-\xF7]...)))pat")};
    boost::regex quoted{DFCRegex(R"pat("([^"]+)")pat")};
    boost::regex escaped{DFCRegex(R"pat(\\(.*))pat")};
    boost::regex space{DFCRegex(R"pat((_.*))pat")};

    boost::regex colour{DFCRegex(R"pat(\[(Red|Green|White|Blue|Magenta|Yellow|Cyan|Black)])pat", true)};
    boost::regex unknown_bracket{DFCRegex(R"pat((\[((?!((\$*?)|(d*?)|(h*?)|(m*?)|(s*?))]).*?)]))pat")};
    boost::regex general{DFCRegex("General", true)};
    boost::regex text{DFCRegex("@")};
    boost::regex date_letter{DFCRegex("h|m|s|y|d", true)};
    boost::regex digit_placeholder{DFCRegex(R"pat(#|\?|0)pat")};

    // The exponent pattern can only match where one of these stands; see
    // DFCFindExponent.
    boost::regex exponent_mark{DFCRegex(R"pat(e(?:\+|\-))pat", true)};
    boost::regex percent{DFCRegex("%")};
    boost::regex fraction{DFCRegex(R"pat((.*?[?#0])\/([#?0-9].*))pat")};
    boost::regex placeholder_count{DFCRegex(R"pat(0|\?|#)pat")};
    boost::regex scaling_commas{DFCRegex(R"pat((0|#|\?)(,+)([^0?#]*)$)pat")};
    // Its part after the commas; see ScaleByThousands.
    boost::regex scaling_tail{DFCRegex(R"pat(([^0?#]*)$)pat")};
};

const DFCPatterns& DFCConstantPatterns() {
    static const DFCPatterns patterns;
    return patterns;
}

void DFCAppend(DFCOperationList& list, const DFCOperationList& tail) { list.AppendRange(tail.begin(), tail.end()); }

void DFCPlain(DFCOperationList& list, DataFormatter& object, DFCOperation::Plain function) {
    list.PushBack(DFCOperation(object, function));
}

void DFCPush(DFCOperationList& list, DataFormatter& object, DFCVariables variables) {
    list.PushBack(DFCOperation(object, &DataFormatter::PushVariables, std::move(variables)));
}

// A parameter record with only m_str1 set, for the operation after it.
void DFCPushStr1(DFCOperationList& list, DataFormatter& object, const std::string& text) {
    DFCVariables variables;
    variables.m_str1 = text;
    DFCPush(list, object, std::move(variables));
}

// The n-th literal's marker: "[", n dollar signs, "]".
std::string DFCMarker(std::size_t n) {
    std::string marker(n + 2, '$');
    marker.front() = '[';
    marker.back() = ']';
    return marker;
}

std::string DFCGroup(const boost::smatch& match, int index) {
    return match[index].matched ? match[index].str() : std::string();
}

// Searches the exponent pattern. Without "e+" or "e-" in the text it cannot
// match, but its lazy groups would retry the rest of the text after every
// separator before failing: quadratic, and near a second before the library
// gives up on 2048 separators followed by long literal markers. With one,
// the match starts at the first character and ends after a single scan.
bool DFCFindExponent(const std::string& pattern, const std::string& separator, boost::smatch& match) {
    if (!boost::regex_search(pattern, DFCConstantPatterns().exponent_mark)) return false;
    const boost::regex exponent = DFCRegex("(.*?)(?:" + separator + "(.*?))?e(?:\\+|\\-)(.*)", true);
    return boost::regex_search(pattern, match, exponent);
}

}  // namespace

DataFormatter::ExtractedCode DataFormatter::ExtractLiterals(const std::string& code) {
    const DFCPatterns& patterns = DFCConstantPatterns();
    ExtractedCode result;
    std::string& out = result.m_code;
    out.reserve(code.size());
    auto copied_to = code.begin();
    const boost::sregex_iterator end;
    for (boost::sregex_iterator it(code.begin(), code.end(), patterns.literal); it != end; ++it) {
        const boost::smatch& match = *it;
        out.append(copied_to, match[0].first);
        copied_to = match[0].second;
        const std::string matched = match[0].str();
        boost::smatch inner;
        if (boost::regex_search(matched, inner, patterns.quoted) ||
            boost::regex_search(matched, inner, patterns.escaped)) {
            result.m_literals.PushBack(inner[1].str());
        } else if (boost::regex_search(matched, inner, patterns.space)) {
            result.m_literals.PushBack(std::string(" "));
        } else {
            continue;  // a fill: the "*" and its character go
        }
        out += DFCMarker(result.m_literals.size());
    }
    out.append(copied_to, code.end());
    return result;
}

DataFormatter::OperationList DataFormatter::CompileSection(DataFormatter& object, const std::string& section,
                                                           Int64 index, Int64 count) {
    const DFCPatterns& patterns = DFCConstantPatterns();
    std::optional<Operation> condition;
    bool negative_section = false;
    OperationList program;

    // A comparison of its own takes the place of the positional condition;
    // it does not choose the section itself, and the clean-up removes it.
    const boost::regex comparison = DFCRegex(R"pat(\[((?:>|>=|<|<=|=|<>))([0-9)pat" +
                                             object.m_decimal_separator_regex + R"pat(]+?)])pat");
    if (!boost::regex_search(section, comparison)) {
        if (index == 0) {
            if (count == 3 || count == 4)
                condition = Operation(object, &DataFormatter::Condition1);
            else if (count == 2)
                condition = Operation(object, &DataFormatter::Condition2);
        } else if (index == 1) {
            condition = Operation(object, &DataFormatter::Condition3);
            negative_section = true;
        } else if (index == 2) {
            condition = Operation(object, &DataFormatter::Condition4);
        }
    }

    std::string pattern = section;
    boost::smatch colour;
    if (boost::regex_search(section, colour, patterns.colour)) {
        pattern = boost::regex_replace(section, patterns.colour, "");
        DFCPushStr1(program, object, colour[1].str());
        DFCPlain(program, object, &DataFormatter::AssignResultColor);
    }

    pattern = boost::regex_replace(pattern, patterns.unknown_bracket, "");
    DFCPushStr1(program, object, pattern);
    DFCPlain(program, object, &DataFormatter::AssignResultValueAndPattrern);

    if (boost::regex_search(pattern, patterns.general)) {
        DFCAppend(program, CompileGeneral(object));
    } else if (boost::regex_search(pattern, patterns.text)) {
        DFCAppend(program, CompileText(object, pattern));
    } else if (boost::regex_search(pattern, patterns.date_letter)) {
        condition = Operation(object, &DataFormatter::Condition6);
        DFCAppend(program, CompileDateTime(object, pattern));
    } else if (boost::regex_search(pattern, patterns.digit_placeholder)) {
        if (!condition) condition = Operation(object, &DataFormatter::Condition4);
        DFCAppend(program, CompileNumber(object, pattern, negative_section));
    }
    DFCPlain(program, object, &DataFormatter::MakeResult);

    OperationList list;
    FuncVariables variables;
    variables.m_codes = std::move(program);
    variables.m_condition = std::move(condition);
    DFCPush(list, object, std::move(variables));
    DFCPlain(list, object, &DataFormatter::FinalSectionCode);
    return list;
}

DataFormatter::OperationList DataFormatter::CompileGeneral(DataFormatter& object) {
    OperationList list;
    DFCPlain(list, object, &DataFormatter::TestValueKind);
    FuncVariables variables;
    variables.m_switch1 = CompileNumber(object, "#,##0.00", false);
    variables.m_switch2 = CompileDateTime(object, "[d]");
    DFCPush(list, object, std::move(variables));
    DFCPlain(list, object, &DataFormatter::FinalGeneralCode);
    return list;
}

DataFormatter::OperationList DataFormatter::CompileDateTime(DataFormatter& object, const std::string& pattern) {
    OperationList list;
    DFCPushStr1(list, object, pattern);
    DFCPlain(list, object, &DataFormatter::FormatAsDateTimeNormal);
    DFCPlain(list, object, &DataFormatter::AssignResultValue);
    return list;
}

DataFormatter::OperationList DataFormatter::CompileText(DataFormatter& object, const std::string& pattern) {
    OperationList list;
    DFCPushStr1(list, object, pattern);
    DFCPlain(list, object, &DataFormatter::ReplaceText);
    DFCPlain(list, object, &DataFormatter::AssignResultValue);
    return list;
}

DataFormatter::OperationList DataFormatter::CompileNumber(DataFormatter& object, const std::string& pattern,
                                                          bool negative_section) {
    const DFCPatterns& patterns = DFCConstantPatterns();
    const std::string& sep = object.m_decimal_separator_regex;
    OperationList numbers;
    // A negative section shows the magnitude; its own text carries the sign.
    if (negative_section) DFCPlain(numbers, object, &DataFormatter::AbsN);

    boost::smatch match;
    if (DFCFindExponent(pattern, sep, match)) {
        DFCAppend(numbers,
                  CompileExponent(object, DFCGroup(match, 1), DFCGroup(match, 2), DFCGroup(match, 3)));
    } else {
        // Once, however many "%" the pattern holds.
        if (boost::regex_search(pattern, patterns.percent)) {
            FuncVariables variables;
            variables.m_double = 0.01;
            DFCPush(numbers, object, std::move(variables));
            DFCPlain(numbers, object, &DataFormatter::DivideNByFactor);
        }
        if (boost::regex_search(pattern, match, patterns.fraction)) {
            DFCAppend(numbers, CompileFraction(object, DFCGroup(match, 1), DFCGroup(match, 2)));
        } else {
            const boost::regex any_separator = DFCRegex("(.*?)" + sep + "(.*)");
            const boost::regex after_letter = DFCRegex("(.*?[[:alpha:]])" + sep + "(.*)");
            const boost::regex after_other = DFCRegex("(.*?[^[:alpha:]])" + sep + "(.*)");
            // The first separator, unless one follows a letter ("x.0"): then
            // the first separator that does not.
            if (boost::regex_search(pattern, match, any_separator) &&
                !boost::regex_search(pattern, after_letter)) {
                DFCAppend(numbers, CompileDecimal(object, DFCGroup(match, 1), DFCGroup(match, 2)));
            } else if (boost::regex_search(pattern, match, after_other)) {
                DFCAppend(numbers, CompileDecimal(object, DFCGroup(match, 1), DFCGroup(match, 2)));
            } else {
                DFCAppend(numbers, CompileInteger(object, pattern));
            }
        }
    }

    OperationList list;
    DFCPlain(list, object, &DataFormatter::CheckNumber);
    FuncVariables variables;
    variables.m_codes = std::move(numbers);
    DFCPush(list, object, std::move(variables));
    DFCPlain(list, object, &DataFormatter::FinalNumberCode);
    return list;
}

DataFormatter::OperationList DataFormatter::CompileExponent(DataFormatter& object, const std::string& mantissa,
                                                            const std::string& fraction,
                                                            const std::string& exponent) {
    FuncVariables variables;
    if (mantissa.empty()) {
        variables.m_str1 = std::string("#");
        variables.m_int1 = 1;
    } else {
        variables.m_str1 = mantissa;
        variables.m_int1 = CountDigitPlaceholders(mantissa);
    }
    variables.m_str2 = fraction;
    variables.m_int2 = fraction.empty() ? 0 : CountDigitPlaceholders(fraction);
    variables.m_str3 = exponent;
    OperationList list;
    DFCPush(list, object, std::move(variables));
    DFCPlain(list, object, &DataFormatter::FormatAsNumberExponential);
    DFCPlain(list, object, &DataFormatter::AssignResultValue);
    return list;
}

DataFormatter::OperationList DataFormatter::CompileFraction(DataFormatter& object, const std::string& whole_and_numerator,
                                                            const std::string& denominator) {
    // The space before the numerator belongs to the numerator, so that it
    // goes with it when the fraction is 0.
    std::size_t whole_end = whole_and_numerator.find(' ');
    if (whole_end == std::string::npos) whole_end = 0;
    FuncVariables variables;
    variables.m_str1 = whole_and_numerator.substr(0, whole_end);
    variables.m_str2 = whole_and_numerator.substr(whole_end);
    variables.m_str3 = denominator;
    OperationList list;
    DFCPush(list, object, std::move(variables));
    DFCPlain(list, object, &DataFormatter::FormatAsNumberFractial);
    DFCPlain(list, object, &DataFormatter::AssignResultValue);
    return list;
}

DataFormatter::OperationList DataFormatter::CompileDecimal(DataFormatter& object, const std::string& integer_part,
                                                           const std::string& fraction_part) {
    std::string integer = integer_part.empty() ? std::string("0") : integer_part;
    const Int64 decimals = fraction_part.empty() ? 0 : CountDigitPlaceholders(fraction_part);
    double divisor = 1;
    integer = ScaleByThousands(integer, divisor);
    OperationList list;
    if (divisor != 1) {
        FuncVariables variables;
        variables.m_double = divisor;
        DFCPush(list, object, std::move(variables));
        DFCPlain(list, object, &DataFormatter::DivideNByFactor);
    }
    FuncVariables variables;
    variables.m_str1 = std::move(integer);
    variables.m_str2 = fraction_part;
    variables.m_int1 = decimals;
    DFCPush(list, object, std::move(variables));
    DFCPlain(list, object, &DataFormatter::FormatAsNumberDecimal);
    DFCPlain(list, object, &DataFormatter::AssignResultValue);
    return list;
}

DataFormatter::OperationList DataFormatter::CompileInteger(DataFormatter& object, const std::string& pattern) {
    OperationList list;
    DFCPushStr1(list, object, pattern);
    DFCPlain(list, object, &DataFormatter::RoundNAndAssignResultValue);
    return list;
}

Int64 DataFormatter::CountDigitPlaceholders(const std::string& text) {
    const boost::sregex_iterator first(text.begin(), text.end(), DFCConstantPatterns().placeholder_count);
    return static_cast<Int64>(std::distance(first, boost::sregex_iterator()));
}

std::string DataFormatter::ScaleByThousands(const std::string& integer_part, double& divisor) {
    // The search for "(0|#|\?)(,+)([^0?#]*)$", made linear. Where it fails
    // at a placeholder, it fails after giving back every comma of the run
    // and rescanning the rest up to the next placeholder for each, which
    // takes seconds on a run of commas before long literal markers. Fewer
    // commas cannot succeed where all of them failed (the positions they free
    // are commas, never a line end), so the full pattern is tried only at the
    // first placeholder whose commas its tail accepts; it matches there with
    // the groups the plain search would give.
    const DFCPatterns& patterns = DFCConstantPatterns();
    const auto begin = integer_part.begin(), end = integer_part.end();
    for (auto at = begin; at != end; ++at) {
        if ((*at != '0' && *at != '#' && *at != '?') || at + 1 == end || at[1] != ',') continue;
        auto after = at + 1;
        while (after != end && *after == ',') ++after;
        if (!boost::regex_search(after, end, patterns.scaling_tail,
                                 boost::match_continuous | boost::match_prev_avail)) {
            at = after - 1;  // the next placeholder comes after the commas
            continue;
        }
        boost::smatch match;
        boost::match_flag_type flags = boost::match_continuous;
        if (at != begin) flags |= boost::match_prev_avail;
        if (!boost::regex_search(at, end, match, patterns.scaling_commas, flags)) break;
        // More than 102 commas overflow to an infinite divisor, which divides
        // every finite value to 0.
        divisor *= std::pow(1000.0, static_cast<double>(match[2].length()));
        // "$" also matches before a line feed; what follows it stays.
        return std::string(begin, at) + match[1].str() + match[3].str() + std::string(match[0].second, end);
    }
    return integer_part;
}

}  // namespace kzr::Common

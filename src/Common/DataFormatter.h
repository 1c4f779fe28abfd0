#pragma once
// kzr::Common::DataFormatter: spreadsheet-style display text of numbers,
// dates, times and texts ("#,##0.00", "0.0%", "# ?/?", "yyyy-mm-dd", "@").
//
// A format code is compiled once into a program of operations and kept in a
// per-object cache; every Format call runs the program on a small machine made
// of a stack of variable records and a stack of return values. Element 0 of the
// variable stack is the state record of the run (value, result, pattern,
// colour, literals); every other record is the parameter record of the next
// operation, which pops it. Operations report a broken precondition with
// kzr::Common::Exception, the condition text doubling as the message.
//
// A formatter is used by one thread at a time. Copies and moves start with an
// empty cache: compiled operations are bound to the object that compiled them.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <stack>
#include <string>
#include <utility>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Common {

class DataFormatter {
public:
    struct FuncVariables;

    // One step of a program: a function of the formatter alone, or (only
    // PushVariables) a function of the formatter and a record held by value.
    // The record is shared between copies of the operation and never changed,
    // so copying a program does not copy the records.
    class Operation {
    public:
        using Plain = void (*)(DataFormatter&);
        using WithVariables = void (*)(DataFormatter&, const FuncVariables&);

        Operation() noexcept = default;
        Operation(DataFormatter& formatter, Plain function) noexcept
            : m_formatter(&formatter), m_plain(function) {}
        Operation(DataFormatter& formatter, WithVariables function, FuncVariables variables);

        // Throws for an empty operation.
        void operator()() const;

        bool empty() const noexcept { return !m_plain && !m_with_variables; }
        // What the operation runs and, for PushVariables, its record (tests
        // and the compiler read programs through these).
        Plain GetPlain() const noexcept { return m_plain; }
        WithVariables GetWithVariables() const noexcept { return m_with_variables; }
        const FuncVariables* GetVariables() const noexcept { return m_variables.get(); }

    private:
        DataFormatter* m_formatter = nullptr;
        Plain m_plain = nullptr;
        WithVariables m_with_variables = nullptr;
        std::shared_ptr<const FuncVariables> m_variables;
    };

    using OperationList = FlexVector<Operation, 0>;
    using TextList = FlexVector<std::string, 0>;

    // State record (first element of the variable stack) and parameter
    // records share one type; a new record has every optional disengaged.
    struct FuncVariables {
        std::string m_result;
        std::string m_pattern;
        std::optional<UInt32> m_color;  // 0xAARRGGBB
        std::string m_value;
        Int32 m_type = 0;
        TextList m_literals;
        std::optional<std::string> m_str1;
        std::optional<std::string> m_str2;
        std::optional<std::string> m_str3;
        std::optional<Int64> m_int1;
        std::optional<Int64> m_int2;
        std::optional<double> m_double;
        std::optional<Operation> m_condition;
        std::optional<OperationList> m_codes;
        std::optional<OperationList> m_switch1;
        std::optional<OperationList> m_switch2;
        std::optional<bool> m_done;
    };

    struct ReturnValue {
        std::optional<bool> m_bool;
        std::optional<std::string> m_string;
        std::optional<bool> m_is_number;
        std::optional<bool> m_is_date;
    };

    struct CompiledFormat {
        TextList m_literals;
        OperationList m_codes;  // the program without its first PushVariables
    };

    struct FormatResult {
        std::string m_text;
        std::string m_pattern;
        std::optional<UInt32> m_color;
    };

    // The broken-down serial value of the date and time operation.
    struct DateTimeParts {
        Int32 m_year = 0;
        Int32 m_month = 0;    // 1 to 12
        Int32 m_day = 0;      // 1 to 31
        Int32 m_weekday = 0;  // 0 = Sunday
        double m_hours = 0;   // 0 to 24
        double m_minutes = 0;
        double m_seconds = 0;
    };

    DataFormatter();
    DataFormatter(const DataFormatter& other);
    DataFormatter(DataFormatter&& other);
    DataFormatter& operator=(const DataFormatter& other);
    DataFormatter& operator=(DataFormatter&& other);
    ~DataFormatter();

    // Value kinds: 1 a number, 2 a date or time (a serial number of days as
    // text); other kinds pass neither test. locale: "de-DE" and the like, ""
    // for the formatter's own English names.
    FormatResult Format(const std::string& value, Int32 kind, const std::string& code,
                        const std::string& locale);

    // ---- Machine state (read and written by the operations) ----
    std::map<std::string, CompiledFormat> m_cache;
    std::stack<ReturnValue, std::deque<ReturnValue>> m_return_stack;
    std::vector<FuncVariables> m_variable_stack;
    std::string m_decimal_separator;
    std::string m_decimal_separator_regex;
    std::string m_thousands_separator;
    std::string m_thousands_separator_regex;
    std::string m_locale;
    std::vector<std::string> m_days;
    std::vector<std::string> m_days_short;
    std::vector<std::string> m_months;
    std::vector<std::string> m_months_short;

    // ---- Machine helpers shared by the operations ----
    // True when a section has already produced the result.
    static bool IsDone(const DataFormatter& object);
    // The error report of a broken precondition: condition text as message.
    [[noreturn]] static void ReportPrecondition(const char* condition, const char* function, int line);

    // ---- Compiler ----
    struct ExtractedCode {
        std::string m_code;  // literals replaced by "[$]", "[$$]", ...
        TextList m_literals;
    };
    static ExtractedCode ExtractLiterals(const std::string& code);
    static OperationList CompileSection(DataFormatter& object, const std::string& section, Int64 index,
                                        Int64 count);
    static OperationList CompileGeneral(DataFormatter& object);
    static OperationList CompileDateTime(DataFormatter& object, const std::string& pattern);
    static OperationList CompileText(DataFormatter& object, const std::string& pattern);
    static OperationList CompileNumber(DataFormatter& object, const std::string& pattern, bool negative_section);
    // The layouts of a number section, from the groups of its pattern's split
    // (a group that took no part is the empty text).
    static OperationList CompileExponent(DataFormatter& object, const std::string& mantissa,
                                         const std::string& fraction, const std::string& exponent);
    static OperationList CompileFraction(DataFormatter& object, const std::string& whole_and_numerator,
                                         const std::string& denominator);
    static OperationList CompileDecimal(DataFormatter& object, const std::string& integer_part,
                                        const std::string& fraction_part);
    static OperationList CompileInteger(DataFormatter& object, const std::string& pattern);
    static Int64 CountDigitPlaceholders(const std::string& text);
    static std::string ScaleByThousands(const std::string& integer_part, double& divisor);

    // ---- Operations: conditions, sections, results ----
    static void PushVariables(DataFormatter& object, const FuncVariables& variables);
    static void AssignResultColor(DataFormatter& object);
    static void AssignResultValueAndPattrern(DataFormatter& object);
    static void AssignResultValue(DataFormatter& object);
    static void MakeResult(DataFormatter& object);
    static void FinalSectionCode(DataFormatter& object);
    static void FinalGeneralCode(DataFormatter& object);
    static void FinalNumberCode(DataFormatter& object);
    static void Condition1(DataFormatter& object);
    static void Condition2(DataFormatter& object);
    static void Condition3(DataFormatter& object);
    static void Condition4(DataFormatter& object);
    static void Condition6(DataFormatter& object);
    static void TestValueKind(DataFormatter& object);
    static void CheckNumber(DataFormatter& object);
    static void ReplaceText(DataFormatter& object);
    // Markers "[$]", "[$$]" ... of text replaced by the literals.
    static std::string RestoreLiterals(const std::string& text, const TextList& literals);

    // ---- Operations and services of number layout ----
    static void AbsN(DataFormatter& object);
    static void DivideNByFactor(DataFormatter& object);
    static void RoundNAndAssignResultValue(DataFormatter& object);
    static void FormatAsNumberDecimal(DataFormatter& object);
    static void FormatAsNumberExponential(DataFormatter& object);
    static void FormatAsNumberFractial(DataFormatter& object);

    static double StringToDouble(StringRef text);
    static double StringToDouble(StringRef text, Int64 decimals);
    // decimals < 0: no rounding. Writes out only on success.
    static bool ParseDouble(StringRef text, double& out, Int64 decimals);
    static double RoundToDecimals(Int64 a, Int64 b, double x);
    static std::pair<std::string, double> FormatFixed(Int64 decimals, double x);
    // side "right" fills the fraction side; any other text the integer side.
    std::string FillPattern(const std::string& pattern, const std::string& side, Int64 zeros, Int64 precision,
                            double x) const;
    // The pattern without separators between placeholders, and whether any went.
    std::pair<std::string, bool> StripGroupSeparators(const std::string& pattern) const;
    std::string FillFractionDigits(const std::string& digits, const std::string& pattern, const std::string& side,
                                   Int64 precision) const;
    std::string FormatDecimalParts(const std::string& value, Int64 decimals, const std::string& integer_pattern,
                                   const std::string& fraction_pattern) const;
    // (numerator, denominator) for 0 < x < 1 and the largest denominator.
    static std::pair<Int64, Int64> BestFraction(Int64 largest_denominator, double x);

    // ---- Date and time ----
    static void FormatAsDateTimeNormal(DataFormatter& object);
    // Microseconds since 30 December 1899 00:00 (negative: before it). The
    // time is rounded to whole seconds, an exact half down; a time rounded up
    // to midnight is hour 0 of the next date. A date outside the years 1400 to
    // 9999 throws std::out_of_range.
    static DateTimeParts ToDateTimeParts(Int64 microseconds);

    // First pass of the date operation: the replacement of one match of the
    // minute and am/pm pattern. A minute code becomes digits; an am/pm marker
    // becomes "[]" and sets the twelve-hour flag.
    class MinutePassFormatter {
    public:
        MinutePassFormatter(const DataFormatter& formatter, double minutes, bool* twelve_hour) noexcept
            : m_formatter(formatter), m_minutes(minutes), m_twelve_hour(twelve_hour) {}
        std::string operator()(const std::string& match) const;

    private:
        const DataFormatter& m_formatter;
        double m_minutes;
        bool* m_twelve_hour;
    };

    // Second pass of the date operation: the text of one date or time token.
    struct DateTokenFormatter {
        const DataFormatter& m_formatter;
        Int32 m_year;
        Int32 m_month;  // 1 to 12
        Int32 m_day;
        Int32 m_weekday;  // 0 = Sunday
        Int64 m_hours;     // hour of the day, or the elapsed hours
        double m_seconds;  // second of the minute, or the elapsed seconds with their fraction
        bool m_twelve_hour;
        std::string operator()(const std::string& token) const;
    };
};

}  // namespace kzr::Common

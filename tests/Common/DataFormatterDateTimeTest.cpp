#include "Common/DataFormatter.h"

#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"

namespace kzr {
namespace {

using Common::DataFormatter;

constexpr Int64 kDtTestMicrosPerDay = 86400000000;
constexpr const char* kDtTestRangeText = "Year is out of valid range: 1400..10000";
// Serial days of the first and last date the calendar writes.
constexpr Int64 kDtTestFirstDay = -182619;  // 1 January 1400
constexpr Int64 kDtTestLastDay = 2958465;   // 31 December 9999

// Runs the date operation as a compiled program does: the state record with
// the value, then the parameter record with the code.
std::string DtTestRun(DataFormatter& formatter, const std::string& value, const std::string& code) {
    formatter.m_variable_stack.clear();
    while (!formatter.m_return_stack.empty()) formatter.m_return_stack.pop();
    DataFormatter::FuncVariables state;
    state.m_value = value;
    state.m_type = 2;
    formatter.m_variable_stack.push_back(state);
    DataFormatter::FuncVariables parameters;
    parameters.m_str1 = code;
    formatter.m_variable_stack.push_back(parameters);
    DataFormatter::FormatAsDateTimeNormal(formatter);
    EXPECT_EQ(formatter.m_variable_stack.size(), 1u) << "the parameter record is popped";
    EXPECT_EQ(formatter.m_return_stack.size(), 1u);
    if (formatter.m_return_stack.empty()) return "<nothing pushed>";
    const DataFormatter::ReturnValue& top = formatter.m_return_stack.top();
    EXPECT_FALSE(top.m_bool || top.m_is_number || top.m_is_date) << "only the text is engaged";
    return top.m_string ? *top.m_string : "<no text>";
}

std::string DtTestPartsText(const DataFormatter::DateTimeParts& p) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%d %d %d %d %.0f %.0f %.0f", p.m_year, p.m_month, p.m_day, p.m_weekday,
                  p.m_hours, p.m_minutes, p.m_seconds);
    return buffer;
}

// What the calendar throws: std::out_of_range with its text, never the
// toolkit exception.
std::string DtTestRangeError(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::out_of_range& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other exception: ") + e.what();
    }
    return "no exception";
}

// ---- Serial microseconds to calendar parts ----

struct DtTestPartsCase {
    const char* what;
    Int64 microseconds;
    const char* parts;  // year month day weekday hours minutes seconds
};

const DtTestPartsCase kDtTestPartsCases[] = {
    {"day 0 is a Saturday", 0, "1899 12 30 6 0 0 0"},
    {"day 1", kDtTestMicrosPerDay, "1899 12 31 0 0 0 0"},
    {"day 60 is 28 February 1900", 60 * kDtTestMicrosPerDay, "1900 2 28 3 0 0 0"},
    {"day 61 is 1 March 1900 (no 29 February)", 61 * kDtTestMicrosPerDay, "1900 3 1 4 0 0 0"},
    {"15 March 2024 at noon", 45366 * kDtTestMicrosPerDay + kDtTestMicrosPerDay / 2, "2024 3 15 5 12 0 0"},
    {"29 February 2000", 36585 * kDtTestMicrosPerDay, "2000 2 29 2 0 0 0"},
    {"half a second exactly rounds down", 500000, "1899 12 30 6 0 0 0"},
    {"just over half a second rounds up", 500001, "1899 12 30 6 0 0 1"},
    {"59.6 s carries into the minute", 59600000, "1899 12 30 6 0 1 0"},
    {"an exact half second before midnight stays", kDtTestMicrosPerDay - 500000, "1899 12 30 6 23 59 59"},
    {"less than half a second before midnight is the next date",
     kDtTestMicrosPerDay - 499999, "1899 12 31 0 0 0 0"},
    {"one microsecond before day 0 rounds to its midnight", -1, "1899 12 30 6 0 0 0"},
    {"one second before day 0", -1000000, "1899 12 29 5 23 59 59"},
    {"a quarter day before day 0", -kDtTestMicrosPerDay / 4, "1899 12 29 5 18 0 0"},
    {"one and a half days before day 0", -kDtTestMicrosPerDay * 3 / 2, "1899 12 28 4 12 0 0"},
    {"first day of the calendar", kDtTestFirstDay * kDtTestMicrosPerDay, "1400 1 1 3 0 0 0"},
    {"the day before it rounded up to its midnight", kDtTestFirstDay * kDtTestMicrosPerDay - 1,
     "1400 1 1 3 0 0 0"},
    {"last second of the calendar", kDtTestLastDay * kDtTestMicrosPerDay + kDtTestMicrosPerDay - 1000000,
     "9999 12 31 5 23 59 59"},
};

TEST(DataFormatterDateTimeParts, SerialMicrosecondsToParts) {
    for (const DtTestPartsCase& c : kDtTestPartsCases)
        EXPECT_EQ(DtTestPartsText(DataFormatter::ToDateTimeParts(c.microseconds)), c.parts) << c.what;
}

TEST(DataFormatterDateTimeParts, OutsideTheCalendarIsTheRangeError) {
    const Int64 outside[] = {
        (kDtTestFirstDay - 1) * kDtTestMicrosPerDay,                       // 31 December 1399
        kDtTestFirstDay * kDtTestMicrosPerDay - 500000,                    // its last half second
        (kDtTestLastDay + 1) * kDtTestMicrosPerDay,                        // 1 January 10000
        (kDtTestLastDay + 1) * kDtTestMicrosPerDay - 499999,               // rounds into it
        std::numeric_limits<Int64>::max(),
        std::numeric_limits<Int64>::min(),
        // Days whose year wraps into the valid years through 16 bits.
        Int64(23923384) * kDtTestMicrosPerDay,   // about the year 67400
        Int64(-23949321) * kDtTestMicrosPerDay,  // about the year -63672
    };
    for (Int64 u : outside)
        EXPECT_EQ(DtTestRangeError([u] { DataFormatter::ToDateTimeParts(u); }), kDtTestRangeText) << u;
}

// Python's datetime does the calendar independently: day 0 plus a
// timedelta, the microseconds rounded to the second with an exact half down.
constexpr const char* kDtTestPartsScript = R"PY(
import sys, datetime
epoch = datetime.datetime(1899, 12, 30)
for arg in sys.argv[1:]:
    u = int(arg)
    try:
        t = epoch + datetime.timedelta(microseconds=u)
        micro = t.microsecond
        t = t.replace(microsecond=0)
        if micro > 500000:
            t += datetime.timedelta(seconds=1)
        if t.year < 1400:
            raise OverflowError
        print(t.year, t.month, t.day, t.isoweekday() % 7, t.hour, t.minute, t.second)
    except OverflowError:
        print("range")
)PY";

std::vector<Int64> DtTestSampleMicroseconds() {
    std::mt19937_64 random(20241215);
    std::uniform_int_distribution<Int64> day(kDtTestFirstDay - 3, kDtTestLastDay + 3);
    std::uniform_int_distribution<Int64> time(0, kDtTestMicrosPerDay - 1);
    std::vector<Int64> samples;
    for (int i = 0; i < 2500; ++i) samples.push_back(day(random) * kDtTestMicrosPerDay + time(random));
    // Near the edges of a second and of a day, around day 0 and the ends.
    const Int64 special_days[] = {kDtTestFirstDay - 1, kDtTestFirstDay, -1, 0, 1, 59, 60, 61,
                                  36585, 45366, kDtTestLastDay, kDtTestLastDay + 1};
    const Int64 special_times[] = {0, 1, 499999, 500000, 500001, 999999, kDtTestMicrosPerDay - 500001,
                                   kDtTestMicrosPerDay - 500000, kDtTestMicrosPerDay - 499999,
                                   kDtTestMicrosPerDay - 1};
    for (Int64 d : special_days)
        for (Int64 t : special_times) samples.push_back(d * kDtTestMicrosPerDay + t);
    return samples;
}

TEST(DataFormatterDateTimeParts, AgreesWithPythonDatetime) {
    KZR_REQUIRE_TOOL("python3");
    const std::vector<Int64> samples = DtTestSampleMicroseconds();
    std::vector<std::string> argv{support::Python(), "-c", kDtTestPartsScript};
    for (Int64 u : samples) argv.push_back(std::to_string(u));
    const support::CommandResult run = support::RunCommand(argv, support::ErrorOutput::e_discard);
    ASSERT_EQ(run.status, 0) << run.output.substr(0, 2000);
    const std::vector<std::string> lines = support::OutputLines(run.output);
    ASSERT_EQ(lines.size(), samples.size());
    int in_range = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::string ours;
        try {
            ours = DtTestPartsText(DataFormatter::ToDateTimeParts(samples[i]));
            ++in_range;
        } catch (const std::out_of_range&) {
            ours = "range";
        }
        EXPECT_EQ(ours, lines[i]) << "microseconds " << samples[i];
    }
    EXPECT_GT(in_range, 2000);
}

// ---- The date operation ----

struct DtTestFormatCase {
    const char* value;
    const char* code;
    const char* locale;
    const char* expected;
};

// 7.4 seconds as a fraction of a day, written with 15 significant digits.
#define KZR_DT_TEST_7_4_SECONDS "0.0000856481481481481"

const DtTestFormatCase kDtTestEdgeCases[] = {
    {"45366.5", "yyyy-mm-dd hh:mm:ss", "", "2024-03-15 12:00:00"},
    {"45366.5", "dddd, mmmm d, yyyy", "", "Friday, March 15, 2024"},
    {"45366.5", "ddd d mmm yy", "", "Fri 15 Mar 24"},
    {"45366.5", "mmmmm", "", "M"},
    {"0", "dddd dd/mm/yyyy", "", "Saturday 30/12/1899"},
    {"60", "d mmm yyyy", "", "28 Feb 1900"},
    {"61", "d mmm yyyy", "", "1 Mar 1900"},
    {"45366.75", "h:mm AM/PM", "", "6:00 PM"},
    {"45366.75", "hh:mm a/p", "", "06:00 PM"},
    {"45366.75", "hh:mm", "", "18:00"},
    {"45366", "h AM/PM", "", "12 AM"},
    {"45366.6045138889", ":YYYYMMDDHHmmSS", "", ":20240315143030"},
    {"45366.6045138889", "mm:ss", "", "30:30"},
    {"45366.6045138889", "m/d/yyyy", "", "3/15/2024"},
    {"1.25", "[h]:mm:ss", "", "30:00:00"},
    {"1.25", "[mm]:ss", "", "1800:00"},
    {"1.25", "[ss]", "", "108000"},
    {KZR_DT_TEST_7_4_SECONDS, "ss.00", "", "07.00"},
    {KZR_DT_TEST_7_4_SECONDS, "[ss].00", "", "07.40"},
    {KZR_DT_TEST_7_4_SECONDS, "SS.00", "", "07.00"},
    {"45366", "dddd, d. mmmm yyyy", "de-DE", "Freitag, 15. März 2024"},
    {"45366", "dddd, d. mmmm yyyy", "", "Friday, 15. March 2024"},
    {"n/a", "yyyy", "", "n/a"},
};

// Letter case, minute or month, elapsed markers, token splitting.
const DtTestFormatCase kDtTestRuleCases[] = {
    // Upper case works like lower case; MM after YYYY is the month, after HH the minute.
    {"45366.6045138889", "YYYY-MM-DD HH:MM:SS", "", "2024-03-15 14:30:30"},
    {"45366.6045138889", "DDDD MMMM", "", "Friday March"},
    {"45366.6045138889", "H:M:S", "", "14:30:30"},
    // A minute needs an hour code before it or a second code after it.
    {"45366.6045138889", "h m", "", "14 30"},
    {"45366.6045138889", "m s", "", "30 30"},
    {"45366.6045138889", "mm-dd h", "", "03-15 14"},
    {"45366.6045138889", "h yyyy mm", "", "14 2024 03"},
    {"45366.6045138889", "mm d ss", "", "03 15 30"},
    {"45366.6045138889", "h:mm:ss mm", "", "14:30:30 03"},
    {"45366.6045138889", "H YYYY MM", "", "14 2024 03"},
    {"45366.6045138889", "MM DD SS", "", "03 15 30"},
    {"45366.6045138889", "h p m", "", "14 p 3"},
    // Elapsed markers are lower case only; [H] keeps its brackets and is the hour of the day.
    {"1.25", "[H]:mm:ss", "", "[6]:00:00"},
    {"1.25", "[hh]:mm", "", "30:00"},
    {"100.5", "[h]", "", "2412"},
    {"1.25", "[h] h", "", "30 30"},
    // Elapsed hours and minutes count the rounded seconds, as the minutes and seconds beside them do.
    {"0.541663194444444", "[h]:mm:ss", "", "13:00:00"},  // 12:59:59.7
    {"0.541663194444444", "hh:mm:ss", "", "13:00:00"},
    {"0.0215243055555556", "[mm]:ss", "", "31:00"},  // 30:59.7
    {"0.99999999", "[h]:mm", "", "24:00"},
    {KZR_DT_TEST_7_4_SECONDS, "[s].0", "", "7.4"},
    {KZR_DT_TEST_7_4_SECONDS, "[s]", "", "7"},
    {"0.0000810185185185185", "[s]", "", "7"},  // 7.0 s
    {"0.00000578703703703704", "[s]", "", "1"},  // 0.5 s rounds away from zero
    // A lone elapsed-minutes marker loses its brackets and shows the month.
    {"1.25", "[mm]", "", "12"},
    {"1.25", "[m]", "", "12"},
    // Outside an elapsed-seconds code the seconds are whole.
    {KZR_DT_TEST_7_4_SECONDS, "s.000", "", "7.000"},
    {"0.0000914351851851852", "ss", "", "08"},  // 7.9 s rounds to 8
    // Twelve-hour clock.
    {"45366", "hh a/p", "", "12 AM"},
    {"45366.5", "h am/pm", "", "12 PM"},
    {"45366.54166666667", "h:mm A/P", "", "1:00 PM"},
    {"45366.95833333333", "h AM/PM", "", "11 PM"},
    {"45366.95833333333", "h", "", "23"},
    // Runs of letters split into tokens: ddddd is dddd then d, yyy is yy then y, mmmmmm is mmmmm then m.
    {"45366", "ddddd", "", "Friday15"},
    {"45366", "yyy", "", "24y"},
    {"45366", "mmmmmm", "", "M3"},
    {"45366", "yyyyy", "", "2024y"},
    // A code without tokens comes back as it is; literal markers are left for later.
    {"45366", "[$] 5", "", "[$] 5"},
    {"45366", "", "", ""},
    {"45366", "[]", "", "AM"},
};

template <std::size_t N>
void DtTestRunTable(const DtTestFormatCase (&cases)[N]) {
    DataFormatter formatter;
    for (const DtTestFormatCase& c : cases) {
        formatter.m_locale = c.locale;
        EXPECT_EQ(DtTestRun(formatter, c.value, c.code), c.expected) << c.value << " " << c.code << " " << c.locale;
    }
}

TEST(DataFormatterDateTimeOperation, EdgeCaseTable) { DtTestRunTable(kDtTestEdgeCases); }

TEST(DataFormatterDateTimeOperation, LetterCaseMinutesElapsedAndTokens) { DtTestRunTable(kDtTestRuleCases); }

const DtTestFormatCase kDtTestLocaleCases[] = {
    {"45366", "dddd ddd mmmm mmm", "de-DE", "Freitag Fr März Mrz"},
    {"45366", "dddd ddd mmmm mmm", "de-CH", "Freitag Fr März Mär"},
    {"45366", "dddd ddd mmmm mmm", "DE", "Freitag Fr März Mrz"},
    {"45580", "dddd ddd mmmm mmm", "fr-FR", "mardi mar. octobre oct."},
    {"45366", "dddd mmmm", "zh-CN", "星期五 3月"},
    {"45366", "dddd ddd", "nn-NO", "fredag fr."},
    {"45366", "dddd ddd", "nb-NO", "fredag fre."},
    {"45366", "mmmm", "it-IT", "marzo"},
    // Unknown languages and those without names of their own are English.
    {"45366", "dddd mmmm", "xx-YY", "Friday March"},
    {"45366", "dddd mmmm", "ja-JP", "Friday March"},
    // The initial is English in every language; numbers do not depend on the locale.
    {"45366", "mmmmm", "zh-CN", "M"},
    {"45580", "mmmmm", "de-DE", "O"},
    {"45366.6045138889", "yyyy-mm-dd hh:mm:ss", "de-DE", "2024-03-15 14:30:30"},
};

TEST(DataFormatterDateTimeOperation, LocaleNames) { DtTestRunTable(kDtTestLocaleCases); }

const DtTestFormatCase kDtTestDecisionCases[] = {
    // Before day 0: the date before, a time of day that is never negative.
    {"-1", "yyyy-mm-dd hh:mm:ss dddd", "", "1899-12-29 00:00:00 Friday"},
    {"-0.25", "yyyy-mm-dd hh:mm:ss", "", "1899-12-29 18:00:00"},
    {"-1.5", "yyyy-mm-dd hh:mm:ss", "", "1899-12-28 12:00:00"},
    {"-182619", "yyyy-mm-dd dddd", "", "1400-01-01 Wednesday"},
    {"-0", "yyyy-mm-dd hh:mm:ss", "", "1899-12-30 00:00:00"},
    {"4.9e-324", "yyyy-mm-dd hh:mm:ss", "", "1899-12-30 00:00:00"},
    // Less than half a second before midnight is the next date.
    {"45366.99999999", "yyyy-mm-dd hh:mm:ss", "", "2024-03-16 00:00:00"},
    {"45366.999994", "yyyy-mm-dd hh:mm:ss", "", "2024-03-15 23:59:59"},
    {"2958465.99999", "yyyy-mm-dd hh:mm:ss", "", "9999-12-31 23:59:59"},
    // Elapsed codes of negative values count down from day 0.
    {"-1.25", "[h]:mm", "", "-30:00"},
};

TEST(DataFormatterDateTimeOperation, NegativeSerialsAndMidnight) { DtTestRunTable(kDtTestDecisionCases); }

TEST(DataFormatterDateTimeOperation, OutOfRangeSerialsAreTheRangeError) {
    const char* values[] = {"-182620",      // 31 December 1399
                            "2958466",      // 1 January 10000
                            "2958465.99999999",  // rounds into it
                            "1e308", "-1e308", "1e20", "106751.99116730063e3", "inf", "-inf", "nan", "-nan",
                            "1.7976931348623157e308"};
    DataFormatter formatter;
    for (const char* value : values) {
        EXPECT_EQ(DtTestRangeError([&] { DtTestRun(formatter, value, "yyyy"); }), kDtTestRangeText) << value;
        // After the failure the formatter works as before.
        EXPECT_EQ(DtTestRun(formatter, "45366", "yyyy"), "2024");
    }
}

TEST(DataFormatterDateTimeOperation, MissingParameterIsThePreconditionReport) {
    DataFormatter formatter;
    const char* condition = "object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1";
    DataFormatter::FuncVariables state;
    state.m_value = "45366";
    formatter.m_variable_stack.push_back(state);
    // Only the state record, then a parameter record without a code.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) formatter.m_variable_stack.push_back(DataFormatter::FuncVariables());
        const std::size_t depth = formatter.m_variable_stack.size();
        const support::ExceptionReport report =
            support::CatchReport([&] { DataFormatter::FormatAsDateTimeNormal(formatter); });
        ASSERT_TRUE(report.thrown);
        EXPECT_EQ(report.condition, condition);
        EXPECT_EQ(report.message, condition);
        EXPECT_EQ(report.function, "FormatAsDateTimeNormal");
        EXPECT_EQ(report.file, "DataFormatter");
        EXPECT_EQ(formatter.m_variable_stack.size(), depth) << "nothing popped";
        EXPECT_TRUE(formatter.m_return_stack.empty()) << "nothing pushed";
    }
}

TEST(DataFormatterDateTimeOperation, RunsAfterASectionIsDone) {
    // The operation makes no done check of its own.
    DataFormatter formatter;
    DataFormatter::FuncVariables state;
    state.m_value = "45366";
    state.m_done = true;
    formatter.m_variable_stack.push_back(state);
    DataFormatter::FuncVariables parameters;
    parameters.m_str1 = "yyyy";
    formatter.m_variable_stack.push_back(parameters);
    DataFormatter::FormatAsDateTimeNormal(formatter);
    ASSERT_EQ(formatter.m_return_stack.size(), 1u);
    EXPECT_EQ(*formatter.m_return_stack.top().m_string, "2024");
    EXPECT_EQ(formatter.m_variable_stack.size(), 1u);
}

TEST(DataFormatterDateTimeOperation, MonthGuardOfTheNameTokens) {
    DataFormatter formatter;
    for (const char* token : {"mmmm", "mmm", "MMMMM"}) {
        const DataFormatter::DateTokenFormatter zero_month{formatter, 2024, 0, 15, 5, 0, 0, false};
        const support::ExceptionReport report = support::CatchReport([&] { zero_month(token); });
        ASSERT_TRUE(report.thrown) << token;
        EXPECT_EQ(report.condition, "month > 0");
        EXPECT_EQ(report.message, "month index starts from 1");
        EXPECT_EQ(report.function, "operator()");
        EXPECT_EQ(report.file, "DataFormatter");
    }
    // The number tokens have no such guard.
    const DataFormatter::DateTokenFormatter zero_month{formatter, 2024, 0, 15, 5, 0, 0, false};
    EXPECT_EQ(zero_month("mm"), "00");
}

// The whole operation on serial texts, Python reading the same texts and
// doing the microsecond count with the same double arithmetic.
constexpr const char* kDtTestOperationScript = R"PY(
import sys, math, datetime
epoch = datetime.datetime(1899, 12, 30)
names = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]
for arg in sys.argv[1:]:
    u = math.floor(float(arg) * 86400 * 1000000 + 0.5)
    try:
        t = epoch + datetime.timedelta(microseconds=u)
        micro = t.microsecond
        t = t.replace(microsecond=0)
        if micro > 500000:
            t += datetime.timedelta(seconds=1)
        if t.year < 1400:
            raise OverflowError
        print("%04d-%02d-%02d %02d:%02d:%02d %s" % (t.year, t.month, t.day, t.hour, t.minute, t.second,
                                                    names[t.isoweekday() % 7]))
    except OverflowError:
        print("range")
)PY";

TEST(DataFormatterDateTimeOperation, AgreesWithPythonDatetime) {
    KZR_REQUIRE_TOOL("python3");
    std::mt19937_64 random(20241216);
    std::uniform_int_distribution<Int64> day(kDtTestFirstDay - 2, kDtTestLastDay + 2);
    std::uniform_int_distribution<Int64> fraction(0, 99999999);
    std::vector<std::string> values;
    // At most 15 significant digits, so that the value text reads as one double.
    for (int i = 0; i < 2500; ++i) {
        const Int64 d = day(random);
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "%s%lld.%08lld", d < 0 ? "-" : "", static_cast<long long>(d < 0 ? -d : d),
                      static_cast<long long>(fraction(random)));
        values.push_back(buffer);
    }
    for (const char* edge : {"0", "-0.5", "0.99999422", "0.99999421", "-0.00000578", "-182619", "-182619.00000578",
                             "2958465.99999421", "2958465.99999422", "-182619.00001", "2958466", "60.5",
                             "45366.6045138889"})
        values.push_back(edge);
    std::vector<std::string> argv{support::Python(), "-c", kDtTestOperationScript};
    argv.insert(argv.end(), values.begin(), values.end());
    const support::CommandResult run = support::RunCommand(argv, support::ErrorOutput::e_discard);
    ASSERT_EQ(run.status, 0) << run.output.substr(0, 2000);
    const std::vector<std::string> lines = support::OutputLines(run.output);
    ASSERT_EQ(lines.size(), values.size());
    DataFormatter formatter;
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string ours;
        try {
            ours = DtTestRun(formatter, values[i], "yyyy-mm-dd hh:mm:ss dddd");
        } catch (const std::out_of_range&) {
            ours = "range";
        }
        EXPECT_EQ(ours, lines[i]) << "serial " << values[i];
    }
}

// ---- Through Format: compiler, date operation and result ----

TEST(DataFormatterDateTimeFormat, DateCodesEndToEnd) {
    const DtTestFormatCase cases[] = {
        // The PDF date of the rich-content reader ("D" is put in front by it).
        {"45366.6045138889", ":YYYYMMDDHHmmSS-07'00'", "", ":20240315143030-07'00'"},
        {"45366", "dddd, d. mmmm yyyy", "de-DE", "Freitag, 15. März 2024"},
        // Literal texts are cut out before the date passes and put back after them.
        {"45366.5", "yyyy \"year\" d", "", "2024 year 15"},
        {"45366.5", "\\d\\a\\y d", "", "day 15"},
        {"45366.5", "h\\h mm\\m", "", "12h 00m"},  // mm after an hour code is the minute
        {"45366.5", "[Red]yyyy", "", "2024"},
        // [h] is kept for the date operation; [H] is removed by the section compiler.
        {"1.25", "[h]:mm", "", "30:00"},
        {"1.25", "[H]:mm", "", ":12"},
        {"n/a", "yyyy-mm-dd", "", "n/a"},
    };
    DataFormatter formatter;
    for (const DtTestFormatCase& c : cases)
        EXPECT_EQ(formatter.Format(c.value, 2, c.code, c.locale).m_text, c.expected) << c.code;
    EXPECT_EQ(formatter.Format("45366.5", 2, "[Red]yyyy", "").m_color, 0xFFFF0000u);
}

TEST(DataFormatterDateTimeFormat, RangeErrorPassesOutOfFormatUnchanged) {
    DataFormatter formatter;
    for (const char* value : {"1e308", "-182620", "nan", "inf"})
        EXPECT_EQ(DtTestRangeError([&] { formatter.Format(value, 2, "yyyy-mm-dd", ""); }), kDtTestRangeText)
            << value;
    EXPECT_EQ(formatter.Format("45366", 2, "yyyy-mm-dd", "").m_text, "2024-03-15");
}

}  // namespace
}  // namespace kzr

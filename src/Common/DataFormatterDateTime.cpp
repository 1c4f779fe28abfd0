#include "Common/DataFormatter.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/regex.hpp>

#include "Common/DoubleToText.h"
#include "Common/Exception.h"
#include "Common/FormatterLocale.h"
#include "Common/LocaleDateNames.h"

namespace kzr::Common {

namespace {

// The calendar's range error as the formatter reports it. Boost's own error
// names 9999 as the last year, and Boost does not check a day number far
// outside its years at all, so the range is checked here.
constexpr const char* kDateFmtRangeText = "Year is out of valid range: 1400..10000";

[[noreturn]] void DateFmtThrowRange() { throw std::out_of_range(kDateFmtRangeText); }

// Serial day 0 and the first and last day that the calendar can write, as
// day counts from day 0.
struct DateFmtCalendar {
    boost::gregorian::date m_epoch{1899, 12, 30};
    Int64 m_first_day = (boost::gregorian::date(1400, 1, 1) - m_epoch).days();
    Int64 m_last_day = (boost::gregorian::date(9999, 12, 31) - m_epoch).days();
};

const DateFmtCalendar& DateFmtGetCalendar() {
    static const DateFmtCalendar calendar;
    return calendar;
}

// A floor result as a signed 64-bit count; a value outside that range (NaN
// and the infinities included) is far outside the calendar's years.
Int64 DateFmtToInt64(double floored) {
    // -2^63 and 2^63 are exact doubles; NaN fails both comparisons.
    if (!(floored >= -9223372036854775808.0 && floored < 9223372036854775808.0)) DateFmtThrowRange();
    return static_cast<Int64>(floored);
}

Int64 DateFmtFloorDiv(Int64 a, Int64 b) {
    const Int64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Whole seconds since day 0, an exact half second rounded down.
Int64 DateFmtRoundedSeconds(Int64 microseconds) {
    Int64 seconds = microseconds / 1000000;
    Int64 rest = microseconds % 1000000;
    if (rest < 0) {
        rest += 1000000;
        --seconds;
    }
    return seconds + (rest > 500000 ? 1 : 0);
}

double DateFmtRoundHalfAway(double x) {
    if (x < 0) return -std::floor(-x + 0.5);
    return std::floor(x + 0.5);
}

std::string DateFmtAsciiLower(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Every match of the pattern replaced by fn(match), the text between matches
// copied unchanged.
template <class Fn>
std::string DateFmtReplaceEach(const std::string& text, const boost::regex& pattern, Fn fn) {
    std::string out;
    auto copied_to = text.cbegin();
    for (boost::sregex_iterator it(text.cbegin(), text.cend(), pattern), end; it != end; ++it) {
        const boost::smatch& match = *it;
        out.append(copied_to, match[0].first);
        out += fn(match);
        copied_to = match[0].second;
    }
    out.append(copied_to, text.cend());
    return out;
}

constexpr auto kDateFmtIcase = boost::regex::perl | boost::regex::icase;

// Compiled once and shared: matching a const expression keeps no state.
struct DateFmtPatterns {
    // Elapsed markers are lower case only.
    boost::regex m_elapsed_hours{R"(\[(h+)\])"};
    boost::regex m_elapsed_minutes{R"(\[m+\])"};
    boost::regex m_elapsed_seconds{R"(\[s+\])"};
    boost::regex m_elapsed_any{R"(\[(h+|m+|s+)\])"};
    boost::regex m_minute_pass{
        R"re(((?:am\/pm)|(?:a\/p))|(?:(h[^ydsap]*?)mm)|(?:mm([^ydh]*?s))|(?:(h[^ydsap]*?)m)|(?:m([^ydh]*?s)))re",
        kDateFmtIcase};
    boost::regex m_am_pm{R"(((?:am\/pm)|(?:a\/p)))", kDateFmtIcase};
    boost::regex m_hour_mm{R"((h[^ydsap]*?)mm)", kDateFmtIcase};
    boost::regex m_mm_second{R"(mm([^ydh]*?s))", kDateFmtIcase};
    boost::regex m_hour_m{R"((h[^ydsap]*?)m)", kDateFmtIcase};
    boost::regex m_m_second{R"(m([^ydh]*?s))", kDateFmtIcase};
    boost::regex m_tokens{
        R"re((s+\.0+)|(ss)|(s)|(hh)|(h)|(dddd)|(ddd)|(dd)|(d)|(mmmmm)|(mmmm)|(mmm)|(mm)|(m)|(yyyy)|(yy)|(\[\]))re",
        kDateFmtIcase};
    boost::regex m_seconds_fraction{R"((s+)\.(0+))", kDateFmtIcase};
    boost::regex m_am_pm_placeholder{R"(((\[\])))"};
};

const DateFmtPatterns& DateFmtGetPatterns() {
    static const DateFmtPatterns patterns;
    return patterns;
}

// A whole number with at least two digits (05, 12, 125).
std::string DateFmtTwoDigits(const DataFormatter& formatter, double x) {
    return formatter.FillPattern("00", "", 0, -1, x);
}

void DateFmtCheckMonth(Int32 month) {
    if (!(month > 0))
        ReportText<Exception>(ReportSite{"month > 0", __LINE__, "Common/DataFormatter", "operator()"},
                              "month index starts from 1", 0);
}

}  // namespace

DataFormatter::DateTimeParts DataFormatter::ToDateTimeParts(Int64 microseconds) {
    // Rounding before the split into days carries a time rounded up to
    // midnight into the next date (never hour 24 of this one); floor division
    // makes a moment before day 0 a date before it with a time of day that is
    // never negative.
    const Int64 total_seconds = DateFmtRoundedSeconds(microseconds);
    const Int64 days = DateFmtFloorDiv(total_seconds, 86400);
    const Int64 seconds = total_seconds - days * 86400;
    const DateFmtCalendar& calendar = DateFmtGetCalendar();
    // The calendar's own arithmetic does not check a day number far outside
    // its years (the year wraps through 16 bits), so check before using it.
    if (days < calendar.m_first_day || days > calendar.m_last_day) DateFmtThrowRange();
    DateTimeParts parts;
    try {
        const boost::gregorian::date date = calendar.m_epoch + boost::gregorian::days(static_cast<long>(days));
        const boost::gregorian::date::ymd_type ymd = date.year_month_day();
        parts.m_year = static_cast<Int32>(ymd.year);
        parts.m_month = static_cast<Int32>(ymd.month.as_number());
        parts.m_day = static_cast<Int32>(ymd.day.as_number());
        parts.m_weekday = static_cast<Int32>(date.day_of_week().as_number());
    } catch (const std::out_of_range&) {
        DateFmtThrowRange();
    }
    parts.m_hours = static_cast<double>(seconds / 3600);
    parts.m_minutes = static_cast<double>((seconds % 3600) / 60);
    parts.m_seconds = static_cast<double>(seconds % 60);
    return parts;
}

std::string DataFormatter::MinutePassFormatter::operator()(const std::string& match) const {
    const DateFmtPatterns& patterns = DateFmtGetPatterns();
    boost::smatch found;
    if (boost::regex_search(match, found, patterns.m_am_pm)) {
        if (m_twelve_hour) *m_twelve_hour = true;
        return "[]";
    }
    if (boost::regex_search(match, found, patterns.m_hour_mm))
        return found[1].str() + DateFmtTwoDigits(m_formatter, m_minutes);
    if (boost::regex_search(match, found, patterns.m_mm_second))
        return DateFmtTwoDigits(m_formatter, m_minutes) + found[1].str();
    if (boost::regex_search(match, found, patterns.m_hour_m)) return found[1].str() + DoubleToText(-1, m_minutes);
    if (boost::regex_search(match, found, patterns.m_m_second)) return DoubleToText(-1, m_minutes) + found[1].str();
    // Every match of the first-pass pattern is found above.
    return match;
}

std::string DataFormatter::DateTokenFormatter::operator()(const std::string& token) const {
    const DateFmtPatterns& patterns = DateFmtGetPatterns();
    boost::smatch found;
    if (boost::regex_search(token, found, patterns.m_seconds_fraction)) {
        const std::string integer_pattern(static_cast<std::size_t>(found[1].length()), '0');
        const std::string fraction_pattern = found[2].str();
        return m_formatter.FormatDecimalParts(DoubleToText(-1, m_seconds),
                                              static_cast<Int64>(fraction_pattern.size()), integer_pattern,
                                              fraction_pattern);
    }

    // Loaded for this token only; the formatter keeps no locale names.
    LocaleDateNames locale_names;
    const std::vector<std::string>* months = &m_formatter.m_months;
    const std::vector<std::string>* months_short = &m_formatter.m_months_short;
    const std::vector<std::string>* days = &m_formatter.m_days;
    const std::vector<std::string>* days_short = &m_formatter.m_days_short;
    if (!m_formatter.m_locale.empty()) {
        locale_names.Load(LocaleIndexFromName(StringRef(m_formatter.m_locale)));
        const MonthDayNames& names = locale_names.GetMonthDayNames();
        months = &names.m_months;
        months_short = &names.m_months_short;
        days = &names.m_days;
        days_short = &names.m_days_short;
    }

    Int64 h12 = m_hours;
    if (m_twelve_hour) {
        if (m_hours > 12)
            h12 = m_hours - 12;
        else if (m_hours == 0)
            h12 = 12;
    }
    const std::size_t weekday = static_cast<std::size_t>(m_weekday);

    const std::string lower = DateFmtAsciiLower(token);
    if (lower == "ss") return DateFmtTwoDigits(m_formatter, DateFmtRoundHalfAway(m_seconds));
    if (lower == "s") return DoubleToText(-1, DateFmtRoundHalfAway(m_seconds));
    if (lower == "hh") return DateFmtTwoDigits(m_formatter, static_cast<double>(h12));
    if (lower == "h") return DoubleToText(-1, static_cast<double>(h12));
    if (lower == "dddd") return days->at(weekday);
    if (lower == "ddd") return days_short->at(weekday);
    if (lower == "dd") return DateFmtTwoDigits(m_formatter, m_day);
    if (lower == "d") return DoubleToText(-1, m_day);
    if (lower == "mmmmm") {
        // The initial is the English one in every language.
        static constexpr std::array<char, 12> kInitials = {'J', 'F', 'M', 'A', 'M', 'J',
                                                           'J', 'A', 'S', 'O', 'N', 'D'};
        DateFmtCheckMonth(m_month);
        return std::string(1, kInitials.at(static_cast<std::size_t>(m_month - 1)));
    }
    if (lower == "mmmm") {
        DateFmtCheckMonth(m_month);
        return months->at(static_cast<std::size_t>(m_month - 1));
    }
    if (lower == "mmm") {
        DateFmtCheckMonth(m_month);
        return months_short->at(static_cast<std::size_t>(m_month - 1));
    }
    if (lower == "mm") return DateFmtTwoDigits(m_formatter, m_month);
    if (lower == "m") return DoubleToText(-1, m_month);
    if (lower == "yyyy") return DoubleToText(-1, m_year);
    if (lower == "yy") {
        const std::string year = DoubleToText(-1, m_year);
        return year.size() > 2 ? year.substr(2) : std::string();
    }
    // The placeholder that the first pass left for an am/pm marker.
    if (boost::regex_search(token, found, patterns.m_am_pm_placeholder)) return m_hours > 11 ? "PM" : "AM";
    return std::string();
}

void DataFormatter::FormatAsDateTimeNormal(DataFormatter& object) {
    if (!(object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1))
        ReportPrecondition("object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1",
                           "FormatAsDateTimeNormal", __LINE__);
    std::string code = *object.m_variable_stack.back().m_str1;
    const std::string& value_text = object.m_variable_stack.front().m_value;

    double value = 0;
    if (!ParseDouble(StringRef(value_text), value, -1)) {
        ReturnValue unchanged;
        unchanged.m_string = value_text;
        object.m_return_stack.push(std::move(unchanged));
        object.m_variable_stack.pop_back();
        return;
    }

    const Int64 microseconds = DateFmtToInt64(std::floor(value * 86400 * 1000000 + 0.5));
    const DateTimeParts parts = ToDateTimeParts(microseconds);

    const DateFmtPatterns& patterns = DateFmtGetPatterns();
    const bool elapsed_hours = boost::regex_search(code, patterns.m_elapsed_hours);
    const bool elapsed_minutes = boost::regex_search(code, patterns.m_elapsed_minutes);
    const bool elapsed_seconds = boost::regex_search(code, patterns.m_elapsed_seconds);
    if (elapsed_hours || elapsed_minutes || elapsed_seconds)
        code = DateFmtReplaceEach(code, patterns.m_elapsed_any, [](const boost::smatch& m) { return m[1].str(); });

    // Elapsed hours and minutes count the seconds rounded as the time of
    // day is, so that 12:59:59.7 is 13 hours with the minute 00 beside it,
    // not 12 hours. Elapsed seconds keep their milliseconds for "[ss].00".
    const Int64 total_seconds = DateFmtRoundedSeconds(microseconds);
    const Int64 millis = DateFmtToInt64(std::floor(value * 24 * 60 * 60 * 1000 + 0.5));
    const Int64 hours = elapsed_hours ? DateFmtFloorDiv(total_seconds, 3600) : static_cast<Int64>(parts.m_hours);
    const double minutes =
        elapsed_minutes ? static_cast<double>(DateFmtFloorDiv(total_seconds, 60)) : parts.m_minutes;
    const double seconds = elapsed_seconds ? static_cast<double>(millis) / 1000 : parts.m_seconds;

    bool twelve_hour = false;
    const MinutePassFormatter minute_pass(object, minutes, &twelve_hour);
    code = DateFmtReplaceEach(code, patterns.m_minute_pass,
                              [&minute_pass](const boost::smatch& m) { return minute_pass(m.str()); });

    const DateTokenFormatter token_pass{object,       parts.m_year, parts.m_month, parts.m_day, parts.m_weekday,
                                        hours,        seconds,      twelve_hour};
    code = DateFmtReplaceEach(code, patterns.m_tokens,
                              [&token_pass](const boost::smatch& m) { return token_pass(m.str()); });

    ReturnValue result;
    result.m_string = std::move(code);
    object.m_return_stack.push(std::move(result));
    object.m_variable_stack.pop_back();
}

}  // namespace kzr::Common

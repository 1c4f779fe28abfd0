/*
 * Checks the month and weekday names that a numeric language code selects, in full and short form.
 * Chosen names, the English fallback, repeated loading and selection by locale name come first,
 * each with expected text written out here. The last test compares the names of all 36 codes with
 * ICU's date symbols and accepts a difference only if a table in this file lists it. That table is
 * checked in both directions, so a change to the names usually means a change to the table as
 * well.
 */
#include "Common/LocaleDateNames.h"

#include <gtest/gtest.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>

#include <climits>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/FormatterLocale.h"

namespace kzr::Common {
namespace {

// Each call loads into a fresh object, so no names from an earlier code can show through. The
// record is returned by value and outlives the local object.
MonthDayNames LoadDateNamesForTest(Int32 code) {
    LocaleDateNames names;
    names.Load(code);
    return names.GetMonthDayNames();
}

enum class DateNameList { Months, MonthsShort, Days, DaysShort };

// The result refers into the record passed in. Callers keep that record in a local variable,
// because a reference into a temporary would dangle after the statement.
const std::vector<std::string>& DateNameListOf(const MonthDayNames& names, DateNameList list) {
    switch (list) {
        case DateNameList::Months: return names.m_months;
        case DateNameList::MonthsShort: return names.m_months_short;
        case DateNameList::Days: return names.m_days;
        case DateNameList::DaysShort: return names.m_days_short;
    }
    // Reached only for a value outside the four enumerators; it gives that path something valid to
    // return.
    return names.m_months;
}

const char* DateNameListName(DateNameList list) {
    switch (list) {
        case DateNameList::Months: return "months";
        case DateNameList::MonthsShort: return "months_short";
        case DateNameList::Days: return "days";
        case DateNameList::DaysShort: return "days_short";
    }
    return "";
}

// The tests that walk every list loop over this array. A new enumerator must be added here too,
// and the expected total in the ICU comparison then changes.
constexpr DateNameList kAllDateNameLists[] = {DateNameList::Months, DateNameList::MonthsShort,
                                              DateNameList::Days, DateNameList::DaysShort};

// Weekdays count from Sunday: 15 March 2024 was a Friday.
constexpr int kWednesday = 3, kThursday = 4, kFriday = 5, kSaturday = 6, kMarch = 2;

TEST(LocaleDateNames, NamesOfTheDateTokens) {
    const struct {
        Int32 code;
        DateNameList list;
        int index;
        const char* name;
    } cases[] = {
        {21, DateNameList::Days, kWednesday, "Среда"},
        {21, DateNameList::Days, kThursday, "Четверг"},
        {21, DateNameList::Days, kSaturday, "Суббота"},
        {12, DateNameList::DaysShort, kWednesday, "Rab"},
        {12, DateNameList::DaysShort, kThursday, "Kam"},
        // The Swiss German row differs from the German one only in March's short name.
        {27, DateNameList::MonthsShort, kMarch, "Mär"},
        {8, DateNameList::MonthsShort, kMarch, "Mrz"},
        {27, DateNameList::Months, kMarch, "März"},
        {8, DateNameList::Months, kMarch, "März"},
        // Both Chinese rows share the months; only the short days differ.
        {2, DateNameList::Months, kMarch, "3月"},
        {2, DateNameList::MonthsShort, kMarch, "3月"},
        {35, DateNameList::Months, kMarch, "3月"},
        {35, DateNameList::MonthsShort, kMarch, "3月"},
        {2, DateNameList::DaysShort, kFriday, "周五"},
        {35, DateNameList::DaysShort, kFriday, "週五"},
        {35, DateNameList::Days, kFriday, "星期五"},
        // Rows shared by a language and its Swiss region; Norwegian Nynorsk
        // keeps the Bokmål months.
        {26, DateNameList::MonthsShort, 6, "juil."},
        {28, DateNameList::Days, 1, "lunedì"},
        {18, DateNameList::Months, 11, "desember"},
        {18, DateNameList::Days, 0, "sundåg"},
        {17, DateNameList::Days, 0, "søndag"},
        {30, DateNameList::DaysShort, 4, "พฤ."},
        {31, DateNameList::Months, 11, "Tháng Mười Hai"},
    };
    for (const auto& c : cases) {
        const MonthDayNames names = LoadDateNamesForTest(c.code);
        const auto& list = DateNameListOf(names, c.list);
        // The bounds check is fatal on purpose: a short list ends the test before the next line
        // could read past its end.
        ASSERT_LT(static_cast<size_t>(c.index), list.size());
        EXPECT_EQ(list[c.index], c.name) << "code " << c.code << " " << DateNameListName(c.list);
    }
}

TEST(LocaleDateNames, CodesWithoutNamesGiveEnglish) {
    // English is written out in full, so the fallback is compared name by name and not only by
    // list length.
    const std::vector<std::string> months = {"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
    const std::vector<std::string> months_short = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::vector<std::string> days = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
    const std::vector<std::string> days_short = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // Negative codes are out of range as unsigned numbers, not row indices from the end.
    for (Int32 code : {0, 1, 5, 9, 10, 14, 15, 25, 29, 32, 33, 34, 36, 37, 1000, -1, -36, INT_MIN, INT_MAX}) {
        // Codes 0 to 35 are the known ones, so 36 is the first past the end. Read as an unsigned
        // 32-bit number, -1 is 4294967295, which a single upper bound check also turns away.
        const MonthDayNames names = LoadDateNamesForTest(code);
        EXPECT_EQ(names.m_months, months) << code;
        EXPECT_EQ(names.m_months_short, months_short) << code;
        EXPECT_EQ(names.m_days, days) << code;
        EXPECT_EQ(names.m_days_short, days_short) << code;
    }
}

TEST(LocaleDateNames, EveryCodeFillsEveryList) {
    // The range runs past both ends of the known codes, so the fallback must fill the lists as
    // well.
    for (Int32 code = -2; code <= 40; ++code) {
        const MonthDayNames names = LoadDateNamesForTest(code);
        ASSERT_EQ(names.m_months.size(), 12u) << code;
        ASSERT_EQ(names.m_months_short.size(), 12u) << code;
        ASSERT_EQ(names.m_days.size(), 7u) << code;
        ASSERT_EQ(names.m_days_short.size(), 7u) << code;
        for (DateNameList list : kAllDateNameLists) {
            const auto& texts = DateNameListOf(names, list);
            // Full months and full days are distinct within a row.
            if (list == DateNameList::Months || list == DateNameList::Days) {
                // A set drops duplicates, so equal sizes mean that no name repeats. Short names
                // are left out because they may repeat: the Lithuanian row has Pt. for both Monday
                // and Friday.
                EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), texts.size()) << code;
            }
            for (const std::string& text : texts) EXPECT_FALSE(text.empty()) << code;
        }
    }
}

TEST(LocaleDateNames, LoadReplacesTheWholeRecord) {
    LocaleDateNames names;
    names.Load(21);
    // The same object is loaded again without any reset. If Load appended to the lists, index 2
    // would still hold the Russian March and not marts.
    names.Load(3);
    EXPECT_EQ(names.GetMonthDayNames().m_months[2], "marts");
    EXPECT_EQ(names.GetMonthDayNames().m_days[0], "søndag");
    // A code without names must overwrite the Danish ones with English, not leave them standing.
    names.Load(-1);
    EXPECT_EQ(names.GetMonthDayNames().m_months[2], "March");
    EXPECT_EQ(names.GetMonthDayNames().m_days_short[5], "Fri");
    names.Load(3);
    EXPECT_EQ(names.GetMonthDayNames().m_days_short[2], "tir");
}

TEST(LocaleDateNames, LocaleNamesSelectTheirRows) {
    const struct {
        const char* locale;
        const char* march_short;
        const char* friday;
    } cases[] = {
        {"de-DE", "Mrz", "Freitag"}, {"de-CH", "Mär", "Freitag"}, {"fr_ch", "mars", "vendredi"},
        {"it-CH", "mar", "venerdì"}, {"ja-JP", "Mar", "Friday"},  {"rm-CH", "Mar", "Friday"},
        {"in", "Mrt", "Jumat"},      {"zh-TW", "3月", "星期五"},  {"nn-NO", "mar.", "fredag"},
    };
    for (const auto& c : cases) {
        // The locale name is first turned into a code and the code then selects the row. The cases
        // cover hyphen and underscore, a lower-case region, the old code "in" for Indonesian, and
        // locales such as ja-JP that end in English.
        const MonthDayNames names = LoadDateNamesForTest(LocaleIndexFromName(c.locale));
        EXPECT_EQ(names.m_months_short[kMarch], c.march_short) << c.locale;
        EXPECT_EQ(names.m_days[kFriday], c.friday) << c.locale;
    }
}

// --- Comparison with ICU's date symbols ---------------------------------------

// The ICU locale each language code stands for. Codes without names of their
// own are compared with ICU's English for the same region, since English is
// what they give.
const char* IcuLocaleOfDateNameCode(Int32 code) {
    // The position in this array is the language code, so the order must stay as it is and an
    // entry may not be dropped. The index is not checked; the caller keeps to 0 through 35.
    static const char* const kLocales[36] = {
        "en",    "en",    "zh_CN", "da", "nl", "en_AU", "fi",    "fr",    "de",    "en", "en", "hu",
        "id",    "it",    "en",    "en", "lt", "nb",    "nn_NO", "pl",    "pt_BR", "ru", "es", "ca_ES",
        "sv",    "en_CH", "fr_CH", "de_CH", "it_CH", "en", "th",    "vi",    "en_US", "en_GB", "en_CA", "zh_TW",
    };
    return kLocales[code];
}

std::vector<std::string> IcuNames(const icu::DateFormatSymbols& symbols, DateNameList list,
                                  icu::DateFormatSymbols::DtContextType context) {
    const bool months = list == DateNameList::Months || list == DateNameList::MonthsShort;
    // Full names correspond to ICU's wide width and short names to its abbreviated width.
    const auto width = list == DateNameList::Months || list == DateNameList::Days
                           ? icu::DateFormatSymbols::WIDE
                           : icu::DateFormatSymbols::ABBREVIATED;
    // ICU sets the count and returns an array that belongs to the symbols object, so the texts are
    // copied out below.
    int32_t count = 0;
    const icu::UnicodeString* names =
        months ? symbols.getMonths(count, context, width) : symbols.getWeekdays(count, context, width);
    std::vector<std::string> result;
    // ICU's weekday arrays start with an empty entry; Sunday is index 1.
    for (int32_t i = months ? 0 : 1; i < count; ++i) {
        // The string is new in each round because toUTF8String appends to what it is given.
        std::string text;
        names[i].toUTF8String(text);
        result.push_back(text);
    }
    // Months give 12 entries. Weekdays give 7, since the empty one in front is skipped, so the
    // indexes line up with the lists under test.
    return result;
}

// One entry covers a run of neighbouring indexes in one list of one code, for example 5 to 8 for
// the short names of June to September.
struct DateNameDifference {
    Int32 code;
    DateNameList list;
    int first, last;  // the entries that differ, inclusive
    // The text is also the key under which the summary counts differences, so entries with the
    // same text are added together.
    const char* why;
};

using DNL = DateNameList;

// Reasons used by more than one entry are named constants, which keeps their texts identical and
// their counts in one line of the summary.
constexpr const char* kWhyDaDots = "da abbreviation dots: table maj./tir, ICU maj/tirs.";
constexpr const char* kWhyEnglishSept = "plain English Sep for every English region, ICU's regional Sept";
// Three entries share this reason, covering 2, 4 and 1 months, which makes the seven forms named
// in the text.
constexpr const char* kWhyIdForms = "id older or longer abbreviations (Peb, Mrt, Juni, Juli, Ag, Sept, Nop)";
// Used for code 17 and also for December of code 18, so its count spans both Norwegian rows.
constexpr const char* kWhyNbAbbreviations =
    "nb/nn abbreviations: mai. with a dot, dec. for desember, tir without a dot";
constexpr const char* kWhyNnMonths =
    "nn takes the nb month abbreviations (mar., mai., jun., jul.), ICU's nn mars/mar, mai, juni/jun, juli/jul";
constexpr const char* kWhyNnSunday = "nn Sunday in the older form sundåg / su., ICU søndag / sø.";
constexpr const char* kWhyPtDots = "pt abbreviations without ICU's final dot";
// Covers 18 names: eleven months and seven days. March has an entry of its own because it differs
// in more than the capital.
constexpr const char* kWhyRuCapitals = "ru names capitalised, ICU's lower-case";
// May, index 4, is left out of the entries with this reason, so it has to agree with ICU.
constexpr const char* kWhyRuAbbreviations =
    "ru month abbreviations without ICU's dot, three letters (фев, сен, ноя)";
constexpr const char* kWhyCa = "ca February feb., ICU febr.; Monday di., ICU dl.";
constexpr const char* kWhySvAbbreviations =
    "sv abbreviations without ICU's dot and cut differently (febr, april, sept)";

// Where the table and ICU 72 part, and why. Every difference found must be
// listed here, and every entry listed must still differ.
const DateNameDifference kDateNameDifferences[] = {
    {2, DNL::Months, 0, 11, "zh months in digits (3月), ICU's in Chinese numerals (三月)"},
    {3, DNL::MonthsShort, 4, 4, kWhyDaDots},
    {3, DNL::DaysShort, 2, 2, kWhyDaDots},
    {3, DNL::DaysShort, 4, 4, "da Thursday abbreviated tor., ICU tors."},
    {4, DNL::MonthsShort, 0, 0, "nl January abbreviated ene (the Spanish form), ICU jan"},
    {5, DNL::MonthsShort, 8, 8, kWhyEnglishSept},
    {25, DNL::MonthsShort, 8, 8, kWhyEnglishSept},
    {33, DNL::MonthsShort, 8, 8, kWhyEnglishSept},
    {8, DNL::MonthsShort, 2, 2, "de March abbreviated Mrz, ICU März/Mär"},
    {11, DNL::MonthsShort, 0, 11, "hu abbreviations without ICU's final dot"},
    {12, DNL::MonthsShort, 1, 2, kWhyIdForms},
    {12, DNL::MonthsShort, 5, 8, kWhyIdForms},
    {12, DNL::MonthsShort, 10, 10, kWhyIdForms},
    {16, DNL::MonthsShort, 0, 11, "lt abbreviations capitalised and cut differently (Sau., ICU saus.)"},
    {16, DNL::DaysShort, 0, 6,
     "lt day abbreviations not ICU's (St., Pt., ..., ICU sk, pr, ...); Pt. stands for both Monday and Friday"},
    {17, DNL::MonthsShort, 4, 4, kWhyNbAbbreviations},
    {17, DNL::MonthsShort, 11, 11, kWhyNbAbbreviations},
    {17, DNL::DaysShort, 2, 2, kWhyNbAbbreviations},
    {18, DNL::MonthsShort, 2, 2, kWhyNnMonths},
    {18, DNL::MonthsShort, 4, 6, kWhyNnMonths},
    {18, DNL::MonthsShort, 11, 11, kWhyNbAbbreviations},
    {18, DNL::Days, 0, 0, kWhyNnSunday},
    {18, DNL::DaysShort, 0, 0, kWhyNnSunday},
    {20, DNL::MonthsShort, 0, 11, kWhyPtDots},
    {20, DNL::DaysShort, 0, 6, kWhyPtDots},
    {21, DNL::Months, 0, 1, kWhyRuCapitals},
    {21, DNL::Months, 2, 2, "ru March capitalised and in the genitive (Марта) among nominatives"},
    {21, DNL::Months, 3, 11, kWhyRuCapitals},
    {21, DNL::MonthsShort, 0, 3, kWhyRuAbbreviations},
    {21, DNL::MonthsShort, 5, 11, kWhyRuAbbreviations},
    {21, DNL::Days, 0, 6, kWhyRuCapitals},
    {22, DNL::MonthsShort, 8, 8, "es September abbreviated sep, ICU sept"},
    {23, DNL::MonthsShort, 1, 1, kWhyCa},
    {23, DNL::DaysShort, 1, 1, kWhyCa},
    {24, DNL::MonthsShort, 0, 1, kWhySvAbbreviations},
    {24, DNL::MonthsShort, 3, 3, kWhySvAbbreviations},
    {24, DNL::MonthsShort, 7, 11, kWhySvAbbreviations},
    {24, DNL::DaysShort, 4, 4, "sv Thursday abbreviated tor, ICU tors"},
    {31, DNL::Months, 0, 11, "vi months in words (Tháng Ba), ICU's in figures (tháng 3)"},
    {31, DNL::MonthsShort, 0, 11, "vi short months Tháng 3, ICU thg 3"},
    {31, DNL::DaysShort, 1, 6, "vi short days T2, ICU Th 2"},
};

TEST(LocaleDateNames, AgainstIcu) {
    int compared = 0, equal = 0, different = 0;
    // Counts the hits for each table entry by its index; by_reason counts the same hits by their
    // text.
    std::map<size_t, int> used;
    std::map<std::string, int> by_reason;
    for (Int32 code = 0; code < 36; ++code) {
        // The status must start as a success value, because ICU functions do nothing when handed
        // one that already holds an error.
        UErrorCode status = U_ZERO_ERROR;
        const icu::DateFormatSymbols symbols(icu::Locale(IcuLocaleOfDateNameCode(code)), status);
        // U_SUCCESS also accepts ICU's warnings, such as the one for falling back to a parent
        // locale. Only real errors end the test.
        ASSERT_TRUE(U_SUCCESS(status)) << IcuLocaleOfDateNameCode(code);
        const MonthDayNames names = LoadDateNamesForTest(code);
        for (DateNameList list : kAllDateNameLists) {
            // ICU keeps one form for use inside a date and one for a name standing alone, and in
            // some languages they differ. German March has März and Mär: the Mär of code 27 agrees
            // with ICU, while the Mrz of code 8 matches neither and is listed.
            const auto format = IcuNames(symbols, list, icu::DateFormatSymbols::FORMAT);
            const auto standalone = IcuNames(symbols, list, icu::DateFormatSymbols::STANDALONE);
            const auto& ours = DateNameListOf(names, list);
            // Both sizes are checked first, since the loop below uses one index for all three
            // lists.
            ASSERT_EQ(format.size(), ours.size());
            ASSERT_EQ(standalone.size(), ours.size());
            for (size_t i = 0; i < ours.size(); ++i) {
                ++compared;
                // Either grammatical context of ICU counts as agreement.
                if (ours[i] == format[i] || ours[i] == standalone[i]) {
                    ++equal;
                    continue;
                }
                ++different;
                // One past the last entry stands for "not listed" until a match is found.
                size_t found = std::size(kDateNameDifferences);
                // The first matching entry takes the hit. Ranges for the same code and list must
                // therefore not overlap, or the later entry would come up short in the final
                // count.
                for (size_t d = 0; d < std::size(kDateNameDifferences); ++d) {
                    const auto& diff = kDateNameDifferences[d];
                    if (diff.code == code && diff.list == list && diff.first <= static_cast<int>(i) &&
                        static_cast<int>(i) <= diff.last) {
                        found = d;
                        break;
                    }
                }
                if (found == std::size(kDateNameDifferences)) {
                    // An unlisted difference does not stop the run, so one run reports all of them
                    // with both ICU forms.
                    ADD_FAILURE() << "code " << code << " (" << IcuLocaleOfDateNameCode(code) << ") "
                                  << DateNameListName(list) << "[" << i << "]: \"" << ours[i]
                                  << "\", ICU \"" << format[i] << "\" / \"" << standalone[i] << "\"";
                } else {
                    ++used[found];
                    ++by_reason[kDateNameDifferences[found].why];
                }
            }
        }
    }
    for (size_t d = 0; d < std::size(kDateNameDifferences); ++d) {
        const auto& diff = kDateNameDifferences[d];
        // Every index in a range must have differed, not just one: an entry for 5 to 8 needs 4
        // hits. An entry that was never hit reads as 0 here, because the map creates missing keys
        // with that value, and so fails too.
        EXPECT_EQ(used[d], diff.last - diff.first + 1)
            << "listed difference no longer found: code " << diff.code << " " << DateNameListName(diff.list) << "["
            << diff.first << ".." << diff.last << "]";
    }
    // A code has 12 + 12 + 7 + 7 = 38 names, which makes 1368 for 36 codes. The total shows that
    // no list was passed over.
    EXPECT_EQ(compared, 36 * 38);
    std::string summary = "36 language codes, " + std::to_string(compared) + " names compared, " +
                          std::to_string(equal) + " equal, " + std::to_string(different) + " different";
    // The map is ordered by its keys, so the reasons appear sorted by text and not by count.
    for (const auto& reason : by_reason) summary += "\n  " + std::to_string(reason.second) + ": " + reason.first;
    // The property goes into the test report file when one is written; the print shows the same
    // text on the console.
    RecordProperty("summary", summary);
    std::printf("%s\n", summary.c_str());
}

}  // namespace
}  // namespace kzr::Common

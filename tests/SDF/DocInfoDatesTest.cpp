// PDF date strings: the lenient parser against a table of its cases, and
// well-formed dates against python3's datetime.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/PDFDate.h"
#include "SDF/DocInfoDates.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Str.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::SDF {
namespace {

// Parses the text into a date that starts out as PDFDate::NoTime. The parser leaves the address of
// the parsed Str in mp_source; that Str is local and ends with this call, so the pointer is
// checked here, and callers read just the numbers and m_ut.
PDFDate ParseText(const std::string& text) {
    Str str(reinterpret_cast<const UInt8*>(text.data()), UInt32(text.size()));
    PDFDate date{PDFDate::NoTime{}};
    ParsePDFDate(date, &str);
    EXPECT_EQ(date.mp_source, &str);
    return date;
}

// One text and the fields expected from it. A ut of 0 means that no time zone was taken from the
// text, as for "D:1999" or for a zone that starts with 'X'.
struct DateCase {
    const char* text;
    int year, month, day, hour, minute, second;
    char ut;
    int ut_hour, ut_minutes;
};

TEST(PDFDate, TableOfCases) {
    // Fields that are missing, or that follow an unreadable one, keep month 1, day 1 and time 0. A
    // zone hour without its quote keeps the sign but counts as 0 ("+05"), and ranges are not
    // checked: month 13 and day 45 come back as read. A byte counts as its code less 48: '~' gives
    // 78, so "2~~~" is 2000 + 78 * 111 = 10658; two 0xFF bytes give 10 * 207 + 207 = 2277, which
    // is 229 in eight bits.
    const DateCase cases[] = {
        {"D:20230415103000+05'30'", 2023, 4, 15, 10, 30, 0, '+', 5, 30},
        {"D:20230415103000Z", 2023, 4, 15, 10, 30, 0, 'Z', 0, 0},
        {"D:20230415103000z", 2023, 4, 15, 10, 30, 0, 'Z', 0, 0},
        {"D:20230415103000+05", 2023, 4, 15, 10, 30, 0, '+', 0, 0},
        {"D:20230415103000-08'00", 2023, 4, 15, 10, 30, 0, '-', 8, 0},
        {"D:1999", 1999, 1, 1, 0, 0, 0, 0, 0, 0},
        {"20230415", 2023, 4, 15, 0, 0, 0, 0, 0, 0},
        {"d:20230415", 2023, 4, 15, 0, 0, 0, 0, 0, 0},
        {"D:2023x415", 2023, 1, 1, 0, 0, 0, 0, 0, 0},
        {"D:20231345", 2023, 13, 45, 0, 0, 0, 0, 0, 0},
        {"D:20230415103000X05'30'", 2023, 4, 15, 10, 30, 0, 0, 0, 0},
        // Bytes that are no digits count by their code and wrap in the width.
        {"D:2~~~0415", 2 * 1000 + 78 * 111, 4, 15, 0, 0, 0, 0, 0, 0},
        {"D:20230415\xff\xff", 2023, 4, 15, UInt8(10 * 207 + 207), 0, 0, 0, 0, 0},
    };
    for (const DateCase& c : cases) {
        const PDFDate d = ParseText(c.text);
        EXPECT_EQ(d.m_year, UInt16(c.year)) << c.text;
        EXPECT_EQ(d.m_month, c.month) << c.text;
        EXPECT_EQ(d.m_day, c.day) << c.text;
        EXPECT_EQ(d.m_hour, c.hour) << c.text;
        EXPECT_EQ(d.m_minute, c.minute) << c.text;
        EXPECT_EQ(d.m_second, c.second) << c.text;
        EXPECT_EQ(d.m_ut, c.ut) << c.text;
        EXPECT_EQ(d.m_ut_hour, c.ut_hour) << c.text;
        EXPECT_EQ(d.m_ut_minutes, c.ut_minutes) << c.text;
    }
}

TEST(PDFDate, TooShortOrNotADateGivesNow) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // A year needs four characters, the first of them a digit: "D:x2023" falls back to the current
    // time, while "D:2~~~0415" in the table above is parsed.
    for (const char* text : {"D:123", "D:", "abc", "D:x2023"}) {
        const PDFDate d = ParseText(text);
        EXPECT_EQ(d.m_ut, 'Z') << text;
        EXPECT_EQ(d.m_year, utc.tm_year + 1900) << text;
    }
}

TEST(PDFDate, InformationDictionaryEntries) {
    Dict info;
    info.Put(Name("CreationDate"), new Str(reinterpret_cast<const UInt8*>("D:20010203"), 10));
    const PDFDate created = GetCreationDate(&info);
    EXPECT_EQ(created.m_year, 2001);
    EXPECT_EQ(created.m_day, 3);
    const PDFDate modified = GetModDate(&info);
    // /ModDate is absent here. An absent entry gives an empty date with year 0 and no source, not
    // the current time that an unreadable text gives.
    EXPECT_EQ(modified.m_year, 0);
    EXPECT_EQ(modified.m_month, 1);
    EXPECT_EQ(modified.m_day, 1);
    EXPECT_EQ(modified.mp_source, nullptr);
}

TEST(PDFDate, WellFormedDatesAgreeWithPythonDatetime) {
    KZR_REQUIRE_TOOL("python3");
    const std::string python = support::Python();
    const std::vector<std::string> texts = {"D:20230415103000+05'30'", "D:19991231235959-11'45'",
                                            "D:20000229000000Z", "D:21001001120000+00'00'"};
    // Here s holds the 14 digits after "D:" and z the zone, whose quotes are dropped for %z:
    // "+05'30'" becomes "+0530", 330 minutes, printed as 5 30. The offset is made absolute first,
    // so the sign is not compared.
    std::string script =
        "import datetime,sys\n"
        "for t in sys.argv[1:]:\n"
        "    s=t[2:16]; z=t[16:]\n"
        "    d=datetime.datetime.strptime(s,'%Y%m%d%H%M%S')\n"
        "    if z!='Z': z=z.replace(\"'\",'')\n"
        "    off=datetime.datetime.strptime(z,'%z').utcoffset() if z!='Z' else datetime.timedelta(0)\n"
        "    m=int(abs(off.total_seconds())//60)\n"
        "    print(d.year,d.month,d.day,d.hour,d.minute,d.second,m//60,m%60)\n";
    std::vector<std::string> argv{python, "-c", script};
    argv.insert(argv.end(), texts.begin(), texts.end());
    const support::CommandResult r = support::RunCommand(argv);
    ASSERT_EQ(r.status, 0) << r.output;
    std::string expected;
    for (const std::string& t : texts) {
        const PDFDate d = ParseText(t);
        expected += std::to_string(d.m_year) + " " + std::to_string(d.m_month) + " " + std::to_string(d.m_day) +
                    " " + std::to_string(d.m_hour) + " " + std::to_string(d.m_minute) + " " +
                    std::to_string(d.m_second) + " " + std::to_string(d.m_ut_hour) + " " +
                    std::to_string(d.m_ut_minutes) + "\n";
    }
    EXPECT_EQ(r.output, expected);
}

}  // namespace
}  // namespace kzr::SDF

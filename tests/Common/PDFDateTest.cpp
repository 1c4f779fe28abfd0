/*
 * Checks how NormalizeParsedDate turns a PDFDate into a NormalizedDate. One test sets the zone
 * fields by hand, so it can try pairs without any date text; the other takes text through Parse
 * first and then normalizes the result.
 */
#include "Common/PDFDate.h"

#include <gtest/gtest.h>

#include <string>

namespace kzr {
namespace {

PDFDate ParsedFrom(const std::string& text) {
    PDFDate date{PDFDate::NoTime{}};
    date.Parse(reinterpret_cast<const UInt8*>(text.data()), UInt32(text.size()), nullptr);
    return date;
}

// Hour and minutes are capped separately, with no carry: 7:75 becomes 7:59, not 8:15, and 30:00
// becomes 23:00. A sign of 0 comes with a zero offset, so 'Z' drops the 5:30 it was given.
TEST(PDFDateTest, NormalizedZoneHasASignAndStaysInTheDay) {
    const struct {
        char relation;
        int hour, minutes;
        int sign, out_hour, out_minutes;
    } cases[] = {
        {'+', 5, 30, 1, 5, 30},
        {'-', 5, 30, -1, 5, 30},
        {'+', 0, 0, 0, 0, 0},  // +00:00 is universal time
        {'-', 0, 45, -1, 0, 45},
        {'+', 30, 0, 1, 23, 0},
        {'-', 7, 75, -1, 7, 59},
        {'+', 255, 255, 1, 23, 59},
        {'Z', 5, 30, 0, 0, 0},  // no zone without a sign
        {0, 3, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The cast prints the character's code, which keeps the row whose relation is 0 readable
        // in a failure message.
        SCOPED_TRACE(testing::Message() << int(c.relation) << ' ' << c.hour << ':' << c.minutes);
        PDFDate parsed{PDFDate::NoTime{}};
        parsed.m_ut = c.relation;
        parsed.m_ut_hour = UInt8(c.hour);
        parsed.m_ut_minutes = UInt8(c.minutes);
        const NormalizedDate date = NormalizeParsedDate(parsed);
        EXPECT_EQ(date.ut_sign, c.sign);
        EXPECT_EQ(date.ut_hour, c.out_hour);
        EXPECT_EQ(date.ut_minutes, c.out_minutes);
    }
}

TEST(PDFDateTest, NormalizedDateKeepsTheParsedCalendar) {
    // The lenient reader keeps out-of-range fields; only the zone is fitted.
    const NormalizedDate date = NormalizeParsedDate(ParsedFrom("D:20241399306199+30'99'"));
    EXPECT_EQ(date.year, 2024);
    EXPECT_EQ(date.month, 13);
    EXPECT_EQ(date.day, 99);
    EXPECT_EQ(date.hour, 30);
    EXPECT_EQ(date.minute, 61);
    EXPECT_EQ(date.second, 99);
    EXPECT_EQ(date.ut_sign, 1);
    EXPECT_EQ(date.ut_hour, 23);
    EXPECT_EQ(date.ut_minutes, 59);

    // Z with no digits after it gives sign 0, and the seconds just before it are still read.
    const NormalizedDate zulu = NormalizeParsedDate(ParsedFrom("D:19991231235958Z"));
    EXPECT_EQ(zulu.second, 58);
    EXPECT_EQ(zulu.ut_sign, 0);
}

}  // namespace
}  // namespace kzr

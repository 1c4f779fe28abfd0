/*
 * Turns the bytes of a PDF date string into a PDFDate record and prepares such a record for
 * writing. Parse starts from the defaults and moves one pointer through the string, so a string
 * that ends early keeps the defaults for the rest, while input without a usable year takes the
 * current time. NormalizeParsedDate then limits the zone only.
 */
#include "Common/PDFDate.h"

#include <algorithm>
#include <ctime>

#include "Common/Exception.h"

namespace kzr {

namespace {

// A field's value from its bytes: each counts as its code minus '0'.
int Digits(const UInt8* p, int count) {
    // '7' counts 7 but 'A' counts 17, so "1A" reads as 27; "0/" gives -1, which the mask of a byte
    // field turns into 255.
    int value = 0;
    for (int i = 0; i < count; ++i) value = value * 10 + (int(p[i]) - '0');
    return value;
}

bool IsDigit(UInt8 c) { return c >= '0' && c <= '9'; }

}  // namespace

PDFDate::PDFDate() { SetCurrentTime(); }

void PDFDate::SetCurrentTime() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (now == std::time_t(-1) || !gmtime_r(&now, &utc)) {
        Common::ReportText({"false", __LINE__, "Common/PDFDate", "SetCurrentTime"},
                           "could not convert calendar time to UTC time");
    }
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 mean January 2024.
    const long year = long(utc.tm_year) + 1900;
    if (year < 1400 || year > 10000) {
        Common::ReportText({"false", __LINE__, "Common/PDFDate", "SetCurrentTime"},
                           "Year is out of valid range: 1400..10000");
    }
    m_year = UInt16(year);
    m_month = UInt8(utc.tm_mon + 1);
    m_day = UInt8(utc.tm_mday);
    m_hour = UInt8(utc.tm_hour);
    m_minute = UInt8(utc.tm_min);
    m_second = UInt8(utc.tm_sec);
    m_ut = 'Z';
    m_ut_hour = 0;
    m_ut_minutes = 0;
}

void PDFDate::Parse(const UInt8* bytes, UInt32 size, const void* source) {
    *this = PDFDate(NoTime{});
    // Set after the reset, which clears it; SetCurrentTime leaves it alone, so the source is kept
    // even for an unusable string.
    mp_source = source;
    if (!bytes || size <= 3) {
        SetCurrentTime();
        return;
    }
    const UInt8* p = bytes;
    const UInt8* const end = bytes + size;
    if (*p == 'D' || *p == 'd') {
        ++p;
        if (p < end && *p == ':') ++p;
    }
    if (end - p < 4 || !IsDigit(*p)) {
        SetCurrentTime();
        return;
    }
    // Values wrap in the field's width, as the record keeps them.
    m_year = UInt16(Digits(p, 4) & 0xFFFF);
    p += 4;
    // A refusal leaves out and p untouched: "D:2024" ends as 1 January 2024, 00:00:00, without a
    // zone.
    const auto field = [&](UInt8& out, bool first_digit) {
        if (end - p < 2 || (first_digit && !IsDigit(*p))) return false;
        out = UInt8(Digits(p, 2) & 0xFF);
        p += 2;
        return true;
    };
    if (!field(m_month, true) || !field(m_day, true) || !field(m_hour, false) || !field(m_minute, false) ||
        !field(m_second, false)) {
        return;
    }
    if (p >= end) return;
    const UInt8 relation = *p++;
    if (relation == '+' || relation == '-') {
        m_ut = char(relation);
    } else if (relation == 'Z' || relation == 'z') {
        m_ut = 'Z';
    } else {
        return;
    }
    // Zone hours need a third byte after them (normally the apostrophe).
    if (end - p < 3) return;
    // For "+05'30'" this takes 5 and steps over the apostrophe to 30; a bare "+05" has already
    // returned with zone hours 0.
    m_ut_hour = UInt8(Digits(p, 2) & 0xFF);
    p += 3;
    if (end - p < 2) return;
    m_ut_minutes = UInt8(Digits(p, 2) & 0xFF);
}

NormalizedDate NormalizeParsedDate(const PDFDate& parsed) noexcept {
    NormalizedDate date;
    date.year = parsed.m_year;
    date.month = parsed.m_month;
    date.day = parsed.m_day;
    date.hour = parsed.m_hour;
    date.minute = parsed.m_minute;
    date.second = parsed.m_second;
    date.ut_sign = parsed.m_ut == '+' ? 1 : parsed.m_ut == '-' ? -1 : 0;
    date.ut_hour = std::clamp<int>(parsed.m_ut_hour, 0, 23);
    date.ut_minutes = std::clamp<int>(parsed.m_ut_minutes, 0, 59);
    // Tested after the clamping. The next line also drops hours read after a 'Z', as in "Z05'30'".
    if (date.ut_hour == 0 && date.ut_minutes == 0) date.ut_sign = 0;
    if (date.ut_sign == 0) date.ut_hour = date.ut_minutes = 0;
    return date;
}

}  // namespace kzr

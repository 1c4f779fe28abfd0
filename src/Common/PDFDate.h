#pragma once
// kzr::PDFDate: the broken-down form of a PDF date string
// ("D:YYYYMMDDHHmmSSOHH'mm'"). The parser is lenient: a string too short or
// not starting with a digit gives the current universal time, one cut short
// the fields read so far. Field bytes after the first are not validated and
// no range is checked: each field keeps its value in its width, so a byte
// that is no digit gives a strange but defined number.
#include "Common/Types.h"

namespace kzr {

struct PDFDate {
    // The defaults, then the current universal time.
    PDFDate();
    // The defaults only (year 0, 1 January, no zone).
    struct NoTime {};
    explicit PDFDate(NoTime) noexcept {}

    // Year to second of now, relation 'Z'. Fails ("could not convert
    // calendar time to UTC time", "Year is out of valid range: 1400..10000").
    void SetCurrentTime();
    // Reads the bytes of a date string; source is remembered, not owned.
    void Parse(const UInt8* bytes, UInt32 size, const void* source);

    UInt16 m_year = 0;
    UInt8 m_month = 1;
    UInt8 m_day = 1;
    UInt8 m_hour = 0;
    UInt8 m_minute = 0;
    UInt8 m_second = 0;
    // '+', '-', 'Z', or 0 when not given.
    char m_ut = 0;
    UInt8 m_ut_hour = 0;
    UInt8 m_ut_minutes = 0;
    // The string object the date was read from, or null.
    const void* mp_source = nullptr;
};

// A parsed date made fit for writing: the zone as a sign (1 ahead of
// universal time, -1 behind, 0 universal or not given) and a zone clamped
// to 23 hours 59 minutes. A signed zone of 00:00 is universal time, and
// universal time carries no zone.
struct NormalizedDate {
    int year = 0;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int ut_sign = 0;
    int ut_hour = 0;
    int ut_minutes = 0;
};

// The calendar fields are copied as parsed.
NormalizedDate NormalizeParsedDate(const PDFDate& parsed) noexcept;

}  // namespace kzr

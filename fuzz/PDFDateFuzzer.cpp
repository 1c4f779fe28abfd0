// Fuzz target for PDF date strings: the lenient parser of string objects
// (ParsePDFDate, and the information dictionary's CreationDate and ModDate)
// and the converter's strict reader (ParseDocInfoDate) with its W3C text.
// Contract: every call returns (no exception, no sanitizer report) in time
// linear in the input. Asserted: the lenient record names its source
// object; a text too short or not starting with a digit gives the current
// time (relation Z, a year from 1400 to 10000); where the strict reader
// accepts a full date (four to fourteen digits), the lenient one reads the
// same fields and relation; the W3C text stays within its 25 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/PDFDate.h"
#include "SDF/Dict.h"
#include "SDF/DocInfoDates.h"
#include "SDF/Name.h"
#include "SDF/Str.h"
#include "Tesselink/DocumentOutline.h"

namespace {

bool PDFDateFuzzIsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

void PDFDateFuzzCheckW3C(const kzr::PDFDate& date) {
    if (kzr::tesselink::W3CDateText(date).size() > 25) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const kzr::UInt32 count = static_cast<kzr::UInt32>(size);
    kzr::SDF::Str* str = new kzr::SDF::Str(data, count);
    kzr::SDF::Dict info;
    info.Put(kzr::SDF::Name("CreationDate"), str);

    kzr::PDFDate lenient{kzr::PDFDate::NoTime{}};
    kzr::SDF::ParsePDFDate(lenient, str);
    if (lenient.mp_source != str) std::abort();
    if (lenient.m_ut != 0 && lenient.m_ut != '+' && lenient.m_ut != '-' && lenient.m_ut != 'Z') std::abort();
    PDFDateFuzzCheckW3C(lenient);

    // Where the digits start, after the optional D or d and colon.
    std::size_t at = 0;
    if (size > 0 && (data[0] == 'D' || data[0] == 'd')) {
        at = 1;
        if (size > 1 && data[1] == ':') at = 2;
    }
    const bool now = size <= 3 || size - at < 4 || !PDFDateFuzzIsDigit(data[at]);
    if (now && (lenient.m_ut != 'Z' || lenient.m_year < 1400 || lenient.m_year > 10000)) std::abort();

    const kzr::PDFDate created = kzr::SDF::GetCreationDate(&info);
    if (created.mp_source != str || created.m_year != lenient.m_year || created.m_month != lenient.m_month) {
        if (!now) std::abort();  // the current time may have moved on
    }
    const kzr::PDFDate modified = kzr::SDF::GetModDate(&info);
    if (modified.mp_source != nullptr || modified.m_year != 0) std::abort();

    kzr::PDFDate strict{kzr::PDFDate::NoTime{}};
    if (kzr::tesselink::ParseDocInfoDate(data, count, strict)) {
        PDFDateFuzzCheckW3C(strict);
        std::size_t digits = 0;
        const std::size_t from = size >= 2 && data[0] == 'D' && data[1] == ':' ? 2 : 0;
        while (from + digits < size && PDFDateFuzzIsDigit(data[from + digits])) ++digits;
        if (digits == 14 && (from == 2 || !(data[0] == 'D' || data[0] == 'd'))) {
            if (strict.m_year != lenient.m_year || strict.m_month != lenient.m_month ||
                strict.m_day != lenient.m_day || strict.m_hour != lenient.m_hour ||
                strict.m_minute != lenient.m_minute || strict.m_second != lenient.m_second) {
                std::abort();
            }
            if (from + 14 < size && strict.m_ut != lenient.m_ut) std::abort();
        }
    }
    return 0;
}

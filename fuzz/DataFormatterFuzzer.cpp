// Fuzz target for the data formatter: any format code, any value text, any
// value kind and locale name.
// Input: byte 0 picks the value kind (1 number, 2 date, 5 text, else the
// byte itself), byte 1 the locale; the rest is the code, a 0 byte, then the
// value text (a code alone gets a few fixed values).
// Contract: Format returns, or throws kzr::Common::Exception or (a date
// outside the calendar) std::out_of_range; no sanitizer report, no hang.
// One formatter is kept across inputs so that cached programs run again; its
// cache is emptied now and then so that it stays small.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "Common/DataFormatter.h"
#include "Common/Exception.h"

namespace {

kzr::Int32 DataFormatterFuzzKind(std::uint8_t byte) {
    switch (byte & 7) {
        case 0: case 1: case 2: return 1;
        case 3: case 4: return 2;
        case 5: return 5;
        case 6: return 3;
        default: return static_cast<kzr::Int32>(static_cast<std::int8_t>(byte));
    }
}

const char* DataFormatterFuzzLocale(std::uint8_t byte) {
    static const char* const kLocales[] = {"", "", "", "", "en-US", "de-DE", "de-CH", "fr", "ja-JP", "zh-TW",
                                           "nn-NO", "x", "DE-de", "pt-BR", "ru", "\xC3\xA9\xC3\xA9"};
    return kLocales[byte & 15];
}

void DataFormatterFuzzOne(kzr::Common::DataFormatter& formatter, const std::string& value, kzr::Int32 kind,
                          const std::string& code, const char* locale) {
    try {
        (void)formatter.Format(value, kind, code, locale);
    } catch (const kzr::Common::Exception&) {
    } catch (const std::out_of_range&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kzr::Common::DataFormatter formatter;
    if (size < 2 || size > 8192) return 0;
    const kzr::Int32 kind = DataFormatterFuzzKind(data[0]);
    const char* locale = DataFormatterFuzzLocale(data[1]);
    const char* rest = reinterpret_cast<const char*>(data + 2);
    const std::size_t rest_size = size - 2;
    const void* zero = std::memchr(rest, 0, rest_size);
    if (formatter.m_cache.size() > 256) formatter.m_cache.clear();
    if (zero) {
        const std::size_t code_size = static_cast<const char*>(zero) - rest;
        const std::string code(rest, code_size);
        const std::string value(rest + code_size + 1, rest_size - code_size - 1);
        DataFormatterFuzzOne(formatter, value, kind, code, locale);
        return 0;
    }
    const std::string code(rest, rest_size);
    static const char* const kValues[] = {"0", "-1234.5678", "45366.6045138889", "1e308", "-0", "nan",
                                          "inf", "abc", "0.5", "1e-300"};
    for (const char* value : kValues) DataFormatterFuzzOne(formatter, value, kind, code, locale);
    return 0;
}

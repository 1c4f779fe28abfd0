// Fuzz target for the XML text helpers: reference resolution and escaping of
// untrusted bytes, and the XML forms of a Unicode string built from the same
// bytes taken as UTF-16 units.
// Contract: returns normally for every input (none of these helpers throws
// for bad text); no sanitizer report; time linear in the input, capped at
// 64 KiB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/StringRef.h"
#include "Common/UString.h"
#include "Common/XMLUtils.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool HasDisallowedControl(kzr::StringRef text) {
    for (kzr::UInt32 i = 0; i < text.size(); ++i)
        if (text[i] < 0x20 && text[i] != '\t' && text[i] != '\n' && text[i] != '\r') return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const kzr::StringRef text(reinterpret_cast<const char*>(data), static_cast<kzr::UInt32>(size));

    const std::string unescaped = kzr::XMLUnescape(text);
    Check(unescaped.size() <= text.size());  // a reference is never shorter than its bytes

    const std::string escaped = kzr::XMLEscape(text);
    Check(escaped.find_first_of("<>\"") == std::string::npos);
    const std::string attribute = kzr::XMLEscapeAttribute(text);
    Check(attribute.find_first_of("<>\"\t\r\n") == std::string::npos);
    if (!HasDisallowedControl(text)) {
        Check(kzr::XMLUnescape(escaped) == text.ToString());
        if (text.Find("\r\n") == kzr::StringRef::npos) Check(kzr::XMLUnescape(attribute) == text.ToString());
    }

    // The same bytes as native UTF-16 units.
    std::basic_string<kzr::Unicode> units(size / 2, 0);
    if (!units.empty()) std::memcpy(&units[0], data, units.size() * 2);
    const kzr::UString string(units.data(), static_cast<int>(units.size()));
    const std::string utf8 = kzr::ConvertUStringToUTF8(string);
    Check(!HasDisallowedControl(utf8));
    Check(kzr::UString(kzr::StringRef(utf8)).GetLength() <= string.GetLength());  // valid UTF-8
    const std::string ascii = kzr::ConvertUStringToUTF16XML(string);
    for (char c : ascii) Check(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
    for (const kzr::Unicode unit : units) (void)kzr::IsPrintableUnit(unit);
    return 0;
}

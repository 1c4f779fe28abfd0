// Fuzz target for the page-model engine's code-page conversion through ICU:
// a code page picked by the first byte (from a list, or a name taken from the
// input), its bytes converted to 16-bit text, and 16-bit text converted back
// with characters the code page lacks written through the escape callback
// (with escape texts from the input now and then).
// Contract: returns normally; no sanitizer report; output within its
// buffers; time linear in the input (capped at 64 KiB).
// Traps when a conversion result is not terminated within the conversion
// buffer or a from-Unicode result overruns its buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "PageModel/VqnStatus.h"
#include "PageModel/VqnString.h"

using namespace kzr::PageModel;

namespace {

const char* const kCodePages[] = {
    "windows-1252", "gb2312", "Shift_JIS", "UTF-8",   "ISO-8859-1", "EUC-JP",    "Big5",
    "UTF-16BE",     "ibm-037", "ISO-2022-JP", "GB18030", "UTF-7",   "UTF8",      "",
    "windows-1251", "KOI8-R",  "EUC-KR",    "SCSU",    "x-no-such-page", "HZ",   "ISO-2022-KR",
    "windows-874",  "BOCU-1",  "IMAP-mailbox-name", "UTF-32LE", "macintosh", "ibm-1390", "LMBCS-1",
};
constexpr std::size_t kCodePageCount = sizeof kCodePages / sizeof kCodePages[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 65536) return 0;
    const std::uint8_t pick = data[0];
    const std::uint8_t options = data[1];
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    std::size_t length = size - 2;

    std::string name;
    if (pick < 0xF0) {
        name = kCodePages[pick % kCodePageCount];
    } else {
        // A name made of input bytes, up to the first zero or 24 bytes.
        const std::size_t take = std::min<std::size_t>(length, pick - 0xEF + 8);
        name.assign(bytes, strnlen(bytes, take));
        bytes += take;
        length -= take;
    }
    if (options & 0x80) {
        const std::size_t take = std::min<std::size_t>(length, options & 0x0F);
        const std::string start(bytes, strnlen(bytes, take));
        vqnSetEscapeTexts(start.c_str(), (options & 0x10) ? ";" : "", (options & 0x20) != 0);
        bytes += take;
        length -= take;
    } else {
        vqnSetEscapeTexts("", "", false);
    }

    if (vqnSetEncoding(name.c_str()) != 0) {
        vqnCloseEncoding();
        return 0;
    }
    const std::uint16_t* converted = vqnConvertToIstr(bytes, length);
    std::vector<std::uint16_t> units;
    if (converted) {
        const std::size_t n = istrlen(converted);
        if (n >= 65536) __builtin_trap();
        units.assign(converted, converted + n);
    }
    // Also the raw bytes as 16-bit units: lone surrogates and unassigned
    // characters reach the escape callback.
    for (std::size_t i = 0; i + 1 < length && units.size() < 8192; i += 2)
        units.push_back(static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes[i]) << 8) |
                                                   static_cast<std::uint8_t>(bytes[i + 1])));
    const std::size_t dstSize = (options & 0x40) ? units.size() + 1 : units.size() * 64 + 64;
    std::vector<char> dst(dstSize + 1, '\x7F');
    const std::int64_t written = vqnConvertFromIstr(dst.data(), dstSize, units.data(), units.size());
    if (written >= static_cast<std::int64_t>(dstSize) || dst[dstSize] != '\x7F') __builtin_trap();
    vqnCloseEncoding();
    vqnClearError();
    return 0;
}

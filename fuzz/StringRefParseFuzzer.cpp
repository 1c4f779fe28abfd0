// Fuzz target for the string-view parsers and decoders that read untrusted
// text: the number and boolean parsers, Base64 and percent decoding, code
// points, case-insensitive comparison and case mapping, the formatter's
// locale names, and the edit distance.
// Contract: returns normally, except that Base64 decoding, the code-point
// operations and case mapping may throw kzr::Common::Exception (for malformed
// UTF-8 its subclass kzr::Uni::UnicodeException), caught here; no sanitizer
// report; no parser writes its out-parameter on failure or reads past the view;
// time and memory bounded by the 4 KiB input cap (the edit distance is
// quadratic).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Common/FormatterLocale.h"
#include "Common/StringRef.h"
#include "Common/StringStream.h"

namespace {

using kzr::StringRef;
using kzr::UInt32;

void Check(bool ok) {
    if (!ok) std::abort();
}

void FuzzNumbers(StringRef text) {
    const UInt32 untouched = 0xA5A5A5A5u;
    UInt32 u = untouched;
    if (!text.ToUInt(u)) Check(u == untouched);
    u = untouched;
    if (!text.ToUIntFromHex(u)) Check(u == untouched);
    kzr::Int32 i = static_cast<kzr::Int32>(untouched);
    if (!text.ToInt(i)) Check(i == static_cast<kzr::Int32>(untouched));
    i = static_cast<kzr::Int32>(untouched);
    if (!text.ToIntFromHex(i)) Check(i == static_cast<kzr::Int32>(untouched));
    double d = 0;
    text.ToDouble(d);

    StringRef rest = text;
    if (rest.ConsumeUInt(u)) Check(rest.size() < text.size() && rest.end() == text.end());
    else Check(rest.size() == text.size());
    rest = text;
    if (rest.ConsumeDouble(d)) Check(rest.size() < text.size() && rest.end() == text.end());
    else Check(rest.size() == text.size());
}

void FuzzDecoders(StringRef text) {
    {
        kzr::FlexStringStream<32> stream;
        stream.Write("p");
        try {
            const StringRef bytes = text.Base64Decoded(stream);
            // At most 3 bytes for every 4 of text, appended after what was there.
            Check(static_cast<std::uint64_t>(bytes.size()) * 4 <= static_cast<std::uint64_t>(text.size()) * 3 + 3);
            Check(stream.size() == 1 + bytes.size());
        } catch (const kzr::Common::Exception&) {
        }
    }
    {
        kzr::StdStringStream stream;
        const StringRef bytes = text.PercentDecoded(stream);
        Check(bytes.size() <= text.size());
        if (!bytes.empty() && !text.Contains('%')) Check(bytes == text);
    }
}

void FuzzCodePoints(StringRef text) {
    bool flag = false;
    text.ToBool(flag);
    // Equal bytes at another address are equal in any case; the order of
    // the operands does not matter.
    const std::string copy = text.ToString();
    Check(text.EqualsIgnoreCase(copy));
    const StringRef a = text.SubStr(0, text.size() / 2);
    const StringRef b = text.SubStr(text.size() / 2, text.size() / 2);
    Check(a.EqualsIgnoreCase(b) == b.EqualsIgnoreCase(a));
    try {
        StringRef forward = text;
        UInt32 code_point = 0;
        while (forward.ConsumeCodePoint(code_point) != 0) Check(code_point <= 0x10FFFF);
    } catch (const kzr::Common::Exception&) {
    }
    try {
        StringRef backward = text;
        while (!backward.empty()) {
            const UInt32 before = backward.size();
            Check(backward.ConsumeCodePointBack() <= 0x10FFFF);
            if (backward.size() == before) break;  // a cut-off sequence at the end
            Check(backward.data() == text.data());
        }
    } catch (const kzr::Common::Exception&) {
    }
    try {
        const auto at = text.CodePointAt(text.size() > 0 ? text[0] % 8 : 0);
        Check(at.second <= text.size());
    } catch (const kzr::Common::Exception&) {
    }
    try {
        kzr::FlexStringStream<16> lower, upper;
        // At most 4 bytes for each code point, and a code point has at least one.
        Check(text.ToLower(lower).size() <= static_cast<std::uint64_t>(text.size()) * 4);
        Check(text.ToUpper(upper).size() <= static_cast<std::uint64_t>(text.size()) * 4);
        const kzr::Int32 locale = kzr::Common::LocaleIndexFromName(text);
        Check(locale >= 0 && locale <= 35);
    } catch (const kzr::Common::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const StringRef text(reinterpret_cast<const char*>(data), static_cast<UInt32>(size));
    FuzzNumbers(text);
    FuzzDecoders(text);
    FuzzCodePoints(text);

    // The edit distance of the two halves is symmetric and bounded by the sizes.
    const StringRef a = text.SubStr(0, text.size() / 2);
    const StringRef b = text.SubStr(text.size() / 2);
    for (bool substitute : {false, true}) {
        const UInt32 ab = a.EditDistance(b, substitute);
        Check(ab == b.EditDistance(a, substitute));
        Check(ab <= a.size() + b.size());
    }
    return 0;
}

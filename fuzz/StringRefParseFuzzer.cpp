// Fuzz target for the string-view parsers and decoders that read untrusted
// text: the number parsers, Base64 and percent decoding, and the edit distance.
// Contract: returns normally, except that Base64Decoded may throw
// kzr::Common::Exception for text it cannot decode (caught here); no sanitizer
// report; no parser writes its out-parameter on failure or reads past the view;
// time and memory bounded by the 4 KiB input cap (the edit distance is
// quadratic).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/Exception.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const StringRef text(reinterpret_cast<const char*>(data), static_cast<UInt32>(size));
    FuzzNumbers(text);
    FuzzDecoders(text);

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

#include "SDF/HeaderScan.h"

#include <string>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Filters/FilterReader.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {
namespace {

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Consumes a non-empty run of bytes of the class starting at `at`; false
// (with `at` at the failing byte) when the run is empty.
template <class Pred>
bool Run(const unsigned char* bytes, UInt32 size, UInt32& at, Pred pred) {
    const UInt32 begin = at;
    while (at < size && pred(bytes[at])) ++at;
    return at != begin;
}

}  // namespace

HeaderMatch FindHeader(const unsigned char* bytes, UInt32 size, UInt32 max_length) {
    HeaderMatch match;
    UInt32 i = 0;
    while (i < size) {
        if (bytes[i] != '%') {
            ++i;
            continue;
        }
        UInt32 at = i + 1;
        const bool ok = Run(bytes, size, at, IsLetter) && at < size && bytes[at++] == '-' &&
                        Run(bytes, size, at, IsDigit) && at < size && bytes[at++] == '.' &&
                        Run(bytes, size, at, IsDigit) && at < size;
        if (ok) {
            if (at - i > max_length) return match;
            match.found = true;
            match.start = i;
            match.length = at - i;
            return match;
        }
        // Resume at the failing byte: a separator test consumed it, and it
        // may be the '%' of the next candidate.
        if (bytes[at - 1] == '%' && at - 1 > i) --at;
        i = at;
    }
    return match;
}

void SkipHeader(Filters::FilterReader& reader, SDFDocImpl& doc) {
    const Int64 origin = reader.Tell();
    FlexVector<unsigned char, 0> bytes;
    bytes.Resize(kSkipHeaderScanBytes);
    const UInt32 got = static_cast<UInt32>(reader.Read(bytes.data(), kSkipHeaderScanBytes));
    const HeaderMatch match = FindHeader(bytes.data(), got, kSkipHeaderMaxLength);
    if (!match.found) {
        Common::ReportText({"header_found", __LINE__, "SDF/XRefParser", "SkipHeader"},
                           "PDF header not found. The file is not a valid PDF document.");
    }
    doc.m_source.m_header.assign(reinterpret_cast<const char*>(bytes.data()) + match.start, match.length);
    reader.Seek(origin + static_cast<Int64>(match.start) + match.length);
}

}  // namespace kzr::SDF

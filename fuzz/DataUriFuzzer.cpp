// Fuzz target for URI parsing and data-URI decoding (image URLs of templates,
// font and resource URIs). The first byte picks the parse flags; the rest is
// the text. Each input is also decoded as a data URI, with and without a
// "data:" prefix put in front.
// Contract: returns normally, or throws kzr::Common::Exception (caught here)
// for a malformed data URI, bad Base64 or data beyond the size limit; no
// sanitizer report; time and memory linear in the input.
// Asserted: the parts together are no longer than the text; a copy has the
// same parts; decoded bytes never exceed the limit or the data's text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/Exception.h"
#include "Common/URIUtil.h"

namespace {

constexpr kzr::UInt64 kLimit = 1 << 16;

void Decode(const std::string& text) {
    try {
        const std::string bytes = kzr::DecodeDataURI(kzr::StringRef(text), kLimit);
        if (bytes.size() > kLimit || bytes.size() > text.size()) std::abort();
    } catch (const kzr::Common::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65536) return 0;
    const kzr::UInt32 flags = data[0] & 7u;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const kzr::URIParts parts(kzr::StringRef(text), flags);
    const std::size_t n = text.size();
    if (parts.Scheme().size() > n || parts.Authority().size() > n || parts.Path().size() > n) std::abort();
    if (parts.Scheme().size() + parts.Authority().size() + parts.Path().size() > n) std::abort();
    if (parts.SchemeType() != kzr::LookupURIScheme(parts.Scheme())) std::abort();
    const kzr::URIParts copy = parts;
    if (copy.Path() != parts.Path() || copy.Scheme() != parts.Scheme()) std::abort();

    Decode(text);
    Decode("data:" + text);
    return 0;
}

// Fuzz target for the text form of stored font requests (the hexadecimal
// "__kzrSubst" value of PDF font dictionaries), read by FontRequest::FromText.
// Contract: returns normally for every input (a stored request with any
// ranges is read, printed and compared without throwing); no sanitizer
// report; time and memory linear in the input size.
// Traps when the text form of a request that was read does not read back to
// an equal request with the same bytes, or when the order disagrees with
// equality.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FontSupport/FontRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const kzr::StringRef text(reinterpret_cast<const char*>(data), static_cast<kzr::UInt32>(size));
    kzr::FontRequest request;
    if (!request.FromText(text)) return 0;

    const kzr::StackString128 hex = request.ToText();
    kzr::FontRequest again;
    if (!again.FromText(hex.GetStringRef())) __builtin_trap();
    if (!(again == request)) __builtin_trap();
    if (kzr::CompareFontEntries(again, request) || kzr::CompareFontEntries(request, again)) __builtin_trap();
    if (again.ToText().GetStringRef() != hex.GetStringRef()) __builtin_trap();

    // The names, keys and queries of a stored request.
    (void)request.GetCacheKey();
    (void)request.GetFullName();
    (void)request.GetPostScriptStyleName();
    (void)request.GetCodepointBounds();
    const kzr::CodepointSet& cps = request.GetCodepoints();
    (void)cps.Contains(0x41);
    (void)cps.Covers(kzr::CodepointSet::FromString("U+20-7F"));
    (void)cps.GetCount();
    const auto range = request.GetKeyRange();
    if (request.GetOptions() != 0x7FFFFFFFu &&
        (kzr::CompareFontEntries(request, range.first) || !kzr::CompareFontEntries(request, range.second))) {
        __builtin_trap();
    }
    kzr::FontRequest merged = request;
    merged.AddCodepointSet(kzr::CodepointSet::FromString("U+41-5B,U+3042"));
    return 0;
}

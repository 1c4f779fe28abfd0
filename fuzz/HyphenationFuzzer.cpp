// Fuzz target for the flow layout's hyphenation over untrusted UTF-8: the
// first byte picks the language and the switches, the rest is the text.
// Contract: returns; no sanitizer report; time and memory linear in the
// input. The points never outnumber the text's bytes and are byte values;
// anything else traps.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Layout/Style/Hyphenation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    static const char* const kLocales[] = {"de", "fr-CA", "nl", "es", "it", "en-GB", "zz", "D"};
    // One cache for the run, as a pagination context keeps one for its life:
    // the built-in patterns are not input, and building them per input would
    // leave the text path a few runs a second.
    static kzr::Layout::HyphenatorCache cache;
    kzr::Layout::HyphenationRequest request;
    request.locale = kzr::StringRef(kLocales[data[0] & 7]);
    request.auto_hyphenation = (data[0] & 8) == 0;
    request.suppress_auto_hyphens = (data[0] & 16) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const kzr::StringRef ref(text.data(), static_cast<kzr::UInt32>(text.size()));
    const auto points = kzr::Layout::FindHyphenationPoints(ref, request, cache);
    if (points.size() > text.size()) __builtin_trap();
    for (const kzr::Int32 p : points) {
        if (p < 0 || p > 255) __builtin_trap();
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        kzr::Layout::CanBreakBetween(static_cast<std::uint8_t>(text[i - 1]) << 8, static_cast<std::uint8_t>(text[i]) << 8);
    }
    return 0;
}

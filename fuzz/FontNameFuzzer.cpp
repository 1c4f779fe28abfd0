// Fuzz target for the font-name parsers: PDF base-font names, full font
// names and face style names, as documents and font files supply them.
// Contract: returns normally for every input; no sanitizer report; time
// linear in the input size.
// Traps when a dashed (PostScript) name leaves a "-" or "," in the family,
// when a weight index outside the weight table is set, or when the parsers
// give different results for the same name twice.
#include <cstddef>
#include <cstdint>

#include "FontSupport/FontRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const kzr::StringRef name(reinterpret_cast<const char*>(data), static_cast<kzr::UInt32>(size));

    kzr::FontRequest ps;
    ps.SetPostScriptName(name);
    const kzr::StringRef family = ps.GetFamilyName();
    if (family.Contains('-') || family.Contains(',')) __builtin_trap();
    if (ps.GetWeightIndex() > 9) __builtin_trap();
    kzr::FontRequest again = ps;
    again.SetPostScriptName(name);
    if (!(again == ps)) __builtin_trap();

    kzr::FontRequest full = kzr::FontRequest::FromName(name);
    if (full.GetWeightIndex() > 9) __builtin_trap();
    if (!(kzr::FontRequest::FromName(name) == full)) __builtin_trap();
    full.ParseStyleName(name);
    (void)full.GetFullName();
    (void)kzr::JoinCamelCaseWords(name);
    (void)kzr::IsCompactFontName(name);
    return 0;
}

// Fuzz target for the style text reader (default styles of free-text
// annotations, style attributes of rich text) and its colour and size
// readers.
// Contract: returns normally for every input; no sanitizer report; time and
// memory linear in the input size. Traps when a valid colour has a red byte
// that is not the low eight bits of its red value, or when a size reads as
// not finite.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Common/StyleDeclarations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const kzr::StringRef text(reinterpret_cast<const char*>(data), static_cast<kzr::UInt32>(size));
    const kzr::Common::StyleDeclarations style = kzr::Common::ParseStyleDeclarations(text);
    if (style.map.size() > kzr::Common::kMaxStyleDeclarations) __builtin_trap();
    for (const auto& [name, value] : style.map) {
        if (!std::isfinite(kzr::Common::ParsePointSize(value))) __builtin_trap();
        const kzr::Common::StyleColor color = kzr::Common::ParseCssColor(value);
        if (color.valid) {
            for (int i = 0; i < 3; ++i) {
                const double c = color.components[i];
                if (!(c >= 0) || !std::isfinite(c)) __builtin_trap();
            }
            if (color.alpha != 255 || color.components[3] != 0) __builtin_trap();
            if (static_cast<std::uint8_t>(std::lround(color.components[0] * 255) & 0xFF) != color.red) __builtin_trap();
        }
    }
    (void)kzr::Common::GetStyleColor(style);
    return 0;
}

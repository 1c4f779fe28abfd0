#pragma once
// Case folding of ASCII letters in byte texts; every other byte, UTF-8
// sequences included, is left as it is.
#include <cstddef>

namespace kzr {

// Lower-cases A to Z in place; a count of 0 does nothing.
void AsciiToLowerInPlace(char* bytes, std::size_t count) noexcept;
inline void AsciiToLowerInPlace(unsigned char* bytes, std::size_t count) noexcept {
    AsciiToLowerInPlace(reinterpret_cast<char*>(bytes), count);
}

}  // namespace kzr

#include "Common/AsciiCase.h"

namespace kzr {

void AsciiToLowerInPlace(char* bytes, std::size_t count) noexcept {
    // A branch-free body the compiler turns into vector code.
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        bytes[i] = static_cast<char>(c + ((static_cast<unsigned char>(c - 'A') < 26u) ? 32 : 0));
    }
}

}  // namespace kzr

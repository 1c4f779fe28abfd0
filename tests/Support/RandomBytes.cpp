#include "Support/RandomBytes.h"

#include <random>

namespace kzr::support {

std::string RandomBytes(std::size_t n, std::uint32_t seed, unsigned alphabet) {
    // mt19937's sequence is fixed by the standard, unlike the distributions.
    std::mt19937 gen(seed);
    if (alphabet == 0 || alphabet > 256) alphabet = 256;
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen() % alphabet);
    return s;
}

}  // namespace kzr::support

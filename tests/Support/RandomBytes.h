#pragma once
// Repeatable random data for round trips and damage tests.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kzr::support {

// n bytes from a fixed-seed generator, drawn from the first `alphabet` byte
// values (small alphabets give data that compresses, with long repeats). The
// same arguments give the same bytes on every platform.
std::string RandomBytes(std::size_t n, std::uint32_t seed, unsigned alphabet = 256);

}  // namespace kzr::support

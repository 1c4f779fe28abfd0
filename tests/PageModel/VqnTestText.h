#pragma once
// 16-bit test text for the engine's string tests.
#include <cstdint>
#include <cstdlib>
#include <string>

namespace kzr::PageModel::test {

using U16 = std::u16string;

inline const std::uint16_t* P(const U16& s) { return reinterpret_cast<const std::uint16_t*>(s.c_str()); }

// Takes an engine-allocated istr and frees it.
inline U16 Owned(std::uint16_t* s) {
    U16 out = s ? U16(reinterpret_cast<const char16_t*>(s)) : U16();
    std::free(s);
    return out;
}

}  // namespace kzr::PageModel::test

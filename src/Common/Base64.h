#pragma once
// Base64 text of RFC 4648 (standard alphabet, "=" padding).
//
// EncodeBase64 writes padded text. DecodeBase64 is lenient: it stops at the
// end, at the first "=" or at the first byte outside the alphabet, ignores
// what follows, drops a single leftover character and never fails. The strict
// decoder that reports bad text is StringRef::Base64Decoded.
#include <cstddef>
#include <string>

#include "Common/StringRef.h"

namespace kzr {

inline constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The alphabet index of every byte, -1 for bytes outside it.
struct Base64DecodeTable {
    signed char value[256];
    constexpr Base64DecodeTable() : value() {
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
    }
    int operator[](unsigned char c) const noexcept { return value[c]; }
};
inline constexpr Base64DecodeTable kBase64Values;

// The padded Base64 text of count bytes (empty for none).
std::string EncodeBase64(const void* bytes, std::size_t count);
// The bytes of the Base64 text at the front of text (see above).
std::string DecodeBase64(StringRef text);

}  // namespace kzr

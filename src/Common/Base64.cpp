/*
 * Converts between bytes and Base64 text through the alphabet and its reverse table. Both
 * directions gather 24 bits in one integer, from three bytes or from four characters, and cut it
 * up the other way. What is left after the last full group is handled apart.
 */
#include "Common/Base64.h"

#include "Common/Exception.h"

namespace kzr {

std::string EncodeBase64(const void* bytes, std::size_t count) {
    std::string text;
    if (count == 0) return text;
    // Rounds up without forming count + 2, which could wrap: 4 bytes make 1 + 1 = 2 groups, so 8
    // characters.
    const std::size_t groups = count / 3 + (count % 3 != 0);
    KZR_VERIFY(groups <= text.max_size() / 4, "Base64 text of %zu bytes does not fit a string", count);
    text.resize(groups * 4);
    const auto* in = static_cast<const unsigned char*>(bytes);
    char* out = &text[0];
    std::size_t i = 0;
    for (; count - i >= 3; i += 3, out += 4) {
        const UInt32 v = UInt32{in[i]} << 16 | UInt32{in[i + 1]} << 8 | in[i + 2];
        out[0] = kBase64Alphabet[v >> 18];
        out[1] = kBase64Alphabet[(v >> 12) & 63];
        out[2] = kBase64Alphabet[(v >> 6) & 63];
        out[3] = kBase64Alphabet[v & 63];
    }
    // A single byte 0x4D gives v = 0x4D0000, the indices 19 and 16, and the text "TQ==".
    if (const std::size_t rest = count - i) {
        const UInt32 v = UInt32{in[i]} << 16 | (rest == 2 ? UInt32{in[i + 1]} << 8 : 0u);
        out[0] = kBase64Alphabet[v >> 18];
        out[1] = kBase64Alphabet[(v >> 12) & 63];
        out[2] = rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out[3] = '=';
    }
    return text;
}

std::string DecodeBase64(StringRef text) {
    UInt32 length = 0;
    while (length < text.size() && kBase64Values[text[length]] >= 0) ++length;
    std::string bytes;
    bytes.reserve(std::size_t{length} / 4 * 3 + 2);
    UInt32 i = 0;
    for (; length - i >= 4; i += 4) {
        const UInt32 v = UInt32(kBase64Values[text[i]]) << 18 | UInt32(kBase64Values[text[i + 1]]) << 12 |
                         UInt32(kBase64Values[text[i + 2]]) << 6 | UInt32(kBase64Values[text[i + 3]]);
        bytes.push_back(static_cast<char>(v >> 16));
        bytes.push_back(static_cast<char>(v >> 8));
        bytes.push_back(static_cast<char>(v));
    }
    // A character holds 6 bits, so 2 leftovers give one byte and 3 give two, while 1 is too little
    // for a byte and is dropped.
    const UInt32 rest = length - i;
    if (rest >= 2) {
        UInt32 v = UInt32(kBase64Values[text[i]]) << 18 | UInt32(kBase64Values[text[i + 1]]) << 12;
        if (rest == 3) v |= UInt32(kBase64Values[text[i + 2]]) << 6;
        bytes.push_back(static_cast<char>(v >> 16));
        if (rest == 3) bytes.push_back(static_cast<char>(v >> 8));
    }
    return bytes;
}

}  // namespace kzr

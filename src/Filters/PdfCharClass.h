#pragma once
// The character classes of PDF syntax, one flag byte per byte value, shared
// by the tokenizer and the decoders that skip white space.
//   white space  00 09 0A 0C 0D 20
//   delimiter    ( ) / < > [ ] { }
//   token end    white space, '%' and the delimiters
//   regular      21-7E except '%' and the delimiters
// Other bytes (01-08, 0B, 0E-1F, 7F-FF) carry no flag: they do not end a
// token and are read as part of one. The table is constant data.
#include <array>
#include <cstdint>

namespace kzr::Filters {

enum PdfCharFlag : std::uint8_t {
    kPdfWhiteSpace = 1,
    kPdfTokenEnd = 2,
    kPdfRegular = 4,
    kPdfDelimiter = 8,
};

namespace detail {
constexpr bool IsPdfWhiteSpace(unsigned c) {
    return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}
constexpr bool IsPdfDelimiter(unsigned c) {
    return c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}';
}
constexpr std::array<std::uint8_t, 256> MakePdfCharClasses() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        std::uint8_t flags = 0;
        if (IsPdfWhiteSpace(c)) flags |= kPdfWhiteSpace | kPdfTokenEnd;
        if (IsPdfDelimiter(c)) flags |= kPdfDelimiter | kPdfTokenEnd;
        if (c == '%') flags |= kPdfTokenEnd;
        if (c >= 0x21 && c <= 0x7E && !IsPdfDelimiter(c) && c != '%') flags |= kPdfRegular;
        table[c] = flags;
    }
    return table;
}
}  // namespace detail

inline constexpr std::array<std::uint8_t, 256> kPdfCharClasses = detail::MakePdfCharClasses();

inline bool IsPdfWhiteSpace(unsigned char c) { return kPdfCharClasses[c] & kPdfWhiteSpace; }
inline bool IsPdfTokenEnd(unsigned char c) { return kPdfCharClasses[c] & kPdfTokenEnd; }
inline bool IsPdfDelimiter(unsigned char c) { return kPdfCharClasses[c] & kPdfDelimiter; }

}  // namespace kzr::Filters

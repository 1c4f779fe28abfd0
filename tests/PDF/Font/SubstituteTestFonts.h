#pragma once
// Font files for the tests of configured substitutes: the Liberation Sans
// faces the set-up installs (fonts-liberation2), and TrueType collections
// made of them.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kzr::PDF::testing {

inline const char* kSansRegular = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline const char* kSansBold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
inline const char* kSansItalic = "/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf";

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool HaveSansFonts() {
    return !ReadBytes(kSansRegular).empty() && !ReadBytes(kSansBold).empty() && !ReadBytes(kSansItalic).empty();
}

// A TrueType collection of the given fonts, in order: the 'ttcf' header, and
// each font with its table offsets moved to where it lies in the file. With
// claimed_count above the number of fonts, the header claims that many and
// the extra entries all point at the last font.
inline std::string MakeCollection(const std::vector<std::string>& fonts, std::uint32_t claimed_count = 0) {
    const std::uint32_t count = claimed_count > fonts.size() ? claimed_count : static_cast<std::uint32_t>(fonts.size());
    auto put32 = [](std::string& s, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    auto get32 = [](const std::string& s, std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
        return v;
    };
    std::string out(12 + 4 * std::size_t(count), '\0');
    out.replace(0, 4, "ttcf");
    put32(out, 4, 0x00010000);
    put32(out, 8, count);
    std::uint32_t last = 0;
    for (std::size_t f = 0; f < fonts.size(); ++f) {
        while (out.size() % 4) out += '\0';
        const std::uint32_t base = static_cast<std::uint32_t>(out.size());
        std::string font = fonts[f];
        const unsigned tables = (static_cast<unsigned char>(font[4]) << 8) | static_cast<unsigned char>(font[5]);
        for (unsigned t = 0; t < tables; ++t) put32(font, 12 + 16 * t + 8, get32(font, 12 + 16 * t + 8) + base);
        out += font;
        put32(out, 12 + 4 * f, base);
        last = base;
    }
    for (std::size_t f = fonts.size(); f < count; ++f) put32(out, 12 + 4 * f, last);
    return out;
}

}  // namespace kzr::PDF::testing

#pragma once
// What the text tests of the converter share: the embedded sans font, hex
// stream data, the start tags of a page's elements, and the converter's
// surroundings as the started program has them.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/NorvanceResources.h"
#include "../PDF/Font/FontTestFont.h"

namespace kzr::tesselink::testing {

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Upper-case hex digits of the bytes, for /ASCIIHexDecode stream data.
inline std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// The start tags of the page's elements of that name, in order.
inline std::vector<std::string> Tags(const std::string& page, const std::string& name) {
    std::vector<std::string> tags;
    const std::string open = "<" + name + " ";
    for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1))
        tags.push_back(page.substr(at, page.find('>', at) - at + 1));
    return tags;
}

// The standard-14 widths, the built-in resources and a FreeType library.
struct TextEnvironment {
    TextEnvironment() {
        PDF::Fnt::BuildBase14WidthTables();
        PDF::LoadBuiltInResourceDoc();
    }
    ~TextEnvironment() { PDF::FreeResourceDoc(); }
    PDF::testing::ScopedFreeTypeLibrary freetype;
};

}  // namespace kzr::tesselink::testing

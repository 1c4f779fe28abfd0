#include "Common/StyleDeclarations.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>


namespace kzr::Common {

namespace {

constexpr StringRef kStyleDeclarationSpace(" \t\r\n");
constexpr StringRef kStyleColorSpace("\n \t");

// strtod over the front of the text (leading whitespace skipped, as strtod
// does); 0 when there is no number. Numbers are short: only the first 63
// bytes are looked at.
double StyleLeadingNumber(StringRef text) noexcept {
    char buffer[64];
    const UInt32 take = text.size() < 63 ? text.size() : 63;
    if (take) std::memcpy(buffer, text.data(), take);
    buffer[take] = '\0';
    const int saved_errno = errno;
    const double value = std::strtod(buffer, nullptr);
    errno = saved_errno;
    return value;
}

bool StyleIsUpper(unsigned c) noexcept { return c >= 'A' && c <= 'Z'; }

// Every stretch between separators, the empty ones included.
std::vector<StringRef> StyleSplitAll(StringRef text, char separator) {
    std::vector<StringRef> pieces;
    const char* start = text.begin();
    for (const char* p = text.begin(); p != text.end(); ++p) {
        if (*p == separator) {
            pieces.emplace_back(start, p);
            start = p + 1;
        }
    }
    pieces.emplace_back(start, text.end());
    return pieces;
}

int StyleHexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void StyleSetValid(StyleColor& color, UInt32 r, UInt32 g, UInt32 b) noexcept {
    color.valid = true;
    color.components.Init4(r / 255.0, g / 255.0, b / 255.0, 0.0);
    color.blue = static_cast<UInt8>(b & 0xFFu);
    color.green = static_cast<UInt8>(g & 0xFFu);
    color.red = static_cast<UInt8>(r & 0xFFu);
    color.alpha = 255;
}

void ParseHexColor(StringRef text, StyleColor& color) {
    char digits[7];
    std::memcpy(digits, text.data(), 7);
    // A blank right after "#" stands for leading zeros ("# 0ff00").
    if (digits[1] == ' ') {
        for (char& c : digits) {
            if (c == ' ') c = '0';
        }
    }
    UInt32 values[3];
    for (int i = 0; i < 3; ++i) {
        const int high = StyleHexDigit(digits[1 + 2 * i]);
        const int low = StyleHexDigit(digits[2 + 2 * i]);
        if (high < 0 || low < 0) return;
        values[i] = static_cast<UInt32>(high * 16 + low);
    }
    StyleSetValid(color, values[0], values[1], values[2]);
}

void ParseRgbColor(StringRef text, StyleColor& color) {
    const UInt32 open = text.Find('(');
    if (open == StringRef::npos) return;
    const UInt32 close = text.Find(')', open + 1);
    if (close == StringRef::npos) return;
    StringRef rest = text.SubStr(open + 1, close - open - 1).Trim(kStyleColorSpace);
    UInt32 values[3];
    UInt32 count = 0;
    // Empty items between commas are passed over; one of blanks only is not.
    while (!rest.empty()) {
        auto [item, tail] = rest.SplitAtAnyOf(",");
        rest = tail;
        if (count == 3) return;
        UInt32 value = 0;
        if (!item.Trim(kStyleColorSpace).ToUInt(value)) return;
        values[count++] = value;
    }
    if (count != 3) return;
    StyleSetValid(color, values[0], values[1], values[2]);
}

void ApplyFontShorthand(std::map<std::string, std::string>& map, StringRef value) {
    std::vector<StringRef> words;
    std::vector<StringRef> pieces = StyleSplitAll(value, '\'');
    // A closing quote at the end leaves no piece after it.
    if (pieces.size() > 1 && pieces.back().empty()) pieces.pop_back();
    if (pieces.size() == 1) {
        words = StyleSplitAll(value, ' ');
    } else {
        words.assign(pieces.begin(), pieces.end() - 1);
        words.push_back(StyleSplitAll(pieces.back(), ' ').back());
    }

    bool have_size = false;
    StringRef family;
    for (StringRef word : words) {
        if (word.empty()) continue;
        if (!have_size && word.size() >= 2 && word.EndsWith("pt") && StyleLeadingNumber(word) > 0) {
            map["font-size"] = word.ToString();
            have_size = true;
            continue;
        }
        const UInt32 comma = word.Find(',', 1);
        if (comma != StringRef::npos) word = word.SubStr(0, comma);
        if (word.Contains("italic")) {
            map["font-style"] = "italic";
        } else if (word.Contains("bold")) {
            map["font-weight"] = "bold";
        } else if (word.Contains("normal")) {
            // nothing to store
        } else if (family.empty() || !StyleIsUpper(family.Front())) {
            family = word;
        } else if (StyleIsUpper(word.Front())) {
            // Capitalised words run on, with the spaces between them.
            family = StringRef(family.begin(), word.end());
        }
    }
    if (!family.empty()) map["font-family"] = family.ToString();
}

}  // namespace

StyleDeclarations ParseStyleDeclarations(StringRef text) {
    StyleDeclarations result;
    result.text = text.ToString();
    const StringRef copy(result.text);
    UInt32 position = 0;
    UInt32 count = 0;
    while (position <= copy.size() && count < kMaxStyleDeclarations) {
        const UInt32 semicolon = copy.Find(';', position);
        const UInt32 end = semicolon == StringRef::npos ? copy.size() : semicolon;
        const StringRef declaration = copy.SubStr(position, end - position);
        if (!declaration.empty()) {
            ++count;
            const UInt32 colon = declaration.Find(':');
            if (colon == StringRef::npos) {
                const StringRef whole = declaration.TrimLeft(kStyleDeclarationSpace);
                ApplyStyleDeclaration(result.map, whole, whole);
            } else {
                ApplyStyleDeclaration(result.map, declaration.SubStr(0, colon).TrimLeft(kStyleDeclarationSpace),
                                      declaration.SubStr(colon + 1).TrimLeft(kStyleDeclarationSpace));
            }
        }
        if (semicolon == StringRef::npos) break;
        position = semicolon + 1;
    }
    return result;
}

void ApplyStyleDeclaration(std::map<std::string, std::string>& map, StringRef name, StringRef value) {
    if (name.empty()) return;
    if (name == "font") {
        ApplyFontShorthand(map, value);
        return;
    }
    if (name == "font-family" && value.size() >= 2 && value.StartsWith('\'') && value.EndsWith('\'')) {
        map["font-family"] = value.SubStr(1, value.size() - 2).ToString();
        return;
    }
    map[name.ToString()] = value.ToString();
}

StyleColor GetStyleColor(const StyleDeclarations& declarations) {
    const auto it = declarations.map.find("color");
    if (it == declarations.map.end()) return StyleColor();
    return ParseCssColor(it->second);
}

StyleColor ParseCssColor(StringRef text) {
    StyleColor color;
    if (text.StartsWith('#')) {
        if (text.size() == 7) ParseHexColor(text, color);
    } else if (text.StartsWith("rgb") && !text.StartsWith("rgba")) {
        ParseRgbColor(text, color);
    }
    return color;
}

double ParsePointSize(StringRef text) {
    if (text.size() < 2 || !text.EndsWith("pt")) return -1.0;
    const double size = StyleLeadingNumber(text);
    return std::isfinite(size) ? size : -1.0;
}

}  // namespace kzr::Common

#include "Common/XMLUtils.h"

namespace kzr {

namespace {

// Control bytes that XML 1.0 cannot hold (tab, line feed and carriage return
// are allowed).
bool IsDisallowedControl(unsigned char c) noexcept {
    return c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D;
}

// Appends the entity for a markup byte; false for any other byte.
bool AppendMarkupEntity(std::string& out, char c) {
    switch (c) {
        case '"': out += "&quot;"; return true;
        case '&': out += "&amp;"; return true;
        case '<': out += "&lt;"; return true;
        case '>': out += "&gt;"; return true;
        default: return false;
    }
}

}  // namespace

std::string XMLEscape(StringRef text) {
    std::string out;
    out.reserve(text.size());
    for (UInt32 i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if (IsDisallowedControl(c)) {
            out += "&#9;";
        } else if (c == 0x0D && i + 1 < text.size() && text[i + 1] == 0x0A) {
            out += "&#13;";  // the line feed follows as itself
        } else if (!AppendMarkupEntity(out, static_cast<char>(c))) {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string XMLEscape(const std::string& text) { return XMLEscape(StringRef(text)); }

std::string XMLEscape(const char* text) { return XMLEscape(StringRef(text)); }

std::string XMLEscapeAttribute(StringRef text) {
    std::string out;
    out.reserve(text.size());
    for (UInt32 i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if (c == 0x09) {
            out += "&#9;";
        } else if (c == 0x0A) {
            if (i == 0 || text[i - 1] != 0x0D) out += "&#10;";
        } else if (c == 0x0D) {
            out += "&#13;";
        } else if (IsDisallowedControl(c)) {
            out += "&#9;";
        } else if (!AppendMarkupEntity(out, static_cast<char>(c))) {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool IsPrintableUnit(UInt16 unit) noexcept {
    if (unit <= 0x20 || (unit >= 0x7F && unit <= 0xA0)) return false;
    if (unit < 0x7F) return true;
    if (unit < 0xD800) {
        return unit != 0x00AD && unit != 0x0E33 && !(unit >= 0x0483 && unit <= 0x0487) && unit != 0x2028 &&
               unit != 0x2029;
    }
    return unit >= 0xE000 && unit <= 0xFFFD;
}

}  // namespace kzr

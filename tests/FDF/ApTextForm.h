#pragma once
// Appearance text as the custom-appearance reader hands it back: one kind of
// line break (Expat turns CR and CR LF into LF) and no lines of white space
// only, which the XML form does not keep.
#include <string>

namespace kzr::testing {

inline std::string ApTextForm(const std::string& text) {
    std::string out, line;
    const auto flush = [&] {
        if (line.find_first_not_of(" \t\v\f") != std::string::npos) out += line + "\n";
        line.clear();
    };
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            flush();
        } else {
            line += c;
        }
    }
    flush();
    return out;
}

}  // namespace kzr::testing

#pragma once
// Counting the device calls of a mutool trace.
#include <cstddef>
#include <string>

namespace kzr::PDF::testing {

// The elements of trace whose tag is exactly tag ("fill_path" does not
// count "fill_path_x").
inline long CountTraceTag(const std::string& trace, const char* tag) {
    long n = 0;
    const std::string open = std::string("<") + tag;
    for (std::size_t at = 0; (at = trace.find(open, at)) != std::string::npos; at += open.size()) {
        const char next = at + open.size() < trace.size() ? trace[at + open.size()] : ' ';
        if (next == ' ' || next == '>' || next == '/') ++n;
    }
    return n;
}

}  // namespace kzr::PDF::testing

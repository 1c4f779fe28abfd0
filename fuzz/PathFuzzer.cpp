// Fuzz target for path normalisation on arbitrary bytes, as a document, a
// font name or an option can supply them.
// Contract: returns normally for every input (no exception: no growth limit
// is reached at these sizes); no sanitizer report; time linear in the input.
// Asserted properties:
//  - the text is followed by a zero byte;
//  - for a relative path without backslashes, the result begins with exactly
//    as many ".." segments as the path climbs above its start, and holds no
//    other ".." segment;
//  - JoinUnderRoot accepts exactly the relative paths that never climb above
//    their start, and what it gives never leaves the root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/NormalizedPath.h"

namespace {

using kzr::NormalizedPath;
using kzr::StringRef;

std::vector<std::string> Segments(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (c == '/' || c == '\\') {
            out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    out.push_back(current);
    return out;
}

// How far the path climbs above its start at the most, by a plain stack of names.
long Climb(const std::string& text) {
    long depth = 0;
    long lowest = 0;
    for (const std::string& s : Segments(text)) {
        if (s.empty() || s == ".") continue;
        depth += s == ".." ? -1 : 1;
        if (depth < lowest) lowest = depth;
    }
    return -lowest;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const StringRef bytes(input);

    const NormalizedPath p(bytes);
    Check(p.c_str()[p.size()] == '\0');
    const NormalizedPath copy(p);
    Check(copy.c_str()[copy.size()] == '\0');
    (void)NormalizedPath::FromPathText(bytes);

    const bool relative = !input.empty() && input[0] != '/' && input[0] != '\\';
    if (relative && input.find('\\') == std::string::npos) {
        const std::vector<std::string> out = Segments(p.AsStringRef().ToString());
        long leading = 0;
        bool names_seen = false;
        for (const std::string& s : out) {
            if (s == "..") {
                Check(!names_seen);  // a ".." left behind a name
                ++leading;
            } else if (!s.empty() && s != ".") {
                names_seen = true;
            }
        }
        Check(leading == Climb(input));
    }

    const std::string root = "/srv/root";
    NormalizedPath joined;
    const bool accepted = NormalizedPath::JoinUnderRoot(root, bytes, joined);
    const bool inside = input.empty() || (input[0] != '/' && input[0] != '\\' && Climb(input) == 0);
    Check(accepted == inside);
    if (accepted) {
        const std::string text = joined.AsStringRef().ToString();
        Check(text.compare(0, root.size(), root) == 0);
        Check(text.size() == root.size() || text[root.size()] == '/');
        Check(Climb(text.substr(root.size())) == 0);
    }
    return 0;
}

#include "Common/WildcardRegex.h"

#include "Common/Exception.h"
#include "Common/StringStream.h"
#include "Common/TextMatchLimits.h"

namespace kzr {

namespace {

constexpr char kWildcardRegexMeta[] = "?*.$^{[(|)\\+";

bool IsWildcardRegexMeta(char c) noexcept {
    for (const char* m = kWildcardRegexMeta; *m; ++m)
        if (*m == c) return true;
    return false;
}

// The three rewrites of RegexToWildcard, compiled once (thread-safe static
// initialisation) and only read afterwards.
struct WildcardRewrites {
    // A wildcard "*" is always written ".*", and no other "*" is ever
    // written, so every literal ".*" is one.
    boost::regex any_run{R"(\.\*)"};
    // A full stop after an even run of backslashes (none included) is a
    // wildcard "?": "\\." is an escaped backslash followed by "?", while
    // "\." is an escaped full stop.
    boost::regex one_char{R"((?<!\\)((?:\\\\)*)\.)"};
    boost::regex escaped{R"(\\([.$^{[(|)+\\]))"};
};

const WildcardRewrites& Rewrites() {
    static const WildcardRewrites rewrites;
    return rewrites;
}

}  // namespace

boost::regex WildcardToRegex(StringRef pattern, bool space_mode, bool case_sensitive) {
    if (pattern.size() > kMaxWildcardPatternBytes)
        KZR_THROW(Common::Exception, "pattern.size() <= kMaxWildcardPatternBytes",
                  "Wildcard pattern of %u bytes is longer than %u bytes.", pattern.size(), kMaxWildcardPatternBytes);
    FlexStringStream<128> out;
    UInt32 run_start = 0;
    for (UInt32 i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (!IsWildcardRegexMeta(c)) continue;
        out.Write(pattern.SubStr(run_start, i - run_start));
        run_start = i + 1;
        if (c == '?') {
            out.Write(space_mode ? StringRef(" ") : StringRef("."));
        } else if (c == '*') {
            out.Write(space_mode ? StringRef(" *") : StringRef(".*"));
        } else {
            const char escaped[2] = {'\\', c};
            out.Write(StringRef(escaped, 2));
        }
    }
    out.Write(pattern.SubStr(run_start));
    boost::regex::flag_type flags = boost::regex::perl;
    if (!case_sensitive) flags |= boost::regex::icase;
    const StringRef text = out.GetStringRef();
    const char* begin = text.empty() ? "" : text.data();
    return boost::regex(begin, begin + text.size(), flags);
}

std::string RegexToWildcard(const boost::regex& expression) {
    if (expression.empty()) return std::string();
    const WildcardRewrites& rw = Rewrites();
    std::string text = boost::regex_replace(expression.str(), rw.any_run, "*");
    text = boost::regex_replace(text, rw.one_char, "$1?");
    return boost::regex_replace(text, rw.escaped, "$1");
}

}  // namespace kzr

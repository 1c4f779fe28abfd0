// Fuzz target for wildcard patterns and fuzzy name scores. The input is split
// at its first 0x01 byte (or its middle) into a pattern and a name; the
// pattern is compiled in both modes, matched against the name through the
// font matcher's rule and directly, its wildcard text rebuilt, and the two
// parts are scored against each other both ways.
// Contract: compiling returns or throws kzr::Common::Exception (an overlong
// pattern) and never boost::regex_error; matching through the rule never
// throws; no sanitizer report; bounded time (pattern and name limits of
// Common/TextMatchLimits.h). Traps when the wildcard text of a normal-mode
// expression is not the pattern, when a pattern fails to match its own
// literal text, or when the fuzzy score depends on the order of its names.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Common/FuzzyMatch.h"
#include "Common/WildcardRegex.h"
#include "FontSupport/PatternMatcher.h"

namespace {

using namespace kzr;

// The pattern's text with each wildcard replaced by a byte it stands for.
std::string WildcardFuzzSample(const std::string& pattern, bool space_mode) {
    std::string out;
    for (char c : pattern) {
        if (c == '?') {
            out += space_mode ? ' ' : 'q';
        } else if (c != '*') {
            out += c;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* split = std::memchr(bytes, 1, size);
    const std::size_t cut = split ? static_cast<const char*>(split) - bytes : size / 2;
    const std::string pattern(bytes, cut);
    const std::string name(bytes + (split ? cut + 1 : cut), size - (split ? cut + 1 : cut));

    Int32 forward = 0, backward = 0;
    FuzzyMatchWeights wa, wb;
    const bool ma = FuzzyScore(wa, pattern, name, forward);
    const bool mb = FuzzyScore(wb, name, pattern, backward);
    if (ma != mb || forward != backward || wa.m_longest_run != wb.m_longest_run) __builtin_trap();

    boost::regex normal, spaces;
    try {
        normal = WildcardToRegex(pattern, false, true);
        spaces = WildcardToRegex(pattern, true, true);
    } catch (const Common::Exception&) {
        return 0;
    }
    (void)WildcardToRegex(pattern, false, false);
    if (RegexToWildcard(normal) != pattern) __builtin_trap();
    (void)RegexToWildcard(spaces);

    const FontSupport::WildcardPatternMatcher rule{StringRef(pattern)};
    volatile bool matched = rule.Matches(StringRef(name)) || rule.MatchesExactly(StringRef(name));
    (void)matched;
    if (rule.ToValue().AsStringRef() != StringRef(pattern)) __builtin_trap();
    // Few wildcards: the engine cannot reach its bound on the pattern's own text.
    if (pattern.size() <= 32) {
        if (!rule.Matches(StringRef(WildcardFuzzSample(pattern, false)))) __builtin_trap();
        if (!rule.MatchesExactly(StringRef(WildcardFuzzSample(pattern, true)))) __builtin_trap();
    }
    return 0;
}

#include "FontSupport/PatternMatcher.h"

#include <string>

#include "Common/Exception.h"

namespace kzr::FontSupport {

namespace {

bool IsWildcard(unsigned char c) noexcept { return c == '?' || c == '*'; }

// "?" one byte, "*" any run: the usual walk that backs up to the last star
// (enough, since a star takes anything), O(pattern × name) at worst.
bool MatchAny(StringRef pattern, StringRef name) noexcept {
    UInt32 p = 0;
    UInt32 n = 0;
    UInt32 star = StringRef::npos;
    UInt32 resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p, ++n;
        } else if (star != StringRef::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// "?" one space, "*" any run of spaces. A run of wildcards and spaces in the
// pattern then stands for a whole run of spaces in the name (the bytes
// around it are not spaces), of at least as many spaces as it has "?" and
// literal spaces, and of exactly that many without a "*". One pass.
bool MatchSpaces(StringRef pattern, StringRef name) noexcept {
    UInt32 p = 0;
    UInt32 n = 0;
    while (p < pattern.size()) {
        const unsigned char c = pattern[p];
        if (!IsWildcard(c) && c != ' ') {
            if (n >= name.size() || name[n] != c) return false;
            ++p, ++n;
            continue;
        }
        UInt32 needed = 0;
        bool open = false;
        for (; p < pattern.size() && (IsWildcard(pattern[p]) || pattern[p] == ' '); ++p) {
            if (pattern[p] == '*') {
                open = true;
            } else {
                ++needed;
            }
        }
        UInt32 spaces = 0;
        while (n < name.size() && name[n] == ' ') ++spaces, ++n;
        if (open ? spaces < needed : spaces != needed) return false;
    }
    return n == name.size();
}

int OrderOfTypes(const iPatternMatcher& a, const iPatternMatcher& b) {
    return a.GetType().Compare(b.GetType());
}

}  // namespace

iPatternMatcher::~iPatternMatcher() = default;

bool iPatternMatcher::MatchesExactly(StringRef) const { return false; }

WorkerVar iPatternMatcher::ToValue() const { return WorkerVar(WorkerVar::kNull); }

// Wildcard ----------------------------------------------------------------------

WildcardPatternMatcher::WildcardPatternMatcher(StringRef pattern) : m_pattern(pattern) {}

bool WildcardPatternMatcher::Matches(StringRef name) const { return MatchAny(GetPattern(), name); }

bool WildcardPatternMatcher::MatchesExactly(StringRef name) const { return MatchSpaces(GetPattern(), name); }

StringRef WildcardPatternMatcher::GetType() const { return StringRef("Wildcard"); }

int WildcardPatternMatcher::Compare(const iPatternMatcher& other) const {
    const auto* same = dynamic_cast<const WildcardPatternMatcher*>(&other);
    if (!same) return OrderOfTypes(*this, other);
    // Both expressions are made from the pattern alone with the same flags.
    return GetPattern().Compare(same->GetPattern());
}

WorkerVar WildcardPatternMatcher::ToValue() const { return WorkerVar::FromString(GetPattern()); }

// String --------------------------------------------------------------------------

StringPatternMatcher::StringPatternMatcher(StringRef text) : m_text(text) {}

bool StringPatternMatcher::Matches(StringRef name) const { return name == m_text.AsStringRef(); }

StringRef StringPatternMatcher::GetType() const { return StringRef("String"); }

int StringPatternMatcher::Compare(const iPatternMatcher& other) const {
    const auto* same = dynamic_cast<const StringPatternMatcher*>(&other);
    if (!same) return OrderOfTypes(*this, other);
    return m_text.AsStringRef().Compare(same->m_text.AsStringRef());
}

WorkerVar StringPatternMatcher::ToValue() const { return WorkerVar::FromString(m_text.AsStringRef()); }

// All and None ------------------------------------------------------------------------

StringRef AllPatternMatcher::GetType() const { return StringRef("All"); }

int AllPatternMatcher::Compare(const iPatternMatcher& other) const {
    return dynamic_cast<const AllPatternMatcher*>(&other) ? 0 : OrderOfTypes(*this, other);
}

StringRef NonePatternMatcher::GetType() const { return StringRef("None"); }

int NonePatternMatcher::Compare(const iPatternMatcher& other) const {
    return dynamic_cast<const NonePatternMatcher*>(&other) ? 0 : OrderOfTypes(*this, other);
}

// From a rule ----------------------------------------------------------------------------

std::unique_ptr<iPatternMatcher> CreateFromJson(const WorkerVar& rule) {
    const WorkerVar type_value = rule.GetByKey(StringRef("type"));
    const StringRef type = type_value.AsStringRef();
    const WorkerVar match_value = rule.GetByKey(StringRef("match"));
    const StringRef match = match_value.AsStringRef();
    if (type.EqualsIgnoreCase("Wildcard")) {
        if (match == StringRef("*")) return std::make_unique<AllPatternMatcher>();
        return std::make_unique<WildcardPatternMatcher>(match);
    }
    if (type.EqualsIgnoreCase("String")) return std::make_unique<StringPatternMatcher>(match);
    if (type.EqualsIgnoreCase("All")) return std::make_unique<AllPatternMatcher>();
    if (type.EqualsIgnoreCase("None")) return std::make_unique<NonePatternMatcher>();
    const std::string text = type.ToString();
    Common::Report(Common::ReportSite{"false", __LINE__, "FontMatcher", "CreateFromJson"},
                   "Unrecognized matcher type: %s", text.c_str());
}

}  // namespace kzr::FontSupport

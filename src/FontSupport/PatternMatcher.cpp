/*
 * Tests font family names against the patterns of matcher rules. CreateFromJson picks the class
 * from the rule's type, and the matchers are then used through const methods. A wildcard pattern
 * is turned into two expressions at construction, and both of its tests run through
 * WholeNameMatches, which answers no for an overlong name or an abandoned search. Compare goes by
 * content within a class and by type text across classes.
 */
#include "FontSupport/PatternMatcher.h"

#include <stdexcept>
#include <string>

#include "Common/Exception.h"
#include "Common/TextMatchLimits.h"
#include "Common/WildcardRegex.h"

namespace kzr::FontSupport {

namespace {

// The whole name against the expression. The engine's bound on backtracking
// grows with the name, so an overlong name is not tried at all; a match
// that reaches the bound answers no match.
bool WholeNameMatches(const boost::regex& expression, StringRef name) {
    // A name of exactly the limit is still tried.
    if (name.size() > kMaxWildcardNameBytes) {
        Common::Warn(KZR_SITE("name.size() <= kMaxWildcardNameBytes", "Matches"),
                     "Font name of %u bytes not matched against wildcard rules.", name.size());
        return false;
    }
    // An empty name becomes the empty range of a literal, so its data pointer is never used and a
    // pattern can still be tried on it.
    const char* begin = name.empty() ? "" : name.data();
    try {
        // regex_match needs the expression to cover the whole range, and throws std::runtime_error
        // when backtracking passes its bound.
        return boost::regex_match(begin, begin + name.size(), expression);
    } catch (const std::runtime_error& e) {
        Common::Warn(KZR_SITE("regex_match", "Matches"), "Wildcard rule not matched: %s", e.what());
        return false;
    }
}

// Shorter type texts come first, so the order is All, None, String, Wildcard.
int OrderOfTypes(const iPatternMatcher& a, const iPatternMatcher& b) {
    return a.GetType().Compare(b.GetType());
}

}  // namespace

iPatternMatcher::~iPatternMatcher() = default;

// AllPatternMatcher keeps this answer: it matches every name, but none exactly.
bool iPatternMatcher::MatchesExactly(StringRef) const { return false; }

WorkerVar iPatternMatcher::ToValue() const { return WorkerVar(WorkerVar::kNull); }

// Wildcard ----------------------------------------------------------------------

WildcardPatternMatcher::WildcardPatternMatcher(StringRef pattern)
    : m_any(WildcardToRegex(pattern, false, true)), m_spaces(WildcardToRegex(pattern, true, true)) {}

bool WildcardPatternMatcher::Matches(StringRef name) const { return WholeNameMatches(m_any, name); }

// With the pattern "Arial?Bold", Matches accepts both "Arial-Bold" and "Arial Bold", while this
// accepts only the second.
bool WildcardPatternMatcher::MatchesExactly(StringRef name) const { return WholeNameMatches(m_spaces, name); }

StringRef WildcardPatternMatcher::GetType() const { return StringRef("Wildcard"); }

int WildcardPatternMatcher::Compare(const iPatternMatcher& other) const {
    const auto* same = dynamic_cast<const WildcardPatternMatcher*>(&other);
    if (!same) return OrderOfTypes(*this, other);
    // The space-mode expression is made from the same pattern.
    return m_any.compare(same->m_any);
}

// The pattern itself is not stored, so its text has to come back out of an expression.
WorkerVar WildcardPatternMatcher::ToValue() const { return WorkerVar::FromString(RegexToWildcard(m_any)); }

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

// There is no state to compare, so two matchers of this class are equal.
int AllPatternMatcher::Compare(const iPatternMatcher& other) const {
    return dynamic_cast<const AllPatternMatcher*>(&other) ? 0 : OrderOfTypes(*this, other);
}

StringRef NonePatternMatcher::GetType() const { return StringRef("None"); }

int NonePatternMatcher::Compare(const iPatternMatcher& other) const {
    return dynamic_cast<const NonePatternMatcher*>(&other) ? 0 : OrderOfTypes(*this, other);
}

// From a rule ----------------------------------------------------------------------------

std::unique_ptr<iPatternMatcher> CreateFromJson(const WorkerVar& rule) {
    // Both values stay in named locals so that they outlive the StringRefs taken from them.
    const WorkerVar type_value = rule.GetByKey(StringRef("type"));
    const StringRef type = type_value.AsStringRef();
    const WorkerVar match_value = rule.GetByKey(StringRef("match"));
    const StringRef match = match_value.AsStringRef();
    if (type.EqualsIgnoreCase("Wildcard")) {
        // This skips building expressions and also accepts names over the length limit, which a
        // wildcard matcher refuses. Such a rule then reports type "All" and a null value instead
        // of "*".
        if (match == StringRef("*")) return std::make_unique<AllPatternMatcher>();
        return std::make_unique<WildcardPatternMatcher>(match);
    }
    if (type.EqualsIgnoreCase("String")) return std::make_unique<StringPatternMatcher>(match);
    // "match" is ignored for this type and for "None".
    if (type.EqualsIgnoreCase("All")) return std::make_unique<AllPatternMatcher>();
    if (type.EqualsIgnoreCase("None")) return std::make_unique<NonePatternMatcher>();
    // The copy gives %s a null-terminated string.
    const std::string text = type.ToString();
    Common::Report(Common::ReportSite{"false", __LINE__, "FontMatcher", "CreateFromJson"},
                   "Unrecognized matcher type: %s", text.c_str());
}

}  // namespace kzr::FontSupport

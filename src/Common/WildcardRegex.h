#pragma once
// Wildcard patterns ("?" one character, "*" any run) as regular expressions
// of Boost.Regex, and back. Names are tested against an expression with a
// whole-text match (boost::regex_match, default flags).
//
// In the normal mode "?" becomes "." and "*" becomes ".*"; in the space mode
// the wildcards stand for spaces only ("?" one space, "*" any run of spaces),
// so that Times*New*Roman matches "Times New Roman" and "TimesNewRoman".
// Every other regular-expression character of ?*.$^{[(|)\+ is escaped, so the
// rest of a pattern stands for itself ("]" and "}" need no escape).
//
// A pattern longer than kMaxWildcardPatternBytes is refused with
// kzr::Common::Exception; compiling otherwise cannot fail. Matching can
// still throw boost::regex_error (the library's bound on backtracking), so
// callers that match untrusted names catch it.
#include <string>

#include <boost/regex.hpp>

#include "Common/StringRef.h"

namespace kzr {

// Perl syntax; case_sensitive false adds icase. An empty pattern gives an
// expression that matches only the empty text.
boost::regex WildcardToRegex(StringRef pattern, bool space_mode, bool case_sensitive);

// The wildcard pattern of an expression made by WildcardToRegex in the
// normal mode (so the round trip gives the pattern back); the empty text for
// an empty or unusable expression. Spaces and " *" runs of a space-mode
// expression come back unchanged.
std::string RegexToWildcard(const boost::regex& expression);

}  // namespace kzr

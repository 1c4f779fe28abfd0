#pragma once
// The name patterns of the font matcher's rules: each rule tests a requested
// family name with one iPatternMatcher.
//
// Wildcard patterns are matched as regular expressions (Common/WildcardRegex.h),
// case-sensitive and over the whole name. Names come from documents: a name
// longer than kMaxWildcardNameBytes, or one on which the expression engine
// gives up (its bound on backtracking), matches nothing, with a warning;
// matching never throws.
#include <memory>

#include <boost/regex.hpp>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/WorkerVar.h"
#include "FontSupport/FontRequest.h"

namespace kzr::FontSupport {

class iPatternMatcher {
public:
    virtual ~iPatternMatcher();
    virtual bool Matches(StringRef name) const = 0;
    // The name matches with every wildcard standing only for spaces; the
    // interface's own answer is false.
    virtual bool MatchesExactly(StringRef name) const;
    // "Wildcard", "String", "All" or "None".
    virtual StringRef GetType() const = 0;
    // 0 when equal. Meant for a matcher of the same class; one of another
    // class orders by the type texts.
    virtual int Compare(const iPatternMatcher& other) const = 0;
    // The pattern or string; the null value here.
    virtual WorkerVar ToValue() const;

protected:
    iPatternMatcher() = default;
    iPatternMatcher(const iPatternMatcher&) = default;
    iPatternMatcher& operator=(const iPatternMatcher&) = default;
};

// "?" stands for any one byte and "*" for any run of bytes; in the exact
// test "?" stands for one space and "*" for any run of spaces. Every other
// byte stands for itself. A pattern longer than kMaxWildcardPatternBytes is
// refused with kzr::Common::Exception.
class WildcardPatternMatcher final : public iPatternMatcher {
public:
    explicit WildcardPatternMatcher(StringRef pattern);
    bool Matches(StringRef name) const override;
    bool MatchesExactly(StringRef name) const override;
    StringRef GetType() const override;
    // The expressions' flags, then their texts.
    int Compare(const iPatternMatcher& other) const override;
    // The wildcard text, rebuilt from the expression.
    WorkerVar ToValue() const override;

private:
    boost::regex m_any;     // wildcards stand for any bytes
    boost::regex m_spaces;  // wildcards stand for spaces
};

// The name equals the string byte for byte.
class StringPatternMatcher final : public iPatternMatcher {
public:
    explicit StringPatternMatcher(StringRef text);
    bool Matches(StringRef name) const override;
    bool MatchesExactly(StringRef name) const override { return Matches(name); }
    StringRef GetType() const override;
    // Different lengths order by length, equal lengths by bytes.
    int Compare(const iPatternMatcher& other) const override;
    WorkerVar ToValue() const override;

private:
    FlexString m_text;
};

class AllPatternMatcher final : public iPatternMatcher {
public:
    bool Matches(StringRef) const override { return true; }
    StringRef GetType() const override;
    int Compare(const iPatternMatcher& other) const override;
};

class NonePatternMatcher final : public iPatternMatcher {
public:
    bool Matches(StringRef) const override { return false; }
    StringRef GetType() const override;
    int Compare(const iPatternMatcher& other) const override;
};

// The matcher of a rule dictionary: its "type" ("Wildcard", "String", "All"
// or "None" in any case) and "match". A "Wildcard" of exactly "*" is an
// AllPatternMatcher. Another type reports "Unrecognized matcher type: %s".
std::unique_ptr<iPatternMatcher> CreateFromJson(const WorkerVar& rule);

}  // namespace kzr::FontSupport

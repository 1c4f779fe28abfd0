#pragma once
// The name patterns of the font matcher's rules: each rule tests a requested
// family name with one iPatternMatcher.
//
// Wildcard patterns are matched by our own matcher over bytes, never by a
// regular-expression engine: names come from documents, and the matcher's
// time is bounded by the product of the two lengths with no recursion and
// no allocation. Matching is case-sensitive and covers the whole name.
#include <memory>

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
// byte stands for itself.
class WildcardPatternMatcher final : public iPatternMatcher {
public:
    explicit WildcardPatternMatcher(StringRef pattern);
    bool Matches(StringRef name) const override;
    bool MatchesExactly(StringRef name) const override;
    StringRef GetType() const override;
    int Compare(const iPatternMatcher& other) const override;
    WorkerVar ToValue() const override;
    StringRef GetPattern() const noexcept { return m_pattern.AsStringRef(); }

private:
    FlexString m_pattern;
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

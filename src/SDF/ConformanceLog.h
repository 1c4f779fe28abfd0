#pragma once
// The issue log of a document read for conformance: which numbered issues
// were met, and for each the numbers of (at most a limit of) the objects
// that showed it. Readers record and go on; nothing here fails but
// allocation.
#include <map>
#include <set>

#include "Common/Types.h"

namespace kzr::SDF {

class Obj;

// 1-2 give 1, 3-5 give 2, 6-8 give 3, 9-11 give 4, anything else 0.
UInt32 GetConformancePart(UInt32 mode);

class ConformanceLog {
public:
    struct Issue {
        std::set<UInt64> objects;
        bool seen = false;
    };

    static constexpr UInt32 kDefaultLimit = 10;

    // Inserts the code when missing and sets its "seen" flag; answers
    // whether the code was present before.
    bool AddIssue(UInt32 code);
    // As above, and keeps the object's number while the code's set holds
    // fewer numbers than the limit (always with limit 0). Nothing is kept
    // for a null object or one without a number.
    bool AddIssue(UInt32 code, const Obj* object);

    bool HasIssue(UInt32 code) const { return m_issues.count(code) != 0; }
    // The code's record, or null.
    const Issue* Find(UInt32 code) const;
    const std::map<UInt32, Issue>& Issues() const { return m_issues; }

    UInt32 GetLimit() const { return m_limit; }
    void SetLimit(UInt32 limit) { m_limit = limit; }
    bool IsFixing() const { return m_fixing; }
    void SetFixing(bool fixing) { m_fixing = fixing; }
    void Clear() { m_issues.clear(); }

private:
    UInt32 m_limit = kDefaultLimit;
    std::map<UInt32, Issue> m_issues;
    bool m_fixing = false;
};

}  // namespace kzr::SDF

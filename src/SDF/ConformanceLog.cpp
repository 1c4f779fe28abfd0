#include "SDF/ConformanceLog.h"

#include "SDF/Obj.h"

namespace kzr::SDF {

UInt32 GetConformancePart(UInt32 mode) {
    if (mode >= 1 && mode <= 2) return 1;
    if (mode >= 3 && mode <= 5) return 2;
    if (mode >= 6 && mode <= 8) return 3;
    if (mode >= 9 && mode <= 11) return 4;
    return 0;
}

bool ConformanceLog::AddIssue(UInt32 code) {
    auto found = m_issues.find(code);
    if (found != m_issues.end()) {
        found->second.seen = true;
        return true;
    }
    m_issues[code].seen = true;
    return false;
}

bool ConformanceLog::AddIssue(UInt32 code, const Obj* object) {
    const bool present = AddIssue(code);
    // A direct object without an owner has no number to keep.
    if (object && object->GetIndirect()) {
        Issue& issue = m_issues[code];
        if (m_limit == 0 || issue.objects.size() < m_limit) issue.objects.insert(object->GetObjNum());
    }
    return present;
}

const ConformanceLog::Issue* ConformanceLog::Find(UInt32 code) const {
    auto found = m_issues.find(code);
    return found == m_issues.end() ? nullptr : &found->second;
}

}  // namespace kzr::SDF

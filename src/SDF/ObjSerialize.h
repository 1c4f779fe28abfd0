#pragma once
// The options record handed to WriteToSerializer and passed on unchanged to
// nested calls. Only references read it: they are written as an object
// holding "indirect" (the object number, or true with kBareReferences) and,
// while the depth limit allows and the object is not already being expanded
// further up the same path, the target under "value".
#include <map>

#include "Common/Types.h"

namespace kzr::SDF {

struct SerializeContext {
    // Write "indirect" as true instead of the object number.
    static constexpr UInt32 kBareReferences = 0x1;

    UInt32 m_flags = 0;
    // Levels of references expanded on one path; 0 expands none.
    UInt32 m_depth_limit = 0;
    // Levels expanded above the current call.
    UInt32 m_depth = 0;
    // Object number -> 1 while that object is being expanded on the current
    // path. Without a map nothing is expanded. Owned by the caller.
    std::map<UInt32, UInt32>* mp_expanding = nullptr;
};

}  // namespace kzr::SDF

/*
 * Counts recursion depth per thread: a guard checks the bound first and adds its level after, so a
 * constructor that fails leaves nothing for a destructor to take back.
 */
#include "SDF/WalkGuard.h"

#include "Common/Exception.h"
#include "SDF/SDFLimits.h"

namespace kzr::SDF {

namespace {
thread_local UInt32 t_walk_depth = 0;
}  // namespace

WalkGuard::WalkGuard(const char* function) {
    if (t_walk_depth >= kMaxNestingDepth) {
        Common::Report<Common::Exception>({"depth < kMaxNestingDepth", __LINE__, "SDF/Obj",
                                               function}, "%s", "Exceeds maximum nesting level");
    }
    ++t_walk_depth;
}

WalkGuard::~WalkGuard() { --t_walk_depth; }

UInt32 WalkGuard::Depth() noexcept { return t_walk_depth; }

}  // namespace kzr::SDF

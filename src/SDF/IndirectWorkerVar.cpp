// Worker values of indirect objects.
//
// Placeholder: every operation here reports that it is not built yet. The
// module that implements worker values replaces the whole file.
#include "Common/Exception.h"
#include "SDF/Indirect.h"

namespace kzr::SDF {
namespace {
[[noreturn]] void NotBuiltYet(const char* operation) {
    KZR_FAIL("%s: not built yet", operation);
}
}  // namespace

void Indirect::ToWorkerVar(WorkerVar&, const WorkerVarOptions*) const { NotBuiltYet("ToWorkerVar"); }
void Indirect::FromWorkerVar(const WorkerVar&, const WorkerVarContext*) {
    NotBuiltYet("FromWorkerVar");
}

}  // namespace kzr::SDF

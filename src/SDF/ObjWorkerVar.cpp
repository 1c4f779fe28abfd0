// Objects as worker values.
//
// Placeholder: every operation here reports that it is not built yet. The
// module that implements this subject replaces the whole file.
#include "Common/Exception.h"
#include "SDF/Null.h"
#include "SDF/Bool.h"
#include "SDF/Number.h"
#include "SDF/Name.h"
#include "SDF/Str.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"

namespace kzr::SDF {
namespace {
[[noreturn]] void NotBuiltYet(const char* operation) {
    KZR_FAIL("%s: not built yet", operation);
}
}  // namespace

void Null::ToWorkerVar(WorkerVar&, const WorkerVarOptions*) const { NotBuiltYet("ToWorkerVar"); }
void Null::FromWorkerVar(const WorkerVar&, const WorkerVarContext*) { NotBuiltYet("FromWorkerVar"); }
void Bool::ToWorkerVar(WorkerVar&, const WorkerVarOptions*) const { NotBuiltYet("ToWorkerVar"); }
void Bool::FromWorkerVar(const WorkerVar&, const WorkerVarContext*) { NotBuiltYet("FromWorkerVar"); }
void Number::ToWorkerVar(WorkerVar&, const WorkerVarOptions*) const { NotBuiltYet("ToWorkerVar"); }
void Number::FromWorkerVar(const WorkerVar&, const WorkerVarContext*) { NotBuiltYet("FromWorkerVar"); }
void Name::ToWorkerVar(WorkerVar&, const WorkerVarOptions*) const { NotBuiltYet("ToWorkerVar"); }
void Name::FromWorkerVar(const WorkerVar&, const WorkerVarContext*) { NotBuiltYet("FromWorkerVar"); }
void Str::ToWorkerVar(WorkerVar&, const WorkerVarOptions*) const { NotBuiltYet("ToWorkerVar"); }
void Str::FromWorkerVar(const WorkerVar&, const WorkerVarContext*) { NotBuiltYet("FromWorkerVar"); }
void Array::ToWorkerVar(WorkerVar&, const WorkerVarOptions*) const { NotBuiltYet("ToWorkerVar"); }
void Array::FromWorkerVar(const WorkerVar&, const WorkerVarContext*) { NotBuiltYet("FromWorkerVar"); }
void Dict::ToWorkerVar(WorkerVar&, const WorkerVarOptions*) const { NotBuiltYet("ToWorkerVar"); }
void Dict::FromWorkerVar(const WorkerVar&, const WorkerVarContext*) { NotBuiltYet("FromWorkerVar"); }

}  // namespace kzr::SDF

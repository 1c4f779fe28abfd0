// Streams made from their worker-value records.
//
// Placeholder: the stream module replaces this whole file with the real
// construction of a stream from its record.
#include "Common/Exception.h"
#include "SDF/ObjWorkerVar.h"

namespace kzr::SDF {

Obj* StreamFromWorkerVar(const WorkerVar&, const WorkerVarContext*) {
    KZR_FAIL("%s: not built yet", "StreamFromWorkerVar");
}

}  // namespace kzr::SDF

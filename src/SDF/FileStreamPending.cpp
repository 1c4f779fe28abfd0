// The XML form, the hash and the worker value of streams.
//
// Placeholder: every operation here reports that it is not built yet. The
// module that implements this subject replaces the whole file.
#include "Common/Exception.h"
#include "SDF/FileStream.h"

namespace kzr::SDF {
namespace {
[[noreturn]] void NotBuiltYet(const char* operation) {
    KZR_FAIL("%s: not built yet", operation);
}
}  // namespace

void FileStream::WriteXML(XmlWriter&, const char*, ObjSet&) const { NotBuiltYet("WriteXML"); }
void FileStream::AddToHash(HashState&) const { NotBuiltYet("AddToHash"); }
void FileStream::ToWorkerVar(WorkerVar&, const WorkerVarOptions*) const { NotBuiltYet("ToWorkerVar"); }
void FileStream::FromWorkerVar(const WorkerVar&, const WorkerVarContext*) { NotBuiltYet("FromWorkerVar"); }

}  // namespace kzr::SDF

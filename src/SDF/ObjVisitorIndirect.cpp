// The base visit of an Indirect: follow the reference.
//
// Placeholder: every operation here reports that it is not built yet. The
// module that implements this subject replaces the whole file.
#include "Common/Exception.h"
#include "SDF/ObjVisitor.h"

namespace kzr::SDF {
namespace {
[[noreturn]] void NotBuiltYet(const char* operation) {
    KZR_FAIL("%s: not built yet", operation);
}
}  // namespace

void ObjVisitor::Visit(Indirect&) { NotBuiltYet("Visit"); }

}  // namespace kzr::SDF

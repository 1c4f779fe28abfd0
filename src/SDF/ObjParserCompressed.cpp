// Objects inside object streams.
//
// Placeholder: every operation here reports that it is not built yet. The
// module that implements object streams replaces the whole file.
#include "Common/Exception.h"
#include "SDF/ObjParser.h"

namespace kzr::SDF {
namespace {
[[noreturn]] void NotBuiltYet(const char* operation) {
    KZR_FAIL("%s: not built yet", operation);
}
}  // namespace

void ObjParser::LoadCompressedObject(Indirect&, Indirect&) { NotBuiltYet("LoadCompressedObject"); }

}  // namespace kzr::SDF

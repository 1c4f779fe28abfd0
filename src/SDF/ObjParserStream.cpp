// Stream objects made by the object parser.
//
// Placeholder: every operation here reports that it is not built yet. The
// module that implements streams over file data replaces the whole file.
#include "Common/Exception.h"
#include "SDF/ObjParser.h"

namespace kzr::SDF {
namespace {
[[noreturn]] void NotBuiltYet(const char* operation) {
    KZR_FAIL("%s: not built yet", operation);
}
}  // namespace

Obj* ObjParser::CreateFileStream(std::unique_ptr<Obj>, UInt64) { NotBuiltYet("CreateFileStream"); }

}  // namespace kzr::SDF

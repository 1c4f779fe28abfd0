// Loading one object from the file.
//
// Placeholder: every operation here reports that it is not built yet. The
// module that implements this subject replaces the whole file.
#include "SDF/ObjParser.h"

#include "Common/Exception.h"

namespace kzr::SDF {
namespace {
[[noreturn]] void NotBuiltYet(const char* operation) {
    KZR_FAIL("%s: not built yet", operation);
}
}  // namespace

ObjParser::~ObjParser() = default;

void ObjParser::GetObj(Indirect&) { NotBuiltYet("GetObj"); }

void ObjParser::LoadCompressedObject(Indirect&, Indirect&) { NotBuiltYet("LoadCompressedObject"); }

}  // namespace kzr::SDF

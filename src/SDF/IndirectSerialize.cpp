// Serializer output of indirect objects: an object under the key holding
// "indirect" (true with the bare-reference flag, else the object number) and,
// while the depth limit allows and the object is not already being expanded
// on the same path, the target under "value".
//
// Placeholder: every operation here reports that it is not built yet. The
// module that implements serializer output replaces the whole file.
#include "Common/Exception.h"
#include "SDF/Indirect.h"

namespace kzr::SDF {
namespace {
[[noreturn]] void NotBuiltYet(const char* operation) {
    KZR_FAIL("%s: not built yet", operation);
}
}  // namespace

void Indirect::WriteToSerializer(KeyValueSerializerBase&, StringRef, SerializeContext*) const {
    NotBuiltYet("WriteToSerializer");
}

}  // namespace kzr::SDF

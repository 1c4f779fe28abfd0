// Serializer output of objects.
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

void Bool::WriteToSerializer(KeyValueSerializerBase&, StringRef, SerializeContext*) const {
    NotBuiltYet("WriteToSerializer");
}
void Number::WriteToSerializer(KeyValueSerializerBase&, StringRef, SerializeContext*) const {
    NotBuiltYet("WriteToSerializer");
}
void Name::WriteToSerializer(KeyValueSerializerBase&, StringRef, SerializeContext*) const {
    NotBuiltYet("WriteToSerializer");
}
void Str::WriteToSerializer(KeyValueSerializerBase&, StringRef, SerializeContext*) const {
    NotBuiltYet("WriteToSerializer");
}
void Array::WriteToSerializer(KeyValueSerializerBase&, StringRef, SerializeContext*) const {
    NotBuiltYet("WriteToSerializer");
}
void Dict::WriteToSerializer(KeyValueSerializerBase&, StringRef, SerializeContext*) const {
    NotBuiltYet("WriteToSerializer");
}

}  // namespace kzr::SDF

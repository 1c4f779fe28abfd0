// The bytes of a string as they stand in the file.
//
// Placeholder: every operation here reports that it is not built yet. The
// module that implements this subject replaces the whole file.
#include "Common/Exception.h"
#include "SDF/Str.h"

namespace kzr::SDF {
namespace {
[[noreturn]] void NotBuiltYet(const char* operation) {
    KZR_FAIL("%s: not built yet", operation);
}
}  // namespace

std::unique_ptr<ByteBuffer> Str::GetRawBuffer() const { NotBuiltYet("GetRawBuffer"); }

}  // namespace kzr::SDF

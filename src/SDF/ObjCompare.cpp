// Value comparison of objects.
//
// Placeholder: every operation here reports that it is not built yet. The
// module that implements this subject replaces the whole file.
#include "Common/Exception.h"
#include "SDF/Obj.h"

namespace kzr::SDF {
namespace {
[[noreturn]] void NotBuiltYet(const char* operation) {
    KZR_FAIL("%s: not built yet", operation);
}
}  // namespace

bool Obj::IsEqualValue(const Obj*, bool, const ComparisonOptions&) const { NotBuiltYet("IsEqualValue"); }
bool Obj::IsEqualValueIgnoring(const Obj*, const ObjSet&, bool, ComparisonOptions&) const {
    NotBuiltYet("IsEqualValueIgnoring");
}

}  // namespace kzr::SDF

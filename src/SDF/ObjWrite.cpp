// Writing objects in PDF syntax.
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

void Null::Write(Filters::FilterWriter&, SaveContext*) const { NotBuiltYet("Write"); }
void Bool::Write(Filters::FilterWriter&, SaveContext*) const { NotBuiltYet("Write"); }
void Number::Write(Filters::FilterWriter&, SaveContext*) const { NotBuiltYet("Write"); }
void Name::Write(Filters::FilterWriter&, SaveContext*) const { NotBuiltYet("Write"); }
void Str::Write(Filters::FilterWriter&, SaveContext*) const { NotBuiltYet("Write"); }
void Array::Write(Filters::FilterWriter&, SaveContext*) const { NotBuiltYet("Write"); }
void Dict::Write(Filters::FilterWriter&, SaveContext*) const { NotBuiltYet("Write"); }

}  // namespace kzr::SDF

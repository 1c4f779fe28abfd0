// The XML form of objects.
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

void Null::WriteXML(XmlWriter&, const char*, ObjSet&) const { NotBuiltYet("WriteXML"); }
void Bool::WriteXML(XmlWriter&, const char*, ObjSet&) const { NotBuiltYet("WriteXML"); }
void Number::WriteXML(XmlWriter&, const char*, ObjSet&) const { NotBuiltYet("WriteXML"); }
void Name::WriteXML(XmlWriter&, const char*, ObjSet&) const { NotBuiltYet("WriteXML"); }
void Str::WriteXML(XmlWriter&, const char*, ObjSet&) const { NotBuiltYet("WriteXML"); }
void Array::WriteXML(XmlWriter&, const char*, ObjSet&) const { NotBuiltYet("WriteXML"); }
void Dict::WriteXML(XmlWriter&, const char*, ObjSet&) const { NotBuiltYet("WriteXML"); }

}  // namespace kzr::SDF

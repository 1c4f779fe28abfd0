#include "PDF/AnnotsUtil.h"

#include "Common/Exception.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF::Annots {

namespace {

constexpr const char* kSourceFile = "PDF/Annots/AnnotsUtil";

}  // namespace

SDF::Obj* GetMKDict(SDF::Obj* annot_dict, bool create) {
    if (!annot_dict || !annot_dict->IsDict()) {
        Common::ReportText({"an_obj && an_obj->IsDict()", __LINE__, kSourceFile, "GetMKDict"},
                           "operation on invalid object");
    }
    SDF::Obj* mk = annot_dict->FindObj(SDF::Name("MK"));
    if ((mk && mk->IsDict()) || !create) return mk;
    mk = SDF::PutDict(*annot_dict, "MK");
    if (!mk || !mk->IsDict()) {
        Common::ReportText({"mk && mk->IsDict()", __LINE__, kSourceFile, "GetMKDict"},
                           "could not create a field inside annotation dictionary");
    }
    return mk;
}

Common::ColorComponents GetMKColor(SDF::Obj* annot_dict, const char* key) {
    Common::ColorComponents color;
    SDF::Obj* mk = GetMKDict(annot_dict, false);
    SDF::Obj* array = mk ? mk->FindObj(SDF::Name(key)) : nullptr;
    if (!array || !array->IsArray()) return color;
    // Four components at most: no colour space of /MK has more.
    const UInt32 n = array->Size() < 4 ? array->Size() : 4;
    for (UInt32 i = 0; i < n; ++i) color.Set(static_cast<int>(i), array->GetAt(i)->GetNumber());
    return color;
}

}  // namespace kzr::PDF::Annots

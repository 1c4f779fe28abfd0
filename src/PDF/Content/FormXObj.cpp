/*
 * Answers placing and compositing questions about a form by looking its entries up on each call;
 * nothing is cached. Entry passes a null dictionary on as a null result, so a missing form, a
 * missing /Group and a missing key end in the same defaults. The group queries start from
 * GroupDict.
 */
#include "PDF/Content/FormXObj.h"

#include <cstring>

#include "CMS/LittleCMS.h"
#include "PDF/DocSupport.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

SDF::Obj* Entry(SDF::Obj* dict, const char* key) { return dict ? dict->FindObj(SDF::Name(key)) : nullptr; }

bool BoolEntry(SDF::Obj* dict, const char* key) {
    SDF::Obj* value = Entry(dict, key);
    return value && value->IsBool() && value->GetBool();
}

}  // namespace

SDF::Obj* FormXObj::GroupDict() const {
    SDF::Obj* group = Entry(mp_form, "Group");
    return group && group->IsDict() ? group : nullptr;
}

Rect FormXObj::GetBBox() const {
    Rect box;
    GetBBox(box);
    return box;
}

bool FormXObj::GetBBox(Rect& box) const {
    SDF::Obj* entry = Entry(mp_form, "BBox");
    box = Rect();
    // Anything but an array has no items to read.
    if (!entry || !entry->IsArray()) return false;
    box.Attach(entry);
    // A short or long array is still attached to box, so a caller that ignores the result may get
    // a rectangle from a malformed entry.
    return entry->Size() == 4;
}

bool FormXObj::GetTransparencyGroup(bool& isolated, bool& knockout) const {
    SDF::Obj* group = GroupDict();
    SDF::Obj* s = Entry(group, "S");
    // On this path isolated and knockout keep the caller's values.
    if (!s || !s->IsName() || std::strcmp(s->GetName(), "Transparency") != 0) return false;
    isolated = BoolEntry(group, "I");
    knockout = BoolEntry(group, "K");
    return true;
}

ColorSpace FormXObj::GetGroupColorSpace() const {
    SDF::Obj* cs = Entry(GroupDict(), "CS");
    return cs ? ColorSpace(cs) : ColorSpace::CreateDeviceCMYK();
}

int FormXObj::GetBlendSpaceKind(int def) const {
    if (!CMS::LittleCMS::GetInstance()) return def;
    SDF::Obj* cs = Entry(GroupDict(), "CS");
    // A missing /CS gives def here, whereas GetGroupColorSpace answers DeviceCMYK for the same
    // form.
    if (!cs) return def;
    const int type = ColorSpace(cs).GetType();
    if (type == ColorSpace::e_device_rgb) return 4;
    if (type == ColorSpace::e_device_cmyk) return 5;
    return def;
}

Common::Matrix2D FormXObj::GetMatrix() const {
    FormMatrix record;
    MatrixFromArrayInto(record, Entry(mp_form, "Matrix"));
    return record.m_matrix;
}

}  // namespace kzr::PDF

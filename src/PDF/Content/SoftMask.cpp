#include "PDF/Content/SoftMask.h"

#include <cstring>

#include "PDF/Content/ContentResources.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

SDF::Obj* MaskEntry(SDF::Obj* dict, const char* key) { return dict ? dict->FindObj(SDF::Name(key)) : nullptr; }

// The numbers of array, all of them, into out. The array is one the parser
// built, so its size is bounded by the file; an item that is not a number
// fails in the object layer.
void ReadMaskNumbers(SDF::Obj* array, UInt32 n, Common::ColorComponents& out) {
    if (!out.IsHeap()) out.Init4(0, 0, 0, 0);
    out.SetCount(static_cast<int>(n));
    for (UInt32 i = 0; i < n; ++i) out.Set(static_cast<int>(i), array->GetAt(i)->GetNumber());
}

}  // namespace

SoftMask::SoftMask(SDF::Obj* mask_dict) {
    if (!mask_dict || !mask_dict->IsDict()) return;
    SDF::Obj* subtype = mask_dict->FindObj(SDF::Name("S"));
    SDF::Obj* form = mask_dict->FindObj(SDF::Name("G"));
    if (!subtype || !subtype->IsName() || !form || !form->IsStream()) return;
    SDF::Obj* group = form->FindObj(SDF::Name("Group"));
    if (!group || !group->IsDict()) return;
    mp_mask_dict = mask_dict;
    mp_group_form = form;
    mp_group_dict = group;
    mp_subtype = subtype;
}

ColorSpace SoftMask::GetColorSpace() const { return ColorSpace(MaskEntry(mp_group_dict, "CS")); }

bool SoftMask::GetBBox(Rect& box) const {
    SDF::Obj* array = MaskEntry(mp_group_form, "BBox");
    if (!array) {
        box = Rect();
        return false;
    }
    box.Attach(array);
    return true;
}

Common::Matrix2D SoftMask::GetMatrix() const { return MatrixFromArray(MaskEntry(mp_group_form, "Matrix")).matrix; }

SDF::Obj* SoftMask::GetTransferFunction() const { return MaskEntry(mp_mask_dict, "TR"); }

bool SoftMask::IsAlpha() const { return mp_subtype && std::strcmp(mp_subtype->GetName(), "Alpha") == 0; }

bool SoftMask::GetBackdropColor(Common::ColorComponents& out) const {
    SDF::Obj* bc = MaskEntry(mp_mask_dict, "BC");
    if (!bc || !bc->IsArray()) return false;
    const int n = GetColorSpace().GetComponentNum();
    if (n >= 0 && bc->Size() == static_cast<UInt32>(n)) {
        ReadMaskNumbers(bc, bc->Size(), out);
        return true;
    }
    // A backdrop of the wrong size: every component of the group's space 0.
    const int count = n > 0 ? n : 0;
    if (!out.IsHeap()) out.Init4(0, 0, 0, 0);
    out.SetCount(count);
    for (int i = 0; i < count; ++i) out.Set(i, 0.0);
    return true;
}

bool SoftMask::GetMatte(Common::ColorComponents& out) const {
    SDF::Obj* matte = MaskEntry(mp_mask_dict, "Matte");
    if (!matte || !matte->IsArray()) return false;
    ReadMaskNumbers(matte, matte->Size(), out);
    return true;
}

}  // namespace kzr::PDF

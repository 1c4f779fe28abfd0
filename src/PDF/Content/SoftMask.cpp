#include "PDF/Content/SoftMask.h"

#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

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

}  // namespace kzr::PDF

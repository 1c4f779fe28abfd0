#include "PDF/Annots/FormFieldAccessImpl.h"

#include "PDF/Annots/Field.h"

namespace kzr::PDF {

SDF::Obj* FormFieldAccessImpl::GetAcroFormDict(SDF::SDFDoc& doc) { return PDF::GetAcroFormDict(doc); }

void FormFieldAccessImpl::ForEachField(SDF::SDFDoc& doc, const std::function<bool(SDF::Obj*)>& visit) {
    for (FieldIterator it = FieldIterator::Begin(doc); !it.IsEnd(); it.Next()) {
        if (!visit(it.Current())) return;
    }
}

SDF::Obj* FormFieldAccessImpl::GetFieldValue(SDF::Obj* field_dict) { return Field(field_dict).GetValue(); }

UString FormFieldAccessImpl::GetFullFieldName(SDF::Obj* field_dict) { return PDF::GetFullFieldName(field_dict); }

void FormFieldAccessImpl::SetReadOnly(SDF::Obj* field_dict) { Field(field_dict).SetFlag(Field::e_read_only, true); }

void InstallFormFieldAccess() {
    static FormFieldAccessImpl access;
    if (SDF::GetFormFieldAccess() != &access) SDF::SetFormFieldAccess(&access);
}

}  // namespace kzr::PDF

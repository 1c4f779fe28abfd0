#include "PDF/Annots/FormFieldAccessImpl.h"

#include <set>

#include "PDF/Annots/DigitalSignatureField.h"
#include "PDF/Field.h"

namespace kzr::PDF {

SDF::Obj* FormFieldAccessImpl::GetAcroFormDict(SDF::SDFDoc& doc) { return PDF::GetAcroFormDict(doc); }

void FormFieldAccessImpl::ForEachField(SDF::SDFDoc& doc, const std::function<bool(SDF::Obj*)>& visit) {
    // The walk stands on widgets; signing asks about fields (/SV, names,
    // locks), so each widget's terminal field is visited, once.
    std::set<const SDF::Obj*> visited;
    for (FieldIterator it = FieldIterator::Begin(doc); !it.IsEnd(); it.Next()) {
        // A widget without /T and without a parent is its own field.
        SDF::Obj* field = it.GetField().GetActualField().mp_leaf_node;
        if (!field) field = it.Current();
        if (!visited.insert(field).second) continue;
        if (!visit(field)) return;
    }
}

SDF::Obj* FormFieldAccessImpl::GetFieldValue(SDF::Obj* field_dict) { return Field(field_dict).GetValue(); }

UString FormFieldAccessImpl::GetFullFieldName(SDF::Obj* field_dict) { return PDF::GetFullFieldName(field_dict); }

void FormFieldAccessImpl::SetReadOnly(SDF::Obj* field_dict) { Field(field_dict).SetFlag(Field::e_read_only, true); }

bool FormFieldAccessImpl::HasCryptographicSignatures(SDF::SDFDoc& doc) {
    return IMPL_KZR_PDFDocHasCryptographicSignatures(doc);
}

void InstallFormFieldAccess() {
    static FormFieldAccessImpl access;
    if (SDF::GetFormFieldAccess() != &access) SDF::SetFormFieldAccess(&access);
}

}  // namespace kzr::PDF

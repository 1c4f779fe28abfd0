#pragma once
// The form layer's side of the COS layer's form-field hook
// (SDF/FormFieldAccess.h): signing walks, reads and locks fields through it.
// One stateless instance serves every document; Norvance::Initialize
// installs it.
#include "SDF/FormFieldAccess.h"

namespace kzr::PDF {

class FormFieldAccessImpl final : public SDF::iFormFieldAccess {
public:
    SDF::Obj* GetAcroFormDict(SDF::SDFDoc& doc) override;
    // Visits the terminal field (Field::GetActualField) of each stop of the
    // FieldIterator, in its order, each field once: a field with several
    // widgets is visited at its first.
    void ForEachField(SDF::SDFDoc& doc, const std::function<bool(SDF::Obj* field_dict)>& visit) override;
    SDF::Obj* GetFieldValue(SDF::Obj* field_dict) override;
    UString GetFullFieldName(SDF::Obj* field_dict) override;
    // Field::SetFlag with the read-only flag: a field without an inheritable
    // /FT fails ("SetFlag cannot be called on an invalid field.").
    void SetReadOnly(SDF::Obj* field_dict) override;
    // IMPL_KZR_PDFDocHasCryptographicSignatures.
    bool HasCryptographicSignatures(SDF::SDFDoc& doc) override;
};

// Installs the one instance unless it is installed already.
void InstallFormFieldAccess();

}  // namespace kzr::PDF

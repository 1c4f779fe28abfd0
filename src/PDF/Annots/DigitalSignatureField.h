#pragma once
// kzr::PDF::DigitalSignatureField: a view on a form field of type signature
// (the terminal field dictionary, borrowed from the document), and the
// iterator over a document's signature fields. Views become invalid when
// the document closes. Failures are kzr::Common::Exception reports.
#include <optional>

#include "PDF/Field.h"

namespace kzr::PDF {

class DigitalSignatureField {
public:
    // Fails ("Field argument to DigitalSignatureField constructor is not
    // valid or not a Signature field") unless the field is valid and of type
    // signature.
    explicit DigitalSignatureField(const Field& field);

    // The terminal field dictionary.
    SDF::Obj* GetSDFObj() const noexcept { return mp_field_dict_obj; }
    // The field's /V is a dictionary with /Contents.
    bool HasCryptographicSignature() const;

private:
    SDF::Obj* mp_field_dict_obj = nullptr;
};

// The fields of a document that are valid and of type signature, in field
// iterator order.
class SignatureFieldIterator {
public:
    explicit SignatureFieldIterator(SDF::SDFDoc& doc);

    void Next();
    bool IsEnd() const noexcept { return !m_current.has_value(); }
    // The current field; only while not at the end.
    const DigitalSignatureField& Current() const { return *m_current; }
    // The field as the form walk stands on it (a widget or the field).
    Field GetField() const noexcept { return m_fields.GetField(); }

private:
    // Advances the form walk to the next signature field, or the end.
    void Settle();

    FieldIterator m_fields;
    std::optional<DigitalSignatureField> m_current;
};

// True at the first signature field, in field order, that carries a
// cryptographic signature; false when none does. A field whose test fails
// goes to the warning report and the walk goes on. PDFDoc asks it through
// the form-field hook.
bool IMPL_KZR_PDFDocHasCryptographicSignatures(SDF::SDFDoc& doc);

}  // namespace kzr::PDF

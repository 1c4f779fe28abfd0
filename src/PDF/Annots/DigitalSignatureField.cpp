/*
 * Finds a document's signature fields and tells whether one of them is signed. IsSignatureField
 * guards both the view's constructor and the iterator, so the iterator builds views only of fields
 * the constructor accepts. The document test steps through that iterator and stops at the first
 * signed field.
 */
#include "PDF/Annots/DigitalSignatureField.h"

#include "Common/Exception.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

// The order matters: GetType reports a failure when no /FT is found, which IsValid rules out
// first.
bool IsSignatureField(const Field& field) { return field.IsValid() && field.GetType() == Field::e_signature; }

}  // namespace

DigitalSignatureField::DigitalSignatureField(const Field& in_field) {
    // The lines are part of the reports callers show.
    if (!IsSignatureField(in_field)) {
        Common::ReportText(
            {"in_field.IsValid() && in_field.GetType() == Field::e_signature", 94, __FILE__, "DigitalSignatureField"},
            "Field argument to DigitalSignatureField constructor is not valid or not a Signature field");
    }
    // A field without /T and without a parent holds its own entries.
    const Field actual = in_field.GetActualField();
    mp_field_dict_obj = actual.mp_leaf_node ? actual.mp_leaf_node : in_field.GetSDFObj();
    if (!(mp_field_dict_obj && mp_field_dict_obj->IsDict())) {
        Common::ReportText({"mp_field_dict_obj && mp_field_dict_obj->IsDict()", 98, __FILE__, "DigitalSignatureField"},
                           "Field dictionary is invalid");
    }
}

bool DigitalSignatureField::HasCryptographicSignature() const {
    if (!mp_field_dict_obj) {
        Common::ReportText({"mp_field_dict_obj", 106, __FILE__, "HasCryptographicSignature"},
                           "Digital signature field is invalid");
    }
    SDF::Obj* value = mp_field_dict_obj->FindObj(SDF::Name("V"));
    if (!value || !value->IsDict()) return false;
    // Only the presence of /Contents counts. Its bytes are not examined, so true does not mean
    // that the signature verifies.
    return value->FindObj(SDF::Name("Contents")) != nullptr;
}

SignatureFieldIterator::SignatureFieldIterator(SDF::SDFDoc& doc) : m_fields(FieldIterator::Begin(doc)) { Settle(); }

void SignatureFieldIterator::Next() {
    if (m_fields.IsEnd()) return;
    m_fields.Next();
    Settle();
}

void SignatureFieldIterator::Settle() {
    // Cleared first, because an empty m_current is what IsEnd reads as the end once the walk finds
    // no further signature field.
    m_current.reset();
    while (!m_fields.IsEnd() && !IsSignatureField(m_fields.GetField())) m_fields.Next();
    if (!m_fields.IsEnd()) m_current.emplace(m_fields.GetField());
}

bool IMPL_KZR_PDFDocHasCryptographicSignatures(SDF::SDFDoc& doc) {
    for (SignatureFieldIterator it(doc); !it.IsEnd(); it.Next()) {
        try {
            if (it.Current().HasCryptographicSignature()) return true;
        } catch (const Common::BadAllocException&) {
            // Running out of memory or storage is no damage to one field; passing over it could
            // turn a signed document into a false answer.
            throw;
        } catch (const StorageCapacityException&) {
            throw;
        } catch (const Common::Exception& e) {
            // One damaged field does not decide for the document.
            Common::Warn({"false", 3979, __FILE__, "IMPL_KZR_PDFDocHasCryptographicSignatures"}, "%s",
                                  e.GetMessage());
        }
    }
    return false;
}

}  // namespace kzr::PDF

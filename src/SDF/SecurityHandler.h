#pragma once
// kzr::SDF::SecurityHandler: what an encrypted document needs of the object
// that protects it. A handler checks a password (Authorize), answers
// permission questions, makes the filters that decrypt and encrypt stream
// data, decrypts and encrypts string bytes in place, and writes the Encrypt
// dictionary when the document is saved.
//
// A handler is made by a factory of the SecurityManager registry (or by the
// document directly), initialised once with the document's Encrypt
// dictionary, then authorised. It holds key material: every handler clears
// its keys and passwords when it is destroyed, and no key, password or
// decrypted key is put into a report text.
//
// The parser and the stream layer reach a handler through the two hooks it
// implements (iStringEncrypter, iStreamDecryptor); those forward to the
// handler's own operations for the object being read or written.
//
// A handler has no lock; the document serialises its use.
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Common/Types.h"
#include "SDF/Obj.h"
#include "SDF/StreamDocServices.h"
#include "SDF/StringEncryption.h"

namespace kzr::SDF {

// A refused password or permission reported as an error (error code 0).
KZR_DECLARE_EXCEPTION(AuthorizationException, "AuthorizationException");

// The creation parameters of a handler.
struct SecHdlrInfo {
    Int32 revision;   // R
    Int32 algorithm;  // V
    Int32 key_bits;   // key length in bits
};

class SecurityHandler : public iStringEncrypter, public iStreamDecryptor {
public:
    // Permission codes. Other values are refused by every handler of the
    // toolkit.
    enum PermissionCode : Int32 {
        e_owner_rights = 1,
        e_doc_open = 2,
        e_change_doc = 3,
        e_print_doc = 4,
        e_print_full_quality = 5,
        e_copy_content = 6,
        e_edit_annots = 7,
        e_fill_in_forms = 8,
        e_accessibility_copy = 9,
        e_assemble_pages = 10,
    };

    // key_bits is rounded up to whole bytes. Starts unchanged and with owner
    // rights (a handler for new security belongs to its author).
    SecurityHandler(const char* filter_name, Int32 algorithm, Int32 key_bits);
    SecurityHandler& operator=(const SecurityHandler&) = delete;
    ~SecurityHandler() override;

    // Told after each refused attempt of GetPermission.
    virtual void OnAuthorizationFailed();
    // One attempt to grant the permission with the data at hand.
    virtual bool Authorize(PermissionCode permission) = 0;
    // True when new data (a password) is available for another attempt.
    virtual bool AcquireAuthorizationData(PermissionCode permission) = 0;
    virtual bool ChangeSecuritySettings(SDFDoc* doc) = 0;
    // The Encrypt dictionary the trailer must reference after a save (a new
    // indirect dictionary when the settings changed). Owned by the document.
    virtual Obj* BuildEncryptDict(SDFDoc& doc) = 0;
    // Reads the Encrypt dictionary (may be null: new security). custom_data
    // is the owning handler for crypt filter handlers and the caller's value
    // otherwise. Damaged entries raise kzr::Common::Exception.
    virtual void Initialize(SDFDoc* doc, Obj* encrypt_dict, void* custom_data) = 0;
    // Authorize; then up to three more attempts, each after
    // AcquireAuthorizationData answered true, each refusal followed by
    // OnAuthorizationFailed.
    virtual bool GetPermission(PermissionCode permission);
    // Wraps `source` (taken over) for the object (obj_num, gen_num).
    virtual FilterPtr MakeEncryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) = 0;
    virtual FilterPtr MakeDecryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) = 0;
    // The bytes of a string of the object, in place; the length may change.
    virtual void EncryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) = 0;
    virtual void DecryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) = 0;
    // A new handler of the same class and state; the caller owns it.
    virtual std::unique_ptr<SecurityHandler> Duplicate() const = 0;
    // File key length in bytes.
    virtual Int32 GetKeyBytes() const;
    // The Encrypt dictionary's V.
    virtual Int32 GetAlgorithmId() const;
    virtual const char* GetFilterName() const;
    // Set when the settings differ from the file's: the next save writes a
    // new Encrypt dictionary.
    virtual bool IsChanged() const;
    virtual void SetChanged(bool changed);
    virtual bool EncryptsMetadata() const;

    // True when the last authorisation granted owner rights.
    bool IsOwner() const noexcept { return m_owner; }
    void SetOwner(bool owner) noexcept { m_owner = owner; }

    // The parser's and stream layer's hooks.
    void EncryptString(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) final;
    FilterPtr CreateDecryptFilter(FilterPtr raw, UInt32 obj_num, UInt16 gen_num) final;

protected:
    SecurityHandler(const SecurityHandler& other);

    bool m_changed = false;
    std::string m_filter_name;
    Int32 m_algorithm = 0;
    Int32 m_key_len = 0;
    bool m_owner = true;
};

// (bits + 7) / 8, truncated toward zero, without overflow for any value.
Int32 KeyBytesFromBits(Int32 bits) noexcept;

}  // namespace kzr::SDF

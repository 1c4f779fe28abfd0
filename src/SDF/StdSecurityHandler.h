#pragma once
// kzr::SDF::StdSecurityHandler: the password security handler ("Standard"),
// revisions 2 to 6. It reads the Encrypt dictionary, checks a password in
// the owner and the user role, derives the file key, answers permission
// questions from P, and encrypts and decrypts strings and streams: itself
// with RC4 for V 1 to 3, through crypt filter handlers (CryptHandlers.h) for
// V 4 and 5. DefaultSecurityHandler adds a stored password; it is what the
// registry's "Standard" factory makes.
//
// Trusts nothing in the Encrypt dictionary: sizes of O, U, OE, UE and Perms,
// the revision, key lengths and crypt filter methods are checked when it is
// read (kzr::Common::Exception). A wrong password is no error: Authorize
// answers false.
//
// Passwords come as Unicode text (or raw bytes). Revisions 2 to 4 take the
// PDFDocEncoding bytes of the text (text outside it is refused, never
// guessed at); revisions 5 and 6 take the SASLprep form in UTF-8 and, when
// it differs, also the UTF-8 as given (GetMatchedPasswordForm tells which one
// opened the file). Passwords and keys are wiped when replaced or destroyed.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "SDF/SDFLimits.h"
#include "Common/UnicodeFwd.h"
#include "SDF/SecurityCrypto.h"
#include "SDF/SecurityHandler.h"

namespace kzr::SDF {

// The registry's factory for "Standard": a DefaultSecurityHandler whose
// revision follows from V (1: 2; 4: 4; above 4: 6; otherwise 3).
std::unique_ptr<SecurityHandler> CreateDefaultSecurityHandler(const char* filter_name, Int32 key_bits,
                                                              Int32 algorithm, void* custom_data);

class StdSecurityHandler : public SecurityHandler {
public:
    // Which form of a Unicode password matched (revisions 5 and 6).
    enum class PasswordForm { e_none, e_prepared, e_unprepared };
    // What the last check of Perms against the file key found (revisions 5
    // and 6). A mismatch is warned about and the file still opens, as P
    // alone decides the permissions.
    enum class PermsCheck { e_not_checked, e_agrees, e_undecryptable, e_disagrees };

    // V 1 needs 40 key bits; V 2 and 3 need 40 to 128 bits in whole bytes;
    // no V may exceed 256 bits. Otherwise raises kzr::Common::Exception.
    StdSecurityHandler(const SecHdlrInfo& info, const char* filter_name);
    ~StdSecurityHandler() override;

    void OnAuthorizationFailed() override;
    bool Authorize(PermissionCode permission) override;
    bool AcquireAuthorizationData(PermissionCode permission) override;
    bool ChangeSecuritySettings(SDFDoc* doc) override;
    Obj* BuildEncryptDict(SDFDoc& doc) override;
    void Initialize(SDFDoc* doc, Obj* encrypt_dict, void* custom_data) override;
    FilterPtr MakeEncryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) override;
    FilterPtr MakeDecryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) override;
    void EncryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) override;
    void DecryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) override;
    std::unique_ptr<SecurityHandler> Duplicate() const override;
    bool EncryptsMetadata() const override;

    // Whether the crypt filters are custom ones (the custom handler's).
    virtual bool UsesCustomCryptHandler() const;
    // A new custom crypt filter handler with the file key (may be null).
    virtual std::unique_ptr<SecurityHandler> MakeCustomCryptHandler(const UInt8* file_key);

    // Prepares the text as user and as owner password for the revision.
    // Below revision 5 a character outside PDFDocEncoding raises
    // "Passwords for SecurityHandler v4 or earlier must be compatible with
    // PDFDoc encoding".
    void InitPassword(const UString& password);
    // For new security: the passwords of one role, prepared as InitPassword
    // does (and failing alike).
    void SetUserPassword(const UString& password);
    void SetOwnerPassword(const UString& password);
    // The same for count UTF-16 units.
    void InitPasswordUnits(const Unicode* units, Int32 count);
    // Uses the bytes as they are as user and owner password.
    void InitPasswordBytes(const UInt8* bytes, UInt32 count);

    // The password bytes of the text for the revision: PDFDocEncoding (at
    // most 32 bytes, up to a zero character) below 5, UTF-8 for 5 and 6
    // (SASLprep form when SASLprep accepts the text; `unprepared` then holds
    // the UTF-8 as given when it differs, else it is emptied). False when the
    // text has no form for the revision. Empty text gives empty bytes.
    static bool ProcessPassword(Int32 revision, const UString& password, SecretBytes& out,
                                SecretBytes* unprepared = nullptr);
    static bool ProcessPasswordUnits(Int32 revision, const Unicode* units, Int32 count, SecretBytes& out,
                                     SecretBytes* unprepared);

    // The file key of revisions 2 to 4 (Algorithm 2): the MD5 digest of the
    // padded password, the 32 bytes of O, P (least significant byte first),
    // the identifier and, for revision 4 and above without encrypted
    // metadata, FF FF FF FF; from revision 3 re-hashed 50 times over its
    // first key_len bytes (at most 16). The key is the first key_len bytes
    // of `out`.
    static void ComputeEncryptionKey(const std::vector<UInt8>& doc_id, const UInt8* password,
                                     UInt32 password_len, const UInt8 owner_entry[32], Int32 permissions,
                                     Int32 revision, Int32 key_len, UInt8 out[16], bool encrypt_metadata);

    // Revisions 5 and 6 (Algorithms 2.A, 2.B): the 32-byte hash of the
    // password (cut to 127 bytes), the 8-byte salt and, for the owner
    // role, the 48 bytes of U (null otherwise).
    static void ComputeHashR56(Int32 revision, const UInt8* password, UInt32 password_len,
                               const UInt8 salt[8], const UInt8* user_entry, UInt8 out[32]);

    // Password checks with this handler's O, U, OE, UE, P, identifier and
    // passwords; the file key goes into key_out (32 bytes) on success.
    // compare_len 0 compares U by the revision (32 bytes for 2, 16 for 3
    // and 4).
    bool CheckOwnerPassword(Int32 revision, Int32 key_len, UInt32 compare_len, UInt8 key_out[32]);
    bool CheckUserPassword(Int32 revision, Int32 key_len, UInt32 compare_len, UInt8 key_out[32]);

    // AES-encrypted stream data is longer than the plain data (IV, padding).
    bool StreamsUseAES() const;
    PasswordForm GetMatchedPasswordForm() const noexcept { return m_matched_form; }
    PermsCheck GetPermsCheck() const noexcept { return m_perms_check; }

    Int32 GetRevision() const noexcept { return m_rev; }
    Int32 GetPermissionFlags() const noexcept { return m_permissions; }
    void SetPermissionFlags(Int32 p) noexcept { m_permissions = p; }
    void SetEncryptMetadata(bool encrypt) noexcept { m_encrypt_metadata = encrypt; }
    const std::vector<UInt8>& GetDocumentId() const noexcept { return m_doc_id; }
    // The first key-length bytes are the file key (valid after authorisation).
    const UInt8* GetFileKey() const noexcept { return m_file_key; }
    SecurityHandler* GetStringCryptHandler() const noexcept { return m_str_handler; }
    SecurityHandler* GetStreamCryptHandler() const noexcept { return m_stm_handler; }
    SecurityHandler* GetIdentityHandler() const noexcept { return m_identity.get(); }
    SecurityHandler* FindCryptFilter(const std::string& name) const;

protected:
    StdSecurityHandler(const StdSecurityHandler& other);

    // A password in its prepared form and, for revisions 5 and 6, the form
    // as given when SASLprep changed it.
    struct Password {
        SecretBytes bytes;
        SecretBytes unprepared;
        void Clear() noexcept {
            bytes.Clear();
            unprepared.Clear();
        }
    };

private:
    // Owner check, then user check, with this handler's key length; sets the
    // owner flag. Writes m_file_key.
    bool DeriveOwnKey();
    bool OwnerCheckR234(const SecretBytes& password, Int32 revision, Int32 key_len, UInt32 compare_len,
                        UInt8 key_out[32]) const;
    // Algorithm 3: O from the owner and user passwords.
    void ComputeOwnerEntryR234(const SecretBytes& owner, const SecretBytes& user, UInt8 out[32]) const;
    bool UserCheckR234(const UInt8* password, UInt32 password_len, Int32 revision, Int32 key_len,
                       UInt32 compare_len, UInt8 key_out[32]) const;
    // Algorithm 2.A for one password form; owner_role stops after the owner
    // comparison.
    bool CheckR56(const SecretBytes& password, bool owner_role, UInt8 key_out[32]) const;
    // Tries each form of the password; records the form that matched.
    bool CheckR56Forms(const Password& password, bool owner_role, UInt8 key_out[32]);
    // Decrypts Perms with the file key and warns when it does not agree
    // with P and EncryptMetadata.
    void CheckPerms(const UInt8 key[32]) const;
    void ComputeUserEntryR234(const UInt8* key, Int32 key_len, Int32 revision, UInt8 out[32]) const;
    // Builds O, U (and OE, UE, Perms) and the file key for new security.
    void BuildEntries();
    // The crypt filter handler for a CF entry's method.
    std::unique_ptr<SecurityHandler> MakeCryptFilterHandler(Obj* filter_dict);
    void ObjectKeyRC4(UInt32 obj_num, UInt16 gen_num, UInt8 key[16], Int32& key_size) const;

    Obj* m_encrypt_dict = nullptr;
    Int32 m_rev = 0;
    Int32 m_permissions = -4;
    UInt8 m_U[48] = {};
    UInt8 m_O[48] = {};
    UInt8 m_OE[32] = {};
    UInt8 m_UE[32] = {};
    UInt8 m_perms[16] = {};
    std::vector<UInt8> m_doc_id;
    SecurityHandler* m_str_handler = nullptr;
    SecurityHandler* m_stm_handler = nullptr;
    std::map<std::string, std::unique_ptr<SecurityHandler>> m_crypt_filters;
    std::unique_ptr<SecurityHandler> m_identity;
    bool m_encrypt_metadata = true;

protected:
    Password m_user_password;
    Password m_owner_password;

private:
    UInt8 m_file_key[32] = {};
    PasswordForm m_matched_form = PasswordForm::e_none;
    mutable PermsCheck m_perms_check = PermsCheck::e_not_checked;
};

class DefaultSecurityHandler : public StdSecurityHandler {
public:
    DefaultSecurityHandler(const SecHdlrInfo& info, const char* filter_name);
    ~DefaultSecurityHandler() override;

    // True with a stored password (which becomes user and owner password).
    bool AcquireAuthorizationData(PermissionCode permission) override;
    std::unique_ptr<SecurityHandler> Duplicate() const override;

    // The stored password, tried by AcquireAuthorizationData.
    void SetPasswordBytes(const UInt8* bytes, UInt32 count);
    void SetUnicodePassword(const UString& password);

protected:
    DefaultSecurityHandler(const DefaultSecurityHandler& other);

private:
    SecretBytes m_password_bytes;
    // UTF-16 units of the Unicode password, kept in wiped memory.
    SecretBytes m_unicode_password;
};

}  // namespace kzr::SDF

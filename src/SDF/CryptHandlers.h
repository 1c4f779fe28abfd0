#pragma once
// Crypt filter handlers: for V 4 and 5 each crypt filter of the Encrypt
// dictionary's CF gets one of these, doing the cipher work for strings and
// streams while the owning StdSecurityHandler keeps the password data.
//
//   V2CryptHandler      "V2"     RC4 under object keys          algorithm 2
//   AESV2CryptHandler   "AESV2"  AES-128 CBC under salted keys  algorithm 4
//   AESV3CryptHandler   "AESV3"  AES-256 CBC under the file key algorithm 5
//   NoneCryptHandler    Identity or no method: data left as it is
//
// Their Authorize checks the owner's password with the owner's data and
// derives this handler's key; the other policy operations (authorisation
// data, permissions, Encrypt dictionary) are the owner's. A handler belongs
// to its owner, which duplicates it with itself. Nothing here raises for
// damaged data: AES strings of impossible sizes stay as they are.
#include <memory>

#include "Common/Types.h"
#include "SDF/SecurityHandler.h"

namespace kzr::SDF {

class StdSecurityHandler;

// What the four kinds share: the owning handler and the forwarding.
class CryptFilterHandler : public SecurityHandler {
public:
    ~CryptFilterHandler() override;

    void OnAuthorizationFailed() override;
    bool AcquireAuthorizationData(PermissionCode permission) override;
    bool ChangeSecuritySettings(SDFDoc* doc) override;
    Obj* BuildEncryptDict(SDFDoc& doc) override;
    bool GetPermission(PermissionCode permission) override;
    // Remembers the owner (custom_data, a StdSecurityHandler); the ciphers
    // also take the key length from the Encrypt dictionary's Length.
    void Initialize(SDFDoc* doc, Obj* encrypt_dict, void* custom_data) override;

    StdSecurityHandler* GetOwningHandler() const noexcept { return m_owner_handler; }
    void SetOwningHandler(StdSecurityHandler* owner) noexcept { m_owner_handler = owner; }

protected:
    CryptFilterHandler(Int32 algorithm, Int32 key_bits);
    CryptFilterHandler(const CryptFilterHandler& other);
    // Reads Length (bits) for the cipher; raises for lengths the cipher
    // cannot use.
    virtual void ReadKeyLength(Obj& encrypt_dict);

    StdSecurityHandler* m_owner_handler = nullptr;
};

// The ciphers keyed from one MD5 digest of the file key (V2, AESV2): a
// 16-byte key found by the owner's password checks.
class DigestKeyCryptHandler : public CryptFilterHandler {
public:
    ~DigestKeyCryptHandler() override;

    // The owner password first (setting the owner flag), then the user
    // password; the key is kept when one holds.
    bool Authorize(PermissionCode permission) override;

    void SetKey(const UInt8* key, UInt32 size);
    const UInt8* GetKey() const noexcept { return m_key; }

protected:
    using CryptFilterHandler::CryptFilterHandler;
    DigestKeyCryptHandler(const DigestKeyCryptHandler& other) = default;
    // Length must be 40 to 128 bits in steps of 8, else `refusal` is raised.
    void ReadDigestKeyLength(Obj& encrypt_dict, const char* refusal);

    UInt8 m_key[16] = {};
};

class V2CryptHandler : public DigestKeyCryptHandler {
public:
    V2CryptHandler();

    FilterPtr MakeEncryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) override;
    FilterPtr MakeDecryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) override;
    void EncryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) override;
    void DecryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) override;
    std::unique_ptr<SecurityHandler> Duplicate() const override;

    // The RC4 key of the object: min(key length + 5, 16) bytes; answers the size.
    Int32 ObjectKey(UInt32 obj_num, UInt16 gen_num, UInt8 out[16]) const;

protected:
    V2CryptHandler(const V2CryptHandler& other) = default;
    void ReadKeyLength(Obj& encrypt_dict) override;

};

class AESV2CryptHandler : public DigestKeyCryptHandler {
public:
    AESV2CryptHandler();

    FilterPtr MakeEncryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) override;
    FilterPtr MakeDecryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) override;
    void EncryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) override;
    void DecryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) override;
    std::unique_ptr<SecurityHandler> Duplicate() const override;

    // The AES-128 key of the object: the MD5 digest of the file key, the
    // object's numbers and "sAlT".
    void ObjectKey(UInt32 obj_num, UInt16 gen_num, UInt8 out[16]) const;

protected:
    AESV2CryptHandler(const AESV2CryptHandler& other) = default;
    void ReadKeyLength(Obj& encrypt_dict) override;

};

class AESV3CryptHandler : public CryptFilterHandler {
public:
    explicit AESV3CryptHandler(Int32 revision);
    AESV3CryptHandler(const UInt8 key[32], Int32 revision);
    ~AESV3CryptHandler() override;

    bool Authorize(PermissionCode permission) override;
    FilterPtr MakeEncryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) override;
    FilterPtr MakeDecryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) override;
    void EncryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) override;
    void DecryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) override;
    std::unique_ptr<SecurityHandler> Duplicate() const override;

    Int32 GetRevision() const noexcept { return m_revision; }
    const UInt8* GetKey() const noexcept { return m_key; }

protected:
    AESV3CryptHandler(const AESV3CryptHandler& other) = default;
    void ReadKeyLength(Obj& encrypt_dict) override;

    Int32 m_revision;
    UInt8 m_key[32] = {};
};

class NoneCryptHandler : public CryptFilterHandler {
public:
    NoneCryptHandler();
    ~NoneCryptHandler() override;

    // Always true: there is nothing to unlock.
    bool Authorize(PermissionCode permission) override;
    // The given filter itself.
    FilterPtr MakeEncryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) override;
    FilterPtr MakeDecryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) override;
    void EncryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) override;
    void DecryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) override;
    std::unique_ptr<SecurityHandler> Duplicate() const override;

protected:
    NoneCryptHandler(const NoneCryptHandler& other) = default;
    void ReadKeyLength(Obj&) override {}
};

// AES string layout shared by the AES handlers. Encryption: a fresh random
// IV, the data and 1 to 16 padding bytes of the pad length, CBC after the IV.
void AESEncryptStringInPlace(ByteBuffer& bytes, const UInt8* key, UInt32 key_size);
// Decryption of IV + CBC data. Strings shorter than 32 bytes or not a
// multiple of 16 stay unchanged. With keep_all_on_bad_padding (AESV2) a
// last byte outside 1..16 (or beyond the data) leaves the IV and all the
// decrypted bytes; otherwise (AESV3) a last byte up to 16 is removed as
// padding and the IV is always dropped.
void AESDecryptStringInPlace(ByteBuffer& bytes, const UInt8* key, UInt32 key_size,
                             bool keep_all_on_bad_padding);

}  // namespace kzr::SDF

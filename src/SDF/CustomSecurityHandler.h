#pragma once
// The toolkit's own security scheme: a password handler of revision 6 whose
// Encrypt dictionary names the filter "KZR_Custom<n>" and carries n as V.
// Every string and stream goes through three layers for object o under the
// 32-byte file key K:
//
//   AES-256-CBC(K, IV, XOR(o ^ n ^ key constant, RC4(K, data)))
//
// Passwords, key derivation and permissions are the standard handler's.
// The RC4 and XOR layers add obfuscation, not strength: the XOR key is
// derivable by anyone who knows the object number, n and the scheme's key
// constant (a setting: Filters/VantrelCustomDecryptFilter.h); only the
// password-derived K protects the data.
//
// Nothing in the toolkit registers a "KZR_Custom<n>" filter name: a host
// that wants such files read registers one (for instance with
// CreateVantrelCustomSecurityHandler below) in the SecurityManager; without
// it such a document opens unauthorised and InitStdSecurityHandler fails
// with "Requested security handler was not found.".
#include <memory>

#include "Common/Types.h"
#include "Common/UnicodeFwd.h"
#include "SDF/CryptHandlers.h"
#include "SDF/SecurityCrypto.h"
#include "SDF/StdSecurityHandler.h"

namespace kzr::SDF {

// The filter name prefix of the scheme.
inline constexpr const char kVantrelCustomFilterPrefix[] = "KZR_Custom";

class VantrelCustomSecurityHandler : public StdSecurityHandler {
public:
    // Filter name "KZR_Custom" + the number as unsigned decimal; R 6, V 5,
    // 256-bit key, P -4, metadata encrypted, owner, unchanged. The password
    // becomes user and owner password and is kept (wiped on destruction)
    // for AcquireAuthorizationData.
    VantrelCustomSecurityHandler(Int32 custom_number, const UString& password);
    ~VantrelCustomSecurityHandler() override;

    // False with an empty stored password (so GetPermission tries once);
    // otherwise prepares it again as user and owner password.
    bool AcquireAuthorizationData(PermissionCode permission) override;
    // The standard dictionary, then V = the custom number and Filter = the
    // handler's name, also on a dictionary kept unchanged.
    Obj* BuildEncryptDict(SDFDoc& doc) override;
    std::unique_ptr<SecurityHandler> Duplicate() const override;
    bool UsesCustomCryptHandler() const override;
    // A VantrelCustomCryptHandler with the 32-byte key (zero when null).
    std::unique_ptr<SecurityHandler> MakeCustomCryptHandler(const UInt8* file_key) override;

    Int32 GetCustomNumber() const noexcept { return m_custom_number; }

protected:
    VantrelCustomSecurityHandler(const VantrelCustomSecurityHandler& other);

private:
    Int32 m_custom_number;
    // UTF-16 units of the password.
    SecretBytes m_password;
};

class VantrelCustomCryptHandler : public AESV3CryptHandler {
public:
    // key: 32 bytes, or null for a zero key (set by Authorize later).
    VantrelCustomCryptHandler(const UInt8* key, Int32 revision, Int32 custom_number);
    ~VantrelCustomCryptHandler() override;

    // RC4 under the file key, then the XOR layer (4096-byte buffer), then
    // AES-256 with a fresh IV first. The generation number is not used.
    FilterPtr MakeEncryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) override;
    // The inverse: AES-256 (IV read from the data), XOR, RC4.
    FilterPtr MakeDecryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) override;
    // The string's bytes through the encrypting chain.
    void EncryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) override;
    // Strings shorter than 32 bytes or not a multiple of 16 stay as they
    // are; others go through the decrypting chain.
    void DecryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) override;
    std::unique_ptr<SecurityHandler> Duplicate() const override;

    Int32 GetCustomNumber() const noexcept { return m_custom_number; }

protected:
    VantrelCustomCryptHandler(const VantrelCustomCryptHandler& other) = default;

private:
    // The value handed to the XOR layer for the object.
    UInt32 XorValue(UInt32 obj_num) const noexcept;

    Int32 m_custom_number;
};

// A SecurityManager factory for "KZR_Custom<n>" names: the handler for the
// n of the name, without a password (so only a file whose user password is
// empty opens through InitSecurityHandler; InitStdSecurityHandler brings
// its own password). Null for a name that is not the prefix followed by an
// unsigned 32-bit decimal number.
std::unique_ptr<SecurityHandler> CreateVantrelCustomSecurityHandler(const char* filter_name, Int32 key_bits,
                                                                    Int32 algorithm, void* custom_data);

}  // namespace kzr::SDF

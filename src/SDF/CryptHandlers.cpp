#include "SDF/CryptHandlers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Crypto/MD5.h"
#include "Common/Crypto/RC4.h"
#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Filters/AES.h"
#include "Filters/CryptoFilter.h"
#include "SDF/Name.h"
#include "SDF/SecurityCrypto.h"
#include "SDF/StdSecurityHandler.h"

namespace kzr::SDF {

namespace {

// The Encrypt dictionary's Length in bits, or -1 when absent.
double ReadLengthBits(Obj& encrypt_dict) {
    Obj* value = encrypt_dict.FindObj(Name("Length"));
    if (value) value = value->Resolve(true);
    if (!value) return -1;
    const double bits = value->GetNumber();
    KZR_VERIFY(std::isfinite(bits), "Invalid key length");
    return bits;
}

// The object key of revisions 2 to 4: MD5 of the key bytes, the object
// number's low three and the generation's low two bytes (least significant
// first) and, for AES, "sAlT".
void ObjectDigest(const UInt8* key, Int32 key_len, UInt32 obj_num, UInt16 gen_num, bool salt, UInt8 out[16]) {
    UInt8 block[16 + 5 + 4];
    const Int32 n = std::clamp<Int32>(key_len, 0, 16);
    std::memcpy(block, key, static_cast<std::size_t>(n));
    UInt8* p = block + n;
    *p++ = static_cast<UInt8>(obj_num);
    *p++ = static_cast<UInt8>(obj_num >> 8);
    *p++ = static_cast<UInt8>(obj_num >> 16);
    *p++ = static_cast<UInt8>(gen_num);
    *p++ = static_cast<UInt8>(gen_num >> 8);
    if (salt) {
        std::memcpy(p, "sAlT", 4);
        p += 4;
    }
    ComputeMD5(block, static_cast<UInt32>(p - block), out);
    SecureWipe(block, sizeof block);
}

void RC4InPlace(ByteBuffer& bytes, const UInt8* key, Int32 key_len) {
    if (bytes.empty()) return;
    RC4State state;
    RC4SetKey(state, key, key_len);
    RC4Crypt(state, bytes.data(), bytes.data(), bytes.size());
    SecureWipe(&state, sizeof state);
}

}  // namespace

// AES strings -------------------------------------------------------------------------

void AESEncryptStringInPlace(ByteBuffer& bytes, const UInt8* key, UInt32 key_size) {
    const UInt64 data = bytes.size();
    const UInt32 pad = 16 - static_cast<UInt32>(data % 16);
    const UInt64 total = 16 + data + pad;
    KZR_VERIFY(total <= 0x7FFFFFF0u, "string of %llu bytes is too long to encrypt",
               static_cast<unsigned long long>(data));
    bytes.Resize(static_cast<UInt32>(total));
    UInt8* p = bytes.data();
    std::memmove(p + 16, p, data);
    std::memset(p + 16 + data, static_cast<int>(pad), pad);
    StrongRandomBytes(p, 16);
    UInt8 iv[16];
    std::memcpy(iv, p, 16);
    Filters::AESEncryptContext context;
    if (key_size == 32)
        Filters::AESEncryptKey256(key, context);
    else
        Filters::AESEncryptKey128(key, context);
    const int failed = Filters::AESCbcEncrypt(p + 16, p + 16, static_cast<Int32>(total - 16), iv, context);
    SecureWipe(&context, sizeof context);
    KZR_VERIFY(!failed, "AES encryption failed");
}

void AESDecryptStringInPlace(ByteBuffer& bytes, const UInt8* key, UInt32 key_size, bool keep_all_on_bad_padding) {
    const UInt32 n = bytes.size();
    if (n < 32 || n % 16 != 0) return;
    UInt8* p = bytes.data();
    UInt8 iv[16];
    std::memcpy(iv, p, 16);
    Filters::AESDecryptContext context;
    if (key_size == 32)
        Filters::AESDecryptKey256(key, context);
    else
        Filters::AESDecryptKey128(key, context);
    const int failed = Filters::AESCbcDecrypt(p + 16, p + 16, static_cast<Int32>(n - 16), iv, context);
    SecureWipe(&context, sizeof context);
    if (failed) return;
    const UInt32 c = p[n - 1];
    const UInt32 data = n - 16;
    if (keep_all_on_bad_padding) {
        // AESV2: impossible padding keeps the IV and every decrypted byte.
        if (c < 1 || c > 16 || c > data) return;
        std::memmove(p, p + 16, data - c);
        bytes.Resize(data - c);
        return;
    }
    const UInt32 drop = (c <= data && c <= 16) ? c : 0;
    std::memmove(p, p + 16, data - drop);
    bytes.Resize(data - drop);
}

// CryptFilterHandler ---------------------------------------------------------------------

CryptFilterHandler::CryptFilterHandler(Int32 algorithm, Int32 key_bits)
    : SecurityHandler("Standard", algorithm, key_bits) {}

CryptFilterHandler::CryptFilterHandler(const CryptFilterHandler& other) = default;

CryptFilterHandler::~CryptFilterHandler() = default;

void CryptFilterHandler::OnAuthorizationFailed() {
    if (m_owner_handler) m_owner_handler->OnAuthorizationFailed();
}

bool CryptFilterHandler::AcquireAuthorizationData(PermissionCode permission) {
    return m_owner_handler && m_owner_handler->AcquireAuthorizationData(permission);
}

bool CryptFilterHandler::ChangeSecuritySettings(SDFDoc* doc) {
    return m_owner_handler && m_owner_handler->ChangeSecuritySettings(doc);
}

Obj* CryptFilterHandler::BuildEncryptDict(SDFDoc& doc) {
    KZR_VERIFY(m_owner_handler, "A crypt filter handler without its security handler.");
    return m_owner_handler->BuildEncryptDict(doc);
}

bool CryptFilterHandler::GetPermission(PermissionCode permission) {
    return m_owner_handler && m_owner_handler->GetPermission(permission);
}

void CryptFilterHandler::Initialize(SDFDoc*, Obj* encrypt_dict, void* custom_data) {
    m_owner_handler = static_cast<StdSecurityHandler*>(custom_data);
    if (encrypt_dict) ReadKeyLength(*encrypt_dict);
}

void CryptFilterHandler::ReadKeyLength(Obj& encrypt_dict) {
    const double bits = ReadLengthBits(encrypt_dict);
    if (bits >= 0 && bits < 1e6) m_key_len = static_cast<Int32>((bits + 7) * 0.125);
}

DigestKeyCryptHandler::~DigestKeyCryptHandler() { SecureWipe(m_key, sizeof m_key); }

void DigestKeyCryptHandler::ReadDigestKeyLength(Obj& encrypt_dict, const char* refusal) {
    const double bits = ReadLengthBits(encrypt_dict);
    if (bits < 0) return;
    KZR_VERIFY(bits >= 40 && bits <= 128 && std::fmod(bits, 8) == 0, "%s", refusal);
    m_key_len = static_cast<Int32>(bits / 8);
}

void DigestKeyCryptHandler::SetKey(const UInt8* key, UInt32 size) {
    std::memset(m_key, 0, sizeof m_key);
    std::memcpy(m_key, key, std::min<UInt32>(size, sizeof m_key));
}

bool DigestKeyCryptHandler::Authorize(PermissionCode) {
    if (!m_owner_handler) return false;
    UInt8 key[32];
    bool ok = m_owner_handler->CheckOwnerPassword(4, m_key_len, 16, key);
    m_owner_handler->SetOwner(ok);
    if (!ok) ok = m_owner_handler->CheckUserPassword(4, m_key_len, 16, key);
    if (ok) SetKey(key, 16);
    SecureWipe(key, sizeof key);
    return ok;
}

// V2CryptHandler -------------------------------------------------------------------------

V2CryptHandler::V2CryptHandler() : DigestKeyCryptHandler(2, 128) {}

void V2CryptHandler::ReadKeyLength(Obj& encrypt_dict) {
    // An RC4 key comes out of one MD5 digest.
    ReadDigestKeyLength(encrypt_dict, "RC4 keys must have 40 to 128 bits in steps of 8.");
}

Int32 V2CryptHandler::ObjectKey(UInt32 obj_num, UInt16 gen_num, UInt8 out[16]) const {
    ObjectDigest(m_key, m_key_len, obj_num, gen_num, false, out);
    return std::min<Int32>(std::clamp<Int32>(m_key_len, 0, 16) + 5, 16);
}

FilterPtr V2CryptHandler::MakeEncryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) {
    UInt8 key[16];
    const Int32 size = ObjectKey(obj_num, gen_num, key);
    FilterPtr filter = std::make_unique<Filters::CryptoFilter>(std::move(source), key, size);
    SecureWipe(key, sizeof key);
    return filter;
}

FilterPtr V2CryptHandler::MakeDecryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) {
    return V2CryptHandler::MakeEncryptingFilter(std::move(source), obj_num, gen_num);
}

void V2CryptHandler::EncryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) {
    UInt8 key[16];
    const Int32 size = ObjectKey(obj_num, gen_num, key);
    RC4InPlace(bytes, key, size);
    SecureWipe(key, sizeof key);
}

void V2CryptHandler::DecryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) {
    V2CryptHandler::EncryptStringInPlace(bytes, obj_num, gen_num);
}

std::unique_ptr<SecurityHandler> V2CryptHandler::Duplicate() const {
    return std::unique_ptr<SecurityHandler>(new V2CryptHandler(*this));
}

// AESV2CryptHandler -------------------------------------------------------------------------

AESV2CryptHandler::AESV2CryptHandler() : DigestKeyCryptHandler(4, 128) {}

void AESV2CryptHandler::ReadKeyLength(Obj& encrypt_dict) {
    // The file key comes out of one MD5 digest; shorter keys still open
    // (the object key is always the whole salted digest).
    ReadDigestKeyLength(encrypt_dict, "AESV2 keys must have 40 to 128 bits in steps of 8.");
}

void AESV2CryptHandler::ObjectKey(UInt32 obj_num, UInt16 gen_num, UInt8 out[16]) const {
    ObjectDigest(m_key, m_key_len, obj_num, gen_num, true, out);
}

FilterPtr AESV2CryptHandler::MakeEncryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) {
    UInt8 key[16];
    ObjectKey(obj_num, gen_num, key);
    FilterPtr filter = std::make_unique<Filters::AESEncryptFilter>(std::move(source), key, 16);
    SecureWipe(key, sizeof key);
    return filter;
}

FilterPtr AESV2CryptHandler::MakeDecryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) {
    UInt8 key[16];
    ObjectKey(obj_num, gen_num, key);
    FilterPtr filter = Filters::MakeAESDecryptFilter(std::move(source), key, 16);
    SecureWipe(key, sizeof key);
    return filter;
}

void AESV2CryptHandler::EncryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) {
    UInt8 key[16];
    ObjectKey(obj_num, gen_num, key);
    AESEncryptStringInPlace(bytes, key, 16);
    SecureWipe(key, sizeof key);
}

void AESV2CryptHandler::DecryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) {
    UInt8 key[16];
    ObjectKey(obj_num, gen_num, key);
    AESDecryptStringInPlace(bytes, key, 16, true);
    SecureWipe(key, sizeof key);
}

std::unique_ptr<SecurityHandler> AESV2CryptHandler::Duplicate() const {
    return std::unique_ptr<SecurityHandler>(new AESV2CryptHandler(*this));
}

// AESV3CryptHandler -------------------------------------------------------------------------

AESV3CryptHandler::AESV3CryptHandler(Int32 revision) : CryptFilterHandler(5, 256), m_revision(revision) {}

AESV3CryptHandler::AESV3CryptHandler(const UInt8 key[32], Int32 revision)
    : CryptFilterHandler(5, 256), m_revision(revision) {
    std::memcpy(m_key, key, sizeof m_key);
}

AESV3CryptHandler::~AESV3CryptHandler() { SecureWipe(m_key, sizeof m_key); }

void AESV3CryptHandler::ReadKeyLength(Obj& encrypt_dict) {
    // The key is the 32-byte file key whatever Length claims.
    const double bits = ReadLengthBits(encrypt_dict);
    if (bits >= 0 && bits != 256)
        KZR_WARN("Length == 256", "AESV3 uses 256-bit keys; the Length entry (%g) is ignored.", bits);
}

bool AESV3CryptHandler::Authorize(PermissionCode) {
    if (!m_owner_handler) return false;
    if (m_revision != 5 && m_revision != 6) {
        m_owner_handler->SetOwner(false);
        return false;
    }
    UInt8 key[32];
    bool ok = m_owner_handler->CheckOwnerPassword(m_revision, m_key_len, 0, key);
    m_owner_handler->SetOwner(ok);
    if (!ok) ok = m_owner_handler->CheckUserPassword(m_revision, m_key_len, 0, key);
    if (ok) std::memcpy(m_key, key, sizeof m_key);
    SecureWipe(key, sizeof key);
    return ok;
}

FilterPtr AESV3CryptHandler::MakeEncryptingFilter(FilterPtr source, UInt32, UInt16) {
    return std::make_unique<Filters::AESEncryptFilter>(std::move(source), m_key, 32);
}

FilterPtr AESV3CryptHandler::MakeDecryptingFilter(FilterPtr source, UInt32, UInt16) {
    return Filters::MakeAESDecryptFilter(std::move(source), m_key, 32);
}

void AESV3CryptHandler::EncryptStringInPlace(ByteBuffer& bytes, UInt32, UInt16) {
    AESEncryptStringInPlace(bytes, m_key, 32);
}

void AESV3CryptHandler::DecryptStringInPlace(ByteBuffer& bytes, UInt32, UInt16) {
    AESDecryptStringInPlace(bytes, m_key, 32, false);
}

std::unique_ptr<SecurityHandler> AESV3CryptHandler::Duplicate() const {
    return std::unique_ptr<SecurityHandler>(new AESV3CryptHandler(*this));
}

// NoneCryptHandler --------------------------------------------------------------------------

NoneCryptHandler::NoneCryptHandler() : CryptFilterHandler(0, 0) {}
NoneCryptHandler::~NoneCryptHandler() = default;

bool NoneCryptHandler::Authorize(PermissionCode) { return true; }

FilterPtr NoneCryptHandler::MakeEncryptingFilter(FilterPtr source, UInt32, UInt16) { return source; }
FilterPtr NoneCryptHandler::MakeDecryptingFilter(FilterPtr source, UInt32, UInt16) { return source; }
void NoneCryptHandler::EncryptStringInPlace(ByteBuffer&, UInt32, UInt16) {}
void NoneCryptHandler::DecryptStringInPlace(ByteBuffer&, UInt32, UInt16) {}

std::unique_ptr<SecurityHandler> NoneCryptHandler::Duplicate() const {
    return std::unique_ptr<SecurityHandler>(new NoneCryptHandler(*this));
}

}  // namespace kzr::SDF

// Key derivation and password checks of the standard security handler:
// revisions 2 to 4 (MD5 and RC4) and 5 and 6 (SHA-2 and AES).
#include <algorithm>
#include <cstring>

#include "Common/UnicodeUtils.h"
#include "Common/CharMaps.h"
#include "Common/Crypto/MD5.h"
#include "Common/Crypto/RC4.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/icu/SASLprep.h"
#include "Filters/AES.h"
#include "SDF/SecurityCrypto.h"
#include "SDF/StdSecurityHandler.h"

namespace kzr::SDF {

namespace {

// The password padding string of the standard.
const UInt8 kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                            0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                            0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Longest password revisions 5 and 6 hash.
constexpr UInt32 kMaxPasswordR56 = 127;

// Keys of revisions 2 to 4 come out of one MD5 digest.
Int32 RC4KeyLength(Int32 key_len) { return std::min<Int32>(key_len, 16); }

// The password cut or padded to 32 bytes.
void PadPassword(const UInt8* password, UInt32 length, UInt8 out[32]) {
    const UInt32 used = std::min<UInt32>(length, 32);
    if (used) std::memcpy(out, password, used);
    std::memcpy(out + used, kPadding, 32 - used);
}

void RC4Apply(const UInt8* key, Int32 key_len, UInt8* data, UInt32 size) {
    RC4State state;
    RC4SetKey(state, key, key_len);
    RC4Crypt(state, data, data, size);
    SecureWipe(&state, sizeof state);
}

// The 20 passes of revisions 3 and 4, keyed with the key XOR i. The passes
// commute (each adds a key stream), so one order serves both directions.
void RC4TwentyPasses(const UInt8* key, Int32 key_len, UInt8* data, UInt32 size) {
    UInt8 pass_key[16];
    for (int i = 19; i >= 0; --i) {
        for (Int32 k = 0; k < key_len; ++k) pass_key[k] = static_cast<UInt8>(key[k] ^ i);
        RC4Apply(pass_key, key_len, data, size);
    }
    SecureWipe(pass_key, sizeof pass_key);
}

// AES-256 in CBC mode with a zero IV over whole blocks.
void AES256Cbc(bool encrypt, const UInt8 key[32], const UInt8* in, UInt8* out, Int32 size) {
    UInt8 iv[16] = {};
    if (in != out) std::memcpy(out, in, static_cast<std::size_t>(size));
    int failed;
    if (encrypt) {
        Filters::AESEncryptContext context;
        Filters::AESEncryptKey256(key, context);
        failed = Filters::AESCbcEncrypt(out, out, size, iv, context);
        SecureWipe(&context, sizeof context);
    } else {
        Filters::AESDecryptContext context;
        Filters::AESDecryptKey256(key, context);
        failed = Filters::AESCbcDecrypt(out, out, size, iv, context);
        SecureWipe(&context, sizeof context);
    }
    KZR_VERIFY(!failed, "AES-256 failed");
}

// Appends the UTF-8 form of UTF-16 units; a lone surrogate becomes U+FFFD.
void AppendUtf8(SecretBytes& out, const Unicode* units, Int32 count) {
    for (Int32 i = 0; i < count; ++i) {
        UInt32 cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        char buffer[8];
        const StringRef bytes = Uni::CodePointToUTF8Ref(cp, buffer);
        out.Append(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        SecureWipe(buffer, sizeof buffer);
    }
}

// The SASLprep form of the units in UTF-8; false when SASLprep refuses them.
bool PrepareSASL(const Unicode* units, Int32 count, SecretBytes& out) {
    out.Clear();
    // Only the first 127 bytes are hashed; longer text is not worth preparing.
    if (count > 4096) return false;
    SecretBytes prepared;  // UTF-16 units
    Int32 capacity = count + 16;
    for (int attempt = 0; attempt < 3; ++attempt) {
        prepared.Resize(static_cast<std::size_t>(capacity) * sizeof(Unicode));
        Unicode* buffer = reinterpret_cast<Unicode*>(prepared.data());
        const Int32 length = SASLprepQuery(units, count, buffer, capacity);
        if (length < 0) return false;
        if (length <= capacity) {
            AppendUtf8(out, buffer, length);
            return true;
        }
        capacity = length;
    }
    return false;
}

}  // namespace

namespace {
// Callers match on these texts, whichever password was refused.
constexpr Common::ReportSite kIncompatiblePasswordSite{"passwords_ok", 2036, __FILE__, "InitPassword"};
constexpr char kIncompatiblePassword[] =
    "Passwords for SecurityHandler v4 or earlier must be compatible with PDFDoc encoding";
}  // namespace

// Passwords ---------------------------------------------------------------------

bool StdSecurityHandler::ProcessPassword(Int32 revision, const UString& password, SecretBytes& out,
                                         SecretBytes* unprepared) {
    return ProcessPasswordUnits(revision, password.CGetBuffer(), password.GetLength(), out, unprepared);
}

bool StdSecurityHandler::ProcessPasswordUnits(Int32 revision, const Unicode* units, Int32 length,
                                              SecretBytes& out, SecretBytes* unprepared) {
    out.Clear();
    if (unprepared) unprepared->Clear();
    if (length <= 0) return true;
    if (revision < 5) {
        for (Int32 i = 0; i < length && units[i] != 0; ++i) {
            const UInt32 byte = PDFDocEncodeUnit(units[i]);
            if (byte == kNoPDFDocByte) {
                out.Clear();
                return false;
            }
            if (out.size() < 32) out.Append(static_cast<UInt8>(byte));
        }
        return true;
    }
    if (revision > 6) return false;
    if (revision == 5)
        Common::Warn({"secHandlerRevision <= 4 || secHandlerRevision >= 6", 70, __FILE__,
                              "ProcessPassword"},
                              "SecurityHandler v5 should not be used. This value has been deprecated "
                              "from the specifications.");
    SecretBytes given;
    AppendUtf8(given, units, length);
    if (!PrepareSASL(units, length, out)) {
        // Text SASLprep refuses (control characters, say) is still tried as given.
        out = std::move(given);
        return true;
    }
    if (unprepared && out != given) *unprepared = std::move(given);
    return true;
}

void StdSecurityHandler::InitPassword(const UString& password) {
    InitPasswordUnits(password.CGetBuffer(), password.GetLength());
}

void StdSecurityHandler::InitPasswordUnits(const Unicode* units, Int32 count) {
    const bool passwords_ok =
        ProcessPasswordUnits(m_rev, units, count, m_user_password.bytes, &m_user_password.unprepared) &&
        ProcessPasswordUnits(m_rev, units, count, m_owner_password.bytes, &m_owner_password.unprepared);
    if (!passwords_ok) {
        m_user_password.Clear();
        m_owner_password.Clear();
        Common::ReportText(kIncompatiblePasswordSite, kIncompatiblePassword);
    }
}

void StdSecurityHandler::SetUserPassword(const UString& password) {
    if (!ProcessPassword(m_rev, password, m_user_password.bytes, &m_user_password.unprepared)) {
        Common::ReportText(kIncompatiblePasswordSite, kIncompatiblePassword);
    }
}

void StdSecurityHandler::SetOwnerPassword(const UString& password) {
    if (!ProcessPassword(m_rev, password, m_owner_password.bytes, &m_owner_password.unprepared)) {
        Common::ReportText(kIncompatiblePasswordSite, kIncompatiblePassword);
    }
}

void StdSecurityHandler::InitPasswordBytes(const UInt8* bytes, UInt32 count) {
    m_user_password.Clear();
    m_owner_password.Clear();
    m_user_password.bytes.Assign(bytes, count);
    m_owner_password.bytes.Assign(bytes, count);
}

// Revisions 2 to 4 ----------------------------------------------------------------

void StdSecurityHandler::ComputeEncryptionKey(const std::vector<UInt8>& doc_id, const UInt8* password,
                                              UInt32 password_len, const UInt8 owner_entry[32],
                                              Int32 permissions, Int32 revision, Int32 key_len,
                                              UInt8 out[16], bool encrypt_metadata) {
    KZR_VERIFY(doc_id.size() <= 0x7FFFFF00u, "document identifier of %zu bytes is too long",
               doc_id.size());
    SecretBytes block;
    UInt8 head[68];
    PadPassword(password, password_len, head);
    std::memcpy(head + 32, owner_entry, 32);
    const UInt32 p = static_cast<UInt32>(permissions);
    for (int i = 0; i < 4; ++i) head[64 + i] = static_cast<UInt8>(p >> (8 * i));
    block.Append(head, sizeof head);
    SecureWipe(head, sizeof head);
    if (!doc_id.empty()) block.Append(doc_id.data(), doc_id.size());
    if (revision >= 4 && !encrypt_metadata) {
        static const UInt8 kNoMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        block.Append(kNoMetadata, 4);
    }
    ComputeMD5(block.data(), static_cast<UInt32>(block.size()), out);
    if (revision >= 3) {
        // The digest has 16 bytes; longer key lengths cannot be re-hashed.
        const Int32 n = std::max<Int32>(0, RC4KeyLength(key_len));
        for (int i = 0; i < 50; ++i) ComputeMD5(out, static_cast<UInt32>(n), out);
    }
}

void StdSecurityHandler::ComputeUserEntryR234(const UInt8* key, Int32 key_len, Int32 revision,
                                              UInt8 out[32]) const {
    if (revision == 2) {
        std::memcpy(out, kPadding, 32);
        RC4Apply(key, key_len, out, 32);
        return;
    }
    SecretBytes block(kPadding, 32);
    if (!m_doc_id.empty()) block.Append(m_doc_id.data(), m_doc_id.size());
    ComputeMD5(block.data(), static_cast<UInt32>(block.size()), out);
    RC4TwentyPasses(key, key_len, out, 16);
    std::memset(out + 16, 0, 16);
}

bool StdSecurityHandler::UserCheckR234(const UInt8* password, UInt32 password_len, Int32 revision,
                                       Int32 key_len, UInt32 compare_len, UInt8 key_out[32]) const {
    if (revision < 2 || revision > 4) return false;
    const Int32 n = RC4KeyLength(key_len);
    if (n < 1) return false;
    UInt8 key[16];
    ComputeEncryptionKey(m_doc_id, password, password_len, m_O, m_permissions, revision, n, key,
                         m_encrypt_metadata);
    UInt8 entry[32];
    ComputeUserEntryR234(key, n, revision, entry);
    if (compare_len == 0) compare_len = revision == 2 ? 32 : 16;
    const bool match = SecureEqual(entry, m_U, std::min<UInt32>(compare_len, 32));
    if (match) {
        std::memset(key_out, 0, 32);
        std::memcpy(key_out, key, static_cast<std::size_t>(n));
    }
    SecureWipe(key, sizeof key);
    SecureWipe(entry, sizeof entry);
    return match;
}

namespace {

// The RC4 key of Algorithms 3 and 7: MD5 of the padded owner password,
// re-hashed 50 times from revision 3.
void OwnerKeyR234(const SecretBytes& owner, Int32 revision, UInt8 digest[16]) {
    UInt8 padded[32];
    PadPassword(owner.data(), static_cast<UInt32>(owner.size()), padded);
    ComputeMD5(padded, 32, digest);
    SecureWipe(padded, sizeof padded);
    if (revision >= 3)
        for (int i = 0; i < 50; ++i) ComputeMD5(digest, 16, digest);
}

}  // namespace

bool StdSecurityHandler::OwnerCheckR234(const SecretBytes& password, Int32 revision, Int32 key_len,
                                        UInt32 compare_len, UInt8 key_out[32]) const {
    if (revision < 2 || revision > 4) return false;
    const Int32 n = RC4KeyLength(key_len);
    if (n < 1) return false;
    UInt8 digest[16];
    OwnerKeyR234(password, revision, digest);
    UInt8 candidate[32];
    std::memcpy(candidate, m_O, 32);
    if (revision == 2)
        RC4Apply(digest, n, candidate, 32);
    else
        RC4TwentyPasses(digest, n, candidate, 32);
    const bool match = UserCheckR234(candidate, 32, revision, key_len, compare_len, key_out);
    SecureWipe(digest, sizeof digest);
    SecureWipe(candidate, sizeof candidate);
    return match;
}

void StdSecurityHandler::ComputeOwnerEntryR234(const SecretBytes& owner, const SecretBytes& user,
                                               UInt8 out[32]) const {
    const Int32 n = RC4KeyLength(m_key_len);
    KZR_VERIFY(n >= 1, "Invalid key length");
    UInt8 digest[16];
    OwnerKeyR234(owner, m_rev, digest);
    PadPassword(user.data(), static_cast<UInt32>(user.size()), out);
    if (m_rev == 2)
        RC4Apply(digest, n, out, 32);
    else
        RC4TwentyPasses(digest, n, out, 32);
    SecureWipe(digest, sizeof digest);
}

// Revisions 5 and 6 -----------------------------------------------------------------

void StdSecurityHandler::ComputeHashR56(Int32 revision, const UInt8* password, UInt32 password_len,
                                        const UInt8 salt[8], const UInt8* user_entry, UInt8 out[32]) {
    password_len = std::min(password_len, kMaxPasswordR56);
    const UInt32 user_len = user_entry ? 48 : 0;
    SecretBytes input;
    input.Append(password, password_len);
    input.Append(salt, 8);
    input.Append(user_entry, user_len);
    UInt8 k[64];
    Sha2Digest(256, input.data(), input.size(), k);
    if (revision < 6) {
        std::memcpy(out, k, 32);
        SecureWipe(k, sizeof k);
        return;
    }
    // Algorithm 2.B. Every round stops by 288 at the latest: from then on the
    // last byte of E (at most 255) is always within round - 32.
    UInt32 k_len = 32;
    SecretBytes k1;
    for (UInt32 round = 1;; ++round) {
        const UInt32 seq_len = password_len + k_len + user_len;
        input.Truncate(0);
        input.Append(password, password_len);
        input.Append(k, k_len);
        input.Append(user_entry, user_len);
        k1.Truncate(0);
        for (int i = 0; i < 64; ++i) k1.Append(input.data(), seq_len);
        Filters::AESEncryptContext context;
        Filters::AESEncryptKey128(k, context);
        UInt8 iv[16];
        std::memcpy(iv, k + 16, 16);
        const int failed = Filters::AESCbcEncrypt(k1.data(), k1.data(), static_cast<Int32>(k1.size()), iv, context);
        SecureWipe(&context, sizeof context);
        SecureWipe(iv, sizeof iv);
        KZR_VERIFY(!failed, "AES-128 failed");
        UInt32 sum = 0;
        for (int i = 0; i < 16; ++i) sum += k1.data()[i];
        static const int kBits[3] = {256, 384, 512};
        const int bits = kBits[sum % 3];
        Sha2Digest(bits, k1.data(), k1.size(), k);
        k_len = static_cast<UInt32>(bits / 8);
        const UInt32 last = k1.data()[k1.size() - 1];
        if (round >= 64 && last + 32 <= round) break;
    }
    std::memcpy(out, k, 32);
    SecureWipe(k, sizeof k);
}

bool StdSecurityHandler::CheckR56(const SecretBytes& password, bool owner_role, UInt8 key_out[32]) const {
    const UInt32 length = static_cast<UInt32>(std::min<std::size_t>(password.size(), kMaxPasswordR56));
    UInt8 hash[32];
    ComputeHashR56(m_rev, password.data(), length, m_O + 32, m_U, hash);
    bool match = SecureEqual(hash, m_O, 32);
    if (match) {
        ComputeHashR56(m_rev, password.data(), length, m_O + 40, m_U, hash);
        AES256Cbc(false, hash, m_OE, key_out, 32);
    } else if (!owner_role) {
        ComputeHashR56(m_rev, password.data(), length, m_U + 32, nullptr, hash);
        match = SecureEqual(hash, m_U, 32);
        if (match) {
            ComputeHashR56(m_rev, password.data(), length, m_U + 40, nullptr, hash);
            AES256Cbc(false, hash, m_UE, key_out, 32);
        }
    }
    SecureWipe(hash, sizeof hash);
    if (match) CheckPerms(key_out);
    return match;
}

bool StdSecurityHandler::CheckR56Forms(const Password& password, bool owner_role, UInt8 key_out[32]) {
    if (CheckR56(password.bytes, owner_role, key_out)) {
        m_matched_form = PasswordForm::e_prepared;
        return true;
    }
    if (!password.unprepared.empty() && CheckR56(password.unprepared, owner_role, key_out)) {
        m_matched_form = PasswordForm::e_unprepared;
        KZR_WARN("false", "The password matched in the form it was typed, not in its SASLprep form.");
        return true;
    }
    return false;
}

void StdSecurityHandler::CheckPerms(const UInt8 key[32]) const {
    Filters::AESDecryptContext context;
    Filters::AESDecryptKey256(key, context);
    UInt8 plain[16];
    const int failed = Filters::AESDecryptBlock(m_perms, plain, context);
    SecureWipe(&context, sizeof context);
    if (failed || std::memcmp(plain + 9, "adb", 3) != 0) {
        m_perms_check = PermsCheck::e_undecryptable;
        KZR_WARN("memcmp(perms + 9, \"adb\", 3) == 0",
                 "The Perms entry does not decrypt with the file key; P is used as it stands.");
    } else {
        UInt32 p = 0;
        for (int i = 0; i < 4; ++i) p |= static_cast<UInt32>(plain[i]) << (8 * i);
        m_perms_check = PermsCheck::e_agrees;
        if (p != static_cast<UInt32>(m_permissions)) {
            m_perms_check = PermsCheck::e_disagrees;
            KZR_WARN("perms_p == P", "The Perms entry does not agree with P; P is used as it stands.");
        }
        if ((plain[8] == 'T') != m_encrypt_metadata || (plain[8] != 'T' && plain[8] != 'F')) {
            m_perms_check = PermsCheck::e_disagrees;
            KZR_WARN("perms_meta == EncryptMetadata",
                     "The Perms entry does not agree with EncryptMetadata.");
        }
    }
    SecureWipe(plain, sizeof plain);
}

// Both roles ---------------------------------------------------------------------------

bool StdSecurityHandler::CheckOwnerPassword(Int32 revision, Int32 key_len, UInt32 compare_len,
                                            UInt8 key_out[32]) {
    if (revision == 5 || revision == 6) return CheckR56Forms(m_owner_password, true, key_out);
    return OwnerCheckR234(m_owner_password.bytes, revision, key_len, compare_len, key_out);
}

bool StdSecurityHandler::CheckUserPassword(Int32 revision, Int32 key_len, UInt32 compare_len,
                                           UInt8 key_out[32]) {
    if (revision == 5 || revision == 6) return CheckR56Forms(m_user_password, false, key_out);
    return UserCheckR234(m_user_password.bytes.data(), static_cast<UInt32>(m_user_password.bytes.size()),
                         revision, key_len, compare_len, key_out);
}

// New security ----------------------------------------------------------------------------

void StdSecurityHandler::BuildEntries() {
    const SecretBytes& user = m_user_password.bytes;
    const SecretBytes& owner = m_owner_password.bytes.empty() ? user : m_owner_password.bytes;
    if (m_rev == 5 || m_rev == 6) {
        UInt8 random[32 + 4 * 8 + 4];
        StrongRandomBytes(random, sizeof random);
        std::memcpy(m_file_key, random, 32);
        const UInt8* user_salts = random + 32;
        const UInt8* owner_salts = random + 48;
        const UInt32 user_len = static_cast<UInt32>(std::min<std::size_t>(user.size(), kMaxPasswordR56));
        const UInt32 owner_len = static_cast<UInt32>(std::min<std::size_t>(owner.size(), kMaxPasswordR56));
        UInt8 hash[32];
        ComputeHashR56(m_rev, user.data(), user_len, user_salts, nullptr, m_U);
        std::memcpy(m_U + 32, user_salts, 16);
        ComputeHashR56(m_rev, user.data(), user_len, user_salts + 8, nullptr, hash);
        AES256Cbc(true, hash, m_file_key, m_UE, 32);
        ComputeHashR56(m_rev, owner.data(), owner_len, owner_salts, m_U, m_O);
        std::memcpy(m_O + 32, owner_salts, 16);
        ComputeHashR56(m_rev, owner.data(), owner_len, owner_salts + 8, m_U, hash);
        AES256Cbc(true, hash, m_file_key, m_OE, 32);
        SecureWipe(hash, sizeof hash);

        UInt8 perms[16];
        const UInt32 p = static_cast<UInt32>(m_permissions);
        for (int i = 0; i < 4; ++i) perms[i] = static_cast<UInt8>(p >> (8 * i));
        std::memset(perms + 4, 0xFF, 4);
        perms[8] = m_encrypt_metadata ? 'T' : 'F';
        std::memcpy(perms + 9, "adb", 3);
        std::memcpy(perms + 12, random + 64, 4);
        Filters::AESEncryptContext context;
        Filters::AESEncryptKey256(m_file_key, context);
        const int failed = Filters::AESEncryptBlock(perms, m_perms, context);
        SecureWipe(&context, sizeof context);
        SecureWipe(perms, sizeof perms);
        SecureWipe(random, sizeof random);
        KZR_VERIFY(!failed, "AES-256 failed");
        return;
    }
    KZR_VERIFY(m_rev >= 2 && m_rev <= 4, "Invalid revision number");
    ComputeOwnerEntryR234(owner, user, m_O);
    std::memset(m_O + 32, 0, 16);
    const Int32 n = RC4KeyLength(m_key_len);
    UInt8 key[16];
    ComputeEncryptionKey(m_doc_id, user.data(), static_cast<UInt32>(user.size()), m_O, m_permissions, m_rev,
                         n, key, m_encrypt_metadata);
    std::memset(m_file_key, 0, sizeof m_file_key);
    std::memcpy(m_file_key, key, static_cast<std::size_t>(n));
    ComputeUserEntryR234(key, n, m_rev, m_U);
    std::memset(m_U + 32, 0, 16);
    SecureWipe(key, sizeof key);
}

}  // namespace kzr::SDF

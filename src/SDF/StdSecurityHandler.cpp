#include "SDF/StdSecurityHandler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Crypto/MD5.h"
#include "Common/Crypto/RC4.h"
#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Common/UString.h"
#include "Filters/CryptoFilter.h"
#include "SDF/CryptHandlers.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"

namespace kzr::SDF {

namespace {

// The value under key, references followed; null when absent.
Obj* Lookup(Obj& dict, const char* key) {
    Obj* value = dict.FindObj(Name(key));
    return value ? value->Resolve(true) : nullptr;
}

// The value under a required key: the object layer reports a missing key.
Obj* Required(Obj& dict, const char* key) {
    Obj* value = dict.Get(Name(key))->second;
    if (value) value = value->Resolve(true);
    if (!value) KZR_FAIL("The value of /%s is missing", key);
    return value;
}

// The bytes of a string value, at most `limit`; answers the full size.
UInt32 ReadStringInto(Obj& str, UInt8* out, UInt32 limit) {
    const UInt32 size = str.Size();
    const UInt8* bytes = str.GetBuffer();
    const UInt32 used = std::min(size, limit);
    std::memset(out, 0, limit);
    if (used && bytes) std::memcpy(out, bytes, used);
    return size;
}

void VerifySize(bool ok, const char* condition, int line, const char* message) {
    if (!ok) Common::ReportText({condition, line, __FILE__, "Initialize"}, message);
}

}  // namespace

std::unique_ptr<SecurityHandler> CreateDefaultSecurityHandler(const char* filter_name, Int32 key_bits,
                                                              Int32 algorithm, void*) {
    Int32 revision;
    if (algorithm == 1)
        revision = 2;
    else if (algorithm == 4)
        revision = 4;
    else if (algorithm > 4)
        revision = 6;
    else
        revision = 3;
    return std::make_unique<DefaultSecurityHandler>(SecHdlrInfo{revision, algorithm, key_bits}, filter_name);
}

// Construction -----------------------------------------------------------------

StdSecurityHandler::StdSecurityHandler(const SecHdlrInfo& info, const char* filter_name)
    : SecurityHandler(filter_name, info.algorithm, info.key_bits), m_rev(info.revision) {
    if (info.algorithm == 1 && info.key_bits != 40)
        Common::ReportText({"false", 1447, __FILE__, "StdSecurityHandler"},
                           "The encryption algorithm V=1 supports only 40 bits keys.");
    if (info.algorithm == 2 && info.key_bits < 40)
        Common::ReportText({"false", 1451, __FILE__, "StdSecurityHandler"}, "Invalid key length for V=2 encryption.");
    // RC4 keys come out of one MD5 digest: at most 128 bits, whole bytes.
    if ((info.algorithm == 2 || info.algorithm == 3) && (info.key_bits > 128 || info.key_bits % 8 != 0))
        KZR_FAIL("RC4 keys must have 40 to 128 bits in steps of 8 (not %d).", info.key_bits);
    if (info.key_bits < 0 || info.key_bits > 256)
        KZR_FAIL("Key lengths above 256 bits are not supported (%d bits).", info.key_bits);
}

StdSecurityHandler::StdSecurityHandler(const StdSecurityHandler& other)
    : SecurityHandler(other),
      m_encrypt_dict(other.m_encrypt_dict),
      m_rev(other.m_rev),
      m_permissions(other.m_permissions),
      m_doc_id(other.m_doc_id),
      m_encrypt_metadata(other.m_encrypt_metadata),
      m_user_password(other.m_user_password),
      m_owner_password(other.m_owner_password),
      m_matched_form(other.m_matched_form) {
    std::memcpy(m_U, other.m_U, sizeof m_U);
    std::memcpy(m_O, other.m_O, sizeof m_O);
    std::memcpy(m_OE, other.m_OE, sizeof m_OE);
    std::memcpy(m_UE, other.m_UE, sizeof m_UE);
    // Kept so that a copy asked to authorise again checks the same Perms.
    std::memcpy(m_perms, other.m_perms, sizeof m_perms);
    std::memcpy(m_file_key, other.m_file_key, sizeof m_file_key);
    // The copies belong to this handler: their policy questions come here.
    auto adopt = [this](const SecurityHandler& handler) {
        std::unique_ptr<SecurityHandler> copy = handler.Duplicate();
        if (auto* crypt = dynamic_cast<CryptFilterHandler*>(copy.get())) crypt->SetOwningHandler(this);
        return copy;
    };
    if (other.m_identity) m_identity = adopt(*other.m_identity);
    for (const auto& [name, handler] : other.m_crypt_filters) {
        std::unique_ptr<SecurityHandler> copy = adopt(*handler);
        if (other.m_str_handler == handler.get()) m_str_handler = copy.get();
        if (other.m_stm_handler == handler.get()) m_stm_handler = copy.get();
        m_crypt_filters.emplace(name, std::move(copy));
    }
    if (other.m_identity && other.m_str_handler == other.m_identity.get()) m_str_handler = m_identity.get();
    if (other.m_identity && other.m_stm_handler == other.m_identity.get()) m_stm_handler = m_identity.get();
    m_changed = true;
}

StdSecurityHandler::~StdSecurityHandler() {
    SecureWipe(m_file_key, sizeof m_file_key);
    SecureWipe(m_OE, sizeof m_OE);
    SecureWipe(m_UE, sizeof m_UE);
}

std::unique_ptr<SecurityHandler> StdSecurityHandler::Duplicate() const {
    return std::unique_ptr<SecurityHandler>(new StdSecurityHandler(*this));
}

void StdSecurityHandler::OnAuthorizationFailed() {}
bool StdSecurityHandler::AcquireAuthorizationData(PermissionCode) { return false; }
bool StdSecurityHandler::ChangeSecuritySettings(SDFDoc*) { return false; }
bool StdSecurityHandler::EncryptsMetadata() const { return m_encrypt_metadata; }
bool StdSecurityHandler::UsesCustomCryptHandler() const { return false; }
std::unique_ptr<SecurityHandler> StdSecurityHandler::MakeCustomCryptHandler(const UInt8*) { return nullptr; }

SecurityHandler* StdSecurityHandler::FindCryptFilter(const std::string& name) const {
    const auto it = m_crypt_filters.find(name);
    return it == m_crypt_filters.end() ? nullptr : it->second.get();
}

bool StdSecurityHandler::StreamsUseAES() const {
    if (m_algorithm != 4 && m_algorithm != 5) return false;
    return dynamic_cast<const AESV2CryptHandler*>(m_stm_handler) ||
           dynamic_cast<const AESV3CryptHandler*>(m_stm_handler);
}

// Reading the Encrypt dictionary --------------------------------------------------

std::unique_ptr<SecurityHandler> StdSecurityHandler::MakeCryptFilterHandler(Obj* filter_dict) {
    KZR_VERIFY(filter_dict && filter_dict->IsDict(), "A crypt filter of CF is not a dictionary.");
    Obj* method = Lookup(*filter_dict, "CFM");
    std::unique_ptr<SecurityHandler> handler;
    const std::string cfm = method ? method->GetName() : "";
    if (!method || cfm == "None")
        handler = std::make_unique<NoneCryptHandler>();
    else if (cfm == "V2" && m_rev == 4)
        handler = std::make_unique<V2CryptHandler>();
    else if (cfm == "AESV2" && m_rev == 4)
        handler = std::make_unique<AESV2CryptHandler>();
    else if (m_rev == 5 || m_rev == 6 || cfm == "AESV3")
        handler = std::make_unique<AESV3CryptHandler>(m_rev);
    else
        // Reading such data as plain text would hand out garbage as content.
        KZR_FAIL("Unsupported crypt filter method /%s for revision %d.", cfm.c_str(), m_rev);
    return handler;
}

void StdSecurityHandler::Initialize(SDFDoc* doc, Obj* encrypt_dict, void*) {
    // A second call replaces everything read by the first.
    m_encrypt_dict = encrypt_dict;
    m_str_handler = m_stm_handler = nullptr;
    m_crypt_filters.clear();
    m_identity.reset();
    if (!encrypt_dict) return;
    Obj& dict = *encrypt_dict;

    const double rev = Required(dict, "R")->GetNumber();
    if (!(rev >= 2 && rev < 7))
        Common::ReportText({"m_rev_num>1 && m_rev_num<=6", 1540, __FILE__, "Initialize"}, "Invalid revision number");
    m_rev = static_cast<Int32>(rev);

    // O holds 32 bytes up to revision 4 and 48 from revision 5; of U
    // revisions 3 and 4 compare only 16 (files with a 16-byte U exist:
    // tests/data/SDF/security/vectors.tsv, short-O-U). Longer strings occur,
    // padded; the rest is not used.
    const UInt32 o_needed = m_rev >= 5 ? 48 : 32;
    const UInt32 u_needed = m_rev >= 5 ? 48 : m_rev == 2 ? 32 : 16;
    const UInt32 o_size = ReadStringInto(*Required(dict, "O"), m_O, sizeof m_O);
    VerifySize(o_size >= o_needed, m_rev >= 5 ? "str->Size()>=48" : "str->Size()>=32", __LINE__, "Invalid O size");
    const UInt32 u_size = ReadStringInto(*Required(dict, "U"), m_U, sizeof m_U);
    VerifySize(u_size >= u_needed, m_rev >= 5 ? "str->Size()>=48" : m_rev == 2 ? "str->Size()>=32" : "str->Size()>=16",
               __LINE__, "Invalid U size");

    const double p = Required(dict, "P")->GetNumber();
    KZR_VERIFY(std::isfinite(p) && std::fabs(p) < 9.2e18, "Invalid P value");
    m_permissions = static_cast<Int32>(static_cast<UInt32>(static_cast<Int64>(p)));

    m_doc_id.clear();
    if (Obj* trailer = doc ? doc->GetTrailer() : nullptr) {
        Obj* ids = Lookup(*trailer, "ID");
        if (ids && ids->IsArray() && ids->Size() > 0) {
            Obj* first = ids->GetAt(0);
            if (first) first = first->Resolve(true);
            if (first && first->IsString() && first->Size())
                m_doc_id.assign(first->GetBuffer(), first->GetBuffer() + first->Size());
        }
    }

    // Revisions 5 and 6 cannot derive a key without these, whatever V says.
    if (m_rev >= 5) {
        VerifySize(ReadStringInto(*Required(dict, "OE"), m_OE, sizeof m_OE) == 32, "str->Size()==32", 1581,
                   "Invalid OE size");
        VerifySize(ReadStringInto(*Required(dict, "UE"), m_UE, sizeof m_UE) == 32, "str->Size()==32", 1585,
                   "Invalid UE size");
        VerifySize(ReadStringInto(*Required(dict, "Perms"), m_perms, sizeof m_perms) >= 16, "str->Size()>=16",
                   1589, "Invalid Perms size");
    }

    if (m_algorithm != 4 && m_algorithm != 5) return;
    m_encrypt_metadata = true;
    if (m_rev >= 4)
        if (Obj* meta = Lookup(dict, "EncryptMetadata")) m_encrypt_metadata = meta->GetBool();

    Obj* cf = Lookup(dict, "CF");
    if (!cf) return;
    Obj* strf = Lookup(dict, "StrF");
    Obj* stmf = Lookup(dict, "StmF");
    const std::string str_name = strf ? strf->GetName() : "";
    const std::string stm_name = stmf ? stmf->GetName() : "";
    const bool identity_named = str_name == "Identity" || stm_name == "Identity";
    auto make_identity = [&] {
        if (m_identity) return;
        auto identity = std::make_unique<NoneCryptHandler>();
        identity->Initialize(doc, encrypt_dict, this);
        m_identity = std::move(identity);
    };
    KZR_VERIFY(cf->Size() <= kMaxCryptFilters, "CF holds %u crypt filters; at most %u are read.",
               static_cast<unsigned>(cf->Size()), static_cast<unsigned>(kMaxCryptFilters));
    for (auto it = cf->DictBegin(); it != cf->DictEnd(); ++it) {
        const std::string name = it->first->GetName();
        if (name == "Identity") continue;
        if (identity_named) make_identity();
        std::unique_ptr<SecurityHandler> handler;
        if (UsesCustomCryptHandler())
            handler = MakeCustomCryptHandler(nullptr);
        else
            handler = MakeCryptFilterHandler(it->second ? it->second->Resolve(true) : nullptr);
        KZR_VERIFY(handler, "No handler for crypt filter /%s.", name.c_str());
        handler->Initialize(doc, encrypt_dict, this);
        SecurityHandler* made = handler.get();
        m_crypt_filters[name] = std::move(handler);
        if (str_name == name)
            m_str_handler = made;
        else if (str_name == "Identity")
            m_str_handler = m_identity.get();
        if (stm_name == name)
            m_stm_handler = made;
        else if (stm_name == "Identity")
            m_stm_handler = m_identity.get();
    }
    // "Identity" needs no CF entry: a CF without other filters still means
    // no encryption for what names it.
    if (identity_named) {
        make_identity();
        if (str_name == "Identity") m_str_handler = m_identity.get();
        if (stm_name == "Identity") m_stm_handler = m_identity.get();
    }
}

// Authorisation ----------------------------------------------------------------------

bool StdSecurityHandler::DeriveOwnKey() {
    if (m_key_len < 1)
        Common::ReportText({"m_key_len > 0", 1719, __FILE__, "Authorize"}, "Invalid key length");
    const Int32 key_len = std::min<Int32>(m_key_len, 32);
    if (CheckOwnerPassword(m_rev, key_len, 0, m_file_key)) {
        m_owner = true;
        return true;
    }
    m_owner = false;
    return CheckUserPassword(m_rev, key_len, 0, m_file_key);
}

bool StdSecurityHandler::Authorize(PermissionCode permission) {
    const UInt32 p = static_cast<UInt32>(m_permissions);
    switch (permission) {
        case e_owner_rights: return m_owner;
        case e_change_doc: return (p & 8) != 0;
        case e_print_doc: return (p & 4) != 0;
        case e_print_full_quality: return (p & 2048) != 0;
        case e_copy_content: return (p & 16) != 0;
        case e_edit_annots: return (p & 32) != 0;
        case e_fill_in_forms: return (p & 256) != 0;
        case e_accessibility_copy: return (p & 512) != 0;
        case e_assemble_pages: return (p & 1024) != 0;
        case e_doc_open: break;
        default: return false;
    }
    // Without crypt filters the password is checked here: answering true for
    // an empty CF would open a protected file without any password.
    if ((m_algorithm == 4 || m_algorithm == 5) && !m_crypt_filters.empty()) {
        Obj* cf = Required(*m_encrypt_dict, "CF");
        // Filters asked for at other events (embedded files) do not decide
        // whether the document opens, but their password check still runs:
        // it decides the owner flag (which must not stay set from creation
        // when no filter is asked at opening) and derives their keys.
        bool owner = false;
        bool checked = false;
        for (const auto& [name, handler] : m_crypt_filters) {
            Obj* entry = Required(*cf, name.c_str());
            Obj* event = entry->IsDict() ? Lookup(*entry, "AuthEvent") : nullptr;
            const bool at_open = !event || (event->IsName() && std::strcmp(event->GetName(), "DocOpen") == 0);
            const bool cipher = !dynamic_cast<NoneCryptHandler*>(handler.get());
            const bool granted = handler->Authorize(e_doc_open);
            if (cipher) {
                checked = true;
                owner = owner || (granted && m_owner);
            }
            if (at_open && !granted) return false;
        }
        if (checked) m_owner = owner;
        // Strings or streams without a crypt filter use this handler's own
        // RC4 key: derive it, keeping the owner flag the filters set.
        if (!m_str_handler || !m_stm_handler) {
            const bool owner = m_owner;
            if (m_key_len < 1 || !DeriveOwnKey())
                KZR_WARN("false", "Strings or streams without a crypt filter cannot be decrypted.");
            m_owner = owner;
        }
        return true;
    }
    return DeriveOwnKey();
}

// Strings and streams -------------------------------------------------------------------

void StdSecurityHandler::ObjectKeyRC4(UInt32 obj_num, UInt16 gen_num, UInt8 key[16], Int32& key_size) const {
    // Keys of revisions 2 to 4 have at most 16 bytes (one MD5 digest).
    const Int32 n = std::clamp<Int32>(m_key_len, 0, m_rev >= 5 ? 32 : 16);
    UInt8 block[32 + 5];
    std::memcpy(block, m_file_key, static_cast<std::size_t>(n));
    block[n] = static_cast<UInt8>(obj_num);
    block[n + 1] = static_cast<UInt8>(obj_num >> 8);
    block[n + 2] = static_cast<UInt8>(obj_num >> 16);
    block[n + 3] = static_cast<UInt8>(gen_num);
    block[n + 4] = static_cast<UInt8>(gen_num >> 8);
    ComputeMD5(block, static_cast<UInt32>(n + 5), key);
    SecureWipe(block, sizeof block);
    key_size = std::min<Int32>(n + 5, 16);
}

FilterPtr StdSecurityHandler::MakeEncryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) {
    if ((m_algorithm == 4 || m_algorithm == 5) && m_stm_handler)
        return m_stm_handler->MakeEncryptingFilter(std::move(source), obj_num, gen_num);
    UInt8 key[16];
    Int32 size = 0;
    ObjectKeyRC4(obj_num, gen_num, key, size);
    FilterPtr filter = std::make_unique<Filters::CryptoFilter>(std::move(source), key, size);
    SecureWipe(key, sizeof key);
    return filter;
}

FilterPtr StdSecurityHandler::MakeDecryptingFilter(FilterPtr source, UInt32 obj_num, UInt16 gen_num) {
    if ((m_algorithm == 4 || m_algorithm == 5) && m_stm_handler)
        return m_stm_handler->MakeDecryptingFilter(std::move(source), obj_num, gen_num);
    return StdSecurityHandler::MakeEncryptingFilter(std::move(source), obj_num, gen_num);
}

void StdSecurityHandler::EncryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) {
    if ((m_algorithm == 4 || m_algorithm == 5) && m_str_handler) {
        m_str_handler->EncryptStringInPlace(bytes, obj_num, gen_num);
        return;
    }
    if (bytes.empty()) return;
    UInt8 key[16];
    Int32 size = 0;
    ObjectKeyRC4(obj_num, gen_num, key, size);
    RC4State state;
    RC4SetKey(state, key, size);
    RC4Crypt(state, bytes.data(), bytes.data(), bytes.size());
    SecureWipe(&state, sizeof state);
    SecureWipe(key, sizeof key);
}

void StdSecurityHandler::DecryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) {
    if ((m_algorithm == 4 || m_algorithm == 5) && m_str_handler) {
        m_str_handler->DecryptStringInPlace(bytes, obj_num, gen_num);
        return;
    }
    StdSecurityHandler::EncryptStringInPlace(bytes, obj_num, gen_num);
}

// DefaultSecurityHandler -------------------------------------------------------------------

DefaultSecurityHandler::DefaultSecurityHandler(const SecHdlrInfo& info, const char* filter_name)
    : StdSecurityHandler(info, filter_name) {}

DefaultSecurityHandler::DefaultSecurityHandler(const DefaultSecurityHandler& other) = default;

DefaultSecurityHandler::~DefaultSecurityHandler() = default;

std::unique_ptr<SecurityHandler> DefaultSecurityHandler::Duplicate() const {
    return std::unique_ptr<SecurityHandler>(new DefaultSecurityHandler(*this));
}

void DefaultSecurityHandler::SetPasswordBytes(const UInt8* bytes, UInt32 count) {
    m_password_bytes.Assign(bytes, count);
}

void DefaultSecurityHandler::SetUnicodePassword(const UString& password) {
    m_unicode_password.Assign(password.CGetBuffer(), static_cast<std::size_t>(password.GetLength()) * sizeof(Unicode));
}

bool DefaultSecurityHandler::AcquireAuthorizationData(PermissionCode) {
    if (!m_password_bytes.empty()) {
        InitPasswordBytes(m_password_bytes.data(), static_cast<UInt32>(m_password_bytes.size()));
        return true;
    }
    if (m_unicode_password.empty()) return false;
    InitPasswordUnits(reinterpret_cast<const Unicode*>(m_unicode_password.data()),
                      static_cast<Int32>(m_unicode_password.size() / sizeof(Unicode)));
    return true;
}

}  // namespace kzr::SDF

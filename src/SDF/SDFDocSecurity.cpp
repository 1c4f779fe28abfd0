// Security set-up of a document: reading the trailer's Encrypt entry,
// authorising a handler for it (silently with the empty password while
// opening, later with the user's password), attaching it so that strings
// and streams read from the file decrypt, and preparing the trailer before
// a save.
//
// Two handlers are kept: the authorised one (permissions, and everything a
// save writes) and a duplicate with its changed flag cleared, which decrypts
// what is read from the file. Replacing the document's security therefore
// never changes how the stored file reads.
//
// A refused password is no error here: the routines answer false and leave
// the document as it was, so that no object is ever decrypted with a key
// derived from a wrong password. Passwords and keys stay inside the handler,
// which wipes them; no report text carries them.
#include "SDF/SDFDocImpl.h"

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "Common/Crypto/MD5.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "SDF/Array.h"
#include "SDF/CustomSecurityHandler.h"
#include "SDF/Dict.h"
#include "SDF/HashState.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/SecurityCrypto.h"
#include "SDF/SecurityHandler.h"
#include "SDF/SecurityManager.h"
#include "SDF/StdSecurityHandler.h"
#include "SDF/StreamDocServices.h"
#include "SDF/StringEncryption.h"

namespace kzr::SDF {
namespace {

// Stream data of the file decrypts with the reading handler.
iStreamDecryptor* DocStreamDecryptor(const SDFDocImpl& doc) { return doc.m_security.m_sec_hdlr.get(); }

// Strings written by a save encrypt with the authorised handler.
iStringEncrypter* DocStringEncrypter(const SDFDocImpl& doc) { return doc.m_security.m_std_sec_hdlr.get(); }

// The stream and string layers reach a document's handlers through these
// lookups; they are installed when the first handler is attached, and a
// document without handlers answers null through them.
void InstallLookups() {
    static std::once_flag once;
    std::call_once(once, [] {
        SetStreamDecryptorLookup(&DocStreamDecryptor);
        SetStringEncrypterLookup(&DocStringEncrypter);
    });
}


Obj* DictValue(Obj* dict, const char* key) {
    Obj* value = dict->FindObj(Name(key));
    if (!value) return nullptr;
    // A reference to a free entry stands for nothing.
    if (value->IsIndirect() && value->IsFree()) return nullptr;
    return value->Resolve(true);
}

bool IsDictLike(const Obj* obj) { return obj && (obj->IsDict() || obj->IsStream()); }

// Bytes gathered for the file identifier before they are folded into their
// digest.
constexpr std::size_t kFoldAt = 1u << 20;

constexpr SecHdlrInfo kPresetInfo{3, 2, 128};

// Truncation toward zero that cannot overflow.
Int32 TruncatedInt(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<Int32>(value);
}

Int32 RoundedInt(double value) {
    if (!(value == value)) return 0;
    return TruncatedInt(value < 0 ? value - 0.5 : value + 0.5);
}

}  // namespace

void SecurityHandlerDeleter::operator()(SecurityHandler* handler) const noexcept { delete handler; }

bool SDFDocImpl::GetDocSecHdlrInfo(Obj*& encrypt_dict, std::string& filter_name, SecHdlrInfo& info) {
    try {
        Obj* trailer = GetTrailer();
        if (!IsDictLike(trailer)) return false;
        Obj* encrypt = DictValue(trailer, "Encrypt");
        if (!encrypt) return false;
        if (!encrypt->IsDict()) {
            Common::ReportText({"out_encrypt_dict->IsDict()", 596, __FILE__, "GetDocSecHdlrInfo"},
                               "Encrypt must be a dict.");
        }
        Obj* filter = DictValue(encrypt, "Filter");
        if (!filter || !filter->IsName()) return false;
        Int32 algorithm = 0;
        Int32 key_bits = 40;
        if (Obj* v = DictValue(encrypt, "V"); v && v->IsNumber()) algorithm = TruncatedInt(v->GetNumber());
        if (Obj* length = DictValue(encrypt, "Length"); length && length->IsNumber()) {
            key_bits = TruncatedInt(length->GetNumber());
        }
        Int32 revision = info.revision;
        if (Obj* r = DictValue(encrypt, "R"); r && r->IsNumber()) revision = RoundedInt(r->GetNumber());
        filter_name = filter->GetName();
        encrypt_dict = encrypt;
        info = SecHdlrInfo{revision, algorithm, key_bits};
        return true;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        // A damaged Encrypt entry: the document counts as unencrypted.
        return false;
    }
}

namespace {

// The object number of an Encrypt dictionary held by an indirect object.
UInt32 EncryptObjNum(Obj* trailer) {
    if (!IsDictLike(trailer)) return 0;
    Obj* encrypt = trailer->FindObj(Name("Encrypt"));
    return encrypt && encrypt->IsIndirect() ? encrypt->GetObjNum() : 0;
}

// Key lengths to try for the Encrypt dictionary. RC4 files of V 2 and 3
// without Length have 40-bit keys by the standard, but writers that left it
// out often used 128 bits (qpdf/bad-encryption-length.pdf): that length is
// tried second. The password check itself (U) tells which is right, so no
// object is ever decrypted under a guessed key.
std::vector<Int32> KeyBitsToTry(Obj* encrypt_dict, const SecHdlrInfo& info) {
    std::vector<Int32> bits{info.key_bits};
    if ((info.algorithm == 2 || info.algorithm == 3) && info.key_bits == 40 &&
        !encrypt_dict->FindObj(Name("Length"))) {
        bits.push_back(128);
    }
    return bits;
}

}  // namespace

void SDFDocImpl::ReleaseObjectsReadWithoutKey() {
    const UInt32 size = m_xref.size();
    for (UInt32 n = 1; n < size; ++n) {
        Indirect* entry = m_xref.Get(n);
        if (!entry || n == m_security.m_encrypt_obj_num || !entry->IsLoaded()) continue;
        const UInt32 type = entry->GetEntryType();
        if (type != Indirect::e_used && type != Indirect::e_compressed) continue;
        // Only objects that lie in the file can be read again.
        if (type == Indirect::e_used && (entry->GetOffset() == 0 || entry->GetOffset() == ~UInt64{0})) continue;
        entry->ReleaseRefObj();
    }
}

void SDFDocImpl::AttachSecurityHandler(SecurityHandlerPtr handler, Obj* encrypt_dict) {
    // Crypt filters for embedded files (AuthEvent EFOpen) take no part in
    // opening the document; they get the same password now. Those that
    // refuse it stay locked.
    std::set<std::string> locked;
    auto* standard = dynamic_cast<StdSecurityHandler*>(handler.get());
    Obj* filters = standard && encrypt_dict ? DictValue(encrypt_dict, "CF") : nullptr;
    if (filters && filters->IsDict()) {
        for (DictIterator it = filters->DictBegin(); it != filters->DictEnd(); ++it) {
            Obj* entry = it->second ? it->second->Resolve(true) : nullptr;
            if (!entry || !entry->IsDict()) continue;
            Obj* event = DictValue(entry, "AuthEvent");
            if (!event || !event->IsName() || std::strcmp(event->GetName(), "DocOpen") == 0) continue;
            const std::string name = it->first->GetName();
            SecurityHandler* filter = standard->FindCryptFilter(name);
            if (filter && !filter->Authorize(SecurityHandler::e_doc_open)) locked.insert(name);
        }
    }
    SecurityHandlerPtr reader(handler->Duplicate().release());
    reader->SetChanged(false);
    InstallLookups();
    m_security.m_encrypt_obj_num = EncryptObjNum(GetTrailer());
    // Objects read before there was a key hold their strings as stored, and
    // so do the stream objects that a rebuild of the table parsed itself:
    // they are read again, decrypted, on their next use.
    const bool first_after_repair = m_repair.m_repaired && !m_security.m_attached_after_repair;
    if (!m_security.m_sec_hdlr || first_after_repair) ReleaseObjectsReadWithoutKey();
    if (m_repair.m_repaired) m_security.m_attached_after_repair = true;
    m_security.m_locked_crypt_filters = std::move(locked);
    m_security.m_std_sec_hdlr = std::move(handler);
    m_security.m_sec_hdlr = std::move(reader);
    m_security.m_authorized = true;
}

bool SDFDocImpl::InitSecurityHandler(void* caller_data, bool standard_only) {
    SecHdlrInfo info = kPresetInfo;
    Obj* encrypt_dict = nullptr;
    std::string filter_name;
    if (!GetDocSecHdlrInfo(encrypt_dict, filter_name, info)) {
        m_security.m_authorized = true;
        return true;
    }
    for (const Int32 bits : KeyBitsToTry(encrypt_dict, info)) {
        info.key_bits = bits;
        std::unique_ptr<SecurityHandler> made =
            SecurityManager::Instance().GetSecurityHandler(filter_name, info, caller_data, standard_only);
        if (!made) return false;
        SecurityHandlerPtr handler(made.release());
        if (standard_only && filter_name != "Standard" && filter_name.compare(0, 10, "KZR_Custom") != 0) {
            return false;
        }
        try {
            handler->Initialize(m_doc, encrypt_dict, caller_data);
            const bool auth_ok = handler->GetPermission(SecurityHandler::e_doc_open);
            if (!auth_ok) {
                if (standard_only) continue;
                Common::ReportText<AuthorizationException>({"auth_ok", 889, __FILE__, "InitSecurityHandler"},
                                                           "Document authorization failed.");
            }
            AttachSecurityHandler(std::move(handler), encrypt_dict);
            return true;
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
        }
    }
    return false;
}

bool SDFDocImpl::InitStdSecurityHandler(const UString& password) {
    SecHdlrInfo info = kPresetInfo;
    Obj* encrypt_dict = nullptr;
    std::string filter_name;
    if (!GetDocSecHdlrInfo(encrypt_dict, filter_name, info)) return true;

    if (filter_name == "Standard") {
        for (const Int32 bits : KeyBitsToTry(encrypt_dict, info)) {
            info.key_bits = bits;
            auto made = new DefaultSecurityHandler(info, "Standard");
            SecurityHandlerPtr handler(made);
            made->SetUnicodePassword(password);
            made->InitPassword(password);
            if (InitStdSecurityHandlerInternal(std::move(handler), encrypt_dict)) return true;
        }
        return false;
    }
    if (filter_name.compare(0, 10, "KZR_Custom") == 0) {
        // Only proves that the name is registered ("Requested security
        // handler was not found." otherwise).
        std::unique_ptr<SecurityHandler> probe =
            SecurityManager::Instance().GetSecurityHandler(filter_name, info, nullptr, false);
        if (!probe) return false;
        probe.reset();
        Obj* v = encrypt_dict->FindObj(Name("V"));
        if (!Obj::IsNumber(v)) {
            Common::ReportText({"Obj::IsNumber(obj)", 830, __FILE__, "InitStdSecurityHandler"},
                               "Invalid Vantrel Custom security handler.");
        }
        const Int32 custom_number = TruncatedInt(v->Resolve(true)->GetNumber());
        SecurityHandlerPtr handler(new VantrelCustomSecurityHandler(custom_number, password));
        return InitStdSecurityHandlerInternal(std::move(handler), encrypt_dict);
    }
    Common::ReportText({"filter == \"Standard\"", 836, __FILE__, "InitStdSecurityHandler"},
                       "Not a standard security handler. The custom filter needs to be registered.");
}

bool SDFDocImpl::InitStdSecurityHandler(const char* password, Int32 length) {
    SecHdlrInfo info = kPresetInfo;
    Obj* encrypt_dict = nullptr;
    std::string filter_name;
    if (!GetDocSecHdlrInfo(encrypt_dict, filter_name, info)) {
        m_security.m_authorized = true;
        return true;
    }
    if (filter_name != "Standard") {
        Common::ReportText({"filter == \"Standard\"", 797, __FILE__, "InitStdSecurityHandler"},
                           "Not a standard security handler. The custom filter needs to be registered.");
    }
    const UInt32 count = !password ? 0 : length < 1 ? static_cast<UInt32>(std::strlen(password))
                                                    : static_cast<UInt32>(length);
    const UInt8* bytes = reinterpret_cast<const UInt8*>(password);
    for (const Int32 bits : KeyBitsToTry(encrypt_dict, info)) {
        info.key_bits = bits;
        auto made = new DefaultSecurityHandler(info, "Standard");
        SecurityHandlerPtr handler(made);
        made->SetPasswordBytes(bytes, count);
        made->InitPasswordBytes(bytes, count);
        if (InitStdSecurityHandlerInternal(std::move(handler), encrypt_dict)) return true;
    }
    return false;
}

bool SDFDocImpl::InitStdSecurityHandlerInternal(SecurityHandlerPtr handler, Obj* encrypt_dict) {
    if (!handler) return false;
    try {
        handler->Initialize(m_doc, encrypt_dict, nullptr);
        if (!handler->GetPermission(SecurityHandler::e_doc_open)) {
            Common::ReportText<AuthorizationException>({"handler->GetPermission(SecurityHandler::e_doc_open)", 632,
                                                        __FILE__, "InitStdSecurityHandlerInternal"},
                                                       "Document authorization failed.");
        }
        AttachSecurityHandler(std::move(handler), encrypt_dict);
        return true;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return false;
    }
}

Obj* SDFDocImpl::PrepareTrailer(iSaveProgress* progress) {
    // Every save, linearized or not, passes here before it writes objects.
    CompressPendingJBIG2();
    Obj* trailer = GetTrailer();
    KZR_VERIFY(IsDictLike(trailer), "The document has no trailer.");
    if (!trailer->FindObj(Name("ID")) && !m_security.m_std_sec_hdlr) {
        UInt8 id[16];
        CreateFileIdentifier(id);
        Array* ids = PutArray(*trailer, "ID");
        PushBackString(*ids, reinterpret_cast<const char*>(id), sizeof id);
        PushBackString(*ids, reinterpret_cast<const char*>(id), sizeof id);
    }
    if (trailer->FindObj(Name("Root"))) {
        Obj* root = DictValue(trailer, "Root");
        if (root && root->IsDict()) {
            Obj* prefs = DictValue(root, "ViewerPreferences");
            if (prefs && prefs->IsDict()) prefs->Erase(Name("Rights"));
            Obj* perms = DictValue(root, "Perms");
            if (perms && perms->IsDict() && perms->FindObj(Name("UR3"))) perms->Erase(Name("UR3"));
        }
    }
    Obj* result = nullptr;
    if (m_security.m_std_sec_hdlr) {
        // New security may be set on a document that never had a handler
        // attached: without the lookups its strings would go out in clear.
        InstallLookups();
        result = m_security.m_std_sec_hdlr->BuildEncryptDict(*m_doc);
        // A new Encrypt dictionary is written with its strings as they are.
        if (result && result->IsIndirect()) m_security.m_encrypt_obj_num = result->GetObjNum();
    } else {
        trailer->Erase(Name("Encrypt"));
    }
    if (progress) {
        progress->SetRange(0, m_xref.size());
        progress->SetValue(1);
    }
    return result;
}

void SDFDocImpl::CreateFileIdentifier(UInt8 out[16]) {
    // Derived from what the save will write, so that the same document
    // gives the same bytes in any folder and at any time. Entries left as
    // the file has them count by their place in it, which saves loading
    // them; changed and new ones by their content. The gathered bytes are
    // folded into their MD5 now and then, as ComputeMD5 takes one block.
    std::vector<UInt8> block;
    block.reserve(kFoldAt + 64);
    auto put32 = [&block](UInt32 value) {
        for (int i = 0; i < 4; ++i) block.push_back(static_cast<UInt8>(value >> (8 * i)));
    };
    auto put64 = [&put32](UInt64 value) {
        put32(static_cast<UInt32>(value));
        put32(static_cast<UInt32>(value >> 32));
    };
    auto fold = [&block]() {
        UInt8 digest[16];
        ComputeMD5(block.data(), static_cast<UInt32>(block.size()), digest);
        block.assign(digest, digest + sizeof digest);
    };
    const UInt32 count = m_xref.size();
    put32(count);
    // Entries left as they are count by their place in the file, so the
    // file's bytes must count too: two files may share every offset.
    if (m_source.m_input) {
        HashState state;
        try {
            Filters::FilterPtr input = m_source.m_input->CreateInputIterator();
            Filters::FilterReader reader(input.get());
            unsigned char piece[64 * 1024];
            while (const UInt64 got = reader.Read(piece, sizeof piece))
                state.Update(piece, static_cast<std::size_t>(got));
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            state.UpdateUInt32(0xFFFFFFFFu);
        }
        put32(state.Digest());
    }
    if (Obj* trailer = GetTrailer()) {
        HashState state;
        for (auto it = trailer->DictBegin(); it != trailer->DictEnd(); ++it) {
            if (std::strcmp(it->first->GetNameText(), "ID") == 0) continue;
            it->first->AddToHash(state);
            if (it->second) it->second->AddToHash(state);
        }
        put32(state.Digest());
    }
    for (UInt32 num = 1; num < count; ++num) {
        const Indirect* entry = m_xref.Get(num);
        if (!entry) {
            put32(0xFFFFFFFFu);
            continue;
        }
        put32(entry->GetEntryType());
        put32(entry->GetGenWord());
        if (entry->IsFree()) continue;
        if (!entry->IsDirty() || !entry->IsLoaded()) {
            put64(entry->GetOffset());
            continue;
        }
        HashState state;
        try {
            entry->GetRefObj()->AddToHash(state);
        } catch (const Common::Exception& e) {
            // The save reports damage of its own; the identifier only needs
            // to come out the same.
            if (Common::IsResourceFailure(e)) throw;
            state.UpdateUInt32(0xFFFFFFFFu);
        }
        put32(state.Digest());
        if (block.size() >= kFoldAt) fold();
    }
    fold();
    std::memcpy(out, block.data(), 16);
}

}  // namespace kzr::SDF

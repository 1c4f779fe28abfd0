// Writing the Encrypt dictionary of new security settings.
#include <cstring>

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/CryptHandlers.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/StdSecurityHandler.h"

namespace kzr::SDF {

Obj* StdSecurityHandler::BuildEncryptDict(SDFDoc& doc) {
    if (!m_changed) return m_encrypt_dict;
    Obj* trailer = doc.GetTrailer();
    KZR_VERIFY(trailer, "The document has no trailer.");

    Indirect* dict = SDFDoc::CreateIndirectDict(doc);
    trailer->Put(Name("Encrypt"), dict);
    m_encrypt_dict = dict;
    PutNumberByName(*dict, "P", m_permissions);

    // A new identifier: the keys of revisions 2 to 4 depend on it.
    UInt8 id[16];
    StrongRandomBytes(id, sizeof id);
    Array* ids = PutArray(*trailer, "ID");
    PushBackString(*ids, reinterpret_cast<const char*>(id), sizeof id);
    PushBackString(*ids, reinterpret_cast<const char*>(id), sizeof id);
    m_doc_id.assign(id, id + sizeof id);

    if (m_rev >= 4 && m_rev <= 6 && !m_encrypt_metadata) PutBool(*dict, "EncryptMetadata", false);

    BuildEntries();
    if (m_rev == 5 || m_rev == 6) {
        PutString(*dict, "UE", reinterpret_cast<const char*>(m_UE), 32);
        PutString(*dict, "OE", reinterpret_cast<const char*>(m_OE), 32);
        PutString(*dict, "U", reinterpret_cast<const char*>(m_U), 48);
        PutString(*dict, "O", reinterpret_cast<const char*>(m_O), 48);
        PutString(*dict, "Perms", reinterpret_cast<const char*>(m_perms), 16);
    } else {
        PutString(*dict, "O", reinterpret_cast<const char*>(m_O), 32);
        PutString(*dict, "U", reinterpret_cast<const char*>(m_U), 32);
    }

    PutName(*dict, "Filter", "Standard");
    PutNumberByName(*dict, "R", m_rev);
    PutNumberByName(*dict, "V", m_algorithm);
    if (m_algorithm >= 2 && m_algorithm <= 5) PutNumberByName(*dict, "Length", m_key_len * 8.0);

    if (m_algorithm == 4 || m_algorithm == 5) {
        Dict* cf = PutDict(*dict, "CF");
        Dict* std_cf = PutDict(*cf, "StdCF");
        PutName(*std_cf, "AuthEvent", "DocOpen");
        PutNumberByName(*std_cf, "Length", m_algorithm == 4 ? 16 : 32);
        PutName(*dict, "StmF", "StdCF");
        PutName(*dict, "StrF", "StdCF");
        m_str_handler = m_stm_handler = nullptr;
        m_crypt_filters.clear();
        std::unique_ptr<SecurityHandler> handler;
        if (UsesCustomCryptHandler()) {
            handler = MakeCustomCryptHandler(m_file_key);
        } else if (m_algorithm == 4) {
            PutName(*std_cf, "CFM", "AESV2");
            auto aes = std::make_unique<AESV2CryptHandler>();
            aes->SetKey(m_file_key, 16);
            handler = std::move(aes);
        } else {
            PutName(*std_cf, "CFM", "AESV3");
            handler = std::make_unique<AESV3CryptHandler>(m_file_key, 6);
        }
        KZR_VERIFY(handler, "No crypt filter handler for the new security.");
        SecurityHandler* made = handler.get();
        m_crypt_filters["StdCF"] = std::move(handler);
        m_str_handler = m_stm_handler = made;
        made->Initialize(&doc, dict, this);
    }
    return dict;
}

}  // namespace kzr::SDF

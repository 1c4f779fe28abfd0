#pragma once
// kzr::SDF::DocSecurityState: what a COS document knows of its encryption,
// held by value in kzr::SDF::SDFDocImpl (m_security): whether its objects may
// be read, the handlers that decrypt what is read and encrypt what is
// written, and how strings are written. SDFDocSecurity.cpp sets it up; the
// readers and writers of objects consult it.
#include <set>
#include <string>

#include "Common/Types.h"
#include "SDF/SDFDocInternal.h"

namespace kzr::SDF {

struct DocSecurityState {
    // Objects may be read (no security, or a handler authorised them).
    bool m_authorized = true;
    // The authorised handler (or the one set for new security): permissions
    // and everything written. Null for an unencrypted document.
    SecurityHandlerPtr m_std_sec_hdlr;
    // A duplicate of it, never marked changed: decrypts what is read from
    // the file, so new security settings never change how the file reads.
    SecurityHandlerPtr m_sec_hdlr;
    // The object number of the Encrypt dictionary when it is an indirect
    // object (0 otherwise): its strings are stored unencrypted.
    UInt32 m_encrypt_obj_num = 0;
    // Crypt filters opened by another event than opening the document
    // (EFOpen) whose password check failed: streams that name them do not
    // decrypt (they would decode as noise).
    std::set<std::string> m_locked_crypt_filters;
    // A handler was attached after the table was rebuilt.
    bool m_attached_after_repair = false;
    // Strings are encrypted when written (cleared while objects are packed
    // into object streams).
    bool m_encrypt_strings = true;
};

}  // namespace kzr::SDF

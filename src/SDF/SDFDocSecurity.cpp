// Security set-up of an opened document. Decryption is not built yet: an
// unencrypted document is authorised; an encrypted one stays unauthorised
// (its objects load, its encrypted strings and streams stay as stored).
#include "SDF/SDFDocImpl.h"

#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::SDF {

bool SDFDocImpl::InitSecurityHandler(void* /*caller_data*/, bool /*standard_only*/) {
    Obj* trailer = GetTrailer();
    const bool encrypted =
        trailer && (trailer->IsDict() || trailer->IsStream()) && trailer->FindObj(Name("Encrypt"));
    m_authorized = !encrypted;
    return m_authorized;
}

}  // namespace kzr::SDF

/*
 * Makes a document's random identity on first request and hands out copies of it, under the load
 * mutex.
 */
#include "SDF/DocIdentity.h"

#include <cstring>
#include <mutex>

#include "Common/ProcessIdentity.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {

DocIdentity GetDocIdentity(SDFDoc& doc) {
    SDFDocImpl& impl = *doc.GetImpl();
    std::lock_guard<std::recursive_mutex> lock(impl.GetLoadMutex());
    if (!impl.m_has_identity) {
        NewRandomUuid(impl.m_identity);
        // Set after the bytes are filled, so the flag never vouches for an unfinished identity.
        impl.m_has_identity = true;
    }
    DocIdentity identity;
    std::memcpy(identity.data(), impl.m_identity, identity.size());
    return identity;
}

DocIdentity SDFDoc::GetInstanceID() { return GetDocIdentity(*this); }

}  // namespace kzr::SDF

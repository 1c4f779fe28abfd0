// Small pieces every save shares: clearing marks and setting encryption
// aside.
#include "SDF/Indirect.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityHandler.h"

namespace kzr::SDF {

void SDFDocImpl::ClearMarks() {
    const UInt32 n = m_xref.size();
    for (UInt32 i = 0; i < n; ++i) {
        if (Indirect* entry = m_xref.Get(i)) entry->SetFlags(entry->GetFlags() & ~Indirect::kMark);
    }
}

SecuritySuspender::SecuritySuspender(SDFDocImpl& doc) noexcept
    : m_doc(doc), m_held(std::move(doc.m_security.m_std_sec_hdlr)) {}

SecuritySuspender::~SecuritySuspender() {
    // A handler set meanwhile (none should be) gives way to the held one.
    m_doc.m_security.m_std_sec_hdlr = std::move(m_held);
}

}  // namespace kzr::SDF

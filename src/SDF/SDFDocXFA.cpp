// SDFDocImpl::InitXFAData: the one load of the form's XFA data into the
// table of deferred field values.
#include "Common/Exception.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/XFADataLoader.h"

namespace kzr::SDF {

void SDFDocImpl::InitXFAData() {
    if (m_form.m_xfa_data_loaded || !m_source.m_complete) return;
    iXFADataLoader* loader = GetXFADataLoader();
    // Without the form layer nothing can be bound; a later call with the
    // loader installed still loads.
    if (!loader) return;
    m_form.m_xfa_data_loaded = true;
    try {
        loader->LoadXFADatasets(*m_doc, m_form.m_deferred_field_values);
    } catch (const Common::Exception& e) {
        // Running out of memory is no fault of the packet.
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn(Common::ReportSite{"false", 317, "SDF/SDFDocImpl", "InitXFAData"}, "%s", e.what());
    }
}

}  // namespace kzr::SDF

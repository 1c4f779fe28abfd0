#pragma once
// The XFA form data of a document is bound to its AcroForm fields by name,
// and the fields are the form layer's, which this layer does not know. The
// page layer installs its loader here (PDF/XFAParser.h), as it does its
// form-field access; without one, SDFDocImpl::InitXFAData loads nothing.
#include "SDF/SDFDocInternal.h"

namespace kzr::SDF {

class SDFDoc;

class iXFADataLoader {
public:
    virtual ~iXFADataLoader() = default;
    // Reads the form's "datasets" packets into the table of field values
    // (full field name -> string object). Failures are kzr::Common::Exception
    // reports; what was stored before a failure stays in the table.
    virtual void LoadXFADatasets(SDFDoc& doc, DeferredFieldValues& table) = 0;
};

// Installs the loader (null removes it); answers the one it replaces.
iXFADataLoader* SetXFADataLoader(iXFADataLoader* loader) noexcept;
// The installed loader, or null.
iXFADataLoader* GetXFADataLoader() noexcept;

}  // namespace kzr::SDF

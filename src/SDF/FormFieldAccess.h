#pragma once
// Signing needs a few things of the interactive form (walking the fields,
// their values and names, locking them), which the form layer knows and
// this layer does not. The page layer installs its access here, as it does
// its linearizer; without one, a pending signature cannot be prepared.
#include <functional>

#include "Common/UString.h"

namespace kzr::SDF {

class SDFDoc;
class Obj;

class iFormFieldAccess {
public:
    virtual ~iFormFieldAccess() = default;
    // The catalog's /AcroForm dictionary, or null.
    virtual Obj* GetAcroFormDict(SDFDoc& doc) = 0;
    // Calls visit with the dictionary of each valid field, in field-iterator
    // order, until visit answers false.
    virtual void ForEachField(SDFDoc& doc, const std::function<bool(Obj* field_dict)>& visit) = 0;
    // The field's own /V, else the inherited one; null when there is none.
    virtual Obj* GetFieldValue(Obj* field_dict) = 0;
    // The fully qualified name: the /T texts up the /Parent chain joined by ".".
    virtual UString GetFullFieldName(Obj* field_dict) = 0;
    // Sets the read-only bit of the terminal field's /Ff.
    virtual void SetReadOnly(Obj* field_dict) = 0;
    // True when some signature field's /V is a dictionary with /Contents; a
    // field that cannot be read is warned about and counts as unsigned.
    virtual bool HasCryptographicSignatures(SDFDoc& doc) = 0;
};

// Installs the access (null removes it); answers the one it replaces.
iFormFieldAccess* SetFormFieldAccess(iFormFieldAccess* access) noexcept;
// The installed access, or null.
iFormFieldAccess* GetFormFieldAccess() noexcept;

}  // namespace kzr::SDF

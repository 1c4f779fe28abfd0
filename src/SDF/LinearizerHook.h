#pragma once
// The linearized save orders objects by the pages, which the page layer
// knows and this layer does not. The page layer installs its linearizer
// here; SDFLinarDoc calls it for saves with SDFDoc::e_linear_layout.
#include "Common/Types.h"
#include "Filters/Filter.h"

namespace kzr::SDF {

class SDFLinarDoc;
class iSaveProgress;
struct SaveContext;

// What the ordering pass records for the writer (owned by the handle's
// mp_linfo from the ordering to the end of the save).
class iLinInfo {
public:
    virtual ~iLinInfo() = default;
};

class iLinearizer {
public:
    virtual ~iLinearizer() = default;
    // Orders and renumbers every object of the document, packing objects
    // into object streams when compress is set (their numbers looked up
    // through the context, when given); leaves doc.mp_linfo set.
    virtual void LinearizeObjects(SDFLinarDoc& doc, bool compress, SaveContext* context) = 0;
    // Orders the objects and writes the linearized file into the output,
    // which must seek back and tell its position.
    virtual void SaveLinearized(SDFLinarDoc& doc, Filters::Filter& output, iSaveProgress* progress,
                                const char* header, bool object_streams) = 0;
};

// Installs the linearizer (null removes it); answers the one it replaces.
iLinearizer* SetLinearizer(iLinearizer* linearizer) noexcept;
// The installed linearizer, or null.
iLinearizer* GetLinearizer() noexcept;

}  // namespace kzr::SDF

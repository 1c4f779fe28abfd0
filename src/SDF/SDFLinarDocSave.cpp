// Placeholder until the linearized save lands.
#include "Common/Exception.h"
#include "SDF/LinearizerHook.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {

SDFLinarDoc::~SDFLinarDoc() = default;

void SDFLinarDoc::Save(const UString& path, UInt32 flags, iSaveProgress* progress, const char* header) {
    KZR_VERIFY(!(flags & e_linear_layout), "Linearized saving is not built yet");
    SDFDoc::Save(path, flags, progress, header);
}

void SDFLinarDoc::Save(const UInt8*& out_buf, UInt64& out_size, UInt32 flags, iSaveProgress* progress,
                       const char* header) {
    KZR_VERIFY(!(flags & e_linear_layout), "Linearized saving is not built yet");
    SDFDoc::Save(out_buf, out_size, flags, progress, header);
}

void SDFLinarDoc::LinO(bool compress) {
    iLinearizer* linearizer = GetLinearizer();
    KZR_VERIFY(linearizer, "Linearization is not available");
    linearizer->LinearizeObjects(*this, compress);
}

}  // namespace kzr::SDF

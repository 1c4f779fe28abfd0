// Placeholder so that the module links while this file's owner builds it.
#include "FDF/FDFDoc.h"

namespace kzr::FDF {

void IMPL_KZR_FDFDocPutAP(SDF::SDFDoc&, SDF::Obj*, void*) {}

}  // namespace kzr::FDF

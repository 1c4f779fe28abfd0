// Placeholder until the ordering pass lands.
#include "PDF/Linearization.h"

#include "Common/Exception.h"

namespace kzr::PDF {

void LinearizeObjects(SDF::SDFLinarDoc&, bool) { KZR_FAIL("Linearization is not built yet"); }
UInt64 GetObjLength(SDF::Indirect&, Filters::CountFilter&, UInt32) { return 0; }
UInt64 GetObjLength(SDF::Indirect&) { return 0; }

}  // namespace kzr::PDF

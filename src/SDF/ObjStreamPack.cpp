// Placeholder until object-stream packing lands.
#include "SDF/ObjStreamPack.h"

#include "Common/Exception.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {

void CompressObjects(SDFDoc&, std::set<UInt32>&) {}

Indirect* MakeObjectStream(Indirect* const*, UInt32, UInt32) { KZR_FAIL("Object streams are not built yet"); }

}  // namespace kzr::SDF

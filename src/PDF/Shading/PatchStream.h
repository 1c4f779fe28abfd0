#pragma once
// Reading the patches of a Coons (type 6) or tensor-product (type 7)
// shading stream.
#include <memory>
#include <vector>

#include "PDF/Shading/MeshStream.h"
#include "PDF/Shading/ShadingPatch.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF::Shd {

// Reads every patch of the stream into patches (emptied first), with the
// stream layout into format. Fails with kzr::Common::Exception on a damaged
// dictionary or stream; the patches read before the failure stay.
void ParsePatches(SDF::Obj* shading, const ColorSpace& cs, bool tensor, MeshStreamFormat& format,
                  std::vector<std::unique_ptr<ShadingPatch>>& patches);

}  // namespace kzr::PDF::Shd
